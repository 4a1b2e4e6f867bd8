/*
 * Runs the user manager window, an editable tree of sections, subsections and users, together with
 * the two small dialogs it opens for naming a section and for picking the destination of a move.
 * Buttons and tree commands end in the same handlers, which start from the selected node and leave
 * the tree alone when a nested dialog is cancelled. MarkModified, reached from handlers and from
 * the tree's change message, enables OK and makes Cancel ask before closing. New and imported
 * users carry the kNew change mark and also unlock the notification radios. Constructors only
 * build the controls; OnInitDialog fills them and must run before accept, since it checks the
 * radio that accept reads.
 */
#include "app/users/user_manager_dlg.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMetaObject>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/records/export_files.h"
#include "app/users/dialog_support.h"
#include "app/users/user_details_dlg.h"
#include "app/users/user_images.h"
#include "app/users/users_dialogs.h"
#include "app/users/users_seams.h"
#include "app/users/users_tree.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "gui_components/utilities/file_dialogs.h"
#include "gui_components/utilities/help_request.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

constexpr char kCaption[] = "Vaulder - User Manager";
constexpr char kDialogSettings[] = "Dialog Settings";
// The manager and the chooser store their placement under separate names within the same settings
// group, so neither overwrites the other's position.
constexpr char kManagerPlacement[] = "User Manager Dialog";
constexpr char kChooserPlacement[] = "Section Chooser Dialog";

// Converts from UTF-8, the encoding toStdString writes, so names survive the round trip between
// records and controls.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// ---- Section name ----------------------------------------------------------------------------

CUserManagerSectionDlg::CUserManagerSectionDlg(const std::string& prompt, const std::string& name,
                                               const UsersTree& tree, const UsersTreeNode* section,
                                               QWidget* parent)
    : vaulder_gui::VaulderDialog(parent),
      RegisteredDialog(this, true),
      name_(name),
      tree_(tree),
      section_(section) {
  setWindowTitle(kCaption);
  prompt_ = new QLabel(Q(prompt));
  edit_ = new QLineEdit;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(edit_);
  layout->addLayout(OkCancelRow(*this));
}

// Starts from the name given to the constructor: empty for a new section, the current text for a
// rename. The early return leaves the edit field untouched when KilledOnInit reports true.
void CUserManagerSectionDlg::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
  edit_->setText(Q(name_));
  edit_->setFocus();
}

// Shows why a name was turned down without closing the dialog, and puts the focus back so the user
// can correct it. The reason is also kept as one string, for example "Invalid Section Name:
// Section name cannot be empty".
void CUserManagerSectionDlg::Refuse(const char* title, const char* text) {
  last_refusal_ = std::string(title) + ": " + text;
  vaulder_gui::ShowBalloonTip(edit_, title, text, this,
                              style()->standardIcon(QStyle::SP_MessageBoxWarning));
  edit_->setFocus();
}

// Closes with kIdOk only for a name that is not empty, differs from the starting one and is unused
// at its level. A null section_ means the name is for a top-level section; otherwise it is for a
// subsection of section_.
void CUserManagerSectionDlg::accept() {
  const std::string name = edit_->text().toStdString();  // as typed: no trimming
  const bool subsection = section_ != nullptr;
  const char* title = subsection ? "Invalid Subsection Name" : "Invalid Section Name";
  if (name.empty()) {
    Refuse(title, subsection ? "Subsection name cannot be empty" : "Section name cannot be empty");
    return;
  }
  // An unchanged name ends as a cancel, so the caller skips the rename and does not mark the
  // manager modified. This has to come before the duplicate check, which would find the section
  // being renamed under its own name. A new section never gets here, because its starting name is
  // empty and was refused above.
  if (name == name_) {
    done(kIdCancel);
    return;
  }
  // A subsection name is checked against the given section only, so the same name is judged
  // separately for each parent section.
  if (subsection ? tree_.IsSubsectionInTree(*section_, name) : tree_.IsSectionInTree(name)) {
    Refuse(title,
           subsection ? "Subsection name is already in use" : "Section name is already in use");
    return;
  }
  name_ = name;
  done(kIdOk);
}

// ---- Section chooser -------------------------------------------------------------------------

