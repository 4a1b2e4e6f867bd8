// The engine client's object queries against the test server, one row per member: each
// answer after a synchronisation is compared with what the local database itself answers on
// the same files once the session has closed, and the rights on the shaped object with what
// its share list grants. Before the session is ready every query answers false; while a
// transfer runs the summary carries the client's transfer flags.
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/records/testing/memory_database.h"
#include "testing/server/client_versions_test_support.h"
#include "testing/support/hex.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

const std::string kUser4 = test_peer::office::user_name(3);
constexpr uint32_t kDocument = 1;
constexpr uint64_t kShaped = 1;  // the object whose share list the suite shapes
constexpr uint64_t kAbsent = 999;
constexpr uint64_t kNewDocument = 4;  // made by the suite after the office's three objects
constexpr uint32_t kInfoMask = vaulder_object_info::kCreation | vaulder_object_info::kLock |
                               vaulder_object_info::kPermissions | vaulder_object_info::kShareList |
                               vaulder_object_info::kUniqueId;

// The local database asked directly, in the engine client's words, so that one description
// serves both.
class database_answers {
 public:
  database_answers(vaulder_database& database, vaulder_crypto_manager& manager,
                   const std::string& user)
      : database_(database), manager_(manager), user_(user) {}

  bool fetch_object_ids(uint32_t type, std::vector<uint64_t>& out) {
    std::vector<int64_t> ids;
    database_.fetch_object_ids(type, ids);
    out.assign(ids.begin(), ids.end());
    return true;
  }
  bool get_object_info(uint64_t id, uint32_t mask, vaulder_object_info& out) {
    const vaulder_client_callbacks c = test_callbacks(nullptr);
    vaulder_database::object_class_tags tags{
        c.object_builder, c.header_object_class, c.metadata_object_class,
        c.version_metadata_object_class, c.private_data_object_class};
    return database_.get_local_object_info(manager_, kMonths, id, out, false, mask, tags);
  }
  bool make_object_unique_id(const std::vector<std::string>& texts, vaulder_object_unique_id& out) {
    out.make(manager_, 0, texts);
    return true;
  }
  bool fetch_matching_object_unique_id(const vaulder_object_unique_id& unique_id, uint64_t& id) {
    if (!database_.find_object_by_unique_id(unique_id, &id)) id = 0;
    return true;
  }
  bool current_user_may_lock_object(uint64_t id, bool& out) {
    return database_.current_user_may_lock_object(id, &out);
  }
  bool current_user_may_override_lock(uint64_t id, bool& out) {
    return database_.current_user_may_override_lock(id, user_, &out);
  }
  bool current_user_has_share_bit_8(uint64_t id, bool& out) {
    return database_.current_user_has_share_bit_8(id, &out);
  }
  bool current_user_has_share_bits_16_32(uint64_t id, bool& out) {
    return database_.current_user_has_share_bits_16_32(id, &out);
  }
  bool current_user_has_share_bits_64_128_256(uint64_t id, bool& out) {
    return database_.current_user_has_share_bits_64_128_256(id, &out);
  }
  bool current_user_has_share_bit_512(uint64_t id, bool& out) {
    return database_.current_user_has_share_bit_512(id, &out);
  }
  bool current_user_may_delete_object(uint64_t id, bool& out) {
    return database_.current_user_may_delete_object(id, &out);
  }
  bool current_user_may_modify_share_list(uint64_t id, bool& out) {
    return database_.current_user_may_modify_share_list(id, &out);
  }
  bool get_common_share_list(const std::vector<uint64_t>& ids, vaulder_object_share_list& out) {
    return database_.get_common_share_list(manager_, kMonths, ids, out);
  }
  bool get_union_share_list(const std::vector<uint64_t>& ids, vaulder_object_share_list& out) {
    return database_.get_union_share_list(manager_, kMonths, ids, out);
  }
  bool get_share_groups(std::unique_ptr<vaulder_share_groups>& out) {
    out = database_.get_local_share_groups(manager_);
    return out != nullptr;
  }

