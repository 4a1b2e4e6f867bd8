#include "gui_components/controls/sz_list_ctrl.h"

#include <QHeaderView>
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

void FitColumnsToContent(QTreeView& list, ColumnFit fit) {
  QHeaderView& header = *list.header();
  std::vector<int> columns;  // the columns whose width is ours to set, in display order
  int room = list.viewport()->width();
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
  std::vector<int> need, have, titles;
  int total_need = 0;
  for (const int i : columns) {
    have.push_back(header.sectionSize(i));
    const int title = header.isHidden() ? 0 : header.sectionSizeHint(i);
    titles.push_back(title);
    need.push_back(std::max({view.sizeHintForColumn(i), title, header.minimumSectionSize()}));
    total_need += need.back();
  }
  std::vector<int> widths(columns.size());
  if (total_need <= room) {
    widths = need;
    widths.back() += room - total_need;
  } else if (fit == ColumnFit::kScrollSideways) {
    for (size_t k = 0; k < columns.size(); ++k) {
      widths[k] = std::min(need[k], std::max(room / 2, titles[k]));
    }
  } else {
    int spare = 0;
    int64_t lacking = 0;
    for (size_t k = 0; k < columns.size(); ++k) {
      widths[k] = std::min(have[k], need[k]);
      if (have[k] > need[k]) spare += have[k] - need[k];
      lacking += std::max(0, need[k] - have[k]);
    }
    for (size_t k = 0; k < columns.size() && lacking > 0; ++k) {
      if (need[k] > have[k]) {
        widths[k] += static_cast<int>(static_cast<int64_t>(spare) * (need[k] - have[k]) / lacking);
      }
    }
  }
  for (size_t k = 0; k < columns.size(); ++k) {
    if (header.sectionSize(columns[k]) != widths[k]) header.resizeSection(columns[k], widths[k]);
  }
}

void LoadListColumnWidths(CszListCtrl& list, const std::string& section, const std::string& entry) {
  const auto value = ApplicationProfile().GetProfileBinary(section, entry);
  const int count = list.header()->count();
  if (!value || value->size() != 4 * static_cast<size_t>(count)) return;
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
