// The toolbar strips: one 16 x 16 image per button of the toolbar of the same number, side by
// side, on magenta (the colour that masks them).
#include <QPainter>

#include "gui_components/images/bitmap_resources.h"

namespace vaulder_gui {

QImage DrawToolbarStrip(int) { return {}; }

}  // namespace vaulder_gui
