/*
 * Shows a CipherListModel in a QTreeView and keeps header, column widths and tooltip in step with
 * it. A header click goes through SortAndDisplay to the model and then to the header's sort mark.
 * Width changes are told apart by setting_widths_: a resize while it is zero sets widths_chosen_,
 * which ends automatic fitting, while model, resize and show events restart fit_timer_ and lead to
 * FitColumns. Mouse moves drive TrackToolTip, whose timer calls ShowToolTip. InitColumns has to
 * run before LoadColumnSettings, which checks a stored layout against the model's columns and
 * compares it with own_widths_.
 */
#include "gui_components/list/cipher_list_ctrl.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>

#include "gui_components/controls/sz_list_ctrl.h"
#include "gui_components/images/vaulder_image_list.h"
#include "gui_components/list/cipher_list_delegate.h"
#include "gui_components/list/column_layout.h"
#include "gui_components/list/flat_header_ctrl.h"
#include "gui_components/qt_platform/application_profile.h"

namespace vaulder_gui {

CCipherListCtrl::CCipherListCtrl(QWidget* parent, platform::RandomSource& random,
                                 platform::Clock& clock)
    : QTreeView(parent),
      cells_(new CipherListModel(random, clock, this)),
      header_(new CFlatHeaderCtrl(this)),
      delegate_(new CipherListDelegate(this)) {
  setHeader(header_);
  setModel(cells_);
  setItemDelegate(delegate_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);  // full-row selection
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSortingEnabled(false);             // the list sorts its own rows...
  header_->setSectionsClickable(true);  // ...when a header item is clicked
  setMouseTracking(true);
  header_->setStretchLastSection(false);
  header_->setMinimumSectionSize(1);  // each item's own minimum applies (CFlatHeaderCtrl)
  header_->SetDragDropEnabled(true);
  connect(header_, &QHeaderView::sectionClicked, this, &CCipherListCtrl::OnHeaderClicked);
  tooltip_timer_.setSingleShot(true);
  connect(&tooltip_timer_, &QTimer::timeout, this, &CCipherListCtrl::ShowToolTip);
  // A width set by anyone but the list itself is a choice the list keeps.
  connect(header_, &QHeaderView::sectionResized, this, [this] {
    if (setting_widths_ == 0) widths_chosen_ = true;
  });
  // Sized to the rows in view: a long list's rows beyond it (some filled on demand only)
  // are not read for it.
  header_->setResizeContentsPrecision(0);
  // With an interval of 0 the fit waits for the event loop, so a burst of model signals ends in
  // one FitColumns call after the changes are done.
  fit_timer_.setSingleShot(true);
  fit_timer_.setInterval(0);
  connect(&fit_timer_, &QTimer::timeout, this, &CCipherListCtrl::FitColumns);
  connect(cells_, &QAbstractItemModel::modelReset, this, &CCipherListCtrl::ScheduleFit);
  connect(cells_, &QAbstractItemModel::rowsInserted, this, &CCipherListCtrl::ScheduleFit);
  connect(cells_, &QAbstractItemModel::rowsRemoved, this, &CCipherListCtrl::ScheduleFit);
  connect(cells_, &QAbstractItemModel::layoutChanged, this, &CCipherListCtrl::ScheduleFit);
  connect(cells_, &QAbstractItemModel::dataChanged, this, &CCipherListCtrl::ScheduleFit);
}

CCipherListCtrl::~CCipherListCtrl() = default;

void CCipherListCtrl::SetImageLists(const VaulderImageList* cells, const VaulderImageList* header) {
  cell_images_ = cells;
  header_->SetImageList(header);
  // The lookup reads cell_images_ at each call, so a later SetImageLists takes effect and a null
  // list gives empty icons. The list passed in must outlive its use here.
  cells_->SetIconLookup([this](int32_t index) {
    return cell_images_ != nullptr ? cell_images_->GetIcon(index) : QIcon();
  });
}

void CCipherListCtrl::InitColumns(int32_t tie_break_column,
                                  const std::vector<ColumnDescription>& columns,
                                  int32_t first_sort_column, bool ascending) {
  // While the counter is above zero, the sectionResized handler does not take the resizes below
  // for a user's choice. It is a counter so that guarded stretches can nest.
  ++setting_widths_;
  cells_->InitColumns(tie_break_column, columns, first_sort_column, ascending);
  own_widths_.clear();
  // Header images 16 wide give 32, the fixed width of image columns and the minimum of the others.
  const int image_column_width = 2 * header_->ImageSize().width();
  for (int32_t c = 0; c < cells_->ColumnCount(); ++c) {
    const ColumnDescription& column = cells_->Column(c);
    HeaderItemEx ex;
    if (column.kind == ColumnKind::kImage) {
      header_->resizeSection(c, image_column_width);
      own_widths_.push_back(image_column_width);
      ex.style = 0x1E;
      ex.min_width = ex.max_width = image_column_width;
    } else {
      header_->resizeSection(c, column.width);
      own_widths_.push_back(header_->sectionSize(c));
      ex.style = 0x1A;
      ex.min_width = image_column_width;
      ex.tooltip = QString::fromStdString(column.title);
    }
    static_cast<void>(header_->SetItemEx(c, ex));
    // The width is read back once the item's limits are set, because they may have changed it.
    // LoadColumnSettings compares stored widths with these numbers exactly, so they must be the
    // ones really in force.
    own_widths_.back() = header_->sectionSize(c);
  }
  header_->SetSortColumn(cells_->SortColumn(), cells_->Ascending());
  --setting_widths_;
  widths_chosen_ = false;
  ScheduleFit();
}

void CCipherListCtrl::SaveColumnSettings(const std::string& section, const std::string& entry) {
  ColumnLayout layout;
  layout.sort_column = cells_->SortColumn();
  layout.ascending = cells_->Ascending();
  for (const int logical : header_->Order()) layout.order.push_back(logical);
  for (int32_t c = 0; c < cells_->ColumnCount(); ++c) {
    // Widths are stored by logical column, not by display position, and LoadColumnSettings applies
    // them the same way. Fitted widths are never written, since they depend on the rows that
    // happened to be in view.
    layout.widths.push_back(widths_chosen_ ? header_->sectionSize(c)
                                           : own_widths_[static_cast<size_t>(c)]);
  }
  static_cast<void>(ApplicationProfile().WriteProfileBinary(section, entry, layout.Serialize()));
}

void CCipherListCtrl::LoadColumnSettings(const std::string& section, const std::string& entry) {
  const auto bytes = ApplicationProfile().GetProfileBinary(section, entry);
  if (!bytes) return;
  const auto layout = ColumnLayout::Parse(*bytes, cells_->ColumnCount());
  // Nothing has been touched up to here, so a missing or unusable value leaves the current columns
  // as they are.
  if (!layout) return;
  cells_->Sort(layout->sort_column, layout->ascending);
  header_->SetSortColumn(layout->sort_column, layout->ascending);
  header_->ApplyOrder(std::vector<int>(layout->order.begin(), layout->order.end()));
  ++setting_widths_;
  for (int32_t c = 0; c < cells_->ColumnCount(); ++c) {
    header_->resizeSection(c, layout->widths[static_cast<size_t>(c)]);
  }
  --setting_widths_;
  // The columns' own widths say that no width was chosen yet.
  widths_chosen_ = !std::equal(layout->widths.begin(), layout->widths.end(), own_widths_.begin(),
                               own_widths_.end());
  ScheduleFit();
}

void CCipherListCtrl::ScheduleFit() {
  // Starting a running timer restarts it, so repeated calls before the next event loop turn still
  // cause a single fit.
  if (!widths_chosen_) fit_timer_.start();
}

void CCipherListCtrl::FitColumns() {
  // The flag is tested again because a width may have been chosen since the timer started. A
  // hidden list skips the fit, and showEvent schedules a new one.
  if (widths_chosen_ || !isVisible() || cells_->ColumnCount() == 0) return;
  ++setting_widths_;
  FitColumnsToContent(*this, ColumnFit::kScrollSideways);
  --setting_widths_;
}

void CCipherListCtrl::SortAndDisplay(int32_t column, bool ascending) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  cells_->Sort(column, ascending);
  QApplication::restoreOverrideCursor();
  header_->SetSortColumn(column, ascending);
  viewport()->update();
}

