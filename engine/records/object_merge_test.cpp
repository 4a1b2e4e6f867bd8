// Merging: other members' changes through the server, refused one damage at a time with the
// stored record untouched; and random actions of several members whose changes reach the others
// in random batches, repeated and stale, after which every copy is the actor's.
#include <gtest/gtest.h>

#include <random>

#include "engine/records/object.h"
#include "engine/records/testing/fixture_objects.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {
namespace {
namespace VAULDER_UNITY_ID {

using namespace records_testing;
using vaulder::test_support::log_capture;
using action = std::function<void(vaulder_object&, vaulder_user&)>;
using access = object_access;

constexpr uint32_t kAuthor = 0x3FF;  // everything but delete and share-list changes

// alice manages, bob authors, carol reads; one complete version 1.
struct office_object {
  template <class Factory = memory_database_factory>
  explicit office_object(Factory factory = Factory{}) : world(factory) {
    // The masks decide which rows of the table fail on a right: carol holds just 0x1, and bob
    // lacks the bits above 0x3FF.
    world.create("alice", share_list_of({{"alice", 0xFFF}, {"bob", kAuthor}, {"carol", 0x1}}),
                 "first", true);
    // Completes version 1 and gives up the lock, so each test starts from an unlocked record to
    // which a further version can be added.
    world.act("alice", [&](vaulder_object& o, vaulder_user& u) {
      o.action_upload_version_chunk(m(), u, 1, ClearBuffer("meta"), ClearBuffer("hmac"), 40, true,
                                    1);
      o.action_unlock(m(), u, false);
    });
  }
  vaulder_crypto_manager& m() { return world.manager(); }
  shared_objects world;
};

// One way a change can be wrong: `act` makes a proper change on the actor's record, `damage`
// alters it on its way, and `receiver` must refuse it. Both functions get the fixture as an
// argument, so the rows themselves hold no state.
struct refusal_row {
  const char* name;
  const char* actor;
  std::function<void(office_object&, vaulder_object&, vaulder_user&)> act;
  // Runs after the action has signed its results, unless it signs again itself.
  std::function<void(office_object&, vaulder_object&)> damage;
  // The member whose stored record must come out of the refused delivery byte for byte the same.
  const char* receiver;
  const char* logged;  // the refusal's last log line
};

// Replaces header, metadata and unique id in one action, so each row that uses it has the whole
// signed header set to damage.
void modify_metadata(office_object& f, vaulder_object& o, vaulder_user& u) {
  ClearBuffer header("new header");
  ClearBuffer metadata("new metadata");
  o.action_modify_metadata(f.m(), u, unique_id_of(f.m(), "new"), &header, &metadata);
}

// Lowers bob from 0x3FF to 0x1F3, which takes away 0x200, 0x8 and 0x4, so the new list really
// differs from the stored one.
void reshare(office_object& f, vaulder_object& o, vaulder_user& u) {
  EXPECT_TRUE(o.action_modify_share_list(
      f.m(), u, share_list_of({{"alice", 0xFFF}, {"bob", 0x1F3}, {"carol", 0x1}}),
      shared_objects::kShareTime, f.world.database(), false));
}

// The fixture already has version 1, so the version added here gets id 2.
void new_version(office_object& f, vaulder_object& o, vaulder_user& u) {
  uint32_t id = 0;
  add_version(f.m(), o, u, 1, 2, 25, &id);
}

// For rows in which the action itself has to be refused, with no damage to the change.
void nothing(office_object&, vaulder_object&) {}

// A signature's bytes with one bit flipped.
void flip(vaulder_digital_signature& signature) {
  signature_fields fields(signature);
  // Toggles a single bit and keeps the length, so the signature still has its proper form and only
  // its verification can fail.
  fields.signature[5] ^= 0x10;
  signature = fields.make();
}

// The change must hold at least one audit. For a change with a single action this is that action's
// audit.
vaulder_object_audit& first_audit(vaulder_object& change) { return *access::audits(change)[0]; }

// Built once, on first use, and shared by the test of the damaged changes and the one of the
// undamaged ones.
const std::vector<refusal_row>& refusal_rows() {
  static const std::vector<refusal_row> rows = {
      {"audit changed after signing", "bob",
       [](office_object& f, vaulder_object& o, vaulder_user& u) { o.action_lock(f.m(), u); },
       [](office_object&, vaulder_object& c) { first_audit(c).set_version_id(7); }, "alice",
       "vaulder_object::merge_change: invalid signature"},
      {"audit signed by another member under bob's name", "bob",
       [](office_object& f, vaulder_object& o, vaulder_user& u) { o.action_lock(f.m(), u); },
       [](office_object& f, vaulder_object& c) {
         // Bob's name stays on the audit while the signature is carol's, so the refusal is about
         // the signature and not about a missing right.
         first_audit(c).sign(f.m(), f.world.user("carol"));
       },
       "alice", "vaulder_object::merge_change: invalid signature"},
      {"audit of an unknown member", "bob",
       [](office_object& f, vaulder_object& o, vaulder_user& u) { o.action_lock(f.m(), u); },
       [](office_object&, vaulder_object& c) { first_audit(c).set_user_name("mallory"); }, "alice",
       "vaulder_object::merge_change: invalid user"},
      {"share list changed after signing", "alice", reshare,
       [](office_object&, vaulder_object& c) {
         // Raises carol from 0x1 to 0xFFF in a list that alice has already signed.
         access::share_list(c).set_permissions("carol", 0xFFF);
       },
       "bob", "vaulder_object::merge_change: invalid signature"},
      {"share list re-signed by another member", "alice", reshare,
       [](office_object& f, vaulder_object& c) { c.sign_share_list(f.m(), f.world.user("bob")); },
       "bob", "vaulder_object::merge_change: invalid signature"},
      {"share list changed by a member without the right", "bob", reshare, nothing, "alice",
       "vaulder_object::merge_change: invalid right"},
      {"lock by a reader", "carol",
       [](office_object& f, vaulder_object& o, vaulder_user& u) { o.action_lock(f.m(), u); },
       nothing, "alice", "vaulder_object::merge_change: invalid right"},
      {"metadata by a reader", "carol", modify_metadata, nothing, "alice",
       "vaulder_object::merge_change: invalid right"},
      {"version by a reader", "carol", new_version, nothing, "alice",
       "vaulder_object::merge_change: invalid right"},
      {"header changed after signing", "bob", modify_metadata,
       [](office_object&, vaulder_object& c) { access::encrypted_metadata(c)[3] ^= 1; }, "alice",
       "vaulder_object::merge_change: invalid signature"},
      {"header re-signed by another member", "bob", modify_metadata,
       [](office_object& f, vaulder_object& c) {
         // The signature is genuine, but alice is not the author of the metadata audit. The header
         // has to be signed by bob, whom the audit names.
         c.sign_header_metadata_unique_id(f.m(), f.world.user("alice"));
       },
       "carol", "vaulder_object::merge_change: invalid signature"},
      {"header that does not open", "bob", modify_metadata,
       [](office_object& f, vaulder_object& c) {
         // A fresh key that is not the object's: the header is well formed and signed, yet carol
         // cannot open it with the object key she holds.
         vaulder_user::symmetric_reference other_key;
         f.m().make_symmetric_key(f.world.user("bob").get_local_database_symmetric_key(f.m()),
                                  other_key);
         ClearBuffer header("header");
         ClearBuffer metadata("metadata");
         c.set_header_metadata(other_key, f.m(), &header, &metadata);
         // Signing again as bob is needed for the row to reach its target. Otherwise the change
         // would fail on its signature before merge_change tries to open the header.
         c.sign_header_metadata_unique_id(f.m(), f.world.user("bob"));
       },
       "carol", "vaulder_object::merge_change: invalid header"},
      {"version metadata signature damaged", "bob", new_version,
       [](office_object&, vaulder_object& c) {
         // Index 0 is the new version: the change carries version 2 as its first.
         flip(access::versions(c)[0]->get_metadata_signature());
       },
       "alice", "vaulder_object::merge_change: invalid signature"},
      {"version datastream changed after signing", "bob", new_version,
       [](office_object&, vaulder_object& c) {
         access::versions(c)[0]->set_first_completion_buffer(ClearBuffer("other metadata"));
       },
       "alice", "vaulder_object::merge_change: invalid signature"},
      {"versions out of order", "bob",
       [](office_object& f, vaulder_object& o, vaulder_user& u) {
         // It takes two new versions to have a wrong order: the action adds 2 and 3, and the
         // damage exchanges these ids.
         new_version(f, o, u);
         uint32_t id = 0;
         add_version(f.m(), o, u, 2, 1, 10, &id);
       },
       [](office_object&, vaulder_object& c) {
         access::versions(c)[0]->set_version_id(3);
         access::versions(c)[1]->set_version_id(2);
       },
       "alice", "vaulder_object::merge_change: invalid version id"},
      {"delta parent not older", "bob", new_version,
       [](office_object&, vaulder_object& c) {
         // Makes version 2 its own parent; check_structure demands a parent with a smaller id.
         access::versions(c)[0]->set_delta_parent_version_id(2);
       },
       "alice", "vaulder_object::merge_change: invalid delta parent"},
      {"audit code 0", "bob",
       [](office_object& f, vaulder_object& o, vaulder_user& u) { o.action_lock(f.m(), u); },
       [](office_object&, vaulder_object& c) { first_audit(c).set_action(0); }, "alice",
       "vaulder_object::merge_change: invalid audit code"},
      {"audit code 13", "bob",
       [](office_object& f, vaulder_object& o, vaulder_user& u) { o.action_lock(f.m(), u); },
       [](office_object&, vaulder_object& c) { first_audit(c).set_action(13); }, "alice",
       "vaulder_object::merge_change: invalid audit code"},
      {"unshare touching another entry", "carol",
       [](office_object& f, vaulder_object& o, vaulder_user& u) { o.action_unshare(f.m(), u); },
       [](office_object&, vaulder_object& c) { access::share_list(c).unshare("bob"); }, "alice",
       "vaulder_object::merge_change: invalid share list"},
      {"key entry wrapped by another sharer", "alice", reshare,
       [](office_object&, vaulder_object& c) {
         // Alice set the list, so localize_object_key expects her as the sharer. Renaming the
         // sharer in each entry makes sure carol's own is among them.
         for (auto& entry : access::object_keys(c)) entry->set_sharer_user_name("bob");
       },
       "carol", "vaulder_object::localize_object_key: invalid sharer"},
      {"no key entry", "alice", reshare,
       [](office_object&, vaulder_object& c) { access::object_keys(c).pop_back(); }, "carol",
       "vaulder_object::localize_object_key: missing key"},
      {"Create audit into a record with audits", "bob",
       [](office_object& f, vaulder_object& o, vaulder_user& u) { o.action_lock(f.m(), u); },
       [](office_object&, vaulder_object& c) { first_audit(c).set_action(1); }, "alice",
       "vaulder_object::merge_change: invalid audit"},
  };
  return rows;
}

// Has no state of its own; it exists so that the tests below run once for each database factory.
template <class Factory>
class ObjectMergeDatabaseTest : public ::testing::Test {};
TYPED_TEST_SUITE(ObjectMergeDatabaseTest, database_factories);

// Delivers each row's damaged change and expects a refusal, the row's own reason as the last log
// line, and an unchanged stored record. The reason matters: a change refused by some other check
// would not show that the intended one works.
TYPED_TEST(ObjectMergeDatabaseTest, AnotherMembersDamagedChangeIsRefusedAndTheRecordStaysAsItWas) {
  for (const refusal_row& row : refusal_rows()) {
    // A new fixture per row, so nothing of one row reaches the next.
    office_object f{TypeParam{}};
    // The change is handed to the test and not delivered, which leaves room to damage it.
    std::unique_ptr<vaulder_object> change =
        f.world.prepare(row.actor, [&](vaulder_object& o, vaulder_user& u) { row.act(f, o, u); });
    row.damage(f, *change);
    // Gives the change a timestamp of its own; had a refused merge taken over the counters, the
    // byte comparison at the end would show it.
    change->set_timestamp(9000);
    const std::vector<uint8_t> before = bytes_of(f.world.stored(row.receiver));
    // The stored record's signatures were verified by earlier merges: a merge that replaces
    // them must verify the new ones rather than trust the old flags.
    EXPECT_TRUE(f.world.stored(row.receiver).is_share_list_signature_verified()) << row.name;
    EXPECT_TRUE(f.world.stored(row.receiver).is_header_signature_verified()) << row.name;
    // Starts only now, so the captured lines come from the delivery and not from the setup.
    log_capture log;
    EXPECT_FALSE(f.world.deliver(row.receiver, *change)) << row.name;
    // Fatal on purpose: back() on an empty list of lines is undefined.
    ASSERT_FALSE(log.lines().empty()) << row.name;
    EXPECT_EQ(log.lines().back(), row.logged) << row.name;
    EXPECT_EQ(bytes_of(f.world.stored(row.receiver)), before) << row.name;
  }
}

// The counterpart of the refusals: the same actions without the damage are accepted, so the
// refusals above come from the damage and not from the action or the fixture.
TEST(ObjectMergeTest, TheUndamagedChangesOfTheTableAreAccepted) {
  for (const refusal_row& row : refusal_rows()) {
    const std::string actor = row.actor;
    // Carol's other actions are refused for her missing rights even when undamaged. Leaving the
    // object is the one thing in the table she may do.
    if (actor == "carol" && std::string(row.name) != "unshare touching another entry") continue;
    // Here too the action is what is refused, since bob may not change the share list.
    if (std::string(row.name) == "share list changed by a member without the right") continue;
    office_object f;
    std::unique_ptr<vaulder_object> change =
        f.world.prepare(row.actor, [&](vaulder_object& o, vaulder_user& u) { row.act(f, o, u); });
    EXPECT_TRUE(f.world.deliver(row.receiver, *change)) << row.name;
  }
}

// Keeps an old lock change, lets the record move on, then delivers first that change and after it
// the server's whole record. Neither contains an audit alice lacks, so both succeed without
// changing a byte.
TEST(ObjectMergeTest, StaleAndRepeatedChangesChangeNothingAndCountersNeverDrop) {
  office_object f;
  vaulder_crypto_manager& m = f.m();
  std::unique_ptr<vaulder_object> lock =
      f.world.act("bob", [&](vaulder_object& o, vaulder_user& u) { o.action_lock(m, u); });
  // Moves all counters past the kept change, which makes that change stale.
  f.world.act("bob", [&](vaulder_object& o, vaulder_user& u) { new_version(f, o, u); });
  const std::vector<uint8_t> before = bytes_of(f.world.stored("alice"));
  const vaulder_object& alice = f.world.stored("alice");
  // Taken by value before the delivery, as `alice` refers to the stored record itself.
  const uint64_t timestamp = alice.get_timestamp();
  // The stale change carries older counters and timestamp than the record.
  ASSERT_LT(lock->get_timestamp(), timestamp);
  EXPECT_TRUE(f.world.deliver("alice", *lock));
  EXPECT_EQ(bytes_of(f.world.stored("alice")), before);
  // The whole record repeats each audit from the Create on; the comparison of audit numbers has to
  // skip them all.
  EXPECT_TRUE(f.world.deliver("alice", f.world.server()));
  EXPECT_EQ(bytes_of(f.world.stored("alice")), before);
  // Bob's own lock token, and no other member's.
  EXPECT_NE(f.world.stored("bob").get_lock_token(), 0u);
  // Bob's lock was merged for alice with her as the user, so its token became 0.
  EXPECT_EQ(f.world.stored("alice").get_lock_token(), 0u);
}

// Covers both ends of the replay: audits whose version is gone from the change, and a change that
// lacks the audit a new record must start with.
TEST(ObjectMergeTest, AChangeRolledBackWithinItselfAddsNoVersionAndAnEmptyRecordNeedsACreate) {
  office_object f;
  vaulder_crypto_manager& m = f.m();
  // Both actions go into one change, which then has the audits of version 2 but not the version
  // itself.
  f.world.act("bob", [&](vaulder_object& o, vaulder_user& u) {
    uint32_t id = 0;
    ClearBuffer metadata("v");
    o.action_create_version(m, u, 1, 0, &metadata, &id);
    o.action_rollback_version(m, u, id);
  });
  EXPECT_EQ(f.world.stored("alice").get_versions().size(), 1u);
  // Version 2 was given out and removed, so the next id is 3: a rollback does not free the id.
  EXPECT_EQ(f.world.stored("alice").get_next_version_id(), 3u);

  std::unique_ptr<vaulder_object> renamed =
      f.world.prepare("bob", [&](vaulder_object& o, vaulder_user& u) { modify_metadata(f, o, u); });
  // Has no audits, so it needs a Create, while the change brings only the metadata audit.
  vaulder_object empty;
  bool rolled_back = false;
  log_capture log;
  EXPECT_FALSE(empty.merge_change(m, f.world.database(), &f.world.user("alice"), *renamed, true,
                                  false, &rolled_back));
  // The replay itself goes through; the missing Create is noticed only after the loop.
  EXPECT_EQ(log.lines().back(), "vaulder_object::merge_change: missing audit");
}

// A member who first meets an object after someone left it gets the whole record: its Create
// brings the final share list, in which the leaver is gone already when the unshare replays.
TEST(ObjectMergeTest, AWholeRecordWithAnUnshareMergesIntoAnEmptyOne) {
  office_object f;
  // Carol's leaving reaches the server's record, which from then on holds both the Create and the
  // unshare.
  f.world.act("carol", [&](vaulder_object& o, vaulder_user& u) { o.action_unshare(f.m(), u); });
  const std::unique_ptr<vaulder_object> whole = f.world.server().get_change("bob", 0, true);
  vaulder_object empty;
  bool rolled_back = false;
  ASSERT_TRUE(empty.merge_change(f.m(), f.world.database(), &f.world.user("bob"), *whole, true,
                                 false, &rolled_back));
  EXPECT_FALSE(empty.get_share_list().is_shared_with("carol"));
  // Comparing the whole list also shows that replaying the unshare touched no other member.
  EXPECT_TRUE(empty.get_share_list().equals(f.world.server().get_share_list()));

  // A leaver that the list still names as a member is no such replay: refused.
  std::unique_ptr<vaulder_object> forged = f.world.server().get_change("bob", 0, true);
  // Puts carol back into the list the Create brings. The replayed unshare removes her from the
  // copy, which then differs from the change's own list, and the comparison after the loop refuses
  // it.
  access::share_list(*forged).set_permissions("carol", 0x1);
  vaulder_object other;
  log_capture log;
  EXPECT_FALSE(other.merge_change(f.m(), f.world.database(), &f.world.user("bob"), *forged, true,
                                  false, &rolled_back));
}

// ---- Random actions of several members --------------------------------------------------------

class random_office {
 public:
  // Sets up three members and the server's record. A fixed seed makes a failing run repeatable.
  template <class Factory>
  random_office(Factory factory, uint32_t seed) : world_(factory), random_(seed) {
    world_.create("alice", share_list_of({{"alice", 0xFFF}, {"bob", 0xFFF}, {"carol", kAuthor}}),
                  "first", true);
    // The whole record is entry 0 of the log, standing for the creation that the members have
    // already received.
    log_.push_back(world_.server().clone());
    // Each member has seen entry 0, so its next entry is 1.
    for (const char* name : {"alice", "bob", "carol"}) seen_[name] = 1;
  }