CSectionChooserDlg::CSectionChooserDlg(const std::string& user_name, const std::string& office_name,
                                       std::vector<std::vector<std::string>> paths, QWidget* parent)
    : CResizeDialog(parent),
      RegisteredDialog(this, true),
      office_name_(office_name),
      paths_(std::move(paths)) {
  setWindowTitle(kCaption);
  label_ = new QLabel(Q("Please select a new section for user " + user_name + ":"));
  tree_ = new QTreeWidget;
  tree_->setHeaderHidden(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(tree_, 1);
  layout->addLayout(OkCancelRow(*this));
  resize(340, 360);
}

// Rebuilds a tree from a flat list of paths in which a parent comes before its children. stack
// holds the item last added at each depth, with the root at index 0.
void CSectionChooserDlg::OnInitDialog() {
  CResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  const QIcon icon(UserImage(kImageSection));
  auto* root = new QTreeWidgetItem(tree_, {Q(office_name_ + " users")});
  root->setIcon(0, icon);
  std::vector<QTreeWidgetItem*> stack{root};
  for (const auto& path : paths_) {
    // Each path below its section: a list the tree did not make is our own fault.
    if (path.empty() || stack.size() < path.size()) {
      // An empty path has no last name to show, and a path longer than the stack has no parent
      // item yet. With only the root present, {"A","B"} as the first path stops here, since 1 < 2.
      VAULDER_FATAL("CSectionChooserDlg::OnInitDialog");
    }
    // Cuts the stack back so that its last item is the parent of this path. For {"A"}, {"A","B"},
    // {"C"} the sizes become 1, 2 and 1, which puts A below the root, B below A and C below the
    // root again.
    stack.resize(path.size());
    auto* item = new QTreeWidgetItem(stack.back(), {Q(path.back())});
    item->setIcon(0, icon);
    stack.push_back(item);
  }
  root->setExpanded(true);
  LoadPlacement(parentWidget(), kDialogSettings, kChooserPlacement);
}

// Requires a selection, and otherwise keeps the dialog open after the warning.
void CSectionChooserDlg::accept() {
  const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
  if (selected.isEmpty()) {
    vaulder_gui::MessageBoxes().Show(this, "Vaulder", "Please select a destination section.",
                                     QMessageBox::Warning, QMessageBox::Ok);
    return;
  }
  chosen_.clear();
  // Walks from the selected item up to the root and inserts each name in front, so B below A gives
  // {"A","B"}. The root has no parent and ends the loop without adding its label, so choosing the
  // root gives an empty path.
  for (QTreeWidgetItem* item = selected.front(); item != nullptr && item->parent() != nullptr;
       item = item->parent()) {
    chosen_.insert(chosen_.begin(), item->text(0).toStdString());
  }
  SavePlacement(kDialogSettings, kChooserPlacement);
  done(kIdOk);
}

// Placement is saved on cancel too, so a resized chooser keeps its size whichever way it is
// closed.
void CSectionChooserDlg::reject() {
  SavePlacement(kDialogSettings, kChooserPlacement);
  done(kIdCancel);
}

// ---- User manager ----------------------------------------------------------------------------

CUserManagerDlg::CUserManagerDlg(vaulder_user_info& users, const std::string& office_name,
                                 const std::string& own_user_name, UsersCentral& central,
                                 int32_t notification_mode, bool reopened,
                                 const std::string& reopen_message, QWidget* parent,
                                 platform::FileSystem& files)
    : CResizeDialog(parent),
      RegisteredDialog(this, true),
      EditorSeams(this),
      users_(users),
      office_name_(office_name),
      own_user_name_(own_user_name),
      central_(central),
      notification_mode_(notification_mode),
      reopened_(reopened),
      reopen_message_(reopen_message),
      files_(files) {
  setWindowTitle(kCaption);
  tree_ = new CUsersTreeCtrl(&users_, office_name_, &central_, this);
  auto* right = new QVBoxLayout;
  // The ids, not the positions, are what Button() looks up later, so the order here affects only
  // the layout.
  const std::pair<int, const char*> buttons[] = {{1, "OK"},
                                                 {2, "Cancel"},
                                                 {kControlHelp, "Help"},
                                                 {kControlNew, "&New..."},
                                                 {kControlEdit, "&Edit..."},
                                                 {kControlMove, "&Move..."},
                                                 {kControlDelete, "&Delete"},
                                                 {kControlExportAllUsers, "&Export All..."},
                                                 {kControlImportUsers, "&Import..."}};
  for (auto [id, label] : buttons) {
    auto* button = new QPushButton(label);
    buttons_.emplace_back(id, button);
    right->addWidget(button);
    // Leaves a gap after Help and after Delete, which splits the column into dialog, editing and
    // file buttons.
    if (id == kControlHelp || id == kControlDelete) right->addSpacing(12);
  }
  right->addStretch(1);
  auto* radios = new QVBoxLayout;
  const std::pair<int, const char*> modes[] = {
      {kControlNoNotification, "Do not send notification email to new users"},
      {kControlSendNotification, "Send notification email to new users"},
      {kControlSendNotificationAndPassword,
       "Send notification email and temporary password to new users"}};
  // The radios end up as children of the dialog through its layout, and Qt makes sibling radio
  // buttons exclusive by default. Checking one therefore clears the others without a button group.
  for (auto [id, label] : modes) {
    auto* radio = new QRadioButton(label);
    radios_.emplace_back(id, radio);
    radios->addWidget(radio);
  }
  auto* top = new QHBoxLayout;
  top->addWidget(tree_, 1);
  top->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(radios);
  resize(620, 460);
  Button(1)->setDefault(true);
  connect(Button(1), &QPushButton::clicked, this, [this] { accept(); });
  connect(Button(2), &QPushButton::clicked, this, [this] { reject(); });
  if (QPushButton* help = Button(kControlHelp)) {
    connect(help, &QPushButton::clicked, this, [this] { vaulder_gui::RequestHelp(this); });
  }
  connect(Button(kControlNew), &QPushButton::clicked, this, [this] { OnNewButton(); });
  connect(Button(kControlEdit), &QPushButton::clicked, this, [this] { OnEdit(); });
  connect(Button(kControlMove), &QPushButton::clicked, this, [this] { OnMove(); });
  connect(Button(kControlDelete), &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(Button(kControlExportAllUsers), &QPushButton::clicked, this, [this] { OnExportAll(); });
  connect(Button(kControlImportUsers), &QPushButton::clicked, this, [this] { OnImport(); });
  // Keeps the buttons in step with the tree. The callback ignores the node it is handed, because
  // OnSelectionChanged reads the selection itself.
  tree_->on_selection_changed = [this](UsersTreeNode*) { OnSelectionChanged(); };
}

CUserManagerDlg::~CUserManagerDlg() = default;

// Sets one of two starting states. A reopened manager counts as modified at once and has its
// earlier notification choice restored; a fresh one starts with OK and the radios disabled until
// something changes.
void CUserManagerDlg::OnInitDialog() {
  CResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  tree_->InitColumns(true, false);
  tree_->FillTree(own_user_name_);
  if (reopened_) {
    const int ids[] = {kControlNoNotification, kControlSendNotification,
                       kControlSendNotificationAndPassword};
    // The mode is used as an index into ids, so anything outside 0 to 2 has to stop here. Mode 2,
    // for instance, selects kControlSendNotificationAndPassword.
    if (notification_mode_ < 0 || notification_mode_ > 2) {
      VAULDER_FATAL("CUserManagerDlg::OnInitDialog");
    }
    Radio(ids[notification_mode_])->setChecked(true);
    MarkModified();
  } else {
    Radio(kControlNoNotification)->setChecked(true);
    // The notification choice concerns new users only, so it stays locked until EnableRadios is
    // called after one has been added.
    for (const auto& [id, radio] : radios_) radio->setEnabled(false);
    Button(1)->setEnabled(false);
  }
  LoadPlacement(parentWidget(), kDialogSettings, kManagerPlacement);
  // Sets the buttons for the initial selection explicitly, rather than relying on the tree to
  // report a change while it is being filled.
  OnSelectionChanged();
  // The reopen message once the dialog shows (message 1025 to itself).
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Runs from the event loop after OnInitDialog has returned. The dialog is the context of
        // the queued call, so Qt drops the call if the dialog is destroyed first.
        if (reopened_) EditorBox(this, Q(reopen_message_), QMessageBox::Warning);
      },
      Qt::QueuedConnection);
}

