/*
 * Plays the engine for tests: calls become lines of text such as get_user("a"), and answers come
 * from values the test set beforehand. Most methods pass their name and printable arguments to
 * Record, which logs the line and returns the scripted answer, true by default. Request methods
 * feed that answer to Request, which hands out an id on success. Session state, object ids, user
 * names and data records are members guarded by one mutex. Record and Request take that mutex
 * themselves, so a method must call them before locking it for its own work.
 */
#include "app/testing/recording_engine_port.h"

#include <utility>

#include "engine/client/client_callbacks.h"
#include "engine/client/object_request_parameters.h"
#include "engine/streams/input_stream.h"
#include "engine/streams/output_stream.h"

namespace vaulder_app::testing {
namespace {

// Without this overload a bool would go to the number template and be logged as 1 or 0.
std::string Arg(bool value) { return value ? "true" : "false"; }
// The quotes keep an empty text visible as "" and tell the text "7" from the number 7. Quotes
// inside the value are not escaped.
std::string Arg(const std::string& value) { return "\"" + value + "\""; }
// Catches the integer types of ids, masks and timestamps. Bools and strings prefer the exact
// non-template overloads above, and vectors prefer the more specialised template below.
template <class Number>
std::string Arg(Number value) {
  return std::to_string(value);
}
// Has to stay below the other overloads: for items such as std::string or integers, the call to
// Arg inside finds only overloads declared before this template.
template <class Item>
std::string Arg(const std::vector<Item>& items) {
  std::string out = "{";
  // A size of 1 means only the opening brace is there, so the first item gets no comma: 4 and 7
  // give {4, 7}, and an empty list gives {}. Even an empty text adds two quotes, so the test holds
  // for later items.
  for (const Item& item : items) out += (out.size() > 1 ? ", " : "") + Arg(item);
  return out + "}";
}

}  // namespace

// Constructor and destructor are defined here, after the engine headers, because a unique_ptr
// member needs the complete type of what it points to when it is destroyed.
RecordingEnginePort::RecordingEnginePort() = default;
RecordingEnginePort::~RecordingEnginePort() = default;

// The name must be spelled as the method passes it to Record, for example "request_lock_objects";
// a misspelt one is stored and affects nothing. The answer holds for every later call until it is
// set again, and ClearCalls does not reset it.
void RecordingEnginePort::SetAnswer(const std::string& name, bool answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[name] = answer;
}

// Sets state and readiness independently and logs nothing, so a test can present an online session
// that is not ready yet, which start_online alone cannot produce.
void RecordingEnginePort::SetState(int32_t state, bool ready) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = state;
  ready_ = ready;
}

// Replaces the whole list for the type, keeping the given order and any duplicates. A type that
// was never set is answered with an empty list, not with a failure.
void RecordingEnginePort::SetObjectIds(uint32_t object_type, std::vector<uint64_t> ids) {
  std::lock_guard<std::mutex> lock(mutex_);
  object_ids_[object_type] = std::move(ids);
}

// Both lists are replaced together. Nothing checks that the active names also occur among all
// names, so the test has to keep them consistent.
void RecordingEnginePort::SetUserNames(std::vector<std::string> names,
                                       std::vector<std::string> active) {
  std::lock_guard<std::mutex> lock(mutex_);
  user_names_ = std::move(names);
  active_user_names_ = std::move(active);
}

// The text stays until it is set again; starting or stopping a session does not clear it.
void RecordingEnginePort::SetDisconnectReason(const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  disconnect_reason_ = reason;
}

// Handed out only when start_offline is scripted to answer false, so a test sets both this and
// that answer.
void RecordingEnginePort::SetOfflineFailure(EngineOfflineFailure failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  offline_failure_ = std::move(failure);
}

// The port owns the record until pop_request_data moves it out. A second record under the same id
// replaces the first, which is destroyed if it was not popped.
void RecordingEnginePort::AddRequestData(int32_t data_id,
                                         std::unique_ptr<vaulder_client_request_data> record) {
  std::lock_guard<std::mutex> lock(mutex_);
  request_data_[data_id] = std::move(record);
}

// Kept apart from the request data, so one id may name a record of each kind at the same time.
void RecordingEnginePort::AddNotificationData(
    int32_t data_id, std::unique_ptr<vaulder_client_notification_data> record) {
  std::lock_guard<std::mutex> lock(mutex_);
  notification_data_[data_id] = std::move(record);
}

