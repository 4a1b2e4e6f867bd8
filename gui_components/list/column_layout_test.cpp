/*
 * Checks the layout's byte format in both directions and the values that Parse must reject. Inputs
 * are built field by field with Value instead of Serialize, so an error made alike in writing and
 * reading would still show.
 */
#include "gui_components/list/column_layout.h"

#include <gtest/gtest.h>

#include <functional>

namespace vaulder_gui {
namespace {

// Composed from the format: 32-bit little-endian fields.
std::vector<uint8_t> Value(std::vector<uint32_t> fields) {
  std::vector<uint8_t> bytes;
  for (uint32_t f : fields) {
    // Lowest byte first: 0x10050 becomes 50 00 01 00 in hexadecimal.
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(f >> (8 * k)));
  }
  return bytes;
}

TEST(ColumnLayoutTest, AWellFormedValueRoundTrips) {
  // The nine fields are the format, the count, the sort field, three positions and three widths.
  const auto bytes = Value({1, 3, 0x80000002u, 2, 0, 1, 100, 0, 0x10050});
  const auto layout = ColumnLayout::Parse(bytes, 3);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->sort_column, 2);
  EXPECT_TRUE(layout->ascending);
  EXPECT_EQ(layout->order, (std::vector<int32_t>{2, 0, 1}));
  EXPECT_EQ(layout->widths, (std::vector<int32_t>{100, 20, 0x50}));  // 0 reads 20; low 16 bits
  ColumnLayout saved{1, false, {0, 2, 1}, {40, 50, 60}};
  EXPECT_EQ(saved.Serialize(), Value({1, 3, 1, 0, 2, 1, 40, 50, 60}));
}

TEST(ColumnLayoutTest, AValueThatDoesNotMatchTheColumnsIsIgnored) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"saved with 5 columns, list has 6", Value({1, 5, 0, 0, 1, 2, 3, 4, 9, 9, 9, 9, 9})},
      {"format 2", Value({2, 3, 0, 0, 1, 2, 9, 9, 9})},
      {"sort column not below n", Value({1, 3, 3, 0, 1, 2, 9, 9, 9})},
      {"a column repeated", Value({1, 3, 0, 0, 0, 2, 9, 9, 9})},
      {"a column out of range", Value({1, 3, 0, 0, 1, 7, 9, 9, 9})},
      {"a negative column", Value({1, 3, 0, 0, 1, 0xFFFFFFFFu, 9, 9, 9})},
      {"one byte short",
       [] {
         // Dropping a byte from an otherwise valid value leaves the length as the only reason to
         // reject it.
         auto b = Value({1, 3, 0, 0, 1, 2, 9, 9, 9});
         b.pop_back();
         return b;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The column count is derived from the case's name: the one containing "has 6" is parsed for 6
    // columns, the others for 3. Rewording that name would change what is tested.
    const int32_t columns = std::string(c.name).find("has 6") != std::string::npos ? 6 : 3;
    EXPECT_FALSE(ColumnLayout::Parse(c.bytes, columns));
  }
}

}  // namespace
}  // namespace vaulder_gui
