/*
 * Turns presence, trust and stored settings text into image numbers, row heights and a window
 * rectangle, and turns heights and rectangles back into text for storing. Each function works from
 * its arguments alone and keeps no state. ChatRatioText writes what ChatRatio can read back for
 * ChatRows, and ChatPlacementText writes the five numbers in the order ChatStoredPlacement expects
 * them.
 */
#include "app/messages/chat_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gui_components/resize/window_placement.h"

namespace vaulder_app {

int ChatPresenceIcon(const std::string& presence, bool typing) {
  int image = 7;
  if (presence == "Online") {
    image = 1;
  } else if (presence == "Be Right Back" || presence == "Away" || presence == "Out To Lunch") {
    image = 3;
  } else if (presence == "Logging In" || presence == "Busy" || presence == "On The Phone") {
    image = 5;
  }
  // Each typing image directly follows its resting one: "Busy" gives 5, and 6 while typing.
  return typing ? image + 1 : image;
}

int ChatTrustIcon(int32_t trust_level) {
  switch (trust_level) {
    case 1:
      return 4;
    case 2:
      return 3;
    case 3:
      return 0;
    default:
      return -1;
  }
}

double ChatRatio(const std::optional<std::string>& stored, double fallback) {
  if (!stored || stored->empty()) return fallback;
  char* end = nullptr;
  const double value = std::strtod(stored->c_str(), &end);
  if (end == stored->c_str()) return fallback;
  // Text after the number is ignored, so "0.3x" reads as 0.3. A NaN fails both comparisons and
  // takes the fallback.
  return value > 0.0 && value < 1.0 ? value : fallback;
}

ChatRowHeights ChatRows(int height, double header_ratio, double log_ratio) {
  ChatRowHeights rows;
  rows.header = std::max(10, static_cast<int>(height * header_ratio));
  rows.log = std::max(10, static_cast<int>(height * log_ratio));
  // The compose row takes what the other two leave. The minimum wins over the total: height 20
  // with ratios 0.25 and 0.5 gives 10, 10 and 10.
  rows.compose = std::max(10, height - rows.log - rows.header);
  return rows;
}

std::optional<ChatPlacement> ChatStoredPlacement(const std::optional<std::string>& stored,
                                                 int work_bottom, int work_right) {
  if (!stored || stored->empty()) return std::nullopt;
  // The settings file may hold any numbers: each is read clamped, so that the sums below stay
  // inside 32 bits.
  int32_t values[5] = {};
  if (vaulder_gui::ReadPlacementText(*stored, values) != 5) return std::nullopt;
  if (values[4] == 3) return std::nullopt;
  ChatPlacement p{values[0], values[1], values[2], values[3]};
  p.top = std::max(p.top, 0);
  p.left = std::max(p.left, 0);
  // The inner max keeps the upper limit from falling below 200, which std::clamp requires.
  p.bottom = p.top + std::clamp(p.bottom - p.top, 200, std::max(work_bottom, 200));
  p.right = p.left + std::clamp(p.right - p.left, 200, std::max(work_right, 200));
  // A window whose top or left lies at the work area's edge comes back into reach.
  if (work_bottom - p.top < 100) p.top = std::max(0, p.top - 100);
  if (work_right - p.left < 100) p.left = std::max(0, p.left - 100);
  return p;
}

std::string ChatPlacementText(int top, int left, int bottom, int right, int show_command) {
  char text[80];
  std::snprintf(text, sizeof text, "%d %d %d %d %d", top, left, bottom, right, show_command);
  return text;
}

std::optional<std::string> ChatRatioText(int row_height, int client_height) {
  if (client_height <= 0) return std::nullopt;
  char text[40];
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(row_height) / client_height);
  return std::string(text);
}

}  // namespace vaulder_app
