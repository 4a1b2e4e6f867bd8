// The pixel sizes the program's drawn icons are made in.
#ifndef GUI_COMPONENTS_IMAGES_DRAWN_ICON_SIZES_H
#define GUI_COMPONENTS_IMAGES_DRAWN_ICON_SIZES_H

namespace vaulder_gui {

// 16 x 16 and its multiples for screens of device pixel ratios 1.5, 2, 3 and 4, so that such
// a screen gets an icon drawn for it rather than a 16 x 16 one blown up.
inline constexpr int kDrawnIconSizes[] = {16, 24, 32, 48, 64};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_IMAGES_DRAWN_ICON_SIZES_H
