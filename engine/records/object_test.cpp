// The object record: its composed bytes, a read-back, and the lifecycle of one object among
// the three fixture users on the engine library, every signature of which OpenSSL verifies
// from digests composed here.
#include "engine/records/object.h"

#include <gtest/gtest.h>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/sealed_object.h"
#include "engine/records/testing/fixture_objects.h"
#include "engine/records/testing/object_bytes.h"
#include "engine/records/testing/signature_fields.h"
#include "engine/records/testing/signature_oracle.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {
namespace {
namespace VAULDER_UNITY_ID {

using namespace records_testing;
using crypto_objects_test::clear_buffer;
using crypto_objects_test::concat;
using crypto_objects_test::int32;
using crypto_objects_test::object_envelope;
using crypto_objects_test::varint;

TEST(ObjectTest, ANewRecordWritesTheComposedBytes) {
  vaulder_object record;
  // Pins the helper's encoding of a negative number: seven bits a byte, so four bytes of 0xFF
  // carry 28 bits and 0x0F carries the last four. Widening to 64 bits first would take ten bytes.
  EXPECT_EQ(int32(-1), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
  EXPECT_EQ(bytes_of(record), object_envelope(15, object_members(0, 0, 0)));
}

TEST(ObjectTest, IsRegisteredAndReadsBackEqualWithItsFlagsCleared) {
  shared_objects world;
  world.create("alice", share_list_of({{"alice", 0xFFF}, {"bob", 0x1}}), "first", true);
  vaulder_object& stored = world.stored("bob");
  // Verification comes first so that the flags are set before the record is written; otherwise
  // finding them cleared after the read-back would prove nothing.
  ASSERT_TRUE(stored.check_signatures(nullptr, world.manager(), world.database()));
  EXPECT_TRUE(stored.is_share_list_signature_verified());
  const std::vector<uint8_t> written = bytes_of(stored);
  ClearBuffer buffer = crypto_objects_test::buffer_of(written);
  std::unique_ptr<vaulder_serialized_object> read;
  ASSERT_TRUE(vaulder::decode_supplied_object(buffer, kBuilder, vaulder_object::kClassTag, read));
  auto* object = dynamic_cast<vaulder_object*>(read.get());
  ASSERT_NE(object, nullptr);
  // Equal bytes together with cleared flags show that the verified state is not part of the
  // serialized form, so a record read back has to be checked again.
  EXPECT_EQ(bytes_of(*object), written);
  EXPECT_FALSE(object->is_share_list_signature_verified());
  EXPECT_FALSE(object->is_header_signature_verified());
  EXPECT_FALSE(object->get_versions()[0]->is_metadata_verified());
}

// ---- OpenSSL as the second verifier ----------------------------------------------------------

bytes audit_digest(const vaulder_object_audit& audit) {
  // Composed here without the engine's own digest code. Field order and widths must match what the
  // engine signs, or OpenSSL rejects the signature.
  hash_input in;
  in.le(static_cast<uint32_t>(audit.get_action()), 4)
      .text(audit.get_user_name())
      .le(static_cast<uint32_t>(audit.get_version_id()), 4)
      .le(static_cast<uint32_t>(audit.get_audit_number()), 4);
  for (const auto& entry : audit.get_share_list_change().get_additions()) {
    // The top bit of the permissions is left out of the digest: 0x800003FF is hashed as 0x3FF.
    in.text(entry->get_user_name()).le(entry->get_permissions() & 0x7FFFFFFF, 4);
  }
  // The marker stands between additions and removals even when both are empty. Without it, an
  // entry moved from one list to the other would give the same digest.
  in.le(0xFFFFFFFF, 4);
  for (const auto& entry : audit.get_share_list_change().get_removals()) {
    in.text(entry->get_user_name()).le(entry->get_permissions() & 0x7FFFFFFF, 4);
  }
  return in.hash(0);
}

bytes share_list_digest(const vaulder_object_share_list& list) {
  hash_input in;
  // The list version is hashed first, so the same entries under another version need a new
  // signature.
  in.le(list.get_list_version(), 4);
  for (const auto& entry : list.get_entries()) {
    in.text(entry->get_user_name()).le(entry->get_permissions() & 0x7FFFFFFF, 4);
  }
  return in.hash(0);
}

bytes header_digest(const vaulder_object& object) {
  // The flag is hashed as its own byte, so a null id and an id that merely has no bytes give
  // different digests.
  const uint8_t null_flag = object.get_unique_id().is_null() ? 1 : 0;
  return hash_input()
      .raw(object.get_encrypted_header())
      .raw(object.get_encrypted_metadata())
      .raw(&null_flag, 1)
      .raw(object.get_unique_id().get_id())
      .hash(0);
}

bytes datastream_digest(const vaulder_object_version& version,
                        const vaulder_object_version* previous) {
  // Hashes the version's completion state and buffers, then those of its delta parent followed by
  // the parent's datastream signature. For version 2 with parent 1, signing 2 thus also covers the
  // signature of 1, which in turn covers the parent of 1, if it has one.
  hash_input in;
  for (const vaulder_object_version* v : {&version, previous}) {
    // A version without a delta parent is hashed alone.
    if (v == nullptr) continue;
    const uint8_t complete = v->is_complete() ? 1 : 0;
    in.raw(&complete, 1)
        .raw(v->get_first_completion_buffer())
        .raw(v->get_second_completion_buffer());
    // Only the parent's signature is added. The version's own is the one being verified, so it
    // cannot be part of its own digest.
    if (v == previous) {
      const vaulder_digital_signature& s = v->get_datastream_signature();
      in.text(s.get_signer_name())
          .text(s.get_signer_office_name())
          .le(static_cast<uint32_t>(s.get_key_index()), 4)
          .le(static_cast<uint32_t>(s.get_kind()), 4)
          .le(static_cast<uint64_t>(s.get_time()), 8)
          .raw(s.get_signature());
    }
  }
  return in.hash(0);
}

// Counts the signatures of `object` that OpenSSL verifies for their named signers; every one
// must verify.
int openssl_verify_all(const vaulder_object& object, const fixture_office& office) {
  int verified = 0;
  const auto check = [&](const vaulder_digital_signature& signature, const bytes& digest,
                         const std::string& what) {
    // The signature itself names its signer and key index, and these choose the public key.
    const vaulder_user& signer = office.user(signature.get_signer_name());
    const bool valid =
        openssl_verifies(signer.get_signing_public_key(signature.get_key_index()),
                         signed_message(signature, digest, 0), signature.get_signature());
    // A failed expectation does not stop the run, so each bad signature is reported under its
    // `what`, and the count falls short as well.
    EXPECT_TRUE(valid) << what;
    verified += valid ? 1 : 0;
  };
  for (const auto& audit : object.get_audits()) {
    // A signature that verifies shows only that its named signer made it; this ties that signer to
    // the user the audit names.
    EXPECT_EQ(audit->get_signature().get_signer_name(), audit->get_user_name());
    check(audit->get_signature(), audit_digest(*audit),
          "audit " + std::to_string(audit->get_audit_number()));
  }
  check(object.get_share_list_signature(), share_list_digest(object.get_share_list()),
        "share list");
  check(object.get_header_signature(), header_digest(object), "header");
  for (const auto& version : object.get_versions()) {
    check(version->get_metadata_signature(),
          hash_input().raw(version->get_encrypted_metadata()).hash(0), "version metadata");
    // An unfinished version has only its metadata signature checked, so it adds one to the count
    // where a complete version adds two.
    if (!version->is_complete()) continue;
    // Parent id 0 means that there is no delta parent.
    const uint32_t parent = version->get_delta_parent_version_id();
    check(version->get_datastream_signature(),
          datastream_digest(*version,
                            parent == 0 ? nullptr : object.fetch_version(parent, nullptr, false)),
          "datastream");
  }
  return verified;
}

// The lifecycle runs once for each factory in database_factories, so the same steps must hold on
// each kind of database.
template <class Factory>
class ObjectLifecycleTest : public ::testing::Test {};
TYPED_TEST_SUITE(ObjectLifecycleTest, database_factories);

TYPED_TEST(ObjectLifecycleTest, ThreeMembersSharingAnObjectVerifiedByOpenSsl) {
  shared_objects world{TypeParam{}};
  vaulder_crypto_manager& m = world.manager();
  world.create("alice", share_list_of({{"alice", 0xFFF}, {"bob", 0x3FF}, {"carol", 0x1}}), "first",
               true);
  for (const char* name : {"alice", "bob", "carol"}) {
    // The server's record carries one object key for each of the three members, while a member's
    // stored copy has none left in that array.
    EXPECT_TRUE(world.stored(name).get_object_keys().empty()) << name;
    EXPECT_EQ(world.stored(name).get_local_key_index(), 0) << name;
  }
  EXPECT_EQ(world.server().get_object_keys().size(), 3u);
  world.act("alice", [&](vaulder_object& o, vaulder_user& u) {
    o.action_upload_version_chunk(m, u, 1, ClearBuffer(), ClearBuffer(), 100, false, 0.5);
    // Version 1 arrives in two chunks, 100 bytes and then 50. The second passes true, which
    // completes it, and brings the two completion buffers that the datastream digest reads.
    o.action_upload_version_chunk(m, u, 1, ClearBuffer("meta"), ClearBuffer("hmac"), 50, true, 1);
    o.action_unlock(m, u, false);
  });
  world.act("bob", [&](vaulder_object& o, vaulder_user& u) {
    o.action_lock(m, u);
    uint32_t id = 0;
    add_version(m, o, u, 1, 2, 30, &id);
    ClearBuffer header("bob's header");
    ClearBuffer metadata("bob's metadata");
    o.action_modify_metadata(m, u, unique_id_of(m, "renamed"), &header, &metadata);
    ClearBuffer version_metadata("new version metadata");
    o.action_modify_version_metadata(m, u, {1}, {&version_metadata});
  });
  // Bob did not unlock, so his copy keeps a token. Alice's copy has none; this difference is what
  // tells a local lock from a remote one.
  EXPECT_NE(world.stored("bob").get_lock_token(), 0u);
  EXPECT_EQ(world.stored("alice").get_lock_token(), 0u);
  world.act("alice", [&](vaulder_object& o, vaulder_user& u) { o.action_override_lock(m, u); });
  world.act("carol", [&](vaulder_object& o, vaulder_user& u) { o.action_unshare(m, u); });
  // The share list changes without carol, who cannot open the new key.
  std::unique_ptr<vaulder_object> rekeyed =
      world.act("alice",
                [&](vaulder_object& o, vaulder_user& u) {
                  // Alice's change is delivered to herself and bob only, because carol's delivery
                  // is expected to fail and is tried separately below.
                  EXPECT_TRUE(o.action_modify_share_list(
                      m, u, share_list_of({{"alice", 0xFFF}, {"bob", 0x3FF}}),
                      shared_objects::kShareTime, world.database(), false));
                },
                {"alice", "bob"});
  // Taken before the failing delivery, to show afterwards that a refused record leaves the stored
  // one unchanged byte for byte.
  const std::vector<uint8_t> carol_before = bytes_of(world.stored("carol"));
  vaulder::test_support::log_capture log;
  EXPECT_FALSE(world.deliver("carol", *rekeyed));
  // Comparing the whole list also shows that nothing else was logged.
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"vaulder_object::localize_object_key: missing key"});
  EXPECT_EQ(bytes_of(world.stored("carol")), carol_before);
  world.act("bob", [&](vaulder_object& o, vaulder_user& u) { o.action_rollback_version(m, u, 2); });