void CCipherListCtrl::Redisplay() {
  // Both are read before the model redisplays, so the steps after it work from what was pending
  // beforehand.
  const int32_t mark = cells_->ChangedRowMark();
  const bool resort = cells_->ResortNeeded();
  if (resort) QApplication::setOverrideCursor(Qt::WaitCursor);
  cells_->Redisplay();
  if (resort) {
    QApplication::restoreOverrideCursor();
    header_->SetSortColumn(cells_->SortColumn(), cells_->Ascending());
  }
  // An open tooltip is rebuilt only if its own row changed or several rows did: with the tooltip
  // on row 7, a mark of 3 leaves it alone.
  if (tooltip_row_ >= 0 && (mark == CipherListModel::kSeveralRows || mark == tooltip_row_) &&
      QToolTip::isVisible()) {
    ShowToolTip();
  }
}

void CCipherListCtrl::OnHeaderClicked(int logical) {
  if (logical < 0 || logical >= cells_->ColumnCount()) return;
  // A click on the sorted column reverses its direction; a click on another column starts
  // ascending.
  const bool ascending = logical == cells_->SortColumn() ? !cells_->Ascending() : true;
  SortAndDisplay(logical, ascending);
}

void CCipherListCtrl::focusInEvent(QFocusEvent* event) {
  QTreeView::focusInEvent(event);
  // Rows but nothing selected or current: the first row takes the focus mark.
  if (cells_->RowCount() > 0 && !selectionModel()->hasSelection() &&
      !selectionModel()->currentIndex().isValid()) {
    // NoUpdate moves the current index without selecting the row, so taking the focus does not
    // change the selection.
    selectionModel()->setCurrentIndex(cells_->index(0, 0), QItemSelectionModel::NoUpdate);
  }
}