 private:
  static constexpr int32_t kMonths = 12;  // the test callbacks' key expiry
  vaulder_database& database_;
  vaulder_crypto_manager& manager_;
  std::string user_;
};

std::string describe(const vaulder_object_share_list& list) {
  std::ostringstream out;
  int32_t position = list.get_first_share_position();
  while (position >= 0) {
    std::string name;
    uint32_t permissions = 0;
    list.get_next_share(&position, &name, &permissions);
    out << name << "=" << std::hex << permissions << std::dec << " ";
  }
  return out.str();
}

// The eight permission tests on `id`: '1' or '0', '-' where the query answered false.
template <class Answers>
std::string rights(Answers& a, uint64_t id) {
  using test = bool (Answers::*)(uint64_t, bool&);
  static const test kTests[] = {
      &Answers::current_user_may_lock_object,
      &Answers::current_user_may_override_lock,
      &Answers::current_user_has_share_bit_8,
      &Answers::current_user_has_share_bits_16_32,
      &Answers::current_user_has_share_bits_64_128_256,
      &Answers::current_user_has_share_bit_512,
      &Answers::current_user_may_delete_object,
      &Answers::current_user_may_modify_share_list,
  };
  std::string out;
  for (const test t : kTests) {
    bool value = false;
    out += (a.*t)(id, value) ? (value ? '1' : '0') : '-';
  }
  return out;
}

// Every query's answer as text, one line each.
template <class Answers>
std::string describe(Answers& a, vaulder_crypto_manager& manager) {
  std::ostringstream out;
  std::vector<uint64_t> ids;
  if (!a.fetch_object_ids(kDocument, ids)) return "no ids\n";
  out << "ids:";
  for (const uint64_t id : ids) out << " " << id;
  out << "\n";
  std::vector<uint64_t> asked = ids;
  asked.push_back(kAbsent);
  for (const uint64_t id : asked) {
    out << "object " << id << ": rights " << rights(a, id);
    vaulder_object_info info;
    if (a.get_object_info(id, kInfoMask, info)) {
      out << ", created by " << info.get_create_username() << ", lock "
          << (info.get_is_locked() ? info.get_lock_username() : "none") << ", permissions "
          << std::hex << info.get_current_user_permissions() << std::dec << ", list "
          << describe(info.get_share_list());
      uint64_t match = 0;
      if (a.fetch_matching_object_unique_id(info.get_unique_id(), match)) {
        out << ", unique id of " << match;
      }
    } else {
      out << ", no info";
    }
    out << "\n";
  }
  vaulder_object_unique_id made;
  uint64_t match = 0;
  if (a.make_object_unique_id({"object 2"}, made) &&
      a.fetch_matching_object_unique_id(made, match)) {
    out << "\"object 2\" names " << match << "\n";
  }
  for (const auto& list : {ids, asked}) {
    vaulder_object_share_list common;
    vaulder_object_share_list united;
    const bool common_ok = a.get_common_share_list(list, common);
    const bool union_ok = a.get_union_share_list(list, united);
    out << "common " << common_ok << ": " << describe(common) << "\nunion " << union_ok << ": "
        << describe(united) << "\n";
  }
  std::unique_ptr<vaulder_share_groups> groups;
  if (a.get_share_groups(groups)) {
    ClearBuffer digest;
    groups->get_digest(manager, digest);
    out << "share groups " << test_support::to_hex(digest.GetData(), digest.GetSize()) << "\n";
  }
  return out.str();
}

struct member_case {
  const char* name;
  const std::string* user;
  // The eight tests on the shaped object (lock, override, 8, 16+32, 64+128+256, 512, delete,
  // modify share list), from what its share list grants the member; "-" each for a member
  // who left it (its client no longer holds the object).
  const char* shaped_rights;
};

void PrintTo(const member_case& row, std::ostream* out) { *out << row.name; }

