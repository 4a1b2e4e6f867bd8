#include "gui_components/controls/sz_list_ctrl.h"

#include <QHeaderView>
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
