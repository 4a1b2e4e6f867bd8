/*
 * Shows the users of a user list as rows of a cipher list and keeps those rows current as presence
 * changes. Initialize builds the list and its columns first; SetRowIds then makes the rows and
 * SetRowFromUser fills them one by one. Rows are tied to users through row_ids_, so pushed
 * presence and a restored selection find their row by user name wherever sorting has put it.
 * Double clicks, selection changes and context menu requests go the other way, to the directory,
 * until Detach cuts that link.
 */
#include "app/users/user_dir_list_view.h"

#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <ctime>

#include "app/users/user_dir_interface.h"
#include "app/users/user_dir_seams.h"
#include "app/users/user_images.h"
#include "app/users/users_tree.h"
#include "engine/base/date_time_format.h"
#include "engine/base/fatal_error.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_trust_path.h"
#include "platform/clock.h"

namespace vaulder_app {
namespace {

using vaulder_gui::ColumnDescription;
using vaulder_gui::ColumnKind;

// Both Initialize and the destructor use this pair, to load and to save. Changing either string
// leaves a user's saved column layout behind under the old name.
constexpr char kSettingsSection[] = "UserDir Type Settings";
constexpr char kSettingsEntry[] = "User List";

// A person in grey with a presence disc at the lower right.
QIcon PresenceIcon(const QColor& disc) {
  // The pixmap is sized in device pixels, while the device pixel ratio keeps the drawing below in
  // a 16 by 16 space. At scale 1.5 it has 24 by 24 pixels, and the coordinates stay the same. The
  // ratio has to be set before the painter is opened.
  const qreal scale = UserImageScale();
  QPixmap pixmap(qRound(16 * scale), qRound(16 * scale));
  pixmap.setDevicePixelRatio(scale);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  DrawPersonImage(p, 0, QColor(120, 130, 145), 0.9, -1);
  p.setPen(QPen(disc.darker(170), 1));
  p.setBrush(disc);
  // The pen is 1 wide and centred on the edge, so a disc from 9.5 to 15.5 is painted up to 16,
  // just inside the image.
  p.drawEllipse(QRectF(9.5, 9.5, 6, 6));
  return QIcon(pixmap);
}

// Compares calendar fields in local time, not a 24 hour distance: 23:59 and 00:01 are two minutes
// apart but on different days. If a time cannot be converted the answer is false, which makes the
// tooltip use the longer form with the date.
bool SameLocalDay(int64_t a, int64_t b) {
  const time_t ta = static_cast<time_t>(a);
  const time_t tb = static_cast<time_t>(b);
  tm da{}, db{};
  if (localtime_r(&ta, &da) == nullptr || localtime_r(&tb, &db) == nullptr) return false;
  return da.tm_year == db.tm_year && da.tm_mon == db.tm_mon && da.tm_mday == db.tm_mday;
}

std::string TrustText(int32_t level) {
  switch (level) {
    case 1:
      return "Untrusted";
    case 2:
      return "Indirectly trusted";
    case 3:
      return "Fully trusted";
    default:
      return "Unknown";
  }
}

// The key is looked at before the level, so a fully trusted user (3) without a usable key gets the
// no-key image while TrustText still says "Fully trusted". Levels other than 2 and 3 share the
// untrusted image, even those whose text is "Unknown".
int32_t TrustCellImage(int32_t level, bool usable) {
  if (!usable) return kUserDirImageNoKey;
  switch (level) {
    case 3:
      return kUserDirImageFullyTrusted;
    case 2:
      return kUserDirImageIndirectlyTrusted;
    default:
      return kUserDirImageUntrusted;
  }
}

// Joins the section path from the outermost element inwards: "Sales" and "East" become Sales\East.
// An empty path gives an empty string, which the tooltip shows as "(none)".
std::string Workgroup(const vaulder_user& user) {
  const std::vector<std::string>& path = user.get_section_path();
  std::string out;
  for (const std::string& element : path) {
    if (!out.empty()) out += "\\";
    out += element;
  }
  return out;
}

}  // namespace

// The connected flag wins over the text, so a status left over from an earlier connection still
// gives the offline image. Comparison is exact, case and blanks included: "online" or an empty
// text of a connected user falls through to the other-status image.
int32_t UserStatusImage(const std::string& status_text, bool connected) {
  if (!connected) return kUserDirImageOffline;
  if (status_text == "Online") return kUserDirImageOnline;
  if (status_text == "Be Right Back" || status_text == "Away" || status_text == "Out To Lunch") {
    return kUserDirImageAway;
  }
  if (status_text == "Logging In" || status_text == "Busy" || status_text == "On The Phone") {
    return kUserDirImageBusy;
  }
  return kUserDirImageOtherStatus;
}

QIcon UserDirIcon(int32_t image) {
  switch (image) {
    case kUserDirImageFullyTrusted:
      return QIcon(UserImage(kImageFullyTrusted));
    case kUserDirImageIndirectlyTrusted:
      return QIcon(UserImage(kImageIndirectlyTrusted));
    case kUserDirImageUntrusted:
      return QIcon(UserImage(kImageUntrusted));
    case kUserDirImageNoKey:
      return QIcon(UserImage(kImageNoKey));
    // The presence icons are drawn once, on first use, and then shared. They cannot be
    // namespace-level constants, because a QPixmap needs the running application object.
    case kUserDirImageOnline: {
      static const QIcon icon = PresenceIcon(QColor(46, 170, 70));
      return icon;
    }
    case kUserDirImageOffline: {
      static const QIcon icon = PresenceIcon(QColor(200, 200, 200));
      return icon;
    }
    case kUserDirImageAway: {
      static const QIcon icon = PresenceIcon(QColor(240, 190, 40));
      return icon;
    }
    case kUserDirImageBusy: {
      static const QIcon icon = PresenceIcon(QColor(215, 50, 45));
      return icon;
    }
    case kUserDirImageOtherStatus: {
      static const QIcon icon = PresenceIcon(QColor(70, 120, 215));
      return icon;
    }
    default:
      return QIcon();
  }
}

CUserDirListView::CUserDirListView(QWidget* parent) : CCipherListView(parent) {}

CUserDirListView::~CUserDirListView() {
  // header_images_ is set in Initialize alone, so it tells whether the columns were ever set up.
  // Without this test a view that was never initialized would save a layout it does not have.
  if (List() != nullptr && header_images_ != nullptr) {
    List()->SaveColumnSettings(kSettingsSection, kSettingsEntry);
  }
}

void CUserDirListView::Initialize(CUserDirInterface* directory, platform::Clock* clock) {
  if (directory == nullptr) VAULDER_FATAL("CUserDirView::Initialize");
  directory_ = directory;
  clock_ = clock != nullptr ? clock : &platform::SystemClock();
  // This has to precede the first use of List(), which is dereferenced without a check from here
  // on.
  OnInitialUpdate();
  vaulder_gui::CCipherListCtrl* list = List();
  header_images_ = std::make_unique<vaulder_gui::VaulderImageList>(0);
  const int user_header = vaulder_gui::VaulderImageList::kIconUser;
  const int trust_header = vaulder_gui::VaulderImageList::kIconKey;
  // The order must match UserDirColumn, since cells are written and read by those numbers; a
  // column inserted in one place only would shift the values under the wrong titles. The titles
  // also serve as labels in the tooltip.
  const std::vector<ColumnDescription> columns = {
      {ColumnKind::kText, "Username", user_header, 100, true, false},
      {ColumnKind::kText, "Full Name", -1, 120, true, false},
      {ColumnKind::kText, "Trust Level", trust_header, 115, true, false},
      {ColumnKind::kText, "Status", -1, 80, true, false},
      {ColumnKind::kDateTimeToday, "Last Activity", -1, 140, false, false},
      {ColumnKind::kDateTimeToday, "Last Login", -1, 140, true, false},
      {ColumnKind::kDateTimeToday, "Last Logout", -1, 140, true, false},
      {ColumnKind::kText, "Description", -1, 150, true, false},
      {ColumnKind::kText, "Email Address", -1, 150, true, false},
      {ColumnKind::kText, "Phone Number", -1, 120, true, false},
      {ColumnKind::kText, "Workgroup", -1, 80, true, false},
      {ColumnKind::kText, "Security Officer", -1, 80, true, false},
  };
  list->InitColumns(kUserDirUserName, columns, kUserDirUserName, true);
  list->SetImageLists(header_images_.get(), header_images_.get());
  // The cells keep the program's image numbers; the icons are the directory's own.
  list->Cells().SetIconLookup(UserDirIcon);
  // Loaded after InitColumns, so that the saved layout is applied to columns that exist and
  // replaces their defaults.
  list->LoadColumnSettings(kSettingsSection, kSettingsEntry);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Both objects are watched because Qt delivers a right click to the viewport but the menu key to
  // the widget with the focus.
  list->installEventFilter(this);
  list->viewport()->installEventFilter(this);
  QObject::connect(list, &QAbstractItemView::doubleClicked, this,
                   [this](const QModelIndex&) { OnDoubleClick(); });
  // The connection belongs to the current selection model. Qt makes a new one when a view is given
  // another model, so such a change would need this connect again.
  QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   [this] { OnSelectionChanged(); });
}

