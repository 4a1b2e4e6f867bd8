/*
 * Edits an office's share groups: their names, whether they are public, and the permissions their
 * members hold. The row in the list is also the index into groups_, and shown_ remembers which
 * group the tree and the radio buttons currently display. Edits to those controls stay there until
 * StoreShownGroup writes them back, which happens on a change of row, before an export or import,
 * and on OK. Adding, renaming, deleting and importing change groups_ directly, so list and vector
 * must be kept in step. MarkModified enables OK and makes Cancel ask first.
 */
#include "app/users/share_groups_dlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/records/export_files.h"
#include "app/records/office_options.h"
#include "app/users/dialog_support.h"
#include "app/users/user_images.h"
#include "app/users/users_dialogs.h"
#include "app/users/users_seams.h"
#include "app/users/users_tree.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/share_groups.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "gui_components/utilities/file_dialogs.h"
#include "gui_components/utilities/help_request.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

constexpr char kDialogSettings[] = "Dialog Settings";
// Section and key under which OnInitDialog loads the window placement and Done saves it; both must
// use the same pair.
constexpr char kPlacement[] = "Share Groups Dialog";

// Reads the bytes as UTF-8, the counterpart of the toStdString used when a name is taken from the
// edit.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// ---- Group name ------------------------------------------------------------------------------

CShareGroupsDetailsDlg::CShareGroupsDetailsDlg(const std::string& name,
                                               std::set<std::string> other_names, QWidget* parent)
    : vaulder_gui::VaulderDialog(parent),
      RegisteredDialog(this, true),
      name_(name),
      other_names_(std::move(other_names)) {
  setWindowTitle("Share Groups");
  edit_ = new QLineEdit;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Share Group Name:"));
  layout->addWidget(edit_);
  layout->addLayout(OkCancelRow(*this));
}

void CShareGroupsDetailsDlg::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
  edit_->setText(Q(name_));
  edit_->setFocus();
}

// The match is exact, so "Sales" and "sales" count as different names. A refused name keeps the
// dialog open with the focus back in the edit.
void CShareGroupsDetailsDlg::accept() {
  const std::string name = edit_->text().toStdString();
  const char* refusal = nullptr;
  if (name.empty()) {
    refusal = "Share group names cannot be empty";
  } else if (other_names_.count(name) != 0) {
    refusal = "This share group names is already in use";
  }
  if (refusal != nullptr) {
    // Keeps title and reason as one text, for example "Invalid Share Group Name: Share group names
    // cannot be empty".
    last_refusal_ = std::string("Invalid Share Group Name: ") + refusal;
    vaulder_gui::ShowBalloonTip(edit_, "Invalid Share Group Name", refusal, this,
                                style()->standardIcon(QStyle::SP_MessageBoxWarning));
    edit_->setFocus();
    return;
  }
  // Written only once the name has passed, so a refused entry leaves the previous name in place.
  name_ = name;
  done(kIdOk);
}

// ---- Editor ----------------------------------------------------------------------------------