  // One member acts, after it has caught up; the others receive random batches.
  void step() {
    // The actor's new change goes to the server first, then back to the actor, then in part to the
    // others. Members lag behind by different amounts this way, as they would with real
    // deliveries.
    static const char* const names[] = {"alice", "bob", "carol"};
    const std::string actor = names[pick(3)];
    // Needed before acting: an action on an outdated record would number its audits as others
    // already on the server, and the merge there would skip them.
    catch_up(actor);
    const action chosen = choose(actor);
    // A member with nothing it may do leaves the step without a change.
    if (!chosen) return;
    std::unique_ptr<vaulder_object> change = world_.prepare(actor, chosen);
    change->set_timestamp(++time_);
    bool rolled_back = false;
    // The server merges without a user and without localizing, so it keeps the wrapped keys of all
    // members. It also copies the synchronized sizes as the creator reported them.
    ASSERT_TRUE(world_.server().merge_change(m(), world_.database(), nullptr, *change, false, true,
                                             &rolled_back));
    log_.push_back(std::move(change));
    // Delivered as the actor's own change, unlike the deliveries to the others.
    deliver(actor, log_.size() - 1, true);
    // The actor had caught up before and now has its own change, so it has seen the whole log.
    seen_[actor] = log_.size();
    EXPECT_EQ(shared_state(world_.stored(actor)), shared_state(world_.server()));
    for (const char* name : names) {
      if (name == actor) continue;
      const size_t pending = log_.size() - seen_[name];
      if (pending > 0) {
        // The upper bound is included by the + 1: with 3 pending, 0 to 3 are delivered, so a
        // member may get nothing or catch up fully.
        const size_t batch = pick(static_cast<uint32_t>(pending) + 1);
        for (size_t i = 0; i < batch; ++i) deliver(name, seen_[name]++, false);
      }
      if (pick(3) == 0 && seen_[name] > 0) {
        // A repeated or stale change changes nothing.
        const std::vector<uint8_t> before = bytes_of(world_.stored(name));
        // Picks an index below seen_, so it is an entry this member has already merged.
        deliver(name, pick(static_cast<uint32_t>(seen_[name])), false);
        EXPECT_EQ(bytes_of(world_.stored(name)), before) << name;
      }
    }
  }

