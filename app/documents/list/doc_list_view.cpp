/*
 * Shows documents as rows of a list, each row found again by the object id stored as its user
 * data. Initialize builds the columns and hooks the events, after which SetDocumentRow turns a
 * document's state into cells and writes them only when something differs. Painting stays off
 * after such a write until Redisplay or Clear turns it on. The cell images also carry state,
 * because the tooltip and the double click read them back. Mouse, key and menu events pass through
 * eventFilter, which runs the rename editor and the drag, and the results leave through the
 * callbacks in DocListActions.
 */
#include "app/documents/list/doc_list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/base/fatal_error.h"
#include "engine/base/number_format.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/path/folder_name_validator.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/shell_utilities.h"

namespace vaulder_app {

namespace {

using vaulder_gui::ColumnDescription;
using vaulder_gui::ColumnKind;

// The top bit of a row's tasks and notes values marks them unseen and the lower bits hold the
// state, so 0x80000003 is state 3, unseen.
constexpr uint32_t kUnseenBit = 0x80000000u;

// The column titles, one fixed table ending in an empty title.
constexpr const char* kTitles[] = {"Document Name",
                                   "Type",
                                   "Tasks",
                                   "Notes",
                                   "Flag",
                                   "Working File on Disk",
                                   "Unread Share List",
                                   "Locked By",
                                   "Total Size",
                                   "Download Size",
                                   "Upload",
                                   "Download",
                                   "Access Level",
                                   "Folder",
                                   "Last Modified",
                                   "Modified By",
                                   "Status",
                                   "Email Notify",
                                   "Timestamp",
                                   ""};
// Leaves out the empty end entry. The constructor checks that the title at this index is empty, so
// a new column needs both the table and this count changed.
constexpr int32_t kTitleCount = 19;

// The header images of the columns that show one (the roles' numbers).
int32_t HeaderImageRole(int32_t column) {
  switch (column) {
    case kDocColName:
      return 0;
    case kDocColTasks:
      return 1;
    case kDocColNotes:
      return 11;
    case kDocColFlag:
      return 16;
    case kDocColWorkFile:
      return 29;
    case kDocColShareList:
      return 49;
    case kDocColLockedBy:
      return 3;
    default:
      // A negative number means no header picture, and Initialize then adds none for the column.
      return -1;
  }
}

// The shape covers 1.5 to 14.5 in a 16 pixel square, which leaves room for the darker outline on
// each side.
QIcon DrawIcon(const QColor& fill, const QString& letter, bool round) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(fill.darker(160));
  painter.setBrush(fill);
  if (round) {
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  } else {
    painter.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
  }
  if (!letter.isEmpty()) {
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    // The letter's colour follows the fill's lightness to stay readable: (235, 235, 245) has
    // lightness 240 and gets black, (200, 80, 60) has 130 and gets white.
    painter.setPen(fill.lightness() > 150 ? Qt::black : Qt::white);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
  }
  return QIcon(pixmap);
}

QIcon DrawFlag(const QColor& colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QColor(60, 60, 60));
  painter.drawLine(3, 2, 3, 14);
  painter.setBrush(colour);
  painter.drawRect(4, 2, 9, 6);
  return QIcon(pixmap);
}

std::string LowerAscii(std::string text) {
  // The cast is needed because tolower is undefined for a negative char, which bytes above 127 can
  // be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The extension of a name: the text after its last dot, empty without one or when the dot
// is the last character.
std::string ExtensionOf(const std::string& name) {
  // Only the last dot counts: "a.tar.gz" gives "gz", and ".profile" gives "profile".
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return std::string();
  return name.substr(dot + 1);
}

// Compares progress in whole thousandths, cutting off the rest: 0.5001 and 0.5009 both become 500
// and count as equal, so a tiny step does not cause a row to be rewritten. The value -1 becomes
// -1000 and stays distinct from 0.
bool SameProgress(double a, double b) {
  return static_cast<int64_t>(a * 1000) == static_cast<int64_t>(b * 1000);
}

// The KB figure is cut, not rounded: 1023 shows as "1023 bytes" and 2047 as "1 KB".
std::string SizeLine(const char* title, int64_t size) {
  if (size < 1024) return std::string(title) + ": " + vaulder::Int64ToString(size) + " bytes";
  return std::string(title) + ": " + vaulder::Int64ToString(size / 1024) + " KB";
}

// The values one document's row shows.
struct RowCells {
  std::string texts[kTitleCount];
  // Has no initial value here; SetDocumentRow fills it with -1, meaning no image, before setting
  // any entry.
  int32_t images[kTitleCount];
  int64_t total_size = 0;
  int64_t download_size = -1;
  // The first value is the fraction uploaded and the second the part of it that was resumed. -1
  // means there is nothing to show, as it does for the download.
  double upload[2] = {-1, -1};
  double download = -1;
  int64_t modified = 0;
  int64_t timestamp = 0;
  bool bold = false;
};

}  // namespace