// The map and the counter are reset together. Restarting the counter alone would hand a new user
// an id that the map still holds for someone else.
void CUserDirListView::Clear() {
  if (List() != nullptr) List()->Cells().InitRows(0);
  row_ids_.clear();
  next_row_id_ = 1;
}

// Ids survive a refill as long as Clear is not called between. If three users got 1, 2 and 3 and
// the second is then disabled, the others keep 1 and 3, and he gets 2 again when he returns. The
// returned pointers point into `users` and are valid only while it lives.
std::vector<const vaulder_user*> CUserDirListView::SetRowIds(const vaulder_user_info& users) {
  std::vector<const vaulder_user*> rows;
  for (const auto& user : users.get_users()) {
    if (user != nullptr && user->is_enabled()) rows.push_back(user.get());
  }
  vaulder_gui::CipherListModel& cells = List()->Cells();
  cells.InitRows(static_cast<int32_t>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    // try_emplace leaves an existing id alone, and the counter moves on only when the id was
    // really taken.
    auto [it, added] = row_ids_.try_emplace(rows[i]->get_username(), next_row_id_);
    if (added) ++next_row_id_;
    cells.SetRowUserData(static_cast<int32_t>(i), it->second);
  }
  return rows;
}

// `row` must be the position SetRowIds gave this user, so the rows are filled before a sort moves
// them. Status and last activity are blanked for a user who is not connected, whatever the record
// holds; last login and logout are shown either way.
void CUserDirListView::SetRowFromUser(int32_t row, const vaulder_user& user, bool usable) {
  vaulder_gui::CipherListModel& cells = List()->Cells();
  const bool connected = user.is_online();
  cells.SetText(row, kUserDirUserName, user.get_username(), true);
  cells.SetImage(row, kUserDirUserName, UserStatusImage(user.get_status_text(), connected), true);
  cells.SetText(row, kUserDirFullName, user.get_full_name(), true);
  const int32_t level = user.get_trust_path().level;
  cells.SetText(row, kUserDirTrustLevel, TrustText(level), true);
  cells.SetImage(row, kUserDirTrustLevel, TrustCellImage(level, usable), true);
  cells.SetText(row, kUserDirStatus, connected ? user.get_status_text() : std::string(), true);
  cells.SetDate(row, kUserDirLastActivity, connected ? user.get_last_activity() : 0, true);
  cells.SetDate(row, kUserDirLastLogin, user.get_last_login(), true);
  cells.SetDate(row, kUserDirLastLogout, user.get_last_logout(), true);
  cells.SetText(row, kUserDirDescription, user.get_description(), true);
  cells.SetText(row, kUserDirEmail, user.get_email(), true);
  cells.SetText(row, kUserDirPhone, user.get_phone(), true);
  cells.SetText(row, kUserDirWorkgroup, Workgroup(user), true);
  cells.SetText(row, kUserDirSecurityOfficer, user.is_security_officer() ? "Yes" : "No", true);
}

