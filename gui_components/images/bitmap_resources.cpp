/*
 * Turns a resource number and a pixel ratio into a picture, drawing each bitmap once and keeping
 * it while the program runs. LoadBitmapResource reduces the ratio to a whole number, looks in its
 * map and calls a drawing function only on a miss. Unknown numbers give a null image and are not
 * stored. Icons do not pass through this map.
 */
#include "gui_components/images/bitmap_resources.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace vaulder_gui {

int DrawnPixelRatio(qreal ratio) {
  // Written as a negation so that a ratio that is not a number also gives 1.
  if (!(ratio > 1.0)) return 1;
  // A ratio a hair above a whole number is that number (a screen's ratio is computed).
  return std::clamp(static_cast<int>(std::ceil(ratio - 0.01)), 1, 4);
}

QImage LoadBitmapResource(int id, qreal ratio) {
  static std::map<std::pair<int, int>, QImage> drawn;  // GUI thread only
  int drawn_ratio = DrawnPixelRatio(ratio);
  if (id != kBitmapMainToolbar && id != kBitmapEditToolbar && id != kBitmapFrameToolbar &&
      id != kBitmapNotifierSkin) {
    // Settled before the key is made, so these bitmaps have one entry instead of a copy for each
    // ratio.
    drawn_ratio = 1;
  }
  const std::pair<int, int> key(id, drawn_ratio);
  const auto it = drawn.find(key);
  if (it != drawn.end()) return it->second;
  QImage image;
  switch (id) {
    case kBitmapMainToolbar:
    case kBitmapEditToolbar:
    case kBitmapFrameToolbar:
      image = DrawToolbarStrip(id, drawn_ratio);
      break;
    case kBitmapShellTreeStates:
      image = DrawShellTreeStates();
      break;
    case kBitmapUserSecurityWelcome:
    case kBitmapUserSecurityFirst:
    case kBitmapPassphrase:
    case kBitmapArchivePassword:
    case kBitmapArchiveFileList:
    case kBitmapArchiveWait:
      image = DrawBanner(id);
      break;
    case kBitmapNotifierSkin:
      image = DrawNotifierSkin(drawn_ratio);
      break;
    default:
      return {};
  }
  drawn.emplace(key, image);
  return image;
}

QIcon LoadIconResource(int id) {
  if (id == kIconProgram) return DrawProgramIcon();
  return {};
}

}  // namespace vaulder_gui
