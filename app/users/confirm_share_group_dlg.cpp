/*
 * Fills a list with ticked rows, lets the user change ticks and permission levels, and turns what
 * is left ticked into a share list. The constructors copy the starting list into `source_`,
 * OnInitDialog makes rows from its eligible entries, and accept builds `confirmed_` from the rows.
 * Between those two steps the widget itself is the state: the check box says whether a user is
 * included, and the text of the third column is the permission. `groups_` tells the two modes
 * apart; it is null when the dialog was given a plain share list, and then there is no signature
 * to verify.
 */
#include "app/users/confirm_share_group_dlg.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "app/records/office_options.h"
#include "app/users/dialog_controls.h"
#include "app/users/user_images.h"
#include "app/users/users_dialogs.h"
#include "app/users/users_seams.h"
#include "app/users/users_tree.h"
#include "app/users/users_tree_ctrl.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/share_groups.h"
#include "engine/records/user_info.h"
#include "gui_components/controls/sz_list_ctrl.h"
#include "gui_components/utilities/help_request.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

// SaveLayout writes under these names and OnInitDialog reads them back, so a changed name leaves
// the layouts already stored unread.
constexpr char kDialogSettings[] = "Dialog Settings";
constexpr char kPlacement[] = "Confirm Share Dialog";
constexpr char kColumnWidths[] = "Confirm Share List";

// Reads a row's permission back from its third column. Any other word is fatal, so whatever writes
// that column must use exactly these three, untranslated.
uint32_t PermissionOfText(const QString& text) {
  if (text == "Reader") return kPermissionReader;
  if (text == "Author") return kPermissionAuthor;
  if (text == "Manager") return kPermissionManager;
  VAULDER_FATAL("CConfirmShareGroupDlg::OnOK");
}

// A right click on the list opens the permission menu at the click.
class ConfirmList final : public vaulder_gui::CszListCtrl {
 public:
  std::function<void(const QPoint&)> on_context_menu;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (on_context_menu) on_context_menu(event->globalPos());
    // Accepting the event keeps Qt from passing the right click on to the parent widget.
    event->accept();
  }
};

}  // namespace

// The address of `groups` is kept, not a copy: the title and OnVerify read it later, so the caller
// must keep the groups alive as long as the dialog.
CConfirmShareGroupDlg::CConfirmShareGroupDlg(const vaulder_share_groups& groups, int32_t index,
                                             const vaulder_user_info& users, UsersCentral& central,
                                             QWidget* parent)
    : CConfirmShareGroupDlg(&groups, index, vaulder_object_share_list(), users, central, parent) {}

CConfirmShareGroupDlg::CConfirmShareGroupDlg(const vaulder_object_share_list& list,
                                             const vaulder_user_info& users, UsersCentral& central,
                                             QWidget* parent)
    : CConfirmShareGroupDlg(nullptr, -1, list, users, central, parent) {}