// Returns a copy made under the lock, so the caller can walk it while another thread goes on
// recording.
std::vector<std::string> RecordingEnginePort::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::string> RecordingEnginePort::Calls(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const std::string& call : calls_) {
    // The opening parenthesis is part of the comparison, so that asking for get_user compares the
    // nine characters get_user( and skips get_user_info() and get_usernames().
    if (call.compare(0, name.size() + 1, name + "(") == 0) out.push_back(call);
  }
  return out;
}

// Empties the log only. Scripted answers, session state, stored data and the request id counter
// carry on, so a test can clear the noise of its setup and keep the setup.
void RecordingEnginePort::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

// Logs the call and looks up its answer under one lock. The line is stored whatever the answer is,
// so a refused call is visible too. The mutex is not recursive: calling this with it held would
// deadlock.
bool RecordingEnginePort::Record(const char* name, const std::vector<std::string>& arguments) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string call = std::string(name) + "(";
  // The arguments arrive already formatted by Arg: get_object_info with "7" and "3" becomes
  // get_object_info(7, 3), and a call without arguments ends in ().
  for (size_t i = 0; i < arguments.size(); ++i) call += (i > 0 ? ", " : "") + arguments[i];
  calls_.push_back(call + ")");
  // Uses find because operator[] would insert false for a name without a script and turn the
  // default answer from true into a refusal.
  const auto found = answers_.find(name);
  return found == answers_.end() || found->second;
}

// Callers pass Record's result as `answer`, so the call is logged, and the mutex released, before
// this locks it again. A refusal leaves `request_id` untouched and uses up no number: with a
// refused call between two accepted ones, the accepted ones still get consecutive ids.
bool RecordingEnginePort::Request(bool answer, int32_t& request_id) {
  if (answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    request_id = next_request_id_++;
  }
  return answer;
}

void RecordingEnginePort::set_callbacks(const vaulder_client_callbacks& callbacks) {
  Record("set_callbacks");
  // Locked only after Record has returned, since Record takes the same mutex. The methods below
  // that touch members follow the same order.
  std::lock_guard<std::mutex> lock(mutex_);
  // Keeps its own copy, so the caller's structure may go away afterwards; a later call replaces
  // the copy.
  callbacks_ = std::make_unique<vaulder_client_callbacks>(callbacks);
}

// Only the fact of the call is kept; the hook itself is dropped.
void RecordingEnginePort::set_fatal_display_hook(FatalDisplayHook) {
  Record("set_fatal_display_hook");
}

bool RecordingEnginePort::open(const EngineConnectionSettings& settings,
                               EngineOpenFailure* failure) {
  // The log line carries host, port, user and office. The passwords are left out of it.
  const bool opened = Record("open", {Arg(settings.server_host), Arg(settings.server_port),
                                      Arg(settings.user_name), Arg(settings.office_name)});
  std::lock_guard<std::mutex> lock(mutex_);
  // Kept for a refused attempt as well, so a test can check what was tried.
  last_settings_ = settings;
  // The kept copy lets go of both passwords, so it does not refer to the caller's objects once the
  // call is over. A test therefore finds these two members null whatever was passed.
  last_settings_.proxy_password = nullptr;
  last_settings_.password = nullptr;
  // The caller may pass null when it does not want the details. Otherwise both fields are written
  // on success too, which clears anything left from an earlier attempt.
  if (failure != nullptr) {
    failure->result = opened ? EngineOpenFailure::kOpened : EngineOpenFailure::kLocked;
    failure->reason = opened ? "" : "the database is locked by another instance";
  }
  // A refusal leaves the previous state standing. Readiness is not changed here; it comes with
  // start_online or start_offline.
  if (opened) state_ = kEngineOpen;
  return opened;
}

bool RecordingEnginePort::start_online() {
  const bool started = Record("start_online");
  std::lock_guard<std::mutex> lock(mutex_);
  // Session and readiness switch on together, before the call returns. No earlier open is
  // required, and a scripted refusal changes neither member.
  if (started) {
    state_ = kEngineOnlineSession;
    ready_ = true;
  }
  return started;
}

// Takes effect whatever answer is scripted under this name. The state goes to closed, not back to
// open, so code that reads get_state afterwards sees a closed engine.
void RecordingEnginePort::stop_online() {
  Record("stop_online");
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = kEngineClosed;
  ready_ = false;
}

bool RecordingEnginePort::start_offline(EngineOfflineFailure* failure) {
  const bool started = Record("start_offline");
  std::lock_guard<std::mutex> lock(mutex_);
  if (started) {
    state_ = kEngineOfflineSession;
    ready_ = true;
  }
  // Success writes a default-constructed failure over whatever the caller had. A refusal copies
  // the one set by SetOfflineFailure, which stays in place for the next attempt.
  if (failure != nullptr) *failure = started ? EngineOfflineFailure{} : offline_failure_;
  return started;
}

