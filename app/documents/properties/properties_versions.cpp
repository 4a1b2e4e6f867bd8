/*
 * Shows the versions of one document as list rows and runs the commands on them, with every
 * command working from the row selection through SelectedRows(). A row's position is also the
 * index of its version in the object information, so rows are never sorted and a staged rollback
 * only shortens the list at its end. FillList() builds the rows, each selection change leads to
 * EnableButtons(), and the handlers check their own conditions again where a wrong call would do
 * harm. Copies written for viewing or comparing are remembered by version id, and both ways of
 * closing must dispose of them before the layout is saved and the dialog ends.
 */
#include "app/documents/properties/properties_versions.h"

#include <sys/stat.h>

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/records/document.h"
#include "app/records/document_version_metadata.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "engine/base/fatal_error.h"
#include "engine/base/folder_utilities.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "gui_components/controls/read_only_field.h"
#include "gui_components/controls/sz_list_ctrl.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/help_request.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {
namespace {

// These keys are used for loading in OnInitDialog() and for saving in SaveLayout(); changing one
// loses the layout users have stored.
constexpr char kVersionsPlacement[] = "Versions Dialog";
constexpr char kVersionsColumns[] = "Versions List";
// The three levels are nested bit sets: 0x1F3 contains 1, and 0xFFF contains 0x1F3.
// NamedPermissionLevel() depends on that nesting.
constexpr uint32_t kLevelReader = 1;
constexpr uint32_t kLevelAuthor = 0x1F3;
constexpr uint32_t kLevelManager = 0xFFF;
// This bit is part of 0xFFF but not of 0x1F3, so it tells a manager's word from an author's.
constexpr uint32_t kRollbackRight = 0x200;

QString VersionText(const std::string& text) { return QString::fromStdString(text); }

// Uses lstat, which does not follow symbolic links, so a link put in place of the copy counts as
// missing, as does a directory or any path that cannot be queried.
bool VersionFileExists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The metadata is held as a base type. A missing object and one of another type both give a null
// cast and end in the fatal error, with the caller's name in `where`, so callers need no null
// check.
VaulderDocumentVersionMetadata& VersionMetadata(vaulder_object_version_info& version,
                                                const char* where) {
  auto* metadata = dynamic_cast<VaulderDocumentVersionMetadata*>(version.metadata_object.get());
  if (metadata == nullptr) VAULDER_FATAL(where);
  return *metadata;
}

// The versions list: a right click is the page's context menu.
class CVersionsListCtrl final : public vaulder_gui::CszListCtrl {
 public:
  // Set by the page to open its menu at a global position; it may be empty, which is why it is
  // tested before the call.
  std::function<void(const QPoint&)> on_context_menu;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    QTreeWidgetItem* item = itemAt(event->pos());
    // A right click below the rows opens no menu; it takes the first selected item out of the
    // selection instead.
    if (item == nullptr) {
      const QList<QTreeWidgetItem*> selected = selectedItems();
      if (!selected.isEmpty()) selected.front()->setSelected(false);
      event->accept();
      return;
    }
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // Clicking the first of the selected items keeps the whole selection, so a menu opened there
    // can still offer Compare for two rows. A click on another item makes that item current before
    // the menu reads the selection.
    if (selected.isEmpty() || selected.front() != item) setCurrentItem(item);
    if (on_context_menu) on_context_menu(event->globalPos());
    event->accept();
  }
};

}  // namespace

std::string VersionSizeText(uint64_t bytes) {
  // KB is the largest unit, so 1048576 bytes read "1024 KB".
  return bytes >= 1024 ? std::to_string(bytes / 1024) + " KB" : std::to_string(bytes) + " bytes";
}

std::string PercentageText(double fraction) {
  // The cast cuts off the fraction instead of rounding, so 0.997 gives 99. Together with the next
  // line this keeps "100" for a transfer that is really finished.
  int percent = static_cast<int>(100.0 * fraction);
  if (percent == 100 && fraction != 1.0) percent = 99;
  return std::to_string(percent);
}

