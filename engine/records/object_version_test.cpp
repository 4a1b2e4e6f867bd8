// Object versions: the composed bytes of a default version, the partial copies and the
// synchronized size; on the engine library, metadata and datastream keys under the object
// key with the refusals of what does not open, OpenSSL verifying metadata and datastream
// signatures of a full version and a delta on it at each level, and tamper tables for both
// signatures, plain and cached, the delta's including its parent's signed state.
#include "engine/records/object_version.h"

#include <gtest/gtest.h>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/signature_fields.h"
#include "engine/records/testing/signature_oracle.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;
using records_testing::fixture_office;
using vaulder::test_support::log_capture;
using version = vaulder_object_version;
using symmetric_reference = version::symmetric_reference;

const bytes kDefaultSignature = records_testing::default_signature_bytes();
// The varint of -1: 64 set bits make nine groups of seven, each written as 0xFF with its
// continuation bit, and one last bit written as 0x01, ten bytes in all.
const bytes kMinusOne64 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};

TEST(ObjectVersionTest, ADefaultVersionWritesTheComposedBytesAndReadsBack) {
  version fresh;
  // Kind, version id and delta parent id, each a varint of one zero byte.
  bytes members = {0, 0, 0};
  // The six buffers between the parent id and the offset, from the encrypted metadata to the IV,
  // all empty.
  for (int i = 0; i < 6; ++i) members = concat({members, clear_buffer({})});
  // Offset and size at -1, a synchronized size of 0 in one byte, the eight bytes of the double
  // 0.0, the complete flag and the two signatures.
  members = concat({members,
                    kMinusOne64,
                    kMinusOne64,
                    {0},
                    bytes(8, 0),
                    boolean(false),
                    kDefaultSignature,
                    kDefaultSignature});
  EXPECT_EQ(write_object(fresh), object_envelope(13, members));
  // Reading starts from the composed bytes and not from what was just written, so a mistake made
  // alike in both directions would still show.
  const auto read = read_object<version>(object_envelope(13, members));
  EXPECT_EQ(read->get_offset(), -1);
  EXPECT_EQ(read->get_size(), -1);
  EXPECT_EQ(read->get_synchronized_size(), 0);
  EXPECT_EQ(read->get_upload_value(), 0.0);
  EXPECT_FALSE(read->is_complete());
}

// A version with every member set (datastream signature left out of its members here).
version filled(bool complete) {
  version v;
  // The numbers all differ, so a partial copy that mixed up two members would fail the checks.
  v.set_kind(3);
  v.set_version_id(7);
  v.set_delta_parent_version_id(5);
  v.set_first_completion_buffer(ClearBuffer("first"));
  v.set_second_completion_buffer(ClearBuffer("second"));
  v.set_iv(ClearBuffer("0123456789abcdef"));
  v.set_offset(1000);
  // The size has to come before the synchronized size, as 200 would be refused against the default
  // size of -1.
  v.set_size(500);
  v.set_synchronized_datastream_size(200);
  v.set_upload_value(0.75);
  v.set_complete(complete);
  v.set_metadata_verified(true);
  v.set_datastream_verified(true);
  return v;
}