// Lets the tree report a change by posted message instead of a direct call. The event type is
// tested before the cast, because other custom events are not PostedMessageEvent objects; those go
// on to the base class.
void CUserManagerDlg::customEvent(QEvent* event) {
  if (event->type() == vaulder_gui::PostedMessageEvent::EventType() &&
      static_cast<vaulder_gui::PostedMessageEvent*>(event)->message() == kMessageUsersTreeChanged) {
    MarkModified();
    return;
  }
  CResizeDialog::customEvent(event);
}

// Can be called after any change: the early return keeps " *" from being appended to the title a
// second time.
void CUserManagerDlg::MarkModified() {
  if (modified_) return;
  modified_ = true;
  setWindowTitle(windowTitle() + " *");
  Button(1)->setEnabled(true);
}

void CUserManagerDlg::EnableRadios() {
  for (const auto& [id, radio] : radios_) radio->setEnabled(true);
}

// Derives the four editing buttons from the kind of the selected node; with no selection all four
// are disabled. A root allows only New, and a section or subsection can be deleted only when it
// has no children. Moving is offered for users alone.
void CUserManagerDlg::OnSelectionChanged() {
  const UsersTreeNode* node = tree_->SelectedNode();
  bool create = false, edit = false, move = false, remove = false;
  if (node != nullptr) {
    create = true;
    switch (node->kind) {
      case UsersTreeNode::kOfficeRoot:
      case UsersTreeNode::kSectionRoot:
        break;
      case UsersTreeNode::kSection:
      case UsersTreeNode::kSubsection:
        edit = true;
        remove = !node->HasChildren();
        break;
      case UsersTreeNode::kUser:
        edit = move = remove = true;
        break;
    }
  }
  Button(kControlNew)->setEnabled(create);
  Button(kControlEdit)->setEnabled(edit);
  Button(kControlMove)->setEnabled(move);
  Button(kControlDelete)->setEnabled(remove);
}