// Ends in the same closed, not ready state as stop_online; only the logged name tells the two
// apart.
void RecordingEnginePort::stop_offline() {
  Record("stop_offline");
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = kEngineClosed;
  ready_ = false;
}

// The state tests are asked constantly; they are answered, not recorded.
bool RecordingEnginePort::is_online_session() {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == kEngineOnlineSession;
}

bool RecordingEnginePort::is_offline_session() {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == kEngineOfflineSession;
}

bool RecordingEnginePort::is_session_ready() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ready_;
}

// Reads the same flag as is_session_ready, so through SetState the two cannot be made to differ.
bool RecordingEnginePort::is_local_user_ready() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ready_;
}

int32_t RecordingEnginePort::get_state() {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

int32_t RecordingEnginePort::get_online_state() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Derived from the session state on each call: an online session gives 5, and every other state,
  // an offline session included, gives 0.
  return state_ == kEngineOnlineSession ? 5 : 0;
}

// Returns at once and leaves no line in the log.
void RecordingEnginePort::wait_for_event_thread() {}

// The output parameters are not written even when the answer is true, so the caller reads back its
// own initial values. The same holds for the other methods below that only return Record's answer.
bool RecordingEnginePort::get_server_information(int32_t&, int32_t&, int32_t&, std::string&,
                                                 std::string&, std::string&) {
  return Record("get_server_information");
}

std::string RecordingEnginePort::get_disconnect_reason() {
  std::lock_guard<std::mutex> lock(mutex_);
  return disconnect_reason_;
}

// The result depends only on whether a record is stored under the id; an answer scripted for this
// name is ignored. The attempt is logged either way, and on a miss `out` stays as it was.
bool RecordingEnginePort::pop_request_data(int32_t data_id,
                                           std::unique_ptr<vaulder_client_request_data>& out) {
  Record("pop_request_data", {Arg(data_id)});
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = request_data_.find(data_id);
  if (found == request_data_.end()) return false;
  out = std::move(found->second);
  // Makes the record available once. If the emptied entry stayed, a second pop of the same id
  // would return true with a null record instead of false.
  request_data_.erase(found);
  return true;
}

// Works like pop_request_data but on the notification map, so popping a notification leaves
// request data with the same id in place.
bool RecordingEnginePort::pop_notification_data(
    int32_t data_id, std::unique_ptr<vaulder_client_notification_data>& out) {
  Record("pop_notification_data", {Arg(data_id)});
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = notification_data_.find(data_id);
  if (found == notification_data_.end()) return false;
  out = std::move(found->second);
  notification_data_.erase(found);
  return true;
}

bool RecordingEnginePort::fetch_object_ids(uint32_t object_type, std::vector<uint64_t>& out) {
  // A scripted refusal returns before `out` is touched, whereas an accepted call always replaces
  // its contents, if only with an empty list.
  if (!Record("fetch_object_ids", {Arg(object_type)})) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = object_ids_.find(object_type);
  out = found == object_ids_.end() ? std::vector<uint64_t>{} : found->second;
  return true;
}

bool RecordingEnginePort::get_usernames(std::vector<std::string>& out) {
  if (!Record("get_usernames")) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  out = user_names_;
  return true;
}

// Has its own name in the script, so a test can refuse the active names and still have
// get_usernames succeed.
bool RecordingEnginePort::get_active_usernames(std::vector<std::string>& out) {
  if (!Record("get_active_usernames")) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  out = active_user_names_;
  return true;
}

void RecordingEnginePort::release_blocked_notifications() {
  Record("release_blocked_notifications");
}

// A true answer does not come with a user: the pointer stays as the caller passed it, null
// included. A test that needs an object here overrides the method in a subclass.
bool RecordingEnginePort::get_current_user(std::unique_ptr<vaulder_user>&) {
  return Record("get_current_user");
}

bool RecordingEnginePort::get_current_user_private_data(
    std::unique_ptr<vaulder_serialized_object>&) {
  return Record("get_current_user_private_data");
}

bool RecordingEnginePort::get_user(const std::string& user_name, std::unique_ptr<vaulder_user>&) {
  return Record("get_user", {Arg(user_name)});
}

bool RecordingEnginePort::get_user_full_name(const std::string& user_name, std::string&) {
  return Record("get_user_full_name", {Arg(user_name)});
}

// FakeImportEngine overrides this and get_share_groups to hand out real objects; here only the
// call and its answer count.
bool RecordingEnginePort::get_user_info(std::unique_ptr<vaulder_user_info>&) {
  return Record("get_user_info");
}

