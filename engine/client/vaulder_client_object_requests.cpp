// The object requests: the slow ones the background thread builds (setting the logged-in
// user's private data of objects, creating objects, changing their metadata and their share
// lists) and the simple ones sent at once (lock, unlock, unshare, delete).
//
// A slow request runs in two halves. The front end, on the caller's thread, passes the frame's
// gate (a ready online session, no request pending), takes the request id and queues the
// entries, which the caller and the queued work share. The worker, on the background request
// thread, builds one record per entry through the local database (encrypting and signing for
// the logged-in user, outside the client lock), reports progress per entry and sends one
// message as the pending request. Nothing in the local database changes here: the answer's
// handler merges what the server accepted (vaulder_client_object_responses.cpp).
//
// A worker ends one of three ways besides sending: it gives up (a request pending when it
// starts, two entries of one unique id, a change the local database refuses) with a log line
// and event 18, so that the user interface's action ends now; it finds an entry's unique id
// already stored and raises event 19 with the "duplicate id" record; or the connection is being
// closed, and it stops silently (the disconnection ends the action).
#include <string>
#include <utility>

#include "engine/base/byte_string_map.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"
#include "engine/messages/object_messages.h"

namespace {

constexpr const char* kSetPrivateData = "vaulder_client::request_set_object_private_data";
constexpr const char* kCreate = "vaulder_client::request_create_objects";
constexpr const char* kModifyMetadata = "vaulder_client::request_modify_object_metadata";
constexpr const char* kModifyShareLists = "vaulder_client::request_modify_object_share_lists";

template <class Entry>
class object_payload : public vaulder_client::background_payload {
 public:
  explicit object_payload(object_request_payload<Entry> entries) : entries(std::move(entries)) {}
  object_request_payload<Entry> entries;
};

template <class Entry>
std::vector<Entry>& entries_of(vaulder_client::background_request& item) {
  return *static_cast<object_payload<Entry>&>(*item.payload).entries;
}

// Whether an entry's unique id is already taken: by an earlier entry of the batch, or by a
// stored object other than the entry's own (`own_id` of an entry: 0 for a new object). The
// stored ones are collected as the "duplicate id" record wants them: the entries' indexes
// and, at the same positions, the stored objects' ids.
enum class unique_ids { free, repeated, stored };

template <class Entry, class OwnId>
unique_ids check_unique_ids(vaulder_database& database, const std::vector<Entry>& entries,
                            OwnId own_id, vaulder_client_request_data& stored) {
  byte_string_map seen(17);
  for (const Entry& entry : entries) {
    if (entry.unique_id.is_null()) continue;
    const ClearBuffer& bytes = entry.unique_id.get_id();
    uint8_t flag = 0;
    if (seen.lookup(bytes.GetData(), bytes.GetSize(), &flag)) return unique_ids::repeated;
    seen.set_at(bytes.GetData(), bytes.GetSize(), 1);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    uint64_t stored_id = 0;
    if (!entries[i].skip_unique_id_check &&
        database.find_object_by_unique_id(entries[i].unique_id, &stored_id) &&
        stored_id != own_id(entries[i])) {
      stored.first_ids.push_back(static_cast<int64_t>(i));
      stored.second_ids.push_back(static_cast<int64_t>(stored_id));
    }
  }
  return stored.first_ids.empty() ? unique_ids::free : unique_ids::stored;
}

}  // namespace

// ---- Front ends ------------------------------------------------------------------------------

template <class Entry>
bool vaulder_client::enqueue_object_request(int32_t kind, object_request_payload<Entry> entries,
                                            int32_t& request_id) {
  critical_section_guard lock(&lock_);
  if (!may_send_request()) return false;
  if (entries == nullptr) VAULDER_FATAL("vaulder_client::enqueue_object_request");
  background_request item;
  item.kind = kind;
  item.payload = std::make_shared<object_payload<Entry>>(std::move(entries));
  item.request_id = get_next_request_id();
  request_id = item.request_id;
  enqueue_background_request(std::move(item));
  return true;
}

bool vaulder_client::enqueue_request_set_object_private_data(
    object_request_payload<vaulder_client_object_private_data_entry> entries, int32_t& request_id) {
  return enqueue_object_request(kSetObjectPrivateData, std::move(entries), request_id);
}

