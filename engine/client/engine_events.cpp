/*
 * Decides which engine events are coalesced and how. figure_slot is the single list of figure
 * codes: the held queue asks it whether an event may replace an older one, and the throttle uses
 * its result as an index into the last-passed times. A new figure code therefore needs both a slot
 * here and room in that array.
 */
#include "engine/client/engine_events.h"

#include <algorithm>

#include "engine/base/fatal_error.h"

namespace vaulder {

namespace {

// The throttle's slot of a figure code, or -1.
int figure_slot(int32_t code) {
  switch (code) {
    case kEventUploadProgress:
      return 0;
    case kEventBytesSent:
      return 1;
    case kEventBytesReceived:
      return 2;
    case kEventProgress:
      return 3;
    default:
      return -1;
  }
}

}  // namespace

bool is_figure_event(int32_t code) { return figure_slot(code) >= 0; }

bool held_event_queue::has_room_for(const engine_event& event) const {
  if (events_.size() < kCapacity) return true;
  if (!is_figure_event(event.code)) return false;
  // The same match as in hold(); the two must change together, or the answer here would no longer
  // predict what hold() does.
  return std::any_of(events_.begin(), events_.end(), [&event](const engine_event& e) {
    return e.code == event.code &&
           (event.code != kEventUploadProgress || e.parameter == event.parameter);
  });
}

std::optional<engine_event> held_event_queue::hold(const engine_event& event) {
  if (is_figure_event(event.code)) {
    const auto held = std::find_if(events_.begin(), events_.end(), [&event](const engine_event& e) {
      return e.code == event.code &&
             (event.code != kEventUploadProgress || e.parameter == event.parameter);
    });
    if (held != events_.end()) {
      const engine_event replaced = *held;
      *held = event;
      return replaced;
    }
  }
  // Checked only after the replacement has been tried, so a full queue still accepts a newer
  // figure for a held one.
  if (events_.size() >= kCapacity) {
    VAULDER_FATAL_TEXT("vaulder_client::send_notification", "blocked message queue overflow");
  }
  events_.push_back(event);
  return std::nullopt;
}

std::vector<engine_event> held_event_queue::take_all() {
  std::vector<engine_event> out;
  out.swap(events_);
  return out;
}

bool figure_event_throttle::admit(int32_t code, int64_t now) {
  const int slot = figure_slot(code);
  if (slot < 0) return true;
  std::optional<int64_t>& last = last_[static_cast<size_t>(slot)];
  // A refusal leaves the stored time alone, so a steady stream still gets through: after 1000,
  // 1099 is refused and 1100 passes.
  if (last.has_value() && now - *last < kSpacingMilliseconds) return false;
  last = now;
  return true;
}

}  // namespace vaulder
