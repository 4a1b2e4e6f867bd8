#include "gui_components/images/bitmap_resources.h"

#include <map>

namespace vaulder_gui {

QImage LoadBitmapResource(int id) {
  static std::map<int, QImage> drawn;  // GUI thread only
  const auto it = drawn.find(id);
  if (it != drawn.end()) return it->second;
  QImage image;
  switch (id) {
    case kBitmapMainToolbar:
    case kBitmapEditToolbar:
      image = DrawToolbarStrip(id);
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
      image = DrawNotifierSkin();
      break;
    default:
      return {};
  }
  drawn.emplace(id, image);
  return image;
}

QIcon LoadIconResource(int id) {
  if (id == kIconProgram) return DrawProgramIcon();
  return {};
}

}  // namespace vaulder_gui