std::string VersionDescriptionText(const std::string& description) {
  // Line breaks count as leading white space here, so the search for the end of the line below
  // starts at real text. "\r\n  after\rmore" becomes "after..."; a text of nothing but white space
  // becomes empty.
  const size_t start = description.find_first_not_of(" \t\r\n\v\f");
  if (start == std::string::npos) return std::string();
  const std::string text = description.substr(start);
  const size_t end = text.find_first_of("\r\n");
  // Any line break after the text brings the dots, even when nothing follows it: "first\n" gives
  // "first...".
  return end == std::string::npos ? text : text.substr(0, end) + "...";
}

uint32_t NamedPermissionLevel(uint32_t permissions) {
  if (permissions == kLevelReader || permissions == kLevelAuthor || permissions == kLevelManager) {
    return permissions;
  }
  // The tests must run from the largest level down, because a manager's word also contains the two
  // smaller ones. For example, 0x3FF lacks bits of 0xFFF but holds all of 0x1F3, so it counts as
  // author; 3 counts as reader, and 0x10000000 as nothing.
  if ((permissions & kLevelManager) == kLevelManager) return kLevelManager;
  if ((permissions & kLevelAuthor) == kLevelAuthor) return kLevelAuthor;
  if ((permissions & kLevelReader) != 0) return kLevelReader;
  return 0;
}

bool IsOnePathElement(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Without the cast, bytes of a UTF-8 name from 0x80 up would be negative where char is signed,
    // and would be refused as control characters.
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || byte < 0x20 || byte == 0x7F;
  });
}

// The version details dialog.

CVersionPropertiesDlg::CVersionPropertiesDlg(CDocVersionsDlg& page, int32_t index,
                                             VersionsDialogParams& params, bool read_only)
    : vaulder_gui::VaulderDialog(&page),
      RegisteredDialog(this, true),
      page_(page),
      index_(index),
      params_(params),
      read_only_(read_only) {
  setWindowTitle(QStringLiteral("Vaulder - Version Details"));
  setModal(true);
  auto* layout = new QGridLayout(this);
  // The numbers are the keys that Value() looks up. OnInitDialog() uses each result without a null
  // check, so an id removed here must be removed there too.
  const std::pair<int, const char*> rows[] = {
      {1032, "Created:"},   {1269, "Uploaded:"},     {1035, "Version Creator:"},
      {1034, "File Size:"}, {1266, "Version Size:"}, {1520, "Receipt requested:"}};
  int at = 0;
  for (auto [id, label] : rows) {
    auto* value = new QLabel(this);
    // A creator name is text typed by someone else; left to its default, QLabel would detect
    // markup in it and render it as rich text.
    value->setTextFormat(Qt::PlainText);
    values_.emplace_back(id, value);
    layout->addWidget(new QLabel(QString::fromLatin1(label), this), at, 0);
    layout->addWidget(value, at, 1);
    ++at;
  }
  // From here on `at` continues after the value rows, so adding a value above moves the
  // description and the buttons down by itself.
  layout->addWidget(new QLabel(QStringLiteral("Version Description:"), this), at++, 0, 1, 2);
  description_ = new QPlainTextEdit(this);
  layout->addWidget(description_, at++, 0, 1, 2);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* help = new QPushButton(QStringLiteral("Help"), this);
  connect(help, &QPushButton::clicked, this, [this] { vaulder_gui::RequestHelp(this); });
  ok_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  layout->addLayout(buttons, at, 0, 1, 2);
  layout->setColumnStretch(1, 1);
  resize(400, 340);
  connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
  // Cancel ends with 2, which OnProperties() takes as the sign to put the page's modified flag
  // back.
  connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
  // Typing marks the page, not this dialog, as modified. accept() reads that flag, and
  // OnProperties() restores it after a cancel.
  connect(description_, &QPlainTextEdit::textChanged, &page_, [this] { page_.MarkModified(); });
}

// Gives nullptr for an id that has no row.
QLabel* CVersionPropertiesDlg::Value(int id) const {
  for (const auto& [key, label] : values_) {
    if (key == id) return label;
  }
  return nullptr;
}

