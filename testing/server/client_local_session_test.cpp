// Offline sessions and the local queries of the engine client on the real local database.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "engine/database/database.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "engine/streams/testing/stream_test_support.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

class ClientLocalSessionTest : public client_session_test {
 protected:
  // Stores the office's users as the server would hand them to `reader`.
  void store_office_users(const std::string& reader) {
    std::unique_ptr<vaulder_database> database;
    ASSERT_EQ(
        vaulder_database::create_for_user(&database, directory_.string() + "/",
                                          vaulder_database::kDatabaseType, office_->name(), reader),
        vaulder_database::open_result::kOpened);
    bool more = false;
    // As they arrive over the wire: serialized, holding nothing of the office's session.
    std::vector<std::unique_ptr<vaulder_user>> users;
    for (auto& user : office_->users_after(0, 100, reader, &more)) {
      ClearBuffer bytes;
      serialize_object_to_array(*user, bytes);
      users.emplace_back();
      serialize_object_from_array(bytes.GetData(), bytes.GetSize(), users.back());
    }
    vaulder_crypto_manager manager(0);
    manager.initialize_session();
    bool keys_changed = false;
    ASSERT_TRUE(database->merge_local_users(manager, false, reader, office_->passphrase(reader),
                                            users, &keys_changed));
    database->close_database();
    database.reset();
    manager.close_session();
  }

  // The inline state of kind 3 and its side stream's bytes; false when the load failed.
  bool load_state(ClearBuffer* inline_state, stream_testing::Bytes* bytes) {
    auto record = std::make_shared<stream_testing::collecting_sink::record>();
    std::unique_ptr<vaulder_serialized_object> state;
    std::string error;
    if (!client_->get_local_persistent_state(
            3, state, std::make_unique<stream_testing::collecting_sink>(record), nullptr, nullptr,
            error)) {
      return false;
    }
    *inline_state = static_cast<ClearBuffer&>(*state);
    *bytes = record->data;
    return true;
  }

  std::vector<std::string> office_user_names() {
    return {test_peer::office::user_name(0), test_peer::office::user_name(1),
            test_peer::office::user_name(2)};
  }
};

TEST_F(ClientLocalSessionTest, OfflineSessionAnswersQueriesFromTheLocalDatabase) {
  start_server();
  const std::string me = test_peer::office::user_name(0);
  store_office_users(me);
  ASSERT_TRUE(open_client(me));
  std::vector<std::string> names;
  EXPECT_FALSE(client_->get_usernames(names));  // open, no session yet
  ASSERT_TRUE(client_->start_offline());
  EXPECT_EQ(client_->get_state(), vaulder_client::kOfflineSession);
  EXPECT_TRUE(client_->is_session_ready());

  ASSERT_TRUE(client_->get_usernames(names));
  EXPECT_EQ(names, office_user_names());
  std::unique_ptr<vaulder_user> current;
  ASSERT_TRUE(client_->get_current_user(current));
  EXPECT_EQ(current->get_username(), me);
  std::unique_ptr<vaulder_user> other;
  ASSERT_TRUE(client_->get_user(test_peer::office::user_name(2), other));
  EXPECT_EQ(other->get_username(), test_peer::office::user_name(2));
  std::unique_ptr<vaulder_user_info> info;
  ASSERT_TRUE(client_->get_user_info(info));
  EXPECT_EQ(info->get_users().size(), 3u);
  std::vector<std::string> active = {"stale"};
  ASSERT_TRUE(client_->get_active_usernames(active));
  EXPECT_TRUE(active.empty());
  int64_t objects = -1, private_data = -1;
  ASSERT_TRUE(client_->get_last_known_object_timestamps(objects, private_data));
  EXPECT_EQ(objects, 0);
  EXPECT_EQ(private_data, 0);
  std::unique_ptr<vaulder_serialized_object> options;
  int32_t level = 0;
  ClearBuffer signature("stale");
  ASSERT_TRUE(client_->get_office_data(options, level, signature));
  EXPECT_EQ(level, -1);
  EXPECT_EQ(signature.GetSize(), 0u);
  std::vector<int> permutation;
  ASSERT_TRUE(client_->make_pseudorandom_permutation(5, permutation));
  std::sort(permutation.begin(), permutation.end());
  EXPECT_EQ(permutation, (std::vector<int>{0, 1, 2, 3, 4}));

  // Persistent states: the default until one is stored, then the stored one.
  std::unique_ptr<vaulder_serialized_object> state;
  std::string error;
  ASSERT_TRUE(client_->get_local_persistent_state(3, state, nullptr, nullptr, nullptr, error));
  EXPECT_EQ(static_cast<ClearBuffer&>(*state), ClearBuffer("options"));  // callback 13's
  ClearBuffer first("first state");
  ASSERT_TRUE(client_->store_local_persistent_state(3, &first));
  ASSERT_TRUE(client_->get_local_persistent_state(3, state, nullptr, nullptr, nullptr, error));
  EXPECT_EQ(static_cast<ClearBuffer&>(*state), first);
  ASSERT_TRUE(client_->get_local_persistent_state(4, state, nullptr, nullptr, nullptr, error));
  EXPECT_EQ(static_cast<ClearBuffer&>(*state), ClearBuffer("options"));

  client_->stop_offline();
  EXPECT_EQ(client_->get_state(), vaulder_client::kClosed);
  EXPECT_EQ(callbacks_state().store_all_states_calls, 1);
  EXPECT_FALSE(client_->get_usernames(names));
}