void CCipherListCtrl::ReadDoubleBufferingSetting() {
  if (double_buffering_read_) return;
  // Set before the lookup, so that the later paints and resizes which also call this return at
  // once.
  double_buffering_read_ = true;
  const auto value =
      ApplicationProfile().GetProfileString("Main Window Settings", "Double Buffer List Drawing");
  double_buffering_ = value && *value == "true";
}

void CCipherListCtrl::resizeEvent(QResizeEvent* event) {
  ReadDoubleBufferingSetting();
  QTreeView::resizeEvent(event);
  ScheduleFit();
}

void CCipherListCtrl::showEvent(QShowEvent* event) {
  QTreeView::showEvent(event);
  ScheduleFit();
}

bool CCipherListCtrl::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::Paint:
      ReadDoubleBufferingSetting();
      break;
    case QEvent::MouseMove:
      TrackToolTip(static_cast<QMouseEvent*>(event)->pos());
      break;
    case QEvent::ToolTip:
      // Returning true here keeps the base class from showing a tooltip of its own beside the
      // timed one.
      return true;  // the list times its own tooltip
    case QEvent::Leave:
      tooltip_timer_.stop();
      break;
    case QEvent::Resize:
      // The vertical scroll bar coming or going changes the room without resizing the list.
      ScheduleFit();
      break;
    default:
      break;
  }
  return QTreeView::viewportEvent(event);
}

// Moves inside one row update only the position, which ShowToolTip later uses for the column and
// the place. Entering another row hides the old text and starts the timer anew, and a spot without
// a row stops it.
void CCipherListCtrl::TrackToolTip(const QPoint& pos) {
  const int row = indexAt(pos).row();
  tooltip_pos_ = pos;
  if (row < 0 || row != tooltip_row_) {
    // Taken before hideText, as it decides which of the two delays applies.
    const bool was_shown = QToolTip::isVisible();
    QToolTip::hideText();
    tooltip_timer_.stop();
    if (row >= 0) {
      tooltip_row_ = row;
      tooltip_timer_.start(was_shown ? kToolTipReshowDelayMs : kToolTipInitialDelayMs);
    }
  }
}

void CCipherListCtrl::ShowToolTip() {
  // Rows may have gone while the timer ran: if row 5 was under the mouse and only 5 rows remain,
  // the index is out of range and nothing is shown.
  if (tooltip_row_ < 0 || tooltip_row_ >= cells_->RowCount() || !tooltip_text) return;
  const int column = indexAt(tooltip_pos_).column();
  const QString text = tooltip_text(tooltip_row_, column);
  if (text.isEmpty()) {
    QToolTip::hideText();
    return;
  }
  // The row's rectangle, widened to the whole viewport, goes to QToolTip as the area the mouse may
  // move in before the tip disappears.
  const QRect row_rect = visualRect(cells_->index(tooltip_row_, 0));
  // The text is plain: a name such as "<b>x</b>" must show as written, and QToolTip would
  // take anything that looks like markup as rich text.
  QToolTip::showText(viewport()->mapToGlobal(tooltip_pos_),
                     Qt::convertFromPlainText(text, Qt::WhiteSpacePre), viewport(),
                     QRect(0, row_rect.top(), viewport()->width(), row_rect.height()),
                     kToolTipAutoHideMs);
}

}  // namespace vaulder_gui
