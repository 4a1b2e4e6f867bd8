// The user-interface block: made from bitmap files, split again, and its packed bitmaps given
// back a file header; refused where a length does not fit.
#include "archive_format/ui_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "archive_format/archive_bytes.h"

namespace vaulder::archive {
namespace {

// A bitmap file of `width` x `height` at 8 bits with a 256-colour table.
std::vector<uint8_t> bitmap_file(int32_t width, int32_t height) {
  // Rows are padded to a multiple of 4 bytes, so a width of 322 takes 324.
  const uint32_t stride = (static_cast<uint32_t>(width) + 3) / 4 * 4;
  const uint32_t pixels = stride * static_cast<uint32_t>(height);
  std::vector<uint8_t> file(54 + 1024 + pixels);
  file[0] = 'B';
  file[1] = 'M';
  store_u32(&file[2], static_cast<uint32_t>(file.size()));
  store_u32(&file[10], 54 + 1024);
  store_u32(&file[14], 40);
  store_u32(&file[18], static_cast<uint32_t>(width));
  store_u32(&file[22], static_cast<uint32_t>(height));
  file[26] = 1;
  file[28] = 8;
  // The pattern covers the colour table as well as the pixels, so a shifted or lost part shows up
  // in a comparison. The used-colour field before it stays 0, which makes the reader derive 256
  // colours from the 8 bits.
  for (std::size_t i = 54; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 13);
  return file;
}

constexpr int32_t kRectangles[kUiRectangleValues] = {67,  98, 324, 95,  17,  257, 324, 90, 45,  369,
                                                     66,  21, 126, 369, 66,  21,  48,  39, 195, 22,
                                                     168, 99, 65,  21,  242, 99,  65,  21};

TEST(UiDataTest, BuildThenReadGivesTheRectanglesAndTheBitmapFilesBack) {
  const auto main_file = bitmap_file(416, 445);
  const auto second_file = bitmap_file(322, 127);
  std::vector<uint8_t> data;
  ASSERT_TRUE(build_ui_data(kRectangles, main_file, second_file, &data));
  // Each bitmap loses its 14-byte file header and gains a 4-byte length, after 112 bytes of
  // rectangles.
  EXPECT_EQ(data.size(), 112 + 4 + (main_file.size() - 14) + 4 + (second_file.size() - 14));

  ui_data_view view;
  std::string error;
  ASSERT_TRUE(read_ui_data(data.data(), data.size(), &view, &error)) << error;
  EXPECT_EQ(0, std::memcmp(view.rectangles, kRectangles, sizeof kRectangles));
  std::vector<uint8_t> file;
  ASSERT_TRUE(packed_bitmap_file(view.main_bitmap, view.main_size, &file));
  // The files can match byte for byte because bitmap_file leaves the reserved field 0 and puts the
  // pixels straight after the table, just as the rebuilt header describes them.
  EXPECT_EQ(file, main_file);
  ASSERT_TRUE(packed_bitmap_file(view.second_bitmap, view.second_size, &file));
  EXPECT_EQ(file, second_file);
}

TEST(UiDataTest, BuildRefusesFilesThatAreNotWholeBitmaps) {
  const auto good = bitmap_file(4, 4);
  auto not_bm = good;
  not_bm[0] = 'X';
  auto wrong_size = good;
  store_u32(&wrong_size[2], static_cast<uint32_t>(good.size() + 1));
  auto pixels_beyond = good;
  store_u32(&pixels_beyond[10], static_cast<uint32_t>(good.size() + 1));
  auto table_beyond = good;
  // 1000 colours need 4000 bytes, but this file of 1094 bytes has only 1040 after its headers.
  store_u32(&table_beyond[14 + 32], 1000);
  // 57 bytes is one below the smallest accepted file.
  std::vector<uint8_t> short_file(good.begin(), good.begin() + 57);
  std::vector<uint8_t> data;
  for (const std::vector<uint8_t>* bad :
       {&not_bm, &wrong_size, &pixels_beyond, &table_beyond, &short_file}) {
    // Each bad file is tried in both places. With the good one first, its data is already in the
    // output when the second is refused, so the emptiness check covers that clean-up too.
    EXPECT_FALSE(build_ui_data(kRectangles, good, *bad, &data));
    EXPECT_FALSE(build_ui_data(kRectangles, *bad, good, &data));
    EXPECT_TRUE(data.empty());
  }
}

TEST(UiDataTest, ReadRefusesLengthsBeyondTheBlock) {
  std::vector<uint8_t> data;
  ASSERT_TRUE(build_ui_data(kRectangles, bitmap_file(4, 4), bitmap_file(4, 2), &data));
  ui_data_view view;
  std::string error;
  // One byte short of the 112 that the rectangles take.
  EXPECT_FALSE(read_ui_data(data.data(), 111, &view, &error));
  EXPECT_EQ(error, "nDataSize < sizeof(UIData)");
  // The rectangles fit, but 2 bytes remain where a 4-byte length is due.
  EXPECT_FALSE(read_ui_data(data.data(), 114, &view, &error));
  EXPECT_EQ(error, "nBmpSize > nDataSize-nTotalCopied");
  // Both lengths can be read here; the second bitmap then lacks its last byte.
  EXPECT_FALSE(read_ui_data(data.data(), data.size() - 1, &view, &error));
  EXPECT_EQ(error, "nBmpSize > nDataSize-nTotalCopied");
  auto huge = data;
  // Offset 112 holds the first bitmap's length. The largest 32-bit value must be refused without
  // wrapping the position.
  store_u32(&huge[112], 0xffffffffu);
  EXPECT_FALSE(read_ui_data(huge.data(), huge.size(), &view, &error));
}

TEST(UiDataTest, PackedBitmapsAreCheckedBeforeTheyGetAFileHeader) {
  const auto file = bitmap_file(8, 8);
  const std::vector<uint8_t> packed(file.begin() + 14, file.end());
  std::vector<uint8_t> out;
  ASSERT_TRUE(packed_bitmap_file(packed.data(), packed.size(), &out));
  struct change {
    const char* name;
    std::size_t at;
    uint32_t value;
  };
  // Each case changes one field of a bitmap that was just accepted, so the refusal comes from that
  // field. In the last one, 9 rows of 8 bytes need 72 bytes where 64 are present.
  const change cases[] = {
      {"header size", 0, 12},
      {"width 0", 4, 0},
      {"width too large", 4, 20000},
      {"height 0", 8, 0},
      {"planes", 12, 2},
      {"bit count", 14, 7},
      {"compressed", 16, 1},
      {"colours beyond 8 bits", 32, 257},
      {"taller than its pixels", 8, 9},
  };
  for (const change& c : cases) {
    auto bad = packed;
    // Planes and bit count are neighbouring 16-bit fields, so a 32-bit store at 12 would overwrite
    // both. Their values fit in the low byte, and the high byte is already 0.
    if (c.at == 12 || c.at == 14) {
      bad[c.at] = static_cast<uint8_t>(c.value);
    } else {
      store_u32(&bad[c.at], c.value);
    }
    EXPECT_FALSE(packed_bitmap_file(bad.data(), bad.size(), &out)) << c.name;
  }
  // The last pixel row is one byte short here, and the next call gives one byte less than the
  // 40-byte header.
  EXPECT_FALSE(packed_bitmap_file(packed.data(), packed.size() - 1, &out));
  EXPECT_FALSE(packed_bitmap_file(packed.data(), 39, &out));
}

}  // namespace
}  // namespace vaulder::archive
