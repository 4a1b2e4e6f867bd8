// The user directory: cells and images per kind of user, presence pushed by the server,
// tooltips, command enabling, Sign Key and Fingerprint with their refusals, the double click,
// the count pane and a restored list position.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTest>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/internal_command.h"
#include "app/testing/users_fixtures.h"
#include "app/users/user_dir_interface.h"
#include "app/users/user_dir_list_view.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/message_box.h"
#include "platform/clock.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::KeyState;
using testing::UserSpec;

constexpr int64_t kNoon = 1765800000;  // a moment of the test's "today"

// The defaults describe a user who is not connected and has no recorded times; zero means no time.
struct Presence {
  bool online = false;
  std::string status;
  int64_t activity = 0, login = 0, logout = 0;
};

// Connects a real directory and a real list view to a fake engine, central interface and clock and
// a recording host. Tests act through the directory or the view, then look at the cells, the
// recorded calls and the scripted message boxes.
class UserDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vaulder_gui::SetMessageBoxes(&boxes_);
    // Each user stands for a kind: trust levels 1 to 3 with a usable key, no key (erin), an
    // expired key (frank), the security officer who is also the current user (user01), and a
    // disabled user (gone). Six of the seven are enabled, which is where the "6 users" in the
    // tests comes from.
    users_ = testing::MakeUserList({
        {"user01", "Own User", "", "", KeyState::kUsable, 3, true, true},
        {"bob", "Bob Brown", "Sales", "", KeyState::kUsable, 3},
        {"carol", "Carol Cole", "Sales", "East", KeyState::kUsable, 2},
        {"dave", "Dave Dunn", "", "", KeyState::kUsable, 1},
        {"erin", "Erin Earl", "", "", KeyState::kNone, 1},
        {"frank", "Frank Fox", "", "", KeyState::kExpired, 3},
        {"gone", "Gone Away", "", "", KeyState::kUsable, 3, false},
    });
    SetPresence("bob", {true, "Online", kNoon, kNoon - 60, 0});
    // Activity, login and logout differ from one another here, so times written to the wrong
    // column could be told apart.
    SetPresence("carol", {true, "Out To Lunch", kNoon - 3600, kNoon - 7200, kNoon - 86400 * 3});
    SetPresence("dave", {true, "Reading mail", kNoon, kNoon, 0});
    SetPresence("erin", {false, "", 0, kNoon - 86400 * 10, kNoon - 86400 * 9});
    users_->lookup("bob", true)->set_description("Sales lead");
    users_->lookup("bob", true)->set_email("bob@example.org");
    users_->lookup("bob", true)->set_phone("555-0100");
    // The engine and the host share one list with the fixture, so a test can change a user through
    // users_ and see it after the next RefreshList.
    engine_.directory = users_.get();
    host_.directory = users_.get();
    view_ = std::make_unique<CUserDirListView>();
    view_->resize(800, 400);
    directory_.SetView(view_.get());
    view_->Initialize(&directory_, &clock_);
  }
  void TearDown() override {
    // The view goes first, because its destructor saves the column layout and must run while the
    // fixture's memory profile and directory still exist.
    view_.reset();
    vaulder_gui::SetMessageBoxes(nullptr);
  }
  void SetPresence(const std::string& name, const Presence& presence) {
    // The result of lookup is used unchecked, so `name` must be one of the users made in SetUp.
    vaulder_user* user = users_->lookup(name, true);
    user->set_online(presence.online);
    user->set_status_text(presence.status);
    user->set_activity_times(presence.activity, presence.login, presence.logout);
  }
  // The session started with the users area shown.
  void Start() {
    // The area is activated first, so that StartSession finds it shown and fills the list at once.
    directory_.Activate(true);
    directory_.StartSession();
  }
  std::string Cell(const std::string& name, int32_t column) {
    const int32_t row = view_->FindRow(name);
    // A missing row gives a text no cell holds, so the comparison fails with a readable value
    // instead of reading row -1.
    return row < 0 ? "<no row>" : view_->List()->Cells().GetItemText(row, column);
  }
  int32_t Image(const std::string& name, int32_t column) {
    const int32_t row = view_->FindRow(name);
    // -100 is neither an image number expected here nor the -1 of FindRow, so a missing row cannot
    // pass for a real result.
    return row < 0 ? -100 : view_->List()->Cells().GetItemImage(row, column);
  }
  int64_t Date(const std::string& name, int32_t column) {
    const int32_t row = view_->FindRow(name);
    return row < 0 ? -100 : view_->List()->Cells().GetItemDate(row, column);
  }
  // Goes through SetFilterState with the default filter id 401 and replaces the selection; an
  // empty list clears it. Names without a row are skipped silently, so a misspelled name selects
  // nothing rather than failing.
  void Select(const std::vector<std::string>& names) {
    UserDirFilterState state;
    state.selected_names = names;
    view_->SetFilterState(state);
  }
  std::vector<std::string> RowOrder() {
    std::vector<std::string> out;
    for (int32_t r = 0; r < view_->RowCount(); ++r) {
      out.push_back(view_->List()->Cells().GetItemText(r, kUserDirUserName));
    }
    return out;
  }

  vaulder_gui::ScriptedMessageBoxes boxes_;
  testing::ScopedMemoryProfile profile_;
  std::unique_ptr<vaulder_user_info> users_;
  testing::FakeUsersEngine engine_;
  // central_ is built from engine_, and directory_ from central_ and host_, so these members have
  // to stay in this order.
  testing::FakeUsersCentral central_{engine_, "user01"};
  testing::RecordingUserDirHost host_;
  platform::FakeClock clock_{kNoon};
  CUserDirInterface directory_{central_, host_};
  std::unique_ptr<CUserDirListView> view_;
};

