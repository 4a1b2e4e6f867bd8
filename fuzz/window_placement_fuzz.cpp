// Window placements as the settings file holds them, which anything may have written: the text
// form "%d %d %d %d %d" of the main frame, the message windows and the chat windows, and the
// 44-byte form of the resizable dialogs, restored onto a work area with and without an owner.
//
// Input byte 0 picks the form (even: text, odd: the 44 bytes), byte 1 the work area and the
// owner; the rest is the stored value. Oracles: a text gives at most five numbers, each within
// kPlacementLimit, which is what the readers' arithmetic relies on; a 44-byte value parses, its
// rectangle within the limit, and is placed with its top-left corner on the work area whenever
// it fits there. Under UBSan any overflow is a finding too.
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "gui_components/resize/window_placement.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

bool within_limit(int32_t value) {
  return value >= -vaulder_gui::kPlacementLimit && value <= vaulder_gui::kPlacementLimit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vaulder_gui::WindowPlacement;
  if (size < 2 || size > 4096) return 0;
  static const QRect kWorkAreas[] = {QRect(0, 0, 1024, 768), QRect(-1920, 0, 1920, 1080),
                                     QRect(0, 0, 1, 1), QRect(100, 50, 0, 0)};
  const QRect work = kWorkAreas[data[1] % 4];
  const std::optional<QRect> owner =
      (data[1] & 4) != 0 ? std::optional<QRect>(QRect(200, 150, 640, 480)) : std::nullopt;
  if (data[0] % 2 == 0) {
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    int32_t values[5] = {1, 2, 3, 4, 5};
    const int read = vaulder_gui::ReadPlacementText(text, values);
    require(read >= 0 && read <= 5);
    for (int i = 0; i < read; ++i) require(within_limit(values[i]));
    for (int i = read; i < 5; ++i) require(values[i] == i + 1);
    return 0;
  }
  const std::vector<uint8_t> bytes(data + 2, data + size);
  const std::optional<WindowPlacement> placement = WindowPlacement::Parse(bytes);
  require(placement.has_value() == (bytes.size() == WindowPlacement::kSize));
  if (!placement) return 0;
  const QRect& normal = placement->normal;
  require(within_limit(normal.left()) && within_limit(normal.top()) &&
          within_limit(normal.right() + 1) && within_limit(normal.bottom() + 1));
  require(placement->Serialize().size() == WindowPlacement::kSize);
  const QRect placed = vaulder_gui::PlaceWindow(normal, owner, work);
  if (normal.width() <= work.width() && normal.height() <= work.height() && normal.width() >= 0 &&
      normal.height() >= 0) {
    require(placed.left() >= work.left() && placed.top() >= work.top());
  }
  return 0;
}
