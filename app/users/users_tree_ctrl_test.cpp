// The users tree control driven offscreen with QTest: Space and clicks on the check image,
// the context menu's commands and their routing through the parent, double clicks, the
// fingerprint command, and message 2025 only after the user's first key or click.
#include "app/users/users_tree_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/testing/users_fixtures.h"
#include "engine/records/share_list.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::FakeUsersCentral;
using testing::FakeUsersEngine;
using testing::KeyState;
using testing::RecordingUsersDialogs;

// The host: counts the change notices and takes the commands it is told to.
class Host final : public QWidget, public UsersTreeCommandHandler {
 public:
  // Counts change notices as they are delivered, not as they are posted, so a test has to run
  // Deliver, or send the posted events itself, before it reads this.
  int notices = 0;
  // Every command offered to the host, in order, whether or not it then takes it.
  std::vector<int32_t> commands;
  // The commands the host answers true for. While this is empty each command is recorded and
  // refused, so the control goes on to handle it.
  std::vector<int32_t> handled;
  bool OnUsersTreeCommand(int32_t command) override {
    commands.push_back(command);
    return std::find(handled.begin(), handled.end(), command) != handled.end();
  }

 protected:
  // The cast to PostedMessageEvent is valid only because the event type is compared first. Other
  // custom events and other message numbers are ignored and leave the count alone.
  void customEvent(QEvent* event) override {
    if (event->type() == vaulder_gui::PostedMessageEvent::EventType() &&
        static_cast<vaulder_gui::PostedMessageEvent*>(event)->message() ==
            kMessageUsersTreeChanged) {
      ++notices;
    }
  }
};

// Sets up a shown share-list control over four users, two in the section Sales and two outside any
// section. The rows are expanded and laid out before a test body starts, so the tests can aim real
// mouse events at them.
class UsersTreeCtrlTest : public ::testing::Test {
 protected:
  UsersTreeCtrlTest() {
    // The scripted boxes replace the global ones before the control exists. The destructor puts
    // back null because boxes_ dies with the fixture.
    vaulder_gui::SetMessageBoxes(&boxes_);
    users_ = testing::MakeUserList({{"alice", "Alice", "Sales"},
                                    {"bob", "Bob", "Sales"},
                                    {"carol", "Carol", "", "", KeyState::kNone},
                                    {"dave", "Dave"}});
    host_.resize(500, 300);
    // The control is a child of host_, which deletes it, so ctrl_ is a plain pointer that nobody
    // here deletes.
    ctrl_ = new CUsersTreeCtrl(users_.get(), "Orrinvale", &central_, &host_);
    ctrl_->setGeometry(0, 0, 500, 300);
    ctrl_->InitColumns(false, false);
    ctrl_->FillTree("");
    host_.show();
    // A row under a collapsed parent has an empty visualRect, so all rows are opened before any
    // test asks for a position. Processing events afterwards lets the show and layout work finish.
    ctrl_->expandAll();
    QApplication::setActiveWindow(&host_);
    QCoreApplication::processEvents();
  }
  ~UsersTreeCtrlTest() override { vaulder_gui::SetMessageBoxes(nullptr); }

  UsersTreeNode* Node(const std::string& name) { return ctrl_->tree().FindUserNode(name); }
  // The row's rectangle in viewport coordinates, which is why the clicks below are sent to the
  // viewport and not to the control.
  QRect Rect(const std::string& name) {
    return ctrl_->visualRect(ctrl_->model_of_tree().IndexOf(Node(name)));
  }
  // Change notices are posted rather than sent, so without this step a count read straight after a
  // change would still be the old one.
  void Deliver() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  // Keyed by user name, so that comparisons do not depend on the order in which the control lists
  // its entries.
  std::map<std::string, uint32_t> Shares() {
    vaulder_object_share_list list;
    ctrl_->GetShareList(list);
    std::map<std::string, uint32_t> out;
    for (const auto& entry : list.get_entries())
      out[entry->get_user_name()] = entry->get_permissions();
    return out;
  }

  // Member order matters: members are destroyed in reverse, so host_ deletes the control while the
  // user list, the central and the engine it was built on still exist.
  vaulder_gui::ScriptedMessageBoxes boxes_;
  RecordingUsersDialogs dialogs_;
  FakeUsersEngine engine_;
  FakeUsersCentral central_{engine_};
  std::unique_ptr<vaulder_user_info> users_;
  Host host_;
  CUsersTreeCtrl* ctrl_;
};

TEST_F(UsersTreeCtrlTest, NoticesStartWithTheUsersFirstKeyOrClick) {
  // Programmatic changes before any interaction post nothing.
  ctrl_->tree().SetNodeState(Node("alice"), kCheckShared, kPermissionReader);
  // This list is empty and add_only is false. The map expected further down holds bob alone, so
  // alice's Reader permission set above has to be gone by then.
  ctrl_->ReportDisabledUsers(vaulder_object_share_list(), false);
  Deliver();
  EXPECT_EQ(host_.notices, 0);
  EXPECT_FALSE(ctrl_->tree().user_has_interacted());

  // Space on the selected user toggles it and, from then on, changes are posted.
  ASSERT_TRUE(ctrl_->SelectNode(Node("bob")));
  QTest::keyClick(ctrl_, Qt::Key_Space);
  Deliver();
  EXPECT_EQ(Shares(), (std::map<std::string, uint32_t>{{"bob", kPermissionReader}}));
  // Only a lower bound is checked, because the number of notices for one key press is not the
  // point here. The later checks compare with a count taken just before the change.
  EXPECT_GE(host_.notices, 1);
  const int before = host_.notices;
  // The same kind of programmatic call that was silent at the start now posts, since the
  // interaction switch stays on after the key press.
  ctrl_->tree().SetNodeState(Node("dave"), kCheckShared, kPermissionAuthor);
  Deliver();
  EXPECT_GT(host_.notices, before);

  // A whole section ticked at once is one notice, not one per user.
  const int section_before = host_.notices;
  ctrl_->tree().SetNodeState(ctrl_->tree().FindSectionNode({"Sales"}), kCheckShared,
                             kPermissionManager);
  Deliver();
  // Sales holds alice and bob, so a notice per user would give section_before + 2.
  EXPECT_EQ(host_.notices, section_before + 1);
}

TEST_F(UsersTreeCtrlTest, ClicksOnTheCheckImageToggleAndElsewhereOnlySelect) {
  const QRect bob = Rect("bob");
  // An empty rectangle would send the clicks below to meaningless points, so the test stops here
  // instead.
  ASSERT_FALSE(bob.isEmpty());
  // The check image is the first 16 pixels of the decoration, after the indentation.
  QTest::mouseClick(ctrl_->viewport(), Qt::LeftButton, {},
                    QPoint(bob.left() + 8, bob.center().y()));
  Deliver();
  EXPECT_EQ(Node("bob")->state, kCheckShared);
  EXPECT_TRUE(ctrl_->tree().user_has_interacted());
  EXPECT_EQ(ctrl_->SelectedNode(), Node("bob"));
  // The decoration is 32 pixels wide, so 80 pixels in lies past both images. The click may select
  // the row but must leave the tick set above as it is.
  QTest::mouseClick(ctrl_->viewport(), Qt::LeftButton, {},
                    QPoint(bob.left() + 80, bob.center().y()));
  EXPECT_EQ(Node("bob")->state, kCheckShared);
  // The second click on the image takes the same user from shared back to not shared.
  QTest::mouseClick(ctrl_->viewport(), Qt::LeftButton, {},
                    QPoint(bob.left() + 8, bob.center().y()));
  EXPECT_EQ(Node("bob")->state, kCheckNotShared);
  // The keyless user refuses the click.
  const QRect carol = Rect("carol");
  QTest::mouseClick(ctrl_->viewport(), Qt::LeftButton, {},
                    QPoint(carol.left() + 8, carol.center().y()));
  EXPECT_EQ(Node("carol")->state, kCheckUnavailable);
  // Read-only: a click changes nothing.
  ctrl_->tree().settings().read_only = true;
  QTest::mouseClick(ctrl_->viewport(), Qt::LeftButton, {},
                    QPoint(bob.left() + 8, bob.center().y()));
  // bob was left not shared two clicks ago, so a toggle that slipped through would show up here as
  // kCheckShared.
  EXPECT_EQ(Node("bob")->state, kCheckNotShared);
}