// Goes from name to id and from id to the row's present position. A name can have an id and still
// no row, when its user was left out of the latest fill.
int32_t CUserDirListView::FindRow(const std::string& name) {
  const auto it = row_ids_.find(name);
  if (it == row_ids_.end() || List() == nullptr) return -1;
  return List()->Cells().FindRowByUserData(it->second);
}

// On connecting, `time` becomes both the login and the activity time and the last logout stays. On
// disconnecting it becomes the logout time, status and activity are emptied and the last login
// stays.
void CUserDirListView::UpdateRowConnected(bool connected, const std::string& name,
                                          const std::string& status, int64_t time) {
  const int32_t row = FindRow(name);
  if (row < 0) return;
  vaulder_gui::CipherListModel& cells = List()->Cells();
  cells.SetImage(row, kUserDirUserName, UserStatusImage(status, connected), false);
  cells.SetText(row, kUserDirStatus, connected ? status : std::string(), false);
  cells.SetDate(row, kUserDirLastActivity, connected ? time : 0, false);
  if (connected) {
    cells.SetDate(row, kUserDirLastLogin, time, false);
  } else {
    cells.SetDate(row, kUserDirLastLogout, time, false);
  }
  // Redisplay may sort the row to another place, so it comes after the last write that uses `row`.
  List()->Redisplay();
}