class queries_test : public client_versions_test {
 protected:
  // Four members. The shaped object, created by user01 (its manager), is shared by user01
  // with user03 as a reader; user04 has left it (its entry marked removed) and user02 holds
  // its lock. A new document of user01 has neither versions nor private data.
  static void SetUpTestSuite() {
    test_peer::office_options options;
    options.user_count = 4;
    options.object_count = 3;
    office_ = new test_peer::office(options);
    records_testing::memory_database members;
    for (int32_t i = 0; i < options.user_count; ++i) {
      members.store_user(*office_->find_user(test_peer::office::user_name(i)));
    }
    members.set_current_user(kUser1);
    // Read before the change: the office holds its lock while an action runs.
    const int64_t share_time = office_->last_timestamp();
    office_->change_object(kShaped, kUser1, [&](vaulder_object& o, vaulder_user& u) {
      vaulder_object_share_list list;
      list.set_permissions(kUser1, vaulder_object_share_list::kManager);
      list.set_permissions(kUser2, vaulder_object_share_list::kAuthor);
      list.set_permissions(kUser3, vaulder_object_share_list::kReader);
      list.set_permissions(kUser4, vaulder_object_share_list::kAuthor);
      ASSERT_TRUE(
          o.action_modify_share_list(office_->manager(), u, list, share_time, members, false));
    });
    office_->change_object(kShaped, kUser4, [&](vaulder_object& o, vaulder_user& u) {
      o.action_unshare(office_->manager(), u);
    });
    office_->change_object(kShaped, kUser2, [&](vaulder_object& o, vaulder_user& u) {
      o.action_lock(office_->manager(), u);
    });
    office_->create_document(kUser1);
  }

  // What the closed database of `user` answers itself.
  std::string database_description(const std::string& user) {
    std::unique_ptr<vaulder_database> database;
    EXPECT_EQ(
        vaulder_database::open_for_user(&database, directory_.string() + "/",
                                        vaulder_database::kDatabaseType, office()->name(), user),
        vaulder_database::open_result::kOpened);
    if (database == nullptr) return "not opened";
    vaulder_crypto_manager manager(0);
    manager.initialize_session();
    database->set_current_local_user(user, manager, office()->passphrase(user));
    database_answers answers(*database, manager, user);
    std::string text = describe(answers, manager);
    database->close_database();
    return text;
  }

  vaulder_crypto_manager manager_{0};
};

class ClientQueriesTest : public queries_test, public ::testing::WithParamInterface<member_case> {};

