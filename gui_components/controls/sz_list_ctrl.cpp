#include "gui_components/controls/sz_list_ctrl.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/base/log.h"
#include "engine/serialization/byte_order.h"
#include "gui_components/qt_platform/application_profile.h"

namespace vaulder_gui {

CszListCtrl::CszListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
}

namespace {

// Rows that will not all fit the list's height bring the vertical scroll bar, which takes its
// width from the viewport once the view has laid itself out; the widths set now must leave
// it that room, or the last column runs under the bar.
int RoomBesideTheScrollBar(QTreeView& list) {
  int room = list.viewport()->width();
  const QScrollBar* bar = list.verticalScrollBar();
  if (bar->isVisible() || list.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) return room;
  list.doItemsLayout();  // the scroll bar's range for the rows as they are now
  if (bar->maximum() > bar->minimum() || list.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
    room -= list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
  }
  return room;
}

// The widths within `room`: every column keeps at least its floor (its title); a column gets
// what it needs up to a common cap, the largest with which the columns fill the room, so the
// short columns stay whole and the long ones share what is left alike.
std::vector<int> ShareRoom(const std::vector<int>& floor, const std::vector<int>& need, int room) {
  const auto total = [&](int cap) {
    int64_t sum = 0;
    for (size_t k = 0; k < need.size(); ++k) sum += std::max(floor[k], std::min(need[k], cap));
    return sum;
  };
  int low = 0;
  int high = *std::max_element(need.begin(), need.end());
  while (low < high) {  // the largest cap whose total stays within the room
    const int mid = low + (high - low + 1) / 2;
    if (total(mid) <= room) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  std::vector<int> widths(need.size());
  int64_t used = 0;
  for (size_t k = 0; k < need.size(); ++k) {
    widths[k] = std::max(floor[k], std::min(need[k], low));
    used += widths[k];
  }
  // What the cap's steps leave goes to the cut columns, one pixel each, first to last.
  for (size_t k = 0; used < room; k = (k + 1) % need.size()) {
    bool any_cut = false;
    for (size_t j = 0; j < need.size(); ++j) any_cut = any_cut || widths[j] < need[j];
    if (!any_cut) break;
    if (widths[k] < need[k]) {
      ++widths[k];
      ++used;
    }
  }
  return widths;
}

// Fits the columns of a list again whenever its view changes size (its window shrunk to the
// screen or resized, the scroll bar come or gone), until a width is chosen: a divider dragged
// or double-clicked in the header, or the user's widths loaded.
class ColumnFitFollower final : public QObject {
 public:
  static constexpr char kName[] = "vaulder_column_fit";

  ColumnFitFollower(QTreeView& list, ColumnFit fit) : QObject(&list), list_(list), fit_(fit) {
    setObjectName(QString::fromLatin1(kName));
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { FitNow(list_, fit_); });
    list.viewport()->installEventFilter(this);
    header_viewport_ = list.header()->viewport();
    header_viewport_->installEventFilter(this);
    connect(list.header(), &QHeaderView::sectionResized, this, [this] {
      if (pressed_) deleteLater();
    });
  }
  static void FitNow(QTreeView& list, ColumnFit fit);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // The header's viewport as it was found at the start: while the list is destroyed its
    // children still see events, when the list itself can no longer be asked.
    if (watched == header_viewport_) {
      if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) pressed_ = true;
      if (type == QEvent::MouseButtonRelease) pressed_ = false;
    } else if (type == QEvent::Resize) {
      timer_.start();
    }
    return false;
  }

 private:
  QTreeView& list_;
  ColumnFit fit_;
  QObject* header_viewport_ = nullptr;
  QTimer timer_;
  bool pressed_ = false;
};

}  // namespace

void FitColumnsToContent(QTreeView& list, ColumnFit fit) {
  ColumnFitFollower::FitNow(list, fit);
  if (fit != ColumnFit::kShareWidth) return;
  if (list.findChild<QObject*>(QString::fromLatin1(ColumnFitFollower::kName),
                               Qt::FindDirectChildrenOnly) == nullptr) {
    new ColumnFitFollower(list, fit);
  }
}

void ColumnFitFollower::FitNow(QTreeView& list, ColumnFit fit) {
  QHeaderView& header = *list.header();
  std::vector<int> columns;  // the columns whose width is ours to set, in display order
  const int view_width = RoomBesideTheScrollBar(list);
  int room = view_width;
  for (int visual = 0; visual < header.count(); ++visual) {
    const int i = header.logicalIndex(visual);
    if (header.isSectionHidden(i)) continue;
    const auto mode = header.sectionResizeMode(i);
    if (mode == QHeaderView::Stretch || mode == QHeaderView::Fixed) {
      room -= header.sectionSize(i);
      continue;
    }
    columns.push_back(i);
  }
  if (columns.empty() || room <= 0) return;
  // What the header's title and the widest cell need, as the view measures them when a
  // divider is double-clicked (the measure is public on the item view).
  const QAbstractItemView& view = list;
  std::vector<int> need, titles;
  int total_need = 0;
  for (const int i : columns) {
    const int title =
        std::max(header.isHidden() ? 0 : header.sectionSizeHint(i), header.minimumSectionSize());
    titles.push_back(title);
    need.push_back(std::max(view.sizeHintForColumn(i), title));
    total_need += need.back();
  }
  std::vector<int> widths(columns.size());
  if (total_need <= room) {
    widths = need;
    widths.back() += room - total_need;
  } else if (fit == ColumnFit::kScrollSideways) {
    for (size_t k = 0; k < columns.size(); ++k) {
      // Half the list's own width: the fixed image columns do not make a text column's share
      // smaller (at scale 2 they left "plain text docu..." of a bold row).
      widths[k] = std::min(need[k], std::max(view_width / 2, titles[k]));
    }
  } else {
    widths = ShareRoom(titles, need, room);
  }
  for (size_t k = 0; k < columns.size(); ++k) {
    if (header.sectionSize(columns[k]) != widths[k]) header.resizeSection(columns[k], widths[k]);
  }
}

void LoadListColumnWidths(CszListCtrl& list, const std::string& section, const std::string& entry) {
  const auto value = ApplicationProfile().GetProfileBinary(section, entry);
  const int count = list.header()->count();
  if (!value || value->size() != 4 * static_cast<size_t>(count)) return;
  // The user's widths win over the fit to the content.
  delete list.findChild<QObject*>(QString::fromLatin1(ColumnFitFollower::kName),
                                  Qt::FindDirectChildrenOnly);
  for (int i = 0; i < count; ++i) {
    const uint32_t width = vaulder::byte_order::load_le32(value->data() + 4 * i);
    list.header()->resizeSection(i, static_cast<int>(width & 0xFFFF));
  }
}

void SaveListColumnWidths(CszListCtrl& list, const std::string& section, const std::string& entry) {
  const int count = list.header()->count();
  std::vector<uint8_t> value(4 * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto width = static_cast<int32_t>(list.header()->sectionSize(i));
    vaulder::byte_order::store_le32(value.data() + 4 * i, static_cast<uint32_t>(width));
  }
  if (!ApplicationProfile().WriteProfileBinary(section, entry, value)) {
    vaulder::WriteLogLine("SaveListColumnWidths: writing \"" + entry + "\" failed");
  }
}

}  // namespace vaulder_gui