// Draws a picture on first request and keeps it by number, so later calls return the kept icon. An
// unknown number gets an empty icon, which is kept too. The map is never deleted, so its icons are
// not destroyed during program exit. There is no lock, and pixmaps belong to the GUI thread, so
// call it only there.
QIcon DocListIcon(int32_t image) {
  static std::map<int32_t, QIcon>* cache = new std::map<int32_t, QIcon>();
  if (const auto found = cache->find(image); found != cache->end()) return found->second;
  QIcon icon;
  switch (image) {
    case 0:
      icon = DrawIcon(QColor(235, 235, 245), "D", false);
      break;
    case 1:
      icon = DrawIcon(QColor(120, 160, 220), "T", false);
      break;
    case 3:
      icon = DrawIcon(QColor(200, 170, 60), "L", true);
      break;
    case kDocImageLocked:
      icon = DrawIcon(QColor(200, 80, 60), "L", true);
      break;
    case kDocImageTasksUnseenOverdue:
      icon = DrawIcon(QColor(230, 60, 60), "!", false);
      break;
    case kDocImageTasksUnseen:
      icon = DrawIcon(QColor(60, 120, 230), "T", false);
      break;
    case 11:
      icon = DrawIcon(QColor(250, 230, 120), "N", false);
      break;
    case kDocImageNotesUnseen:
      icon = DrawIcon(QColor(240, 180, 0), "N", false);
      break;
    case kDocImageLockedHere:
      icon = DrawIcon(QColor(60, 170, 80), "L", true);
      break;
    case 16:
      icon = DrawFlag(QColor(180, 180, 180));
      break;
    case 23:
      icon = DrawFlag(QColor(220, 40, 40));
      break;
    case 24:
      icon = DrawFlag(QColor(50, 90, 220));
      break;
    case 25:
      icon = DrawFlag(QColor(250, 250, 250));
      break;
    case 26:
      icon = DrawFlag(QColor(40, 170, 60));
      break;
    case 27:
      icon = DrawFlag(QColor(240, 210, 30));
      break;
    case 29:
      icon = DrawIcon(QColor(170, 170, 190), "W", false);
      break;
    case kDocImageWorkFile:
      icon = DrawIcon(QColor(110, 110, 200), "W", false);
      break;
    case kDocImageDownloading:
      icon = DrawIcon(QColor(60, 150, 230), "v", true);
      break;
    case kDocImageNotLocal:
      icon = DrawIcon(QColor(170, 200, 230), "v", true);
      break;
    case kDocImageUploading:
      icon = DrawIcon(QColor(60, 180, 120), "^", true);
      break;
    case kDocImageIncomplete:
      icon = DrawIcon(QColor(230, 150, 60), "?", true);
      break;
    case kDocImageNotes:
      icon = DrawIcon(QColor(250, 230, 120), "N", false);
      break;
    case kDocImageTasksOverdue:
      icon = DrawIcon(QColor(230, 120, 120), "!", false);
      break;
    case kDocImageTasks:
      icon = DrawIcon(QColor(150, 180, 230), "T", false);
      break;
    case 49:
      icon = DrawIcon(QColor(170, 190, 170), "S", false);
      break;
    case kDocImageShareList:
      icon = DrawIcon(QColor(60, 160, 90), "S", false);
      break;
    default:
      break;
  }
  (*cache)[image] = icon;
  return icon;
}

// Formats a fraction to one decimal without claiming completion too early: 0.9996 would round to
// "100.0%", so a fraction below 1.0 that rounds that far is shown as "99.9%".
std::string DocPercentText(double fraction) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%0.1f%%", std::fabs(fraction) * 100.0);
  std::string text = buffer;
  if (text == "100.0%" && fraction < 1.0) text = "99.9%";
  return text;
}

// Prefers the description found for the extension. When none is found or it is empty, the
// extension in capitals is used, so "plan.xyz" becomes "XYZ File". A name without an extension is
// just "File".
std::string DocTypeText(const std::string& name) {
  const std::string extension = ExtensionOf(name);
  if (extension.empty()) return "File";
  QString description;
  if (vaulder_gui::GetFileTypeDescription(QString::fromStdString(extension), description) &&
      !description.isEmpty()) {
    return description.toStdString();
  }
  std::string upper = extension;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper + " File";
}

CDocListView::CDocListView(QWidget* parent) : vaulder_gui::CCipherListView(parent) {
  if (kTitles[kTitleCount][0] != '\0') VAULDER_FATAL("CDocListView::CDocListView");
  // A missing entry, or any text other than exactly "true", leaves the timestamp column off.
  // ColumnCount and the row code both follow this flag, so it has to be set before Initialize
  // builds the columns.
  const auto value = vaulder_gui::ApplicationProfile().GetProfileString("Main Window Settings",
                                                                        "Show Timestamp Column");
  show_timestamp_ = value && *value == "true";
}

CDocListView::~CDocListView() {
  // Without Initialize there are no columns whose settings could be saved and no lookup to take
  // back.
  if (!initialized_) return;
  List()->SaveColumnSettings(kSettingsSection, kSettingsEntry);
  // The base's destruction still lays the list out, after this view's images are gone.
  List()->SetImageLists(nullptr, nullptr);
  // The lookup set in Initialize captures this view. It is replaced by one that captures nothing,
  // so that the base's destruction cannot call into members that are already gone.
  List()->Cells().SetIconLookup([](int32_t) { return QIcon(); });
}

// The timestamp is the last title in the table, so leaving it out shortens the count without
// moving the index of another column.
int32_t CDocListView::ColumnCount() const {
  return show_timestamp_ ? kTitleCount : kTitleCount - 1;
}

