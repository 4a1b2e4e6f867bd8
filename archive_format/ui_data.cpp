/*
 * Converts pictures between whole bitmap files and the packed form inside the block, and cuts
 * rectangles to a drawing area. Building writes the rectangles, then each bitmap behind its own
 * length, and reading walks the same order with one moving position. Reading checks only the
 * lengths and returns pointers into the caller's buffer, which must outlive the view. The contents
 * of a bitmap are checked later, when packed_bitmap_file rebuilds a file from it.
 */
#include "archive_format/ui_data.h"

#include <algorithm>
#include <cstring>

#include "archive_format/archive_bytes.h"

namespace vaulder::archive {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

// The colour count of an information header as the format defines it.
uint64_t colour_count(const uint8_t* info) {
  const uint32_t used = load_u32(info + 32);
  const uint16_t bits = static_cast<uint16_t>(info[14] | info[15] << 8);
  if (used != 0) return used;
  // With a used count of 0, 8 bits give 256 colours and 24 bits give none. The 64-bit result lets
  // callers multiply by 4 without wrapping.
  return bits <= 8 ? uint64_t{1} << bits : 0;
}

// Appends u32 A and the packed form of one bitmap file.
bool append_packed(const std::vector<uint8_t>& file, std::vector<uint8_t>* out) {
  const std::size_t size = file.size();
  // The length test comes first because the later ones read the header, and it also keeps size -
  // 54 below from wrapping.
  if (size < 58 || file[0] != 'B' || file[1] != 'M' || load_u32(file.data() + 2) != size) {
    return false;
  }
  const uint8_t* info = file.data() + kFileHeaderSize;
  const uint64_t table = colour_count(info) * 4;
  const uint64_t pixels_at = load_u32(file.data() + 10);
  if (table > size - 54 || pixels_at > size) return false;
  // The pixels are taken from the file's pixel offset, so a gap after the colour table is dropped.
  // Without a gap the packed form is exactly 14 bytes shorter than the file.
  const uint64_t packed = kInfoHeaderSize + table + (size - pixels_at);
  if (packed > UINT32_MAX) return false;
  uint8_t length[4];
  store_u32(length, static_cast<uint32_t>(packed));
  out->insert(out->end(), length, length + 4);
  out->insert(out->end(), info, info + kInfoHeaderSize);
  out->insert(out->end(), file.data() + 54, file.data() + 54 + table);
  out->insert(out->end(), file.data() + pixels_at, file.data() + size);
  return true;
}

}  // namespace

bool build_ui_data(const int32_t (&rectangles)[kUiRectangleValues],
                   const std::vector<uint8_t>& main_bitmap_file,
                   const std::vector<uint8_t>& second_bitmap_file, std::vector<uint8_t>* out) {
  out->clear();
  out->resize(kUiRectanglesSize);
  for (std::size_t i = 0; i < kUiRectangleValues; ++i) {
    store_u32(out->data() + 4 * i, static_cast<uint32_t>(rectangles[i]));
  }
  // The second bitmap can fail after the first was appended, so the output is emptied rather than
  // left half built.
  if (!append_packed(main_bitmap_file, out) || !append_packed(second_bitmap_file, out)) {
    out->clear();
    return false;
  }
  return true;
}