CShareGroupsDlg::CShareGroupsDlg(const std::string& office_name, vaulder_user_info& users,
                                 vaulder_share_groups& groups, const std::string& own_user_name,
                                 UsersCentral& central, QWidget* parent,
                                 platform::FileSystem& files)
    : CResizeDialog(parent),
      RegisteredDialog(this, true),
      EditorSeams(this),
      office_name_(office_name),
      users_(users),
      groups_(groups),
      own_user_name_(own_user_name),
      central_(central),
      files_(files) {
  setWindowTitle("Vaulder - Share Groups");
  list_ = new QListWidget;
  // At most one row can be selected, which lets the selection handler below take the first
  // selected item as the group to show.
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_ = new CUsersTreeCtrl(&users_, office_name_, &central_, this);
  public_ = new QRadioButton("Public Group (everyone can see this group)");
  private_ = new QRadioButton("Private Group (only members can see this group)");
  show_flat_ = new QCheckBox("Show flat list");
  only_shares_ = new QCheckBox("Show selected shares only (read-only)");
  // Records each button under its control id, so that the connections and the enabling code can
  // refer to buttons by id. Ids 1 and 2 are OK and Cancel.
  auto make = [this](int id, const char* label) {
    auto* button = new QPushButton(label);
    buttons_.emplace_back(id, button);
    return button;
  };
  auto* groups_box = new QGroupBox("Groups:");
  auto* left = new QVBoxLayout(groups_box);
  left->addWidget(list_, 1);
  auto* left_buttons = new QHBoxLayout;
  const std::pair<int, const char*> group_buttons[] = {
      {kControlNew, "&New..."}, {kControlEdit, "&Edit..."}, {kControlDelete, "&Delete"}};
  for (auto [id, label] : group_buttons) left_buttons->addWidget(make(id, label));
  left->addLayout(left_buttons);
  // The tree stays the dialog's child: its change notices (2025) go to its parent.
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel("Users in the selected group:"));
  right->addWidget(public_);
  right->addWidget(private_);
  right->addWidget(tree_, 1);
  auto* right_buttons = new QHBoxLayout;
  const std::pair<int, const char*> user_buttons[] = {
      {kControlSetPermission, "&Set Permission..."},
      {kControlDetails, "&Details..."},
      {kControlFingerprintButton, "&Fingerprint..."}};
  for (auto [id, label] : user_buttons) right_buttons->addWidget(make(id, label));
  right->addLayout(right_buttons);
  right->addWidget(show_flat_);
  right->addWidget(only_shares_);
  auto* top = new QHBoxLayout;
  top->addWidget(groups_box, 1);
  top->addLayout(right, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(make(kControlExportAllGroups, "E&xport All..."));
  bottom->addWidget(make(kControlImportGroups, "&Import..."));
  bottom->addStretch(1);
  bottom->addWidget(make(1, "OK"));
  bottom->addWidget(make(2, "Cancel"));
  bottom->addWidget(make(kControlHelp, "Help"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);
  resize(760, 480);
  Button(1)->setDefault(true);
  connect(Button(1), &QPushButton::clicked, this, [this] { accept(); });
  connect(Button(2), &QPushButton::clicked, this, [this] { reject(); });
  connect(Button(kControlHelp), &QPushButton::clicked, this,
          [this] { vaulder_gui::RequestHelp(this); });
  connect(Button(kControlNew), &QPushButton::clicked, this, [this] { OnNew(); });
  connect(Button(kControlEdit), &QPushButton::clicked, this, [this] { OnEdit(); });
  connect(Button(kControlDelete), &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(Button(kControlSetPermission), &QPushButton::clicked, this,
          [this] { OnSetPermission(); });
  connect(Button(kControlDetails), &QPushButton::clicked, this,
          [this] { tree_->ShowUserDetails(tree_->SelectedNode()); });
  connect(Button(kControlFingerprintButton), &QPushButton::clicked, this,
          [this] { tree_->FingerprintSelected(); });
  connect(Button(kControlExportAllGroups), &QPushButton::clicked, this, [this] { OnExportAll(); });
  connect(Button(kControlImportGroups), &QPushButton::clicked, this, [this] { OnImport(); });
  // Uses clicked, not toggled, because OnRowChanged sets these buttons from code when it shows a
  // group. Only a user's click may count as a change.
  connect(public_, &QRadioButton::clicked, this, [this] { MarkModified(); });
  connect(private_, &QRadioButton::clicked, this, [this] { MarkModified(); });
  // Uses toggled here, so a setChecked from code runs the handler too. OnRowChanged relies on that
  // to switch the filter on again, and blocks the signal where it does not want it.
  connect(show_flat_, &QCheckBox::toggled, this, [this] { OnFlat(); });
  connect(only_shares_, &QCheckBox::toggled, this, [this] { OnOnlyShares(); });
  // The selection, not the current row, shows a group: focus alone makes a row current.
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    // With nothing selected the row becomes -1, which makes OnRowChanged store the old group and
    // leave the tree cleared.
    OnRowChanged(selected.isEmpty() ? -1 : list_->row(selected.front()));
  });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
  tree_->on_selection_changed = [this](UsersTreeNode*) { OnTreeSelection(); };
}

CShareGroupsDlg::~CShareGroupsDlg() = default;

void CShareGroupsDlg::OnInitDialog() {
  CResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  // Must come before LoadGroups, which may find disabled members, drop them and enable OK again
  // through MarkModified.
  Button(1)->setEnabled(false);
  tree_->InitColumns(false, false);
  tree_->tree().settings().own_manager_kept = false;
  tree_->FillTree(own_user_name_);
  show_flat_->setEnabled(tree_->tree().HasSections());
  LoadGroups();
  list_->setFocus();
  UpdateControls();
  OnTreeSelection();
  LoadPlacement(parentWidget(), kDialogSettings, kPlacement);
}

void CShareGroupsDlg::customEvent(QEvent* event) {
  if (event->type() == vaulder_gui::PostedMessageEvent::EventType() &&
      static_cast<vaulder_gui::PostedMessageEvent*>(event)->message() == kMessageUsersTreeChanged) {
    // With no group shown there is nothing the tree could have changed, so the notice is consumed
    // without marking anything.
    if (shown_ >= 0) MarkModified();
    return;
  }
  CResizeDialog::customEvent(event);
}

// Rebuilds the list from groups_ and drops members who are disabled or unknown to the office. Runs
// at start and after an import, and leaves no group shown, so callers must bring the tree and the
// controls in line themselves.
void CShareGroupsDlg::LoadGroups() {
  // Groups present while the collection says it is not set is a contradiction and stops the
  // program; an unset, empty collection is fine. OnNew and OnImport therefore call set_set
  // whenever they add a group.
  if (!groups_.is_set() && !groups_.get_groups().empty()) {
    VAULDER_FATAL("vaulder_share_groups::get_share_group");
  }
  shown_ = -1;
  // Blocked so that clearing and refilling the list cannot reach OnRowChanged halfway through.
  list_->blockSignals(true);
  list_->clear();
  const QIcon icon(UserImage(kImageShareGroup));
  std::vector<std::string> removed;
  for (const auto& group : groups_.get_groups()) {
    // Passing list_ as the parent appends the item and gives the list ownership. Adding in vector
    // order is what makes row and index agree.
    new QListWidgetItem(icon, Q(group->get_name()), list_);
    const vaulder_object_share_list& list = group->get_share_list();
    for (const auto& entry : list.get_entries()) {
      // An entry already flagged as removed is no longer a member, so it is not reported.
      if ((entry->get_permissions() & kPermissionRemoved) != 0) continue;
      const std::string& name = entry->get_user_name();
      const vaulder_user* user = users_.lookup(name, false);
      if (user != nullptr && user->is_enabled()) continue;
      if (user == nullptr) {
        // The groups come from another member: a name the office lacks is dropped, not a stop.
        vaulder::WriteLogLine("CShareGroupsDlg::LoadGroups: " + name + " of \"" +
                              group->get_name() + "\" is not a user of this office");
      }
      // Names a user once however many groups hold them: a disabled member of three groups gives
      // one line in the message.
      if (std::find(removed.begin(), removed.end(), name) == removed.end()) {
        removed.push_back(name);
      }
    }
  }
  list_->blockSignals(false);
  if (removed.empty()) return;
  std::string text =
      "The following users are disabled but are members of share groups.\n\nIf any changes are "
      "saved to the share groups, these members will be removed:\n\n";
  for (const std::string& name : removed) {
    text += "    " + name + "\n";
    // Each name is taken out of all groups, not just the one where it was first met. The result is
    // ignored because many groups may not hold it.
    for (const auto& group : groups_.get_groups()) {
      static_cast<void>(group->get_share_list().remove(name));
    }
  }
  EditorBox(this, Q(text), QMessageBox::Warning);
  MarkModified();
}