TEST_F(UsersTreeCtrlTest, ContextMenuCommandsGoToTheParentFirst) {
  // alice starts as Author, so the menu has one permission to mark and choosing Manager is a
  // visible change.
  ctrl_->tree().ApplyShareList(
      [] {
        vaulder_object_share_list list;
        list.set_permissions("alice", kPermissionAuthor);
        return list;
      }(),
      false);
  std::vector<int32_t> marked;
  std::vector<QString> items;
  int32_t choose = kCommandManager;
  // Stands in for running the menu, which would wait for a real user. It records the entries and
  // the checked commands, then answers the action whose data equals choose, or null when there is
  // none. choose is captured by reference, so assigning it later steers the next menu.
  ctrl_->menu_runner = [&](QMenu& menu, const QPoint&) -> QAction* {
    QAction* chosen = nullptr;
    items.clear();
    for (QAction* action : menu.actions()) {
      items.push_back(action->text());
      if (action->isChecked()) marked.push_back(action->data().toInt());
      if (action->data().toInt() == choose) chosen = action;
    }
    return chosen;
  };
  const QRect alice = Rect("alice");
  QTest::mouseClick(ctrl_->viewport(), Qt::RightButton, {}, alice.center());
  // The empty text in fourth place is the separator between the permissions and the two user
  // commands.
  EXPECT_EQ(items, (std::vector<QString>{"Reader", "Author", "Manager", "", "Details...",
                                         "Fingerprint..."}));
  // Author is marked because the runner sees the menu before the chosen command is carried out;
  // the node's text has become Manager by the time the click returns.
  EXPECT_EQ(marked, std::vector<int32_t>{kCommandAuthor});
  EXPECT_EQ(Node("alice")->permissions, "Manager");
  // The host was asked first and answered false, its handled list being empty, so the control
  // applied the permission itself.
  EXPECT_EQ(host_.commands, std::vector<int32_t>{kCommandManager});
  EXPECT_TRUE(ctrl_->tree().user_has_interacted());

  // The host takes Details; the control never sees it.
  host_.handled = {kCommandDetails};
  choose = kCommandDetails;
  QTest::mouseClick(ctrl_->viewport(), Qt::RightButton, {}, alice.center());
  EXPECT_EQ(host_.commands.back(), kCommandDetails);
  EXPECT_TRUE(dialogs_.calls.empty());

  // Without a Permissions column there is no menu at all.
  ctrl_->tree().settings().no_permissions_column = true;
  // Cleared so that a menu run by mistake would fill it again; staying empty shows that the runner
  // was not called.
  items.clear();
  QTest::mouseClick(ctrl_->viewport(), Qt::RightButton, {}, alice.center());
  EXPECT_TRUE(items.empty());
}

// Each menu resource as "text id" lines, a submenu's items indented under it; permission
// items are checkable, and only they.
TEST(UsersTreeMenusTest, TheThreeMenusComeFromTheirResources) {
  // A std::function rather than auto, because the lambda calls itself for submenus. A submenu adds
  // its title without an id, then its own items indented by two more spaces.
  std::function<void(const QMenu&, const std::string&, std::vector<std::string>&)> lines =
      [&](const QMenu& menu, const std::string& indent, std::vector<std::string>& out) {
        for (QAction* action : menu.actions()) {
          if (action->menu() != nullptr) {
            out.push_back(indent + action->text().toStdString());
            lines(*action->menu(), indent + "  ", out);
            continue;
          }
          // An entry reads like "Reader 32853 radio", with the last word present only when the
          // action is checkable. A separator becomes "-" and shows no id.
          out.push_back(indent + (action->isSeparator()
                                      ? std::string("-")
                                      : action->text().toStdString() + " " +
                                            std::to_string(action->data().toInt()) +
                                            (action->isCheckable() ? " radio" : "")));
        }
      };
  const std::vector<std::pair<int, std::vector<std::string>>> rows = {
      {44, {"Reader 32853 radio", "Author 32854 radio", "Manager 32855 radio"}},
      {45,
       {"&New", "  User... 32799", "  Section... 32800", "  Subsection... 32801", "&Edit... 1276",
        "&Move... 1277", "&Delete 1020"}},
      {46,
       {"Reader 32853 radio", "Author 32854 radio", "Manager 32855 radio", "-", "Details... 32806",
        "Fingerprint... 32814"}},
  };
  for (const auto& [id, expected] : rows) {
    SCOPED_TRACE(id);
    // With no parent widget, the unique_ptr is the menu's only owner.
    const std::unique_ptr<QMenu> menu = CUsersTreeCtrl::MakeMenu(id, nullptr);
    std::vector<std::string> out;
    lines(*menu, "", out);
    EXPECT_EQ(out, expected);
  }
  // One radio group: marking one permission clears the other.
  const std::unique_ptr<QMenu> menu = CUsersTreeCtrl::MakeMenu(44, nullptr);
  // Actions 0 and 2 are Reader and Manager, as in the row for menu 44 above.
  menu->actions()[0]->setChecked(true);
  menu->actions()[2]->setChecked(true);
  EXPECT_FALSE(menu->actions()[0]->isChecked());
}

