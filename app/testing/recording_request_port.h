// The recording engine port as the central interface's tests read it: every request and
// query the central interface makes is recorded as a line ("lock 5 6") and answered from plain
// fields: the session flags, object timestamps and types, objects being downloaded, the
// upload state of another member's version, the office policy on record, and which requests
// the engine client refuses. Request ids count up from 100. The result records the dispatch
// pops are the ones a test adds (AddRequestData, AddNotificationData).
#ifndef APP_TESTING_RECORDING_REQUEST_PORT_H
#define APP_TESTING_RECORDING_REQUEST_PORT_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/records/office_options.h"
#include "app/testing/recording_engine_port.h"
#include "engine/client/object_request_parameters.h"
#include "engine/records/object_info.h"
#include "engine/records/user.h"
#include "engine/streams/input_stream.h"

namespace vaulder_app {

// Plays the engine for the central interface: queries are filled from public fields, and requests
// go through the private `Answer`, which logs the line, checks it against `refused` and hands out
// an id. A test sets the fields, runs the interface, then compares `calls`. Nothing is carried out
// when a request is accepted, so a lock or a delete changes no field, and the test adds the
// matching result record itself. Among the queries only `get_object_info` writes a line.
class RecordingRequestPort final : public testing::RecordingEnginePort {
 public:
  bool is_session_ready() override { return ready; }
  bool is_online_session() override { return online; }
  // Derived from the same flag as `is_online_session`, so exactly one of the two holds. `ready` is
  // independent of both.
  bool is_offline_session() override { return !online; }
  bool get_object_info(uint64_t object_id, uint32_t mask, vaulder_object_info& out) override {
    // Logged before the lookup, so a query for an unknown object leaves a line too. The mask is
    // written in decimal.
    calls.push_back("info " + std::to_string(object_id) + " " + std::to_string(mask));
    // An object is readable once a test gave it a timestamp, a type or an upload state.
    const auto it = timestamps.find(object_id);
    const auto type = object_types.find(object_id);
    const auto upload = upload_states.find(object_id);
    if (it == timestamps.end() && type == object_types.end() && upload == upload_states.end()) {
      return false;
    }
    // Whatever the test left out gets a default: type 1 and timestamp 0. An object known only by
    // its upload state is therefore a document with timestamp 0.
    out.begin(mask, type != object_types.end() ? type->second : 1, object_id,
              it != timestamps.end() ? static_cast<uint64_t>(it->second) : 0);
    // The transfer fields are filled only when the caller asked for the version summary. With
    // another mask a download or upload set by the test does not show.
    if (mask & vaulder_object_info::kVersionSummary) {
      // Being in `downloading` does not make an object readable. It also needs an entry in one of
      // the three maps checked above.
      out.get_is_synchronizing() = downloading.contains(object_id);
      if (upload != upload_states.end()) {
        out.get_current_version_upload_value() = upload->second.first;
        // The map holds "complete" and the record holds "incomplete", hence the negation. The pair
        // 0.4 and false gives progress 0.4 and an incomplete version.
        out.get_has_incomplete_version() = !upload->second.second;
      }
    }
    return true;
  }
  bool get_current_user(std::unique_ptr<vaulder_user>& out) override {
    // A new user on each call with only the timestamp set, so changes made to one returned user do
    // not show up in the next.
    out = std::make_unique<vaulder_user>();
    out->set_timestamp(user_timestamp);
    return true;
  }
  // The level and the signature are left as the caller passed them. Only `Configured` is set on
  // the policy, and the rest keeps its defaults.
  bool get_office_data(std::unique_ptr<vaulder_serialized_object>& out, int32_t&,
                       ClearBuffer&) override {
    auto policy = std::make_unique<COfficeOptions>();
    policy->Configured = office_configured;
    out = std::move(policy);
    return true;
  }
  bool get_usernames(std::vector<std::string>& out) override {
    out = usernames;
    return true;
  }
  bool make_pseudorandom_bytes(uint32_t length, uint8_t* buffer) override {
    // A fixed sequence, so tests repeat exactly: 1, 8, 15 and so on, wrapping at 256, so index 37
    // gives 260 - 256 = 4. The buffer must hold `length` bytes, and it is filled even when
    // `random_works` makes the call report failure.
    for (uint32_t i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(i * 7 + 1);
    return random_works;
  }

  bool request_modify_current_user(const vaulder_user&, int32_t& id) override {
    return Answer("modify user", id);
  }
  bool request_change_user_status(const std::string& text, int32_t& id) override {
    return Answer("status " + text, id);
  }
  bool request_modify_user_private_data(vaulder_serialized_object&, int32_t& id) override {
    return Answer("options", id);
  }
  bool request_set_office_data(int32_t level, vaulder_serialized_object&, int32_t& id) override {
    return Answer("office " + std::to_string(level), id);
  }
  // A line of its own, so a test can tell one combined request from a user request followed by an
  // office request.
  bool request_modify_current_user_and_office_data(const vaulder_user&, int32_t level,
                                                   vaulder_serialized_object&,
                                                   int32_t& id) override {
    return Answer("user and office " + std::to_string(level), id);
  }
  bool request_set_user_key_signatures(
      const std::vector<std::unique_ptr<vaulder_user_key_signature>>& list, int32_t& id) override {
    return Answer("signatures " + std::to_string(list.size()), id);
  }
  // The list is only counted. The users stay with the caller, although the reference is not const.
  bool enqueue_request_manage_users(std::vector<std::unique_ptr<vaulder_user>>& users,
                                    std::vector<ObfuscatedString>*, int32_t& id) override {
    return Answer("manage users " + std::to_string(users.size()), id);
  }
  bool request_set_share_groups(const vaulder_share_groups&, int32_t& id) override {
    return Answer("share groups", id);
  }
  // The payload is dereferenced for its count, so it must not be empty. The same goes for the
  // other `Payload` requests.
  bool enqueue_request_set_object_private_data(
      Payload<vaulder_client_object_private_data_entry> entries, int32_t& id) override {
    return Answer("private data " + std::to_string(entries->size()), id);
  }
  bool enqueue_request_create_objects(Payload<vaulder_client_create_object_parameters> entries,
                                      int32_t& id) override {
    return Answer("create " + std::to_string(entries->size()), id);
  }
  // `Ids` puts a space before each id, which is why "lock" has none after it. An empty list gives
  // just "lock".
  bool request_lock_objects(const std::vector<uint64_t>& ids, int32_t& id) override {
    return Answer("lock" + Ids(ids), id);
  }
  bool request_unlock_objects(const std::vector<uint64_t>& ids, int32_t& id) override {
    return Answer("unlock" + Ids(ids), id);
  }
  bool enqueue_request_modify_object_metadata(
      Payload<vaulder_client_modify_object_metadata_parameters> entries, int32_t& id) override {
    return Answer("metadata " + std::to_string(entries->size()), id);
  }
  bool enqueue_request_modify_object_share_lists(
      Payload<vaulder_client_modify_object_share_list_parameters> entries, int32_t& id) override {
    return Answer("share lists " + std::to_string(entries->size()), id);
  }
  bool request_delete_objects(const std::vector<uint64_t>& ids, int32_t& id) override {
    return Answer("delete" + Ids(ids), id);
  }
  bool request_unshare_objects(const std::vector<uint64_t>& ids, int32_t& id) override {
    return Answer("unshare" + Ids(ids), id);
  }
  bool request_create_object_version(uint64_t object, bool, uint32_t, uint32_t base,
                                     vaulder_serialized_object*, vaulder_serialized_object*,
                                     int32_t& id, uint32_t* version) override {
    // The caller may pass null if it does not want the number. It is filled in before the answer,
    // so it is set for a refused request as well.
    if (version != nullptr) *version = new_version_id;
    return Answer("create version " + std::to_string(object) + " " + std::to_string(base), id);
  }
  bool request_modify_object_version_metadata(uint64_t object, bool, uint32_t version,
                                              const std::vector<vaulder_serialized_object*>&,
                                              vaulder_serialized_object*, int32_t& id) override {
    return Answer("version metadata " + std::to_string(object) + " " + std::to_string(version), id);
  }
  bool request_rollback_object_version(uint64_t object, bool, uint32_t version,
                                       vaulder_serialized_object*, int32_t& id) override {
    return Answer("roll back " + std::to_string(object) + " " + std::to_string(version), id);
  }
  bool request_upload_object_version(uint64_t object, bool, uint32_t version, bool,
                                     std::unique_ptr<ConstructorInputStream> source,
                                     int32_t& id) override {
    // Kept before the answer, so the stream of a refused upload lands here too. Holding it lets a
    // test read later what would have been sent.
    uploads.push_back(std::move(source));
    return Answer("upload " + std::to_string(object) + " " + std::to_string(version), id);
  }
  bool abort_request_upload_object_version(uint64_t object) override {
    // The caller gets no id for an abort, but an accepted one still uses a number up: after a
    // request with id 100 and an abort, the next request gets 102.
    int32_t id = 0;
    return Answer("abort upload " + std::to_string(object), id);
  }
  bool request_download_object_versions(uint64_t object, int32_t& id) override {
    return Answer("download " + std::to_string(object), id);
  }
  bool abort_request_download_object_versions(uint64_t object) override {
    int32_t id = 0;
    return Answer("abort download " + std::to_string(object), id);
  }
  bool request_open_chat(const std::vector<std::string>& names, int64_t, int32_t& id) override {
    return Answer("open chat " + std::to_string(names.size()), id);
  }
  bool request_chat_message(uint64_t chat, vaulder_serialized_object&, int32_t& id) override {
    return Answer("chat message " + std::to_string(chat), id);
  }
  bool request_leave_chat(uint64_t chat, int32_t& id) override {
    return Answer("leave chat " + std::to_string(chat), id);
  }
  bool request_get_user_key_recovery_material(const std::string& name, int64_t,
                                              int32_t& id) override {
    return Answer("recovery material " + name, id);
  }
  bool request_recover_user_key(const vaulder_user&, int32_t& id) override {
    return Answer("recover keys", id);
  }
  bool request_disclose_user_key_recovery_material(const vaulder_user&, int32_t& id) override {
    return Answer("disclose", id);
  }

  // The requests made, and the queries asked, in order.
  std::vector<std::string> calls;
  // Requests whose line starts with one of these are refused.
  std::set<std::string> refused;
  bool ready = true;
  bool online = true;
  bool random_works = true;
  bool office_configured = false;
  int64_t user_timestamp = 1;
  // Each created version gets this same number until the test changes it.
  uint32_t new_version_id = 9;
  std::map<uint64_t, int64_t> timestamps;
  std::map<uint64_t, uint32_t> object_types;  // 1 (a document) unless set
  // Another member's newest version: its upload progress (0 to 1) and whether it is complete.
  std::map<uint64_t, std::pair<double, bool>> upload_states;
  std::set<uint64_t> downloading;
  std::vector<std::string> usernames;
  std::vector<std::unique_ptr<ConstructorInputStream>> uploads;

 private:
  // The leading space comes with each id, so 5 and 6 give " 5 6".
  static std::string Ids(const std::vector<uint64_t>& ids) {
    std::string text;
    for (uint64_t id : ids) text += " " + std::to_string(id);
    return text;
  }
  // Logs first, so refused requests are visible in `calls` as well.
  bool Answer(const std::string& line, int32_t& id) {
    calls.push_back(line);
    for (const std::string& prefix : refused) {
      // Matches only at the start of the line: "lock" refuses "lock 5 6" but not "unlock 5". The
      // comparison is by character, so "lock 5" also refuses "lock 56", and "create" also refuses
      // "create version 7 1".
      if (line.rfind(prefix, 0) == 0) return false;
    }
    // A refused request leaves `id` untouched and uses no number, so accepted ids stay
    // consecutive.
    id = next_id_++;
    return true;
  }
  int32_t next_id_ = 100;
};

}  // namespace vaulder_app

#endif  // APP_TESTING_RECORDING_REQUEST_PORT_H
