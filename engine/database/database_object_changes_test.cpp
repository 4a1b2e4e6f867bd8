// The change family against the object's lock state: a refusal or the exact audits of the
// change, and the stored object never changes.
#include "engine/database/database_objects_test_support.h"
#include "engine/records/testing/damaged_key.h"

namespace vaulder {

namespace database_test {
namespace {
namespace VAULDER_UNITY_ID {

// Puts one object, stored as alice's copy, into different lock states and checks what the
// database's change-making calls answer. A `shared_objects` world plays the members' actions
// first, and only then is alice's copy written to the database under `kId`, so a state must be
// complete before it is stored. A successful call hands back a new object whose audits describe
// the change, and the tests compare their action codes in order. The bytes stored under `kId` are
// read before and after, because making a change must not write it. Further tests cover unfinished
// uploads, new objects, private data and a member whose key is damaged.
constexpr uint64_t kId = 52;
using audit = vaulder_object_audit;

// The test traces a failing row by the number of its state, so the order matters when reading a
// failure: 0 is kUnlocked and 4 is kIncompleteNewest.
enum class state { kUnlocked, kOwnConfirmed, kOwnUnconfirmed, kOtherHolder, kIncompleteNewest };

class DatabaseObjectChangesTest : public object_database_fixture {
 protected:
  // Alice's stored copy of an object in `s`.
  void make_state(state s) {
    world_->create("alice", office_list());
    const auto lock = [this](vaulder_object& o, vaulder_user& u) { o.action_lock(manager_, u); };
    switch (s) {
      case state::kUnlocked:
        break;
      case state::kOwnConfirmed:
        act(*world_, "alice", lock);
        break;
      case state::kOwnUnconfirmed:
        // Only the last argument differs from the confirmed case, yet the expected row changes
        // completely: the holder can then do nothing but unlock, and that yields kOverrideLock
        // instead of kUnlock.
        act(*world_, "alice", lock, false);
        break;
      case state::kOtherHolder:
        act(*world_, "bob", lock);
        break;
      case state::kIncompleteNewest:
        act(*world_, "bob", [this](vaulder_object& o, vaulder_user& u) {
          o.action_lock(manager_, u);
          uint32_t first = 0;
          // A finished first version comes before the unfinished one, since the second is created
          // with `first` as its predecessor. The unfinished second is what puts kRollbackVersion
          // ahead of kOverrideLock when alice unlocks.
          records_testing::add_version(manager_, o, u, 0, 1, 100, &first);
          uint32_t second = 0;
          ClearBuffer metadata("second version");
          o.action_create_version(manager_, u, 3, first, &metadata, &second);
          o.action_upload_version_chunk(manager_, u, second, ClearBuffer(), ClearBuffer(), 100,
                                        false, 0.5);
        });
        break;
    }
    // Stored last, after the action in the world, so that the database's copy carries the lock and
    // versions made above.
    store_alice_copy(*world_, kId);
  }

