// The users tree's rules without a widget: building, order, ticks with their propagation and
// aggregates, share lists out and in, the Manager rules, flat and only-shares rebuilds, the
// Security Officer scope; and a property run of random ticks, toggles and share lists against
// a reference written here.
#include "app/users/users_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/testing/users_fixtures.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::FakeUsersCentral;
using testing::FakeUsersEngine;
using testing::KeyState;
using testing::MakeUserList;
using testing::UserSpec;

using ShareMap = std::map<std::string, uint32_t>;

// Turns a share list into a map so that two lists can be compared without regard to their order. A
// name that came twice would keep its last word. The words are kept whole, "or better" and partial
// marks included, so a lost mark fails a comparison.
ShareMap Read(const vaulder_object_share_list& list) {
  ShareMap out;
  // The header has no step: get_next_share gets the address of `at` and moves it on itself, and -1
  // ends the walk. An empty list gives -1 at once and so an empty map.
  for (int32_t at = list.get_first_share_position(); at != -1;) {
    std::string name;
    uint32_t word = 0;
    list.get_next_share(&at, &name, &word);
    out[name] = word;
  }
  return out;
}

// The inverse of Read. The names go in by the map's byte order, "Carol" before "bob", which is not
// the tree's order; a test that expects tree order therefore can't pass by the list's order alone.
vaulder_object_share_list ListOf(const ShareMap& map) {
  vaulder_object_share_list list;
  for (const auto& [name, word] : map) list.set_permissions(name, word);
  return list;
}

// An office of sections, a subsection, keyless, null-key, expired and disabled members.
std::vector<UserSpec> Office() {
  // Each key state that can't be shared to has its member here: dave has no key, frank a null one,
  // grace an expired one. heidi is the disabled member, and her section is spelled "sales" in
  // lower case so that a section made for her would show up beside "Sales". ivan, Adam and root
  // have no section and hang on the office root.
  return {
      {"root", "Root Officer", "", "", KeyState::kUsable, 3, true, true},
      {"bob", "Bob", "Sales", "", KeyState::kUsable, 2},
      {"Carol", "Carol", "Sales", "East", KeyState::kUsable, 1, true, true},
      {"dave", "Dave", "Sales", "East", KeyState::kNone},
      {"erin", "Erin", "Admin", "", KeyState::kUsable, 3},
      {"frank", "Frank", "Admin", "", KeyState::kNull},
      {"grace", "Grace", "Admin", "", KeyState::kExpired},
      {"heidi", "Heidi", "sales", "", KeyState::kUsable, 1, false},
      {"ivan", "Ivan", "", "", KeyState::kUsable, 1},
      {"Adam", "Adam", "", "", KeyState::kUsable, 2},
  };
}

// Runs the tree with scripted message boxes in place of real ones, so a test can read what was
// shown and prepare the answer. Each call of Make replaces both the user list and the tree; node
// pointers taken before it must not be used after it.
class UsersTreeTest : public ::testing::Test {
 protected:
  // The address of boxes_ is what gets registered, so tests may assign a fresh
  // ScriptedMessageBoxes to the member to forget old boxes and answers, and the registration still
  // holds.
  UsersTreeTest() { vaulder_gui::SetMessageBoxes(&boxes_); }
  // Without this reset the global pointer would outlive boxes_ and the next user of message boxes
  // would reach a dead object.
  ~UsersTreeTest() override { vaulder_gui::SetMessageBoxes(nullptr); }

  // A share-list tree over `specs`, filled for `own`.
  UsersTree& Make(const std::vector<UserSpec>& specs, const std::string& own = "",
                  std::function<void(UsersTree::Settings&)> settings = {}) {
    users_ = MakeUserList(specs);
    tree_ = std::make_unique<UsersTree>(users_.get(), "Orrinvale", &central_);
    // The settings must be changed before the next two calls: at_least_one_manager is read right
    // below as an argument of InitColumns, and the tree is filled after that.
    if (settings) settings(tree_->settings());
    // The first argument chooses the mode: false is the share-list tree with ticks, true the user
    // manager, which refuses them.
    tree_->InitColumns(false, tree_->settings().at_least_one_manager);
    tree_->FillTree(own);
    return *tree_;
  }
  UsersTreeNode* Node(const std::string& name) { return tree_->FindUserNode(name); }
  UsersTreeNode* Section(std::vector<std::string> path) { return tree_->FindSectionNode(path); }
  // The current ticks as a map, read through the same GetShareList that callers use. Unticked and
  // unavailable users are absent from it, and a partial user appears with the partial mark in the
  // word. The null second argument means that the names aren't wanted.
  ShareMap Shares() {
    vaulder_object_share_list list;
    tree_->GetShareList(list, nullptr);
    return Read(list);
  }
  // The texts of the direct children in display order, one level deep; a subsection's users need a
  // call of their own.
  static std::vector<std::string> Texts(const UsersTreeNode* node) {
    std::vector<std::string> out;
    for (const auto& child : node->children) out.push_back(child->text);
    return out;
  }

  vaulder_gui::ScriptedMessageBoxes boxes_;
  FakeUsersEngine engine_;
  // Built from engine_, so it must stay declared after it: members are initialized in the order of
  // their declaration.
  FakeUsersCentral central_{engine_};
  // Declared before tree_, which gets a raw pointer to this list; members are destroyed in reverse
  // order, so at the end of a test the tree goes first and the records after it.
  std::unique_ptr<vaulder_user_info> users_;
  std::unique_ptr<UsersTree> tree_;
};

