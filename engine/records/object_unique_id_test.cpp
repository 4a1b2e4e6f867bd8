// Object unique ids: the digest of the joined texts against OpenSSL's at each level, the
// approximation of composed id bytes, and the ids that have none.
#include "engine/records/object_unique_id.h"

#include <gtest/gtest.h>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/signature_oracle.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;
using records_testing::fixture_office;

// Parses the id from composed bytes of class tag 12, the null flag before the id buffer, so a test
// can hold id bytes of a length that no digest has, such as six bytes or none.
std::unique_ptr<vaulder_object_unique_id> with_id(bool null, const bytes& id) {
  return read_object<vaulder_object_unique_id>(
      object_envelope(12, concat({boolean(null), clear_buffer(id)})));
}

TEST(ObjectUniqueIdTest, MakeHashesTheJoinedTextsAtTheLevel) {
  // One text is empty and one is UTF-8 with five bytes for three letters, so both kinds go through
  // make and the expected hash alike.
  const std::vector<std::string> texts = {"Quarterly report.doc", "", "\xC3\xA9t\xC3\xA9", "4096"};
  for (int32_t level = 0; level < 3; ++level) {
    vaulder_object_unique_id id;
    // The manager stays that of the level 0 office in each pass; the level argument alone selects
    // the hash.
    id.make(fixture_office::at_level(0).manager(), level, texts);
    records_testing::hash_input joined;
    for (const std::string& t : texts) joined.text(t);
    EXPECT_EQ(bytes_of(id.get_id()), joined.hash(level)) << level;
    EXPECT_FALSE(id.is_null());
    // The approximation: the XOR of the digest's little-endian words.
    const bytes digest = joined.hash(level);
    uint32_t expected = 0;
    // Steps by whole words and reads up to digest[i + 3], so the digest's length has to be
    // divisible by four.
    for (size_t i = 0; i < digest.size(); i += 4) {
      expected ^= static_cast<uint32_t>(digest[i]) | static_cast<uint32_t>(digest[i + 1]) << 8 |
                  static_cast<uint32_t>(digest[i + 2]) << 16 |
                  static_cast<uint32_t>(digest[i + 3]) << 24;
    }
    EXPECT_EQ(id.get_approximation(), expected);
  }
  // make leaves the null flag alone.
  vaulder_object_unique_id null_id;
  null_id.set_null();
  null_id.make(fixture_office::at_level(0).manager(), 0, texts);
  EXPECT_TRUE(null_id.is_null());
}

TEST(ObjectUniqueIdTest, ApproximationBytesAndCopies) {
  // Two words, 1 and 2: 1 ^ 2 = 3.
  EXPECT_EQ(with_id(false, {1, 0, 0, 0, 2, 0, 0, 0})->get_approximation(), 3u);
  // A single word comes back as it is and shows the byte order: 0x78, the first byte, is the
  // lowest.
  EXPECT_EQ(with_id(false, {0x78, 0x56, 0x34, 0x12})->get_approximation(), 0x12345678u);

  vaulder_object_unique_id fresh;
  EXPECT_EQ(write_object(fresh), object_envelope(12, concat({boolean(false), clear_buffer({})})));
  auto id = with_id(false, {9, 8, 7, 6});
  vaulder_object_unique_id copy;
  id->copy_to(copy);
  EXPECT_EQ(write_object(copy), write_object(*id));
  // Setting null also drops the id bytes: 9, 8, 7, 6 are gone from the expected form.
  copy.set_null();
  EXPECT_EQ(write_object(copy), object_envelope(12, concat({boolean(true), clear_buffer({})})));
}

TEST(ObjectUniqueIdDeathTest, AnIdWithoutWholeWordsHasNoApproximation) {
  constexpr char kFunction[] = "Function: vaulder_object_unique_id::get_approximation\n";
  // Six bytes are one whole word and two bytes over, which is refused rather than cut to the word.
  EXPECT_VAULDER_FATAL(static_cast<void>(with_id(false, {1, 2, 3, 4, 5, 6})->get_approximation()),
                       kFunction);
  // The null flag refuses even a whole word.
  EXPECT_VAULDER_FATAL(static_cast<void>(with_id(true, {1, 2, 3, 4})->get_approximation()),
                       kFunction);
  // An XOR over no words would give 0 and pass for a real value, so an empty id stops too.
  EXPECT_VAULDER_FATAL(static_cast<void>(with_id(false, {})->get_approximation()), kFunction);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