TEST_F(UserDirTest, EveryEnabledUserHasARowWithTheCellsOfItsKind) {
  Start();
  EXPECT_EQ(RowOrder(),
            (std::vector<std::string>{"bob", "carol", "dave", "erin", "frank", "user01"}))
      << "sorted by user name; the disabled user is not listed";
  struct Row {
    const char* name;
    int32_t presence_image;
    const char* trust;
    int32_t trust_image;
    const char* status;
    const char* workgroup;
    const char* officer;
  };
  // The image numbers are written out instead of taken from the enum, so renumbering it shows up
  // here. erin and frank both have trust image 35, although their levels are 1 and 3, because
  // neither has a usable key. frank and user01 were given no presence and so count as offline.
  const Row rows[] = {
      {"bob", 36, "Fully trusted", 32, "Online", "Sales", "No"},
      {"carol", 51, "Indirectly trusted", 33, "Out To Lunch", "Sales\\East", "No"},
      {"dave", 53, "Untrusted", 34, "Reading mail", "", "No"},
      {"erin", 37, "Untrusted", 35, "", "", "No"},
      {"frank", 37, "Fully trusted", 35, "", "", "No"},
      {"user01", 37, "Fully trusted", 32, "", "", "Yes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Image(row.name, kUserDirUserName), row.presence_image);
    EXPECT_EQ(Cell(row.name, kUserDirTrustLevel), row.trust);
    EXPECT_EQ(Image(row.name, kUserDirTrustLevel), row.trust_image);
    EXPECT_EQ(Cell(row.name, kUserDirStatus), row.status);
    EXPECT_EQ(Cell(row.name, kUserDirWorkgroup), row.workgroup);
    EXPECT_EQ(Cell(row.name, kUserDirSecurityOfficer), row.officer);
  }
  EXPECT_EQ(Cell("bob", kUserDirFullName), "Bob Brown");
  EXPECT_EQ(Cell("bob", kUserDirDescription), "Sales lead");
  EXPECT_EQ(Cell("bob", kUserDirEmail), "bob@example.org");
  EXPECT_EQ(Cell("bob", kUserDirPhone), "555-0100");
  EXPECT_EQ(Date("bob", kUserDirLastActivity), kNoon);
  EXPECT_EQ(Date("bob", kUserDirLastLogin), kNoon - 60);
  EXPECT_EQ(Date("erin", kUserDirLastActivity), 0) << "no activity while not connected";
  EXPECT_EQ(Date("erin", kUserDirLastLogout), kNoon - 86400 * 9);
  EXPECT_EQ(host_.count_text, "6 users");
  ASSERT_FALSE(central_.debug_lines.empty());
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the line open.
  EXPECT_EQ(central_.debug_lines.back().rfind("CUserDirInterface::RefreshList: 6 users: ", 0), 0u)
      << central_.debug_lines.back();
  EXPECT_NE(std::find(host_.calls.begin(), host_.calls.end(), "filter 401"), host_.calls.end());
}

TEST(UserStatusImageTest, EveryStatusTextHasItsImage) {
  // The last four texts check the exact comparison: other case, a trailing blank, an empty text
  // and a free text all get 53 rather than a near match.
  const std::map<std::string, int32_t> table = {
      {"Online", 36},       {"Be Right Back", 51},
      {"Away", 51},         {"Out To Lunch", 51},
      {"Logging In", 52},   {"Busy", 52},
      {"On The Phone", 52}, {"online", 53},
      {"Away ", 53},        {"", 53},
      {"In a meeting", 53},
  };
  for (const auto& [text, image] : table) {
    EXPECT_EQ(UserStatusImage(text, true), image) << '"' << text << '"';
    // The same texts without a connection must all give 37, which shows that the flag is looked at
    // before the text.
    EXPECT_EQ(UserStatusImage(text, false), 37) << '"' << text << '"';
  }
}

TEST_F(UserDirTest, NothingIsListedOutsideAReadySessionOrWhenTheFetchFails) {
  // Each step takes away one condition for listing: first the area is not shown, then the session
  // is not ready, then the host has no user list to give. With all three met, the explicit refresh
  // lists the six users.
  directory_.StartSession();
  EXPECT_EQ(view_->RowCount(), 0) << "the area is not shown";
  host_.ready = false;
  directory_.Activate(true);
  EXPECT_EQ(view_->RowCount(), 0);
  host_.ready = true;
  host_.directory = nullptr;
  directory_.RefreshList();
  EXPECT_EQ(view_->RowCount(), 0);
  host_.directory = users_.get();
  directory_.RefreshList();
  EXPECT_EQ(view_->RowCount(), 6);
  // Stopping empties the list and also deactivates the area, so a later session needs Activate
  // again before anything is listed.
  directory_.StopSession();
  EXPECT_EQ(view_->RowCount(), 0);
  EXPECT_FALSE(directory_.IsActive());
  EXPECT_FALSE(directory_.IsStarted());
}

TEST_F(UserDirTest, PresenceNotificationsChangeTheirRowOnly) {
  Start();
  // Later than every time in the fixture, so a cell that was not updated cannot hold the expected
  // value by chance.
  const int64_t at = kNoon + 100;
  directory_.ServerNotificationUserConnected(true, "erin", "Busy", at);
  EXPECT_EQ(Image("erin", kUserDirUserName), 52);
  EXPECT_EQ(Cell("erin", kUserDirStatus), "Busy");
  EXPECT_EQ(Date("erin", kUserDirLastActivity), at);
  EXPECT_EQ(Date("erin", kUserDirLastLogin), at) << "login and activity the same time";
  EXPECT_EQ(Date("erin", kUserDirLastLogout), kNoon - 86400 * 9);

  // Only status, image and activity may change now; the login time is checked after the disconnect
  // below and must still be `at`.
  directory_.ServerNotificationUserStatus("erin", "Having tea", at + 5);
  EXPECT_EQ(Image("erin", kUserDirUserName), 53);
  EXPECT_EQ(Cell("erin", kUserDirStatus), "Having tea");
  EXPECT_EQ(Date("erin", kUserDirLastActivity), at + 5);

  directory_.ServerNotificationUserConnected(false, "erin", "", at + 50);
  EXPECT_EQ(Image("erin", kUserDirUserName), 37);
  EXPECT_EQ(Cell("erin", kUserDirStatus), "");
  EXPECT_EQ(Date("erin", kUserDirLastActivity), 0);
  EXPECT_EQ(Date("erin", kUserDirLastLogin), at);
  EXPECT_EQ(Date("erin", kUserDirLastLogout), at + 50);

  // A disabled or unknown user gets no row from a notification.
  directory_.ServerNotificationUserConnected(true, "gone", "Online", at);
  directory_.ServerNotificationUserStatus("nobody", "Online", at);
  EXPECT_EQ(view_->FindRow("gone"), -1);
  EXPECT_EQ(view_->RowCount(), 6);

  // Sorted by status, a changed status moves its row.
  view_->List()->SortAndDisplay(kUserDirStatus, true);
  directory_.ServerNotificationUserStatus("bob", "Away", at);
  const std::vector<std::string> order = RowOrder();
  const auto bob = std::find(order.begin(), order.end(), "bob") - order.begin();
  const auto carol = std::find(order.begin(), order.end(), "carol") - order.begin();
  EXPECT_LT(bob, carol) << "\"Away\" before \"Out To Lunch\"";
}

TEST_F(UserDirTest, TooltipsNameEveryColumnAndLeaveOutEmptyDates) {
  Start();
  const int64_t yesterday = kNoon - 86400;
  // Chosen to cover the three date cases in one tooltip: activity 0 is left out, the login of
  // yesterday has its date, and the logout 30 seconds ago shows the time only.
  SetPresence("erin", {false, "", 0, yesterday, kNoon - 30});
  users_->lookup("erin", true)->set_email("");
  // The cells are copies, so changes to the user records reach the tooltip only after a refresh.
  directory_.RefreshList();
  EXPECT_EQ(view_->ToolTipText(view_->FindRow("erin")).toStdString(),
            "Username: erin\nFull Name: Erin Earl\nTrust Level: Untrusted\nStatus: Offline\n"
            "Last Login: " +
                vaulder_gui::DateTimeString(yesterday) +
                "\nLast Logout: " + vaulder_gui::TimeString(kNoon - 30) +
                "\nDescription: (none)\nEmail Address: (none)\nPhone Number: (none)\n"
                "Workgroup: (none)\nSecurity Officer: No");
  const std::string bob = view_->ToolTipText(view_->FindRow("bob")).toStdString();
  // Description follows Last Login directly, which proves that bob's empty logout time left no
  // line behind.
  EXPECT_NE(bob.find("Status: Online\nLast Activity: " + vaulder_gui::TimeString(kNoon) +
                     "\nLast Login: " + vaulder_gui::TimeString(kNoon - 60) +
                     "\nDescription: "
                     "Sales lead\nEmail Address: bob@example.org\nPhone Number: 555-0100\n"
                     "Workgroup: Sales\n"),
            std::string::npos)
      << bob;
  EXPECT_EQ(view_->ToolTipText(-1), QString());
}

TEST_F(UserDirTest, CommandsFollowTheSelectionAndTheSession) {
  Start();
  struct Case {
    const char* what;
    std::vector<std::string> selected;
    bool online, started_online, started_offline, busy;
    bool sign, fingerprint, chat;
  };
  // Sign Key and Fingerprint need exactly one selected user, while New Chat needs a connected user
  // other than oneself among those selected. Fingerprint also works in a session started offline,
  // but not in an online one that lost its connection; there New Chat stays enabled. A busy frame
  // disables all three.
  const Case cases[] = {
      {"one connected user", {"bob"}, true, true, false, false, true, true, true},
      {"nothing selected", {}, true, true, false, false, false, false, false},
      {"two users, one connected", {"bob", "erin"}, true, true, false, false, false, false, true},
      {"only oneself", {"user01"}, true, true, false, false, true, true, false},
      {"one user not connected", {"erin"}, true, true, false, false, true, true, false},
      {"offline session", {"bob"}, false, false, true, false, false, true, false},
      {"online session gone offline", {"bob"}, false, true, false, false, false, false, true},
      {"busy frame", {"bob"}, true, true, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Select(c.selected);
    // All four flags are set on every pass, so no case inherits a value from the one before.
    host_.online = c.online;
    host_.started_online = c.started_online;
    host_.started_offline = c.started_offline;
    host_.busy = c.busy;
    EXPECT_EQ(directory_.IsCommandEnabled(kUserDirSignKey), c.sign);
    EXPECT_EQ(directory_.IsCommandEnabled(kUserDirFingerprint), c.fingerprint);
    EXPECT_EQ(directory_.IsCommandEnabled(kUserDirNewChat), c.chat);
  }
  // The last case left the frame busy. The flags are put back so that the refusals below come from
  // the hidden area and the pending shutdown alone.
  host_.online = true;
  host_.busy = false;
  host_.started_online = true;
  Select({"bob"});
  directory_.Activate(false);
  EXPECT_FALSE(directory_.IsCommandEnabled(kUserDirSignKey)) << "the area is not shown";
  EXPECT_FALSE(directory_.IsCommandEnabled(kUserDirFingerprint));
  host_.shutdown_pending = true;
  EXPECT_FALSE(directory_.IsCommandEnabled(kUserDirNewChat));
}

TEST_F(UserDirTest, SignKeyRefusesOneselfAndUsersWithoutAKeyAndQueuesTheSignature) {
  Start();
  testing::RecordingUsersDialogs dialogs;
  Select({"user01"});
  EXPECT_FALSE(directory_.SignKeySelected());
  Select({"erin"});
  EXPECT_FALSE(directory_.SignKeySelected());
  Select({"frank"});
  EXPECT_FALSE(directory_.SignKeySelected()) << "an expired key is no usable key";
  // The boxes are compared in the order of the three attempts. The empty dialog record then shows
  // that each refusal came before the signing dialog was opened.
  ASSERT_EQ(boxes_.shown().size(), 3u);
  EXPECT_EQ(boxes_.shown()[0].text, "Your own keys are automatically self-signed.");
  EXPECT_EQ(boxes_.shown()[1].text, "This user does not have a key.");
  EXPECT_EQ(boxes_.shown()[2].text, "This user does not have a key.");
  EXPECT_TRUE(dialogs.calls.empty());

  Select({"dave"});
  // The choice made in the dialog has to reach the engine: the signature is made as transitive and
  // then queued at the host under the user's name.
  dialogs.transitive = true;
  EXPECT_TRUE(directory_.SignKeySelected());
  EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"sign key dave"}));
  EXPECT_EQ(host_.calls.back(), "signatures dave");
  EXPECT_EQ(engine_.calls.back(), "sign dave transitive");

  // Cancelled, killed by the end of the session, or the session gone: nothing is signed.
  for (const int result : {kIdCancel, vaulder_gui::kPopupKilled}) {
    dialogs.result = result;
    EXPECT_FALSE(directory_.SignKeySelected());
  }
  // The dialog is set back to OK, so that this refusal can come only from the session no longer
  // being ready.
  dialogs.result = kIdOk;
  host_.ready = false;
  EXPECT_FALSE(directory_.SignKeySelected());
  // One entry is left from the first attempt; a second would mean that a cancelled or killed
  // dialog still queued something.
  EXPECT_EQ(std::count(host_.calls.begin(), host_.calls.end(), "signatures dave"), 1);
}

TEST_F(UserDirTest, FingerprintShowsTheCurrentKeyOrSaysThereIsNone) {
  Start();
  testing::RecordingUsersDialogs dialogs;
  Select({"bob"});
  directory_.FingerprintSelected();
  EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"fingerprint bob"}));
  // -1 is the key index handed to the dialog when the user's current key is meant, not one picked
  // from a list.
  EXPECT_EQ(dialogs.last_key_index, -1);
  Select({"erin"});
  directory_.FingerprintSelected();
  // Still 1 from bob: without a key the message box takes the place of the dialog.
  EXPECT_EQ(dialogs.calls.size(), 1u);
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "This user does not have a key.");
  Select({"bob", "carol"});
  directory_.FingerprintSelected();
  EXPECT_EQ(dialogs.calls.size(), 1u) << "only for one user";
}

TEST_F(UserDirTest, ADoubleClickChatsWithAConnectedUserElseWritesAMessage) {
  Start();
  const std::vector<std::pair<std::string, std::string>> table = {
      {"bob", "command " + std::to_string(kIdNewChat)},
      {"erin", "command " + std::to_string(kIdComposeNewMessage)},
      {"user01", "command " + std::to_string(kIdComposeNewMessage)},
  };
  for (const auto& [name, expected] : table) {
    Select({name});
    directory_.OpenConversation();
    EXPECT_EQ(host_.calls.back(), expected) << name;
  }
  const size_t before = host_.calls.size();
  // user01 is still selected from the loop and would produce a compose command, so an unchanged
  // call count shows that the offline state stopped it.
  host_.online = false;
  directory_.OpenConversation();
  EXPECT_EQ(host_.calls.size(), before) << "only online";
}