  // Brings the members up to date and compares each with the server. Then it repeats the whole
  // record, which must change nothing, and verifies the signatures from the result.
  void finish() {
    for (const char* name : {"alice", "bob", "carol"}) {
      catch_up(name);
      vaulder_object& stored = world_.stored(name);
      EXPECT_EQ(shared_state(stored), shared_state(world_.server())) << name;
      const std::vector<uint8_t> before = bytes_of(stored);
      EXPECT_TRUE(world_.deliver(name, world_.server()));
      EXPECT_EQ(bytes_of(stored), before) << name;
      // Signatures are checked on a clone, so the check leaves the stored record alone.
      std::unique_ptr<vaulder_object> fresh = stored.clone();
      EXPECT_TRUE(fresh->check_signatures(nullptr, m(), world_.database())) << name;
    }
  }

  size_t changes() const { return log_.size(); }

 private:
  vaulder_crypto_manager& m() { return world_.manager(); }
  // Gives 0 to n - 1. n must be at least 1, because 0 - 1 wraps around to the largest value.
  uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }

  void catch_up(const std::string& name) {
    while (seen_[name] < log_.size()) deliver(name, seen_[name]++, false);
  }

  // All deliveries of the random run go through here, so each one, stale or new, is checked for
  // counters that drop. The three values are copied first because `record` refers to the stored
  // record.
  void deliver(const std::string& name, size_t index, bool own) {
    const vaulder_object& record = world_.stored(name);
    const uint64_t timestamp = record.get_timestamp();
    const uint32_t audit_number = record.get_next_audit_number();
    const uint32_t version_id = record.get_next_version_id();
    ASSERT_TRUE(world_.deliver(name, *log_[index], own)) << name << " change " << index;
    EXPECT_GE(record.get_timestamp(), timestamp);
    EXPECT_GE(record.get_next_audit_number(), audit_number);
    EXPECT_GE(record.get_next_version_id(), version_id);
  }

