// The wait objects of one connection: four manual-reset events, and the clock's watch event
// through which a clock moved by hand wakes the event thread.
#ifndef ENGINE_TRANSPORT_CLIENT_EVENTS_H
#define ENGINE_TRANSPORT_CLIENT_EVENTS_H

#include "engine/transport/client.h"
#include "platform/manual_reset_event.h"
#include "platform/monotonic_clock.h"

struct client::connection_events {
  explicit connection_events(platform::MonotonicClock& clock) : clock_(clock) {
    clock_.Watch(&clock_moved);
  }
  ~connection_events() { clock_.Unwatch(&clock_moved); }
  connection_events(const connection_events&) = delete;
  connection_events& operator=(const connection_events&) = delete;

  bool valid() const {
    return close.Valid() && send.Valid() && wake.Valid() && clock_moved.Valid();
  }

  platform::ManualResetEvent close;
  platform::ManualResetEvent send;
  platform::ManualResetEvent wake;
  platform::ManualResetEvent clock_moved;

 private:
  platform::MonotonicClock& clock_;
};

#endif  // ENGINE_TRANSPORT_CLIENT_EVENTS_H