// A state with a side stream: the stream's bytes come back through the output stream as often
// as it is loaded, in this session and the next; a new one replaces it; a cancelled store
// keeps the state inline and leaves no stream behind.
TEST_F(ClientLocalSessionTest, SideStreamStatesSurviveLoadingAndSessions) {
  start_server();
  const std::string me = test_peer::office::user_name(0);
  store_office_users(me);
  ASSERT_TRUE(open_client(me));
  ASSERT_TRUE(client_->start_offline());
  // Several chunks of the default sizes, and a tail that is no multiple of the AES block.
  const stream_testing::Bytes first = stream_testing::RandomBytes(600001, 1);
  const stream_testing::Bytes second = stream_testing::RandomBytes(70000, 2);
  const auto store = [&](ClearBuffer inline_state, const stream_testing::Bytes& bytes,
                         uint8_t cancel, bool* fallback) {
    std::string error;
    return client_->set_local_persistent_state(3, &inline_state, true,
                                               stream_testing::Memory(bytes, 65536), &cancel,
                                               nullptr, nullptr, *fallback, error);
  };
  bool fallback = true;
  ASSERT_TRUE(store(ClearBuffer("with a stream"), first, 0, &fallback));
  EXPECT_FALSE(fallback);
  for (int session = 0; session < 2; ++session) {
    for (int load_count = 0; load_count < 2; ++load_count) {
      ClearBuffer inline_state;
      stream_testing::Bytes bytes;
      ASSERT_TRUE(load_state(&inline_state, &bytes));
      EXPECT_EQ(inline_state, ClearBuffer("with a stream"));
      EXPECT_TRUE(bytes == first);
    }
    client_->stop_offline();
    ASSERT_TRUE(open_client(me));
    ASSERT_TRUE(client_->start_offline());
  }

  ASSERT_TRUE(store(ClearBuffer("another stream"), second, 0, &fallback));
  EXPECT_FALSE(fallback);
  ClearBuffer inline_state;
  stream_testing::Bytes bytes;
  ASSERT_TRUE(load_state(&inline_state, &bytes));
  EXPECT_EQ(inline_state, ClearBuffer("another stream"));
  EXPECT_TRUE(bytes == second);

  ASSERT_TRUE(store(ClearBuffer("cancelled"), first, 1, &fallback));
  EXPECT_TRUE(fallback);
  ASSERT_TRUE(load_state(&inline_state, &bytes));
  EXPECT_EQ(inline_state, ClearBuffer("cancelled"));
  EXPECT_TRUE(bytes.empty());
  const std::filesystem::path streams = directory_ / me / office_->name() / "datastreams";
  EXPECT_TRUE(!std::filesystem::exists(streams) || std::filesystem::is_empty(streams));
}

