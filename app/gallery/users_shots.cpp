// Gallery page of the users area: the users tree in share-list mode (ticks, a partial
// section, a keyless user) and in user-manager mode, the user details dialog, the share group
// confirmation, the share list picker, the fingerprint sheet's three pages, the signature
// viewer, the key signing dialogs, the web-of-trust diagram with 12 users, the user manager
// with its section chooser and section name dialog, the share groups editor; the user directory
// with every presence image.
#include <QApplication>
#include <QTreeView>

#include "app/gallery/app_gallery.h"
#include "app/testing/users_fixtures.h"
#include "app/users/confirm_share_group_dlg.h"
#include "app/users/fingerprint_dialog.h"
#include "app/users/key_signing_dialogs.h"
#include "app/users/share_groups_dlg.h"
#include "app/users/share_list_dlg.h"
#include "app/users/user_details_dlg.h"
#include "app/users/user_dir_interface.h"
#include "app/users/user_dir_list_view.h"
#include "app/users/user_manager_dlg.h"
#include "app/users/users_tree_ctrl.h"
#include "app/users/web_of_trust_diagram.h"
#include "engine/records/share_groups.h"
#include "gui_components/resize/screen_fit.h"

namespace vaulder_app::gallery {
namespace {

using testing::KeyState;
using testing::UserSpec;

// Builds a small invented office and photographs the users area's windows over it. Office makes
// the user list, with keyless, expired and signed users among its members, and UsersShots lends
// that one list to every scene that needs users, so a change made in one scene is seen by the
// later ones. Show gives a window its size and place, then grabs it. Scenes that need an expanded
// tree or a selection prepare it before calling Show.
std::unique_ptr<vaulder_user_info> Office() {
  std::vector<UserSpec> specs = {
      {"alice", "Alice Archer", "", "", KeyState::kUsable, 3, true, true},
      {"bob", "Bob Baker", "Sales", "", KeyState::kUsable, 3},
      {"carol", "Carol Chen", "Sales", "", KeyState::kUsable, 2, true, true},
      {"dave", "Dave Dunn", "Sales", "East", KeyState::kUsable, 1},
      {"erin", "Erin Ellis", "Sales", "East", KeyState::kNone},
      {"frank", "Frank Fox", "Finance", "", KeyState::kUsable, 2},
      {"grace", "Grace Gray", "Finance", "", KeyState::kExpired},
      {"heidi", "Heidi Hall", "", "", KeyState::kUsable, 1},
      {"ivan", "Ivan Ives", "Finance", "", KeyState::kUsable, 3},
  };
  // Index 2 is carol. A row inserted above her would give the signatures and recovery agents to
  // somebody else.
  specs[2].signatures = {{"alice", 0, 2, 1765000000}, {"bob", 0, 1, 1765100000}};
  // carol is enrolled in account recovery: any two of three agents.
  specs[2].recovery_agents = {"bob", "frank", "ivan"};
  specs[2].recovery_required = 2;
  auto users = testing::MakeUserList(specs);
  for (const auto& user : users->get_users()) user->set_officename("Orrinvale");
  auto& carol = *users->lookup("carol", true);
  // Repeats the signer and time of alice's signature above, so the trust path agrees with a
  // signature carol carries.
  carol.get_trust_path().add_entry("alice", 1, 0, 1765000000);
  return users;
}

// Works for a hidden window and for one already on the screen, since all its steps can be
// repeated; the fingerprint sheet passes through here three times.
void Show(QWidget& window, const char* name, int width, int height) {
  window.resize(width, height);
  window.move(60, 60);
  window.show();
  // A window shown before it was given the page's size and place is kept on the screen as
  // the program keeps its windows (at scale 2 the page's size reaches past the screen).
  vaulder_gui::FitToScreen(&window, false);
  Settle();
  Save(GrabScreen(&window, 8), name);
}

void UsersShots() {
  // Declared first and so destroyed last: the engine holds a bare pointer to this list, and the
  // dialogs refer to its users.
  auto users = Office();
  testing::FakeUsersEngine engine;
  engine.directory = users.get();
  engine.own_name = "alice";
  testing::FakeUsersCentral central(engine, "alice");

  {
    QWidget host;
    host.setWindowTitle("Users tree - share list");
    // A local declared after its parent, so it is destroyed first and detaches itself. In the
    // reverse order host would try to delete an object on the stack.
    CUsersTreeCtrl tree(users.get(), "Orrinvale", &central, &host);
    // The host has no layout, so the tree keeps this size by hand. It has to match the size given
    // to Show, or the picture has a gap or a cut-off tree.
    tree.setGeometry(0, 0, 560, 330);
    host.resize(560, 330);
    // Columns first, then rows. The user manager scene below passes the two flags the other way
    // round.
    tree.InitColumns(false, true);
    tree.FillTree("alice");
    vaulder_object_share_list list;
    // Leaves Sales mixed: bob and dave get rights, carol and erin none. Within East it is dave but
    // not erin. A role and its modifiers are joined with |, as for bob and dave.
    list.set_permissions("alice", kPermissionManager);
    list.set_permissions("bob", kPermissionAuthor | kPermissionOrBetter);
    list.set_permissions("dave", kPermissionReader | kPermissionPartial);
    list.set_permissions("frank", kPermissionReader);
    list.set_permissions("ivan", kPermissionReader);
    // The only call that hands the list to the tree, so the permissions must be complete by now.
    tree.ReportDisabledUsers(list, false);
    tree.expandAll();
    tree.SelectNode(tree.tree().FindUserNode("bob"));
    Show(host, "users_tree_share_list.png", 560, 330);
  }
  {
    QWidget host;
    host.setWindowTitle("Users tree - user manager");
    CUsersTreeCtrl tree(users.get(), "Orrinvale", &central, &host);
    tree.setGeometry(0, 0, 560, 330);
    tree.InitColumns(true, false);
    tree.FillTree("alice");
    tree.expandAll();
    Show(host, "users_tree_user_manager.png", 560, 330);
  }
  {
    auto user = std::make_unique<vaulder_user>();
    // The last two flags are swapped between this dialog and the view-only one below.
    CUserManagerDetailsDlg dialog(*users->lookup("carol", true), "Orrinvale", nullptr, true, false);
    Show(dialog, "user_details.png", 420, 300);
    CUserManagerDetailsDlg view(*users->lookup("bob", true), "Orrinvale", nullptr, false, true);
    Show(view, "user_details_view_only.png", 420, 300);
  }
  vaulder_share_groups groups;
  groups.set_set(true);
  // Both groups get the same four members. erin is among them although she has no key, so the
  // dialogs given these groups meet a keyless member.
  for (const char* name : {"Sales team", "Finance"}) {
    auto group = std::make_unique<vaulder_share_group>();
    group->set_name(name);
    group->get_share_list().set_permissions("bob", kPermissionAuthor);
    group->get_share_list().set_permissions("carol", kPermissionManager);
    group->get_share_list().set_permissions("dave", kPermissionReader);
    group->get_share_list().set_permissions("erin", kPermissionReader);
    groups.get_groups().push_back(std::move(group));
  }
  {
    // Group 0 is "Sales team", the first one pushed above.
    CConfirmShareGroupDlg dialog(groups, 0, *users, central);
    Show(dialog, "confirm_share_group.png", 560, 300);
  }
  {
    vaulder_object_share_list chosen;
    // bob sits directly in Sales and dave in its subsection East, so dave's row can be seen only
    // once the tree is expanded.
    chosen.set_permissions("bob", kPermissionReader);
    chosen.set_permissions("dave", kPermissionReader);
    CShareListDlg dialog(nullptr, "Message - Recipients",
                         "Select the recipients for this message:", chosen, *users, groups, central,
                         nullptr, 1, "alice");
    dialog.show();
    dialog.Tree()->expandAll();
    Show(dialog, "share_list_picker.png", 600, 460);
  }
  {
    // carol is the user Office gave signatures, a trust path and recovery agents, so each of the
    // three pages has something to show.
    CFingerprintDialog sheet(*users->lookup("carol", true), nullptr, central);
    sheet.show();
    for (int page = 0; page < 3; ++page) {
      sheet.Tabs()->setCurrentIndex(page);
      // Must follow the order of the tabs, since the page index picks the file name.
      const char* names[] = {"fingerprint_key.png", "fingerprint_trust.png",
                             "fingerprint_recovery.png"};
      Show(sheet, names[page], 580, 480);
    }
  }
  {
    // The signer named here and the user looked up for the dialog are both alice; change them
    // together.
    const vaulder_digital_signature signature = testing::MakeSignature({"alice", 0, 0, 1765200000});
    CSignatureDialog dialog(nullptr, central,
                            "This digital signature applies to the office security policy.",
                            *users->lookup("alice", true), signature, true);
    Show(dialog, "signature_viewer.png", 440, 340);
  }
  {
    SignatureArray signatures;
    CKeySigningDialog dialog(users.get(), central, "alice", "Orrinvale", signatures);
    dialog.show();
    dialog.Tree()->expandAll();
    dialog.Tree()->SelectNode(dialog.Tree()->tree().FindUserNode("dave"));
    Show(dialog, "key_signing.png", 620, 420);
    CKeySigningFingerprintDialog sign(central, *users->lookup("alice", true),
                                      *users->lookup("carol", true));
    Show(sign, "sign_key.png", 560, 560);
  }
  {
    vaulder_object_share_list list;
    // None of these three was given a signature in Office; carol, who was, is left out.
    for (const char* name : {"bob", "dave", "heidi"}) list.set_permissions(name, kPermissionReader);
    SignatureArray signatures;
    CKeySigningOnDemandDialog dialog(central, *users, true, list, signatures);
    Show(dialog, "key_signing_on_demand.png", 620, 400);
  }
  {
    CWebOfTrustDiagram diagram;
    diagram.setWindowTitle("Web of trust");
    // The diagram takes bare names, so judy, mallory and oscar need not be in the user list. erin,
    // grace and mallory get no edge and stand alone.
    const char* names[] = {"alice", "bob",   "carol", "dave", "erin",    "frank",
                           "grace", "heidi", "ivan",  "judy", "mallory", "oscar"};
    for (const char* name : names) diagram.AddUser(name);
    diagram.AddEdge("alice", "bob", CWebOfTrustDiagram::kSolid);
    diagram.AddEdge("alice", "carol", CWebOfTrustDiagram::kSolid);
    // The opposite direction of the edge before it, so one pair is joined by two lines.
    diagram.AddEdge("carol", "alice", CWebOfTrustDiagram::kDash, 1);
    diagram.AddEdge("carol", "dave", CWebOfTrustDiagram::kDot);
    diagram.AddEdge("bob", "frank", CWebOfTrustDiagram::kDashDot);
    diagram.AddEdge("ivan", "oscar", CWebOfTrustDiagram::kDashDotDot);
    diagram.AddEdge("heidi", "judy", CWebOfTrustDiagram::kSolid);
    // Takes a position in the order of AddUser, not a name: 0 is alice and 2 is carol. Reordering
    // the names moves the highlight.
    diagram.SetHighlighted(0, true);
    diagram.SetHighlighted(2, true);
    Show(diagram, "web_of_trust_12_users.png", 520, 440);
  }
  {
    CUserManagerDlg manager(*users, "Orrinvale", "alice", central, 0, false, "");
    manager.show();
    manager.Tree()->expandAll();
    manager.Tree()->SelectNode(manager.Tree()->tree().FindUserNode("dave"));
    Show(manager, "user_manager.png", 640, 460);
    std::vector<std::vector<std::string>> paths;
    // Borrowed from the manager's tree, so it is good only while manager lives. The section dialog
    // below uses it too.
    UsersTree& tree = manager.Tree()->tree();
    // Fills paths for the chooser, starting at the root's first child. front() needs that child to
    // exist, which it does once the tree is filled.
    tree.GetAllSectionsHelper(tree.root()->children.front().get(), paths);
    CSectionChooserDlg chooser("dave", "Orrinvale", paths);
    chooser.show();
    chooser.Tree()->expandAll();
    Show(chooser, "section_chooser.png", 340, 360);
    // "West" is new under Sales, whose one subsection is East. FindSectionNode takes a path of
    // names, here just one level deep.
    CUserManagerSectionDlg section("Subsection Name:", "West", tree,
                                   tree.FindSectionNode({"Sales"}));
    Show(section, "section_name.png", 320, 130);
  }
  {
    CShareGroupsDlg editor("Orrinvale", *users, groups, "alice", central);
    editor.show();
    // Row 0 is "Sales team". It is chosen before the tree is expanded, so the expansion applies to
    // the tree as it stands for that group.
    editor.List()->setCurrentRow(0);
    editor.Tree()->expandAll();
    Show(editor, "share_groups_editor.png", 780, 480);
  }
  {
    // Every presence: online, the three away texts' image, busy, a custom text, offline.
    const struct {
      const char* name;
      bool online;
      const char* status;
    } presence[] = {{"alice", true, "Online"},       {"bob", true, "Away"},
                    {"carol", true, "On The Phone"}, {"dave", true, "Reading mail"},
                    {"frank", true, "Out To Lunch"}, {"ivan", true, "Busy"}};
    // A fixed time instead of the clock, so the stored activity times are the same on every run.
    const int64_t now = 1765800000;
    // Each name has to exist in Office, because the looked-up user is used directly.
    for (const auto& p : presence) {
      vaulder_user* user = users->lookup(p.name, true);
      user->set_online(p.online);
      user->set_status_text(p.status);
      // Five minutes, two hours and two days before now: 300, 7200 and 172800 seconds.
      user->set_activity_times(now - 300, now - 7200, now - 86400 * 2);
      user->set_email(std::string(p.name) + "@orrinvale.example");
    }
    // erin is not in the table, so she is not set online. Her first time is 0 where the others
    // have a recent one.
    users->lookup("erin", true)->set_activity_times(0, now - 86400 * 5, now - 86400 * 4);
    users->lookup("bob", true)->set_description("Sales lead");
    users->lookup("bob", true)->set_phone("555-0142");
    testing::RecordingUserDirHost host;
    host.directory = users.get();
    host.own_name = "alice";
    CUserDirInterface directory(central, host);
    CUserDirListView view;
    view.setWindowTitle("User directory");
    // The directory and its view need each other: this gives the directory its view, and
    // Initialize gives the view its directory. Both links are made before Activate and
    // StartSession.
    directory.SetView(&view);
    view.Initialize(&directory);
    directory.Activate(true);
    directory.StartSession();
    view.resize(1000, 260);
    view.show();
    UserDirFilterState selected;
    selected.selected_names = {"carol"};
    // Selects carol through the filter state instead of a click, after the session has started and
    // the view is shown.
    view.SetFilterState(selected);
    Show(view, "user_directory.png", 1000, 260);
  }
}

// Runs at program start and ties the name "users" to the function above.
const PageRegistration kUsersPage("users", &UsersShots);

}  // namespace
}  // namespace vaulder_app::gallery