  vaulder_object& server = world.server();
  ASSERT_EQ(server.get_versions().size(), 1u);
  // The rollback removed version 2, yet the next id stays 3: an id once given out is not used
  // again.
  EXPECT_EQ(server.get_next_version_id(), 3u);
  for (const char* name : {"alice", "bob"}) {
    vaulder_object& stored = world.stored(name);
    // The shared state is compared rather than all the bytes, since a member's copy differs from
    // the server's in local matters such as its object keys.
    EXPECT_EQ(shared_state(stored), shared_state(server)) << name;
    EXPECT_TRUE(stored.check_signatures(nullptr, m, world.database())) << name;
    std::unique_ptr<vaulder_serialized_object> header;
    // Opening the header shows that alice and bob can still read bob's text after the share list
    // change brought a new key.
    ASSERT_TRUE(stored.get_header(m, world.user(name), kBuilder, ClearBuffer::kClassTag, header));
    EXPECT_EQ(*dynamic_cast<ClearBuffer*>(header.get()), ClearBuffer("bob's header"));
  }
  EXPECT_TRUE(server.check_signatures(nullptr, m, world.database()));
  const int audits = static_cast<int>(server.get_audits().size());
  // Beyond one signature per audit, two are for the share list and the header, and two for the
  // metadata and datastream of version 1, the one version left.
  EXPECT_EQ(openssl_verify_all(server, fixture_office::at_level(0)), audits + 2 + 2);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder
