// Signature checks: the log texts of each refusal, the in-memory and persistent caching, and
// where check_signatures starts.
#include <gtest/gtest.h>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/object.h"
#include "engine/records/testing/fixture_objects.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {
namespace {
namespace VAULDER_UNITY_ID {

using namespace records_testing;
using vaulder::test_support::log_capture;

// Every test starts from one record that alice creates and bob then changes, so the share list
// carries alice's signature and the header carries bob's. A test takes a clone of alice's stored
// copy, damages one part of it through object_access and runs a verify or check method on it. The
// return value, the last log line and the in-memory verified flags then show which step refused or
// was skipped. Damage stays in the clone, so each new copy begins intact and without verified
// flags.
class ObjectChecksTest : public ::testing::Test {
 protected:
  ObjectChecksTest() {
    world_.create("alice", share_list_of({{"alice", 0xFFF}, {"bob", 0x3FF}}), "first", true);
    world_.act("bob", [&](vaulder_object& o, vaulder_user& u) {
      ClearBuffer header("h");
      ClearBuffer metadata("m");
      o.action_modify_metadata(m(), u, unique_id_of(m(), "bob's"), &header, &metadata);
    });
  }
  vaulder_crypto_manager& m() { return world_.manager(); }
  std::unique_ptr<vaulder_object> copy() { return world_.stored("alice").clone(); }