bool vaulder_client::enqueue_request_create_objects(
    object_request_payload<vaulder_client_create_object_parameters> entries, int32_t& request_id) {
  return enqueue_object_request(kCreateObjects, std::move(entries), request_id);
}

bool vaulder_client::enqueue_request_modify_object_metadata(
    object_request_payload<vaulder_client_modify_object_metadata_parameters> entries,
    int32_t& request_id) {
  return enqueue_object_request(kModifyObjectMetadata, std::move(entries), request_id);
}

bool vaulder_client::enqueue_request_modify_object_share_lists(
    object_request_payload<vaulder_client_modify_object_share_list_parameters> entries,
    int32_t& request_id) {
  return enqueue_object_request(kModifyObjectShareLists, std::move(entries), request_id);
}

void vaulder_client::run_object_request(background_request& item) {
  int32_t request_id = item.request_id;
  switch (item.kind) {
    case kSetObjectPrivateData:
      static_cast<void>(request_set_object_private_data(
          entries_of<vaulder_client_object_private_data_entry>(item), request_id, item.request_id));
      return;
    case kCreateObjects:
      static_cast<void>(request_create_objects(
          entries_of<vaulder_client_create_object_parameters>(item), request_id, item.request_id));
      return;
    case kModifyObjectMetadata:
      static_cast<void>(request_modify_object_metadata(
          entries_of<vaulder_client_modify_object_metadata_parameters>(item), request_id,
          item.request_id));
      return;
    case kModifyObjectShareLists:
      static_cast<void>(request_modify_object_share_lists(
          entries_of<vaulder_client_modify_object_share_list_parameters>(item), request_id,
          item.request_id));
      return;
    default:
      VAULDER_FATAL("background_request_thread");
  }
}

// ---- The workers' frame ----------------------------------------------------------------------

bool vaulder_client::begin_object_worker(int32_t given_request_id, int32_t& request_id) {
  critical_section_guard lock(&lock_);
  if (!may_send_request()) {
    // The user interface's action waits for this id: it ends now, not with the connection.
    if (given_request_id != -1) {
      send_notification(vaulder::kEventRequestFailed, given_request_id, -1);
    }
    return false;
  }
  request_id = given_request_id != -1 ? given_request_id : get_next_request_id();
  return true;
}

bool vaulder_client::object_worker_step(size_t index, size_t count) {
  if (cancel_requested_.load()) return false;
  critical_section_guard lock(&lock_);
  send_notification(vaulder::kEventProgress, static_cast<int32_t>(index * 1000 / count), 0);
  return true;
}

bool vaulder_client::give_up_object_worker(const char* function, const char* reason,
                                           int32_t request_id) {
  vaulder::WriteLogLine(std::string(function) + ": " + reason);
  critical_section_guard lock(&lock_);
  send_notification(vaulder::kEventRequestFailed, request_id, -1);
  return false;
}

bool vaulder_client::send_object_request(std::unique_ptr<msg> request, bool ordered_with_uploads,
                                         const char* function) {
  critical_section_guard lock(&lock_);
  // The disconnection that set the cancel flag ends the action; there is nowhere to send.
  if (cancel_requested_.load() || state_ != kOnlineSession) return false;
  if (pending_request_ != nullptr || deferred_request_ != nullptr) VAULDER_FATAL(function);
  if (ordered_with_uploads) {
    // A change of an object being uploaded must follow the chunk in flight, whose answer moves
    // the object's audit counters on; and no chunk may follow until the change is answered.
    const auto& changes = static_cast<msg_cr_modify_objects&>(*request).objects;
    for (const auto& change : changes) {
      if (!is_enqueued_for_upload(change->get_object_id())) continue;
      if (pending_upload_chunk_request_ != nullptr) {
        deferred_request_ = std::move(request);
        return true;
      }
      set_upload_chunk_hold();
      break;
    }
  }
  send_pending_request(std::move(request), function);
  return true;
}

std::unique_ptr<vaulder_object_private_data> vaulder_client::make_object_private_data(
    uint64_t object_id, vaulder_serialized_object* object) {
  std::unique_ptr<vaulder_object_private_data> record;
  if (object != nullptr) {
    database_->make_object_private_data(record, object_id, get_crypto_manager(), object);
  }
  return record;
}

// ---- Workers ---------------------------------------------------------------------------------