void CDocListView::Initialize(DocListActions actions) {
  actions_ = std::move(actions);
  // A second call only replaces the actions. Running the rest again would connect the signals
  // twice, and each double click would then run its action twice.
  if (initialized_) return;
  initialized_ = true;
  OnInitialUpdate();
  vaulder_gui::CCipherListCtrl* list = List();
  // The header's pictures are added after the shared icons; the cells' come by number.
  header_images_.assign(kTitleCount, -1);
  std::vector<ColumnDescription> columns;
  for (int32_t c = 0; c < ColumnCount(); ++c) {
    ColumnDescription column;
    column.title = kTitles[c];
    const int32_t role = HeaderImageRole(c);
    if (role >= 0) {
      header_images_[static_cast<size_t>(c)] = images_.Add(DocListIcon(role));
      column.image = header_images_[static_cast<size_t>(c)];
    }
    // On by default; the switch below turns it off for the sizes, the two progress columns and the
    // modified date.
    column.resort_on_change = true;
    switch (c) {
      case kDocColName:
        column.width = 150;
        break;
      case kDocColType:
        column.width = 95;
        break;
      case kDocColTasks:
      case kDocColNotes:
      case kDocColFlag:
      case kDocColWorkFile:
      case kDocColShareList:
        // The title text is cleared because the picture stands for it in the header. The kTitles
        // entry itself stays.
        column.kind = ColumnKind::kImage;
        column.title.clear();
        break;
      case kDocColLockedBy:
        column.width = 90;
        break;
      case kDocColTotalSize:
        column.kind = ColumnKind::kSize;
        column.width = 80;
        column.resort_on_change = false;
        break;
      case kDocColDownloadSize:
        column.kind = ColumnKind::kSize;
        column.width = 85;
        column.resort_on_change = false;
        break;
      case kDocColUpload:
      case kDocColDownload:
        column.kind = ColumnKind::kProgress;
        column.width = 60;
        column.resort_on_change = false;
        break;
      case kDocColAccessLevel:
        column.width = 80;
        break;
      case kDocColFolder:
        column.width = 95;
        break;
      case kDocColLastModified:
        column.kind = ColumnKind::kDateTime;
        column.width = 140;
        column.resort_on_change = false;
        break;
      case kDocColModifiedBy:
        column.width = 80;
        break;
      case kDocColStatus:
        column.width = 55;
        break;
      case kDocColEmailNotify:
        column.width = 70;
        break;
      case kDocColTimestamp:
        column.kind = ColumnKind::kInteger;
        column.width = 85;
        break;
      default:
        break;
    }
    columns.push_back(column);
  }
  // The header's image size sets the image columns' widths: the lists come first.
  list->SetImageLists(&images_, &images_);
  list->InitColumns(kDocColName, columns, kDocColName, true);
  // Two ranges of numbers share this lookup. From kDocImageFileTypeBase up, the number less that
  // base is an index into images_, matching what FileIcon adds; lower numbers are the drawn icons
  // of DocListIcon.
  list->Cells().SetIconLookup([this](int32_t image) {
    if (image >= kDocImageFileTypeBase) return images_.GetIcon(image - kDocImageFileTypeBase);
    return DocListIcon(image);
  });
  // Reads the section and entry that the destructor saves to, so the two calls must keep using the
  // same pair.
  list->LoadColumnSettings(kSettingsSection, kSettingsEntry);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Qt's own in-place editing is off because renaming uses the separate editor that BeginLabelEdit
  // creates.
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Both filters are needed: key events arrive at the list itself, mouse events at its viewport.
  list->installEventFilter(this);
  list->viewport()->installEventFilter(this);
  QObject::connect(list, &QAbstractItemView::doubleClicked, this,
                   [this](const QModelIndex& index) { DoubleClick(index.row(), index.column()); });
  // The action is looked up when the signal fires, so actions replaced by a later Initialize take
  // effect without a new connection.
  QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (actions_.selection_changed) actions_.selection_changed();
  });
}

// Asks for the icon with a made-up name such as "file.pdf", so only the extension matters and
// names sharing one ask for the same icon. Without an extension an empty name is passed. The base
// added here is taken off again by the icon lookup.
int32_t CDocListView::FileIcon(const std::string& name) {
  const std::string extension = ExtensionOf(name);
  const QString file = extension.empty() ? QString() : "file." + QString::fromStdString(extension);
  return kDocImageFileTypeBase + images_.GetFileIconIndex(file, true, false);
}

void CDocListView::SetRows(const std::vector<int64_t>& ids) { SetRowsUserData(ids); }

void CDocListView::Clear() {
  // An open editor belongs to a row that is about to go, so it is closed first, without proposing
  // its text as a new name.
  if (editor_ != nullptr) EndLabelEdit(false);
  List()->Cells().InitRows(0);
  // A fill left unfinished (another fill or the session's end took over) must not leave the
  // list frozen on its old rows.
  List()->setUpdatesEnabled(true);
}

// Works out the full set of wanted cells, compares it with what the row shows, and returns without
// touching the list if they agree. Otherwise the whole row is written, after being added if the id
// is new. A write leaves painting off, so a run of calls must be followed by Redisplay, or by
// Clear.
void CDocListView::SetDocumentRow(const DocumentRow& row) {
  vaulder_gui::CipherListModel& cells = List()->Cells();
  const int64_t id = static_cast<int64_t>(row.object_id);
  int32_t index = cells.FindRowByUserData(id);
  const bool is_new = index < 0;

  RowCells want;
  std::fill(std::begin(want.images), std::end(want.images), -1);
  want.texts[kDocColName] = row.name;
  want.images[kDocColName] = FileIcon(row.name);
  want.texts[kDocColType] = DocTypeText(row.name);
  const uint32_t tasks = row.tasks & ~kUnseenBit;
  const bool tasks_unseen = (row.tasks & kUnseenBit) != 0;
  // States 1 and 2 share a picture and 3 is the overdue one. Any other state shows none, even with
  // the unseen bit: 0x80000000 masks to 0 and leaves the cell at -1.
  if (tasks == 1 || tasks == 2) {
    want.images[kDocColTasks] = tasks_unseen ? kDocImageTasksUnseen : kDocImageTasks;
  } else if (tasks == 3) {
    want.images[kDocColTasks] = tasks_unseen ? kDocImageTasksUnseenOverdue : kDocImageTasksOverdue;
  }
  // Only state 1 shows a notes picture; the unseen bit then chooses which one.
  if ((row.notes & ~kUnseenBit) == 1) {
    want.images[kDocColNotes] =
        (row.notes & kUnseenBit) != 0 ? kDocImageNotesUnseen : kDocImageNotes;
  }
  // Flags 1 to 5 map to consecutive images, so flag 3 is kDocImageFlagFirst + 2. A value outside
  // that range shows no flag.
  if (row.flag >= 1 && row.flag <= 5) want.images[kDocColFlag] = kDocImageFlagFirst + row.flag - 1;
  if (row.has_work) want.images[kDocColWorkFile] = kDocImageWorkFile;
  if (row.share_list_unseen) want.images[kDocColShareList] = kDocImageShareList;
  if (row.locked)
    want.images[kDocColLockedBy] = row.locked_locally ? kDocImageLockedHere : kDocImageLocked;
  want.texts[kDocColLockedBy] = row.lock_holder;
  // The upload's picture sits in the total size column, as progress cells are given no image.
  // Progress must be above 0, so -1 and 0 do not count as uploading, while exactly 1 still does.
  // An upload in progress takes precedence over the incomplete mark.
  if (row.upload_progress[0] > 0 && row.upload_progress[0] <= 1) {
    want.images[kDocColTotalSize] = kDocImageUploading;
  } else if (row.incomplete) {
    want.images[kDocColTotalSize] = kDocImageIncomplete;
  }
  // The same pattern for the download: a running one hides the picture for a document that is not
  // local.
  if (row.download_progress > 0 && row.download_progress <= 1) {
    want.images[kDocColDownloadSize] = kDocImageDownloading;
  } else if (row.not_local) {
    want.images[kDocColDownloadSize] = kDocImageNotLocal;
  }
  want.total_size = static_cast<int64_t>(row.size);
  // Zero becomes -1, the value for no download size. The tooltip leaves out its download lines for
  // it.
  want.download_size = row.not_local_size == 0 ? -1 : static_cast<int64_t>(row.not_local_size);
  want.upload[0] = row.upload_progress[0];
  want.upload[1] = row.upload_progress[1];
  want.download = row.download_progress;
  want.texts[kDocColAccessLevel] = row.access;
  want.texts[kDocColFolder] = vaulder_gui::ShownFolderPath(row.folders);
  want.modified = row.modify_time;
  want.texts[kDocColModifiedBy] = row.modifier;
  want.texts[kDocColStatus] = row.status;
  want.texts[kDocColEmailNotify] = row.email_notify ? "On" : "Off";
  want.timestamp = row.timestamp;
  want.bold = row.version_unread;

  const int32_t count = ColumnCount();
  // Names the columns whose cells hold text. The comparison and the writing below both use this
  // list, so a text column missing from it would be neither compared nor written.
  const auto is_text = [](int32_t c) {
    return c == kDocColName || c == kDocColType || c == kDocColLockedBy ||
           c == kDocColAccessLevel || c == kDocColFolder || c == kDocColModifiedBy ||
           c == kDocColStatus || c == kDocColEmailNotify;
  };
  if (!is_new) {
    bool same = cells.GetRowBold(index) == want.bold;
    // Stops at the first difference. Progress columns are skipped here, having neither image nor
    // text, and are compared further down together with the sizes and the date.
    for (int32_t c = 0; same && c < count; ++c) {
      if (cells.Kind(c) != ColumnKind::kProgress &&
          cells.GetItemImage(index, c) != want.images[c]) {
        same = false;
      } else if (is_text(c)) {
        same = cells.GetItemText(index, c) == want.texts[c];
      }
    }
    if (same) {
      same = cells.GetItemSize(index, kDocColTotalSize) == want.total_size &&
             cells.GetItemSize(index, kDocColDownloadSize) == want.download_size &&
             cells.GetItemDate(index, kDocColLastModified) == want.modified;
      const auto upload = cells.GetItemProgress(index, kDocColUpload);
      const auto download = cells.GetItemProgress(index, kDocColDownload);
      // The download's second value is written as -1 below, so it is compared with -1 here. If the
      // two disagreed, the row would look changed on every call.
      same = same && SameProgress(upload.first, want.upload[0]) &&
             SameProgress(upload.second, want.upload[1]) &&
             SameProgress(download.first, want.download) && SameProgress(download.second, -1);
      // Without the timestamp column there is no such cell to read, so a changed timestamp alone
      // does not cause a write.
      if (show_timestamp_) {
        same = same && cells.GetItemInteger(index, kDocColTimestamp) == want.timestamp;
      }
    }
    // Returning here leaves painting as it was and does not count the row as written.
    if (same) return;
  } else {
    index = cells.AddRow();
    // The id must be stored straight away: it is how the next call finds this row, and without it
    // the same document would be added again.
    cells.SetRowUserData(index, id);
  }
  ++rows_written_;
  // Painting stays off on return, so that filling many rows does not repaint for each one.
  // Redisplay turns it on again.
  List()->setUpdatesEnabled(false);
  cells.SetRowBold(index, want.bold, false);
  for (int32_t c = 0; c < count; ++c) {
    if (cells.Kind(c) != ColumnKind::kProgress) cells.SetImage(index, c, want.images[c], false);
    if (is_text(c)) cells.SetText(index, c, want.texts[c], false);
  }
  cells.SetSize(index, kDocColTotalSize, want.total_size, false);
  cells.SetSize(index, kDocColDownloadSize, want.download_size, false);
  cells.SetProgress(index, kDocColUpload, want.upload[0], want.upload[1], false);
  cells.SetProgress(index, kDocColDownload, want.download, -1, false);
  cells.SetDate(index, kDocColLastModified, want.modified, false);
  if (show_timestamp_) cells.SetInteger(index, kDocColTimestamp, want.timestamp, false);
}