void CVersionPropertiesDlg::OnInitDialog() {
  // Has to be in force before setPlainText() below, which emits textChanged and so calls
  // MarkModified() although the user has typed nothing.
  SuppressScope suppress(page_);
  if (vaulder_gui::KilledOnInit(*this)) return;
  vaulder_object_version_info& version = *params_.info->get_versions()[index_];
  VaulderDocumentVersionMetadata& metadata =
      VersionMetadata(version, "CVersionPropertiesDlg::OnInitDialog");
  Value(1032)->setText(VersionText(vaulder_gui::LongDateTimeString(version.create_time)));
  Value(1269)->setText(VersionText(vaulder_gui::LongDateTimeString(version.upload_time)));
  Value(1035)->setText(VersionText(version.create_username));
  Value(1034)->setText(VersionText(VersionSizeText(static_cast<uint64_t>(metadata.FileSize))));
  // The stored fraction is used only while the upload is incomplete: 0.997 shows "(99% uploaded)",
  // while a complete version shows 100% whatever the fraction says.
  Value(1266)->setText(VersionText(
      VersionSizeText(version.size) +
      (version.complete ? std::string(" (100% uploaded)")
                        : " (" + PercentageText(version.upload_value) + "% uploaded)")));
  // Any value other than exactly 1 is shown as "No".
  Value(1520)->setText(metadata.ReadReceiptRequested == 1 ? QStringLiteral("Yes")
                                                          : QStringLiteral("No"));
  description_->setPlainText(VersionText(metadata.GetLeadingString()));
  // With OK disabled the dialog can still be read and cancelled, but the button cannot store a
  // description.
  if (read_only_) {
    vaulder_gui::SetFieldReadOnly(description_, true);
    ok_->setEnabled(false);
  }
}

void CVersionPropertiesDlg::accept() {
  // Nothing was changed, so OK ends like Cancel and the version is not listed as changed. The flag
  // is the page's, so an earlier change on the page, such as a staged rollback, also lets OK store
  // the text and end with 1.
  if (!page_.IsModified()) {
    done(2);
    return;
  }
  vaulder_object_version_info& version = *params_.info->get_versions()[index_];
  // Writes into the metadata object that the list row is drawn from, so the caller only has to
  // redraw the row. The whole text is stored; the cut to one line happens only for display.
  VersionMetadata(version, "CVersionPropertiesDlg::OnOK")
      .SetDescription(description_->toPlainText().toStdString());
  done(1);
}

// The page.

CDocVersionsDlg::CDocVersionsDlg(VersionsDialogParams& params)
    : CDocResizeDialog(params.parent), RegisteredDialog(this, true), params_(params) {
  setWindowTitle(QStringLiteral("Vaulder - Document Versions"));
  MakeBanner(QStringLiteral("Document versions"));
  MakeButtons();
  // The member keeps this as a plain QTreeWidget, but the list must remain a CszListCtrl: loading
  // and saving the column widths cast it back with static_cast.
  auto* list = new CVersionsListCtrl;
  list->on_context_menu = [this](const QPoint& at) { ShowContextMenu(at); };
  list_ = list;
  // The count of eight is repeated in the labels, in the widths of OnInitDialog() and in the cell
  // numbers of SetVersionRow(); they have to change together.
  list_->setColumnCount(8);
  list_->setHeaderLabels({"ID", "Create Time", "Creator", "Version Size", "File Size",
                          "Description", "Type", "Up%/Down%"});
  list_->setRootIsDecorated(false);
  // Several rows must be selectable because Compare needs exactly two.
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Sorting would break the rule that row i shows version i, on which each handler relies when it
  // passes a row to Version().
  list_->setSortingEnabled(false);
  auto* side = new QVBoxLayout;
  side->addWidget(OkButton());
  side->addWidget(CancelButton());
  side->addWidget(HelpButton());
  side->addSpacing(12);
  // The ids serve both the buttons and the menu actions, so that EnableButtons() can set both from
  // one table.
  const std::pair<int, const char*> commands[] = {
      {kDetails, "&Details..."}, {kView, "&View"},         {kExport, "E&xport..."},
      {kArchive, "&Archive..."}, {kRollback, "&Rollback"}, {kCompare, "&Compare"}};
  for (auto [id, label] : commands) {
    auto* button = new QPushButton(QString::fromLatin1(label), this);
    buttons_.emplace_back(id, button);
    side->addWidget(button);
  }
  side->addStretch(1);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(10, 6, 10, 10);
  body->addWidget(list_, 1);
  body->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Banner());
  layout->addLayout(body, 1);
  resize(720, 380);

  // The buttons have to exist by now, since Button() gives nullptr for an id not yet added and
  // connect would get a null sender.
  connect(Button(kDetails), &QPushButton::clicked, this, [this] { OnProperties(); });
  connect(Button(kView), &QPushButton::clicked, this, [this] { OnView(); });
  connect(Button(kExport), &QPushButton::clicked, this, [this] { OnExport(); });
  connect(Button(kArchive), &QPushButton::clicked, this, [this] { OnArchive(); });
  connect(Button(kRollback), &QPushButton::clicked, this, [this] { OnRollback(); });
  connect(Button(kCompare), &QPushButton::clicked, this, [this] { OnCompare(); });
  // Connected after the buttons are made, because EnableButtons() uses each of them without a null
  // check.
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { EnableButtons(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnProperties(); });
}

