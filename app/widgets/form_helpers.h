// Small helpers of the search forms, which place their controls at fixed positions of their
// own layout and list user names without regard to case.
#ifndef APP_WIDGETS_FORM_HELPERS_H
#define APP_WIDGETS_FORM_HELPERS_H

#include <QString>
#include <QWidget>
#include <string>

namespace vaulder_app {

// Gives `widget` its place (pixels of the form) and returns it.
template <class W>
W* PlaceWidget(W* widget, int x, int y, int w, int h) {
  widget->setGeometry(x, y, w, h);
  return widget;
}

// Orders names as the user lists show them: without regard to case.
inline bool CaseInsensitiveLess(const std::string& a, const std::string& b) {
  return QString::compare(QString::fromStdString(a), QString::fromStdString(b),
                          Qt::CaseInsensitive) < 0;
}

}  // namespace vaulder_app

#endif  // APP_WIDGETS_FORM_HELPERS_H
