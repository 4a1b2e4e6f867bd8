// Object audits: the action and version texts, the composed bytes and reset; on the engine
// library, OpenSSL verifies a signed audit at each level from the digest and H composed
// here, every signed field tampered fails plain and cached, and the time, which the digest
// leaves out, breaks nothing.
#include "engine/records/object_audit.h"

#include <gtest/gtest.h>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/share_list.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/signature_fields.h"
#include "engine/records/testing/signature_oracle.h"
#include "engine/records/testing/user_test_support.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;
using records_testing::fixture_office;
using vaulder::test_support::log_capture;

// The array index is the action code, so 7 must give "Modify Share List" and 10 "Upload Version".
// A text inserted or left out would shift each code behind it. The loop runs one past the last
// named action, and -1 covers the side below the range.
TEST(ObjectAuditTest, ActionAndVersionTexts) {
  const char* const texts[] = {"",
                               "Create",
                               "Lock",
                               "Unlock",
                               "",
                               "Override Lock",
                               "Modify Metadata",
                               "Modify Share List",
                               "Modify Unshare List",
                               "Create Version",
                               "Upload Version",
                               "Modify Version Metadata",
                               "Rollback Version",
                               ""};
  for (int32_t action = 0; action <= 13; ++action) {
    EXPECT_EQ(vaulder_object_audit::get_action_text(action), texts[action]) << action;
  }
  EXPECT_EQ(vaulder_object_audit::get_action_text(-1), "");

  // Only -1 counts as no version: -2 is still written as "-2", so the special case is that one
  // value and not negative ids in general. 2147483647 is the largest int32_t.
  const struct {
    int32_t version_id;
    const char* text;
  } rows[] = {{-1, ""}, {12, "12"}, {0, "0"}, {-2, "-2"}, {2147483647, "2147483647"}};
  for (const auto& row : rows) {
    vaulder_object_audit audit;
    // The audit is filled in two steps because reset takes no time; the next test shows that it
    // leaves the old one in place.
    audit.reset(vaulder_object_audit::kUploadVersion, "bob", row.version_id, 4);
    audit.set_time(1700000123);
    int32_t action = 0;
    std::string action_text, user_name, version_text;
    int64_t time = 0;
    audit.get_info(&action, &action_text, &user_name, &time, &version_text);
    EXPECT_EQ(action, 10);
    EXPECT_EQ(action_text, "Upload Version");
    EXPECT_EQ(user_name, "bob");
    EXPECT_EQ(time, 1700000123);
    EXPECT_EQ(version_text, row.text);
  }
}

// The expected bytes fix the stored field order: user name, action, time, version id, audit
// number, share-list change, signature. Stored audits have this layout, so a failure here means
// that the format has changed.
TEST(ObjectAuditTest, TheComposedBytesAndAResetThatKeepsTheTime) {
  const bytes default_signature = records_testing::default_signature_bytes();
  vaulder_object_audit audit;
  EXPECT_EQ(
      write_object(audit),
      object_envelope(
          10, concat({text(""), {0}, time8(0), int32(-1), {0}, {7, 2, 0, 0}, default_signature})));

  // Values that differ from the defaults make a swapped or dropped field visible: action 7, time
  // 1234, audit number 3 and one addition. Inside the change, the name bob comes before his
  // permissions 0xFFF.
  audit.reset(vaulder_object_audit::kModifyShareList, "alice", -1, 3);
  audit.set_time(1234);
  audit.get_share_list_change().add(0xFFF, "bob");
  EXPECT_EQ(write_object(audit), object_envelope(10, concat({text("alice"),
                                                             {7},
                                                             time8(1234),
                                                             int32(-1),
                                                             {3},
                                                             {7, 2},
                                                             {1, 0, 5, 2},
                                                             text("bob"),
                                                             varint(0xFFF),
                                                             {0},
                                                             default_signature})));
  // Reading the bytes back must find the one addition again, so that writer and reader agree on
  // the nested change as well.
  const auto read = read_object<vaulder_object_audit>(write_object(audit));
  EXPECT_EQ(read->get_share_list_change().get_additions().size(), 1u);

  // Resetting a used audit drops the recorded addition of bob but keeps 1234 as the time. Code
  // that reuses an audit therefore has to set the new time itself.
  audit.reset(vaulder_object_audit::kLock, "bob", 2, 4);
  EXPECT_EQ(audit.get_time(), 1234);
  EXPECT_TRUE(audit.get_share_list_change().empty());
  EXPECT_FALSE(audit.get_signature().is_set());
}

// A share-list change audit by `signer`, signed.
vaulder_object_audit signed_audit(vaulder_crypto_manager& manager, vaulder_user& signer) {
  vaulder_object_audit audit;
  audit.reset(vaulder_object_audit::kModifyShareList, signer.get_username(), -1, 5);
  audit.set_time(1700000500);
  // The change is derived from two lists and not written by hand. Alice goes from 0x1F3 to 0xFFF,
  // so she appears twice: as an addition with the new word and as a removal with the old one. Bob
  // is new and appears only as an addition.
  vaulder_object_share_list older;
  older.set_permissions("alice", 0x1F3);
  vaulder_object_share_list newer;
  newer.set_permissions("alice", 0xFFF);
  newer.set_permissions("bob", 0x80000001);
  newer.make_change(older, audit.get_share_list_change());
  // Signing comes last, because the action, name, version id, audit number and change set above
  // all enter the digest.
  audit.sign(manager, signer);
  return audit;
}

TEST(ObjectAuditLibraryTest, OpenSslVerifiesASignedAuditAtEveryLevel) {
  for (int32_t level = 0; level < 3; ++level) {
    fixture_office& office = fixture_office::at_level(level);
    auto bob = office.clone_user("bob");
    auto carol = office.clone_user("carol");
    vaulder_object_audit audit = signed_audit(office.manager(), *bob);
    // The digest is composed here independently of the engine: action 7, signer, version id -1 as
    // 0xFFFFFFFF, audit number 5, the additions, 0xFFFFFFFF between the two halves, then the
    // removals. Bob's 0x80000001 enters as 0x1, without its top bit, and the time does not appear.
    const bytes digest = records_testing::hash_input()
                             .le(7, 4)
                             .text("bob")
                             .le(0xFFFFFFFF, 4)
                             .le(5, 4)
                             .text("alice")
                             .le(0xFFF, 4)
                             .text("bob")
                             .le(0x1, 4)
                             .le(0xFFFFFFFF, 4)
                             .text("alice")
                             .le(0x1F3, 4)
                             .hash(level);
    ClearBuffer computed;
    // Comparing the digests first tells a wrong digest from a wrong signature when the OpenSSL
    // check below fails.
    audit.get_digest(office.manager(), level, computed);
    EXPECT_EQ(bytes_of(computed), digest);
    const vaulder_digital_signature& signature = audit.get_signature();
    EXPECT_TRUE(records_testing::openssl_verifies(
        bob->get_signing_public_key(0), records_testing::signed_message(signature, digest, level),
        signature.get_signature()))
        << level;
    EXPECT_TRUE(audit.verify_signature(office.manager(), *bob));
    bool changed = false;
    // Carol is the verifying user. The first call finds nothing cached and reports a change; the
    // second gives the same answer with `changed` back at false, which also shows that the call
    // clears a true left from before.
    EXPECT_TRUE(audit.verify_signature_with_caching(office.manager(), *bob, *carol, &changed));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(audit.verify_signature_with_caching(office.manager(), *bob, *carol, &changed));
    EXPECT_FALSE(changed);
  }
}

class ObjectAuditTamperTest : public ::testing::Test {
 protected:
  // The order of these members matters: they are initialized as declared, and the manager and both
  // users are taken from the office.
  fixture_office& office_ = fixture_office::at_level(0);
  vaulder_crypto_manager& manager_ = office_.manager();
  // bob with a second key set signs with key index 1, so that the key index matters.
  std::unique_ptr<vaulder_user> bob_ = office_.renewed_user("bob").clone();
  // Carol is a clone owned by the test, because verifying with caching takes her as a modifiable
  // user.
  std::unique_ptr<vaulder_user> carol_ = office_.clone_user("carol");

  // One entry for both ways of verifying, so that each tampered audit can go through the same
  // checks twice. The plain way leaves `changed` untouched.
  bool verify(vaulder_object_audit& audit, bool use_cache, bool* changed) {
    return use_cache ? audit.verify_signature_with_caching(manager_, *bob_, *carol_, changed)
                     : audit.verify_signature(manager_, *bob_);
  }
};