bool RecordingEnginePort::get_office_data(std::unique_ptr<vaulder_serialized_object>&, int32_t&,
                                          ClearBuffer&) {
  return Record("get_office_data");
}

bool RecordingEnginePort::get_share_groups(std::unique_ptr<vaulder_share_groups>&) {
  return Record("get_share_groups");
}

// Of the arguments only `transitive` is logged, and no signature is produced.
bool RecordingEnginePort::sign_user_key_set(vaulder_user&, bool transitive,
                                            std::unique_ptr<vaulder_user_key_signature>&) {
  return Record("sign_user_key_set", {Arg(transitive)});
}

bool RecordingEnginePort::calculate_trust(vaulder_user_info&) { return Record("calculate_trust"); }

// The mask is logged in decimal, so a test that passes 0x10 has to look for 16.
bool RecordingEnginePort::get_object_info(uint64_t object_id, uint32_t mask, vaulder_object_info&) {
  return Record("get_object_info", {Arg(object_id), Arg(mask)});
}

// The texts are logged as one list, as in make_object_unique_id({"a", "b"}), while the id object
// is left unchanged.
bool RecordingEnginePort::make_object_unique_id(const std::vector<std::string>& texts,
                                                vaulder_object_unique_id&) {
  return Record("make_object_unique_id", {Arg(texts)});
}

bool RecordingEnginePort::fetch_matching_object_unique_id(const vaulder_object_unique_id&,
                                                          uint64_t&) {
  return Record("fetch_matching_object_unique_id");
}

// There are two results here: the return value, which is scripted, and the verdict in the bool
// reference, which is not written. The verdict the caller sees is the value it put in beforehand.
// This holds for the permission questions that follow as well.
bool RecordingEnginePort::current_user_may_lock_object(uint64_t object_id, bool&) {
  return Record("current_user_may_lock_object", {Arg(object_id)});
}

bool RecordingEnginePort::current_user_may_override_lock(uint64_t object_id, bool&) {
  return Record("current_user_may_override_lock", {Arg(object_id)});
}

bool RecordingEnginePort::current_user_has_share_bit_8(uint64_t object_id, bool&) {
  return Record("current_user_has_share_bit_8", {Arg(object_id)});
}

bool RecordingEnginePort::current_user_has_share_bits_16_32(uint64_t object_id, bool&) {
  return Record("current_user_has_share_bits_16_32", {Arg(object_id)});
}

bool RecordingEnginePort::current_user_has_share_bits_64_128_256(uint64_t object_id, bool&) {
  return Record("current_user_has_share_bits_64_128_256", {Arg(object_id)});
}

bool RecordingEnginePort::current_user_has_share_bit_512(uint64_t object_id, bool&) {
  return Record("current_user_has_share_bit_512", {Arg(object_id)});
}

bool RecordingEnginePort::current_user_may_delete_object(uint64_t object_id, bool&) {
  return Record("current_user_may_delete_object", {Arg(object_id)});
}

bool RecordingEnginePort::current_user_may_modify_share_list(uint64_t object_id, bool&) {
  return Record("current_user_may_modify_share_list", {Arg(object_id)});
}

// The ids are logged in the caller's order, so a test comparing the line must expect that same
// order. The share list is not filled.
bool RecordingEnginePort::get_common_share_list(const std::vector<uint64_t>& object_ids,
                                                vaulder_object_share_list&) {
  return Record("get_common_share_list", {Arg(object_ids)});
}

bool RecordingEnginePort::get_union_share_list(const std::vector<uint64_t>& object_ids,
                                               vaulder_object_share_list&) {
  return Record("get_union_share_list", {Arg(object_ids)});
}

bool RecordingEnginePort::get_last_known_object_timestamps(int64_t&, int64_t&) {
  return Record("get_last_known_object_timestamps");
}

// The buffer is not filled, even when the answer is true; only the requested length is logged.
bool RecordingEnginePort::make_pseudorandom_bytes(uint32_t length, uint8_t*) {
  return Record("make_pseudorandom_bytes", {Arg(length)});
}

// The pattern of the request methods: Record runs first, as an argument, and Request then hands
// out the id. Nothing is sent and no completion is raised here, so a test that needs the outcome
// has to deliver it itself.
bool RecordingEnginePort::request_modify_current_user(const vaulder_user&, int32_t& request_id) {
  return Request(Record("request_modify_current_user"), request_id);
}

bool RecordingEnginePort::request_modify_current_user_and_office_data(const vaulder_user&,
                                                                      int32_t security_level,
                                                                      vaulder_serialized_object&,
                                                                      int32_t& request_id) {
  // Only the security level shows in the log; the user and the office data are not kept.
  return Request(Record("request_modify_current_user_and_office_data", {Arg(security_level)}),
                 request_id);
}

bool RecordingEnginePort::request_change_user_status(const std::string& status_text,
                                                     int32_t& request_id) {
  return Request(Record("request_change_user_status", {Arg(status_text)}), request_id);
}

bool RecordingEnginePort::request_modify_user_private_data(vaulder_serialized_object&,
                                                           int32_t& request_id) {
  return Request(Record("request_modify_user_private_data"), request_id);
}

bool RecordingEnginePort::request_set_office_data(int32_t security_level,
                                                  vaulder_serialized_object&, int32_t& request_id) {
  return Request(Record("request_set_office_data", {Arg(security_level)}), request_id);
}

// Neither the signatures nor their number is logged, so the line is the same for an empty list.
bool RecordingEnginePort::request_set_user_key_signatures(
    const std::vector<std::unique_ptr<vaulder_user_key_signature>>&, int32_t& request_id) {
  return Request(Record("request_set_user_key_signatures"), request_id);
}

bool RecordingEnginePort::request_set_share_groups(const vaulder_share_groups&,
                                                   int32_t& request_id) {
  return Request(Record("request_set_share_groups"), request_id);
}

bool RecordingEnginePort::request_get_user_key_recovery_material(const std::string& user_name,
                                                                 int64_t user_timestamp,
                                                                 int32_t& request_id) {
  // The timestamp is part of the line in decimal, so a test matching the whole text must know its
  // exact value.
  return Request(
      Record("request_get_user_key_recovery_material", {Arg(user_name), Arg(user_timestamp)}),
      request_id);
}

bool RecordingEnginePort::request_recover_user_key(const vaulder_user&, int32_t& request_id) {
  return Request(Record("request_recover_user_key"), request_id);
}

bool RecordingEnginePort::request_disclose_user_key_recovery_material(const vaulder_user&,
                                                                      int32_t& request_id) {
  return Request(Record("request_disclose_user_key_recovery_material"), request_id);
}

bool RecordingEnginePort::enqueue_request_manage_users(std::vector<std::unique_ptr<vaulder_user>>&,
                                                       std::vector<ObfuscatedString>*,
                                                       int32_t& request_id) {
  // The users stay with the caller, as the vector is taken by reference and not emptied. Neither
  // they nor the optional second list leave a trace in the log.
  return Request(Record("enqueue_request_manage_users"), request_id);
}

bool RecordingEnginePort::enqueue_request_set_object_private_data(
    Payload<vaulder_client_object_private_data_entry> entries, int32_t& request_id) {
  // A null payload counts as 0 entries, so it gives the same line as an empty one; three entries
  // give enqueue_request_set_object_private_data(3). The contents cannot be checked from the log.
  // The three enqueue methods that follow count the same way.
  return Request(Record("enqueue_request_set_object_private_data",
                        {Arg(entries == nullptr ? 0 : entries->size())}),
                 request_id);
}

bool RecordingEnginePort::enqueue_request_create_objects(
    Payload<vaulder_client_create_object_parameters> entries, int32_t& request_id) {
  return Request(
      Record("enqueue_request_create_objects", {Arg(entries == nullptr ? 0 : entries->size())}),
      request_id);
}

bool RecordingEnginePort::enqueue_request_modify_object_metadata(
    Payload<vaulder_client_modify_object_metadata_parameters> entries, int32_t& request_id) {
  return Request(Record("enqueue_request_modify_object_metadata",
                        {Arg(entries == nullptr ? 0 : entries->size())}),
                 request_id);
}

bool RecordingEnginePort::enqueue_request_modify_object_share_lists(
    Payload<vaulder_client_modify_object_share_list_parameters> entries, int32_t& request_id) {
  return Request(Record("enqueue_request_modify_object_share_lists",
                        {Arg(entries == nullptr ? 0 : entries->size())}),
                 request_id);
}

bool RecordingEnginePort::request_lock_objects(const std::vector<uint64_t>& object_ids,
                                               int32_t& request_id) {
  // The ids appear as one braced argument: locking 4 and 9 is logged as request_lock_objects({4,
  // 9}).
  return Request(Record("request_lock_objects", {Arg(object_ids)}), request_id);
}

bool RecordingEnginePort::request_unlock_objects(const std::vector<uint64_t>& object_ids,
                                                 int32_t& request_id) {
  return Request(Record("request_unlock_objects", {Arg(object_ids)}), request_id);
}

bool RecordingEnginePort::request_unshare_objects(const std::vector<uint64_t>& object_ids,
                                                  int32_t& request_id) {
  return Request(Record("request_unshare_objects", {Arg(object_ids)}), request_id);
}

bool RecordingEnginePort::request_delete_objects(const std::vector<uint64_t>& object_ids,
                                                 int32_t& request_id) {
  // The lists given to SetObjectIds are not changed, so fetch_object_ids goes on returning ids
  // whose deletion was requested until the test sets a new list.
  return Request(Record("request_delete_objects", {Arg(object_ids)}), request_id);
}

bool RecordingEnginePort::request_create_object_version(uint64_t object_id, bool keep_lock,
                                                        uint32_t kind, uint32_t delta_parent_id,
                                                        vaulder_serialized_object*,
                                                        vaulder_serialized_object*,
                                                        int32_t& request_id,
                                                        uint32_t* new_version_id) {
  // Written before the answer is known, so a caller that asked for the version id gets 0 on
  // acceptance and refusal alike. Null means the caller does not want it.
  if (new_version_id != nullptr) *new_version_id = 0;
  return Request(Record("request_create_object_version",
                        {Arg(object_id), Arg(keep_lock), Arg(kind), Arg(delta_parent_id)}),
                 request_id);
}

bool RecordingEnginePort::request_modify_object_version_metadata(
    uint64_t object_id, bool keep_lock, uint32_t version_id,
    const std::vector<vaulder_serialized_object*>&, vaulder_serialized_object*,
    int32_t& request_id) {
  // The metadata objects are neither read nor counted; the line holds the object, the lock choice
  // and the version.
  return Request(Record("request_modify_object_version_metadata",
                        {Arg(object_id), Arg(keep_lock), Arg(version_id)}),
                 request_id);
}

bool RecordingEnginePort::request_rollback_object_version(uint64_t object_id, bool keep_lock,
                                                          uint32_t version_id,
                                                          vaulder_serialized_object*,
                                                          int32_t& request_id) {
  // The lock choice is logged as a word, for example request_rollback_object_version(7, true, 2).
  return Request(
      Record("request_rollback_object_version", {Arg(object_id), Arg(keep_lock), Arg(version_id)}),
      request_id);
}

// The stream is passed by value, so the port takes it over and it is destroyed unread. A test can
// check which version was uploaded and how, but not the bytes.
bool RecordingEnginePort::request_upload_object_version(uint64_t object_id, bool keep_lock,
                                                        uint32_t version_id, bool no_delta,
                                                        std::unique_ptr<ConstructorInputStream>,
                                                        int32_t& request_id) {
  return Request(Record("request_upload_object_version",
                        {Arg(object_id), Arg(keep_lock), Arg(version_id), Arg(no_delta)}),
                 request_id);
}

// An abort yields no request id, so it returns Record's answer directly. It does not look at
// whether an upload of this object was requested before.
bool RecordingEnginePort::abort_request_upload_object_version(uint64_t object_id) {
  return Record("abort_request_upload_object_version", {Arg(object_id)});
}

bool RecordingEnginePort::request_download_object_versions(uint64_t object_id,
                                                           int32_t& request_id) {
  // No versions are delivered by this call; an accepted request yields an id and a log line only.
  return Request(Record("request_download_object_versions", {Arg(object_id)}), request_id);
}

bool RecordingEnginePort::abort_request_download_object_versions(uint64_t object_id) {
  return Record("abort_request_download_object_versions", {Arg(object_id)});
}

bool RecordingEnginePort::desynchronize_object_versions(uint64_t object_id) {
  return Record("desynchronize_object_versions", {Arg(object_id)});
}

// True stands for the call having worked; the outcome in the bool reference is left to the
// caller's initial value.
bool RecordingEnginePort::test_delta(uint64_t object_id, int file, bool&) {
  return Record("test_delta", {Arg(object_id), Arg(file)});
}

// The output streams are owned by this call and destroyed without being written. The progress
// callback is not called, the flag behind the volatile pointer is not read, and the last bool
// stays unchanged.
bool RecordingEnginePort::reconstruct_version(uint64_t object_id, uint32_t version_id,
                                              bool whole_version,
                                              std::vector<std::unique_ptr<OutputStream>>,
                                              ProgressCallback, platform::MessageTarget*,
                                              const volatile uint8_t*, bool&) {
  return Record("reconstruct_version", {Arg(object_id), Arg(version_id), Arg(whole_version)});
}

// Only the kind is kept, so what is stored here cannot be read back through
// get_local_persistent_state.
bool RecordingEnginePort::store_local_persistent_state(int32_t kind, vaulder_serialized_object*) {
  return Record("store_local_persistent_state", {Arg(kind)});
}

// The input stream is taken over and destroyed unread, and no progress is reported. The log shows
// the kind and whether files were included.
bool RecordingEnginePort::set_local_persistent_state(int32_t kind, vaulder_serialized_object*,
                                                     bool with_files,
                                                     std::unique_ptr<ConstructorInputStream>,
                                                     const volatile uint8_t*, ProgressCallback,
                                                     platform::MessageTarget*, bool&,
                                                     std::string&) {
  return Record("set_local_persistent_state", {Arg(kind), Arg(with_files)});
}

// Even on a true answer the object pointer and the text stay as passed, and the output stream is
// destroyed without being written.
bool RecordingEnginePort::get_local_persistent_state(int32_t kind,
                                                     std::unique_ptr<vaulder_serialized_object>&,
                                                     std::unique_ptr<OutputStream>,
                                                     ProgressCallback, platform::MessageTarget*,
                                                     std::string&) {
  return Record("get_local_persistent_state", {Arg(kind)});
}

bool RecordingEnginePort::request_open_chat(const std::vector<std::string>& participants,
                                            int64_t user_timestamp, int32_t& request_id) {
  // Participants come first as a list, then the timestamp: request_open_chat({"a", "b"}, 12).
  return Request(Record("request_open_chat", {Arg(participants), Arg(user_timestamp)}), request_id);
}

// The message itself is not logged, so two different messages to one chat leave identical lines
// and can only be counted.
bool RecordingEnginePort::request_chat_message(uint64_t chat_id, vaulder_serialized_object&,
                                               int32_t& request_id) {
  return Request(Record("request_chat_message", {Arg(chat_id)}), request_id);
}

bool RecordingEnginePort::request_leave_chat(uint64_t chat_id, int32_t& request_id) {
  return Request(Record("request_leave_chat", {Arg(chat_id)}), request_id);
}

// True means the check could be made, not that the passphrase matched: the match is reported in
// the bool reference, which is not written here. The passphrase stays out of the log.
bool RecordingEnginePort::check_current_user_passphrase(const ObfuscatedString&, bool&) {
  return Record("check_current_user_passphrase");
}

bool RecordingEnginePort::get_current_user_passphrase(ObfuscatedString&) {
  return Record("get_current_user_passphrase");
}

// Leaves the passphrase object as it was; a caller that goes on to use it works with its own
// initial value.
bool RecordingEnginePort::make_temporary_passphrase(ObfuscatedString&) {
  return Record("make_temporary_passphrase");
}

bool RecordingEnginePort::set_user_passphrase(vaulder_user&, int32_t expiry_days,
                                              const ClearBuffer&, const ObfuscatedString&) {
  // The expiry is the one argument logged. The user is not changed, so reading it afterwards shows
  // no new passphrase.
  return Record("set_user_passphrase", {Arg(expiry_days)});
}

bool RecordingEnginePort::change_passphrase_policy_snapshot(vaulder_user&, const ClearBuffer&) {
  return Record("change_passphrase_policy_snapshot");
}

// Both vectors keep whatever the caller had in them, so passing empty ones reads as having no
// history.
bool RecordingEnginePort::get_passphrase_history(const vaulder_user&,
                                                 std::vector<ObfuscatedString>&,
                                                 std::vector<int64_t>&) {
  return Record("get_passphrase_history");
}

bool RecordingEnginePort::current_user_has_null_key(bool&) {
  return Record("current_user_has_null_key");
}

bool RecordingEnginePort::current_user_has_recovered_key(bool&) {
  return Record("current_user_has_recovered_key");
}

bool RecordingEnginePort::is_current_user_account_recovery_threshold_exceeded(bool&) {
  return Record("is_current_user_account_recovery_threshold_exceeded");
}

// The months are logged but not evaluated: no key age is computed, and the verdict stays at the
// caller's initial value.
bool RecordingEnginePort::current_user_has_expired_key(int32_t months, bool&) {
  return Record("current_user_has_expired_key", {Arg(months)});
}

bool RecordingEnginePort::current_user_has_expired_passphrase(int32_t days, bool&) {
  return Record("current_user_has_expired_passphrase", {Arg(days)});
}

bool RecordingEnginePort::current_user_has_obsolete_passphrase(const ClearBuffer&, bool&) {
  return Record("current_user_has_obsolete_passphrase");
}

// Only the office setting reaches the log; whether enrollment is required is not decided here.
bool RecordingEnginePort::current_user_requires_password_reset_enrollment(int32_t office_setting,
                                                                          bool&) {
  return Record("current_user_requires_password_reset_enrollment", {Arg(office_setting)});
}