bool CDocListView::HasRow(int64_t object_id) {
  return List()->Cells().FindRowByUserData(object_id) >= 0;
}

void CDocListView::DeleteRow(int64_t object_id) {
  const int32_t index = List()->Cells().FindRowByUserData(object_id);
  // An id without a row is ignored.
  if (index >= 0) List()->Cells().DeleteRow(index);
}

int CDocListView::RowCount() { return List()->Cells().RowCount(); }

// Returns the ids in row order from the top. KeyboardMenuPoint relies on this when it takes the
// first id as the uppermost selected row.
std::vector<int64_t> CDocListView::GetSelectedIds() {
  std::vector<int> rows;
  for (const QModelIndex& index : List()->selectionModel()->selectedRows()) {
    // A selected index past the model's last row means the selection and the rows no longer agree,
    // and the program stops rather than read a row that is not there.
    if (index.row() >= List()->Cells().RowCount()) VAULDER_FATAL("CCipherListCtrl::GetRowUserData");
    rows.push_back(index.row());
  }
  // Qt does not promise selectedRows in row order, hence the sort before the rows become ids.
  std::sort(rows.begin(), rows.end());
  std::vector<int64_t> ids;
  ids.reserve(rows.size());
  for (const int row : rows) ids.push_back(List()->Cells().GetRowUserData(row));
  return ids;
}

// Ends a run of SetDocumentRow calls. Updates are turned on first, since a widget with updates
// disabled does not paint.
void CDocListView::Redisplay() {
  List()->setUpdatesEnabled(true);
  List()->Redisplay();
}

void CDocListView::EnsureVisible(int64_t object_id) {
  const int32_t index = List()->Cells().FindRowByUserData(object_id);
  if (index >= 0) List()->scrollTo(List()->Cells().index(index, 0));
}

void CDocListView::SelectOnly(int64_t object_id) {
  vaulder_gui::CCipherListCtrl* list = List();
  const int32_t row = list->Cells().FindRowByUserData(object_id);
  // An id that is not in the list leaves the present selection and focus alone.
  if (row < 0) return;
  const QModelIndex index = list->Cells().index(row, 0);
  // The row becomes the selection, the focus and the anchor of a Shift selection.
  list->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  list->scrollTo(index);
  list->setFocus();
}

