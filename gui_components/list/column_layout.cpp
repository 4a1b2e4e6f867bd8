/*
 * Converts a column layout to and from its binary profile value. Serialize writes the fields as
 * they stand, while Parse accepts a value only after checking it against the list's present column
 * count, so a caller gets either a complete layout or nothing.
 */
#include "gui_components/list/column_layout.h"

#include "engine/serialization/byte_order.h"

namespace vaulder_gui {

std::vector<uint8_t> ColumnLayout::Serialize() const {
  // The column count comes from `order`, so `widths` must hold at least as many entries.
  const size_t n = order.size();
  std::vector<uint8_t> bytes(12 + 8 * n);
  uint8_t* p = bytes.data();
  vaulder::byte_order::store_le32(p, 1);
  vaulder::byte_order::store_le32(p + 4, static_cast<uint32_t>(n));
  // Column 2 ascending is stored as 0x80000002, column 1 descending as 1.
  vaulder::byte_order::store_le32(
      p + 8, (static_cast<uint32_t>(sort_column) & 0x7FFFFFFFu) | (ascending ? 0x80000000u : 0u));
  for (size_t i = 0; i < n; ++i) {
    vaulder::byte_order::store_le32(p + 12 + 4 * i, static_cast<uint32_t>(order[i]));
    vaulder::byte_order::store_le32(p + 12 + 4 * n + 4 * i, static_cast<uint32_t>(widths[i]));
  }
  return bytes;
}

std::optional<ColumnLayout> ColumnLayout::Parse(const std::vector<uint8_t>& bytes,
                                                int32_t columns) {
  if (columns <= 0) return std::nullopt;
  const auto n = static_cast<size_t>(columns);
  // The exact length is checked before any load, which keeps every offset below in bounds; 3
  // columns need 36 bytes.
  if (bytes.size() != 12 + 8 * n) return std::nullopt;
  const uint8_t* p = bytes.data();
  if (vaulder::byte_order::load_le32(p) != 1 || vaulder::byte_order::load_le32(p + 4) != n)
    return std::nullopt;
  const uint32_t sort = vaulder::byte_order::load_le32(p + 8);
  if ((sort & 0x7FFFFFFFu) >= n) return std::nullopt;
  ColumnLayout layout;
  layout.sort_column = static_cast<int32_t>(sort & 0x7FFFFFFFu);
  layout.ascending = (sort & 0x80000000u) != 0;
  std::vector<bool> seen(n, false);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t column = vaulder::byte_order::load_le32(p + 12 + 4 * i);
    // n entries, all below n and none repeated, can only be a permutation. A negative column reads
    // as a large unsigned number and fails the first test.
    if (column >= n || seen[column]) return std::nullopt;
    seen[column] = true;
    layout.order.push_back(static_cast<int32_t>(column));
    const uint32_t width = vaulder::byte_order::load_le32(p + 12 + 4 * n + 4 * i) & 0xFFFFu;
    layout.widths.push_back(width == 0 ? 20 : static_cast<int32_t>(width));
  }
  return layout;
}

}  // namespace vaulder_gui
