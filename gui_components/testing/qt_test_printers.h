// GoogleTest printers for the Qt values the GUI tests compare, so that a failure shows text
// rather than bytes.
#ifndef GUI_COMPONENTS_TESTING_QT_TEST_PRINTERS_H
#define GUI_COMPONENTS_TESTING_QT_TEST_PRINTERS_H

#include <QPoint>
#include <QRect>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QPoint& point, std::ostream* out) {
  *out << '(' << point.x() << ", " << point.y() << ')';
}
inline void PrintTo(const QRect& rect, std::ostream* out) {
  *out << '(' << rect.x() << ", " << rect.y() << ' ' << rect.width() << 'x' << rect.height() << ')';
}

#endif  // GUI_COMPONENTS_TESTING_QT_TEST_PRINTERS_H