// Offers the same choices as the tree's context menu by preparing that menu for the selected node
// and popping up only the submenu of its first entry, at the button's top right corner. menu must
// stay in scope until the command has run, since both added and chosen are reached through it.
void CUserManagerDlg::OnNewButton() {
  UsersTreeNode* node = tree_->SelectedNode();
  tree_->SetCurrentNode(node);
  std::unique_ptr<QMenu> menu = CUsersTreeCtrl::MakeMenu(45, this);
  tree_->PrepareContextMenu(*menu, node);
  QMenu* added = menu->actions().isEmpty() ? nullptr : menu->actions().front()->menu();
  if (added == nullptr) return;
  QPushButton* button = Button(kControlNew);
  QAction* chosen = menu_runner(*added, button->mapToGlobal(button->rect().topRight()));
  // The command id travels in the action's data, so the choice takes the same route as a tree
  // command. No choice, or a disabled entry, does nothing.
  if (chosen != nullptr && chosen->isEnabled()) OnUsersTreeCommand(chosen->data().toInt());
}

// Returns true when the command belongs to this dialog, and false for others so that the caller
// can tell they were not handled here.
bool CUserManagerDlg::OnUsersTreeCommand(int32_t command) {
  switch (command) {
    case kCommandNewUser:
      OnNewUser();
      return true;
    case kCommandNewSection:
      OnNewSection();
      return true;
    case kCommandNewSubsection:
      OnNewSubsection();
      return true;
    case kCommandEditSection:
      OnEdit();
      return true;
    case kCommandMoveUser:
      OnMove();
      return true;
    case kCommandDelete:
      OnDelete();
      return true;
    default:
      return false;
  }
}

// Picks the parent for the new user: the selected section or root, the parent of a selected user,
// or the tree's root when nothing is selected. Until the details dialog returns kIdOk the record
// belongs to this function alone, so cancelling simply destroys it.
void CUserManagerDlg::OnNewUser() {
  UsersTreeNode* parent = tree_->SelectedNode();
  if (parent == nullptr) parent = tree_->tree().root();
  if (parent != nullptr && parent->IsUser()) parent = parent->parent;
  if (parent == nullptr) return;
  auto user = std::make_unique<vaulder_user>();
  const int result =
      UsersDialogSeam().UserDetails(*user, office_name_, &tree_->tree(), false, false, this);
  if (result != kIdOk) return;
  user->set_change_mark(vaulder_user::kNew);
  // The plain pointer has to be taken before the move, which leaves user empty. The record is
  // handed to users_ first, and the tree node is then made for that same object.
  vaulder_user* record = user.get();
  users_.add(std::move(user));
  UsersTreeNode* node = tree_->tree().AddUserNode(parent, record);
  tree_->setFocus();
  tree_->SelectNode(node);
  EnableRadios();
  MarkModified();
}

// The null section makes the name dialog check and word its messages for a top-level section. The
// radios stay as they are, because no user was added.
void CUserManagerDlg::OnNewSection() {
  CUserManagerSectionDlg dialog("Section Name:", "", tree_->tree(), nullptr, this);
  if (run_nested(dialog) != kIdOk) return;
  UsersTreeNode* node = tree_->tree().AddSectionNode(dialog.Name());
  tree_->setFocus();
  tree_->SelectNode(node);
  MarkModified();
}

// Finds the section that will hold the new subsection, climbing from whatever is selected. For a
// user in subsection B of section A, the first step gives B and the second gives A. An office
// root, or a user directly below one, leads to no section and the command does nothing.
void CUserManagerDlg::OnNewSubsection() {
  UsersTreeNode* section = tree_->SelectedNode();
  if (section != nullptr && section->kind == UsersTreeNode::kSubsection) {
    section = section->parent;
  } else if (section != nullptr && section->IsUser()) {
    section = section->parent;
    if (section != nullptr && section->kind == UsersTreeNode::kSubsection) {
      section = section->parent;
    }
  }
  if (section == nullptr ||
      (section->kind != UsersTreeNode::kSection && section->kind != UsersTreeNode::kSectionRoot)) {
    return;
  }
  CUserManagerSectionDlg dialog("Subsection Name:", "", tree_->tree(), section, this);
  if (run_nested(dialog) != kIdOk) return;
  UsersTreeNode* node = tree_->tree().AddSubsectionNode(section, dialog.Name());
  tree_->setFocus();
  tree_->SelectNode(node);
  MarkModified();
}

// Users go to the details dialog, sections and subsections to the name dialog. An office root has
// no name to edit here. The manager is marked modified only when the dialog reports a change; an
// unchanged section name comes back as a cancel.
void CUserManagerDlg::OnEdit() {
  UsersTreeNode* node = tree_->SelectedNode();
  if (node == nullptr) return;
  tree_->SetCurrentNode(node);
  if (node->IsUser()) {
    if (tree_->ShowUserDetails(node)) MarkModified();
    return;
  }
  if (node->kind == UsersTreeNode::kOfficeRoot) return;
  const bool subsection = node->kind == UsersTreeNode::kSubsection;
  CUserManagerSectionDlg dialog(subsection ? "Subsection Name:" : "Section Name:", node->text,
                                tree_->tree(), subsection ? node->parent : nullptr, this);
  if (run_nested(dialog) != kIdOk) return;
  tree_->tree().RenameSectionNode(node, dialog.Name());
  MarkModified();
}

// Moves a user to a section picked in the chooser, translating paths when the tree itself starts
// at a section.
void CUserManagerDlg::OnMove() {
  UsersTreeNode* node = tree_->SelectedNode();
  if (node == nullptr || !node->IsUser()) return;
  UsersTree& tree = tree_->tree();
  std::vector<std::vector<std::string>> paths;
  if (tree.root()->HasChildren())
    tree.GetAllSectionsHelper(tree.root()->children.front().get(), paths);
  // Below a section root the chooser's root stands for the section itself.
  const bool section_root = tree.root()->kind == UsersTreeNode::kSectionRoot;
  if (section_root) {
    // Drops the leading section name, which the chooser's root already represents: below root "A",
    // {"A","B"} becomes {"B"}.
    for (auto& path : paths) path.erase(path.begin());
  }
  CSectionChooserDlg chooser(node->text, section_root ? tree.root()->text : office_name_,
                             std::move(paths), this);
  if (run_nested(chooser) != kIdOk) return;
  std::vector<std::string> chosen = chooser.Chosen();
  // Puts the dropped name back so the path is complete again. Picking B gives {"A","B"}, and
  // picking the chooser's root turns the empty path into {"A"}.
  if (section_root) chosen.insert(chosen.begin(), tree.root()->text);
  static_cast<void>(tree.MoveUserToNewSection(node, chosen));
}

void CUserManagerDlg::OnDelete() {
  UsersTreeNode* node = tree_->SelectedNode();
  if (node == nullptr) return;
  if (tree_->tree().DeleteNode(node, true)) {
    // The deleted node must not be used from here on, so the current node is taken from the
    // selection as it stands after the removal.
    tree_->SetCurrentNode(tree_->SelectedNode());
    OnSelectionChanged();
    MarkModified();
  }
}

// The export steps are shared code; the collection type, the texts and the lambda that adds one
// user are what adapt them to users.
void CUserManagerDlg::OnExportAll() {
  ExportAll<VaulderExportUsers>(
      this, *this, users_.get_users(), "There are no users to export.", office_name_ + " users.dat",
      "Users exported to ", files_,
      [](VaulderExportUsers& collection, const vaulder_user& user) { collection.AddUser(user); });
}