TEST(ObjectVersionTest, PartialCopiesTakeTheirMembersAndClearTheVerifiedFlags) {
  version complete = filled(true);
  version copy(complete);
  // Comparing the written forms covers each serialized member at once; the verified flags are not
  // written and need the checks that follow.
  EXPECT_EQ(write_object(copy), write_object(complete));
  EXPECT_FALSE(copy.is_metadata_verified());
  EXPECT_FALSE(copy.is_datastream_verified());

  // Four passes, a complete and an unfinished source, each with and without the synchronized size.
  for (const bool is_complete : {false, true}) {
    for (const bool synchronized : {false, true}) {
      version target;
      // Both flags start true, so a false one afterwards was cleared by the copy and a true one
      // was left alone.
      target.set_datastream_verified(true);
      target.set_metadata_verified(true);
      filled(is_complete).copy_upload_state(target, synchronized);
      EXPECT_EQ(target.get_kind(), 3u);
      EXPECT_EQ(target.get_version_id(), 7u);
      EXPECT_EQ(target.get_delta_parent_version_id(), 5u);
      EXPECT_EQ(target.get_offset(), 1000);
      EXPECT_EQ(target.get_size(), 500);
      // 0 is the target's own default, which stays when the size is not asked for.
      EXPECT_EQ(target.get_synchronized_size(), synchronized ? 200 : 0);
      EXPECT_EQ(target.get_upload_value(), 0.75);
      EXPECT_EQ(target.is_complete(), is_complete);
      // 6 is the length of "second"; an unfinished source leaves the target's buffer empty.
      EXPECT_EQ(target.get_second_completion_buffer().GetSize(), is_complete ? 6u : 0u);
      // The flag falls only when the datastream signature is replaced, which happens for a
      // complete source.
      EXPECT_EQ(target.is_datastream_verified(), !is_complete);
      EXPECT_TRUE(target.is_metadata_verified());
      // The IV is set in the source but is not part of the upload state.
      EXPECT_EQ(target.get_iv().GetSize(), 0u);
    }
  }
  version metadata_target;
  metadata_target.set_metadata_verified(true);
  complete.copy_metadata_state(metadata_target);
  EXPECT_EQ(metadata_target.get_version_id(), 7u);
  EXPECT_TRUE(metadata_target.is_complete());
  // The default, not the source's 500: the size belongs to the upload state.
  EXPECT_EQ(metadata_target.get_size(), -1);
  EXPECT_FALSE(metadata_target.is_metadata_verified());
  version keys_target;
  complete.copy_keys(keys_target);
  EXPECT_EQ(keys_target.get_version_id(), 7u);
  // The source's kind is 3, so 0 shows that copy_keys takes the version id without the kind.
  EXPECT_EQ(keys_target.get_kind(), 0u);
}

TEST(ObjectVersionDeathTest, TheSynchronizedSizeStaysWithinTheSize) {
  version v;
  v.set_size(10);
  // A synchronized size equal to the size is the upper limit and allowed; 11 is the first value
  // refused.
  v.set_synchronized_datastream_size(10);
  EXPECT_EQ(v.get_synchronized_size(), 10);
  // The group (.|\n)* lets the pattern run over the lines between the function name and the text.
  EXPECT_VAULDER_FATAL(
      v.set_synchronized_datastream_size(11),
      "Function: vaulder_object_version::set_synchronized_datastream_size\n(.|\n)*invalid size");
}

class ObjectVersionLibraryTest : public ::testing::Test {
 protected:
  // A fresh object key in `user`'s engine session, as the object record would hold it.
  symmetric_reference object_key(vaulder_user& user) {
    symmetric_reference key;
    // The new key is made next to the user's local database key, just as a datastream key is made
    // next to the object key. Two calls give two different keys, which the tests use when a key
    // must not open something.
    manager_.make_symmetric_key(user.get_local_database_symmetric_key(manager_), key);
    return key;
  }

  // The members are initialized in this order, and the manager and bob come from office_, so it
  // has to stay first.
  fixture_office& office_ = fixture_office::at_level(0);
  vaulder_crypto_manager& manager_ = office_.manager();
  std::unique_ptr<vaulder_user> bob_ = office_.clone_user("bob");
};