  // A random action that `actor` may take on its up-to-date record, or none.
  action choose(const std::string& actor) {
    // Collects one candidate for each kind of action that rights and state allow, then picks among
    // them. Random details are drawn now and captured by value, since the action runs after this
    // function has returned.
    const vaulder_object& record = world_.stored(actor);
    const vaulder_object_share_list& list = record.get_share_list();
    std::string holder;
    const bool locked = record.get_lock_info(&holder, nullptr, nullptr);
    const auto& versions = record.get_versions();
    // No versions at all counts as complete: a first version may then be created.
    const bool newest_complete = versions.empty() || versions.back()->is_complete();
    vaulder_crypto_manager& manager = m();
    std::vector<action> choices;
    // Locking is offered only while nobody holds the lock.
    if (!locked && list.has_rights(actor, 0x2)) {
      choices.push_back(
          [&manager](vaulder_object& o, vaulder_user& u) { o.action_lock(manager, u); });
    }
    // A nonzero token means that the actor itself holds the lock, as a merge stores 0 for locks of
    // other members.
    if (record.get_lock_token() != 0) {
      // Covers both ways to give up a lock: the plain one and the withdrawal, which rewrites the
      // Lock audit in place.
      const bool withdraw = pick(2) == 0;
      choices.push_back([&manager, withdraw](vaulder_object& o, vaulder_user& u) {
        o.action_unlock(manager, u, withdraw);
      });
    }
    // Only another member's lock is overridden; for its own the actor has the unlock above.
    if (locked && holder != actor && list.has_rights(actor, 0x4)) {
      choices.push_back(
          [&manager](vaulder_object& o, vaulder_user& u) { o.action_override_lock(manager, u); });
    }
    if (list.has_rights(actor, 0x8)) {
      const std::string text = "header " + std::to_string(pick(1000));
      choices.push_back([&manager, text](vaulder_object& o, vaulder_user& u) {
        ClearBuffer header(text.c_str());
        ClearBuffer metadata("metadata");
        o.action_modify_metadata(manager, u, unique_id_of(manager, text.c_str()), &header,
                                 &metadata);
      });
    }
    // A new version has to wait until the newest is complete, because check_structure allows an
    // incomplete version only at the end.
    if (list.has_rights(actor, 0x1C0) && newest_complete) {
      const bool finish = pick(2) == 0;
      const bool delta = !versions.empty() && pick(2) == 0;
      choices.push_back([&manager, finish, delta](vaulder_object& o, vaulder_user& u) {
        uint32_t id = 0;
        ClearBuffer metadata("version");
        // Parent 0 creates the version without a delta.
        o.action_create_version(manager, u, 2, delta ? o.get_test_delta_parent_version_id() : 0,
                                &metadata, &id);
        // Without `finish` the version stays incomplete, to be continued in a later step by
        // whichever member is chosen.
        o.action_upload_version_chunk(manager, u, id, finish ? ClearBuffer("m") : ClearBuffer(),
                                      finish ? ClearBuffer("h") : ClearBuffer(), 17, finish,
                                      finish ? 1.0 : 0.5);
      });
    }
    if (list.has_rights(actor, 0x1C0) && !newest_complete) {
      const uint32_t id = versions.back()->get_version_id();
      choices.push_back([&manager, id](vaulder_object& o, vaulder_user& u) {
        // Two chunks in a row by one member for one version, so the second upload audit takes the
        // place of the first, which place_audit has to mirror.
        o.action_upload_version_chunk(manager, u, id, ClearBuffer(), ClearBuffer(), 5, false, 0.7);
        o.action_upload_version_chunk(manager, u, id, ClearBuffer("m"), ClearBuffer("h"), 5, true,
                                      1.0);
      });
    }
    if (list.has_rights(actor, 0x1C0) && !versions.empty()) {
      // Any version may be picked, not just the newest.
      const uint32_t id = versions[pick(static_cast<uint32_t>(versions.size()))]->get_version_id();
      choices.push_back([&manager, id](vaulder_object& o, vaulder_user& u) {
        ClearBuffer metadata("changed");
        o.action_modify_version_metadata(manager, u, {id}, {&metadata});
      });
    }
    if (list.has_rights(actor, 0x200) && !versions.empty()) {
      // Rolling back the oldest version removes them all, which is why the branches above test for
      // an empty list.
      const uint32_t id = versions[pick(static_cast<uint32_t>(versions.size()))]->get_version_id();
      choices.push_back([&manager, id](vaulder_object& o, vaulder_user& u) {
        o.action_rollback_version(manager, u, id);
      });
    }
    if (list.has_rights(actor, 0x800)) {
      // Only carol's mask varies. With 0x1F3 she loses 0x4, 0x8 and 0x200, and with them the
      // override, metadata and rollback choices, until a later change restores 0x3FF.
      const uint32_t carol = pick(2) == 0 ? kAuthor : 0x1F3;
      vaulder_record_database& database = world_.database();
      choices.push_back([&manager, &database, carol](vaulder_object& o, vaulder_user& u) {
        EXPECT_TRUE(o.action_modify_share_list(
            manager, u, share_list_of({{"alice", 0xFFF}, {"bob", 0xFFF}, {"carol", carol}}),
            shared_objects::kShareTime, database, false));
      });
    }
    // An empty function, which step tests for; it also keeps pick from being called with 0.
    if (choices.empty()) return {};
    return choices[pick(static_cast<uint32_t>(choices.size()))];
  }

