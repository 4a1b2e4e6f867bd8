/*
 * Reads and writes saved dialog placements and works out where a restored window goes.
 * ReadPlacementText takes the text form and WindowPlacement::Parse the binary one; both pass the
 * window's coordinates through Clamped, so sums of edges and sizes stay inside 32 bits. Serialize
 * writes the layout that Parse reads, and PlaceWindow then fits the stored rectangle to an owner
 * and a work area.
 */
#include "gui_components/resize/window_placement.h"

#include <algorithm>

#include "engine/serialization/byte_order.h"

namespace vaulder_gui {

namespace {

int32_t Clamped(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, -kPlacementLimit, kPlacementLimit));
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int ReadPlacementText(std::string_view text, int32_t (&values)[5]) {
  size_t at = 0;
  for (int read = 0; read < 5; ++read) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // A sign without a digit ends the reading too; entries of `values` from `read` on keep what
    // the caller put there.
    if (at == text.size() || text[at] < '0' || text[at] > '9') return read;
    // Digits past the limit change nothing: the value is held just beyond it.
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      // Once past the limit the value sticks: 99999999999 stays at 16777217, and Clamped then
      // makes it 16777216.
      value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t{kPlacementLimit} + 1);
    }
    values[read] = Clamped(negative ? -value : value);
  }
  return 5;
}

std::optional<WindowPlacement> WindowPlacement::Parse(const std::vector<uint8_t>& bytes) {
  if (bytes.size() != kSize) return std::nullopt;
  const uint8_t* p = bytes.data();
  auto i32 = [p](size_t offset) {
    return static_cast<int32_t>(vaulder::byte_order::load_le32(p + offset));
  };
  WindowPlacement placement;
  placement.length = vaulder::byte_order::load_le32(p);
  placement.flags = vaulder::byte_order::load_le32(p + 4);
  placement.show_state = vaulder::byte_order::load_le32(p + 8);
  placement.min_x = i32(12);
  placement.min_y = i32(16);
  placement.max_x = i32(20);
  placement.max_y = i32(24);
  // The file may hold any numbers: clamped, the rectangle's sizes fit in 32 bits.
  placement.normal = QRect(QPoint(Clamped(i32(28)), Clamped(i32(32))),
                           QPoint(Clamped(i32(36)) - 1, Clamped(i32(40)) - 1));
  return placement;
}

std::vector<uint8_t> WindowPlacement::Serialize() const {
  std::vector<uint8_t> bytes(kSize);
  uint8_t* p = bytes.data();
  // The 64-bit parameter takes signed and unsigned fields alike; the cast wraps, so -1 is stored
  // as FFFFFFFF and read back as -1.
  auto put = [p](size_t offset, int64_t v) {
    vaulder::byte_order::store_le32(p + offset, static_cast<uint32_t>(v));
  };
  put(0, length);
  put(4, flags);
  put(8, show_state);
  put(12, min_x);
  put(16, min_y);
  put(20, max_x);
  put(24, max_y);
  put(28, normal.left());
  put(32, normal.top());
  // QRect keeps inclusive corners, so the exclusive edge is left plus width: 100 + 400 writes 500,
  // which Parse holds as 499.
  put(36, normal.left() + normal.width());
  put(40, normal.top() + normal.height());
  return bytes;
}

QRect PlaceWindow(const QRect& stored, const std::optional<QRect>& owner, const QRect& work_area) {
  QRect r = stored;
  if (owner) {
    // An owner at 100, 400 wide, puts a window 300 wide at 100 + 200 - 150 = 150.
    r.moveTo(owner->left() + owner->width() / 2 - r.width() / 2,
             owner->top() + owner->height() / 2 - r.height() / 2);
  }
  const int work_right = work_area.left() + work_area.width();
  const int work_bottom = work_area.top() + work_area.height();
  if (r.left() + r.width() > work_right) r.translate(work_right - (r.left() + r.width()), 0);
  if (r.top() + r.height() > work_bottom) r.translate(0, work_bottom - (r.top() + r.height()));
  // These two tests come last so that they win: in a work area from 0 to 1000, a window 1200 wide
  // at 50 first goes to -200, then back to 0.
  if (r.left() < work_area.left()) r.translate(work_area.left() - r.left(), 0);
  if (r.top() < work_area.top()) r.translate(0, work_area.top() - r.top());
  return r;
}

}  // namespace vaulder_gui
