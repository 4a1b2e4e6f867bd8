/*
 * Checks that an Action releases what it owns exactly once, that things moved out of it survive
 * it, and that the Init methods store their arguments in the right fields. Ownership is measured
 * with small subclasses that raise g_live when built and lower it when destroyed; the ActionTest
 * fixture sets the counter to zero before a test and expects zero after it. Descriptors are
 * checked by asking the system whether a number is still open. The last tests cover the names
 * given to request types and the failure on types outside that range.
 */
#include "app/core/action.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/records/share_groups.h"
#include "engine/records/user.h"
#include "engine/records/user_key_signature.h"
#include "engine/serialization/serialized_object.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "testing/support/log_capture.h"

namespace vaulder_app {
namespace {

// Counts the live objects of each test, so that a leak or a double delete shows as a count
// (ASan reports the double delete itself).
int g_live = 0;

// The least a concrete serialized object needs. It is destroyed through a base pointer, so the
// counter falls only if the virtual destructor really runs.
class CountedObject final : public vaulder_serialized_object {
 public:
  CountedObject() { ++g_live; }
  ~CountedObject() override { --g_live; }
  uint32_t get_class_tag() const override { return 0x7FFF0001; }
  uint32_t get_minimum_version() const override { return 1; }
  uint32_t get_current_version() const override { return 1; }
  void bufferize(vaulder_serializer&) override {}
};

// A real in-memory stream with counting added, so it can also be read after it has left the
// record.
class CountedStream final : public MemoryConstructorInputStream {
 public:
  CountedStream() : MemoryConstructorInputStream(16, {}, nullptr, kBytes, sizeof kBytes) {
    ++g_live;
  }
  ~CountedStream() override { --g_live; }

 private:
  // Static, so the bytes outlast the streams built on them. The four entries are the chunk size of
  // 4 that the stream test expects.
  static constexpr uint8_t kBytes[4] = {1, 2, 3, 4};
};

std::unique_ptr<vaulder_serialized_object> Counted() { return std::make_unique<CountedObject>(); }

// Counts change records in the same way, since they have a different base class from the
// serialized objects.
class CountedChange final : public PrivateDataChanges {
 public:
  CountedChange() { ++g_live; }
  ~CountedChange() override { --g_live; }
};

// F_GETFD only reads flags and does not disturb the descriptor. errno is consulted only when the
// call fails, because a successful call leaves an old value there; a failure other than EBADF
// counts as open.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Uses EXPECT_GE because the ASSERT macros return without a value and cannot be used in a function
// returning int. If opening fails, the test is marked failed and -1 is returned.
int OpenDevNull() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  return fd;
}

// Fills every owned member of the record once.
void FillEverything(Action& action) {
  // Adds 16 to g_live: 2 changes, 1 merged entry, 4 create parts, 1 metadata header, 1 share list
  // object, 2 options objects, 1 private data object, 2 version metadata objects, 1 stream and 1
  // chat object. Adding a counted object here means changing the expected 16 as well. follow_ups
  // stays empty, and tests that need them add their own.
  PrivateDataChangeList changes;
  changes.push_back(std::make_unique<CountedChange>());
  changes.push_back(std::make_unique<CountedChange>());
  // Filling through the Init method also gives type, group and ids values that differ from the
  // reset state, so a later check can see them being cleared.
  action.InitSetPrivateData(7, kDocumentObject, {1, 2}, std::move(changes));
  action.merged_private_data =
      std::make_shared<std::vector<vaulder_client_object_private_data_entry>>(1);
  (*action.merged_private_data)[0].object = Counted();
  std::vector<vaulder_client_create_object_parameters> create(1);
  create[0].header = Counted();
  create[0].metadata = Counted();
  create[0].first_version_metadata = Counted();
  create[0].private_data = Counted();
  action.create_parameters =
      std::make_shared<std::vector<vaulder_client_create_object_parameters>>(std::move(create));
  std::vector<vaulder_client_modify_object_metadata_parameters> metadata(1);
  metadata[0].header = Counted();
  action.metadata_parameters =
      std::make_shared<std::vector<vaulder_client_modify_object_metadata_parameters>>(
          std::move(metadata));
  std::vector<vaulder_client_modify_object_share_list_parameters> lists(1);
  lists[0].private_data = Counted();
  action.sharelist_parameters =
      std::make_shared<std::vector<vaulder_client_modify_object_share_list_parameters>>(
          std::move(lists));
  // Users, key signatures and share groups are the real record types and do not change g_live.
  action.user = std::make_unique<vaulder_user>();
  action.user_options = Counted();
  action.office_options = Counted();
  action.key_signatures.push_back(std::make_unique<vaulder_user_key_signature>());
  action.temporary_passwords.emplace_back("temporary one");
  action.share_groups = std::make_unique<vaulder_share_groups>();
  action.private_data_to_set = Counted();
  action.version_metadata = Counted();
  action.version_metadata_list.push_back(Counted());
  action.upload_stream = std::make_unique<CountedStream>();
  action.chat_object = Counted();
  action.user_changes.push_back(std::make_unique<vaulder_user>());
  action.temporary_password = "temporary two";
  // Not owned objects, but cleared by Reset along with the other plain lists.
  action.lock_before = {true, false};
  action.open_handles.emplace_back(OpenDevNull());
  action.open_handles.emplace_back(OpenDevNull());
}

// TearDown runs after the test body has returned, so its local records are already destroyed. A
// count above zero then means a leak, and one below zero means something was deleted twice.
class ActionTest : public ::testing::Test {
 protected:
  void SetUp() override { g_live = 0; }
  void TearDown() override { EXPECT_EQ(g_live, 0) << "objects left alive or deleted twice"; }
};

// Also lets a record with nothing in it be destroyed, which sends FreePayload through null
// pointers and empty lists.
TEST_F(ActionTest, ANewRecordIsInTheResetStateAndFreesNothing) {
  Action action;
  EXPECT_EQ(action.request_id, -1);
  EXPECT_EQ(action.type, kActionNone);
  EXPECT_EQ(action.group_id, 0);
  EXPECT_EQ(action.create_version_value, 1);
  EXPECT_EQ(action.object_type, 0u);
  EXPECT_EQ(action.temporary_password.GetLength(), 0);
  EXPECT_TRUE(action.open_handles.empty());
  EXPECT_TRUE(action.follow_ups.empty());
}

TEST_F(ActionTest, DestroyingDeletesEveryOwnedObjectAndClosesEveryHandleOnce) {
  // The numbers are copied out first because the handles are gone once the record is destroyed.
  std::vector<int> fds;
  {
    Action action;
    FillEverything(action);
    for (const FileHandle& handle : action.open_handles) fds.push_back(handle.get());
    // The sum of the counted objects in FillEverything; a smaller number would mean that a member
    // dropped its object while being filled.
    EXPECT_EQ(g_live, 16);
    for (int fd : fds) EXPECT_TRUE(IsOpen(fd));
  }
  for (int fd : fds) EXPECT_FALSE(IsOpen(fd)) << fd;
  // The numbers are free again; a descriptor opened now must survive the records made
  // earlier, i.e. nothing closes a number twice.
  const int reused = OpenDevNull();
  {
    // If the first record used descriptors 3 and 4, the reopened file gets 3, since the system
    // hands out the lowest free number, and this record gets 4 and 5. A stray second close of 3
    // would therefore hit the reopened file.
    Action action;
    FillEverything(action);
    // The destructor calls FreePayload again at the end of the block, so this record is emptied
    // twice and must close its handles only once.
    action.FreePayload();
    EXPECT_EQ(g_live, 0);
    EXPECT_TRUE(action.open_handles.empty());
  }
  EXPECT_TRUE(IsOpen(reused));
  close(reused);
}

TEST_F(ActionTest, FreePayloadResetsEveryField) {
  Action action;
  FillEverything(action);
  // These values differ from the defaults of -1, empty and 1, so the checks below cannot pass
  // unless Reset really ran.
  action.request_id = 12;
  action.completion_text = "done";
  action.create_version_value = 5;
  action.follow_ups.push_back(std::make_unique<Action>());
  action.FreePayload();
  EXPECT_EQ(action.type, kActionNone);
  EXPECT_EQ(action.request_id, -1);
  EXPECT_EQ(action.group_id, 0);
  EXPECT_EQ(action.create_version_value, 1);
  EXPECT_TRUE(action.completion_text.empty());
  EXPECT_TRUE(action.object_ids.empty());
  EXPECT_TRUE(action.temporary_passwords.empty());
  EXPECT_EQ(action.temporary_password.GetLength(), 0);
  EXPECT_TRUE(action.follow_ups.empty());
  EXPECT_EQ(action.upload_stream, nullptr);
  EXPECT_EQ(action.create_parameters, nullptr);
}

TEST_F(ActionTest, FollowUpsAreDeletedWithTheRecordUnlessHandedOn) {
  // Builds a record with two follow-ups. The first holds a counted object and a nested follow-up
  // with another; the second is empty. That makes two live objects, one of them two levels down.
  auto make_chain = [] {
    auto action = std::make_unique<Action>();
    auto follow = std::make_unique<Action>();
    follow->version_metadata = Counted();
    auto nested = std::make_unique<Action>();
    nested->chat_object = Counted();
    follow->follow_ups.push_back(std::move(nested));
    action->follow_ups.push_back(std::move(follow));
    action->follow_ups.push_back(std::make_unique<Action>());
    return action;
  };
  {
    auto action = make_chain();
    EXPECT_EQ(g_live, 2);
  }
  // Zero shows that the nested follow-up was destroyed too, not just the direct ones.
  EXPECT_EQ(g_live, 0);

  // Handed to the queue: the list moves out, and the record deletes none of them.
  std::vector<std::unique_ptr<Action>> queued;
  {
    auto action = make_chain();
    queued = std::move(action->follow_ups);
    // A vector that was moved from by assignment is valid but has unspecified contents, so
    // clearing it makes certain that the record holds no follow-ups when it is destroyed.
    action->follow_ups.clear();
  }
  // Both objects outlive the record, including the one in the nested follow-up, which travelled
  // along inside its parent.
  EXPECT_EQ(g_live, 2);
  ASSERT_EQ(queued.size(), 2u);
  // Moving the list keeps its order, so the first entry is still the follow-up that carries the
  // metadata.
  ASSERT_NE(queued[0]->version_metadata, nullptr);
  queued.clear();
}

TEST_F(ActionTest, AStreamHandedOverIsNeverTouchedByTheRecord) {
  std::unique_ptr<ConstructorInputStream> engine_side;
  {
    Action action;
    action.InitUploadVersion(3, kDocumentObject, 44, 2, false, std::make_unique<CountedStream>(),
                             "/tmp/file", true, true, false, true);
    // What the request maker does when the engine client accepts the upload.
    engine_side = std::move(action.upload_stream);
    // A unique_ptr is guaranteed to be null after a move, so the record's destructor has no stream
    // left to delete.
    EXPECT_EQ(action.upload_stream, nullptr);
  }
  ASSERT_NE(engine_side, nullptr);
  // The record is gone here and the stream is the one object still counted. Reading a chunk from
  // it then shows that it is usable and not merely undeleted.
  EXPECT_EQ(g_live, 1);
  EXPECT_TRUE(engine_side->ProcessNextChunk());
  EXPECT_EQ(engine_side->GetChunkSize(), 4u);
  engine_side.reset();
}

TEST_F(ActionTest, AHandleMovedOutOfTheRecordStaysOpen) {
  int fd = -1;
  {
    Action action;
    action.open_handles.emplace_back(OpenDevNull());
    // Release leaves -1 in the vector's handle, so destroying the record closes nothing. The plain
    // number now has to be closed by whoever received it, which is why it is wrapped in a new
    // handle below.
    fd = action.open_handles[0].Release();
  }
  EXPECT_TRUE(IsOpen(fd));
  FileHandle again(fd);
  FileHandle moved = std::move(again);
  // Looks at the moved-from handle on purpose: it must hold -1, or both handles would close the
  // same number.
  EXPECT_FALSE(again.valid());
  moved.Close();
  // The second call finds -1 and does nothing.
  moved.Close();
  EXPECT_FALSE(IsOpen(fd));
}

TEST_F(ActionTest, FillOperationsSetTypeGroupObjectTypeAndPayload) {
  // One Init call and what it must leave behind. Empty lists are expectations too: they check that
  // the method did not fill ids, versions or timestamps that its request does not use. The lambdas
  // capture nothing, so they convert to plain function pointers.
  struct Row {
    const char* name;
    void (*fill)(Action&);
    int32_t type;
    std::vector<uint64_t> ids;
    std::vector<uint32_t> versions;
    std::vector<int64_t> timestamps;
  };
  // Types are written as numbers instead of the named constants, so changing the value of a
  // constant fails here.
  const std::vector<Row> rows = {
      {"lock",
       [](Action& a) {
         a.InitLockObjects(4, 1, {5, 6});
       },
       10,
       {5, 6},
       {},
       {}},
      {"unlock", [](Action& a) { a.InitUnlockObjects(4, 1, {5}); }, 11, {5}, {}, {}},
      {"metadata",
       [](Action& a) {
         a.InitModifyMetadata(4, 1, {5, 6}, {50, 60}, {});
       },
       12,
       {5, 6},
       {},
       {50, 60}},
      {"share lists",
       [](Action& a) { a.InitModifySharelists(4, 1, {5}, {50}, {}); },
       13,
       {5},
       {},
       {50}},
      {"create version",
       [](Action& a) { a.InitCreateVersion(4, 1, 5, 50, 1, 3, Counted(), nullptr, true); },
       16,
       {5},
       {},
       {50}},
      {"version metadata",
       [](Action& a) {
         // Two versions but a single id and timestamp, as this request changes several versions of
         // one object.
         a.InitModifyVersionMetadata(4, 1, 5, 50, true, {2, 3}, {}, nullptr);
       },
       17,
       {5},
       {2, 3},
       {50}},
      {"roll back",
       [](Action& a) { a.InitRollBackVersion(4, 1, 5, false, 2, nullptr); },
       18,
       {5},
       {2},
       {}},
      {"upload",
       [](Action& a) {
         // A null stream will do, because the method only stores the pointer and does not read
         // from it.
         a.InitUploadVersion(4, 1, 5, 2, false, nullptr, "/f", true, false, true, false);
       },
       19,
       {5},
       {2},
       {}},
      {"download", [](Action& a) { a.InitDownloadVersions(4, 1, 5, true); }, 21, {5}, {}, {}},
      {"open chat",
       [](Action& a) {
         // Chats are found by participants, so the three expected lists are empty; the names are
         // checked separately below.
         a.InitOpenChat(4, 2, {"a", "b"}, 9, 0);
       },
       23,
       {},
       {},
       {}},
      {"reset material",
       [](Action& a) { a.InitGetPasswordResetMaterial(4, 0, "bob", 8); },
       26,
       {},
       {},
       {}},
      {"recovery material",
       [](Action& a) { a.InitGetAccountRecoveryMaterial(4, 0, "bob", 8); },
       27,
       {},
       {},
       {}},
      {"disclosure material",
       [](Action& a) { a.InitGetDisclosureMaterial(4, 0, "bob", 8); },
       28,
       {},
       {},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh record for each row, because several Init methods append to the lists and would
    // otherwise add to the ids of the row before.
    Action action;
    row.fill(action);
    EXPECT_EQ(action.type, row.type);
    EXPECT_EQ(action.group_id, 4);
    EXPECT_EQ(action.object_ids, row.ids);
    EXPECT_EQ(action.version_ids, row.versions);
    EXPECT_EQ(action.expected_timestamps, row.timestamps);
  }
  // Covers fields the table has no column for. Passing 1 and 3 as the two neighbouring version
  // arguments makes a swap visible, since base_version_id must be 3.
  Action create;
  create.InitCreateVersion(1, 1, 5, 50, 1, 3, Counted(), Counted(), true);
  EXPECT_EQ(create.base_version_id, 3);
  EXPECT_TRUE(create.takes_new_version_id);
  EXPECT_NE(create.private_data_to_set, nullptr);
  Action chat;
  chat.InitOpenChat(1, 2, {"a", "b"}, 9, 0);
  EXPECT_EQ(chat.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(chat.chat_value_a, 9);
}

// Spot checks on exact texts, followed by a count over the whole range of request types.
TEST(ActionTypeNameTest, RequestTypesHaveTheirNames) {
  const std::vector<std::pair<int32_t, std::string>> rows = {
      {0, "Modify current user info"},
      {4, "Modify current user info and office options"},
      {12, "Modify metadata"},
      {13, "Modify sharelist"},
      {16, "Create version"},
      {19, "Upload version"},
      {24, "Send chat message/state"},
      {26, "Get user key recovery material"},
      {27, "Get user key recovery material"},
      {28, "Get user key recovery material"},
      {30, "Disclose account recovery split"},
  };
  for (const auto& [type, name] : rows) EXPECT_EQ(ActionTypeToName(type), name) << type;
  // A set keeps one copy of each text, so a name repeated by mistake lowers the count: 31 types
  // less the 2 repeats among 26 to 28 gives 29, and one more repeat would give 28.
  std::set<std::string> distinct;
  for (int32_t type = 0; type <= kLastRequestAction; ++type)
    distinct.insert(ActionTypeToName(type));
  EXPECT_EQ(distinct.size(), 29u);  // 31 types, 26 to 28 sharing one name
}

// Tries the nearest value on each side of the valid range: 31 is one past the last request type,
// and -1 is one before the first. The suite name ends in DeathTest so that GoogleTest runs it
// ahead of the ordinary suites.
TEST(ActionTypeNameDeathTest, TypesOutsideTheRequestsAreBrokenInvariants) {
  EXPECT_VAULDER_FATAL(ActionTypeToName(31), "CCentralInterface::ActionTypeToName");
  EXPECT_VAULDER_FATAL(ActionTypeToName(-1), "CCentralInterface::ActionTypeToName");
}

}  // namespace
}  // namespace vaulder_app