CConfirmShareGroupDlg::CConfirmShareGroupDlg(const vaulder_share_groups* groups, int32_t index,
                                             const vaulder_object_share_list& list,
                                             const vaulder_user_info& users, UsersCentral& central,
                                             QWidget* parent)
    : CResizeDialog(parent),
      RegisteredDialog(this, true),
      groups_(groups),
      index_(index),
      source_(list),
      users_(users),
      central_(central) {
  // In group mode the empty list passed in is replaced by the group's own. A set of groups that
  // was never set is refused before `index_` is used on it.
  if (groups_ != nullptr) {
    if (!groups_->is_set()) VAULDER_FATAL("vaulder_share_groups::get_share_group");
    source_ = groups_->get_groups().at(static_cast<size_t>(index_))->get_share_list();
  }
  auto* tree = new ConfirmList;
  tree->on_context_menu = [this](const QPoint& at) { ShowPermissionsMenu(at); };
  list_ = tree;
  list_->setHeaderLabels({"Username", "Full Name", "Permissions"});
  // The list and the buttons are created without a parent. The layout installed on the dialog
  // adopts them, so Qt deletes them with it and `buttons_` must not.
  auto* right = new QVBoxLayout;
  const std::pair<int, const char*> buttons[] = {{1, "OK"},
                                                 {2, "Cancel"},
                                                 {kControlHelp, "Help"},
                                                 {kControlVerify, "&Verify..."},
                                                 {kControlSetPermission, "&Permission..."},
                                                 {kControlSelectAll, "Select &All"},
                                                 {kControlSelectNone, "Select &None"}};
  for (auto [id, label] : buttons) {
    auto* button = new QPushButton(label);
    buttons_.emplace_back(id, button);
    right->addWidget(button);
    if (id == kControlHelp) right->addSpacing(12);
  }
  right->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(right);
  resize(560, 340);
  Button(1)->setDefault(true);
  connect(Button(1), &QPushButton::clicked, this, [this] { accept(); });
  connect(Button(2), &QPushButton::clicked, this, [this] { reject(); });
  if (QPushButton* help = Button(kControlHelp)) {
    connect(help, &QPushButton::clicked, this, [this] { vaulder_gui::RequestHelp(this); });
  }
  connect(Button(kControlSelectAll), &QPushButton::clicked, this, [this] { SetAll(true); });
  connect(Button(kControlSelectNone), &QPushButton::clicked, this, [this] { SetAll(false); });
  connect(Button(kControlVerify), &QPushButton::clicked, this, [this] { OnVerify(); });
  connect(Button(kControlSetPermission), &QPushButton::clicked, this, [this] {
    ShowPermissionsMenu(Button(kControlSetPermission)
                            ->mapToGlobal(Button(kControlSetPermission)->rect().topRight()));
  });
  // ShowPermissionsMenu needs a selected row, so the button follows the selection; ticks do not
  // affect it.
  connect(list_, &QTreeWidget::itemSelectionChanged, this,
          [this] { Button(kControlSetPermission)->setEnabled(!list_->selectedItems().isEmpty()); });
  // exec returns null when the menu is dismissed, and a replacement runner may do the same to mean
  // no choice.
  menu_runner = [](QMenu& menu, const QPoint& at) { return menu.exec(at); };
}

QPushButton* CConfirmShareGroupDlg::Button(int id) const { return FindControl(buttons_, id); }

// Asked twice for a user: when the rows are filled and again on OK, because the record or its keys
// may have changed while the dialog was open.
bool CConfirmShareGroupDlg::IsEligible(const std::string& name) const {
  const vaulder_user* user = users_.lookup(name, false);
  return user != nullptr && user->is_enabled() &&
         HasUsableKey(*user, central_.GetOfficeOptions().KeyExpiryMonths);
}

void CConfirmShareGroupDlg::OnInitDialog() {
  CResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  // Three equal columns, less room for a vertical scroll bar. With a 600 pixel viewport and a 15
  // pixel bar each gets 195; a viewport below 420 counts as 420, giving 135. These are starting
  // widths, set before the stored ones are loaded further down.
  const int width = (std::max(list_->viewport()->width(), 420) -
                     style()->pixelMetric(QStyle::PM_ScrollBarExtent)) /
                    3;
  for (int column = 0; column < 3; ++column) list_->setColumnWidth(column, width);
  if (groups_ != nullptr) {
    setWindowTitle(
        QString::fromStdString("Add Share Group Users - " +
                               groups_->get_groups()[static_cast<size_t>(index_)]->get_name()));
  } else {
    setWindowTitle("Add Document Folder Users");
    Button(kControlVerify)->setEnabled(false);
    Button(kControlVerify)->hide();
  }
  int32_t position = 0;
  for (const auto& entry : source_.get_entries()) {
    // Counted before any entry is skipped, so it is the place in `source_`, not the row number: if
    // the second of three entries is removed, the two rows carry 0 and 2.
    const int32_t at = position++;
    const uint32_t permission = entry->get_permissions();
    if ((permission & kPermissionRemoved) != 0) continue;
    const std::string name = entry->get_user_name();
    if (!IsEligible(name)) continue;
    // The mark bits are cleared first so that PermissionText sees the level alone.
    const std::string text = PermissionText(permission & ~kPermissionMarks);
    if (text.empty()) {
      // Rights that name no level come from another member's list: left out, not a stop.
      vaulder::WriteLogLine("CConfirmShareGroupDlg::OnInitDialog: " + name +
                            " has rights of no level, left out");
      continue;
    }
    const vaulder_user* user = users_.lookup(name, true);
    auto* row = new QTreeWidgetItem(list_);
    const int32_t image = TrustImage(user->get_trust_path().level);
    if (image >= 0) row->setIcon(0, QIcon(UserImage(image)));
    row->setText(0, QString::fromStdString(name));
    row->setText(1, QString::fromStdString(user->get_full_name()));
    row->setText(2, QString::fromStdString(text));
    row->setData(0, Qt::UserRole, at);
    row->setCheckState(0, Qt::Checked);
  }
  Button(kControlSetPermission)->setEnabled(false);
  LoadPlacement(parentWidget(), kDialogSettings, kPlacement);
  // The cast holds because the constructor makes `list_` a ConfirmList, a type the header cannot
  // name.
  vaulder_gui::LoadListColumnWidths(static_cast<ConfirmList&>(*list_), kDialogSettings,
                                    kColumnWidths);
}