void CUserDirListView::UpdateRowStatus(const std::string& name, const std::string& status,
                                       int64_t time) {
  const int32_t row = FindRow(name);
  if (row < 0) return;
  vaulder_gui::CipherListModel& cells = List()->Cells();
  // A status push carries no connected flag; the user is taken as connected, and the last login is
  // left as it was.
  cells.SetImage(row, kUserDirUserName, UserStatusImage(status, true), false);
  cells.SetText(row, kUserDirStatus, status, false);
  cells.SetDate(row, kUserDirLastActivity, time, false);
  List()->Redisplay();
}

std::vector<std::string> CUserDirListView::GetSelectedUserNames() const {
  std::vector<std::string> names;
  if (List() == nullptr) return names;
  QModelIndexList rows = List()->selectionModel()->selectedRows();
  // The selection model promises no order for its rows, so they are sorted to give the names from
  // top to bottom.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& index : rows) {
    names.push_back(List()->Cells().GetItemText(index.row(), kUserDirUserName));
  }
  return names;
}

int32_t CUserDirListView::SelectedCount() const {
  if (List() == nullptr) return 0;
  return static_cast<int32_t>(List()->selectionModel()->selectedRows().size());
}

int32_t CUserDirListView::RowCount() const {
  return List() != nullptr ? List()->Cells().RowCount() : 0;
}

// Without a list the default state is returned: filter 401, top row -1 and no names, which
// SetFilterState accepts again.
UserDirFilterState CUserDirListView::GetFilterState() const {
  UserDirFilterState state;
  if (List() == nullptr) return state;
  state.top_row = TopRow();
  state.selected_names = GetSelectedUserNames();
  return state;
}

void CUserDirListView::SetFilterState(const UserDirFilterState& state) {
  if (state.filter_id != kFilterId) {
    vaulder::FatalErrorText(__FILE__, "CUserDirListView::SetFilterStateData", __LINE__,
                            "mismatched filter and filter state");
  }
  if (List() == nullptr) return;
  std::vector<int32_t> rows;
  // A name that is no longer listed goes into the vector as -1, so `rows` stays as long as the
  // saved names.
  for (const std::string& name : state.selected_names) rows.push_back(FindRow(name));
  RestoreTopRowAndSelection(state.top_row, rows);
}