QPushButton* CDocVersionsDlg::Button(int id) const {
  for (const auto& [key, button] : buttons_) {
    if (key == id) return button;
  }
  return nullptr;
}

// Each access to a version by index comes through here, so a negative index or one past the end is
// a fatal error and not a read outside the array.
vaulder_object_version_info& CDocVersionsDlg::Version(int32_t index) const {
  auto& versions = params_.info->get_versions();
  if (index < 0 || index >= versions.GetSize()) {
    VAULDER_FATAL("CDocVersionsDlg::EnableButtons");
  }
  return *versions[index];
}

int32_t CDocVersionsDlg::VersionCount() const { return params_.info->get_versions().GetSize(); }

// The content can be read here only if its upload is complete and synchronisation has reached it.
// With 3 as the last synchronized id, version 4 is not local even when it is fully uploaded.
bool CDocVersionsDlg::IsLocal(int32_t index) const {
  const vaulder_object_version_info& version = Version(index);
  return version.complete && version.version_id <= params_.info->get_last_synchronized_version_id();
}

// Both directions count: an upload or a synchronisation of this document alone is enough to block
// the commands that need it at rest.
bool CDocVersionsDlg::IsIdle() const {
  return !params_.info->get_is_uploading() && !params_.info->get_is_synchronizing();
}

// Returns one of the named levels or 0, never the raw word, so callers may compare with ==. A word
// of 0x1FFF is logged and returned as 0xFFF.
uint32_t CDocVersionsDlg::Permissions() const {
  const uint32_t word = params_.info->get_current_user_permissions();
  const uint32_t level = NamedPermissionLevel(word);
  if (level != word) {
    // Other members' share lists can hold any word: the largest named level it holds.
    vaulder::WriteLogLine("CDocVersionsDlg::EnableButtons: permission word " +
                          std::to_string(word) + " taken as " + std::to_string(level));
  }
  return level;
}

// Rows come in list order whatever order they were clicked in. OnCompare() takes the first as the
// older version because of this.
std::vector<int> CDocVersionsDlg::SelectedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    if (list_->topLevelItem(i)->isSelected()) rows.push_back(i);
  }
  return rows;
}

void CDocVersionsDlg::OnInitDialog() {
  CDocResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  // The column shares below add up to the whole of w. With a viewport of 560 or less and a scroll
  // bar of 16, w is 544 and the widths are 34, 119, 68, 68, 68, 85, 34 and 68. The floor of 560
  // keeps the columns usable when the list has no real width yet.
  const int w =
      std::max(list_->viewport()->width(), 560) - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int widths[] = {w / 16, 7 * w / 32, w / 8, w / 8, w / 8, 5 * w / 32, w / 16, w / 8};
  for (int column = 0; column < 8; ++column) list_->setColumnWidth(column, widths[column]);
  // The rows must exist before the columns are fitted to their content. The user's saved widths
  // are loaded last so that they win over both the shares and the fitting.
  FillList();
  vaulder_gui::FitColumnsToContent(*list_);
  LoadPlacement(parentWidget(), vaulder_gui::kDialogSettingsSection, kVersionsPlacement);
  vaulder_gui::LoadListColumnWidths(static_cast<vaulder_gui::CszListCtrl&>(*list_),
                                    vaulder_gui::kDialogSettingsSection, kVersionsColumns);
}

