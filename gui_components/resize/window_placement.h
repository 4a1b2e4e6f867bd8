// A window's saved placement: the 44-byte value (the layout of a Windows WINDOWPLACEMENT)
// that each resizable dialog keeps under "Dialog Settings", and where a restored window goes.
//
// Layout, all fields 32-bit little-endian:
//   offset  0  length (44 when written)
//   offset  4  flags (0 when written)
//   offset  8  show state: 1 normal, 2 minimized, 3 maximized
//   offset 12  minimized position x, y (0 when written)
//   offset 20  maximized position x, y (0 when written)
//   offset 28  normal position: left, top, right, bottom (screen coordinates of the window's
//              client area, right and bottom exclusive)
#ifndef GUI_COMPONENTS_RESIZE_WINDOW_PLACEMENT_H
#define GUI_COMPONENTS_RESIZE_WINDOW_PLACEMENT_H

#include <QRect>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vaulder_gui {

// The largest coordinate (of either sign) a placement read from the settings file keeps: the
// file can hold any number, and sums and differences of clamped ones stay far inside 32 bits.
inline constexpr int32_t kPlacementLimit = 1 << 24;

// A window placement stored as text, "%d %d %d %d %d" (top, left, bottom, right, show
// command), read number by number as sscanf reads it (white space skipped, an optional sign,
// decimal digits), each clamped to ±kPlacementLimit: how many numbers were read, 0 to 5.
int ReadPlacementText(std::string_view text, int32_t (&values)[5]);

struct WindowPlacement {
  static constexpr size_t kSize = 44;
  static constexpr uint32_t kShowNormal = 1;
  static constexpr uint32_t kShowMinimized = 2;
  static constexpr uint32_t kShowMaximized = 3;

  uint32_t length = kSize;
  uint32_t flags = 0;
  uint32_t show_state = kShowNormal;
  int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  QRect normal;

  // Nothing unless `bytes` is exactly 44 bytes long; the fields are taken as stored, the
  // normal position's clamped to ±kPlacementLimit.
  static std::optional<WindowPlacement> Parse(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> Serialize() const;
};

// Where a restored window goes. With an owner, the stored size is centred over the owner's
// rectangle (integer halves toward zero). Then, owner or not, it is shifted left by what
// passes the work area's right edge, up by what passes its bottom, right by what lies left of
// its left edge and down by what lies above its top, in that order, so that the top-left
// corner stays visible when the window is larger than the work area.
QRect PlaceWindow(const QRect& stored, const std::optional<QRect>& owner, const QRect& work_area);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_RESIZE_WINDOW_PLACEMENT_H