  shared_objects world_;
};

TEST_F(ObjectChecksTest, EachRefusalLogsItsText) {
  const fixture_office& office = fixture_office::at_level(0);
  const vaulder_user& alice = office.user("alice");
  const vaulder_user& bob = office.user("bob");
  // This user goes with an undamaged record: alice signed the share list, so verifying it against
  // another user has to fail on the name alone.
  const vaulder_user& renewed_bob = fixture_office::at_level(0).renewed_user("bob");
  // Each row makes one change, then share_list selects the verify method and signer is the user
  // handed to it.
  const struct {
    const char* name;
    std::function<void(vaulder_object&)> damage;
    bool share_list;  // else the header signature
    const vaulder_user* signer;
    const char* logged;
  } rows[] = {
      {"one byte of the encrypted metadata",
       [](vaulder_object& o) { object_access::encrypted_metadata(o)[0] ^= 1; }, false, &bob,
       "vaulder_object::verify_header_metadata_unique_id_signature: invalid signature"},
      {"the unique id's null flag alone",
       [](vaulder_object& o) {
         using namespace crypto_objects_test;
         // The id bytes are kept and only the flag changes, so a signature covering the bytes
         // alone would still verify. The refusal shows that the flag is signed too.
         const bytes id = bytes_of(o.get_unique_id().get_id());
         const auto nulled = read_object<vaulder_object_unique_id>(
             object_envelope(12, concat({boolean(true), clear_buffer(id)})));
         object_access::unique_id(o) = *nulled;
       },
       false, &bob,
       "vaulder_object::verify_header_metadata_unique_id_signature: invalid signature"},
      {"a signer name in other letter case",
       [](vaulder_object& o) {
         // The signature is taken apart, one field is changed and make() builds a new one. "Bob"
         // against "bob" must fail as a username, so the name comparison respects letter case.
         signature_fields fields(object_access::header_signature(o));
         fields.signer = "Bob";
         object_access::header_signature(o) = fields.make();
       },
       false, &bob, "vaulder_object::verify_header_metadata_unique_id_signature: invalid username"},
      {"a key index the signer lacks",
       [](vaulder_object& o) {
         signature_fields fields(object_access::share_list_signature(o));
         // Alice's intact signature verifies with index 0 at the end of this test; index 2 is one
         // she does not have.
         fields.key_index = 2;
         object_access::share_list_signature(o) = fields.make();
       },
       true, &alice, "vaulder_object::verify_share_list_signature: invalid key index"},
      {"the share list's version",
       [](vaulder_object& o) { object_access::share_list(o).set_list_version(9); }, true, &alice,
       "vaulder_object::verify_share_list_signature: invalid signature"},
      {"another member as the signer", [](vaulder_object&) {}, true, &renewed_bob,
       "vaulder_object::verify_share_list_signature: invalid username"},
  };
  for (const auto& row : rows) {
    std::unique_ptr<vaulder_object> object = copy();
    row.damage(*object);
    // Capturing starts after the damage is done, so the lines seen come from the verification.
    log_capture log;
    int32_t index = -1;
    const bool valid =
        row.share_list
            ? object->verify_share_list_signature(m(), *row.signer, &index)
            : object->verify_header_metadata_unique_id_signature(m(), *row.signer, &index);
    EXPECT_FALSE(valid) << row.name;
    // This has to stop the test, because back() on an empty list is undefined.
    ASSERT_FALSE(log.lines().empty()) << row.name;
    EXPECT_EQ(log.lines().back(), row.logged) << row.name;
    // A refused verification must leave its flag unset, or a later check_signatures would skip the
    // damaged part.
    EXPECT_FALSE(row.share_list ? object->is_share_list_signature_verified()
                                : object->is_header_signature_verified());
  }
  int32_t index = -1;
  // The control case: without damage the same method succeeds and replaces the starting -1 with
  // key index 0.
  EXPECT_TRUE(copy()->verify_share_list_signature(m(), alice, &index));
  EXPECT_EQ(index, 0);
}

TEST_F(ObjectChecksTest, VerifiedFlagsSkipVerificationsAndACloneVerifiesAgain) {
  std::unique_ptr<vaulder_object> object = copy();
  ASSERT_TRUE(object->check_signatures(nullptr, m(), world_.database()));
  EXPECT_TRUE(object->is_header_signature_verified());
  // The byte is damaged after a successful check. The next check still passes because the flag set
  // earlier stands in for the verification.
  object_access::encrypted_metadata(*object)[0] ^= 1;
  EXPECT_TRUE(object->check_signatures(nullptr, m(), world_.database()));
  log_capture log;
  // The clone has the damaged byte but not the flags, so the signature is really verified and
  // refused.
  EXPECT_FALSE(object->clone()->check_signatures(nullptr, m(), world_.database()));
  EXPECT_EQ(log.lines().back(), "vaulder_object::check_signatures: invalid signature");
}

TEST_F(ObjectChecksTest, TheCheckStartsAtTheChangesFirstAuditWhenTheRecordHoldsIt) {
  std::unique_ptr<vaulder_object> object = copy();
  // The Create audit no longer verifies; only a check that reaches it refuses.
  object_access::audits(*object)[0]->set_version_id(5);
  const int32_t newest = object->get_audits().back()->get_audit_number();
  // The change is taken from just before the newest audit, so its first audit lies after the
  // damaged Create audit and a check starting there passes.
  std::unique_ptr<vaulder_object> recent = object->get_change("alice", newest - 1, true);
  EXPECT_TRUE(object->check_signatures(recent.get(), m(), world_.database()));
  // No audit in the record has number 99, so the starting point is not found and the check goes
  // back far enough to reach the damaged Create audit.
  object_access::audits(*recent)[0]->set_audit_number(99);
  EXPECT_FALSE(object->clone()->check_signatures(recent.get(), m(), world_.database()));
  EXPECT_FALSE(object->clone()->check_signatures(nullptr, m(), world_.database()));
}

TEST_F(ObjectChecksTest, CachedChecksStoreValuesOnceAndAnswerFromThem) {
  // Alice's copy holds her cache values from its merges; carol verifies for herself.
  vaulder_user& carol = world_.user("carol");
  std::unique_ptr<vaulder_object> object = copy();
  bool changed = false;
  ASSERT_TRUE(
      object->check_signatures_with_caching(nullptr, m(), world_.database(), carol, &changed));
  EXPECT_TRUE(changed);
  // As read back from the store: the verified flags are gone, the cache values stay.
  std::unique_ptr<vaulder_object> stored = object->clone();
  ASSERT_TRUE(
      stored->check_signatures_with_caching(nullptr, m(), world_.database(), carol, &changed));
  EXPECT_FALSE(changed);
  // Another clone is used so that in-memory flags cannot answer; only the stored cache value can.
  ASSERT_TRUE(stored->clone()->check_share_list_signature_with_caching(m(), world_.database(),
                                                                       carol, &changed));
  EXPECT_FALSE(changed);
  // A damaged share list is refused even with a cache value in its signature.
  std::unique_ptr<vaulder_object> damaged = stored->clone();
  object_access::share_list(*damaged).set_list_version(7);
  EXPECT_FALSE(
      damaged->check_share_list_signature_with_caching(m(), world_.database(), carol, &changed));
  // A refusal must not report a new cache value, since the caller would then have something to
  // save.
  EXPECT_FALSE(changed);
  EXPECT_TRUE(copy()->check_share_list_signature(m(), world_.database()));
  log_capture log;
  // A default-constructed object has no audits, so the check returns false and logs that before
  // any signature is looked at.
  vaulder_object empty;
  EXPECT_FALSE(empty.check_share_list_signature(m(), world_.database()));
  EXPECT_EQ(log.lines().back(), "vaulder_object::check_share_list_signature: missing audit");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder
