// What the gallery's pages share: where the pictures go and how they are taken.
#ifndef GUI_COMPONENTS_GALLERY_GALLERY_H
#define GUI_COMPONENTS_GALLERY_GALLERY_H

#include <QImage>
#include <QString>

class QWidget;

namespace vaulder_gui::gallery {

// The folder the pictures are written to.
void SetOutputFolder(const QString& folder);
// Lets pending events and paints run.
void Settle();
// Writes `image` (or what `widget` shows) as OUTDIR/name and prints the path.
void Save(const QImage& image, const char* name);
void Save(QWidget* widget, const char* name);
// What the screen shows in `widget`'s window frame and around it, popups and tool windows
// included: the screen grabbed where the widget and `margin` around it stand.
QImage GrabScreen(QWidget* widget, int margin);
// What the screen shows in `rect` (global coordinates).
QImage GrabScreenRect(const QRect& rect);

// The pages, one per family of controls.
void PathShots();
void SmallControlShots();
void MenuShots();
void BalloonShots();
void ShellTreeShots();
void NotifyShots();
void SecureEditShots();
void RichEditShots();

}  // namespace vaulder_gui::gallery

#endif  // GUI_COMPONENTS_GALLERY_GALLERY_H