void CConfirmShareGroupDlg::SaveLayout() {
  SavePlacement(kDialogSettings, kPlacement);
  vaulder_gui::SaveListColumnWidths(static_cast<ConfirmList&>(*list_), kDialogSettings,
                                    kColumnWidths);
}

// Changes the ticks, not the selection, despite the button labels.
void CConfirmShareGroupDlg::SetAll(bool ticked) {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    list_->topLevelItem(i)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
  }
}

// Works on the first selected row; `at` merely places the menu and does not pick the row under the
// click.
void CConfirmShareGroupDlg::ShowPermissionsMenu(const QPoint& at) {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  QTreeWidgetItem* row = selected.front();
  std::unique_ptr<QMenu> menu = CUsersTreeCtrl::MakeMenu(44, this);
  const uint32_t current = PermissionOfText(row->text(2));
  const int32_t marked = current == kPermissionReader    ? kCommandReader
                         : current == kPermissionManager ? kCommandManager
                                                         : kCommandAuthor;
  // Sets every action, so that whatever was checked before is cleared and just the row's present
  // level is marked.
  for (QAction* action : menu->actions()) action->setChecked(action->data().toInt() == marked);
  QAction* chosen = menu_runner(*menu, at);
  if (chosen == nullptr) return;
  // The new word in the column is the whole change: `source_` stays as it was, and accept picks
  // the word up later.
  switch (chosen->data().toInt()) {
    case kCommandReader:
      row->setText(2, "Reader");
      break;
    case kCommandAuthor:
      row->setText(2, "Author");
      break;
    case kCommandManager:
      row->setText(2, "Manager");
      break;
    default:
      break;
  }
}

void CConfirmShareGroupDlg::OnVerify() {
  // Without groups there is no signature to look up; OnInitDialog disables and hides the button in
  // that mode.
  if (groups_ == nullptr) VAULDER_FATAL("CConfirmShareGroupDlg::OnVerifySignature");
  const vaulder_digital_signature& signature = groups_->get_share_group_signature(index_);
  vaulder_user* signer = users_.lookup(signature.get_signer_name(), false);
  if (signer == nullptr) {
    // The signer came with the group from another member: one the office does not know has
    // no record to show.
    vaulder::WriteLogLine("CConfirmShareGroupDlg::OnVerifySignature: unknown signer " +
                          signature.get_signer_name());
    return;
  }
  // Stored share groups passed the engine's signature check when they arrived.
  UsersDialogSeam().Signature(central_, "This digital signature applies to the share group.",
                              *signer, signature, true, this);
}

void CConfirmShareGroupDlg::accept() {
  // An earlier OK that was stopped may have left entries here, so each attempt starts empty.
  confirmed_.remove_all();
  bool failed = false;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = list_->topLevelItem(i);
    if (row->checkState(0) != Qt::Checked) continue;
    const uint32_t permission = PermissionOfText(row->text(2));
    const std::string name = row->text(0).toStdString();
    if (IsEligible(name)) {
      confirmed_.set_permissions(name, permission);
      continue;
    }
    vaulder_gui::MessageBoxes().Show(
        this, "Vaulder",
        QString::fromStdString("The following user is disabled or does not have sufficied "
                               "keys\nand so cannot be added to the share list:\n\n" +
                               name),
        QMessageBox::NoIcon, QMessageBox::Ok);
    // Unticking lets the next OK pass without this user. With A eligible and B not, the first OK
    // shows a box for B and stays open; the second confirms A alone. The loop goes on after a
    // failure, so one OK reports every such user.
    row->setCheckState(0, Qt::Unchecked);
    failed = true;
  }
  // With no row ticked nothing fails, and the dialog closes with an empty confirmed list.
  if (failed) return;
  SaveLayout();
  done(kIdOk);
}

// `confirmed_` is not cleared here and may hold users from a stopped OK, so callers should read it
// after OK alone.
void CConfirmShareGroupDlg::reject() {
  SaveLayout();
  done(kIdCancel);
}

}  // namespace vaulder_app