void CDocVersionsDlg::FillList() {
  SetSuppress(true);
  list_->clear();
  for (int32_t i = 0; i < VersionCount(); ++i) {
    const uint32_t id = Version(i).version_id;
    // Stops at the first version a staged rollback drops, which relies on ids rising with the
    // index. With ids 1, 2, 3 and a rollback version of 3, rows 1 and 2 remain. The versions
    // themselves stay in the object information.
    if (params_.rollback_version != 0 && id >= params_.rollback_version) break;
    auto* row = new QTreeWidgetItem(list_);
    // OnProperties() compares this id with the version at the row's index to detect that list and
    // data no longer match.
    row->setData(0, Qt::UserRole, id);
    SetVersionRow(row, i);
  }
  const int count = list_->topLevelItemCount();
  // The newest version shown becomes the selection; an empty list is left without one.
  if (count > 0) {
    QTreeWidgetItem* last = list_->topLevelItem(count - 1);
    list_->setCurrentItem(last);
    list_->scrollToItem(last);
  }
  // Called outright because an empty list selects nothing, and the buttons must still be set.
  EnableButtons();
  SetSuppress(false);
}

// Works out how much of a version has arrived from totals for the whole document, on the
// assumption that versions arrive in list order. At most one row is then partly downloaded: those
// before it are complete and those after it have not begun.
std::string CDocVersionsDlg::DownText(int32_t row) const {
  vaulder_object_info& info = *params_.info;
  const uint32_t last = info.get_last_synchronized_version_id();
  // With no version synchronized yet, the overall progress is credited to the first row.
  if (last == 0) return row == 0 ? PercentageText(info.get_synchronize_progress()) : "0";
  const vaulder_object_version_info& version = Version(row);
  if (version.version_id <= last) return "100";
  // Only the version directly after the last synchronized one can be in progress. The test for row
  // 0 also keeps Version(row - 1) within range.
  if (row == 0 || Version(row - 1).version_id != last) return "0";
  // The bytes held are the total less what is still to come, and the loop takes off the earlier
  // versions. With sizes 100, 200, 300, 1000, 500 and 1100 bytes outstanding, 2100 - 1100 - 600
  // leaves 400 for the fourth version, which gives "40".
  int64_t downloaded =
      static_cast<int64_t>(info.get_versions_size() - info.get_unsynchronized_versions_size());
  for (int32_t earlier = 0; earlier < row; ++earlier) {
    downloaded -= static_cast<int64_t>(Version(earlier).size);
  }
  // An empty version has nothing to download, and the division below would be by zero.
  if (version.size == 0) return "100";
  const auto size = static_cast<int64_t>(version.size);
  // The two totals and the single sizes need not agree at each moment of a transfer, so the result
  // is kept between 0 and the version's size.
  downloaded = std::clamp<int64_t>(downloaded, 0, size);
  std::string text = PercentageText(static_cast<double>(downloaded) / static_cast<double>(size));
  // Very large sizes can become equal when converted to double: 2^53 of 2^53 + 1 bytes divides to
  // exactly 1.0. The integers decide whether the version is really complete.
  if (text == "100" && downloaded != size) text = "99";
  return text;
}

// Fills all cells from the current data, so it serves both for a new row in FillList() and for
// redrawing one after its description was edited.
void CDocVersionsDlg::SetVersionRow(QTreeWidgetItem* row, int32_t index) {
  vaulder_object_version_info& version = Version(index);
  VaulderDocumentVersionMetadata& metadata =
      VersionMetadata(version, "CDocVersionsDlg::SetVersionRow");
  row->setText(0, QString::number(version.version_id));
  row->setText(1, VersionText(vaulder_gui::DateTimeString(version.create_time)));
  row->setText(2, VersionText(version.create_username));
  row->setText(3, VersionText(VersionSizeText(version.size)));
  row->setText(4, VersionText(VersionSizeText(static_cast<uint64_t>(metadata.FileSize))));
  row->setText(5, VersionText(VersionDescriptionText(metadata.GetLeadingString())));
  row->setText(6, version.kind != 0 ? QStringLiteral("Delta") : QStringLiteral("Full"));
  // The upload share comes before the slash and the download share after it, for example "100 /
  // 40".
  row->setText(7, VersionText((version.complete ? std::string("100")
                                                : PercentageText(version.upload_value)) +
                              " / " + DownText(index)));
}

