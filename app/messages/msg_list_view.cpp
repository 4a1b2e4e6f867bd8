/*
 * Shows messages as rows of a six-column list and ties each row to its message by the id kept as
 * the row's user data. Cell data comes in through SetRow, called directly or while the on-demand
 * callback is asking msg_ to fill a waiting row; filling_ is true during the second kind of call.
 * Selection changes and double clicks go the other way, to msg_, and the preview to show comes
 * back through ShowPreview or ClearPreview. An interface must be linked with Initialize before
 * waiting rows can be filled.
 */
#include "app/messages/msg_list_view.h"

#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/messages/msg_interface.h"
#include "engine/base/string_printf.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/utilities/date_time_text.h"

namespace vaulder_app {

namespace {

using vaulder_gui::ColumnDescription;
using vaulder_gui::ColumnKind;
using vaulder_gui::VaulderImageList;

// Saving and loading must use this same pair, or Initialize would not find the layout written
// earlier.
constexpr char kSection[] = "Message Type Settings";
constexpr char kEntry[] = "Message List";

// The entries must stand in the order of CMsgListView::Column, because cells and the image
// assignments below are indexed by that enum. "Date Sent" alone skips loading before a sort:
// SetRowOnDemand already gives waiting rows their dates.
std::vector<ColumnDescription> Columns(int32_t flag_header_image) {
  const auto column = [](ColumnKind kind, const char* title, int32_t width, bool resort,
                         bool load) {
    ColumnDescription c;
    c.kind = kind;
    c.title = title;
    c.width = width;
    c.resort_on_change = resort;
    c.load_before_sort = load;
    return c;
  };
  std::vector<ColumnDescription> columns = {
      column(ColumnKind::kSubject, "Subject", 200, true, true),
      column(ColumnKind::kImage, "Flag", 0, true, true),
      column(ColumnKind::kText, "Sender", 95, true, true),
      column(ColumnKind::kText, "Recipients", 95, true, true),
      column(ColumnKind::kDateTime, "Date Sent", 140, true, false),
      column(ColumnKind::kSize, "Total Size", 80, false, true)};
  columns[CMsgListView::kSubject].image = VaulderImageList::kIconMessage;
  columns[CMsgListView::kFlag].image = flag_header_image;
  return columns;
}

// The message icon with small arrows for replied (left) and forwarded (right).
QIcon Answered(const QIcon& message, bool replied, bool forwarded) {
  // Painting goes to a separate pixmap, so the icon passed in stays unchanged for the next
  // variant.
  QPixmap pixmap = message.pixmap(16, 16);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Here y is the top of an arrow 6 high. With y = 9 the left arrow has its tip at (1, 12) and its
  // back edge at x = 5 from 9 to 15; the right one mirrors it with the tip at x = 15.
  const auto arrow = [&painter](bool left, int y) {
    QPainterPath path;
    if (left) {
      path.moveTo(1, y + 3);
      path.lineTo(5, y);
      path.lineTo(5, y + 6);
    } else {
      path.moveTo(15, y + 3);
      path.lineTo(11, y);
      path.lineTo(11, y + 6);
    }
    path.closeSubpath();
    painter.fillPath(path, QColor(left ? 0x7a1fa2 : 0x1565c0));
  };
  if (replied) arrow(true, 9);
  if (forwarded) arrow(false, 9);
  // Painting must end before the pixmap is copied into the icon, while no painter is active on it.
  painter.end();
  return QIcon(pixmap);
}

// The flag icon in one colour.
QIcon FlagOf(const QIcon& flag, QColor colour) {
  QPixmap pixmap = flag.pixmap(16, 16);
  QPainter painter(&pixmap);
  // SourceIn keeps the alpha of what is already drawn, so filling the whole square recolours the
  // flag's shape and leaves its surroundings transparent.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(pixmap.rect(), colour);
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

CMsgListView::CMsgListView(QWidget* parent) : CCipherListView(parent) {
  OnInitialUpdate();
  // Must be read before the first Add: first_image_ plus an Image value is then the index in
  // images_. The Add calls below therefore have to follow the order of the Image enum.
  first_image_ = images_.Count();
  const QIcon message = images_.GetIcon(VaulderImageList::kIconMessage);
  images_.Add(message);
  images_.Add(images_.GetIcon(VaulderImageList::kIconMessageUnread));
  images_.Add(Answered(message, true, false));
  images_.Add(Answered(message, false, true));
  images_.Add(Answered(message, true, true));
  const QIcon flag = images_.GetIcon(VaulderImageList::kIconFlag);
  // The order gives flag values 1 to 5 their colours. Flag 2 has image 5 + 1 = 6, the second
  // colour here.
  for (const QColor colour :
       {QColor(0xd32f2f), QColor(0x1976d2), QColor(0xb0b0b0), QColor(0x388e3c), QColor(0xfbc02d)}) {
    images_.Add(FlagOf(flag, colour));
  }
  vaulder_gui::CCipherListCtrl* list = List();
  list->SetImageLists(&images_, &images_);
  list->InitColumns(kSubject, Columns(VaulderImageList::kIconFlag), kDateSent, false);
  list->tooltip_text = [this](int row, int column) {
    QString text;
    GetToolTipText(row, column, text);
    return text;
  };
  // Called with the user data of a waiting row. The interface answers through SetRow, which reads
  // filling_, so the flag must be set around exactly this call. With no interface the row is left
  // as it is.
  list->Cells().SetOnDemandCallback([this](int64_t id) {
    if (msg_ == nullptr) return;
    filling_ = true;
    msg_->UpdateMessageRow(static_cast<uint64_t>(id));
    filling_ = false;
  });
  // This is tied to the selection model the list has now. Qt's setModel installs a new one, so the
  // connection has to come after any such call.
  connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { OnSelectionChanged(); });
  connect(list, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { OnDoubleClick(index); });
  // Both are watched because a mouse's context menu event arrives at the viewport, while the
  // keyboard's goes to the list.
  list->installEventFilter(this);
  list->viewport()->installEventFilter(this);
}

// After Initialize(nullptr) the layout has already been saved and msg_ is null, so it is not
// written a second time.
CMsgListView::~CMsgListView() {
  if (msg_ != nullptr) List()->SaveColumnSettings(kSection, kEntry);
}

// Letting go of an interface saves the layout and empties the list; passing null when nothing is
// linked has no effect.
void CMsgListView::Initialize(CMsgInterface* msg) {
  if (msg_ != nullptr && msg == nullptr) {
    List()->SaveColumnSettings(kSection, kEntry);
    // Waiting rows cannot be filled any more.
    Clear();
  }
  msg_ = msg;
  if (msg_ != nullptr) List()->LoadColumnSettings(kSection, kEntry);
}

// Replied and forwarded outrank unread, so an unread message with a reply shows the reply image
// and only the bold text tells that it is unread. The result is relative to first_image_.
int32_t CMsgListView::SubjectImage(bool unread, bool replied, bool forwarded) {
  if (replied && forwarded) return kImageRepliedForwarded;
  if (replied) return kImageReplied;
  if (forwarded) return kImageForwarded;
  return unread ? kImageUnread : kImageRead;
}

// Flag 1 gives 5 and flag 5 gives 9, both relative to first_image_; 0 and 6 give -1.
int32_t CMsgListView::FlagImage(int32_t flag) {
  return flag >= 1 && flag <= 5 ? kImageFlagRed + flag - 1 : -1;
}

// The text is cleared first, so a row out of range yields an empty tooltip. The column plays no
// part.
void CMsgListView::GetToolTipText(int row, int, QString& text) {
  text.clear();
  const vaulder_gui::CipherListModel& cells = List()->Cells();
  if (row < 0 || row >= cells.RowCount()) return;
  // A row still waiting must be filled before its cells are read, or the tooltip would show empty
  // texts.
  cells.LoadRow(row);
  const int64_t size = cells.GetItemSize(row, kTotalSize);
  // From 1024 on, the size is shown in whole KB, rounded down: 1535 / 1024 gives 1 KB.
  const bool bytes = size < 1024;
  // Only the label and the size pass through StringPrintf. The message's texts are joined as they
  // are, so a percent sign in a subject is not taken for a format.
  const std::string lines =
      "Subject: " + cells.GetItemText(row, kSubject) +
      "\nSender: " + cells.GetItemText(row, kSender) +
      "\nRecipients: " + cells.GetItemText(row, kRecipients) +
      "\nDate Sent: " + vaulder_gui::DateTimeString(cells.GetItemDate(row, kDateSent)) + "\n" +
      vaulder::StringPrintf("%s: %lld %s", "Total Size",
                            static_cast<long long>(bytes ? size : size / 1024),
                            bytes ? "bytes" : "KB");
  text = QString::fromStdString(lines);
}

// ---- MsgListView
// ---------------------------------------------------------------------------------

bool CMsgListView::IsSortedByDate() { return List()->Cells().SortColumn() == kDateSent; }

// Ids are kept as signed user data; SelectedIds casts them back to the same unsigned values.
void CMsgListView::SetRowsOnDemand(const std::vector<uint64_t>& ids) {
  SetRowsUserData(std::vector<int64_t>(ids.begin(), ids.end()));
}

// An id already listed keeps its row, so repeated calls make no duplicates.
void CMsgListView::SetRowOnDemand(uint64_t id, int64_t created) {
  vaulder_gui::CipherListModel& cells = List()->Cells();
  int32_t row = cells.FindRowByUserData(static_cast<int64_t>(id));
  if (row < 0) {
    row = cells.AddRow();
    cells.SetRowUserData(row, static_cast<int64_t>(id));
  }
  cells.SetRowOnDemand(row);
  // The date is written at once, as a filling write, so that the list can be sorted by date while
  // the other cells wait.
  cells.SetDate(row, kDateSent, created, true);
}

void CMsgListView::ShowPreview(const MsgPreview& message) {
  // Stored before the callback runs, so Preview and PreviewId already agree with what on_preview
  // receives.
  preview_ = message;
  if (on_preview) on_preview(preview_);
}

void CMsgListView::Clear() { List()->Cells().InitRows(0); }

// Updates the row with this id or adds one, so it serves new messages, changes and on-demand
// filling alike.
void CMsgListView::SetRow(const MsgRow& row) {
  vaulder_gui::CipherListModel& cells = List()->Cells();
  const int64_t id = static_cast<int64_t>(row.id);
  int32_t index = cells.FindRowByUserData(id);
  if (index < 0) {
    index = cells.AddRow();
    cells.SetRowUserData(index, id);
  }
  const bool filling = filling_;
  const int32_t base = first_image_;
  cells.SetRowBold(index, row.unread, filling);
  cells.SetImage(index, kSubject, base + SubjectImage(row.unread, row.replied, row.forwarded),
                 filling);
  cells.SetText(index, kSubject, row.subject, filling);
  const int32_t flag = FlagImage(row.flag);
  // The -1 for no flag must not be shifted by base, or it would become the index just before this
  // list's own images.
  cells.SetImage(index, kFlag, flag < 0 ? -1 : base + flag, filling);
  cells.SetText(index, kSender, row.sender, filling);
  cells.SetText(index, kRecipients, row.recipients, filling);
  cells.SetDate(index, kDateSent, row.created, filling);
  cells.SetSize(index, kTotalSize, static_cast<int64_t>(row.size), filling);
}

void CMsgListView::DeleteRow(uint64_t id) {
  const int32_t row = List()->Cells().FindRowByUserData(static_cast<int64_t>(id));
  if (row >= 0) List()->Cells().DeleteRow(row);
}

bool CMsgListView::HasRow(uint64_t id) {
  return List()->Cells().FindRowByUserData(static_cast<int64_t>(id)) >= 0;
}

std::vector<uint64_t> CMsgListView::SelectedIds() {
  std::vector<int> rows;
  for (const QModelIndex& index : List()->selectionModel()->selectedRows()) {
    rows.push_back(index.row());
  }
  // Qt does not promise an order for selectedRows, so the rows are sorted to return the ids from
  // the top row down.
  std::sort(rows.begin(), rows.end());
  std::vector<uint64_t> ids;
  ids.reserve(rows.size());
  for (const int row : rows) {
    ids.push_back(static_cast<uint64_t>(List()->Cells().GetRowUserData(row)));
  }
  return ids;
}

int32_t CMsgListView::RowCount() { return List()->Cells().RowCount(); }

void CMsgListView::SelectOnly(uint64_t id) {
  const int32_t row = List()->Cells().FindRowByUserData(static_cast<int64_t>(id));
  // Cleared before the look-up result is tested, so an unknown id leaves nothing selected.
  List()->clearSelection();
  if (row < 0) return;
  const QModelIndex index = List()->Cells().index(row, 0);
  List()->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  List()->scrollTo(index);
}

void CMsgListView::Redisplay() { List()->Redisplay(); }

void CMsgListView::SelectAll() { SelectAllRows(); }

// A default MsgPreview stands for no message, and on_preview is told so that the panes empty too.
void CMsgListView::ClearPreview() {
  preview_ = MsgPreview{};
  if (on_preview) on_preview(preview_);
}

// ---- Selection, preview, double click ----------------------------------------------------------

void CMsgListView::OnSelectionChanged() {
  // One update for a whole batch of changes: a Select All over many thousand rows changes
  // every row and must not queue an update per row.
  if (preview_pending_) return;
  // Stays set until OnPreview runs; changes made in between join the update already queued.
  preview_pending_ = true;
  // Queuing lets the selection settle first. With this as the context object, Qt drops the call if
  // the view is destroyed before it runs.
  QMetaObject::invokeMethod(
      this, [this] { OnPreview(); }, Qt::QueuedConnection);
}

void CMsgListView::OnPreview() {
  // Reset before the interface is called, so a selection change made during ShowPreview queues a
  // further update.
  preview_pending_ = false;
  ++preview_updates_;
  if (msg_ != nullptr) msg_->ShowPreview();
}

void CMsgListView::OnDoubleClick(const QModelIndex& index) {
  if (msg_ == nullptr || !index.isValid()) return;
  // An empty flag cell holds image -1 and so falls through to the default command.
  if (index.column() == kFlag && List()->Cells().GetItemImage(index.row(), kFlag) >= 0) {
    static_cast<void>(msg_->Flag(0));
    return;
  }
  static_cast<void>(msg_->DblClickDefault());
}

// ---- Context menu ------------------------------------------------------------------------------

std::optional<QPoint> CMsgListView::ContextMenuPoint(const QPoint& point, bool from_keyboard) {
  vaulder_gui::CCipherListCtrl* list = List();
  if (!from_keyboard) {
    if (!list->indexAt(point).isValid()) return std::nullopt;
    return point;
  }
  QModelIndexList rows = list->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  const auto first = std::min_element(
      rows.begin(), rows.end(),
      [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QRect rect = list->visualRect(*first);
  const QRect client = list->viewport()->rect();
  // A row only partly visible counts as scrolled out too.
  if (rect.top() < client.top() || rect.bottom() > client.bottom()) {
    // The row is scrolled out: at the list's top row.
    return list->visualRect(list->indexAt(QPoint(0, 0))).topLeft();
  }
  // Half the height is used in both directions: a row 20 high at (0, 40) opens the menu at (10,
  // 50).
  const int half = rect.height() / 2;
  return QPoint(rect.left() + half, rect.top() + half);
}

bool CMsgListView::eventFilter(QObject* watched, QEvent* event) {
  vaulder_gui::CCipherListCtrl* list = List();
  if (event->type() == QEvent::ContextMenu && (watched == list || watched == list->viewport())) {
    auto* menu = static_cast<QContextMenuEvent*>(event);
    const bool keyboard = menu->reason() == QContextMenuEvent::Keyboard;
    // The event's own position is relative to the widget that received it, so the global one is
    // mapped to the viewport, as indexAt expects.
    const QPoint at = keyboard ? QPoint() : list->viewport()->mapFromGlobal(menu->globalPos());
    const std::optional<QPoint> point = ContextMenuPoint(at, keyboard);
    // Without a point the event takes its normal course; with one it is consumed even if
    // on_context_menu is not set.
    if (!point.has_value()) return CCipherListView::eventFilter(watched, event);
    if (on_context_menu) on_context_menu(list->viewport()->mapToGlobal(*point));
    return true;
  }
  return CCipherListView::eventFilter(watched, event);
}

}  // namespace vaulder_app