TEST_F(UserDirTest, TheCountPaneFollowsTheSelection) {
  Start();
  EXPECT_EQ(host_.count_text, "6 users");
  Select({"bob", "carol"});
  EXPECT_EQ(host_.count_text, "2 selected");
  Select({});
  EXPECT_EQ(host_.count_text, "6 users");
  // A second list with a single user, to get the singular form of the count.
  auto one = testing::MakeUserList({{"user01", "Own User"}});
  host_.directory = one.get();
  directory_.RefreshList();
  EXPECT_EQ(host_.count_text, "1 user");
  // `one` is destroyed at the end of this body, before TearDown runs, so the host must not be left
  // pointing at it.
  host_.directory = users_.get();
}

TEST_F(UserDirTest, ARestoredStateSelectsTheUsersStillListed) {
  Start();
  Select({"carol", "dave"});
  UserDirFilterState state = view_->GetFilterState();
  EXPECT_EQ(state.filter_id, 401u);
  EXPECT_EQ(state.selected_names, (std::vector<std::string>{"carol", "dave"}));
  // Carol is deleted meanwhile; a name never listed is skipped too.
  users_->lookup("carol", true)->set_enabled(false);
  directory_.RefreshList();
  // The two missing names fail differently: carol was listed earlier in the session, while zed
  // never had a row id. Both must be skipped without disturbing dave.
  state.selected_names.push_back("zed");
  view_->SetFilterState(state);
  EXPECT_EQ(view_->GetSelectedUserNames(), (std::vector<std::string>{"dave"}));
  // The current index has to follow the restored selection, or the arrow keys would start from
  // another row.
  EXPECT_EQ(view_->List()->currentIndex().row(), view_->FindRow("dave"));
}

TEST_F(UserDirTest, TheContextMenuOpensOnlyOverASelectedRow) {
  Start();
  view_->show();
  view_->ContextMenuAt(QPoint(5, 5), true);
  // Start has already recorded calls, so the check is that the last one is not "menu", not that
  // there are none.
  EXPECT_TRUE(host_.calls.empty() || host_.calls.back() != "menu") << "no selection";
  Select({"bob"});
  // A null point is what the event filter passes for the menu key, so with a row selected the
  // place has to be found without it.
  view_->ContextMenuAt(QPoint(), true);
  EXPECT_EQ(host_.calls.back(), "menu");
  // Selecting through the directory also updates the count pane, as the view's selection signal
  // leads back to UpdateStatusText.
  directory_.SelectAllRows();
  EXPECT_EQ(view_->SelectedCount(), 6);
  EXPECT_EQ(host_.count_text, "6 selected");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