bool read_ui_data(const uint8_t* data, std::size_t size, ui_data_view* out, std::string* error) {
  *out = ui_data_view{};
  if (size < kUiRectanglesSize) {
    *error = "nDataSize < sizeof(UIData)";
    return false;
  }
  for (std::size_t i = 0; i < kUiRectangleValues; ++i) {
    out->rectangles[i] = static_cast<int32_t>(load_u32(data + 4 * i));
  }
  std::size_t at = kUiRectanglesSize;
  const uint8_t** bitmaps[2] = {&out->main_bitmap, &out->second_bitmap};
  std::size_t* sizes[2] = {&out->main_size, &out->second_size};
  for (int i = 0; i < 2; ++i) {
    // The position never passes size, so the subtraction cannot wrap. A block of 114 bytes has 2
    // left after the rectangles, too few for a length.
    if (size - at < 4) {
      *error = "nBmpSize > nDataSize-nTotalCopied";
      return false;
    }
    const uint32_t length = load_u32(data + at);
    at += 4;
    // Comparing with the bytes left, instead of adding length to the position, keeps a huge length
    // from overflowing the sum. Bytes after the second bitmap are not refused.
    if (length > size - at) {
      *error = "nBmpSize > nDataSize-nTotalCopied";
      return false;
    }
    *bitmaps[i] = data + at;
    *sizes[i] = length;
    at += length;
  }
  return true;
}

bool packed_bitmap_file(const uint8_t* bitmap, std::size_t size, std::vector<uint8_t>* file) {
  file->clear();
  if (size < kInfoHeaderSize || load_u32(bitmap) != kInfoHeaderSize) return false;
  const auto width = static_cast<int32_t>(load_u32(bitmap + 4));
  const auto height = static_cast<int32_t>(load_u32(bitmap + 8));
  const uint16_t planes = static_cast<uint16_t>(bitmap[12] | bitmap[13] << 8);
  const uint16_t bits = static_cast<uint16_t>(bitmap[14] | bitmap[15] << 8);
  const uint32_t compression = load_u32(bitmap + 16);
  // These limits also bound the later arithmetic: at 32 bits a row has at most 65536 bytes, and
  // 16384 such rows make 2^30.
  if (width < 1 || width > 16384 || height == 0 || height < -16384 || height > 16384 ||
      planes != 1 || compression != 0) {
    return false;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return false;
  }
  const uint64_t colours = colour_count(bitmap);
  if (bits <= 8 ? colours > (uint64_t{1} << bits) : colours > 256) return false;
  // A negative height marks rows stored top-down; only its magnitude counts for the size.
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -int64_t{height} : height);
  // Rows are padded to whole 32-bit units: 5 pixels at 8 bits are 40 bits, which round up to 64,
  // or 8 bytes.
  const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  const uint64_t pixels_at = kInfoHeaderSize + colours * 4;
  if (pixels_at > size || stride * rows > size - pixels_at) return false;
  const uint64_t total = kFileHeaderSize + size;
  if (total > UINT32_MAX) return false;
  file->resize(static_cast<std::size_t>(total));
  uint8_t* header = file->data();
  header[0] = 'B';
  header[1] = 'M';
  store_u32(header + 2, static_cast<uint32_t>(total));
  store_u32(header + 6, 0);
  // The pixel offset counts from the start of the file: 14 + 40 + 1024 = 1078 with 256 colours.
  store_u32(header + 10, static_cast<uint32_t>(kFileHeaderSize + pixels_at));
  std::memcpy(header + kFileHeaderSize, bitmap, size);
  return true;
}

ui_rectangle fit_ui_rectangle(const int32_t* values, int32_t area_width, int32_t area_height) {
  const auto fit = [](int64_t start, int64_t size, int64_t area, int32_t* at, int32_t* length) {
    area = std::max<int64_t>(area, 0);
    const int64_t from = std::clamp<int64_t>(start, 0, area);
    // Using from as the lower bound keeps the length from going negative. In an area of 100, start
    // -10 with size 50 gives 0 to 40, so length 40; start 120 gives 100 to 100, so length 0.
    const int64_t to = std::clamp<int64_t>(start + std::max<int64_t>(size, 0), from, area);
    *at = static_cast<int32_t>(from);
    *length = static_cast<int32_t>(to - from);
  };
  ui_rectangle r;
  fit(values[0], values[2], area_width, &r.x, &r.width);
  fit(values[1], values[3], area_height, &r.y, &r.height);
  return r;
}

}  // namespace vaulder::archive
