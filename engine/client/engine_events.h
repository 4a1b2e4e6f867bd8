// Engine events: what the engine client reports to the user interface, and the two gates an
// event passes on its way there.
//
// An event is {code, parameter, data id}; the data id names a result record the user
// interface pops once (client_result_records.h), 0 when none is meant, -1 where the raiser
// stores none.
//
// Figure events (26 upload progress, 46/47 byte totals, 48 progress of a long request or
// merge) only ever carry the latest figure, and they come fast: twice a package, once an
// object of a merge. Passing each one on would mean 10,000 posts for a 20 MB download or a
// 10k-object merge, enough to fill the user interface's queue (on which the poster waits
// holding the engine client lock) or the held queue's hard bound. So they are coalesced:
// - while events are held, a new figure event replaces the held one of its code (for 26, of
//   its request id) in place;
// - otherwise a figure code is passed on at most once every 100 ms; a figure arriving sooner
//   is dropped.
// Every other event is passed on, or held, as it comes.
#ifndef ENGINE_CLIENT_ENGINE_EVENTS_H
#define ENGINE_CLIENT_ENGINE_EVENTS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vaulder {

// The codes the engine client raises itself (the request and notification handlers raise
// the others of 0..51).
enum engine_event_code : int32_t {
  kEventConnected = 0,
  kEventConnectFailed = 1,
  kEventServerNotSupported = 2,
  kEventDisconnected = 3,
  kEventServerInit = 4,
  kEventRemoteDisconnect = 5,
  kEventInitAccepted = 6,
  kEventInitRefused = 7,
  kEventLoginAccepted = 8,
  kEventLoginRefused = 9,
  kEventAuthenticated = 10,
  kEventAuthenticationRefused = 11,
  kEventUsersSynchronised = 12,
  kEventObjectsSynchronised = 13,
  kEventPrivateDataSynchronised = 14,
  kEventSynchronisationSummary = 15,
  kEventSynchronisationFailed = 16,
  kEventRequestSucceeded = 17,
  kEventRequestFailed = 18,
  kEventNameInUse = 19,              // a new unique id is already stored; the "duplicate id" record
  kEventRequestRefusedForUser = 20,  // the server's text for the user in the result record
  kEventUploadStarted = 21,
  kEventUploadFinished = 22,
  kEventUploadWaiting = 23,  // behind the upload memory limit
  kEventUploadAborted = 24,
  kEventUploadStoreFailed = 25,  // the held part differs from the local copy
  kEventUploadProgress = 26,
  kEventUploadChunkAnswered = 27,
  kEventDownloadStarted = 28,
  kEventDownloadFinished = 29,
  kEventDownloadAborted = 30,  // or failed
  kEventDownloadChunksAnswered = 31,
  kEventStateProgress = 33,
  kEventUserActivity = 34,
  kEventUsersChanged = 35,
  kEventOfficeDataChanged = 36,
  kEventShareGroupsChanged = 37,
  kEventObjectsCreated = 38,
  kEventObjectsModified = 41,
  kEventObjectsDeleted = 42,
  kEventChatOpened = 43,
  kEventChatMessage = 44,
  kEventChatLeft = 45,
  kEventBytesSent = 46,
  kEventBytesReceived = 47,
  kEventProgress = 48,
  kEventCurrentUserKeysChanged = 49,
  kEventDatabaseReset = 50,
  kEventNewerClient = 51,
};

struct engine_event {
  int32_t code = 0;
  int32_t parameter = 0;
  int32_t data_id = 0;
  bool operator==(const engine_event&) const = default;
};

// True for 26, 46, 47 and 48.
[[nodiscard]] bool is_figure_event(int32_t code);

// The held events, in the order raised, at most kCapacity.
class held_event_queue {
 public:
  static constexpr size_t kCapacity = 10000;

  // Holds `event`. A figure event that replaces a held one (same code; for 26 the same
  // parameter, the request id) takes its place and returns the replaced event, whose record
  // the caller frees. Holding a new event when kCapacity are held is the fatal stop
  // "blocked message queue overflow".
  std::optional<engine_event> hold(const engine_event& event);
  // Whether hold(event) would find room: a figure event that replaces a held one always does.
  [[nodiscard]] bool has_room_for(const engine_event& event) const;
  // Takes every held event out, oldest first.
  std::vector<engine_event> take_all();
  void clear() { events_.clear(); }
  size_t size() const { return events_.size(); }

 private:
  std::vector<engine_event> events_;
};

// The 100 ms spacing of figure events passed on at once.
class figure_event_throttle {
 public:
  static constexpr int64_t kSpacingMilliseconds = 100;

  // True when `code` may be passed on at `now` (monotonic milliseconds); records the time
  // when it may. Codes that are no figure events always may.
  [[nodiscard]] bool admit(int32_t code, int64_t now);
  void reset() { last_.fill(std::nullopt); }

 private:
  // One slot per figure code, in the order 26, 46, 47, 48.
  std::array<std::optional<int64_t>, 4> last_;
};

}  // namespace vaulder

#endif  // ENGINE_CLIENT_ENGINE_EVENTS_H
