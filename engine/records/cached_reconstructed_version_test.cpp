// Cached reconstructed versions: the composed bytes after construction, clones, and on the
// engine library a datastream key made once under the local-database key and read back.
#include "engine/records/cached_reconstructed_version.h"

#include <gtest/gtest.h>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/testing/fixture_office.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;
using records_testing::fixture_office;

// Minus one as a 64-bit varint: its 64 one bits go out seven at a time, so nine bytes carry 63 of
// them as 0xFF (seven ones plus the continuation bit) and the tenth carries the last one as 0x01.
const bytes kMinusOne64 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};

TEST(CachedReconstructedVersionTest, AFreshRecordKeepsItsMinusOnesAndClonesEveryMember) {
  vaulder_cached_reconstructed_version fresh;
  const bytes written = write_object(fresh);
  // The expected bytes are written out by hand, so a change in member order or in a default value
  // fails here even when reading and writing still agree with each other.
  EXPECT_EQ(written, object_envelope(14, concat({{0},
                                                 {0},
                                                 clear_buffer({}),
                                                 clear_buffer({}),
                                                 int32(-1),
                                                 clear_buffer({}),
                                                 kMinusOne64,
                                                 boolean(false)})));
  const auto read = read_object<vaulder_cached_reconstructed_version>(written);
  EXPECT_EQ(read->get_size(), -1);
  EXPECT_EQ(read->get_key_index(), -1);

  vaulder_cached_reconstructed_version record;
  record.set_object_id(0x123456789);
  record.set_version_id(4);
  record.set_datastream_metadata(ClearBuffer("stream metadata"));
  // The getter returns a reference to the member itself, so this call hands the setter its own
  // target as the source. The text must survive that, which the last check of the test confirms.
  record.set_datastream_metadata(record.get_datastream_metadata());
  record.set_iv(ClearBuffer("0123456789abcdef"));
  record.set_size(300);
  record.set_complete(true);
  // Comparing the written forms covers every serialized member at once, so a member that clone()
  // dropped after it was set above would show as a byte difference.
  EXPECT_EQ(write_object(*record.clone()), write_object(record));
  EXPECT_EQ(bytes_of(record.get_datastream_metadata()), bytes_of(ClearBuffer("stream metadata")));
}

TEST(CachedReconstructedVersionLibraryTest, TheKeyIsMadeOnceAndReadsBack) {
  fixture_office& office = fixture_office::at_level(0);
  vaulder_crypto_manager& manager = office.manager();
  auto bob = office.clone_user("bob");
  vaulder_cached_reconstructed_version record;
  vaulder_user::symmetric_reference made;
  record.generate_datastream_key(manager, *bob, made);
  EXPECT_EQ(record.get_key_index(), 0);
  // The round trip leaves only the serialized members to work from, so the key read below must
  // come from the wrapped key and its key index.
  const auto stored = read_object<vaulder_cached_reconstructed_version>(write_object(record));
  vaulder_user::symmetric_reference read;
  stored->get_datastream_key(manager, *bob, read);
  const ClearBuffer plain("a rebuilt version");
  ClearBuffer sealed;
  ClearBuffer opened;
  // The two references are not compared directly. Sealing with the key that was made and opening
  // with the key that was read shows that both stand for the same key.
  manager.encrypt_buffer_with_symmetric_key(made, plain, sealed);
  manager.decrypt_buffer_with_symmetric_key(read, sealed, opened);
  EXPECT_TRUE(opened == plain);
  // The first call filled the datastream key member, and a second call on the same record must
  // stop rather than replace it, since data already stored under the old key could then no longer
  // be read.
  EXPECT_VAULDER_FATAL(record.generate_datastream_key(manager, *bob, made),
                       "Function: vaulder_cached_reconstructed_version::generate_datastream_key\n");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