// The early return keeps the " *" in the title from being added twice, however many edits follow.
void CShareGroupsDlg::MarkModified() {
  if (modified_) return;
  modified_ = true;
  setWindowTitle(windowTitle() + " *");
  Button(1)->setEnabled(true);
}

// Copies the tree and the public choice into the group at shown_, and does nothing when shown_ is
// -1 or out of range. Call it before shown_ changes or the tree is reset, or the edits in the
// controls are lost.
void CShareGroupsDlg::StoreShownGroup() {
  if (shown_ < 0 || static_cast<size_t>(shown_) >= groups_.get_groups().size()) return;
  vaulder_share_group& group = *groups_.get_groups()[static_cast<size_t>(shown_)];
  vaulder_object_share_list list;
  tree_->GetShareList(list);
  list.copy_to(group.get_share_list());
  group.set_covered(public_->isChecked());
}

// The order is fixed: write the old group back while shown_ still points to it, clear the
// controls, then move shown_ and load the new group. Moving shown_ first would store the old
// group's members in the new one.
void CShareGroupsDlg::OnRowChanged(int row) {
  if (row == shown_) return;
  if (shown_ >= 0) {
    StoreShownGroup();
    tree_->tree().SetNodeState(tree_->tree().root(), kCheckNotShared, 0);
    // Qt will not let the checked button of an exclusive set be unchecked, so exclusivity is
    // lifted while both are cleared.
    public_->setAutoExclusive(false);
    private_->setAutoExclusive(false);
    public_->setChecked(false);
    private_->setChecked(false);
    public_->setAutoExclusive(true);
    private_->setAutoExclusive(true);
  }
  shown_ = row;
  if (row >= 0 && static_cast<size_t>(row) < groups_.get_groups().size()) {
    const vaulder_share_group& group = *groups_.get_groups()[static_cast<size_t>(row)];
    const bool only = tree_->tree().only_shares();
    // Blocked so that OnOnlyShares does not run; the tree is switched by hand just below, and only
    // if the filter was on.
    only_shares_->blockSignals(true);
    only_shares_->setChecked(false);
    only_shares_->blockSignals(false);
    // The filter and its read-only state must be off before another group's members go into the
    // tree.
    if (only) {
      tree_->SwitchOnlySharesForHost(false);
      tree_->tree().settings().read_only = false;
    }
    // This call hands the group's share list to the tree. A true result counts as a change to the
    // group.
    if (tree_->ReportDisabledUsers(group.get_share_list(), false)) MarkModified();
    // The filter is restored only for a group with shares. An empty group stays in the full tree,
    // because the filtered view is read-only and would leave nothing to pick from.
    if (only && group.get_share_list().get_share_count() > 0) {
      only_shares_->setChecked(true);  // switches it on again
    }
    public_->setChecked(group.is_covered());
    private_->setChecked(!group.is_covered());
  }
  UpdateControls();
  OnTreeSelection();
}

// Enables by whether a group is shown. Callers run OnTreeSelection afterwards, which narrows the
// permission and details buttons by the selected node; the other order would enable them without a
// suitable node.
void CShareGroupsDlg::UpdateControls() {
  const bool selected = shown_ >= 0;
  for (int id : {kControlEdit, kControlDelete, kControlSetPermission, kControlDetails})
    Button(id)->setEnabled(selected);
  only_shares_->setEnabled(selected);
  // The second condition keeps the box usable while it is checked, so the flat view can be left
  // even when the tree reports no sections.
  show_flat_->setEnabled(selected && (tree_->tree().HasSections() || show_flat_->isChecked()));
  public_->setEnabled(selected);
  private_->setEnabled(selected);
  tree_->setEnabled(selected);
}