  // Held by pointer so that a test can swap in a fresh world for another state; make_state creates
  // the object anew in whichever world is here.
  std::unique_ptr<shared_objects> world_ = std::make_unique<shared_objects>();
};

using make = std::function<bool(vaulder_database&, vaulder_crypto_manager&, uint64_t,
                                std::unique_ptr<vaulder_object>&)>;

// Gives the calls one common signature, so that a single loop can run them; `name` only labels
// failures.
struct operation {
  const char* name;
  make run;
};

// The position in this list is the index into `row::expected`. A new operation therefore needs an
// entry at the same position in every row, which now holds six.
std::vector<operation> operations() {
  // Static because the lambdas pass the addresses of these buffers after this function has
  // returned; plain locals would be gone by then.
  static ClearBuffer header("new header");
  static ClearBuffer metadata("new metadata");
  return {
      {"lock", [](vaulder_database& d, vaulder_crypto_manager& m, uint64_t id,
                  auto& change) { return d.make_object_lock_change(m, id, change); }},
      {"unlock", [](vaulder_database& d, vaulder_crypto_manager& m, uint64_t id,
                    auto& change) { return d.make_object_unlock_change(m, id, change); }},
      {"metadata",
       [](vaulder_database& d, vaulder_crypto_manager& m, uint64_t id, auto& change) {
         // The `false` gives up the lock with the change: for a confirmed own lock the audits are
         // kModifyMetadata, then kUnlock.
         return d.make_modify_metadata_change(m, id, records_testing::unique_id_of(m, "object"),
                                              &header, &metadata, false, change);
       }},
      {"metadata kept locked",
       [](vaulder_database& d, vaulder_crypto_manager& m, uint64_t id, auto& change) {
         // With `true` the lock stays, so the same change carries kModifyMetadata alone.
         return d.make_modify_metadata_change(m, id, records_testing::unique_id_of(m, "object"),
                                              &header, &metadata, true, change);
       }},
      {"unshare", [](vaulder_database& d, vaulder_crypto_manager& m, uint64_t id,
                     auto& change) { return d.make_unshare_change(m, id, change); }},
      {"create version",
       [](vaulder_database& d, vaulder_crypto_manager& m, uint64_t id, auto& change) {
         uint32_t version = 0;
         // The lock is kept here too, which is why the expected list has kCreateVersion without a
         // kUnlock after it.
         return d.make_create_version_change(m, id, 3, 0, &metadata, true, &version, change);
       }},
  };
}

// The action codes of a change's audits, in order; {-1} for a refusal.
std::vector<int32_t> codes_of(bool made, const std::unique_ptr<vaulder_object>& change) {
  // A refusal must also leave the out pointer null. This is an EXPECT because a gtest ASSERT
  // cannot be used in a function that returns a value.
  if (!made) {
    EXPECT_EQ(change, nullptr);
    return {-1};
  }
  std::vector<int32_t> codes;
  for (const auto& a : change->get_audits()) codes.push_back(a->get_action());
  return codes;
}

// Runs the six operations in five states, 30 pairs in all, and repeats each operation on an id
// that is not stored.
TEST_F(DatabaseObjectChangesTest, OperationAgainstLockState) {
  constexpr int32_t kRefused = -1;
  struct row {
    state s;
    std::vector<std::vector<int32_t>> expected;  // in the order of operations()
  };
  // The order inside a list counts. With a confirmed own lock, a metadata change is followed by
  // its unlock, while unsharing puts the unlock first: kUnlock, then kModifyUnshareList. Without a
  // lock only locking and unsharing are possible.
  const std::vector<row> rows = {
      {state::kUnlocked,
       {{audit::kLock},
        {kRefused},
        {kRefused},
        {kRefused},
        {audit::kModifyUnshareList},
        {kRefused}}},
      {state::kOwnConfirmed,
       {{kRefused},
        {audit::kUnlock},
        {audit::kModifyMetadata, audit::kUnlock},
        {audit::kModifyMetadata},
        {audit::kUnlock, audit::kModifyUnshareList},
        {audit::kCreateVersion}}},
      {state::kOwnUnconfirmed,
       {{kRefused}, {audit::kOverrideLock}, {kRefused}, {kRefused}, {kRefused}, {kRefused}}},
      {state::kOtherHolder,
       {{kRefused}, {audit::kOverrideLock}, {kRefused}, {kRefused}, {kRefused}, {kRefused}}},
      {state::kIncompleteNewest,
       {{kRefused},
        {audit::kRollbackVersion, audit::kOverrideLock},
        {kRefused},
        {kRefused},
        {kRefused},
        {kRefused}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.s));
    // A new world per row keeps the locks and versions of the previous state out of this one; the
    // store under `kId` then replaces the previous row's object.
    world_ = std::make_unique<shared_objects>();
    make_state(r.s);
    // Taken once per row and compared after each operation, so the operations of a row all start
    // from the same stored object.
    const std::vector<uint8_t> before = stored_bytes(kId);
    const std::vector<operation> ops = operations();
    for (size_t i = 0; i < ops.size(); ++i) {
      // Declared inside the loop so that it starts null; otherwise a refusal after a success could
      // leave the earlier change in it and fail the null check in codes_of.
      std::unique_ptr<vaulder_object> change;
      const bool made = ops[i].run(database_, manager_, kId, change);
      EXPECT_EQ(codes_of(made, change), r.expected[i]) << ops[i].name;
      EXPECT_EQ(stored_bytes(kId), before) << ops[i].name;
      std::unique_ptr<vaulder_object> none;
      // Id 53 is not stored, and an unknown object must give a plain false whatever the operation.
      EXPECT_FALSE(ops[i].run(database_, manager_, kId + 1, none)) << ops[i].name;
    }
  }
}

// The holder's own upload is unfinished: a new version is refused (it would start where the
// unfinished one has no end yet), the stored object unchanged; the rollback goes.
TEST_F(DatabaseObjectChangesTest, TheOwnIncompleteUploadRefusesANewVersionAndRollsBack) {
  world_->create("alice", office_list());
  act(*world_, "alice", [this](vaulder_object& o, vaulder_user& u) {
    o.action_lock(manager_, u);
    uint32_t first = 0;
    records_testing::add_version(manager_, o, u, 0, 1, 100, &first);
    uint32_t second = 0;
    ClearBuffer metadata("second version");
    // No chunk follows: creating the version is enough to leave it unfinished.
    o.action_create_version(manager_, u, 3, first, &metadata, &second);
  });
  store_alice_copy(*world_, kId);
  const std::vector<uint8_t> before = stored_bytes(kId);
  std::unique_ptr<vaulder_object> change;
  ClearBuffer metadata("third version");
  // The refusal comes from the unfinished version, so it must not depend on whether the lock would
  // be kept.
  for (const bool keep_lock : {false, true}) {
    uint32_t version = 99;
    EXPECT_FALSE(database_.make_create_version_change(manager_, kId, 3, 0, &metadata, keep_lock,
                                                      &version, change));
    EXPECT_EQ(change, nullptr);
    EXPECT_EQ(stored_bytes(kId), before);
  }
  // Still null from the refusals above, `change` now receives the rollback. Its `false` releases
  // the lock, hence kUnlock after kRollbackVersion.
  ASSERT_TRUE(database_.make_rollback_version_change(manager_, kId, false, change));
  EXPECT_EQ(codes_of(true, change),
            (std::vector<int32_t>{audit::kRollbackVersion, audit::kUnlock}));
}

TEST_F(DatabaseObjectChangesTest, NewObjectAndPrivateData) {
  ClearBuffer header("header");
  ClearBuffer metadata("metadata");
  std::unique_ptr<vaulder_object> created =
      database_.make_new_object(manager_, office_list(), 2000, 1, &header, &metadata,
                                records_testing::unique_id_of(manager_, "new"), 0, nullptr, false);
  // An ASSERT, because the next line indexes the first audit.
  ASSERT_EQ(created->get_audits().size(), 1u);
  EXPECT_EQ(created->get_audits()[0]->get_action(), audit::kCreate);

  ClearBuffer data("private notes");
  std::unique_ptr<vaulder_object_private_data> record;
  // Object 77 is not stored: the call builds a record for the current user without looking the
  // object up.
  database_.make_object_private_data(record, 77, manager_, &data);
  EXPECT_EQ(record->get_username(), "alice");
  EXPECT_EQ(record->get_object_id(), 77u);
  EXPECT_EQ(record->get_timestamp(), 0u);
  EXPECT_EQ(record->get_time(), kObjectsNow);
  std::unique_ptr<vaulder_serialized_object> opened;
  // The class tag asks for a ClearBuffer, which is what makes the downcast below valid.
  ASSERT_TRUE(record->get_private_data(manager_, database_.fetch_current_local_user(),
                                       records_testing::kBuilder, ClearBuffer::kClassTag, opened));
  EXPECT_EQ(static_cast<ClearBuffer&>(*opened), data);
}

// Carol's record carries a damaged encryption key, as another member's client could publish
// it: the new object and the new share list that would wrap a key for her are refused with a
// log line, the stored object stays as it was, and a list without her still goes.
TEST_F(DatabaseObjectChangesTest, AMembersDamagedKeyRefusesTheChangeNotTheProcess) {
  // Alice holds a confirmed lock, so the lock cannot be the reason for a refusal; the last change
  // of this test succeeds under the same lock.
  make_state(state::kOwnConfirmed);
  const std::vector<uint8_t> before = stored_bytes(kId);
  ClearBuffer header("header");
  ClearBuffer metadata("metadata");
  for (const records_testing::key_damage damage : records_testing::kKeyDamages) {
    SCOPED_TRACE(records_testing::key_damage_name(damage));
    // A new clone for each damage keeps one kind from piling up on another.
    std::unique_ptr<vaulder_user> carol = office_.clone_user("carol");
    records_testing::damage_encryption_public_key(*carol, damage);
    database_.begin_transaction();
    database_.write_user(*carol);
    database_.commit_transaction();
    // Created after the damaged record is written and once per damage, so it spans the two calls
    // that have to wrap a key for carol.
    log_capture capture;
    EXPECT_EQ(database_.make_new_object(manager_, office_list(), 2000, 1, &header, &metadata,
                                        records_testing::unique_id_of(manager_, "new"), 0, nullptr,
                                        false),
              nullptr);
    std::unique_ptr<vaulder_object> change;
    EXPECT_FALSE(
        database_.make_modify_share_list_change(manager_, kId, office_list(), 2000, true, change));
    EXPECT_EQ(change, nullptr);
    EXPECT_TRUE(logged("vaulder_object::share_object_key: invalid public key"));
    EXPECT_EQ(stored_bytes(kId), before);
  }
  // Carol's record in the database still has the last damage. This change goes through because her
  // name is not in the list, not because her key was repaired.
  const vaulder_object_share_list without_carol =
      records_testing::share_list_of({{"alice", 0xFFF}, {"bob", 0x3FF}});
  std::unique_ptr<vaulder_object> change;
  ASSERT_TRUE(
      database_.make_modify_share_list_change(manager_, kId, without_carol, 2000, true, change));
  EXPECT_EQ(codes_of(true, change), std::vector<int32_t>{audit::kModifyShareList});
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace database_test

}  // namespace vaulder