TEST_P(ClientQueriesTest, AnswersAsTheLocalDatabaseDoes) {
  const member_case& row = GetParam();
  start_server();
  synchronise(*row.user);
  manager_.initialize_session();
  const std::string from_client = describe(*client_, manager_);
  EXPECT_EQ(rights(*client_, kShaped), row.shaped_rights);
  EXPECT_EQ(rights(*client_, kAbsent), "--------");
  stop_and_wait();
  EXPECT_EQ(from_client, database_description(*row.user));
  std::printf("%s\n%s", row.name, from_client.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Members, ClientQueriesTest,
    ::testing::Values(member_case{"manager", &kUser1, "11111111"},
                      member_case{"author_holding_the_lock", &kUser2, "11011000"},
                      member_case{"reader", &kUser3, "00000000"},
                      member_case{"removed_member", &kUser4, "--------"}),
    [](const ::testing::TestParamInfo<member_case>& info) { return std::string(info.param.name); });

class ClientQueriesGateTest : public queries_test {};

// Every query before the session is ready: open but not started, and online until the
// users' synchronisation has ended.
TEST_F(ClientQueriesGateTest, FalseUntilTheSessionIsReady) {
  const auto expect_all_false = [&](const char* when) {
    SCOPED_TRACE(when);
    std::vector<uint64_t> ids{7};
    EXPECT_FALSE(client_->fetch_object_ids(kDocument, ids));
    EXPECT_EQ(ids, std::vector<uint64_t>{7});
    vaulder_object_info info;
    EXPECT_FALSE(client_->get_object_info(kShaped, kInfoMask, info));
    EXPECT_EQ(rights(*client_, kShaped), "--------");
    vaulder_object_unique_id unique_id;
    EXPECT_FALSE(client_->make_object_unique_id({"object 1"}, unique_id));
    uint64_t id = 7;
    EXPECT_FALSE(client_->fetch_matching_object_unique_id(unique_id, id));
    EXPECT_EQ(id, 7u);
    vaulder_object_share_list list;
    EXPECT_FALSE(client_->get_common_share_list({kShaped}, list));
    EXPECT_FALSE(client_->get_union_share_list({kShaped}, list));
    // The share groups need no current user: only the open state refuses them.
    std::unique_ptr<vaulder_share_groups> groups;
    EXPECT_EQ(client_->get_share_groups(groups), client_->is_session_ready());
    if (!client_->is_session_ready()) EXPECT_EQ(groups, nullptr);
    std::unique_ptr<vaulder_user> target = office()->find_user(kUser2);
    std::unique_ptr<vaulder_user_key_signature> signature;
    EXPECT_FALSE(client_->sign_user_key_set(*target, true, signature));
    EXPECT_EQ(signature, nullptr);
  };
  start_server(held_at_synchronisation());
  ASSERT_TRUE(open_client());
  expect_all_false("open");
  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(recorder_.wait_for(kEventAuthenticated));
  expect_all_false("authenticated, users not synchronised");
}

// The transfer flags of the summary and the private data it carries: "uploading",
// "synchronizing" or "-" each, then the private data's text ("none" without it).
std::string transfer_flags(vaulder_client& client, uint64_t id) {
  vaulder_object_info info;
  if (!client.get_object_info(
          id, vaulder_object_info::kVersionSummary | vaulder_object_info::kPrivateData, info)) {
    return "no info";
  }
  std::string flags = info.get_is_uploading() ? "uploading" : "-";
  flags += info.get_is_synchronizing() ? " synchronizing " : " - ";
  const auto* data = dynamic_cast<const ClearBuffer*>(info.get_private_data_object().get());
  if (data == nullptr) return flags + "none";
  // Texts made from C strings may keep their terminating zero.
  const std::string text(reinterpret_cast<const char*>(data->GetData()), data->GetSize());
  return flags + text.substr(0, text.find('\0'));
}

// While a download runs the summary says synchronizing; an object without the user's private
// data gets the user interface's default one (callback 10).
TEST_F(ClientQueriesGateTest, SummaryWhileADownloadRuns) {
  test_server::server_options options;
  options.hold_type = msg_cr_download_object_version_chunks::kType;
  start_server(options);
  synchronise(kUser1);
  EXPECT_EQ(transfer_flags(*client_, kNewDocument), "- - options");
  EXPECT_EQ(transfer_flags(*client_, 2), "- - notes of user01 on object 2");

  int32_t request_id = 0;
  ASSERT_TRUE(client_->request_download_object_versions(2, request_id));
  ASSERT_TRUE(eventually([&] { return received(0, options.hold_type) == 1; }));
  EXPECT_EQ(transfer_flags(*client_, 2), "- synchronizing notes of user01 on object 2");
  EXPECT_EQ(transfer_flags(*client_, 3), "- - notes of user01 on object 3");
}

// While an upload runs (its first chunk unanswered) the summary says uploading.
TEST_F(ClientQueriesGateTest, SummaryWhileAnUploadRuns) {
  test_server::server_options options;
  options.hold_type = msg_cr_upload_object_version_chunk::kType;
  start_server(options);
  synchronise(kUser1);
  const uint32_t version_id = create_version(kNewDocument, 0);
  ASSERT_NE(start_upload(kNewDocument, version_id, Bytes(3 * kChunk, 0x5a)), 0);
  ASSERT_TRUE(eventually([&] { return received(0, options.hold_type) == 1; }));
  EXPECT_EQ(transfer_flags(*client_, kNewDocument), "uploading - options");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
