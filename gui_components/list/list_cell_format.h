// How the cipher list's cells read as text and colours: pure functions the model, the delegate
// and their tests share.
#ifndef GUI_COMPONENTS_LIST_LIST_CELL_FORMAT_H
#define GUI_COMPONENTS_LIST_LIST_CELL_FORMAT_H

#include <QColor>
#include <QRect>
#include <cstdint>
#include <string>
#include <string_view>

namespace vaulder_gui {

// Empty when negative; below 1024 "<n> bytes"; else "<n / 1024> KB" (integer division).
std::string SizeText(int64_t size);
// The short date and time (DateTimeString); for `today_as_time`, empty for 0 and the time
// alone when the value's local date is the local date of `now`.
std::string DateTimeText(int64_t time, bool today_as_time, int64_t now);
// "%0.1f%%" of |fraction x 100|, at most "100.0%" (as the bar is at most full), except that
// "100.0%" reads "99.9%" while the fraction is below 1. Nothing for -1 (no bar).
std::string ProgressText(double fraction);
// Odd rows: each component 10 lower when all three are at least 10, else each 10 higher (at
// most 255).
QColor ShadeColor(const QColor& color);
// The subject without one leading "re:" or else "fwd:" (any case) and one blank after it.
std::string_view StripSubjectMark(std::string_view subject);
// Orders texts as a person reads them: ASCII letters without regard to case, other bytes by
// their unsigned value, and a run of digits by the number it writes, so that "document 2"
// comes before "document 12". 0 for texts equal that way ("Doc 01" and "doc 1"); the list's
// next sort key decides between them.
int CompareNaturalNoCase(std::string_view a, std::string_view b);
// The longest prefix of `text` of at most `max_bytes` bytes that ends on a UTF-8 character
// boundary.
std::string_view CutUtf8(std::string_view text, size_t max_bytes);

// Where a progress cell's parts go: the frame inside the cell (1 pixel in at the left, top
// and bottom, 2 at the right) and the bars, starting 2 pixels inside the frame. A fraction
// outside 0..1 draws a bar clamped to the cell, never past it.
struct ProgressGeometry {
  QRect frame;
  QRect first_bar;   // up to the first fraction
  QRect second_bar;  // up to the second; empty unless 0 <= second < first
};
ProgressGeometry LayOutProgress(const QRect& cell, double first, double second);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_LIST_LIST_CELL_FORMAT_H