void CUserDirListView::GetToolTipText(int row, int, QString& text) { text = ToolTipText(row); }

// Reads the cells, not the user records, so presence pushed by the server since the last refresh
// is included. A row out of range gives an empty string.
QString CUserDirListView::ToolTipText(int row) {
  if (row < 0 || List() == nullptr || row >= List()->Cells().RowCount()) return QString();
  const vaulder_gui::CipherListModel& cells = List()->Cells();
  const int64_t now = clock_ != nullptr ? clock_->Now() : 0;
  std::string out;
  const auto line = [&out](const std::string& title, const std::string& value) {
    out += title + ": " + value + "\n";
  };
  const auto text_or = [&cells, row](int32_t column, const char* empty) {
    std::string value = cells.GetItemText(row, column);
    return value.empty() ? std::string(empty) : value;
  };
  // Zero means no time and drops the whole line. A time of today is shown without its date: at
  // noon, a logout 30 seconds ago shows the time alone, a login a day ago shows date and time.
  const auto date = [&](int32_t column) {
    const int64_t time = cells.GetItemDate(row, column);
    if (time == 0) return;
    line(cells.Column(column).title,
         SameLocalDay(time, now) ? vaulder::TimeFormat(time) : vaulder::DateTimeFormat(time));
  };
  for (int32_t column : {kUserDirUserName, kUserDirFullName, kUserDirTrustLevel}) {
    line(cells.Column(column).title, cells.GetItemText(row, column));
  }
  // The status cell is empty for a user who is not connected, and that is what turns into
  // "Offline" here.
  line("Status", text_or(kUserDirStatus, "Offline"));
  date(kUserDirLastActivity);
  date(kUserDirLastLogin);
  date(kUserDirLastLogout);
  for (int32_t column : {kUserDirDescription, kUserDirEmail, kUserDirPhone, kUserDirWorkgroup}) {
    line(cells.Column(column).title, text_or(column, "(none)"));
  }
  line("Security Officer", cells.GetItemText(row, kUserDirSecurityOfficer));
  // Each line ends in a newline, so the last one has to go or the tooltip would show an empty line
  // at the bottom.
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\t')) {
    out.pop_back();
  }
  return QString::fromStdString(out);
}

void CUserDirListView::ContextMenuAt(const QPoint& list_point, bool from_keyboard) {
  if (directory_ == nullptr) return;
  QPoint at;
  if (!ContextMenuPoint(list_point, from_keyboard, at)) return;
  // A right click with nothing selected opens no menu, since its commands work on the selected
  // users. For the keyboard, ContextMenuPoint alone decides whether there is a place to open it.
  if (!from_keyboard && SelectedCount() == 0) return;
  directory_->Host().ShowContextMenu(List()->viewport()->mapToGlobal(at));
}

bool CUserDirListView::eventFilter(QObject* watched, QEvent* event) {
  vaulder_gui::CCipherListCtrl* list = List();
  if (list != nullptr && event->type() == QEvent::ContextMenu &&
      (watched == list || watched == list->viewport())) {
    auto* menu = static_cast<QContextMenuEvent*>(event);
    const bool keyboard = menu->reason() == QContextMenuEvent::Keyboard;
    // The event can come from the list or its viewport, whose origins differ, so the point is
    // taken from the global position and mapped to the viewport. From the keyboard the position
    // says nothing about a row and a null point is passed.
    const QPoint at = keyboard ? QPoint() : list->viewport()->mapFromGlobal(menu->globalPos());
    ContextMenuAt(at, keyboard);
    // Returning true ends the event here; otherwise the list would handle the same request again.
    return true;
  }
  return CCipherListView::eventFilter(watched, event);
}

void CUserDirListView::OnDoubleClick() {
  // The pointer is null before Initialize and after Detach, while the list can still send signals.
  if (directory_ != nullptr) directory_->OpenConversation();
}

void CUserDirListView::OnSelectionChanged() {
  if (directory_ != nullptr) directory_->OnSelectionChanged();
}

}  // namespace vaulder_app
