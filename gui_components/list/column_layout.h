// A cipher list's saved column layout, one binary profile value per list.
//
// Layout, 12 + 8n bytes for n columns, all fields 32-bit little-endian:
//   offset 0        format number, 1
//   offset 4        n, the column count
//   offset 8        sort column in bits 0-30; bit 31 set when ascending
//   offset 12       n display positions: the column shown at each position
//   offset 12 + 4n  n column widths in pixels, by column index
#ifndef GUI_COMPONENTS_LIST_COLUMN_LAYOUT_H
#define GUI_COMPONENTS_LIST_COLUMN_LAYOUT_H

#include <cstdint>
#include <optional>
#include <vector>

namespace vaulder_gui {

struct ColumnLayout {
  int32_t sort_column = 0;
  bool ascending = true;
  std::vector<int32_t> order;   // column at each display position
  std::vector<int32_t> widths;  // by column

  std::vector<uint8_t> Serialize() const;
  // The layout, when `bytes` is exactly 12 + 8n long, the format number is 1, the count is
  // `columns`, the sort column is below it and the positions are a permutation of 0..n-1 (a
  // damaged value would otherwise hide or repeat columns). A stored width of 0 reads as 20;
  // widths keep their low 16 bits.
  static std::optional<ColumnLayout> Parse(const std::vector<uint8_t>& bytes, int32_t columns);
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_LIST_COLUMN_LAYOUT_H
