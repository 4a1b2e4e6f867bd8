// Objects shared among the users of a fixture office, and a small stand-in for the server:
// it keeps the server's copy of one object (every member's key entry, no local key), stamps
// each accepted change with its next timestamp and hands changes to the members, whose stored
// copies fold them in with their keys localized, as the local database does.
//
// The user interface's header, metadata and version metadata objects are ClearBuffers here
// (class tag 89), read with the engine's own object builder.
//
// Test code only.
#ifndef ENGINE_RECORDS_TESTING_FIXTURE_OBJECTS_H
#define ENGINE_RECORDS_TESTING_FIXTURE_OBJECTS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/records/object.h"
#include "engine/records/testing/database_factories.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/signature_fields.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/serialization/engine_object_builder.h"

namespace vaulder::records_testing {

// The members of a record as they are, for tests that compose damaged records.
struct object_access {
  static vaulder_object_share_list& share_list(vaulder_object& o) { return o.share_list_; }
  static vaulder_digital_signature& share_list_signature(vaulder_object& o) {
    return o.share_list_signature_;
  }
  static vaulder_digital_signature& header_signature(vaulder_object& o) {
    return o.header_signature_;
  }
  static ClearBuffer& encrypted_metadata(vaulder_object& o) { return o.encrypted_metadata_; }
  static vaulder_object_unique_id& unique_id(vaulder_object& o) { return o.unique_id_; }
  static vaulder_object::key_array& object_keys(vaulder_object& o) { return o.object_keys_; }
  static vaulder_object::audit_array& audits(vaulder_object& o) { return o.audits_; }
  static vaulder_object::version_array& versions(vaulder_object& o) { return o.versions_; }
  static uint32_t& next_audit_number(vaulder_object& o) { return o.next_audit_number_; }
  static uint32_t& next_version_id(vaulder_object& o) { return o.next_version_id_; }
};

// Every user-interface object of these tests is a ClearBuffer.
inline uint32_t buffer_class(uint32_t) { return ClearBuffer::kClassTag; }
inline uint32_t buffer_version_class(uint32_t, uint32_t) { return ClearBuffer::kClassTag; }
inline constexpr vaulder_object_builder kBuilder = &vaulder_engine_serializer::object_builder;

// A share list of the given entries (list version 0: the object sets its own).
inline vaulder_object_share_list share_list_of(
    std::initializer_list<std::pair<const char*, uint32_t>> entries) {
  vaulder_object_share_list list;
  for (const auto& [name, word] : entries) list.set_permissions(name, word);
  return list;
}

inline vaulder_object_unique_id unique_id_of(vaulder_crypto_manager& manager, const char* text) {
  vaulder_object_unique_id id;
  id.make(manager, 0, {text});
  return id;
}

// The bytes of a record as serialized: two records compare equal when these do.
inline std::vector<uint8_t> bytes_of(vaulder_serialized_object& object) {
  ClearBuffer out;
  serialize_object_to_array(object, out);
  return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

// What every member's copy of a record shares, as bytes: all but the key entries, the local
// key and its index, the lock token (each belongs to one client or to the server's copy) and
// the synchronized sizes (the bytes each client holds).
// A signature without its cached verification, which belongs to the verifying member.
inline vaulder_digital_signature without_cache(const vaulder_digital_signature& signature) {
  signature_fields fields(signature);
  fields.cache_key_index = -1;
  fields.cache_value.clear();
  return fields.make();
}

inline std::vector<uint8_t> shared_state(const vaulder_object& object) {
  std::vector<uint8_t> out;
  const auto add = [&out](vaulder_serialized_object& part) {
    const std::vector<uint8_t> bytes = bytes_of(part);
    out.insert(out.end(), bytes.begin(), bytes.end());
  };
  for (const uint64_t n :
       {uint64_t{object.get_type()}, object.get_object_id(), object.get_timestamp(),
        uint64_t{object.get_next_audit_number()}, uint64_t{object.get_next_version_id()}}) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  }
  vaulder_object_unique_id unique_id(object.get_unique_id());
  vaulder_object_share_list share_list(object.get_share_list());
  vaulder_digital_signature share_list_signature(without_cache(object.get_share_list_signature()));
  ClearBuffer header(object.get_encrypted_header());
  ClearBuffer metadata(object.get_encrypted_metadata());
  ClearBuffer header_key(object.get_header_key());
  vaulder_digital_signature header_signature(without_cache(object.get_header_signature()));
  for (vaulder_serialized_object* part : std::initializer_list<vaulder_serialized_object*>{
           &unique_id, &share_list, &share_list_signature, &header, &metadata, &header_key,
           &header_signature}) {
    add(*part);
  }
  for (const auto& audit : object.get_audits()) {
    vaulder_object_audit copy(*audit);
    copy.get_signature() = without_cache(audit->get_signature());
    add(copy);
  }
  for (const auto& version : object.get_versions()) {
    vaulder_object_version copy(*version);
    copy.set_synchronized_datastream_size(0);
    copy.get_metadata_signature() = without_cache(version->get_metadata_signature());
    copy.get_datastream_signature() = without_cache(version->get_datastream_signature());
    add(copy);
  }
  return out;
}

// A fixture office's members (clones with open keys), a database holding all of them, and
// objects that they share through a stand-in server.
class shared_objects {
 public:
  // Key sets are accepted from the users' timestamps (1001 to 1003) on.
  static constexpr int64_t kShareTime = 2000;

  // The office of `level` in a database of `Factory` (the in-memory one by default), alice its
  // current user.
  template <class Factory = memory_database_factory>
  explicit shared_objects(Factory = Factory{}, int32_t level = 0)
      : office_(fixture_office::at_level(level)),
        database_(Factory::make(office_.manager(), office_.user("alice"))) {
    store_office(*database_, office_);
    for (const auto& user : office_.users()) {
      users_[user->get_username()] = office_.clone_user(user->get_username());
    }
  }

  vaulder_crypto_manager& manager() { return office_.manager(); }
  vaulder_record_database& database() { return database_->database(); }
  vaulder_user& user(const std::string& name) { return *users_.at(name); }

  // `creator` creates an object shared as `list`; with `first_version` it is locked and has a
  // first version (metadata `first_version`). Returns the creation change, which the server
  // has accepted and every member with a key has merged.
  std::unique_ptr<vaulder_object> create(const std::string& creator,
                                         const vaulder_object_share_list& list,
                                         const char* first_version = nullptr, bool lock = false) {
    vaulder_object created;
    ClearBuffer header("header of the object");
    ClearBuffer metadata("metadata of the object");
    ClearBuffer version_metadata(first_version);
    EXPECT_TRUE(created.action_create(manager(), user(creator), list, kShareTime, database(), 1,
                                      &header, &metadata, unique_id_of(manager(), "object"), 7,
                                      first_version == nullptr ? nullptr : &version_metadata,
                                      lock));
    std::unique_ptr<vaulder_object> change = created.get_change(creator, 0, true);
    accept(creator, *change);
    return change;
  }

  // `actor` applies `action` to a copy of its stored record; the change goes through the
  // server to the actor and to every member in `receivers` (all members when empty). Returns
  // the change as the server sent it.
  std::unique_ptr<vaulder_object> act(
      const std::string& actor, const std::function<void(vaulder_object&, vaulder_user&)>& action,
      std::vector<std::string> receivers = {}) {
    std::unique_ptr<vaulder_object> change = prepare(actor, action);
    accept(actor, *change, std::move(receivers));
    return change;
  }

  // The change of `action` applied by `actor` to a copy of its stored record, not yet sent.
  std::unique_ptr<vaulder_object> prepare(
      const std::string& actor, const std::function<void(vaulder_object&, vaulder_user&)>& action) {
    std::unique_ptr<vaulder_object> copy = stored(actor).clone();
    const int32_t last =
        copy->get_audits().empty() ? 0 : copy->get_audits().back()->get_audit_number();
    action(*copy, user(actor));
    return copy->get_change(actor, last, true);
  }

  // The server takes `change` from `actor` (stamping it), then each receiver merges it.
  void accept(const std::string& actor, vaulder_object& change,
              std::vector<std::string> receivers = {}) {
    change.set_timestamp(++server_time_);
    if (server_ == nullptr) server_ = std::make_unique<vaulder_object>();
    bool rolled_back = false;
    ASSERT_TRUE(
        server_->merge_change(manager(), database(), nullptr, change, false, true, &rolled_back));
    if (receivers.empty()) {
      for (const auto& entry : server_->get_object_keys()) {
        receivers.push_back(entry->get_recipient_user_name());
      }
    }
    for (const std::string& name : receivers) {
      ASSERT_TRUE(deliver(name, change, name == actor)) << name;
    }
  }

  // `name` merges `change` into its stored record (made on first use). False when refused.
  [[nodiscard]] bool deliver(const std::string& name, const vaulder_object& change,
                             bool own_change = false) {
    auto& record = stored_[name];
    if (record == nullptr) record = std::make_unique<vaulder_object>();
    bool rolled_back = false;
    return record->merge_change(manager(), database(), &user(name), change, true, own_change,
                                &rolled_back);
  }

  vaulder_object& server() { return *server_; }
  vaulder_object& stored(const std::string& name) { return *stored_.at(name); }
  bool has_stored(const std::string& name) const { return stored_.count(name) != 0; }

 private:
  fixture_office& office_;
  std::unique_ptr<database_under_test> database_;
  std::map<std::string, std::unique_ptr<vaulder_user>> users_;
  std::unique_ptr<vaulder_object> server_;
  std::map<std::string, std::unique_ptr<vaulder_object>> stored_;
  uint64_t server_time_ = 5000;
};

// Creates version (delta of `parent`, 0: full) and uploads it in `chunks` chunks of `chunk`
// bytes, the last one completing it.
inline void add_version(vaulder_crypto_manager& manager, vaulder_object& object, vaulder_user& user,
                        uint32_t parent, int chunks, int32_t chunk, uint32_t* id) {
  ClearBuffer metadata("version metadata");
  object.action_create_version(manager, user, 3, parent, &metadata, id);
  for (int i = 0; i < chunks; ++i) {
    const bool last = i + 1 == chunks;
    object.action_upload_version_chunk(
        manager, user, *id, last ? ClearBuffer("stream metadata") : ClearBuffer(),
        last ? ClearBuffer("stream hmac") : ClearBuffer(), chunk, last, (i + 1.0) / chunks);
  }
}

}  // namespace vaulder::records_testing

#endif  // ENGINE_RECORDS_TESTING_FIXTURE_OBJECTS_H