// Computes the state of each command once and applies it to the buttons and, if a menu is given,
// to the actions carrying the same id.
void CDocVersionsDlg::EnableButtons(QMenu* menu) {
  const std::vector<int> rows = SelectedRows();
  const size_t n = rows.size();
  const int s = n > 0 ? rows.front() : -1;
  if (s >= VersionCount()) VAULDER_FATAL("CDocVersionsDlg::EnableButtons");
  const bool idle = IsIdle();
  // View, Export and Archive all need the content of exactly one version on this machine with no
  // transfer running; the last two also need the office policy.
  const bool view = n == 1 && IsLocal(s) && idle;
  const COfficeOptions& policy = params_.host->GetOfficeOptions();
  const uint64_t id = params_.info->get_object_id();
  // The last row is excluded because nothing after it could be dropped. It is the last row shown,
  // not the last version held, so after a staged rollback the new end of the list is excluded as
  // well.
  const bool rollback = !params_.read_only && Permissions() == kLevelManager && n == 1 &&
                        s != list_->topLevelItemCount() - 1 && !params_.host->IsBeingEdited(id) &&
                        idle;
  const std::pair<int, bool> states[] = {
      {kDetails, n == 1},
      {kView, view},
      {kExport, view && policy.AllowExport},
      {kArchive, view && policy.AllowArchive},
      {kCompare, n == 2 && IsLocal(rows[0]) && IsLocal(rows[1]) && idle},
      {kRollback, rollback}};
  for (auto [command, enabled] : states) {
    Button(command)->setEnabled(enabled);
    if (menu == nullptr) continue;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator() && action->data().toInt() == command) action->setEnabled(enabled);
    }
  }
}

// The menu is built anew for each click and takes its states from EnableButtons() before it opens,
// so it can offer nothing that the buttons refuse.
void CDocVersionsDlg::ShowContextMenu(const QPoint& at) {
  QMenu menu(this);
  auto add = [&menu](int id, const char* text) {
    menu.addAction(QString::fromLatin1(text))->setData(id);
  };
  add(kDetails, "&Details...");
  menu.addSeparator();
  add(kView, "&View");
  menu.addSeparator();
  add(kExport, "&Export...");
  add(kArchive, "&Archive...");
  menu.addSeparator();
  add(kCompare, "&Compare");
  menu.addSeparator();
  add(kRollback, "&Rollback");
  EnableButtons(&menu);
  QAction* chosen = RunMenu(menu, at);
  // Closing the menu without a choice gives nullptr. The enabled test matters when RunMenu()
  // returns an action that was not picked by a real click.
  if (chosen == nullptr || !chosen->isEnabled()) return;
  switch (chosen->data().toInt()) {
    case kDetails:
      OnProperties();
      break;
    case kView:
      OnView();
      break;
    case kExport:
      OnExport();
      break;
    case kArchive:
      OnArchive();
      break;
    case kCompare:
      OnCompare();
      break;
    case kRollback:
      OnRollback();
      break;
    default:
      break;
  }
}

void CDocVersionsDlg::OnProperties() {
  const std::vector<int> rows = SelectedRows();
  // A double click ends up here too, so the selection may be empty.
  if (rows.empty()) return;
  const int row = rows.front();
  vaulder_object_version_info& version = Version(row);
  // Editing the wrong version's description would go unnoticed, so a row whose stored id differs
  // from its version stops the program.
  if (list_->topLevelItem(row)->data(0, Qt::UserRole).toUInt() != version.version_id) {
    VAULDER_FATAL("CDocVersionsDlg::OnProperties");
  }
  const uint32_t permissions = Permissions();
  // A manager may edit any description, an author only those of versions created under the current
  // user's name, a reader none.
  const bool may_edit = permissions == kLevelManager ||
                        (permissions == kLevelAuthor &&
                         version.create_username == params_.host->GetCurrentUserName());
  const bool read_only = params_.read_only || !IsIdle() || !may_edit;
  // Taken before the dialog runs, because typing in it marks this page as modified at once.
  const bool was_modified = IsModified();
  CVersionPropertiesDlg dialog(*this, row, params_, read_only);
  const int result = RunChild(dialog);
  if (result == 1) {
    auto& changed = params_.changed_versions;
    // A version edited twice is still reported once.
    if (std::find(changed.begin(), changed.end(), version.version_id) == changed.end()) {
      changed.push_back(version.version_id);
    }
    SetVersionRow(list_->topLevelItem(row), row);
    SetModified();
  } else if (result == 2) {
    // A cancelled edit gives back the flag as it was before, so changes made earlier on the page
    // still count. Any result other than 1 or 2 leaves page and parameters alone.
    if (!IsSuppressed()) SetModifiedFlag(was_modified);
  }
}