// Drops in user-manager mode, at the row under the release point once a drag of a user started:
// onto a
// user of another section (moved there, 2025), onto itself (a beep), and the office's last
// Security Officer out of the office's scope (the message and a beep).
TEST_F(UsersTreeCtrlTest, DraggingUsersInUserManagerMode) {
  // This test needs its own office and control, because the fixture's control is set up for share
  // lists. The list is declared before the host, so the host and its control are destroyed first.
  auto office = testing::MakeUserList({{"root", "", "", "", KeyState::kUsable, 3, true, true},
                                       {"bob", "", "Sales"},
                                       {"erin", "", "Admin"},
                                       {"carol", "", "Admin"}});
  Host host;
  host.resize(500, 300);
  auto* ctrl = new CUsersTreeCtrl(office.get(), "Orrinvale", &central_, &host);
  ctrl->setGeometry(0, 0, 500, 300);
  ctrl->InitColumns(true, false);
  ctrl->FillTree("root");
  host.show();
  int beeps = 0;
  ctrl->beep = [&] { ++beeps; };
  // Begins and ends a drag through the control's own calls, without Qt's drag events. Rows are
  // expanded again each time so that the target is visible, and false comes back early when the
  // drag may not start.
  auto drop = [&](const std::string& dragged, const std::string& onto) {
    ctrl->expandAll();
    QCoreApplication::processEvents();
    const QRect target =
        ctrl->visualRect(ctrl->model_of_tree().IndexOf(ctrl->tree().FindUserNode(onto)));
    if (!ctrl->BeginUserDrag(ctrl->tree().FindUserNode(dragged))) return false;
    // What the view's drop handler does with the row under the release point.
    const bool moved =
        ctrl->DropDraggedUser(ctrl->model_of_tree().NodeOf(ctrl->indexAt(target.center())));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return moved;
  };
  EXPECT_TRUE(drop("bob", "erin"));
  // Looked up again after the drop, so that the checks do not rest on a node pointer taken before
  // the move.
  UsersTreeNode* bob = ctrl->tree().FindUserNode("bob");
  EXPECT_EQ(bob->user->get_section_path(), std::vector<std::string>{"Admin"});
  EXPECT_EQ(ctrl->SelectedNode(), bob);
  EXPECT_EQ(host.notices, 1);
  EXPECT_EQ(beeps, 0);

  EXPECT_FALSE(drop("erin", "erin"));
  EXPECT_EQ(beeps, 1);

  EXPECT_FALSE(drop("root", "carol"));
  EXPECT_EQ(beeps, 2);
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "There must be at least one orrinvale Security Officer.");
  EXPECT_TRUE(ctrl->tree().FindUserNode("root")->user->get_section_path().empty());
  // Still the single notice from bob's move, so neither refused drop posted one. The dragged node
  // is cleared after a refusal as well.
  EXPECT_EQ(host.notices, 1);
  EXPECT_EQ(ctrl->DraggedNode(), nullptr);
}

TEST_F(UsersTreeCtrlTest, DoubleClickShowsViewOnlyDetailsAndFingerprintNeedsAKey) {
  const QRect dave = Rect("dave");
  QTest::mouseDClick(ctrl_->viewport(), Qt::LeftButton, {}, dave.center());
  EXPECT_EQ(dialogs_.calls, std::vector<std::string>{"details dave"});
  EXPECT_TRUE(dialogs_.last_view_only);

  ctrl_->SelectNode(Node("carol"));
  ctrl_->FingerprintSelected();
  // An ASSERT, because the next line indexes the first box.
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "This user does not have a key.");
  ctrl_->SelectNode(Node("alice"));
  ctrl_->FingerprintSelected();
  // The list still begins with the details call from the double click, so only the last entry is
  // compared.
  EXPECT_EQ(dialogs_.calls.back(), "fingerprint alice");
  EXPECT_EQ(dialogs_.last_key_index, -1);
}

TEST_F(UsersTreeCtrlTest, ColumnsAndImagesOfTheModel) {
  const UsersTreeModel& model = ctrl_->model_of_tree();
  EXPECT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Full Name");
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Permissions");
  const QModelIndex root = model.index(0, 0);
  EXPECT_EQ(model.data(root).toString(), "orrinvale users");
  // Sections first, then users.
  EXPECT_EQ(model.data(model.index(0, 0, root)).toString(), "Sales");
  EXPECT_EQ(model.data(model.index(1, 1, root)).toString(), "Carol");
  // The three children are Sales, carol and dave; alice and bob count under Sales.
  EXPECT_EQ(model.rowCount(root), 3);
  const QPixmap decoration =
      model.data(model.IndexOf(Node("alice")), Qt::DecorationRole).value<QPixmap>();
  // QPixmap::size counts device pixels and the model multiplies 32 by 16 with UserImageScale, so
  // these numbers belong to a scale of 1.
  EXPECT_EQ(decoration.size(), QSize(32, 16));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
