// Gallery page of the chat window: a chat of three with one participant typing and one gone,
// the exit dialog, and a window covered by the lockout.
#include <QApplication>

#include "app/gallery/app_gallery.h"
#include "app/messages/chat_exit_dialog.h"
#include "app/messages/chat_frame.h"
#include "app/messages/chat_interface.h"
#include "app/testing/recording_chat_seams.h"
#include "app/testing/users_fixtures.h"
#include "gui_components/popups/popup_registry.h"

namespace vaulder_app::gallery {
namespace {

using namespace vaulder_app::testing;

void Shoot(QWidget* window, const char* name) {
  window->move(40, 40);
  window->show();
  window->raise();
  window->activateWindow();
  Settle();
  Save(vaulder_gui::gallery::GrabScreenRect(window->frameGeometry().adjusted(-4, -4, 4, 4)), name);
}

void ChatShots() {
  RecordingChatCentral central;
  central.user = "alice";
  central.office = "Orrinvale Partners";
  FakeChatEngine engine;
  const struct {
    const char* name;
    const char* full;
    const char* presence;
  } users[] = {{"alice", "Alice Archer", "Online"},
               {"bob", "Bob Baker", "Online"},
               {"carol", "Carol Cole", "Away"}};
  for (const auto& u : users) {
    UserSpec spec(u.name, u.full);
    spec.trust = 3;
    auto user = MakeUser(spec);
    user->set_online(true);
    user->set_status_text(u.presence);
    engine.users.push_back(std::move(user));
  }
  RecordingChatDialogs dialogs;
  RecordingChatLogFiler filer;
  CChatInterface chat(central, engine, engine, dialogs, filer);
  static_cast<void>(chat.Start());
  Action open;
  open.chat_id = 5;
  open.names = {"alice", "bob", "carol"};
  chat.ServerResponseOpenChat(open, 2);
  CChatFrame* frame = chat.FindChatFrame(5);
  frame->resize(380, 520);
  // Alice is the signed-in user, so her message comes back as a server response holding its own
  // copy, while the others' messages arrive as notifications. The clock moves on by 40 after each
  // item, which gives successive messages different times.
  const auto item = [&](const char* sender, const char* text, uint32_t state) {
    VaulderChat chat_item(sender, text, state);
    if (std::string(sender) == "alice") {
      Action own;
      own.chat_id = 5;
      own.chat_object = std::make_unique<VaulderChat>(chat_item);
      chat.ServerResponseChatMessage(own);
    } else {
      chat.ServerNotificationChatMessage(5, &chat_item, sender);
    }
    central.now += 40;
  };
  item("alice", "Good morning both. Shall we go through the contract draft?", 1);
  item("carol", "Morning! I have read it; section 4 needs another look.", 1);
  item("bob", "Agreed. I will mark up the payment terms.", 1);
  chat.ServerNotificationLeftChat(5, "carol");
  // Comes last and without text, so Bob is still typing when the picture is taken.
  item("bob", "", 2);
  frame->Compose()->Box()->setPlainText("Thanks, Bob. I will send the");
  Shoot(frame, "chat_window.png");

  {
    vaulder_gui::PopupRegistry registry;
    // The exit dialog lives under a registry of its own. The inner block destroys the dialog
    // first, and the previous registry is put back before the local one disappears.
    vaulder_gui::PopupRegistry* previous = vaulder_gui::PopupRegistry::Current();
    vaulder_gui::PopupRegistry::SetCurrent(&registry);
    {
      ChatExitDialog exit_dialog(frame);
      Shoot(&exit_dialog, "chat_exit_dialog.png");
      exit_dialog.hide();
    }
    vaulder_gui::PopupRegistry::SetCurrent(previous);
  }

  chat.DoLockout(true);
  Shoot(frame, "chat_locked.png");
  chat.DoLockout(false);
  chat.Stop();
  // Qt holds back deferred deletes until control returns to an event loop, so they are forced
  // here, while the engine and the other locals are still alive.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

const PageRegistration kChatPage("chat_window", &ChatShots);

}  // namespace
}  // namespace vaulder_app::gallery