  shared_objects world_;
  std::mt19937 random_;
  // The changes in the order the server merged them, kept for the whole run so that old ones can
  // be delivered again.
  std::vector<std::unique_ptr<vaulder_object>> log_;
  // How many log entries each member has merged in order, which is also the index of its next one.
  std::map<std::string, size_t> seen_;
  // Raised before each change, so every change gets a later timestamp than the one before it.
  uint64_t time_ = 7000;
};

// Runs the random office with three seeds, up to 40 steps each, for each database factory.
TYPED_TEST(ObjectMergeDatabaseTest, RandomActionsMergedInRandomBatchesLeaveEveryCopyEqualToActors) {
  for (const uint32_t seed : {1u, 2u, 3u}) {
    // Adds the seed to failure messages, so the failing run can be picked out.
    SCOPED_TRACE(seed);
    random_office office(TypeParam{}, seed);
    // A failed ASSERT inside step only leaves that function, so the loop has to look for fatal
    // failures itself.
    for (int i = 0; i < 40 && !::testing::Test::HasFatalFailure(); ++i) office.step();
    office.finish();
    // Steps without a possible action add nothing to the log. Out of at most 41 entries more than
    // 20 must exist, or the run would have tested too little.
    EXPECT_GT(office.changes(), 20u);
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder
