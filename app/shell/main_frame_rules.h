// The main frame's decisions that need no window: the re-entry guard, the stored window
// placement, what a close request does, when another instance may hand over an inter-office
// export, when the status bar's gauges move, and the window title. The frame (main_frame.h)
// applies them; tests drive them as tables.
#ifndef APP_SHELL_MAIN_FRAME_RULES_H
#define APP_SHELL_MAIN_FRAME_RULES_H

#include <cstdint>
#include <optional>
#include <string>

namespace vaulder_app {

// The re-entry guard over a flag: entered while the flag was clear it sets the flag and clears
// it once (Release or destruction); entered while set it never touches the flag.
class AccessControl {
 public:
  explicit AccessControl(bool* flag);
  virtual ~AccessControl();
  AccessControl(const AccessControl&) = delete;
  AccessControl& operator=(const AccessControl&) = delete;

  // True when the flag was already set at entry: the guarded handler returns at once.
  bool WasSet() const { return was_set_; }
  void Release();

 private:
  bool* flag_;
  bool was_set_;
  bool released_ = false;
};

// Show commands of a stored placement.
enum ShowCommand : int32_t {
  kShowNormal = 1,
  kShowMinimized = 2,
  kShowMaximized = 3,
  kShow = 5,
};

// The smallest width a restored placement gets (unless the work area cuts it).
constexpr int32_t kMinimumFrameWidth = 780;

struct FrameRect {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const FrameRect&) const = default;
};

// What the first showing does with "Main Window Position".
struct PlacementRestore {
  bool move = false;  // move the window to `rect`
  FrameRect rect;
  std::optional<int32_t> show;  // the stored show command; none: the caller's
};

// "%d %d %d %d %d" (top, left, bottom, right, show command); four numbers show normally; fewer
// leave the window where it is. A maximised placement keeps the current position; any other is
// kept on the work area (top and left at least 0, bottom and right cut to it) and widened to
// kMinimumFrameWidth before the right edge is cut.
PlacementRestore RestorePlacement(const std::string& stored, const FrameRect& work_area);
// Where a frame with no usable stored placement opens: three quarters of the work area (at
// least kMinimumFrameWidth wide unless the work area is narrower), centred on it. Left to
// itself the frame would open at its size hint, a strip of menu and toolbar.
FrameRect DefaultPlacement(const FrameRect& work_area);
// The text to store, or none while the window is minimised (the stored one stays).
std::optional<std::string> FormatPlacement(const FrameRect& rect, int32_t show, bool minimized);

// What a close request (the window's close button, the program's end) does.
enum class CloseDecision {
  kClose,            // the closing flag is set: the window goes
  kIgnore,           // busy, locked out, or a session not in a state to end
  kQueueDisconnect,  // the two disconnect steps with close afterwards
  kAskTransaction,   // a transaction runs: ask, and on Yes disconnect at once and close
  kDoClose,          // no session: save and close
};
struct CloseState {
  bool closing = false;
  bool busy = false;
  bool engine_in_session = false;  // the engine client's online or offline session
  bool locked_out = false;
  bool central_online = false;  // CCentralInterface::IsOnline
  bool offline = false;         // ConnectionState 2
  bool waiting_for_server = false;
  bool transaction = false;
};
CloseDecision DecideClose(const CloseState& state);

// Whether this instance takes an inter-office export another instance offers: not busy, the
// engine client in the online session, no transaction, not locked out and no popup open.
struct AcceptState {
  bool busy = false;
  bool engine_online_session = false;
  bool transaction = false;
  bool locked_out = false;
  size_t open_popups = 0;
};
bool CanAcceptInterOfficeExport(const AcceptState& state);

// One of the status bar's three gauges on the scale 0 to 1000, moved at most once per 100 ms
// except for 0 and values above 975. The byte gauges move only for values above 50 between
// those.
class GaugeThrottle {
 public:
  static constexpr uint32_t kSpacingMilliseconds = 100;
  explicit GaugeThrottle(bool byte_gauge) : byte_gauge_(byte_gauge) {}
  // True when `value` at `now` (milliseconds) updates the gauge; then remembers both.
  bool Admit(int32_t value, uint32_t now);
  int32_t LastValue() const { return last_value_; }

 private:
  bool byte_gauge_;
  bool shown_ = false;
  uint32_t last_tick_ = 0;
  int32_t last_value_ = 0;
};

// The byte gauges' first parameter: the value in its low 15 bits, the kilobyte flag in bit 31.
struct ByteGaugeValue {
  int32_t value = 0;
  bool in_kb = false;
};
ByteGaugeValue DecodeByteGauge(uintptr_t parameter);

// "%s - %s" with user and office name.
std::string FormatUserOfficeTitle(const std::string& user_name, const std::string& office_name);
// "Vaulder - " and FormatUserOfficeTitle.
std::string MakeWindowTitle(const std::string& user_name, const std::string& office_name);
// Scans "Vaulder - %s - %s", each field one run of non-blank characters; the outputs change
// only when both fields are found. True when both outputs are non-empty afterwards.
bool ParseWindowTitle(const std::string& title, std::string& user_name, std::string& office_name);

// "Transport cryptographic security level: AES-128" (0), "-192" (1), "-256" (2); none for
// any other level.
std::optional<std::string> TransportSecurityText(int32_t level);

}  // namespace vaulder_app

#endif  // APP_SHELL_MAIN_FRAME_RULES_H