// Adds the users of an export file that are new, acceptable and within this officer's sections.
// Refused users are logged and listed at the end with a reason, and one refusal does not stop the
// rest.
void CUserManagerDlg::OnImport() {
  QString path;
  if (!choose_import_file(path)) return;
  std::unique_ptr<VaulderExportUsers> loaded;
  bool read = false;
  {
    // The inner block ends the wait cursor before any message box can open.
    WaitCursor wait;
    read = VaulderExportUsers::LoadFromFile(path.toStdString(), loaded, files_);
  }
  if (!read) {
    EditorBox(this, "Error reading " + path, QMessageBox::Warning);
    return;
  }
  // An officer restricted to a section (and subsection) may bring in only users of it: the
  // tree could not show the others, and each refusal of them would reopen a manager that
  // cannot show them either.
  const vaulder_user* own = users_.lookup(own_user_name_, false);
  // scope is a copy of the officer's own section path, so it does not depend on the record while
  // users are being added below. An empty scope puts no limit on the section names.
  const std::vector<std::string> scope =
      own != nullptr ? own->get_section_path() : std::vector<std::string>();
  bool added = false;
  std::string skipped;
  for (int32_t i = 0; i < loaded->GetCount(); ++i) {
    auto user = std::make_unique<vaulder_user>();
    loaded->Get(i).CopyToUser(*user);
    // The office name from the file is replaced, so an imported user always belongs to the office
    // being managed.
    user->set_officename(office_name_);
    if (users_.lookup(user->get_username(), false) != nullptr) continue;  // the existing stays
    std::string refusal = UserDetailsRefusal(*user);
    const std::vector<std::string>& path = user->get_section_path();
    // Accepts at most a section and a subsection, with no empty names, starting with the officer's
    // own path. For scope {"A"}, {"A","B"} passes while {"C"} and {} do not. The size test must
    // stay ahead of std::equal, which reads as many names from path as scope holds.
    const bool inside = path.size() <= 2 && path.size() >= scope.size() &&
                        std::equal(scope.begin(), scope.end(), path.begin()) &&
                        std::find(path.begin(), path.end(), std::string()) == path.end();
    // A reason found in the user's details takes precedence; the section is reported only when
    // there is no other.
    if (refusal.empty() && !inside) refusal = "outside the sections this officer manages";
    if (!refusal.empty()) {
      vaulder::WriteLogLine("CUserManagerDlg::OnImport: \"" + user->get_username() +
                            "\" skipped: " + refusal);
      skipped += "\n    " + user->get_username() + " (" + refusal + ")";
      continue;
    }
    user->set_change_mark(vaulder_user::kNew);
    users_.add(std::move(user));
    added = true;
  }
  if (added) {
    // The tree is rebuilt once after the loop, and only if something was added, so an import
    // without new users leaves the view and the modified state alone.
    tree_->FillTree(own_user_name_);
    EnableRadios();
    MarkModified();
  }
  QString text = "Users imported from " + path;
  if (!skipped.empty()) text += Q("\n\nThese users were not imported:" + skipped);
  EditorBox(this, text, QMessageBox::Information);
}

// Common exit for OK and Cancel, so the placement is saved either way.
void CUserManagerDlg::Done(int result) {
  SavePlacement(kDialogSettings, kManagerPlacement);
  done(result);
}

// Turns the checked radio into the notification mode before closing. OnInitDialog checks one and
// the group keeps one checked, so finding none is treated as a program error.
void CUserManagerDlg::accept() {
  if (Radio(kControlNoNotification)->isChecked()) {
    notification_mode_ = kNotifyNone;
  } else if (Radio(kControlSendNotification)->isChecked()) {
    notification_mode_ = kNotifyMail;
  } else if (Radio(kControlSendNotificationAndPassword)->isChecked()) {
    notification_mode_ = kNotifyMailAndPassword;
  } else {
    VAULDER_FATAL("CUserManagerDlg::OnOK");
  }
  Done(kIdOk);
}

// Asks only when there are changes to lose; if DiscardChanges returns false, the dialog stays open
// with everything kept.
void CUserManagerDlg::reject() {
  if (modified_ && !DiscardChanges(this)) return;
  Done(kIdCancel);
}

}  // namespace vaulder_app