// Builds the text from the row's cells, not from the document, so pictures and bold type are read
// back as state: bold means an unread version, and the unseen images mean unread notes or tasks. A
// change to the images that SetDocumentRow picks must be matched here. A negative row gives an
// empty text, and a row past the end stops the program.
void CDocListView::GetToolTipText(int row, int, QString& text) {
  text.clear();
  if (row < 0) return;
  const vaulder_gui::CipherListModel& cells = List()->Cells();
  if (row >= cells.RowCount()) VAULDER_FATAL("CDocListView::GetToolTipText");
  std::string out;
  const auto line = [&out](const std::string& title, const std::string& value) {
    out += title + ": " + value + "\n";
  };
  line(kTitles[kDocColName], cells.GetItemText(row, kDocColName));
  std::vector<std::string> unread;
  if (cells.GetRowBold(row)) unread.emplace_back("version(s)");
  if (cells.GetItemImage(row, kDocColShareList) == kDocImageShareList)
    unread.emplace_back("share list");
  if (cells.GetItemImage(row, kDocColNotes) == kDocImageNotesUnseen) unread.emplace_back("note(s)");
  const int32_t tasks_image = cells.GetItemImage(row, kDocColTasks);
  if (tasks_image == kDocImageTasksUnseen || tasks_image == kDocImageTasksUnseenOverdue) {
    unread.emplace_back("task(s)");
  }
  if (!unread.empty()) {
    out += "Unread: ";
    // Joins the parts with commas, for example "Unread: version(s), note(s)".
    for (size_t i = 0; i < unread.size(); ++i) out += (i > 0 ? ", " : "") + unread[i];
    out += "\n";
  }
  line(kTitles[kDocColType], cells.GetItemText(row, kDocColType));
  const int32_t lock_image = cells.GetItemImage(row, kDocColLockedBy);
  // SetDocumentRow sets an image in this column only for a locked document, so a negative one
  // means there is no lock.
  if (lock_image < 0) {
    line(kTitles[kDocColLockedBy], "(not locked)");
  } else {
    std::string holder = cells.GetItemText(row, kDocColLockedBy);
    const std::string user = actions_.current_user ? actions_.current_user() : std::string();
    // Only the current user's own lock is marked local or remote, with the names compared
    // regardless of case. Another holder's name is shown as it is. With no callback, or an empty
    // user name, no mark is added.
    if (!user.empty() && LowerAscii(holder) == LowerAscii(user)) {
      if (lock_image == kDocImageLockedHere) {
        holder += " (local)";
      } else if (lock_image == kDocImageLocked) {
        holder += " (remote)";
      } else {
        VAULDER_FATAL("CDocListView::GetToolTipText");
      }
    }
    line(kTitles[kDocColLockedBy], holder);
  }
  out += SizeLine(kTitles[kDocColTotalSize], cells.GetItemSize(row, kDocColTotalSize)) + "\n";
  const int64_t download_size = cells.GetItemSize(row, kDocColDownloadSize);
  // A size of -1 skips the progress line as well, even if the cell holds a progress value.
  if (download_size > 0) {
    out += SizeLine(kTitles[kDocColDownloadSize], download_size) + "\n";
    const double download = cells.GetItemProgress(row, kDocColDownload).first;
    if (download != -1) line(kTitles[kDocColDownload], DocPercentText(download));
  }
  const auto upload = cells.GetItemProgress(row, kDocColUpload);
  if (upload.first != -1) {
    std::string value = DocPercentText(upload.first);
    // The resumed part is added only when there is one: 0.5 with 0.2 gives "50.0% (20.0%
    // resumed)", while a second value of 0 or -1 gives just "50.0%".
    if (upload.second != -1 && upload.second != 0) {
      value += " (" + DocPercentText(upload.second) + " resumed)";
    }
    line(kTitles[kDocColUpload], value);
  }
  line(kTitles[kDocColAccessLevel], cells.GetItemText(row, kDocColAccessLevel));
  line(kTitles[kDocColFolder], cells.GetItemText(row, kDocColFolder));
  line(kTitles[kDocColLastModified],
       vaulder_gui::DateTimeString(cells.GetItemDate(row, kDocColLastModified)));
  line(kTitles[kDocColModifiedBy], cells.GetItemText(row, kDocColModifiedBy));
  const std::string status = cells.GetItemText(row, kDocColStatus);
  if (!status.empty()) line(kTitles[kDocColStatus], status);
  line("Automatic Email Notification", cells.GetItemText(row, kDocColEmailNotify));
  if (show_timestamp_) {
    line(kTitles[kDocColTimestamp],
         vaulder::Int64ToString(cells.GetItemInteger(row, kDocColTimestamp)));
  }
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  text = QString::fromStdString(out);
}

// Records the row at the top of the viewport and the selected ids, for SetFilterStateData to
// restore. The top row is found by a hit test just inside the corner and is -1 when no row is
// there. The filter id is not set here, and it must be a document filter's id by the time the
// state is restored.
std::unique_ptr<DocFilterStateData> CDocListView::GetFilterStateData() {
  auto state = std::make_unique<DocFilterStateData>();
  const QModelIndex top = List()->indexAt(QPoint(1, 1));
  state->top_index = top.isValid() ? top.row() : -1;
  state->selected_ids = GetSelectedIds();
  return state;
}

// Restores a saved selection and scroll position. The rows must already be filled, because the ids
// are looked up among them and the saved top row is checked against their count.
void CDocListView::SetFilterStateData(const DocFilterStateData& state) {
  if (!IsDocumentFilterId(state.filter_id)) {
    VAULDER_FATAL_TEXT("CDocListView::SetFilterStateData", "mismatched filter and filter state");
  }
  vaulder_gui::CCipherListCtrl* list = List();
  vaulder_gui::CipherListModel& cells = list->Cells();
  const int32_t rows = cells.RowCount();
  // The selection first: making a row current scrolls to it, and the saved place wins.
  QItemSelectionModel* selection = list->selectionModel();
  selection->clearSelection();
  bool first = true;
  for (const int64_t id : state.selected_ids) {
    const int32_t row = cells.FindRowByUserData(id);
    // A document that has left the list since the state was saved is passed over.
    if (row < 0) continue;
    const QModelIndex index = cells.index(row, 0);
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The first id still present becomes the current row. NoUpdate keeps this from changing the
    // selection being built.
    if (first) selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    first = false;
  }
  // Row 0 and -1 need no scrolling here, and a saved row beyond the present end is ignored.
  if (state.top_index > 0 && state.top_index < rows) {
    // The row height and the scroll range are only right once the layout is up to date.
    list->LayoutNow();
    const int row_height = std::max(1, list->sizeHintForRow(0));
    const int per_page = std::max(1, list->viewport()->height() / row_height);
    // Scrolling to the last row of the page, not the first, puts the saved row at the top when the
    // list stands above it. With top row 40, a viewport of 400 and rows of 20, a page is 20 rows
    // and row 59 is brought into view, leaving 40 uppermost. In a list of 50 rows the target is
    // capped at 49.
    const int32_t last = std::min(state.top_index + per_page - 1, rows - 1);
    list->scrollTo(cells.index(last, 0), QAbstractItemView::EnsureVisible);
  }
}