// A memory source that runs `first` when its first chunk is asked for: after the store's
// start, before anything of the new stream is written.
class observed_source : public MemoryConstructorInputStream {
 public:
  observed_source(const stream_testing::Bytes& bytes, std::function<void()> first)
      : MemoryConstructorInputStream(65536, vaulder::stream_identity{}, nullptr, bytes.data(),
                                     static_cast<uint32_t>(bytes.size())),
        first_(std::move(first)) {}
  bool ProcessNextChunk() override {
    if (first_) std::exchange(first_, nullptr)();
    return MemoryConstructorInputStream::ProcessNextChunk();
  }

 private:
  std::function<void()> first_;
};

// The files a crash between a side stream's record commit and its rename leaves (the new
// stream still pending, the old one as the state file): the next load serves the new state and
// the next store keeps it until it is replaced; a pending file of a store cut before its commit
// never replaces a state file that reads.
TEST_F(ClientLocalSessionTest, ASideStreamReplaceCutByACrashIsFinishedByTheNextLoadOrStore) {
  start_server();
  const std::string me = test_peer::office::user_name(0);
  store_office_users(me);
  ASSERT_TRUE(open_client(me));
  ASSERT_TRUE(client_->start_offline());
  const std::filesystem::path streams = directory_ / me / office_->name() / "datastreams";
  const std::filesystem::path state_file = streams / "00000003.state";
  const std::filesystem::path pending_file = streams / "00000003.state_transaction";
  const auto store = [&](const char* label, std::unique_ptr<ConstructorInputStream> source) {
    ClearBuffer inline_state(label);
    bool fallback = true;
    std::string error;
    EXPECT_TRUE(client_->set_local_persistent_state(3, &inline_state, true, std::move(source),
                                                    nullptr, nullptr, nullptr, fallback, error));
    EXPECT_FALSE(fallback) << error;
  };
  // Stores `label` and leaves the files as that crash would: what was the state file before.
  const auto crash_after_commit = [&](const char* label, const stream_testing::Bytes& bytes) {
    const stream_testing::Bytes before = stream_testing::ReadFile(state_file.string());
    store(label, stream_testing::Memory(bytes, 65536));
    std::filesystem::rename(state_file, pending_file);
    stream_testing::WriteFile(state_file.string(), before);
    return stream_testing::ReadFile(pending_file.string());
  };
  const stream_testing::Bytes first = stream_testing::RandomBytes(150001, 1);
  const stream_testing::Bytes second = stream_testing::RandomBytes(70000, 2);
  const stream_testing::Bytes third = stream_testing::RandomBytes(90000, 3);
  store("first", stream_testing::Memory(first, 65536));
  const stream_testing::Bytes first_file = stream_testing::ReadFile(state_file.string());

  crash_after_commit("second", second);
  ClearBuffer inline_state;
  stream_testing::Bytes bytes;
  ASSERT_TRUE(load_state(&inline_state, &bytes));
  EXPECT_EQ(inline_state, ClearBuffer("second"));
  EXPECT_TRUE(bytes == second);
  EXPECT_FALSE(std::filesystem::exists(pending_file));

  // A stale pending file (another key's stream): the state file stays.
  stream_testing::WriteFile(pending_file.string(), first_file);
  ASSERT_TRUE(load_state(&inline_state, &bytes));
  EXPECT_EQ(inline_state, ClearBuffer("second"));
  EXPECT_TRUE(bytes == second);

  // A store's start finishes the replace instead of dropping the committed stream.
  const stream_testing::Bytes third_file = crash_after_commit("third", third);
  bool checked = false;
  store("fourth", std::make_unique<observed_source>(first, [&] {
          EXPECT_TRUE(stream_testing::ReadFile(state_file.string()) == third_file);
          checked = true;
        }));
  EXPECT_TRUE(checked);
  ASSERT_TRUE(load_state(&inline_state, &bytes));
  EXPECT_EQ(inline_state, ClearBuffer("fourth"));
  EXPECT_TRUE(bytes == first);
}

TEST_F(ClientLocalSessionTest, OfflineStartRefusesAnUnknownUserAndAWrongPassphrase) {
  start_server();
  const std::string me = test_peer::office::user_name(0);
  store_office_users(me);
  // A profile whose database holds no such user.
  ASSERT_TRUE(client_->open(loopback_settings(server_->port(), directory_.string(), "user42",
                                              office_->name(), ObfuscatedString("anything"))));
  EXPECT_FALSE(client_->start_offline());
  EXPECT_EQ(client_->get_state(), vaulder_client::kClosed);

  ASSERT_TRUE(
      client_->open(loopback_settings(server_->port(), directory_.string(), me, office_->name(),
                                      ObfuscatedString("not the passphrase"))));
  EXPECT_FALSE(client_->start_offline());
  EXPECT_EQ(client_->get_state(), vaulder_client::kClosed);

  // The right passphrase opens the same database.
  ASSERT_TRUE(open_client(me));
  EXPECT_TRUE(client_->start_offline());
}

// Records that decode but that no merge would store: the offline start fails with the reason,
// closed, the files as they were, and the process goes on.
TEST_F(ClientLocalSessionTest, OfflineStartRefusesDamagedRecordsWithTheReason) {
  start_server();
  const std::string me = test_peer::office::user_name(0);
  // A user's record passed through its bytes, `spoil` changing them in place.
  const auto respoil = [](vaulder_user& user, const std::function<void(ClearBuffer&)>& spoil) {
    ClearBuffer bytes;
    serialize_object_to_array(user, bytes);
    spoil(bytes);
    // The envelope's checksum set right: the damage is inside a record that decodes.
    const uLong sum = adler32(1, bytes.GetData() + 5, bytes.GetSize() - 5);
    for (int i = 0; i < 4; ++i) bytes.GetData()[1 + i] = static_cast<uint8_t>(sum >> (8 * i));
    std::unique_ptr<vaulder_user> spoiled;
    serialize_object_from_array(bytes.GetData(), bytes.GetSize(), spoiled);
    return spoiled;
  };
  // Finds `inner` in `bytes` and hands its position to `change`.
  const auto at = [](ClearBuffer& bytes, const ClearBuffer& inner,
                     const std::function<void(uint8_t*)>& change) {
    const uint8_t* begin = bytes.GetData();
    const uint8_t* found = std::search(begin, begin + bytes.GetSize(), inner.GetData(),
                                       inner.GetData() + inner.GetSize());
    ASSERT_NE(found, begin + bytes.GetSize());
    change(bytes.GetData() + (found - begin));
  };
  struct row {
    const char* what;
    std::string user;  // whose record is rewritten
    std::function<std::unique_ptr<vaulder_user>(vaulder_user&)> rewrite;
    std::string reason;
  };
  const std::vector<row> rows = {
      {"master keys that do not open", me,
       [&](vaulder_user& user) {
         return respoil(user, [&](ClearBuffer& bytes) {
           const ClearBuffer wrapped = user.get_master_keys().get_wrapped_encryption_master_key();
           at(bytes, wrapped, [&](uint8_t* p) { p[wrapped.GetSize() / 2] ^= 0x40; });
         });
       },
       "the master keys of " + me + " do not open"},
      {"a passphrase key whose salt is zero", me,
       [&](vaulder_user& user) {
         return respoil(user, [&](ClearBuffer& bytes) {
           const ClearBuffer salt = user.get_passphrase_key().get_salt();
           at(bytes, salt, [&](uint8_t* p) { std::memset(p, 0, salt.GetSize()); });
         });
       },
       "the record of " + me + " has no usable passphrase material"},
      {"a user newer than the database remembers", test_peer::office::user_name(2),
       [&](vaulder_user& user) {
         auto newer = user.clone();
         newer->set_timestamp(user.get_timestamp() + 1000);
         return newer;
       },
       "the users' newest timestamp is not the one the database remembers"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::filesystem::remove_all(directory_);
    store_office_users(me);
    {
      std::unique_ptr<vaulder_database> database;
      ASSERT_EQ(
          vaulder_database::open_for_user(&database, directory_.string() + "/",
                                          vaulder_database::kDatabaseType, office_->name(), me),
          vaulder_database::open_result::kOpened);
      std::unique_ptr<vaulder_user> stored = database->fetch_user_cached(r.user);
      ASSERT_NE(stored, nullptr);
      std::unique_ptr<vaulder_user> rewritten = r.rewrite(*stored);
      ASSERT_NE(rewritten, nullptr);
      database->begin_transaction();
      database->write_user(*rewritten);
      database->commit_transaction();
      database->close_database();
    }
    const std::map<std::string, std::string> before = folder_bytes(directory_);
    ASSERT_TRUE(open_client(me));
    vaulder_client::offline_failure failure;
    EXPECT_FALSE(client_->start_offline(&failure));
    EXPECT_EQ(client_->get_state(), vaulder_client::kClosed);
    EXPECT_EQ(failure.what, vaulder_client::offline_failure::kind::kDamaged);
    EXPECT_EQ(failure.reason, "damaged local database: " + r.reason);
    EXPECT_EQ(folder_bytes(directory_), before);
  }

  // The refusals keep their kinds: an unknown user and a wrong passphrase.
  std::filesystem::remove_all(directory_);
  store_office_users(me);
  ASSERT_TRUE(client_->open(loopback_settings(server_->port(), directory_.string(), "user42",
                                              office_->name(), ObfuscatedString("anything"))));
  vaulder_client::offline_failure failure;
  EXPECT_FALSE(client_->start_offline(&failure));
  EXPECT_EQ(failure.what, vaulder_client::offline_failure::kind::kInvalidUserName);
  ASSERT_TRUE(
      client_->open(loopback_settings(server_->port(), directory_.string(), me, office_->name(),
                                      ObfuscatedString("not the passphrase"))));
  EXPECT_FALSE(client_->start_offline(&failure));
  EXPECT_EQ(failure.what, vaulder_client::offline_failure::kind::kInvalidPassphrase);
  EXPECT_EQ(failure.reason, "invalid passphrase");
}

TEST_F(ClientLocalSessionTest, OpenAppendsTheSeparatorAndCreateNewReplacesTheDatabase) {
  start_server();
  const std::string me = test_peer::office::user_name(0);
  store_office_users(me);
  ASSERT_TRUE(open_client(me, /*create_new=*/true));
  EXPECT_EQ(client_->get_data_directory(), directory_.string() + "/");
  EXPECT_FALSE(client_->start_offline());  // the new database holds no users
}

TEST_F(ClientLocalSessionTest, UserQueriesWaitForTheUsersSynchronisation) {
  start_server(held_at_synchronisation());
  run_handshake();
  ASSERT_TRUE(client_->is_session_ready());
  // Authenticated, the users not synchronised yet: the database has no current user.
  EXPECT_FALSE(client_->is_local_user_ready());
  std::unique_ptr<vaulder_user> user;
  EXPECT_FALSE(client_->get_current_user(user));
  EXPECT_FALSE(client_->get_user(test_peer::office::user_name(1), user));
  std::unique_ptr<vaulder_user_info> info;
  EXPECT_FALSE(client_->get_user_info(info));
  EXPECT_EQ(info, nullptr);
  std::vector<std::string> names;
  EXPECT_TRUE(client_->get_usernames(names));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
