// The colours and pictures of owner-drawn menu items: the lightened colours of the flat look,
// item images with their faded and shadow variants, and the embossed look of a grayed image.
#ifndef GUI_COMPONENTS_MENUS_MENU_IMAGES_H
#define GUI_COMPONENTS_MENUS_MENU_IMAGES_H

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QPoint>
#include <QSize>
#include <vector>

class QPainter;

namespace vaulder_gui {

// Each channel c becomes the integer part of c + factor x (255 - c) for a factor above 0 and
// at most 1; any other factor returns the colour unchanged. Alpha is kept.
QColor LightenColor(double factor, const QColor& colour);

// The system colours the menus paint with, from a palette (Windows' names on the left):
// button face Button, button shadow Dark, button highlight Light, window Base, highlight
// Highlight, menu text WindowText, gray text the disabled group's Text.
struct SystemColours {
  QColor button_face, button_shadow, button_highlight, window, highlight, menu_text, gray_text;
  static SystemColours FromPalette(const QPalette& palette);
};

// An item's own images: the image at 0, its faded variant at 1, its shadow variant at 2.
using MenuImageList = std::vector<QImage>;

// The images of a toolbar strip, each `size` wide, left to right. A strip of at most 16
// colours has magenta mapped to the button face first; pixels of the button-face colour
// become transparent. Sizes here are in units: a strip drawn for a device pixel ratio gives
// images of `size` units, as many more pixels, with its ratio.
MenuImageList SplitImageStrip(const QImage& strip, const QSize& size, const QColor& button_face);

// Every pixel that is not background (transparent) lightened by 0.3.
QImage MakeFadedImage(const QImage& image);
// Every pixel that is not background in the button-shadow colour, lightened by 0.5 (the menus
// never paint the themed look, which keeps it unlightened).
QImage MakeShadowImage(const QImage& image, const SystemColours& colours);
// {image, faded, shadow}.
MenuImageList MakeItemImages(const QImage& image, const SystemColours& colours);

// The image drawn on the button-face colour into an image of `size` units, at the image's
// device pixel ratio.
QImage DrawImageListIconToBitmap(const QImage& image, const QSize& size, const QColor& button_face);

// A grayed image: its ink (the pixels that are neither button face nor button highlight nor
// transparent) painted in the button-highlight colour one unit right and down, then in the
// button-shadow colour at `place`, over a `background` box of the image's size in units.
void DrawDisabledImage(QPainter& painter, const QImage& image, const QPoint& place,
                       const QColor& background, const SystemColours& colours);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_MENUS_MENU_IMAGES_H
