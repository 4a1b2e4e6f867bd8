// The archive's user-interface block: where the extractor places its controls and the two
// background pictures, as packed device-independent bitmaps.
//
//   ui-data := i32 rectangles[28] u32 A main-bitmap[A] u32 B second-bitmap[B]
//   packed bitmap := BITMAPINFOHEADER (40 bytes) colour-table pixels
//
// The rectangles are seven (x, y, width, height) in pixels of the window's client area: the
// description list, the file list, Extract and Quit on the main window; the password edit,
// OK and Cancel on the password dialog. The colour table has 4 bytes per colour: the
// header's used-colour count, or 2 to the power of the bit count when that count is 0 and
// the bit count is at most 8; none otherwise.
#ifndef ARCHIVE_FORMAT_UI_DATA_H
#define ARCHIVE_FORMAT_UI_DATA_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vaulder::archive {

inline constexpr std::size_t kUiRectangleValues = 28;
inline constexpr std::size_t kUiRectanglesSize = 4 * kUiRectangleValues;

// Makes the block from two bitmap files (".bmp": the 14-byte file header, then the packed
// bitmap). False when a file is shorter than 58 bytes, does not start with "BM", does not
// carry its own size, or its colour table or pixel offset lies outside it.
[[nodiscard]] bool build_ui_data(const int32_t (&rectangles)[kUiRectangleValues],
                                 const std::vector<uint8_t>& main_bitmap_file,
                                 const std::vector<uint8_t>& second_bitmap_file,
                                 std::vector<uint8_t>* out);

// The parts of a block, pointing into it.
struct ui_data_view {
  int32_t rectangles[kUiRectangleValues] = {};
  const uint8_t* main_bitmap = nullptr;
  std::size_t main_size = 0;
  const uint8_t* second_bitmap = nullptr;
  std::size_t second_size = 0;
};

// One of the seven rectangles, as the window places it.
struct ui_rectangle {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// The part of the rectangle `values` (x, y, width, height: four of the 28 values) that lies
// within an area of `area_width` x `area_height` pixels (the window's picture). The values are
// the archive author's, any 32-bit numbers, so the rectangle is cut to the area in 64-bit
// arithmetic; one outside the area, or with a size below 1, gets its origin moved into the
// area and no size.
ui_rectangle fit_ui_rectangle(const int32_t* values, int32_t area_width, int32_t area_height);

// Splits a block; false with the reason in *error when a part does not fit.
[[nodiscard]] bool read_ui_data(const uint8_t* data, std::size_t size, ui_data_view* out,
                                std::string* error);

// Checks a packed bitmap from an archive and puts a bitmap file header in front of it, so
// that an image reader can decode it. Accepted: a 40-byte header, width 1 to 16384, height
// 1 to 16384 either way up, one plane, 1, 4, 8, 16, 24 or 32 bits uncompressed, at most 2 to
// the power of the bit count colours (256 at most), and pixel rows that fit.
[[nodiscard]] bool packed_bitmap_file(const uint8_t* bitmap, std::size_t size,
                                      std::vector<uint8_t>* file);

}  // namespace vaulder::archive

#endif  // ARCHIVE_FORMAT_UI_DATA_H