TEST_F(ObjectVersionLibraryTest, MetadataAndKeysOpenOnlyUnderTheirObjectKey) {
  const symmetric_reference key = object_key(*bob_);
  const symmetric_reference other_key = object_key(*bob_);
  version v;
  ClearBuffer notes("notes of version 1");
  v.set_metadata(manager_, key, &notes);
  v.generate_datastream_key(manager_, key);

  std::unique_ptr<vaulder_serialized_object> out;
  ASSERT_TRUE(v.get_metadata(manager_, key, &vaulder_engine_serializer::object_builder,
                             ClearBuffer::kClassTag, out));
  // The cast relies on the class tag given to get_metadata: once that call succeeds, out holds a
  // ClearBuffer.
  EXPECT_TRUE(*static_cast<ClearBuffer*>(out.get()) == notes);
  symmetric_reference first;
  symmetric_reference second;
  ASSERT_TRUE(v.get_datastream_key(manager_, key, first));
  ASSERT_TRUE(v.get_datastream_key(manager_, key, second));
  // The same key each time: a package sealed under one opens under the other.
  ClearBuffer sealed;
  ClearBuffer opened;
  manager_.encrypt_buffer_with_symmetric_key(first, notes, sealed);
  manager_.decrypt_buffer_with_symmetric_key(second, sealed, opened);
  EXPECT_TRUE(opened == notes);

  // What another member supplied and does not open is refused with a line, not a stop.
  version broken(v);
  // Each row is a call that has to answer false, with the exact last line it leaves in the log.
  // The failing rewrap works on the copy, so that its bytes can be held against the original
  // afterwards.
  const struct {
    const char* name;
    std::function<bool()> read;
    const char* line;
  } rows[] = {
      {"metadata under another key",
       [&] {
         // The wrapped data key does not open under this object key, so the envelope is never
         // decoded.
         return v.get_metadata(manager_, other_key, &vaulder_engine_serializer::object_builder,
                               ClearBuffer::kClassTag, out);
       },
       "vaulder_object_version::get_metadata: invalid data"},
      {"metadata of another class",
       [&] {
         // The key is right and only the class differs, so the package opens and fails at
         // decoding, which gives the other log line.
         return v.get_metadata(manager_, key, &vaulder_engine_serializer::object_builder,
                               ObfuscatedString::kClassTag, out);
       },
       "vaulder_object_version::get_metadata: corrupt data"},
      {"datastream key under another key",
       [&] { return v.get_datastream_key(manager_, other_key, first); },
       "vaulder_object_version::get_datastream_key: invalid datastream key"},
      {"no datastream key", [&] { return version().get_datastream_key(manager_, key, first); },
       "vaulder_object_version::get_datastream_key: invalid datastream key"},
      {"keys rewrapped from another key",
       [&] { return broken.rewrap_keys(manager_, other_key, key); },
       "vaulder_object_version::rewrap_keys: invalid wrapped key"},
  };
  for (const auto& row : rows) {
    // A new capture for each row, so that a line from the row before cannot satisfy the check.
    log_capture log;
    EXPECT_FALSE(row.read()) << row.name;
    // back() needs at least one line, so an empty log has to end the test here.
    ASSERT_FALSE(log.lines().empty()) << row.name;
    EXPECT_EQ(log.lines().back(), row.line) << row.name;
  }
  // The failed rewrap stored nothing: the copy still writes the same bytes as the original.
  EXPECT_EQ(write_object(broken), write_object(v));

  // Rewrapped under a new object key, both open there and no longer under the old one.
  ASSERT_TRUE(v.rewrap_keys(manager_, key, other_key));
  EXPECT_TRUE(v.get_metadata(manager_, other_key, &vaulder_engine_serializer::object_builder,
                             ClearBuffer::kClassTag, out));
  EXPECT_TRUE(v.get_datastream_key(manager_, other_key, second));
  log_capture log;
  EXPECT_FALSE(v.get_datastream_key(manager_, key, second));
}

TEST_F(ObjectVersionLibraryTest, ADatastreamKeyIsMadeOnce) {
  const symmetric_reference key = object_key(*bob_);
  version v;
  v.generate_datastream_key(manager_, key);
  // The same object key is given again, so the stop comes from the wrapped key that the first call
  // left behind.
  EXPECT_VAULDER_FATAL(v.generate_datastream_key(manager_, key),
                       "Function: vaulder_object_version::generate_datastream_key\n");
}

// A full version and a delta on it, both complete, both signed by `signer`.
struct chain {
  version full;
  version delta;
};