// A permission can be set on any selected node, except in the read-only filtered view, while
// details and fingerprint need a node that is a user.
void CShareGroupsDlg::OnTreeSelection() {
  const UsersTreeNode* node = tree_->SelectedNode();
  Button(kControlSetPermission)
      ->setEnabled(shown_ >= 0 && node != nullptr && !tree_->tree().only_shares());
  const bool user = node != nullptr && node->IsUser();
  Button(kControlDetails)->setEnabled(user);
  Button(kControlFingerprintButton)->setEnabled(user);
}

void CShareGroupsDlg::OnSetPermission() {
  UsersTreeNode* node = tree_->SelectedNode();
  if (node == nullptr) return;
  std::unique_ptr<QMenu> menu = CUsersTreeCtrl::MakeMenu(44, tree_);
  tree_->PrepareContextMenu(*menu, node);
  QPushButton* button = Button(kControlSetPermission);
  // The menu opens at the button's top right corner and the chosen action carries its command
  // number as data. The menu must outlive the next line, since the action belongs to it; a null
  // result means nothing was chosen.
  QAction* chosen = menu_runner(*menu, button->mapToGlobal(button->rect().topRight()));
  if (chosen != nullptr) tree_->OnCommand(chosen->data().toInt());
}

void CShareGroupsDlg::OnFlat() {
  // Returns when box and tree already agree, so a toggle that changes nothing does not rebuild the
  // view.
  if (show_flat_->isChecked() == tree_->tree().settings().flat) return;
  tree_->SwitchFlatForHost(show_flat_->isChecked());
  OnTreeSelection();
}

void CShareGroupsDlg::OnOnlyShares() {
  const bool only = only_shares_->isChecked();
  if (only == tree_->tree().only_shares()) return;
  tree_->SwitchOnlySharesForHost(only);
  // Read-only follows the filter in both directions, so leaving the filtered view makes the tree
  // editable again.
  tree_->tree().settings().read_only = only;
  OnTreeSelection();
}

void CShareGroupsDlg::OnNew() {
  std::set<std::string> names;
  for (const auto& group : groups_.get_groups()) names.insert(group->get_name());
  CShareGroupsDetailsDlg dialog("", names, this);
  if (run_nested(dialog) != kIdOk) return;
  auto group = std::make_unique<vaulder_share_group>();
  group->set_name(dialog.Name());
  // A new group starts private and without members.
  group->set_covered(false);
  // The group must be in the vector before its row is selected, because setCurrentRow runs
  // OnRowChanged at once and that looks the group up by index. With two groups present, the new
  // one gets index 2 and row 2.
  groups_.get_groups().push_back(std::move(group));
  groups_.set_set(true);
  new QListWidgetItem(QIcon(UserImage(kImageShareGroup)), Q(dialog.Name()), list_);
  list_->setCurrentRow(list_->count() - 1);
  list_->setFocus();
  MarkModified();
}

void CShareGroupsDlg::OnEdit() {
  const int row = shown_;
  if (row < 0) return;
  vaulder_share_group& group = *groups_.get_groups()[static_cast<size_t>(row)];
  std::set<std::string> names;
  for (const auto& other : groups_.get_groups()) {
    // Leaves the group's own name out, so pressing OK on an unchanged name is not refused as
    // already in use.
    if (other.get() != &group) names.insert(other->get_name());
  }
  CShareGroupsDetailsDlg dialog(group.get_name(), names, this);
  // An unchanged name returns here and does not mark the dialog as modified.
  if (run_nested(dialog) != kIdOk || dialog.Name() == group.get_name()) return;
  group.set_name(dialog.Name());
  list_->item(row)->setText(Q(dialog.Name()));
  MarkModified();
}

