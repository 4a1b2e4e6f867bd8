// A member's local database holding objects of its own with versions built from given
// contents through the database's own paths, as the engine client's uploads would leave them:
// the creation and each version's changes stamped as the server's answers and merged, each
// version's stream made by the version chunk stages (a delta against its parent when it has
// one) and stored chunk by chunk with the upload-chunk changes. The engine client then opens
// the same database; the test compares what it rebuilds with the contents given here.
#ifndef TESTING_SERVER_STORED_VERSIONS_H
#define TESTING_SERVER_STORED_VERSIONS_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/client/version_readers.h"
#include "engine/database/database.h"
#include "engine/database/testing/version_upload.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/streams/delta/delta_computor.h"
#include "engine/streams/delta/delta_reconstructor.h"
#include "engine/streams/delta_constructor_input_stream.h"
#include "engine/streams/testing/stream_test_support.h"
#include "testing/peer/peer_office.h"
#include "testing/server/client_test_callbacks.h"

namespace vaulder::client_testing {

class stored_versions {
 public:
  static constexpr uint32_t kChunk = 4096;
  static constexpr uint32_t kObjectType = 1;

  // Creates the database of `user` under `directory` with the office's users, `user` current.
  stored_versions(test_peer::office& office, const std::string& directory, const std::string& user)
      : office_(office), user_(user) {
    manager_.initialize_session();
    EXPECT_EQ(
        vaulder_database::create_for_user(&database_, directory + "/",
                                          vaulder_database::kDatabaseType, office.name(), user),
        vaulder_database::open_result::kOpened);
    bool more = false;
    // As they arrive over the wire: serialized, holding nothing of the office's session.
    std::vector<std::unique_ptr<vaulder_user>> users;
    for (auto& record : office.users_after(0, 100, user, &more)) {
      ClearBuffer bytes;
      serialize_object_to_array(*record, bytes);
      users.emplace_back();
      serialize_object_from_array(bytes.GetData(), bytes.GetSize(), users.back());
    }
    bool keys_changed = false;
    EXPECT_TRUE(database_->merge_local_users(manager_, false, user, office.passphrase(user), users,
                                             &keys_changed));
    database_->set_current_local_user(user, manager_, office.passphrase(user));
  }
  ~stored_versions() { close(); }

  // Object `id`, created and locked by the user alone, without versions.
  void add_object(uint64_t id) {
    vaulder_object_share_list list;
    list.set_permissions(user_, 0xFFF);
    ClearBuffer header(("header of object " + std::to_string(id)).c_str());
    ClearBuffer metadata("metadata");
    vaulder_object_unique_id unique_id;
    office_unique_id(kObjectType, header, unique_id);
    std::unique_ptr<vaulder_object> created = database_->make_new_object(
        manager_, list, time_, kObjectType, &header, &metadata, unique_id, 7, nullptr, true);
    std::unique_ptr<vaulder_object> change = created->get_change(user_, 0, true);
    answer(id, change);
  }

  // A complete version of object `id` holding `content`: stored whole when `parent` is 0, else
  // as a delta against version `parent` in windows of `window` bytes. Returns its id.
  uint32_t add_version(uint64_t id, uint32_t parent, const stream_testing::Bytes& content,
                       uint32_t window = 16384) {
    ClearBuffer version_metadata("version metadata");
    uint32_t version = 0;
    std::unique_ptr<vaulder_object> change;
    EXPECT_TRUE(database_->make_create_version_change(manager_, id, 3, parent, &version_metadata,
                                                      true, &version, change));
    answer(id, change);
    std::unique_ptr<ConstructorInputStream> source = stream_testing::Memory(content, kChunk);
    if (parent != 0) {
      std::unique_ptr<InputStream> base;
      EXPECT_TRUE(base_reader(id, parent, kChunk, base));
      source = std::make_unique<DeltaConstructorInputStream>(kChunk, stream_identity{}, nullptr,
                                                             window, std::move(base),
                                                             std::move(source), computor_, 1, 5);
    }
    database_test::store_uploaded_version(*database_, manager_, id, version, kChunk,
                                          std::move(source),
                                          [&](vaulder_object& answered) { stamp(id, answered); });
    return version;
  }

  // The reader that rebuilds `version` of object `id` from the versions held, as the engine
  // client builds it.
  bool base_reader(uint64_t id, uint32_t version, uint32_t chunk,
                   std::unique_ptr<InputStream>& out) {
    std::vector<uint32_t> chain;
    bool all_held = false;
    int32_t start = -1;
    return database_->get_version_reconstruction_chain(id, version, chain, &all_held, &start) &&
           all_held &&
           make_version_base_reader(*database_, manager_, id, chain, start, chunk, decoder_, out);
  }

  vaulder_database& database() { return *database_; }

  void close() {
    if (database_ == nullptr) return;
    database_->close_database();
    database_.reset();
    manager_.close_session();
  }

 private:
  // The server's answer to `change`: stamped with the next server time and merged.
  void answer(uint64_t id, std::unique_ptr<vaulder_object>& change) {
    ASSERT_NE(change, nullptr);
    stamp(id, *change);
    std::vector<std::unique_ptr<vaulder_object>> items;
    items.push_back(std::move(change));
    vaulder_database::merge_callbacks callbacks;
    callbacks.builder = vaulder_engine_serializer::object_builder;
    callbacks.header_class_tag = [](uint32_t) -> uint32_t { return ClearBuffer::kClassTag; };
    callbacks.unique_id = [](const vaulder_serialized_object& header, uint32_t type,
                             vaulder_object_unique_id& out) {
      office_unique_id(type, header, out);
    };
    EXPECT_TRUE(database_->merge_local_objects(nullptr, manager_, -1, false, 0, items, nullptr, 0,
                                               callbacks));
  }

  // The server's time stamps on `change`, an answer concerning object `id`.
  void stamp(uint64_t id, vaulder_object& change) {
    ++time_;
    change.set_object_id(id);
    change.set_timestamp(static_cast<uint64_t>(time_));
    change.set_audit_timestamps(time_);
  }

  test_peer::office& office_;
  std::string user_;
  vaulder_crypto_manager manager_{0};
  std::unique_ptr<vaulder_database> database_;
  DeltaComputor computor_;
  DeltaReconstructor decoder_;
  int64_t time_ = 500000;
};

}  // namespace vaulder::client_testing

#endif  // TESTING_SERVER_STORED_VERSIONS_H