// Chooses the action from the cell that was hit. A picture in the tasks, notes, flag, share list
// or lock column has its own action; an empty cell there, or another column, runs the ordinary
// double click. The action receives the document's id, not the row.
void CDocListView::DoubleClick(int row, int column) {
  vaulder_gui::CipherListModel& cells = List()->Cells();
  if (row < 0 || row >= cells.RowCount()) return;
  const int64_t id = cells.GetRowUserData(row);
  // The column's kind is tested before its image is read, since progress cells are not used for
  // images.
  const bool has_image = column >= 0 && column < cells.ColumnCount() &&
                         cells.Kind(column) != ColumnKind::kProgress &&
                         cells.GetItemImage(row, column) >= 0;
  const std::function<void(int64_t)>* action = &actions_.double_click;
  if (has_image) {
    switch (column) {
      case kDocColTasks:
        action = &actions_.click_tasks;
        break;
      case kDocColNotes:
        action = &actions_.click_notes;
        break;
      case kDocColFlag:
        action = &actions_.flag;
        break;
      case kDocColShareList:
        action = &actions_.click_share_list;
        break;
      case kDocColLockedBy:
        action = &actions_.lock_information;
        break;
      // Other columns may hold a picture too, such as the file icon beside the name, and keep the
      // ordinary action.
      default:
        break;
    }
  }
  // An action that was not supplied is skipped, as calling an empty std::function would throw.
  if (*action) (*action)(id);
}

// Opens an edit box over the current row's name. It returns false if one is already open, if there
// is no current row, or if either permission callback is missing or refuses.
bool CDocListView::BeginLabelEdit() {
  vaulder_gui::CCipherListCtrl* list = List();
  const QModelIndex current = list->currentIndex();
  if (editor_ != nullptr || !current.isValid()) return false;
  const int64_t id = list->Cells().GetRowUserData(current.row());
  if (!actions_.properties_enabled || !actions_.properties_enabled() || !actions_.may_rename ||
      !actions_.may_rename(id)) {
    return false;
  }
  // The id is kept, not the row, because rows may move or go while the box is open.
  editor_id_ = id;
  // The box is a child of the viewport because visualRect gives viewport coordinates.
  editor_ = new QLineEdit(list->viewport());
  editor_->setText(QString::fromStdString(list->Cells().GetItemText(current.row(), kDocColName)));
  editor_->setGeometry(list->visualRect(list->Cells().index(current.row(), kDocColName)));
  editor_->selectAll();
  // The filter must be in place before the box takes focus, as Enter, Escape and the loss of focus
  // are all handled in eventFilter.
  editor_->installEventFilter(this);
  editor_->show();
  editor_->setFocus();
  return true;
}

void CDocListView::EndLabelEdit(bool accept) {
  if (editor_ == nullptr) return;
  QLineEdit* editor = editor_;
  // Cleared before the box is touched. Hiding it takes its focus away, and the resulting event
  // could otherwise end the edit a second time; with a null pointer a nested call returns at once.
  editor_ = nullptr;
  const std::string text = editor->text().trimmed().toStdString();
  editor->removeEventFilter(this);
  editor->hide();
  // The call may come from the box's own key or focus event, so it must not be deleted until that
  // event has been handled.
  editor->deleteLater();
  List()->setFocus();
  // The list's own text never changes here: a new name is only proposed to the properties.
  if (!accept || text.empty()) return;
  // Permission is asked for again because it may have changed while the box was open.
  if (actions_.properties_enabled && actions_.properties_enabled() && actions_.open_properties) {
    actions_.open_properties(editor_id_, text);
  }
}

QCursor CDocListView::NoDropCursor() { return QCursor(Qt::ForbiddenCursor); }

// Starts a drag of the selected rows. The list takes the focus so that Escape reaches eventFilter,
// and the viewport grabs the mouse so that moves and the release keep arriving outside it. EndDrag
// undoes the grab.
void CDocListView::BeginDrag(const QPoint& global) {
  if (dragging_ || GetSelectedIds().empty()) return;
  List()->setFocus();
  dragging_ = true;
  List()->viewport()->setCursor(NoDropCursor());
  List()->viewport()->grabMouse();
  // Handles the starting point at once, so the cursor is right before the next move. This may
  // already end the drag here if the point lies outside the program's windows.
  DragMove(global);
}

void CDocListView::DragMove(const QPoint& global) {
  if (QApplication::topLevelAt(global) == nullptr && actions_.desktop_drag) {
    // Beyond this program's windows the desktop carries the drag on (the button is still
    // held), so that the window of another running instance can take it.
    const std::vector<int64_t> ids = GetSelectedIds();
    // The grab and the dragging state are given up before the callback runs, so it starts with the
    // mouse free. The ids were read beforehand.
    EndDrag();
    actions_.desktop_drag(ids);
    return;
  }
  std::vector<std::string> path;
  // Here the folder is asked for only to choose the cursor; Drop asks again at the point of
  // release.
  if (actions_.drop_folder && actions_.drop_folder(global, path)) {
    List()->viewport()->setCursor(Qt::ArrowCursor);
  } else {
    List()->viewport()->setCursor(NoDropCursor());
  }
}