TEST_F(ObjectAuditTamperTest, EverySignedFieldTamperedFailsPlainAndCached) {
  const vaulder_object_audit plain = signed_audit(manager_, *bob_);
  // The rows that tamper with the signature rely on this: with key index 0 a lost or ignored index
  // could go unnoticed.
  ASSERT_EQ(plain.get_signature().get_key_index(), 1);
  // Two starting points are needed: an audit never verified, and one that already holds a good
  // cached result. The second shows that a cached success does not cover an audit altered
  // afterwards.
  vaulder_object_audit cached(plain);
  bool changed = false;
  ASSERT_TRUE(verify(cached, true, &changed));
  ASSERT_TRUE(changed);

  using row = records_testing::tamper_row<vaulder_object_audit>;
  // Each row alters one signed thing and leaves the rest as signed: action 7 becomes 8, version id
  // -1 becomes 0, audit number 5 becomes 6.
  std::vector<row> rows = {
      {"action", [](vaulder_object_audit& a) { a.set_action(8); }},
      {"user name", [](vaulder_object_audit& a) { a.set_user_name("bobby"); }},
      {"version id", [](vaulder_object_audit& a) { a.set_version_id(0); }},
      {"audit number", [](vaulder_object_audit& a) { a.set_audit_number(6); }},
      {"change: one addition more",
       [](vaulder_object_audit& a) { a.get_share_list_change().add(0x1, "carol"); }},
      {"change: a removal more",
       [](vaulder_object_audit& a) { a.get_share_list_change().remove(0x1, "carol"); }},
      {"change: additions gone",
       [](vaulder_object_audit& a) {
         // The change is rebuilt from its removals alone, so alice's old 0x1F3 stays while both
         // additions disappear.
         vaulder_object_share_list_change only_removals;
         for (const auto& e : a.get_share_list_change().get_removals()) {
           only_removals.remove(e->get_permissions(), e->get_user_name());
         }
         a.get_share_list_change() = only_removals;
       }},
  };
  // The shared rows tamper with the signature itself, reached through the accessor, and run
  // through the same check as the audit's own fields.
  for (auto& r : records_testing::signature_tamper_rows<vaulder_object_audit>(
           [](vaulder_object_audit& a) -> vaulder_digital_signature& { return a.get_signature(); },
           "carol")) {
    rows.push_back(r);
  }
  records_testing::expect_every_row_fails<vaulder_object_audit>(
      plain, cached, rows,
      [this](vaulder_object_audit& a, bool use_cache, bool* c) { return verify(a, use_cache, c); });

  // The time is outside the digest: changing it breaks nothing, and the cache still answers.
  for (const vaulder_object_audit* original :
       {&plain, static_cast<const vaulder_object_audit*>(&cached)}) {
    vaulder_object_audit retimed(*original);
    retimed.set_time(retimed.get_time() + 86400);
    EXPECT_TRUE(verify(retimed, false, &changed));
    EXPECT_TRUE(verify(retimed, true, &changed));
    // The cached result travels with a copy of the audit: a copy of `plain` has none and reports a
    // change, a copy of `cached` reports none although its time moved by a day.
    EXPECT_EQ(changed, original == &plain);
  }
}

TEST_F(ObjectAuditTamperTest, TheWrongSignerRecordFailsWithItsLine) {
  vaulder_object_audit audit = signed_audit(manager_, *bob_);
  // alice's record as the server might send it: her public key set, no security level.
  const vaulder_key_set& key_set = office_.user("bob").get_key_set(0);
  // This record has bob's name and key sets for both index 0 and index 1, so the name and the key
  // index pass and only the missing level can stop it.
  auto levelless = user_test::user_with_key_sets(
      "bob", 1002,
      {{"bob", key_set.get_timestamp(), 0, bytes_of(key_set.get_signing_public_key()),
        bytes_of(key_set.get_encryption_public_key()), key_set.get_creation_time()},
       {"bob", 0, 1, bytes_of(bob_->get_signing_public_key(1)),
        bytes_of(bob_->get_encryption_public_key(1)), key_set.get_creation_time()}});
  // Each signer fails a different condition: carol has another name, the office's own bob lacks
  // key index 1, and the last record has no level.
  const struct {
    const vaulder_user* signer;
    const char* reason;
  } rows[] = {{carol_.get(), "invalid username"},
              {&office_.user("bob"), "invalid key index"},
              {levelless.get(), "invalid security level"}};
  for (const auto& row : rows) {
    log_capture log;
    // Starting from true proves that the failing call itself sets `changed` to false.
    bool changed = true;
    EXPECT_FALSE(audit.verify_signature(manager_, *row.signer));
    EXPECT_FALSE(audit.verify_signature_with_caching(manager_, *row.signer, *carol_, &changed));
    EXPECT_FALSE(changed);
    // Comparing the whole list also proves that each call logs exactly one line, under its own
    // method name.
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{
            std::string("vaulder_object_audit::verify_signature: ") + row.reason,
            std::string("vaulder_object_audit::verify_signature_with_caching: ") + row.reason}));
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