chain signed_chain(vaulder_crypto_manager& manager, vaulder_user& signer,
                   const symmetric_reference& key) {
  chain c;
  // The ids link the two: the delta's parent id of 1 names the full version and, not being 0,
  // makes the datastream methods demand a previous version.
  c.full.set_version_id(1);
  c.delta.set_version_id(2);
  c.delta.set_delta_parent_version_id(1);
  for (version* v : {&c.full, &c.delta}) {
    ClearBuffer notes(v == &c.full ? "full version" : "delta version");
    v->set_metadata(manager, key, &notes);
    // The texts differ between the two versions, so a digest that took a buffer from the wrong one
    // would not match.
    v->set_first_completion_buffer(ClearBuffer(v == &c.full ? "full metadata" : "delta metadata"));
    v->set_second_completion_buffer(ClearBuffer(v == &c.full ? "full mac" : "delta mac"));
    // The flag and both completion buffers go into the datastream digest, so they have to be set
    // before sign_datastream runs below.
    v->set_complete(true);
    v->sign_metadata(manager, signer);
  }
  // The full version is signed first because the delta's digest takes in its finished signature;
  // in the reverse order, the delta's signature would break as soon as the parent was signed.
  c.full.sign_datastream(manager, signer, nullptr);
  c.delta.sign_datastream(manager, signer, &c.full);
  return c;
}

// complete byte || first completion buffer || second completion buffer.
records_testing::hash_input& completion(records_testing::hash_input& in, const version& v) {
  // Rebuilds the feed without the engine's digest code. It returns its input, so calls can be
  // nested, and the bytes of the inner call come first.
  return in.le(v.is_complete() ? 1 : 0, 1)
      .raw(v.get_first_completion_buffer())
      .raw(v.get_second_completion_buffer());
}

TEST(ObjectVersionSignatureTest, OpenSslVerifiesBothSignaturesOfAFullVersionAndADeltaAtEachLevel) {
  for (int32_t level = 0; level < 3; ++level) {
    fixture_office& office = fixture_office::at_level(level);
    vaulder_crypto_manager& manager = office.manager();
    auto bob = office.clone_user("bob");
    auto carol = office.clone_user("carol");
    symmetric_reference key;
    manager.make_symmetric_key(bob->get_local_database_symmetric_key(manager), key);
    chain c = signed_chain(manager, *bob, key);
    // This bob signs with key index 0; the renewed bob of the tamper tests signs with index 1.
    const ClearBuffer& public_key = bob->get_signing_public_key(0);

    const vaulder_digital_signature& parent = c.full.get_datastream_signature();
    records_testing::hash_input full_feed;
    records_testing::hash_input delta_feed;
    // The inner call adds the delta's own state, the outer one its parent's. The parent's
    // signature follows: two names, key index and kind in four bytes each, the time in eight, and
    // last the signature bytes.
    completion(completion(delta_feed, c.delta), c.full)
        .text(parent.get_signer_name())
        .text(parent.get_signer_office_name())
        .le(static_cast<uint32_t>(parent.get_key_index()), 4)
        .le(static_cast<uint32_t>(parent.get_kind()), 4)
        .le(static_cast<uint64_t>(parent.get_time()), 8)
        .raw(parent.get_signature());
    // The rows refer to signatures inside the chain, so it must not be changed or copied over
    // while the table is in use.
    const struct {
      const vaulder_digital_signature& signature;
      bytes digest;
    } rows[] = {
        {c.full.get_metadata_signature(),
         records_testing::hash_input().raw(c.full.get_encrypted_metadata()).hash(level)},
        {c.delta.get_metadata_signature(),
         records_testing::hash_input().raw(c.delta.get_encrypted_metadata()).hash(level)},
        {c.full.get_datastream_signature(), completion(full_feed, c.full).hash(level)},
        {c.delta.get_datastream_signature(), delta_feed.hash(level)},
    };
    for (const auto& row : rows) {
      // The digests come from the test's own feeds and OpenSSL does the checking, so an error
      // shared by the engine's signing and verifying would still show.
      EXPECT_TRUE(records_testing::openssl_verifies(
          public_key, records_testing::signed_message(row.signature, row.digest, level),
          row.signature.get_signature()))
          << level;
    }
    EXPECT_TRUE(c.full.verify_metadata_signature(manager, *bob));
    EXPECT_TRUE(c.delta.verify_datastream_signature(manager, *bob, &c.full));
    bool changed = false;
    EXPECT_TRUE(
        c.delta.verify_datastream_signature_with_caching(manager, *bob, &c.full, *carol, &changed));
    // The first check on carol's behalf finds no cache value and makes one, which sets the flag.
    EXPECT_TRUE(changed);
    EXPECT_TRUE(c.delta.verify_metadata_signature_with_caching(manager, *bob, *carol, &changed));
    EXPECT_TRUE(changed);
  }
}

class ObjectVersionTamperTest : public ObjectVersionLibraryTest {
 protected:
  void SetUp() override {
    // Signing with renewed keys gives a key index of 1, so code that took index 0 for granted
    // would fail in these tests.
    renewed_ = office_.renewed_user("bob").clone();
    key_ = object_key(*renewed_);
    plain_ = signed_chain(manager_, *renewed_, key_);
    ASSERT_EQ(plain_.delta.get_datastream_signature().get_key_index(), 1);
    // Copied before the first cached check, so plain_ has no cache values, while the two calls
    // below give cached_ one for each signature of the delta.
    cached_ = plain_;
    bool changed = false;
    ASSERT_TRUE(verify_metadata(cached_, true, &changed));
    ASSERT_TRUE(verify_datastream(cached_, true, &changed));
  }
  bool verify_metadata(chain& c, bool use_cache, bool* changed) {
    // Only the cached path uses the changed pointer, so callers of the plain one may pass null.
    return use_cache ? c.delta.verify_metadata_signature_with_caching(manager_, *renewed_, *carol_,
                                                                      changed)
                     : c.delta.verify_metadata_signature(manager_, *renewed_);
  }
  bool verify_datastream(chain& c, bool use_cache, bool* changed) {
    // The parent is taken from the same chain, so a change to the full version reaches the delta's
    // check.
    return use_cache ? c.delta.verify_datastream_signature_with_caching(manager_, *renewed_,
                                                                        &c.full, *carol_, changed)
                     : c.delta.verify_datastream_signature(manager_, *renewed_, &c.full);
  }
  // The rows that change a signature of the delta.
  static std::vector<records_testing::tamper_row<chain>> signature_rows(
      vaulder_digital_signature& (*of)(chain&)) {
    // The selector is a plain function pointer, so the lambdas passed for it cannot capture
    // anything.
    return records_testing::signature_tamper_rows<chain>(of, "carol");
  }

  std::unique_ptr<vaulder_user> renewed_;
  std::unique_ptr<vaulder_user> carol_ = office_.clone_user("carol");
  symmetric_reference key_;
  chain plain_;
  chain cached_;
};

TEST_F(ObjectVersionTamperTest, TheMetadataSignatureCoversTheEncryptedMetadataOnly) {
  using row = records_testing::tamper_row<chain>;
  // The replacement is sealed under the right object key and would open; it fails only because its
  // bytes are not the signed ones.
  std::vector<row> rows = {{"encrypted metadata", [this](chain& c) {
                              ClearBuffer other("other notes");
                              c.delta.set_metadata(manager_, key_, &other);
                            }}};
  for (auto& r : signature_rows([](chain& c) -> vaulder_digital_signature& {
         return c.delta.get_metadata_signature();
       })) {
    rows.push_back(r);
  }
  // Both chains go in with one callback for the two ways of verifying, as a cached answer must not
  // outlive a change either.
  records_testing::expect_every_row_fails<chain>(plain_, cached_, rows,
                                                 [this](chain& c, bool use_cache, bool* changed) {
                                                   return verify_metadata(c, use_cache, changed);
                                                 });

  // Every other member may change.
  const std::vector<row> kept = {
      {"kind", [](chain& c) { c.delta.set_kind(9); }},
      {"version id", [](chain& c) { c.delta.set_version_id(12); }},
      {"delta parent", [](chain& c) { c.delta.set_delta_parent_version_id(0); }},
      {"completion buffers",
       [](chain& c) {
         // These buffers belong to the datastream digest alone.
         c.delta.set_first_completion_buffer(ClearBuffer("x"));
         c.delta.set_second_completion_buffer(ClearBuffer("y"));
       }},
      {"datastream key", [this](chain& c) { c.delta.generate_datastream_key(manager_, key_); }},
      {"iv", [](chain& c) { c.delta.set_iv(ClearBuffer("fedcba9876543210")); }},
      {"offset and size",
       [](chain& c) {
         // Neither digest takes in the offset or the size.
         c.delta.set_offset(4);
         c.delta.set_size(8);
       }},
      {"upload value", [](chain& c) { c.delta.set_upload_value(0.5); }},
      {"complete", [](chain& c) { c.delta.set_complete(false); }},
      {"datastream signature",
       [](chain& c) { c.delta.get_datastream_signature() = c.full.get_datastream_signature(); }},
  };
  for (const row& r : kept) {
    // A new copy for each row keeps the changes from adding up.
    chain changed_chain = plain_;
    r.tamper(changed_chain);
    EXPECT_TRUE(verify_metadata(changed_chain, false, nullptr)) << r.field;
  }
}

TEST_F(ObjectVersionTamperTest, TheDeltasDatastreamSignatureCoversItsParentsSignedState) {
  using row = records_testing::tamper_row<chain>;
  // The buffer changes are small: "metadatA" differs in one letter's case, "delta ma" is a byte
  // shorter than the signed text and "full mac!" a byte longer. The parent's rows leave the delta
  // itself untouched.
  std::vector<row> rows = {
      {"complete", [](chain& c) { c.delta.set_complete(false); }},
      {"first completion buffer",
       [](chain& c) { c.delta.set_first_completion_buffer(ClearBuffer("delta metadatA")); }},
      {"second completion buffer",
       [](chain& c) { c.delta.set_second_completion_buffer(ClearBuffer("delta ma")); }},
      {"parent's complete flag", [](chain& c) { c.full.set_complete(false); }},
      {"parent's first completion buffer",
       [](chain& c) { c.full.set_first_completion_buffer(ClearBuffer("full metadatA")); }},
      {"parent's second completion buffer",
       [](chain& c) { c.full.set_second_completion_buffer(ClearBuffer("full mac!")); }},
  };
  for (auto& r : signature_rows([](chain& c) -> vaulder_digital_signature& {
         return c.delta.get_datastream_signature();
       })) {
    rows.push_back(r);
  }
  // Every field of the parent's signature is fed too.
  for (auto& r : signature_rows([](chain& c) -> vaulder_digital_signature& {
         // These rows change the parent's signature while the delta's is left alone, so a failure
         // can only come through the delta's digest.
         return c.full.get_datastream_signature();
       })) {
    // The field names are the same as in the rows for the delta's own signature; the prefix tells
    // the two apart in a failure message.
    rows.push_back({"parent's signature: " + r.field, r.tamper});
  }
  records_testing::expect_every_row_fails<chain>(plain_, cached_, rows,
                                                 [this](chain& c, bool use_cache, bool* changed) {
                                                   return verify_datastream(c, use_cache, changed);
                                                 });
  // The full version's own signature breaks with its second completion buffer.
  chain broken = plain_;
  broken.full.set_second_completion_buffer(ClearBuffer("full mac!"));
  log_capture log;
  // Null is right for a full version, whose parent id is 0.
  EXPECT_FALSE(broken.full.verify_datastream_signature(manager_, *renewed_, nullptr));
}

TEST_F(ObjectVersionTamperTest, ADeltaWithoutItsPreviousVersionStops) {
  ClearBuffer digest;
  constexpr char kFunction[] = "Function: vaulder_object_version::";
  // The other three methods also lead to this digest, yet each has to stop under its own name. The
  // newline ending each pattern keeps verify_datastream_signature from matching its longer caching
  // variant.
  EXPECT_VAULDER_FATAL(plain_.delta.calculate_datastream_digest(manager_, 0, nullptr, digest),
                       std::string(kFunction) + "calculate_datastream_digest\n");
  EXPECT_VAULDER_FATAL(plain_.delta.sign_datastream(manager_, *renewed_, nullptr),
                       std::string(kFunction) + "sign_datastream\n");
  EXPECT_VAULDER_FATAL(
      static_cast<void>(plain_.delta.verify_datastream_signature(manager_, *renewed_, nullptr)),
      std::string(kFunction) + "verify_datastream_signature\n");
  bool changed = false;
  // The verifying user and the changed pointer are valid here, so the missing parent is the one
  // thing left to stop on.
  EXPECT_VAULDER_FATAL(static_cast<void>(plain_.delta.verify_datastream_signature_with_caching(
                           manager_, *renewed_, nullptr, *carol_, &changed)),
                       std::string(kFunction) + "verify_datastream_signature_with_caching\n");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