void CDocListView::Drop(const QPoint& global) {
  std::vector<std::string> path;
  if (actions_.drop_folder && actions_.drop_folder(global, path)) {
    const std::vector<int64_t> ids = GetSelectedIds();
    // The drag is over before the move begins, so a dialog opened by the callback does not meet a
    // grabbed mouse.
    EndDrag();
    if (actions_.move_documents) actions_.move_documents(ids, path);
  } else {
    EndDrag();
  }
}

// Finds where a menu opened from the keyboard should appear, and returns false when nothing is
// selected. If the first selected row's first cell is fully in view, the point lies half a row
// height inside it: 10 pixels right and down for a height of 20. Otherwise it is the corner of the
// top visible row, or of the viewport if there is none.
bool CDocListView::KeyboardMenuPoint(QPoint& global) {
  vaulder_gui::CCipherListCtrl* list = List();
  const std::vector<int64_t> ids = GetSelectedIds();
  if (ids.empty()) return false;
  const int32_t row = list->Cells().FindRowByUserData(ids.front());
  if (row < 0) return false;
  const QRect rect = list->visualRect(list->Cells().index(row, 0));
  const QRect client = list->viewport()->rect();
  QPoint at;
  if (client.contains(rect)) {
    at = rect.topLeft() + QPoint(rect.height() / 2, rect.height() / 2);
  } else {
    const QModelIndex top = list->indexAt(QPoint(1, 1));
    at = top.isValid() ? list->visualRect(top).topLeft() : QPoint(0, 0);
  }
  global = list->viewport()->mapToGlobal(at);
  return true;
}

void CDocListView::EndDrag() {
  // May be called when no drag is running; the check keeps it from releasing a grab it does not
  // hold.
  if (!dragging_) return;
  dragging_ = false;
  List()->viewport()->releaseMouse();
  List()->viewport()->setCursor(Qt::ArrowCursor);
}

// Returning true keeps an event from its widget, false lets it through. The edit box is handled
// first, then the menu, the list's keys and the viewport's mouse events.
bool CDocListView::eventFilter(QObject* watched, QEvent* event) {
  if (editor_ != nullptr && watched == editor_) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Escape) {
        EndLabelEdit(false);
        return true;
      }
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        EndLabelEdit(true);
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Leaving the box accepts the text, as Enter does. The event is still passed on so that the
      // box can finish its own focus handling.
      EndLabelEdit(true);
    }
    return false;
  }
  vaulder_gui::CCipherListCtrl* list = List();
  if (list == nullptr) return false;
  if ((watched == list || watched == list->viewport()) && event->type() == QEvent::ContextMenu) {
    auto* menu = static_cast<QContextMenuEvent*>(event);
    // No menu opens during a drag, and without a callback the event goes its normal way.
    if (dragging_ || !actions_.context_menu) return false;
    if (menu->reason() == QContextMenuEvent::Mouse) {
      // Only a click on a row opens the menu, at the click.
      if (watched != list->viewport() || !list->indexAt(menu->pos()).isValid()) return true;
      actions_.context_menu(menu->globalPos());
      return true;
    }
    QPoint global;
    if (!KeyboardMenuPoint(global)) return false;
    actions_.context_menu(global);
    return true;
  }
  if (watched == list && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (dragging_) {
      // Every key is swallowed while dragging; Escape ends the drag with nothing moved.
      if (key->key() == Qt::Key_Escape) EndDrag();
      return true;
    }
    // F2 is consumed even when BeginLabelEdit refuses, so the list never sees it.
    if (key->key() == Qt::Key_F2) return BeginLabelEdit() || true;
    return false;
  }
  if (watched != list->viewport()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const QModelIndex index = list->indexAt(mouse->position().toPoint());
      // The filter runs before the list handles the press, so this tells whether the row was
      // selected before the click. A press on an unselected row selects it as usual and cannot
      // start a drag.
      press_on_selection_ = mouse->button() == Qt::LeftButton && index.isValid() &&
                            list->selectionModel()->isRowSelected(index.row(), QModelIndex());
      press_point_ = mouse->position().toPoint();
      return false;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (dragging_) {
        DragMove(mouse->globalPosition().toPoint());
        return true;
      }
      // The distance is the sum of both directions: with a limit of 10, a move of 6 across and 4
      // down starts the drag. Smaller movements are left to the list, so a shaky click stays a
      // click.
      if (press_on_selection_ && (mouse->buttons() & Qt::LeftButton) != 0 &&
          (mouse->position().toPoint() - press_point_).manhattanLength() >=
              QApplication::startDragDistance()) {
        press_on_selection_ = false;
        BeginDrag(mouse->globalPosition().toPoint());
        return true;
      }
      return false;
    }
    case QEvent::MouseButtonRelease: {
      // Cleared on any release, so a later move cannot start a drag from an old press.
      press_on_selection_ = false;
      if (!dragging_) return false;
      // The release that ends a drag is kept from the list, which would otherwise handle it as the
      // end of a click.
      Drop(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vaulder_app