TEST_F(UsersTreeTest, BuildsSectionsFirstSortedWithoutCaseAndLeavesDisabledOut) {
  UsersTree& tree = Make(Office());
  const UsersTreeNode* root = tree.root();
  EXPECT_EQ(root->kind, UsersTreeNode::kOfficeRoot);
  // The office name was passed as "Orrinvale"; the root shows it in lower case with " users" after
  // it.
  EXPECT_EQ(root->text, "orrinvale users");
  // "sales" of the disabled heidi makes no section: she is not shown at all.
  EXPECT_EQ(Texts(root), (std::vector<std::string>{"Admin", "Sales", "Adam", "ivan", "root"}));
  EXPECT_EQ(Texts(Section({"Sales"})), (std::vector<std::string>{"East", "bob"}));
  EXPECT_EQ(Texts(Section({"Sales", "East"})), (std::vector<std::string>{"Carol", "dave"}));
  EXPECT_FALSE(tree.IsUserInTree("heidi"));
  EXPECT_TRUE(tree.IsSubsectionInTree(*Section({"Sales"}), "East"));
  EXPECT_TRUE(tree.HasSections());
  // User lookup ignores case, and both spellings must lead to the same node, not to two nodes for
  // one user.
  EXPECT_EQ(tree.FindUserNode("CAROL"), Node("Carol"));
  EXPECT_EQ(Section({"Nowhere"}), nullptr);

  struct Row {
    const char* name;
    int32_t image;
    int32_t state;
  };
  // With a usable key the image follows the trust number in Office: 3 for root, 2 for bob, 1 for
  // Carol. The three users without a usable key share one image and the unavailable state,
  // whatever the reason.
  const Row rows[] = {{"root", kImageFullyTrusted, kCheckNotShared},
                      {"bob", kImageIndirectlyTrusted, kCheckNotShared},
                      {"Carol", kImageUntrusted, kCheckNotShared},
                      {"dave", kImageNoKey, kCheckUnavailable},
                      {"frank", kImageNoKey, kCheckUnavailable},
                      {"grace", kImageNoKey, kCheckUnavailable}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Node(row.name)->image, row.image);
    EXPECT_EQ(Node(row.name)->state, row.state);
  }
  // East holds Carol, who is not shared, and dave, who is unavailable. One user who can be ticked
  // is enough to keep the section out of the unavailable state.
  EXPECT_EQ(Section({"Sales", "East"})->state, kCheckNotShared);
  EXPECT_TRUE(boxes_.shown().empty());
}

// Tries the four ways a tick can arrive: a toggle, a direct state, a permission command and a
// share list. The user c stands outside Lab so that the office is not made of keyless users alone.
// ToggleNode's effect is seen through the states checked at the end.
TEST_F(UsersTreeTest, ASectionOfKeylessUsersIsUnavailableAndRefusesEveryTick) {
  Make({{"a", "", "Lab", "", KeyState::kNone}, {"b", "", "Lab", "", KeyState::kNull}, {"c"}});
  UsersTreeNode* lab = Section({"Lab"});
  EXPECT_EQ(lab->state, kCheckUnavailable);
  tree_->SetUserHasInteracted(true);
  tree_->ToggleNode(lab);
  EXPECT_FALSE(tree_->SetNodeState(lab, kCheckShared, kPermissionReader));
  EXPECT_FALSE(tree_->PermissionCommand(Node("a"), kCommandManager));
  // Being named in a list doesn't make a user available: both words are dropped, and the empty
  // share map below proves that they aren't kept in secret behind the unavailable state.
  tree_->ApplyShareList(ListOf({{"a", kPermissionReader}, {"b", kPermissionReader}}), false);
  EXPECT_EQ(lab->state, kCheckUnavailable);
  EXPECT_EQ(Node("a")->state, kCheckUnavailable);
  EXPECT_EQ(Shares(), ShareMap{});
}

TEST_F(UsersTreeTest, SectionTicksPropagateAndShowTheirAggregate) {
  Make(Office());
  UsersTreeNode* sales = Section({"Sales"});
  // dave has no key: ticking Sales as Reader is refused for him and the section is partial.
  EXPECT_FALSE(tree_->SetNodeState(sales, kCheckShared, kPermissionReader));
  EXPECT_EQ(sales->state, kCheckPartial);
  EXPECT_EQ(Section({"Sales", "East"})->state, kCheckPartial);
  EXPECT_EQ(Shares(), (ShareMap{{"Carol", 1}, {"bob", 1}}));
  // The whole office is partial while Sales is.
  EXPECT_EQ(tree_->root()->state, kCheckPartial);

  // A section whose ticked users agree shows their permission; mixed ones an empty text.
  UsersTreeNode* admin = Section({"Admin"});
  ASSERT_TRUE(tree_->SetNodeState(Node("erin"), kCheckShared, kPermissionAuthor));
  EXPECT_EQ(admin->state, kCheckPartial);  // frank and grace are unavailable, not shared
  // A new tree with two usable users, so that a full section can be reached. The pointers `sales`
  // and `admin` belong to the tree before it and end here.
  Make({{"p", "", "Lab"}, {"q", "", "Lab"}});
  ASSERT_TRUE(tree_->SetNodeState(Section({"Lab"}), kCheckShared, kPermissionAuthor));
  EXPECT_EQ(Section({"Lab"})->permissions, "Author");
  ASSERT_TRUE(tree_->SetNodeState(Node("q"), kCheckShared, kPermissionManager));
  EXPECT_EQ(Section({"Lab"})->state, kCheckShared);
  EXPECT_EQ(Section({"Lab"})->permissions, "");
  // Lab is fully shared but its users hold Author and Manager, so it has no common word. The root
  // above it is therefore shared as well, with 0 as the word for "no single permission".
  EXPECT_EQ(tree_->ComputeAggregateState(tree_->root(), false),
            (std::pair<int32_t, uint32_t>{kCheckShared, 0}));
}

// What one toggle does to a user depends on the state and the mark together. A user with Author or
// better needs two toggles to leave the list: the first drops the mark and leaves plain Author,
// the second unticks. A partial user first becomes fully ticked and keeps the permission, or gets
// Reader when the word holds none.
TEST_F(UsersTreeTest, TogglesFollowTheStateAndTheOrBetterMark) {
  struct Case {
    const char* what;
    uint32_t shown;  // the word applied first, 0: none
    int32_t state_after;
    const char* text_after;
  };
  const Case cases[] = {
      {"unticked ticks as Reader", 0, kCheckShared, "Reader"},
      {"Author or better becomes plain Author", kPermissionAuthor | kPermissionOrBetter,
       kCheckShared, "Author"},
      {"plain Author unticks", kPermissionAuthor, kCheckNotShared, ""},
      {"partial ticks fully with its permission", kPermissionManager | kPermissionPartial,
       kCheckShared, "Manager"},
      {"partial without a word ticks as Reader", kPermissionPartial, kCheckShared, "Reader"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh tree for each case, since a toggle also moves state that lasts beyond the node, as
    // the partial section test shows.
    Make({{"a"}, {"b"}});
    if (c.shown != 0) tree_->ApplyShareList(ListOf({{"a", c.shown}}), false);
    tree_->ToggleNode(Node("a"));
    EXPECT_EQ(Node("a")->state, c.state_after);
    EXPECT_EQ(Node("a")->permissions, c.text_after);
  }
}

// A partial section has two possible answers to a toggle, and the tree alternates between them.
// The first one ticks the section and turns a from Author to Reader, since the whole section gets
// one word. Unticking b makes it partial again without changing whose turn it is, so the next
// toggle clears the section.
TEST_F(UsersTreeTest, APartialSectionTogglesAllOnThenAllOff) {
  Make({{"a", "", "Lab"}, {"b", "", "Lab"}});
  tree_->ApplyShareList(ListOf({{"a", kPermissionAuthor}}), false);
  UsersTreeNode* lab = Section({"Lab"});
  ASSERT_EQ(lab->state, kCheckPartial);
  tree_->ToggleNode(lab);
  EXPECT_EQ(Shares(), (ShareMap{{"a", 1}, {"b", 1}}));
  tree_->ToggleNode(Node("b"));  // back to partial
  ASSERT_EQ(lab->state, kCheckPartial);
  tree_->ToggleNode(lab);
  EXPECT_EQ(Shares(), ShareMap{});
  EXPECT_EQ(lab->state, kCheckNotShared);
}

// ReportDisabledUsers does two jobs: it reports names that the tree doesn't show and also applies
// the list, which is why no ApplyShareList stands here. The words cover plain, "or better",
// partial and both marks at once, and must read back bit for bit.
TEST_F(UsersTreeTest, ShareListsReadBackWithTheirMarksAndLoseTheUnshowable) {
  Make(Office());
  const ShareMap shown = {
      {"root", kPermissionManager},
      {"bob", kPermissionAuthor | kPermissionOrBetter},
      {"Carol", kPermissionReader | kPermissionPartial},
      {"erin", kPermissionAuthor | kPermissionOrBetter | kPermissionPartial},
      {"dave", kPermissionReader},   // no key: stays unavailable
      {"heidi", kPermissionReader},  // disabled: not in the tree
      {"zed", kPermissionReader},    // unknown to the office: reported like a disabled member
  };
  // True tells the caller that keeping the changes would drop somebody. dave is not in the message
  // although his share is lost too: he is in the tree, merely unavailable, and the box names just
  // those who are not.
  EXPECT_TRUE(tree_->ReportDisabledUsers(ListOf(shown), false));
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(),
            "The following users are disabled and will be removed from\nthe share list(s) if "
            "you choose to keep the changes:\n\n    heidi\n    zed\n");
  EXPECT_EQ(Node("Carol")->state, kCheckPartial);
  EXPECT_EQ(Node("dave")->state, kCheckUnavailable);
  ShareMap expected = shown;
  expected.erase("dave");
  expected.erase("heidi");
  expected.erase("zed");
  EXPECT_EQ(Shares(), expected);

  // Names out of the ticks, in tree order.
  vaulder_object_share_list list;
  std::vector<std::string> names;
  tree_->GetShareList(list, &names);
  // Depth first with sections before users: erin from Admin, Carol from East, bob from Sales, then
  // root. This is neither the order of the list put in nor alphabetical.
  EXPECT_EQ(names, (std::vector<std::string>{"erin", "Carol", "bob", "root"}));

  // Add-only leaves every tick and adds the new ones.
  tree_->ReportDisabledUsers(ListOf({{"ivan", kPermissionReader}}), true);
  expected["ivan"] = kPermissionReader;
  EXPECT_EQ(Shares(), expected);
}

// Two choices make the text: read-only or not, and one name or several. A read-only tree can't
// remove anybody, so it returns false and sends the user to a Manager. The single-name text for a
// writable tree ends without a line break, unlike the text for several names. An enabled member
// gives no box and false.
TEST_F(UsersTreeTest, DisabledUserMessagesByReadOnlyAndCount) {
  struct Case {
    bool read_only;
    ShareMap list;
    bool result;
    const char* text;
  };
  const Case cases[] = {
      {true,
       {{"heidi", 1}},
       false,
       "The following user is on the share list(s), but is disabled\nand so will not be displayed "
       "in the tree:\n\n    heidi\n\nPlease contact a Manager of the document(s) to have this "
       "user\nremoved from the share list(s).\n"},
      {true,
       {{"heidi", 1}, {"zed", 1}},
       false,
       "The following users are on the share list(s), but are disabled\nand so will not be "
       "displayed in the tree:\n\n    heidi\n    zed\n\nPlease contact a Manager of the "
       "document(s) to have these users\nremoved from the share list(s).\n"},
      {false,
       {{"heidi", 1}},
       true,
       "The following user is disabled and will be removed from\nthe share list(s) if you "
       "choose to keep the changes:\n\n    heidi"},
      {false, {{"bob", 1}}, false, nullptr},
  };
  for (const Case& c : cases) {
    Make(Office(), "", [&](UsersTree::Settings& s) { s.read_only = c.read_only; });
    // Drops the boxes of the case before, so that the size and index 0 below speak of this case
    // alone.
    boxes_ = vaulder_gui::ScriptedMessageBoxes();
    EXPECT_EQ(tree_->ReportDisabledUsers(ListOf(c.list), false), c.result);
    if (c.text == nullptr) {
      EXPECT_TRUE(boxes_.shown().empty());
    } else {
      ASSERT_EQ(boxes_.shown().size(), 1u);
      EXPECT_EQ(boxes_.shown()[0].text.toStdString(), c.text);
      EXPECT_EQ(boxes_.shown()[0].title, "Vaulder");
    }
  }
}