void CShareGroupsDlg::OnDelete() {
  const int row = shown_;
  if (row < 0) return;
  if (vaulder_gui::MessageBoxes().Show(
          this, "Vaulder", "Are you sure you want to delete the selected item?",
          QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  shown_ = -1;  // nothing to write back into the group that goes
  // Removing an item moves the selection, and OnRowChanged would then run while the list is one
  // row shorter than groups_. Blocking it keeps the two from being read out of step.
  list_->blockSignals(true);
  delete list_->takeItem(row);
  list_->setCurrentRow(-1);
  list_->blockSignals(false);
  groups_.remove_share_group(row);
  // OnRowChanged normally clears the tree, but its signal was blocked, so the deleted group's
  // marks are cleared here.
  tree_->tree().SetNodeState(tree_->tree().root(), kCheckNotShared, 0);
  UpdateControls();
  OnTreeSelection();
  MarkModified();
}

void CShareGroupsDlg::OnExportAll() {
  // Brings the shown group up to date, so the file also contains edits still held in the controls.
  StoreShownGroup();
  ExportAll<VaulderExportShareGroups>(
      this, *this, groups_.get_groups(), "There are no share groups to export.",
      office_name_ + " share groups.dat", "Share groups exported to ", files_,
      [](VaulderExportShareGroups& collection, const vaulder_share_group& group) {
        collection.AddShareGroup(group);
      });
}

void CShareGroupsDlg::OnImport() {
  QString path;
  if (!choose_import_file(path)) return;
  // LoadGroups resets shown_ and the tree is cleared further down, so pending edits have to be
  // stored now.
  StoreShownGroup();
  std::unique_ptr<VaulderExportShareGroups> loaded;
  bool read = false;
  {
    // The inner block ends the wait cursor before a message box can appear.
    WaitCursor wait;
    read = VaulderExportShareGroups::LoadFromFile(
        users_, central_.GetOfficeOptions().KeyExpiryMonths, path.toStdString(), loaded, files_);
  }
  if (!read) {
    EditorBox(this, "Error reading " + path, QMessageBox::Warning);
    return;
  }
  bool added = false;
  for (int32_t i = 0; i < loaded->GetCount(); ++i) {
    const VaulderExportShareGroup& record = loaded->Get(i);
    bool exists = false;
    // Existing names win, and groups added in this loop count too. With A present and a file
    // holding A, B and B, only the first B is added.
    for (const auto& group : groups_.get_groups()) exists |= group->get_name() == record.name;
    if (exists) continue;
    auto group = std::make_unique<vaulder_share_group>();
    group->set_name(record.name);
    group->set_covered(record.is_public);
    record.share_list.copy_to(group->get_share_list());
    groups_.get_groups().push_back(std::move(group));
    groups_.set_set(true);
    added = true;
  }
  if (added) {
    // Rebuilding through LoadGroups also puts the imported groups through the check for disabled
    // and unknown members. It leaves the tree alone, so that is cleared next.
    LoadGroups();
    tree_->tree().SetNodeState(tree_->tree().root(), kCheckNotShared, 0);
    UpdateControls();
    MarkModified();
  }
  EditorBox(this, "Share groups imported from " + path, QMessageBox::Information);
}

// Common exit for OK and Cancel, so the window placement is saved either way.
void CShareGroupsDlg::Done(int result) {
  SavePlacement(kDialogSettings, kPlacement);
  done(result);
}

void CShareGroupsDlg::accept() {
  // The group still shown has not been written back by a change of row, so it is stored before
  // closing.
  StoreShownGroup();
  Done(kIdOk);
}

void CShareGroupsDlg::reject() {
  // Closes without asking when nothing changed. Members dropped while loading also count as a
  // change, so the question can appear even if the user edited nothing.
  if (modified_ && !DiscardChanges(this)) return;
  Done(kIdCancel);
}

}  // namespace vaulder_app