bool CDocVersionsDlg::WriteVersionFile(uint32_t version_id, std::string& path, bool no_warning) {
  const auto found = files_.find(version_id);
  // A remembered copy is reused only while it is still on disk; otherwise the version is written
  // again and the entry replaced.
  if (found != files_.end() && VersionFileExists(found->second)) {
    path = found->second;
    return true;
  }
  // Comes after the reuse check, so opening the same copy again does not repeat the warning.
  if (!no_warning) params_.host->ShowViewWarning(this);
  const VaulderDocument& header = PageHeader(*params_.info, "CDocVersionsDlg::WriteVersionFile");
  const std::string name = header.GetBaseName() + " (version " + std::to_string(version_id) + ")." +
                           header.GetExtension();
  // The document's name comes from another member: it must stay one file name in the
  // temporary folder.
  if (!IsOnePathElement(name)) {
    vaulder::WriteLogLine("CDocVersionsDlg::WriteVersionFile: refused the file name of version " +
                          std::to_string(version_id));
    ShowPageMessage(this,
                    QStringLiteral("The document name cannot be used as a file name, so this "
                                   "version cannot be written to disk."),
                    QMessageBox::Warning);
    return false;
  }
  const std::string target = params_.host->CreateTempFileName(name);
  const PropertyPageHost::WriteResult result =
      params_.host->WriteVersionToDisk(params_.info->get_object_id(), version_id, target, this);
  if (result == PropertyPageHost::WriteResult::kWritten) {
    // A copy that cannot be made read-only is still used; the failure is only logged.
    if (!vaulder::SetFileReadOnly(target, true)) {
      vaulder::WriteLogLine("CDocVersionsDlg::WriteVersionFile: could not make the copy read-only");
    }
    // From here on the copy belongs to the page, and DeleteVersionFiles() will find it when the
    // page closes.
    files_[version_id] = target;
    path = target;
    return true;
  }
  int32_t index = -1;
  for (int32_t i = 0; i < VersionCount(); ++i) {
    if (Version(i).version_id == version_id) index = i;
  }
  // The message fits only when the content is not held. A cancel was the user's own choice, and a
  // failed write of a version that is held gets no message here.
  if (result != PropertyPageHost::WriteResult::kCancelled && (index < 0 || !IsLocal(index))) {
    ShowPageMessage(this, QStringLiteral("This version needs to be downloaded."),
                    QMessageBox::Information);
  }
  return false;
}

void CDocVersionsDlg::OnView() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  std::string path;
  // No message is needed, since WriteVersionFile() has already told the user what it wants told.
  if (!WriteVersionFile(Version(rows.front()).version_id, path, false)) return;
  vaulder_gui::WaitCursor wait;
  const std::string name = PageHeader(*params_.info, "CDocVersionsDlg::OnView").GetLeadingString();
  const bool trusted = params_.host->GetUserOptions().IsExtensionTrusted(name);
  // Repeated for a reused copy, whose mode may have changed since it was written.
  if (!vaulder::SetFileReadOnly(path, true)) {
    vaulder::WriteLogLine("CDocVersionsDlg::OnView: could not make the copy read-only");
  }
  params_.host->LaunchNativeApp(path, !trusted, this, [this](const QString& why) {
    ShowPageMessage(this,
                    QStringLiteral("Unable to launch native application.\nIf you already have "
                                   "the file open, use it, or close it and try again.\n\n"
                                   "Reason: %1.")
                        .arg(why),
                    QMessageBox::Warning);
  });
}

