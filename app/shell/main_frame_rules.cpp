/*
 * Turns plain values into decisions that the frame then carries out. A stored placement is parsed,
 * limited to the work area and returned as a rectangle with a show command; a close request is
 * reduced to one of five outcomes. For a byte gauge the frame first decodes the packed parameter
 * and then asks the throttle about the value. Only the guard and the throttle keep state between
 * calls; the other functions depend on their arguments alone.
 */
#include "app/shell/main_frame_rules.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "gui_components/resize/window_placement.h"

namespace vaulder_app {

// The old value is read before the flag is set, which is how nested entry is noticed. The flag
// must outlive the guard.
AccessControl::AccessControl(bool* flag) : flag_(flag), was_set_(*flag) {
  if (!was_set_) *flag_ = true;
}

AccessControl::~AccessControl() { Release(); }

void AccessControl::Release() {
  // Without released_, the destructor after an early Release could clear a flag that another guard
  // has set in the meantime.
  if (was_set_ || released_) return;
  released_ = true;
  *flag_ = false;
}

PlacementRestore RestorePlacement(const std::string& stored, const FrameRect& work_area) {
  PlacementRestore out;
  if (stored.empty()) return out;
  // The settings file may hold any numbers: each is read clamped, so that the sums below stay
  // inside 32 bits.
  int32_t values[5] = {0, 0, 0, 0, kShow};
  const int read = vaulder_gui::ReadPlacementText(stored, values);
  if (read < 4) return out;
  if (read == 4) values[4] = kShow;
  out.show = values[4];
  // The show command is already filled in, but move stays false.
  if (values[4] == kShowMaximized) return out;
  FrameRect rect{values[0], values[1], values[2], values[3]};
  rect.top = std::max(rect.top, 0);
  rect.left = std::max(rect.left, 0);
  rect.bottom = std::min(rect.bottom, work_area.bottom);
  // The order matters: left 1500 and right 1600 are widened to 2280, then cut to 1920 on a work
  // area that ends there, which leaves 420.
  if (rect.right - rect.left < kMinimumFrameWidth) rect.right = rect.left + kMinimumFrameWidth;
  rect.right = std::min(rect.right, work_area.right);
  out.move = true;
  out.rect = rect;
  return out;
}

FrameRect DefaultPlacement(const FrameRect& work_area) {
  const int32_t work_width = work_area.right - work_area.left;
  const int32_t work_height = work_area.bottom - work_area.top;
  // A work area 1920 wide gives 1440, one of 1000 gives 780 instead of 750, and one of 700 gives
  // 700.
  const int32_t width = std::min(work_width, std::max(kMinimumFrameWidth, work_width * 3 / 4));
  const int32_t height = work_height * 3 / 4;
  FrameRect rect;
  rect.left = work_area.left + (work_width - width) / 2;
  rect.top = work_area.top + (work_height - height) / 2;
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  return rect;
}

std::optional<std::string> FormatPlacement(const FrameRect& rect, int32_t show, bool minimized) {
  if (minimized) return std::nullopt;
  // Five 32-bit numbers of at most 11 characters and four blanks always fit.
  char text[96];
  std::snprintf(text, sizeof text, "%d %d %d %d %d", rect.top, rect.left, rect.bottom, rect.right,
                show);
  return std::string(text);
}

CloseDecision DecideClose(const CloseState& state) {
  // The order of the tests is the rule: a frame already closing goes even when busy, and a lockout
  // matters only with a session.
  if (state.closing) return CloseDecision::kClose;
  if (state.busy) return CloseDecision::kIgnore;
  if (!state.engine_in_session) return CloseDecision::kDoClose;
  if (state.locked_out) return CloseDecision::kIgnore;
  if (!state.central_online && !state.offline && !state.waiting_for_server) {
    return CloseDecision::kIgnore;
  }
  return state.transaction ? CloseDecision::kAskTransaction : CloseDecision::kQueueDisconnect;
}

bool CanAcceptInterOfficeExport(const AcceptState& state) {
  return !state.busy && state.engine_online_session && !state.transaction && !state.locked_out &&
         state.open_popups == 0;
}

bool GaugeThrottle::Admit(int32_t value, uint32_t now) {
  bool update;
  // The ends of the scale always pass, so a bar can reach empty or full however quickly the values
  // follow.
  if (value == 0 || value > 975) {
    update = true;
  } else if (shown_ && now - last_tick_ <= kSpacingMilliseconds) {
    // Exactly 100 ms is still refused. The unsigned difference also holds when the tick wraps
    // around.
    update = false;
  } else {
    update = !byte_gauge_ || value > 50;
  }
  if (update) {
    // Refused values leave this untouched, so the spacing counts from the last value shown.
    shown_ = true;
    last_tick_ = now;
    last_value_ = value;
  }
  return update;
}

ByteGaugeValue DecodeByteGauge(uintptr_t parameter) {
  // For example, 0x800003E8 gives the value 1000 with the kilobyte flag set.
  const auto bits = static_cast<uint32_t>(parameter);
  return {static_cast<int32_t>(bits & 0x7FFF), (bits & 0x80000000u) != 0};
}

std::string FormatUserOfficeTitle(const std::string& user_name, const std::string& office_name) {
  return user_name + " - " + office_name;
}

std::string MakeWindowTitle(const std::string& user_name, const std::string& office_name) {
  return "Vaulder - " + FormatUserOfficeTitle(user_name, office_name);
}

bool ParseWindowTitle(const std::string& title, std::string& user_name, std::string& office_name) {
  // A window title is read with at most 1023 characters.
  const std::string text = title.substr(0, 1023);
  std::vector<char> user(text.size() + 1, '\0');
  std::vector<char> office(text.size() + 1, '\0');
  char format[48];
  // The field widths equal the text length, one less than each buffer, which leaves room for the
  // final zero. "Vaulder - ann - acme" has 20 characters and gives "Vaulder - %20s - %20s".
  std::snprintf(format, sizeof format, "Vaulder - %%%zus - %%%zus", text.size(), text.size());
  if (std::sscanf(text.c_str(), format, user.data(), office.data()) == 2) {
    user_name = user.data();
    office_name = office.data();
  }
  return !user_name.empty() && !office_name.empty();
}

std::optional<std::string> TransportSecurityText(int32_t level) {
  switch (level) {
    case 0:
      return "Transport cryptographic security level: AES-128";
    case 1:
      return "Transport cryptographic security level: AES-192";
    case 2:
      return "Transport cryptographic security level: AES-256";
    default:
      return std::nullopt;
  }
}

}  // namespace vaulder_app
