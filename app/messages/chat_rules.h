// The chat window's decisions without a widget: the presence and trust images, the row
// heights from the stored ratios, the stored placement and the ratios written at the end.
#ifndef APP_MESSAGES_CHAT_RULES_H
#define APP_MESSAGES_CHAT_RULES_H

#include <cstdint>
#include <optional>
#include <string>

namespace vaulder_app {

// The settings section of the chat windows.
inline constexpr char kChatSettingsSection[] = "Chat Type Settings";

// The presence image (0 left the chat; 1 online, 3 away, 5 busy, 7 anything else; one more
// while typing) of a presence text, compared exactly.
int ChatPresenceIcon(const std::string& presence, bool typing);
// The trust image of a trust level 1 to 3; -1 for any other level.
int ChatTrustIcon(int32_t trust_level);

// A stored ratio: the number read, or `fallback` when absent, unreadable or not strictly
// between 0 and 1.
double ChatRatio(const std::optional<std::string>& stored, double fallback);
inline constexpr double kChatHeaderRatio = 0.25;
inline constexpr double kChatLogRatio = 0.57;

struct ChatRowHeights {
  int header = 0;
  int log = 0;
  int compose = 0;
};
// Rows of a client `height` from the two ratios, each at least 10 pixels.
ChatRowHeights ChatRows(int height, double header_ratio, double log_ratio);

struct ChatPlacement {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};
// The placement stored as "%d %d %d %d %d" (top, left, bottom, right, show command), fitted to
// the work area's bottom and right (each number clamped as the settings file may hold any, at
// least 200 pixels and at most the work area's size each way); none when empty, unreadable or
// stored maximized (3).
std::optional<ChatPlacement> ChatStoredPlacement(const std::optional<std::string>& stored,
                                                 int work_bottom, int work_right);
// The placement text of a window rectangle and show command.
std::string ChatPlacementText(int top, int left, int bottom, int right, int show_command);
// The ratio text of a row's height in the client height; none when the client height is 0
// (a minimized window): nothing is written and the next window takes the defaults.
std::optional<std::string> ChatRatioText(int row_height, int client_height);

}  // namespace vaulder_app

#endif  // APP_MESSAGES_CHAT_RULES_H
