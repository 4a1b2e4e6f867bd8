// Gallery page of the messages pane: the list with the preview of the selected message (header
// and body), and the search form above them, basic and with its advanced filters.
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>

#include "app/gallery/app_gallery.h"
#include "app/messages/msg_interface.h"
#include "app/messages/msg_view.h"
#include "app/testing/recording_msg_seams.h"
#include "app/testing/users_fixtures.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/qt_platform/application_profile.h"
#include "platform/profile_settings.h"

namespace vaulder_app::gallery {
namespace {

using namespace vaulder_app::testing;

// Fills a fake engine with five messages and photographs the messages pane over them: the list
// with a preview, the basic search and the advanced search. The interface and the view know each
// other, so they are connected in both directions before Start and disconnected again before the
// view is destroyed at the end of its block. The application profile is a process-wide pointer to
// the local settings and is cleared last.
void MsgViewShots() {
  platform::InMemoryProfileSettings settings;
  vaulder_gui::SetApplicationProfile(&settings);
  FakeMsgEngine engine;
  MemoryMsgFilters filters;
  RecordingMsgCentral central;
  RecordingMsgDialogs dialogs;
  for (const char* name : {"alice", "bob", "carol", "dave"}) {
    engine.users.push_back(MakeUser(UserSpec(name, name)));
  }
  // The first body contains <b> tags and the third one braces, characters that are markup in HTML
  // and in RTF, so the preview is tried with text that could be mistaken for formatting.
  const struct {
    const char* sender;
    const char* subject;
    const char* body;
  } messages[] = {
      {"alice", "Budget for May",
       "Carol,\n\nthe May budget is attached to the Plans folder. The travel line went up by\n"
       "12% because of the <b>conference</b>; everything else is as agreed.\n\nAlice"},
      {"bob", "Lunch on Friday?", "Shall we try the new place on Quay Street?"},
      {"dave", "Re: Contract draft", "Legal signed off on clause 4. {Nothing} else changed."},
      {"alice", "Minutes of the board meeting", "See the minutes in the Meetings folder."},
      {"bob", "Server maintenance", "The office server restarts on Sunday at 02:00."},
  };
  uint64_t id = 0;
  for (const auto& m : messages) {
    ++id;
    auto& message = engine.Add(id, m.sender, {"carol", "dave"}, m.subject);
    message.metadata.Body = m.body;
    // Spaces the messages two hours apart in id order: message 1 gets 1781007200 and message 5
    // gets 1781036000.
    message.created = 1781000000 + static_cast<int64_t>(id) * 7200;
    // Flags just the third message, "Re: Contract draft", so flagged and unflagged rows appear
    // side by side.
    message.private_data.FlagState = id == 3 ? 1 : 0;
    filters.AddObjIDToFilter(kFilterMessageInbox, id);
  }
  CMsgInterface msg(central, engine, engine, engine, filters, dialogs);
  msg.SetSettings(&settings);
  {
    CMsgView view(&settings);
    view.InitializeView();
    msg.SetListView(view.List());
    msg.SetPane(&view);
    view.resize(900, 620);
    view.show();
    Settle();
    view.Initialize(&msg);
    msg.Start(MsgSessionStart{});
    msg.SetFilter(kFilterMessageInbox, true);
    vaulder_gui::CCipherListCtrl* list = view.List()->List();
    // Looks the row up by its user data instead of taking row 0, because the sort order of the
    // list need not follow the ids.
    const int32_t row = list->Cells().FindRowByUserData(1);
    // The Rows flag extends the selection from the one cell given to the whole row.
    list->selectionModel()->select(list->Cells().index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Settle();
    Save(&view, "msg_view_preview.png");

    msg.SetFilter(kFilterSearchMessages, true);
    view.Search()->FindEdit()->setText("budget");
    Settle();
    Save(&view, "msg_view_search.png");
    view.ShowSearchPane(1, 3);
    view.Search()->SenderList()->setCurrentIndex(1);
    Settle();
    Save(&view, "msg_view_search_advanced.png");
    // Stop comes first, while list and pane are still attached. The three calls after it drop the
    // pointers in both directions, since the interface outlives the view and would otherwise keep
    // pointers to a destroyed widget.
    msg.Stop();
    view.Initialize(nullptr);
    msg.SetPane(nullptr);
    msg.SetListView(nullptr);
  }
  vaulder_gui::SetApplicationProfile(nullptr);
}

const PageRegistration kMsgViewPage("msg_view", &MsgViewShots);

}  // namespace
}  // namespace vaulder_app::gallery
