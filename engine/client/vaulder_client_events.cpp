// Engine events, the held queue and the result records of the engine client.
#include "engine/base/fatal_error.h"
#include "engine/client/vaulder_client.h"

// Delivers engine events to the user interface's callback and keeps the records that events refer
// to by id. An event is held while notifications are blocked; otherwise it passes the throttle and
// is posted at once. Larger results are stored first, their id travels as the event's data_id, and
// the receiver pops the record with it, which hands over ownership. A record whose event is
// replaced or throttled is deleted here, since nobody would learn its id.
void vaulder_client::send_notification(int32_t code, int32_t parameter, int32_t data_id) {
  critical_section_guard lock(&lock_);
  const vaulder::engine_event event{code, parameter, data_id};
  if (blocked_) {
    // The server's notifications fill the queue while the user interface holds it (its login
    // work after the synchronisation): a flood ends the connection, not the process. The
    // session's end empties the queue, so event 3 finds room.
    if (!held_events_.has_room_for(event) && state_ == kOnlineSession) {
      refuse_server_message("vaulder_client::send_notification", "blocked message queue overflow");
      return;
    }
    // The queue may put the new event in place of an older one, which it then returns. The record
    // is kept when both carry the same id.
    const std::optional<vaulder::engine_event> replaced = held_events_.hold(event);
    // A replaced progress figure's record would never be popped.
    if (replaced.has_value() && replaced->code == vaulder::kEventUploadProgress &&
        replaced->data_id >= 0 && replaced->data_id != data_id) {
      vaulder_client_request_data* record = nullptr;
      if (request_data_.Lookup(replaced->data_id, record)) {
        request_data_.RemoveKey(replaced->data_id);
        delete record;
      }
    }
    return;
  }
  // Only direct posting is throttled; events released from the held queue go out without this
  // test.
  if (!figure_throttle_.admit(code, clock_.NowMilliseconds())) {
    if (code == vaulder::kEventUploadProgress && data_id >= 0) {
      vaulder_client_request_data* record = nullptr;
      if (request_data_.Lookup(data_id, record)) {
        request_data_.RemoveKey(data_id);
        delete record;
      }
    }
    return;
  }
  if (callbacks_.event_poster != nullptr) {
    callbacks_.event_poster(code, callbacks_.context, parameter, data_id);
  }
}

void vaulder_client::block_notifications() {
  critical_section_guard lock(&lock_);
  blocked_ = true;
}

// Posts the held events in order. The lock is kept throughout, so an event from another thread
// cannot overtake them.
void vaulder_client::release_blocked_notifications() {
  critical_section_guard lock(&lock_);
  const std::vector<vaulder::engine_event> events = held_events_.take_all();
  blocked_ = false;
  for (const vaulder::engine_event& event : events) {
    if (callbacks_.event_poster != nullptr) {
      callbacks_.event_poster(event.code, callbacks_.context, event.parameter, event.data_id);
    }
  }
}

namespace {

// Files a record under the next id and takes ownership; the map holds raw pointers.
template <class Record>
int32_t store_record(CRehashMap<int32_t, Record*>& map, int32_t& counter,
                     std::unique_ptr<Record> record, const char* function, const char* overflow) {
  const int32_t id = counter;
  if (id < 0) VAULDER_FATAL_TEXT(function, overflow);
  // INT32_MAX is still given out. The counter then becomes -1, which makes the next call fatal
  // instead of overflowing.
  counter = id == INT32_MAX ? -1 : id + 1;
  if (map.Find(id) != nullptr) VAULDER_FATAL(function);
  map.SetAt(id, record.release());
  return id;
}

// Removes the record and gives it to the caller, so an id works once; an unknown or already popped
// id is fatal.
template <class Record>
void pop_record(CRehashMap<int32_t, Record*>& map, int32_t data_id, std::unique_ptr<Record>& out,
                const char* function) {
  Record* record = nullptr;
  if (!map.Lookup(data_id, record)) VAULDER_FATAL(function);
  map.RemoveKey(data_id);
  out.reset(record);
}

}  // namespace

int32_t vaulder_client::store_request_data(std::unique_ptr<vaulder_client_request_data> record) {
  critical_section_guard lock(&lock_);
  return store_record(request_data_, request_data_id_, std::move(record),
                      "vaulder_client::store_request_data", "request data id overflow");
}

int32_t vaulder_client::store_notification_data(
    std::unique_ptr<vaulder_client_notification_data> record) {
  critical_section_guard lock(&lock_);
  return store_record(notification_data_, notification_data_id_, std::move(record),
                      "vaulder_client::store_notification_data", "notification data id overflow");
}

// Returns false and leaves out untouched when the session is not ready, before the id is looked
// up, so a late pop after the session's end is not fatal.
bool vaulder_client::pop_request_data(int32_t data_id,
                                      std::unique_ptr<vaulder_client_request_data>& out) {
  critical_section_guard lock(&lock_);
  if (!is_session_ready()) return false;
  pop_record(request_data_, data_id, out, "vaulder_client::pop_request_data");
  return true;
}

bool vaulder_client::pop_notification_data(int32_t data_id,
                                           std::unique_ptr<vaulder_client_notification_data>& out) {
  critical_section_guard lock(&lock_);
  if (!is_session_ready()) return false;
  pop_record(notification_data_, data_id, out, "vaulder_client::pop_notification_data");
  return true;
}

// Ids rise by one and are never reused while the counter runs on. INT32_MAX is the last one given;
// the call after it is fatal.
int32_t vaulder_client::get_next_request_id() {
  critical_section_guard lock(&lock_);
  if (request_id_ == INT32_MAX) {
    VAULDER_FATAL_TEXT("vaulder_client::get_next_request_id", "request id overflow");
  }
  return ++request_id_;
}
