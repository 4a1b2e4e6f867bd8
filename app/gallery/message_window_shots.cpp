// Gallery page of the message window: a compose window with recipients, subject and body, a
// view window, a compose window while its message is being sent, and a locked window.
#include <QApplication>

#include "app/gallery/app_gallery.h"
#include "app/messages/msg_interface.h"
#include "app/messages/msg_main_frame.h"
#include "app/testing/recording_msg_seams.h"
#include "engine/records/testing/fixture_office.h"
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"
#include "gui_components/secure_edit/no_key_log_edit.h"
#include "platform/profile_settings.h"

namespace vaulder_app::gallery {
namespace {

using namespace vaulder_app::testing;

// Drives the message interface with fake engine, filters and dialogs and photographs its windows
// in four states. One compose window stays open throughout: it is shown first as a draft, later
// while sending and last under the lockout, with a view window opened and closed in between. Shoot
// places a window, brings it to the front and saves its frame with a margin of 4 pixels.
void Shoot(CMsgMainFrame* frame, const char* name) {
  frame->move(40, 40);
  frame->show();
  frame->raise();
  frame->activateWindow();
  Settle();
  Save(vaulder_gui::gallery::GrabScreenRect(frame->frameGeometry().adjusted(-4, -4, 4, 4)), name);
}

void MessageWindowShots() {
  FakeMsgEngine engine;
  auto& office = vaulder::records_testing::fixture_office::at_level(0);
  for (const char* name : {"alice", "bob", "carol"})
    engine.users.push_back(office.clone_user(name));
  engine.full_names = {{"alice", "Alice Archer"}, {"bob", "Bob Baker"}};
  MemoryMsgFilters filters;
  RecordingMsgCentral central;
  RecordingMsgDialogs dialogs;
  platform::InMemoryProfileSettings settings;
  CMsgInterface msg(central, engine, engine, engine, filters, dialogs);
  msg.SetSettings(&settings);
  msg.Start(MsgSessionStart{});

  ComposeMsgInfo draft;
  draft.Fill(0, 0, true, {"alice", "bob"}, "Quarterly figures",
             "Hello both,\n\nthe figures for the third quarter are ready for review. Please "
             "look at the\nsummary before Friday.\n\nCarol",
             {});
  msg.CreateNewMessage(&draft);
  // The window just created is the last in the list, so its pointer is taken before ViewMessage
  // adds another one behind it.
  auto* compose = static_cast<CMsgMainFrame*>(msg.GetStateObject().Windows().back());
  Shoot(compose, "message_compose.png");

  auto& received = engine.Add(7, "alice", {"carol", "bob"}, "Re: Quarterly figures");
  received.metadata.Body =
      "Thanks, Carol. The summary reads well; two small remarks below.\n\n"
      "> the figures for the third quarter are ready for review.\n";
  // The central and the engine are switched together, before the message is opened, so that the
  // view window is built in the offline state.
  central.connection = 2;
  engine.online = false;
  engine.offline = true;
  msg.ViewMessage(7);
  auto* view = static_cast<CMsgMainFrame*>(msg.GetStateObject().Windows().back());
  Shoot(view, "message_view.png");
  view->CloseFrame();

  compose->BeginSending();
  Shoot(compose, "message_sending.png");
  // Ends the sending state before the lockout begins, so that the last picture shows the lock
  // alone.
  compose->EndSending();

  msg.DoLockout(true);
  Shoot(compose, "message_locked.png");
  msg.DoLockout(false);
  msg.Stop();
  // Objects handed to deleteLater would otherwise wait for the event loop. Deleting them here
  // happens while the interface, the engine and the settings they may use still exist.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

const PageRegistration kMessageWindowPage("message_window", &MessageWindowShots);

}  // namespace
}  // namespace vaulder_app::gallery