bool vaulder_client::request_set_object_private_data(
    std::vector<vaulder_client_object_private_data_entry>& entries, int32_t& request_id,
    int32_t given_request_id) {
  if (!begin_object_worker(given_request_id, request_id)) return false;
  if (entries.empty()) VAULDER_FATAL(kSetPrivateData);
  auto request = std::make_unique<msg_cr_set_object_private_data>();
  request->request_id = request_id;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].object == nullptr) VAULDER_FATAL(kSetPrivateData);
    request->private_data.push_back(
        make_object_private_data(entries[i].object_id, entries[i].object.get()));
    if (!object_worker_step(i, entries.size())) return false;
  }
  return send_object_request(std::move(request), false, kSetPrivateData);
}

template <class Entry, class OwnId>
bool vaulder_client::unique_ids_free(const std::vector<Entry>& entries, OwnId own_id,
                                     int32_t request_id, const char* function) {
  auto stored = std::make_unique<vaulder_client_request_data>();
  switch (check_unique_ids(*database_, entries, own_id, *stored)) {
    case unique_ids::free:
      return true;
    case unique_ids::repeated:
      give_up_object_worker(function, "duplicate ids", request_id);
      return false;
    case unique_ids::stored:
      break;
  }
  stored->text = "duplicate id";
  critical_section_guard lock(&lock_);
  send_notification(vaulder::kEventNameInUse, request_id, store_request_data(std::move(stored)));
  return false;
}

bool vaulder_client::request_create_objects(
    std::vector<vaulder_client_create_object_parameters>& entries, int32_t& request_id,
    int32_t given_request_id) {
  if (!begin_object_worker(given_request_id, request_id)) return false;
  if (entries.empty()) VAULDER_FATAL(kCreate);
  // Two new objects of one unique id (two files of one name picked together) are the user's
  // choice, not a broken invariant of ours.
  if (!unique_ids_free(
          entries, [](const vaulder_client_create_object_parameters&) { return uint64_t{0}; },
          request_id, kCreate)) {
    return true;
  }

  auto request = std::make_unique<msg_cr_create_objects>();
  request->request_id = request_id;
  for (size_t i = 0; i < entries.size(); ++i) {
    vaulder_client_create_object_parameters& entry = entries[i];
    std::unique_ptr<vaulder_object> object = database_->make_new_object(
        get_crypto_manager(), entry.share_list, entry.last_known_user_timestamp, entry.object_type,
        entry.header.get(), entry.metadata.get(), entry.unique_id, entry.version_count,
        entry.first_version_metadata.get(), entry.first_version);
    // A member's public key the object key cannot be shared with (logged by the builder).
    if (object == nullptr) return give_up_object_worker(kCreate, "object refused", request_id);
    request->objects.push_back(std::move(object));
    request->flags.push_back(entry.skip_unique_id_check);
    request->private_data.push_back(make_object_private_data(0, entry.private_data.get()));
    if (!object_worker_step(i, entries.size())) return false;
  }
  return send_object_request(std::move(request), false, kCreate);
}

bool vaulder_client::request_modify_object_metadata(
    std::vector<vaulder_client_modify_object_metadata_parameters>& entries, int32_t& request_id,
    int32_t given_request_id) {
  if (!begin_object_worker(given_request_id, request_id)) return false;
  if (entries.empty()) VAULDER_FATAL(kModifyMetadata);
  // An object keeps its own unique id when its name stays: that is no collision.
  if (!unique_ids_free(
          entries,
          [](const vaulder_client_modify_object_metadata_parameters& entry) {
            return entry.object_id;
          },
          request_id, kModifyMetadata)) {
    return true;
  }

  auto request = std::make_unique<msg_cr_modify_objects>();
  request->request_id = request_id;
  for (size_t i = 0; i < entries.size(); ++i) {
    vaulder_client_modify_object_metadata_parameters& entry = entries[i];
    std::unique_ptr<vaulder_object> change;
    if (!database_->make_modify_metadata_change(get_crypto_manager(), entry.object_id,
                                                entry.unique_id, entry.header.get(),
                                                entry.metadata.get(), entry.keep_lock, change)) {
      return give_up_object_worker(kModifyMetadata, "change refused", request_id);
    }
    request->objects.push_back(std::move(change));
    request->flags.push_back(entry.skip_unique_id_check);
    request->private_data.push_back(
        make_object_private_data(entry.object_id, entry.private_data.get()));
    if (!object_worker_step(i, entries.size())) return false;
  }
  return send_object_request(std::move(request), true, kModifyMetadata);
}

