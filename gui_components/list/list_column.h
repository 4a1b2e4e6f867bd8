// The column kinds of the cipher list and the description each column is defined from.
#ifndef GUI_COMPONENTS_LIST_LIST_COLUMN_H
#define GUI_COMPONENTS_LIST_LIST_COLUMN_H

#include <cstdint>
#include <string>

namespace vaulder_gui {

enum class ColumnKind : int32_t {
  kText = 0,           // text of at most 255 bytes
  kSubject = 1,        // text, sorted without a leading reply or forward mark
  kDateTime = 2,       // signed 64-bit seconds, short date and time
  kDateTimeToday = 3,  // as kDateTime, the time alone when it is today; 0 shows nothing
  kSize = 4,           // signed 64-bit byte count: "%s KB" or "%s bytes"; negative shows nothing
  kImage = 5,          // the cell's image only
  kProgress = 6,       // two fractions, drawn as a bar with a percentage
  kInteger = 7,        // signed 64-bit number
};

constexpr bool IsValidColumnKind(int32_t kind) { return kind >= 0 && kind <= 7; }

struct ColumnDescription {
  ColumnKind kind = ColumnKind::kText;
  std::string title;              // ignored for kImage, whose title is empty
  int32_t image = -1;             // header image index; -1 none
  int32_t width = 100;            // pixels; ignored for kImage (twice the header image width)
  bool resort_on_change = false;  // a changed value in the sort column asks for a re-sort
  bool load_before_sort = false;  // sorting by it first fills every on-demand row
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_LIST_LIST_COLUMN_H
