// The user images (bitmap 31): six 16x16 pictures, drawn for the project: 0 fully trusted user, 1
// user without a usable key, 2 share group, 3 indirectly trusted user, 4 untrusted user, 5 section
// or office root. The tree's check boxes are the state strip of the component library (bitmap 22,
// images 1 to 4).
#ifndef APP_USERS_USER_IMAGES_H
#define APP_USERS_USER_IMAGES_H

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace vaulder_app {

inline constexpr int kUserImageCount = 6;

// The strip of the six images, 96x16, background 0xFF00FF.
QImage UserImageStrip();
// One image, 16x16 device-independent pixels drawn at UserImageScale() on a transparent
// background; a null pixmap outside 0..5.
QPixmap UserImage(int index);
// The pixel density the images are drawn at: the highest of the screens' (at least 1).
qreal UserImageScale();
// A head and shoulders in `fill`, outlined darker, at `x` of a 16-pixel-high image (scaled by
// `scale`, moved by `dx`).
void DrawPersonImage(QPainter& p, int x, const QColor& fill, qreal scale = 1.0, qreal dx = 0);
// One check-state image (1..4) of the state strip, transparent; null outside 1..4.
QPixmap CheckStateImage(int state);

}  // namespace vaulder_app

#endif  // APP_USERS_USER_IMAGES_H