bool vaulder_client::request_modify_object_share_lists(
    std::vector<vaulder_client_modify_object_share_list_parameters>& entries, int32_t& request_id,
    int32_t given_request_id) {
  if (!begin_object_worker(given_request_id, request_id)) return false;
  if (entries.empty()) VAULDER_FATAL(kModifyShareLists);
  auto request = std::make_unique<msg_cr_modify_objects>();
  request->request_id = request_id;
  for (size_t i = 0; i < entries.size(); ++i) {
    vaulder_client_modify_object_share_list_parameters& entry = entries[i];
    std::unique_ptr<vaulder_object> change;
    if (!database_->make_modify_share_list_change(get_crypto_manager(), entry.object_id,
                                                  entry.share_list, entry.last_known_user_timestamp,
                                                  entry.keep_lock, change)) {
      return give_up_object_worker(kModifyShareLists, "change refused", request_id);
    }
    request->objects.push_back(std::move(change));
    request->flags.push_back(false);
    request->private_data.push_back(
        make_object_private_data(entry.object_id, entry.private_data.get()));
    if (!object_worker_step(i, entries.size())) return false;
  }
  return send_object_request(std::move(request), true, kModifyShareLists);
}

// ---- Simple object requests ------------------------------------------------------------------

bool vaulder_client::request_object_changes(const std::vector<uint64_t>& object_ids,
                                            object_change_builder build, bool cancel_uploads,
                                            bool cancel_downloads, int32_t& request_id,
                                            const char* function) {
  critical_section_guard lock(&lock_);
  if (!may_send_request()) return false;
  if (object_ids.empty()) VAULDER_FATAL(function);
  auto request = std::make_unique<msg_cr_modify_objects>();
  request->request_id = get_next_request_id();
  request_id = request->request_id;
  for (const uint64_t id : object_ids) {
    std::unique_ptr<vaulder_object> change;
    if (!(database_.get()->*build)(get_crypto_manager(), id, change)) return false;
    request->objects.push_back(std::move(change));
    request->flags.push_back(false);
    request->private_data.push_back(nullptr);
  }
  if (cancel_uploads) abort_object_transfers(object_ids, cancel_downloads);
  send_pending_request(std::move(request), function);
  return true;
}

void vaulder_client::abort_object_transfers(const std::vector<uint64_t>& object_ids,
                                            bool downloads) {
  for (const uint64_t id : object_ids) {
    static_cast<void>(abort_request_upload_object_version(id));
  }
  if (!downloads) return;
  for (const uint64_t id : object_ids) {
    static_cast<void>(abort_request_download_object_versions(id));
  }
}

bool vaulder_client::request_lock_objects(const std::vector<uint64_t>& object_ids,
                                          int32_t& request_id) {
  return request_object_changes(object_ids, &vaulder_database::make_object_lock_change, false,
                                false, request_id, "vaulder_client::request_lock_objects");
}

// Another member's lock is overridden; the objects' uploads, which relied on the lock, stop.
bool vaulder_client::request_unlock_objects(const std::vector<uint64_t>& object_ids,
                                            int32_t& request_id) {
  return request_object_changes(object_ids, &vaulder_database::make_object_unlock_change, true,
                                false, request_id, "vaulder_client::request_unlock_objects");
}

bool vaulder_client::request_unshare_objects(const std::vector<uint64_t>& object_ids,
                                             int32_t& request_id) {
  return request_object_changes(object_ids, &vaulder_database::make_unshare_change, true, true,
                                request_id, "vaulder_client::request_unshare_objects");
}

bool vaulder_client::request_delete_objects(const std::vector<uint64_t>& object_ids,
                                            int32_t& request_id) {
  static constexpr const char* kFunction = "vaulder_client::request_delete_objects";
  critical_section_guard lock(&lock_);
  if (!may_send_request()) return false;
  if (object_ids.empty()) VAULDER_FATAL(kFunction);
  // Whatever the server answers, the objects' transfers stop now.
  abort_object_transfers(object_ids, true);
  auto request = std::make_unique<msg_cr_delete_objects>();
  request->request_id = get_next_request_id();
  request->object_ids = object_ids;
  send_request(std::move(request), request_id, kFunction);
  return true;
}