bool RecordingEnginePort::current_user_requires_account_recovery_enrollment(bool required,
                                                                            int32_t threshold,
                                                                            int32_t agent_count,
                                                                            bool&) {
  // The arguments are logged in parameter order, for example (true, 2, 3) for a required recovery
  // with threshold 2 and 3 agents.
  return Record("current_user_requires_account_recovery_enrollment",
                {Arg(required), Arg(threshold), Arg(agent_count)});
}

bool RecordingEnginePort::set_security_level() { return Record("set_security_level"); }

bool RecordingEnginePort::make_user_key_set(vaulder_user&, int32_t security_level,
                                            int32_t expiry_months) {
  // Logs the requested level and expiry without giving the user any keys, so code that reads the
  // key set afterwards sees what was there before.
  return Record("make_user_key_set", {Arg(security_level), Arg(expiry_months)});
}

bool RecordingEnginePort::get_key_set_fingerprint(const vaulder_key_set&, std::string&,
                                                  std::string&) {
  return Record("get_key_set_fingerprint");
}

// Neither the questions and answers nor their number is logged, and the user passed in stays
// unchanged.
bool RecordingEnginePort::split_encryption_master_key_for_password_reset(
    vaulder_user&, const std::vector<ObfuscatedString>&, const std::vector<ObfuscatedString>&) {
  return Record("split_encryption_master_key_for_password_reset");
}

bool RecordingEnginePort::get_password_reset_questions_and_answers(const vaulder_user&,
                                                                   std::vector<ObfuscatedString>&,
                                                                   std::vector<ObfuscatedString>&) {
  return Record("get_password_reset_questions_and_answers");
}

// As with the passphrase check, the return value tells whether the call worked, and the match in
// the bool reference is left unwritten.
bool RecordingEnginePort::check_password_reset_questions_and_answers(
    const vaulder_user&, const std::vector<ObfuscatedString>&, const std::vector<ObfuscatedString>&,
    bool&) {
  return Record("check_password_reset_questions_and_answers");
}

bool RecordingEnginePort::get_password_reset_questions(const vaulder_user&,
                                                       std::vector<ObfuscatedString>&) {
  return Record("get_password_reset_questions");
}

// The user's reset data is not actually cleared, so a test checks the logged call and not the user
// object.
bool RecordingEnginePort::clear_password_reset_data(vaulder_user&) {
  return Record("clear_password_reset_data");
}

bool RecordingEnginePort::clear_account_recovery_data(vaulder_user&) {
  return Record("clear_account_recovery_data");
}

// Recovers nothing: the user keeps its state, and the line looks the same whichever answers or new
// passphrase were given.
bool RecordingEnginePort::recover_user_encryption_master_key_by_password_reset(
    vaulder_user&, const std::vector<ObfuscatedString>&, const std::vector<ObfuscatedString>&,
    const ObfuscatedString&) {
  return Record("recover_user_encryption_master_key_by_password_reset");
}

// The bool reference is left alone, so a caller that starts it at false sees no change reported.
bool RecordingEnginePort::update_password_reset_distribution(vaulder_user&, bool&) {
  return Record("update_password_reset_distribution");
}

bool RecordingEnginePort::enroll_in_account_recovery(vaulder_user&, int32_t threshold,
                                                     int32_t agent_count,
                                                     const std::vector<std::string>& agent_names) {
  // The agent names follow the two numbers as a quoted list: enroll_in_account_recovery(2, 3,
  // {"a", "b", "c"}). The threshold, the count and the length of the list are logged as given,
  // without being compared.
  return Record("enroll_in_account_recovery", {Arg(threshold), Arg(agent_count), Arg(agent_names)});
}

// The coordinator names are logged in the order given, and no split is disclosed on the user
// object.
bool RecordingEnginePort::disclose_account_recovery_splits(
    vaulder_user&, const std::vector<std::string>& coordinator_names) {
  return Record("disclose_account_recovery_splits", {Arg(coordinator_names)});
}

// Removes nothing from the user and leaves the bool reference as the caller set it.
bool RecordingEnginePort::remove_invalid_account_recovery_disclosures(vaulder_user&, bool&) {
  return Record("remove_invalid_account_recovery_disclosures");
}

// Only the call is logged, with no arguments; the user and the passphrase are neither changed nor
// kept.
bool RecordingEnginePort::recover_user_encryption_master_key_by_account_recovery(
    vaulder_user&, const ObfuscatedString&) {
  return Record("recover_user_encryption_master_key_by_account_recovery");
}

}  // namespace vaulder_app::testing