void CDocVersionsDlg::OnCompare() {
  const std::vector<int> rows = SelectedRows();
  // Checked again here because, unlike the other handlers, this one needs two rows and the content
  // of both.
  if (rows.size() != 2 || !IsLocal(rows[0]) || !IsLocal(rows[1])) return;
  const uint32_t older = Version(rows[0]).version_id;
  const uint32_t newer = Version(rows[1]).version_id;
  std::string older_path;
  std::string newer_path;
  if (!WriteVersionFile(older, older_path, false)) return;
  // Passing true here means that one comparison warns at most once, although it may write two
  // copies.
  if (!WriteVersionFile(newer, newer_path, true)) return;
  const VaulderDocument& header = PageHeader(*params_.info, "CDocVersionsDlg::OnCompare");
  const std::string name = header.GetBaseName() + " (version " + std::to_string(older) +
                           " to version " + std::to_string(newer) + ")." + header.GetExtension();
  if (!IsOnePathElement(name)) return;  // the copies' names passed the same check
  params_.host->ShowDifferences(older_path, newer_path, params_.host->CreateTempFileName(name),
                                this);
}

void CDocVersionsDlg::OnExport() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  params_.host->ExportDocument(params_.info->get_object_id(), Version(rows.front()).version_id,
                               this);
}

void CDocVersionsDlg::OnArchive() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  // The host takes a list of document and version pairs; the page passes just one.
  params_.host->ArchiveDocuments(
      {{params_.info->get_object_id(), Version(rows.front()).version_id}}, this);
}

void CDocVersionsDlg::OnRollback() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  const int row = rows.front();
  // The command needs a following row, because the rollback is recorded as the first version to
  // drop.
  if (row >= list_->topLevelItemCount() - 1) return;
  // Tests one bit of the raw word, without the mapping to a level that the button's state goes
  // through.
  if ((params_.info->get_current_user_permissions() & kRollbackRight) == 0) return;
  // The file on disk for editing would no longer match its document.
  if (params_.host->IsBeingEdited(params_.info->get_object_id())) return;
  if (vaulder_gui::MessageBoxes().Show(
          this, QStringLiteral("Vaulder"),
          QStringLiteral("If you choose to continue, the information in all versions after the "
                         "selected version will be lost.\n\nDo you wish to rollback to the "
                         "selected version?"),
          QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  // Read before FillList() changes rows and selection. With ids 1, 2, 3 and row 1 selected this
  // becomes 3; a later rollback from row 0 lowers it to 2.
  params_.rollback_version = Version(row + 1).version_id;
  SetModified();
  FillList();
}

// First asks about all copies and only then hands them over, so a cancel at any of them returns
// with nothing deleted and the map intact.
bool CDocVersionsDlg::DeleteVersionFiles() {
  std::vector<std::string> collected;
  for (const auto& [id, path] : files_) {
    if (!VersionFileExists(path)) continue;
    const int answer = params_.host->CanOpenFile(
        path, "It must be closed in order to securely delete the file.", this);
    // A negative answer stops the closing, a positive one adds the copy to the hand-over, and 0
    // leaves this copy out while the closing goes on.
    if (answer < 0) return false;
    if (answer > 0) collected.push_back(path);
  }
  if (!collected.empty()) params_.host->SecureDeleteFiles(collected);
  files_.clear();
  return true;
}

void CDocVersionsDlg::SaveLayout() {
  SavePlacement(vaulder_gui::kDialogSettingsSection, kVersionsPlacement);
  vaulder_gui::SaveListColumnWidths(static_cast<vaulder_gui::CszListCtrl&>(*list_),
                                    vaulder_gui::kDialogSettingsSection, kVersionsColumns);
}

void CDocVersionsDlg::accept() {
  // Runs first, because a cancel here must leave the page open with its layout not yet saved.
  if (!DeleteVersionFiles()) return;
  SaveLayout();
  done(1);
}

void CDocVersionsDlg::reject() {
  // Asked before the copies are touched: a user who decides to stay still has them.
  if (!ConfirmDiscard()) return;
  if (!DeleteVersionFiles()) return;
  SaveLayout();
  done(2);
}

}  // namespace vaulder_app