// The rules are tried in turn with a as the user acted upon. A refusal must leave a's permission
// text as it was, and `asked` separates a silent refusal from one that came from the answer No.
TEST_F(UsersTreeTest, AtLeastOneManagerAndTheOwnManagerRights) {
  const ShareMap one = {{"a", kPermissionManager}, {"b", kPermissionReader}};
  const ShareMap two = {{"a", kPermissionManager}, {"b", kPermissionManager}};
  struct Case {
    const char* what;
    ShareMap list;
    bool own_kept;
    std::string own;
    // Takes the tree and the node as arguments, because the table is built before the loop makes a
    // tree for the row.
    std::function<bool(UsersTree&, UsersTreeNode*)> act;
    bool accepted;
    const char* a_after;
    int asked;
  };
  const Case cases[] = {
      {"the only Manager cannot be unticked", one, false, "",
       [](UsersTree& t, UsersTreeNode* a) { return t.SetNodeState(a, kCheckNotShared, 0); }, false,
       "Manager", 0},
      {"nor demoted", one, false, "",
       [](UsersTree& t, UsersTreeNode* a) { return t.PermissionCommand(a, kCommandAuthor); }, false,
       "Manager", 0},
      {"with two either may be demoted", two, false, "",
       [](UsersTree& t, UsersTreeNode* a) { return t.PermissionCommand(a, kCommandAuthor); }, true,
       "Author", 0},
      {"the own user stays Manager when kept", two, true, "a",
       [](UsersTree& t, UsersTreeNode* a) { return t.PermissionCommand(a, kCommandReader); }, false,
       "Manager", 0},
      {"without keeping, the own user is asked; No refuses", two, false, "a",
       [](UsersTree& t, UsersTreeNode* a) { return t.SetNodeState(a, kCheckNotShared, 0); }, false,
       "Manager", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make({{"a"}, {"b"}, {"c"}}, c.own, [&](UsersTree::Settings& s) {
      s.at_least_one_manager = true;
      s.own_manager_kept = c.own_kept;
    });
    tree_->ApplyShareList(ListOf(c.list), false);
    // Must come before SetNextAnswer, which would otherwise be wiped. It also throws away a No
    // that the row before didn't use.
    boxes_ = vaulder_gui::ScriptedMessageBoxes();
    boxes_.SetNextAnswer(QMessageBox::No);
    EXPECT_EQ(c.act(*tree_, Node("a")), c.accepted);
    EXPECT_EQ(Node("a")->permissions, c.a_after);
    EXPECT_EQ(static_cast<int>(boxes_.shown().size()), c.asked);
    if (c.asked != 0) {
      EXPECT_EQ(boxes_.shown()[0].text,
                "Are you sure want to remove yourself from the share list?");
    }
  }
  // Answered Yes, the own user leaves the list; unticking a whole section asks nobody and
  // keeps the own Manager.
  Make({{"a", "", "Lab"}, {"b", "", "Lab"}}, "a", [](UsersTree::Settings& s) {
    s.at_least_one_manager = true;
    s.own_manager_kept = false;
  });
  tree_->ApplyShareList(ListOf({{"a", kPermissionManager}, {"b", kPermissionManager}}), false);
  boxes_ = vaulder_gui::ScriptedMessageBoxes();
  EXPECT_FALSE(tree_->SetNodeState(Section({"Lab"}), kCheckNotShared, 0));
  EXPECT_EQ(Shares(), (ShareMap{{"a", kPermissionManager}}));
  EXPECT_TRUE(boxes_.shown().empty());
  boxes_.SetNextAnswer(QMessageBox::Yes);
  // b must be Manager again first. With a as the only Manager the change below would break the
  // rule of at least one Manager. This tick asks nothing, so the prepared Yes is still there for
  // a.
  tree_->SetNodeState(Node("b"), kCheckShared, kPermissionManager);
  EXPECT_TRUE(tree_->SetNodeState(Node("a"), kCheckShared, kPermissionReader));
  EXPECT_EQ(boxes_.shown().back().text,
            "Are you sure you don't want to be a Manager for this document?");
}

// The two views are rebuilds of the nodes, so the ticks have to be carried over from one set of
// nodes to the next. Nodes are looked up anew after each switch for the same reason. The list
// includes an "or better" word to show that marks survive as well.
TEST_F(UsersTreeTest, FlatAndOnlySharesKeepEveryTick) {
  Make(Office());
  const ShareMap list = {{"bob", kPermissionAuthor},
                         {"Carol", kPermissionManager},
                         {"ivan", kPermissionReader | kPermissionOrBetter}};
  tree_->ApplyShareList(ListOf(list), false);
  tree_->ShowFlatTree(true);
  EXPECT_FALSE(tree_->HasSections());
  EXPECT_EQ(Shares(), list);
  tree_->ShowOnlyShares(true);
  // This order needs a comparison without case: by bytes "Carol" would come before "bob".
  EXPECT_EQ(Texts(tree_->root()), (std::vector<std::string>{"bob", "Carol", "ivan"}));
  tree_->ShowFlatTree(false);
  EXPECT_TRUE(tree_->only_shares());
  // Admin is gone because none of its users is ticked, while Sales stays for bob and Carol. The
  // two view settings are independent: leaving the flat view did not end the view of shares.
  EXPECT_EQ(Texts(tree_->root()), (std::vector<std::string>{"Sales", "ivan"}));
  EXPECT_EQ(Texts(Section({"Sales"})), (std::vector<std::string>{"East", "bob"}));
  EXPECT_TRUE(Section({"Sales"})->expanded);
  tree_->ShowOnlyShares(false);
  EXPECT_FALSE(tree_->only_shares());
  EXPECT_EQ(Shares(), list);
  EXPECT_NE(Node("erin"), nullptr);
}

// Whom FillTree is called for decides how much of the office is shown. sam is an officer in Sales,
// so Sales itself becomes the root and Admin's users are left out. The disabled user "off" is
// listed here, unlike in a share-list tree, and a tick is refused even for a user with a usable
// key.
TEST_F(UsersTreeTest, UserManagerModeShowsTheOfficersScopeAndRefusesTicks) {
  const std::vector<UserSpec> office = {
      {"root", "", "", "", KeyState::kUsable, 3, true, true},
      {"sam", "", "Sales", "", KeyState::kUsable, 1, true, true},
      {"bob", "", "Sales", ""},
      {"carol", "", "Sales", "East"},
      {"erin", "", "Admin", ""},
      {"off", "", "Sales", "", KeyState::kUsable, 1, false},
  };
  users_ = MakeUserList(office);
  tree_ = std::make_unique<UsersTree>(users_.get(), "Orrinvale", &central_);
  const auto columns = tree_->InitColumns(true, false);
  EXPECT_EQ(columns.back(), "Security Officer");
  tree_->FillTree("sam");
  EXPECT_EQ(tree_->root()->kind, UsersTreeNode::kSectionRoot);
  EXPECT_EQ(tree_->root()->text, "Sales");
  EXPECT_EQ(Texts(tree_->root()), (std::vector<std::string>{"East", "bob", "off", "sam"}));
  EXPECT_EQ(Node("sam")->officer_text, "Sales");
  EXPECT_FALSE(tree_->SetNodeState(Node("bob"), kCheckShared, kPermissionReader));
  // The only officer of the section root's scope is the last one.
  EXPECT_FALSE(tree_->IsNotLastSecurityOfficer(Node("sam"), true));
  EXPECT_EQ(boxes_.shown().back().text,
            "There must be at least one Security Officer for this Section.");

  // The same tree filled again for another officer: scope and root kind follow from the name
  // passed here, not from construction. The old nodes are replaced, so Node is called again below.
  tree_->FillTree("root");
  EXPECT_EQ(tree_->root()->kind, UsersTreeNode::kOfficeRoot);
  EXPECT_EQ(Node("root")->officer_text, "orrinvale");
  // sam is an officer too but of Sales, so he doesn't count for the office and root remains its
  // last one.
  EXPECT_FALSE(tree_->IsNotLastSecurityOfficer(Node("root"), true));
  EXPECT_EQ(boxes_.shown().back().text, "There must be at least one orrinvale Security Officer.");
  // In a section node's scope the officer may go.
  EXPECT_TRUE(tree_->IsNotLastSecurityOfficer(Node("sam"), false));
  // A details change marks the record modified; a refresh does not.
  tree_->UpdateUserNode(Node("bob"), true);
  EXPECT_EQ(Node("bob")->user->get_change_mark(), vaulder_user::kUnchanged);
  tree_->UpdateUserNode(Node("bob"), false);
  EXPECT_EQ(Node("bob")->user->get_change_mark(), vaulder_user::kChanged);
  EXPECT_EQ(Node("carol")->user->get_section_path(), (std::vector<std::string>{"Sales", "East"}));
}

// ---- Editing in user-manager mode ------------------------------------------------------------

// Counts what the tree tells its view.
class CountingObserver final : public UsersTreeObserver {
 public:
  // Grows over the life of the fixture and isn't reset by Manage, so a test that builds several
  // trees must compare with the count it has reached.
  int notices = 0;
  void TreeAboutToRebuild() override {}
  void TreeRebuilt() override {}
  void NodeChanged(UsersTreeNode*) override {}
  void NodesChanged() override {}
  void NodeAboutToBeInserted(UsersTreeNode*, int) override {}
  void NodeInserted() override {}
  void ChangeNotice() override { ++notices; }
  void ScrollTo(UsersTreeNode*) override {}
};

// The office root's one officer, a section officer, a subsection officer, established users
// and one created in this user manager.
std::vector<UserSpec> ManagedOffice() {
  // The place of an officer sets the reach: root has no section and covers the office, sam covers
  // Sales, sue covers Sales/East. Admin holds erin and newbie but no officer, which gives the
  // deletion tests a section with both an established and a new user.
  return {
      {"root", "", "", "", KeyState::kUsable, 3, true, true},
      {"sam", "", "Sales", "", KeyState::kUsable, 1, true, true},
      {"sue", "", "Sales", "East", KeyState::kUsable, 1, true, true},
      {"bob", "", "Sales", ""},
      {"carol", "", "Sales", "East"},
      {"erin", "", "Admin", ""},
      {"ivan", "", "", ""},
      {"newbie", "", "Admin", ""},
  };
}

// Runs the tree as a user manager with an observer attached. The message boxes come from the base
// fixture and last over several calls of Manage in one test.
class UsersTreeEditingTest : public UsersTreeTest {
 protected:
  // Builds fresh records and a fresh tree for the officer `own`. References returned by an earlier
  // call, and nodes found through it, are dead afterwards; changes made to the records before it
  // are gone as well.
  UsersTree& Manage(const std::string& own) {
    users_ = MakeUserList(ManagedOffice());
    // Deletion takes just users with the new mark. The fixture sets it on the record by hand,
    // since a user read from the list counts as established.
    users_->lookup("newbie", true)->set_change_mark(vaulder_user::kNew);
    tree_ = std::make_unique<UsersTree>(users_.get(), "Orrinvale", &central_);
    tree_->SetObserver(&observer_);
    tree_->InitColumns(true, false);
    tree_->FillTree(own);
    return *tree_;
  }
  // The newest box of the whole test, not of the last action. A caller who wants to know whether
  // an action showed something has to compare the number of boxes before and after.
  std::string LastBox() const {
    return boxes_.shown().empty() ? "" : boxes_.shown().back().text.toStdString();
  }
  CountingObserver observer_;
};

// The order of the checks shows in the rows. The last officer is refused before any question, so
// no answer is prepared. An established user is refused after the question was answered Yes, so
// the refusal is the last box. A section is refused when one user in it is established: Admin
// stays because of erin, although newbie could go.
TEST_F(UsersTreeEditingTest, DeletionTakesOnlyNewUsersAndEmptiedSections) {
  struct Row {
    const char* what;
    // Called after Manage, as the node exists only in the row's own tree. The subsection row also
    // creates its node in this call.
    std::function<UsersTreeNode*(UsersTree&)> node;
    QMessageBox::StandardButton answer;
    bool deleted;
    const char* message;  // the last box, "" for none
  };
  // `answer` is given only where the question comes: a scripted answer nobody takes would
  // answer the next row's box.
  const auto none = QMessageBox::NoButton;
  const std::vector<Row> rows = {
      {"office root", [](UsersTree& t) { return t.root(); }, none, false, ""},
      {"established user", [this](UsersTree&) { return Node("bob"); }, QMessageBox::Yes, false,
       "You cannot delete an established user."},
      {"new user, No", [this](UsersTree&) { return Node("newbie"); }, QMessageBox::No, false,
       "Are you sure you want to delete the selected item?"},
      {"new user, Yes", [this](UsersTree&) { return Node("newbie"); }, QMessageBox::Yes, true,
       "Are you sure you want to delete the selected item?"},
      {"last office officer", [this](UsersTree&) { return Node("root"); }, none, false,
       "There must be at least one orrinvale Security Officer."},
      {"section with an established user", [this](UsersTree&) { return Section({"Admin"}); },
       QMessageBox::Yes, false, "You cannot delete an established user."},
      {"empty subsection",
       [this](UsersTree& t) { return t.AddSubsectionNode(Section({"Admin"}), "Spare"); },
       QMessageBox::Yes, true, "Are you sure you want to delete the selected item?"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    UsersTree& tree = Manage("root");
    UsersTreeNode* node = row.node(tree);
    ASSERT_NE(node, nullptr);
    // What the checks need is copied before DeleteNode, since the node may be gone afterwards. The
    // record pointer stays good: users_ owns it, and deleting marks it instead of removing it.
    const bool user = node->IsUser();
    vaulder_user* record = user ? node->user : nullptr;
    const std::string text = node->text;
    if (row.answer != none) boxes_.SetNextAnswer(row.answer);
    const size_t boxes_before = boxes_.shown().size();
    EXPECT_EQ(tree.DeleteNode(node, true), row.deleted);
    EXPECT_EQ(std::string(boxes_.shown().size() > boxes_before ? LastBox() : ""), row.message);
    if (user) {
      EXPECT_EQ(tree.IsUserInTree(text), !row.deleted);
      // The two sides must agree in both directions: a refused deletion may not leave the deleted
      // mark, and a done one may not leave the record looking alive.
      EXPECT_EQ(record->get_change_mark() == kUserDeleted, row.deleted);
    } else if (row.deleted) {
      EXPECT_EQ(Section({"Admin", "Spare"}), nullptr);
      EXPECT_FALSE(tree.IsSubsectionInTree(*Section({"Admin"}), "Spare"));
    }
  }
  // A section whose only user is new goes with it.
  UsersTree& tree = Manage("root");
  ASSERT_TRUE(tree.DeleteNode(Node("erin"), false) == false);
  // The mark alone changes, without refilling the tree, and the deletion below then succeeds; so
  // it is looked up when the deletion is asked for.
  users_->lookup("erin", true)->set_change_mark(vaulder_user::kNew);
  // One answer serves for the whole section: its users are not asked about one by one, yet
  // newbie's record gets the deleted mark along with the section.
  boxes_.SetNextAnswer(QMessageBox::Yes);
  EXPECT_TRUE(tree.DeleteNode(Section({"Admin"}), true));
  EXPECT_FALSE(tree.IsSectionInTree("Admin"));
  EXPECT_EQ(users_->lookup("newbie", true)->get_change_mark(), kUserDeleted);
}

// A move has to change the node's parent, the record's section path and the change mark together,
// and tell the observer once. MoveUserToNewSection names the target by path, DropUser by the node
// under the pointer; a null target stands for the root of the shown tree.
TEST_F(UsersTreeEditingTest, MovesFollowTheScopeAndTheSectionPath) {
  UsersTree& tree = Manage("root");
  // By command: the record's path follows, it is marked changed, 2025 once.
  EXPECT_TRUE(tree.MoveUserToNewSection(Node("bob"), {"Admin"}));
  EXPECT_EQ(Node("bob")->parent, Section({"Admin"}));
  EXPECT_EQ(Node("bob")->user->get_section_path(), std::vector<std::string>{"Admin"});
  EXPECT_EQ(Node("bob")->user->get_change_mark(), vaulder_user::kChanged);
  EXPECT_EQ(observer_.notices, 1);
  // A move to the place where the user already is counts as success but sends no second notice.
  EXPECT_TRUE(tree.MoveUserToNewSection(Node("bob"), {"Admin"})) << "already there";
  EXPECT_EQ(observer_.notices, 1);
  EXPECT_FALSE(tree.MoveUserToNewSection(Node("bob"), {"Nowhere"}));
  // Dropped on a user of another section: into that section.
  EXPECT_TRUE(tree.DropUser(Node("carol"), Node("erin")));
  EXPECT_EQ(Node("carol")->user->get_section_path(), std::vector<std::string>{"Admin"});
  // On itself or on its own section: nothing moves.
  EXPECT_FALSE(tree.DropUser(Node("erin"), Node("erin")));
  EXPECT_FALSE(tree.DropUser(Node("erin"), Section({"Admin"})));
  EXPECT_FALSE(tree.DropUser(Node("erin"), Node("bob"))) << "bob is in Admin too";
  // None: the office root, out of every section.
  EXPECT_TRUE(tree.DropUser(Node("erin"), nullptr));
  EXPECT_TRUE(Node("erin")->user->get_section_path().empty());
  // The office's last officer stays in the office scope, with the message.
  EXPECT_FALSE(tree.DropUser(Node("root"), Section({"Admin"})));
  EXPECT_EQ(LastBox(), "There must be at least one orrinvale Security Officer.");
  EXPECT_EQ(Node("root")->parent, tree.root());
  // A section officer moves within the office's tree (the section node's scope).
  EXPECT_TRUE(tree.CanMoveNode(Node("sam"), Section({"Admin"})));

  // A section officer's tree: the section root and its subsection.
  UsersTree& sales = Manage("sam");
  EXPECT_TRUE(sales.MoveUserToNewSection(Node("bob"), {"Sales", "East"}));
  EXPECT_EQ(Node("bob")->user->get_section_path(), (std::vector<std::string>{"Sales", "East"}));
  // Null means the root again, but here the root is Sales: the path becomes {"Sales"}, whereas in
  // the office tree it became empty.
  EXPECT_TRUE(sales.DropUser(Node("bob"), nullptr));
  EXPECT_EQ(Node("bob")->user->get_section_path(), std::vector<std::string>{"Sales"});
  EXPECT_FALSE(sales.MoveUserToNewSection(Node("bob"), {"Admin"})) << "outside the scope";

  // A subsection officer moves nobody.
  UsersTree& east = Manage("sue");
  EXPECT_FALSE(east.CanMoveNode(Node("carol"), nullptr));
  EXPECT_FALSE(east.DropUser(Node("carol"), nullptr));
}

TEST_F(UsersTreeEditingTest, SectionPathsAndARenamedSection) {
  using Paths = std::vector<std::vector<std::string>>;
  const struct {
    const char* own;
    Paths paths;
  } rows[] = {
      {"root", {{"Admin"}, {"Sales"}, {"Sales", "East"}}},
      {"sam", {{"Sales", "East"}}},
      {"sue", {{"Sales", "East"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.own);
    UsersTree& tree = Manage(row.own);
    Paths paths;
    // Starts at the root's first child and still yields its siblings and their subsections, as
    // root's row shows with Admin, Sales and Sales/East. Sections come before users, so the first
    // child is a section in these trees. The paths are counted from the office even when the shown
    // root is Sales.
    tree.GetAllSectionsHelper(tree.root()->children.front().get(), paths);
    EXPECT_EQ(paths, row.paths);
    for (const auto& path : paths) EXPECT_NE(tree.FindSectionNode(path), nullptr);
  }
  UsersTree& tree = Manage("root");
  UsersTreeNode* sales = Section({"Sales"});
  // Changing the text leaves the records behind. MarkSubtreeModified then derives each path below
  // the node from the node texts, so carol gets {"Retail", "East"}, and marks those records
  // changed; erin in Admin stays untouched.
  sales->text = "Retail";
  tree.MarkSubtreeModified(sales);
  EXPECT_EQ(Node("bob")->user->get_section_path(), std::vector<std::string>{"Retail"});
  EXPECT_EQ(Node("carol")->user->get_section_path(), (std::vector<std::string>{"Retail", "East"}));
  EXPECT_EQ(Node("carol")->user->get_change_mark(), vaulder_user::kChanged);
  EXPECT_EQ(Node("erin")->user->get_change_mark(), vaulder_user::kUnchanged);
}

// Greying depends on both the officer's scope and the node. sam can't make sections on any node
// tried, sue neither sections nor subsections. sue may add a user on Sales/East but not on the
// root above it. A root node has no default command, shown as 0; the other nodes default to
// editing.
TEST_F(UsersTreeEditingTest, ContextMenuGreyingByOfficerAndNode) {
  const int32_t kUser = kCommandNewUser, kSec = kCommandNewSection, kSub = kCommandNewSubsection,
                kEdit = kCommandEditSection, kMove = kCommandMoveUser, kDel = kCommandDelete;
  using Ids = std::vector<int32_t>;
  struct Row {
    const char* own;
    const char* node;  // a user name, "/" the root, or a section path "Sales/East"
    Ids greyed;
    int32_t default_command;
  };
  const std::vector<Row> rows = {
      {"root", "/", {kDel, kMove, kEdit, kSub}, 0},
      {"root", "Admin", {kDel, kMove}, kEdit},
      {"root", "Sales/East", {kDel, kMove}, kEdit},
      {"root", "ivan", {kSub}, kEdit},
      {"root", "bob", {}, kEdit},
      {"sam", "/", {kSec, kDel, kMove, kEdit}, 0},
      {"sam", "Sales/East", {kSec, kDel, kMove}, kEdit},
      {"sam", "bob", {kSec}, kEdit},
      {"sue", "/", {kSec, kSub, kDel, kMove, kEdit, kUser}, 0},
      {"sue", "Sales/East", {kSec, kSub, kDel, kMove, kEdit}, kEdit},
      {"sue", "carol", {kSec, kSub}, kEdit},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.own) + " on " + row.node);
    UsersTree& tree = Manage(row.own);
    const std::string name = row.node;
    UsersTreeNode* node = nullptr;
    if (name == "/") {
      node = tree.root();
    } else if (Node(name) != nullptr) {
      node = Node(name);
    } else {
      std::vector<std::string> path;
      std::stringstream parts(name);
      for (std::string part; std::getline(parts, part, '/');) path.push_back(part);
      node = tree.FindSectionNode(path);
    }
    ASSERT_NE(node, nullptr);
    const UsersTree::MenuState state = tree.UserManagerMenuState(node);
    // Both sides are sorted because the order of greyed commands carries no meaning. A command
    // listed twice would still fail the comparison.
    Ids greyed(state.greyed.begin(), state.greyed.end());
    Ids expected = row.greyed;
    std::sort(greyed.begin(), greyed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(greyed, expected);
    EXPECT_EQ(state.default_command, row.default_command);
  }
}

// ---- Property: random operations against a reference -----------------------------------

struct Reference {
  // A user's state and word are kept apart, as in the tree's nodes: partial is a state here and
  // becomes a mark again only in Shares.
  struct User {
    int32_t state;
    uint32_t word;  // without the partial mark
    std::string section, subsection;
  };
  std::map<std::string, User> users;
  // One flag for the whole tree, not one per section. True means that the next toggle of a partial
  // section ticks it, false that it clears it.
  bool next_partial_checks = true;

  // Keeps a named permission and the "or better" mark and drops the rest. Manager with both marks
  // becomes Manager or better; the partial mark alone becomes 0. Losing the partial mark is right
  // here, since the state carries it.
  static uint32_t Normal(uint32_t word) {
    const uint32_t plain = word & ~kPermissionMarks;
    const bool named =
        plain == kPermissionReader || plain == kPermissionAuthor || plain == kPermissionManager;
    return (named ? plain : 0) | (word & kPermissionOrBetter);
  }
  void Set(User& u, int32_t state, uint32_t word) {
    // Unavailable is a sticky state: ticks and lists pass a keyless user by, so the callers need
    // no test for it.
    if (u.state == kCheckUnavailable) return;
    u.state = state;
    u.word = Normal(word);
  }
  // Without add_only the list replaces the ticks, so users it doesn't name are cleared; with
  // add_only they keep what they have. The state is chosen from the raw word, before Set
  // normalizes it and the partial mark is lost.
  void Apply(const ShareMap& list, bool add_only, const std::vector<std::string>& keyless) {
    for (auto& [name, u] : users) {
      auto entry = list.find(name);
      if (entry != list.end()) {
        Set(u, (entry->second & kPermissionPartial) != 0 ? kCheckPartial : kCheckShared,
            entry->second);
      } else if (!add_only) {
        // Clearing writes the state directly, past the guard in Set, and so has to keep keyless
        // users unavailable itself.
        const bool no_key = std::find(keyless.begin(), keyless.end(), name) != keyless.end();
        u.state = no_key ? kCheckUnavailable : kCheckNotShared;
        u.word = 0;
      }
    }
  }
  // Collects the users of a section and of its subsections. The pointers lead into the map and
  // hold because entries are not added or removed after the round is set up.
  std::vector<User*> In(const std::string& section) {
    std::vector<User*> out;
    for (auto& [name, u] : users) {
      if (u.section == section) out.push_back(&u);
    }
    return out;
  }
  // The section's state as its users make it (one level of subsections folded in first).
  std::pair<int32_t, uint32_t> Aggregate(const std::vector<std::pair<int32_t, uint32_t>>& kids) {
    bool all4 = true, any = false, all3 = true;
    std::vector<uint32_t> words;
    for (const auto& [s, w] : kids) {
      all4 &= s == kCheckUnavailable;
      any |= s == kCheckPartial || s == kCheckShared;
      all3 &= s == kCheckShared;
      words.push_back(w & ~kPermissionMarks);
    }
    if (all4) return {kCheckUnavailable, 0};
    if (!any) return {kCheckNotShared, 0};
    if (all3) return {kCheckShared, CommonWord(words)};
    return {kCheckPartial, 0};
  }
  // The permission that all words have in common, or 0. A 0 among the words matches no name, so a
  // mixed subsection makes the section's word 0 too. An empty input would give Reader, but
  // Aggregate returns before that.
  static uint32_t CommonWord(const std::vector<uint32_t>& words) {
    for (uint32_t w : {kPermissionReader, kPermissionAuthor, kPermissionManager}) {
      if (std::all_of(words.begin(), words.end(), [&](uint32_t x) { return x == w; })) return w;
    }
    return 0;
  }
  // Each subsection is folded to one child first, and then counts like a single user. With Reader
  // and Author in s0 and one Reader directly in the section, s0 gives shared with word 0, and the
  // section becomes shared with 0.
  std::pair<int32_t, uint32_t> SectionState(const std::string& section) {
    std::vector<std::pair<int32_t, uint32_t>> kids;
    std::map<std::string, std::vector<std::pair<int32_t, uint32_t>>> subs;
    for (User* u : In(section)) {
      if (u->subsection.empty()) {
        kids.emplace_back(u->state, u->word);
      } else {
        subs[u->subsection].emplace_back(u->state, u->word);
      }
    }
    for (auto& [name, members] : subs) kids.push_back(Aggregate(members));
    return Aggregate(kids);
  }
  void ToggleUser(User& u) {
    switch (u.state) {
      case kCheckNotShared:
        Set(u, kCheckShared, kPermissionReader);
        // Any tick from the unticked state makes the next toggle of a partial section clear it.
        // Ticking a partial user or unticking one leaves the turn as it is.
        next_partial_checks = false;
        break;
      case kCheckPartial: {
        const uint32_t plain = u.word & ~kPermissionMarks;
        Set(u, kCheckShared, plain != 0 ? plain : kPermissionReader);
        break;
      }
      // Takes shared and unavailable users alike. For an unavailable one the word is 0, so this
      // ends in a Set that does nothing.
      default:
        if ((u.word & kPermissionOrBetter) != 0) {
          const uint32_t plain = u.word & ~kPermissionMarks;
          Set(u, kCheckShared, plain != 0 ? plain : kPermissionReader);
        } else {
          Set(u, kCheckNotShared, 0);
        }
    }
  }
  void TickSection(const std::string& section, int32_t state, uint32_t word) {
    for (User* u : In(section)) Set(*u, state, word);
  }
  void ToggleSection(const std::string& section) {
    // The state is taken once, before a tick changes it; computing it again between the ticks
    // could switch the branch halfway through.
    switch (SectionState(section).first) {
      case kCheckNotShared:
        TickSection(section, kCheckShared, kPermissionReader);
        next_partial_checks = false;
        break;
      case kCheckPartial:
        // The turn flips after each partial toggle. Starting from true, the first one ticks the
        // section and leaves false, and if the section is then made partial by hand the next one
        // clears it.
        if (next_partial_checks) {
          TickSection(section, kCheckShared, kPermissionReader);
        } else {
          TickSection(section, kCheckNotShared, 0);
        }
        next_partial_checks = !next_partial_checks;
        break;
      default:
        TickSection(section, kCheckNotShared, 0);
    }
  }
  // What GetShareList should give: shared and partial users with their words, the partial mark put
  // back from the state. Others don't appear.
  ShareMap Shares() const {
    ShareMap out;
    for (const auto& [name, u] : users) {
      if (u.state == kCheckShared) out[name] = u.word;
      if (u.state == kCheckPartial) out[name] = u.word | kPermissionPartial;
    }
    return out;
  }
};

TEST_F(UsersTreeTest, RandomTicksTogglesAndListsMatchTheReference) {
  const std::vector<std::string> sections = {"A", "B", "C"};
  // The seed is fixed, so a failing round and step come back on the next run.
  std::mt19937 random(20261215);
  for (int round = 0; round < 20; ++round) {
    std::vector<UserSpec> specs;
    std::vector<std::string> keyless;
    Reference ref;
    for (int i = 0; i < 12; ++i) {
      UserSpec spec;
      // Twelve users over three sections: about a third sit in a subsection and about a fifth have
      // no key, so mixed, partial and unavailable sections are likely to appear.
      spec.name = "u" + std::to_string(i);
      spec.section = sections[random() % 3];
      if (random() % 3 == 0) spec.subsection = "s" + std::to_string(random() % 2);
      if (random() % 5 == 0) {
        spec.key = KeyState::kNone;
        keyless.push_back(spec.name);
      }
      ref.users[spec.name] = {spec.key == KeyState::kNone ? kCheckUnavailable : kCheckNotShared, 0,
                              spec.section, spec.subsection};
      specs.push_back(spec);
    }
    Make(specs);
    const uint32_t words[] = {kPermissionReader,
                              kPermissionAuthor,
                              kPermissionManager,
                              kPermissionAuthor | kPermissionOrBetter,
                              kPermissionReader | kPermissionPartial,
                              kPermissionManager | kPermissionPartial | kPermissionOrBetter};
    for (int step = 0; step < 40; ++step) {
      // These three are drawn for each step whether the operation needs them or not. Cases 4 and 5
      // below both fall to the default, so share lists come twice as often as the other
      // operations.
      const std::string user = "u" + std::to_string(random() % 12);
      const std::string section = sections[random() % 3];
      const uint32_t word = words[random() % 6];
      std::string what;
      switch (random() % 6) {
        case 0:
          what = "toggle " + user;
          tree_->ToggleNode(Node(user));
          ref.ToggleUser(ref.users[user]);
          break;
        case 1:
          // No user may have landed in this section, and then it has no node. The continue skips
          // the whole step with its checks, not just the switch.
          if (Section({section}) == nullptr) continue;
          what = "toggle section " + section;
          tree_->ToggleNode(Section({section}));
          ref.ToggleSection(section);
          break;
        case 2: {
          what = "permission of " + user;
          // Relies on the three permission commands being consecutive numbers in the order Reader,
          // Author, Manager; the difference to the first is also the index into `named`. No own
          // user and no Manager rule are set, so just keyless users refuse.
          const int32_t command = kCommandReader + static_cast<int32_t>(random() % 3);
          tree_->PermissionCommand(Node(user), command);
          const uint32_t named[] = {kPermissionReader, kPermissionAuthor, kPermissionManager};
          ref.Set(ref.users[user], kCheckShared, named[command - kCommandReader]);
          break;
        }
        case 3:
          if (Section({section}) == nullptr) continue;
          what = "tick section " + section;
          // Plain words: a section ticked "or better" keeps the mark on itself, which the
          // reference (sections as their users make them) does not model.
          tree_->SetNodeState(Section({section}), kCheckShared, word & ~kPermissionMarks);
          ref.TickSection(section, kCheckShared, word & ~kPermissionMarks);
          break;
        default: {
          ShareMap list;
          for (int i = 0; i < 12; ++i) {
            if (random() % 3 == 0) list["u" + std::to_string(i)] = words[random() % 6];
          }
          const bool add_only = random() % 2 == 0;
          what = add_only ? "add list" : "apply list";
          tree_->ApplyShareList(ListOf(list), add_only);
          ref.Apply(list, add_only, keyless);
        }
      }
      SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + ": " +
                   what);
      // ASSERT stops the test at the first difference; after it the tree and the reference would
      // drift apart and the later failures would say nothing new. The users are compared before
      // the sections, so a wrong tick is reported ahead of the aggregate it spoils.
      ASSERT_EQ(Shares(), ref.Shares());
      for (const std::string& s : sections) {
        if (Section({s}) == nullptr) continue;
        ASSERT_EQ(tree_->GetNodeState(Section({s})).first, ref.SectionState(s).first) << s;
        // A section ticked "or better" shows the mark until a change below recomputes it.
        ASSERT_EQ(tree_->GetNodeState(Section({s})).second & ~kPermissionMarks,
                  ref.SectionState(s).second)
            << s;
      }
    }
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
