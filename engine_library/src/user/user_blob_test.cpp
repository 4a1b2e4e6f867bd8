// The user blob codec against an OpenSSL-made oracle, and its refusal of blobs whose fields
// do not fit the bytes given.
#include "user/user_blob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillon.h"
#include "testing/support/hex.h"
#include "user/blob_test_util.h"

namespace {
namespace VAULDER_UNITY_ID {

using vaulder::test_support::to_hex;
using namespace quillon::user;
using namespace quillon::user::testing;

// The tests derive the blob key from the passphrase followed directly by the user id, with no
// separator.
const std::string kPassphrase = "correct horse battery";
const std::string kUserId = "alice@example.org";

// Values step by 7 modulo 256, so counting(3, 40) is 40, 47, 54. As 7 is odd, no value repeats
// within 256 bytes, and a field read from a shifted position shows up as a mismatch.
Bytes counting(std::size_t n, std::uint8_t start) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(start + 7 * i);
  return b;
}

// ECC (K-283: L = 36) inner record with the given seed length.
Bytes ecc_inner(std::size_t seed_length) {
  // The record takes 2 + 36 + 72 + 1 = 111 bytes plus the seed, so 143 with a 32-byte seed.
  Bytes inner = {120, 'U'};
  const Bytes priv = counting(36, 1);
  const Bytes pub = counting(72, 2);
  const Bytes seed = counting(seed_length, 3);
  inner.insert(inner.end(), priv.begin(), priv.end());
  inner.insert(inner.end(), pub.begin(), pub.end());
  inner.push_back(static_cast<std::uint8_t>(seed_length));
  inner.insert(inner.end(), seed.begin(), seed.end());
  return inner;
}

// RSA-512 (method 200) inner record: u16 L1, key bytes, u16 L2 = 70, public part.
Bytes rsa_inner() {
  // A key of 300 bytes needs both bytes of L1, stored as 44 and 1, so a reader that used just one
  // of them would fail.
  const Bytes priv = counting(300, 5);
  Bytes inner = {200, 'S', static_cast<std::uint8_t>(priv.size()),
                 static_cast<std::uint8_t>(priv.size() >> 8)};
  inner.insert(inner.end(), priv.begin(), priv.end());
  // L2 counts the 4 exponent bytes, the 2 length bytes and the 64 modulus bytes, but not itself:
  // 70.
  Bytes pub = {70, 0, 1, 0, 1, 0, 64, 0};  // L2, exponent 65537, modulus length 64
  const Bytes modulus = counting(64, 9);
  pub.insert(pub.end(), modulus.begin(), modulus.end());
  inner.insert(inner.end(), pub.begin(), pub.end());
  inner.push_back(20);
  const Bytes seed = counting(20, 11);
  inner.insert(inner.end(), seed.begin(), seed.end());
  return inner;
}

// One row of the format table. The salt lengths used there include both ends of the one-byte
// range, 0 and 255.
struct Format {
  std::uint8_t size_code;
  std::uint8_t hash_id;
  std::size_t salt_length;
  bool rsa;
};

// Every wrap type and hash id; the RSA record is long enough (over 42 blocks) for the
// wrap's counter to pass 255.
const Format kFormats[] = {
    {0x20, 4, 32, false},  {0x40, 3, 16, false}, {0x80, 2, 0, false},
    {0x10, 8, 255, false}, {0x80, 1, 32, true},  {0x10, 4, 8, true},
};

// The RSA record of 397 bytes pads to 400, or 50 blocks, and six wrap steps per block bring the
// counter to 300. The ECC record pads to 18 blocks and stops at 108.
Bytes inner_for(const Format& f) { return f.rsa ? rsa_inner() : ecc_inner(32); }

TEST(UserBlob, OracleBlobsOpenAndParse) {
  for (const Format& f : kFormats) {
    const Bytes salt = counting(f.salt_length, 40);
    const Bytes inner = inner_for(f);
    const Bytes blob = compose_blob(kPassphrase, kUserId, f.size_code, f.hash_id, salt, inner);
    BlobHeader header{};
    ASSERT_EQ(parse_blob_header(blob.data(), blob.size(), &header), QN_OK);
    EXPECT_EQ(header.size_code, f.size_code);
    EXPECT_EQ(header.hash_id, f.hash_id);
    EXPECT_EQ(Bytes(header.salt, header.salt + header.salt_length), salt);
    // 32 bytes are derived for every format, and the shorter wrap keys use just the front of them,
    // 16 bytes for size code 0x20.
    Bytes key = openssl_pbkdf2_plus_one(f.hash_id, bytes_of(kPassphrase + kUserId), salt, 1024, 32);
    Bytes work(header.wrapped_length);
    std::size_t inner_length = 0;
    ASSERT_EQ(open_blob(header, key.data(), work.data(), &inner_length), QN_OK);
    ASSERT_EQ(to_hex(work.data(), inner_length), to_hex(inner));
    InnerRecord record{};
    ASSERT_EQ(parse_inner_record(work.data(), inner_length, &record), QN_OK);
    EXPECT_EQ(record.method_id, inner[0]);
    EXPECT_EQ(record.role, inner[1]);
    EXPECT_EQ(record.private_length, f.rsa ? 300u : 36u);
    // Both families come to 72 by different sums: two 36-byte coordinates for ECC, and the u16
    // plus 70 bytes for RSA.
    EXPECT_EQ(record.public_field_length, f.rsa ? 72u : 72u);
    EXPECT_EQ(record.seed_length, f.rsa ? 20u : 32u);

    // Byte 0 is part of the key at every wrap size. DES ignores the lowest bit of each key byte,
    // so flipping that one would leave the TDES blobs opening as before. The second open reuses
    // work, so the record's pointers are not to be read after it.
    key[0] ^= 0x80;  // not a DES parity bit
    EXPECT_EQ(open_blob(header, key.data(), work.data(), &inner_length),
              QN_UNWRAP_INTEGRITY_MISMATCH);
  }
}

// The opposite direction to the test above: sealing is checked by the oracle, so a mistake shared
// by seal_blob and open_blob cannot hide in a round trip.
TEST(UserBlob, SealedBlobsOpenWithTheOracle) {
  for (const Format& f : kFormats) {
    const Bytes salt = counting(f.salt_length, 50);
    const Bytes inner = inner_for(f);
    const Bytes key =
        openssl_pbkdf2_plus_one(f.hash_id, bytes_of(kPassphrase + kUserId), salt, 1024, 32);
    // Sized exactly by blob_length, so a length that disagrees with what seal_blob writes shows up
    // here as well.
    Bytes blob(blob_length(salt.size(), inner.size()));
    ASSERT_EQ(seal_blob(f.size_code, f.hash_id, salt.data(), salt.size(), key.data(), inner.data(),
                        inner.size(), blob.data()),
              QN_OK);
    const auto opened = decompose_blob(kPassphrase, kUserId, blob);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->size_code, f.size_code);
    EXPECT_EQ(opened->hash_id, f.hash_id);
    EXPECT_EQ(opened->salt, salt);
    EXPECT_EQ(to_hex(opened->inner), to_hex(inner));
  }
}

TEST(UserBlob, InnerRecordWrittenAsParsed) {
  // Seeds of 0 and 255 bytes are the ends of what the one-byte length can hold.
  for (const Bytes& inner : {ecc_inner(0), ecc_inner(255), rsa_inner()}) {
    InnerRecord r{};
    ASSERT_EQ(parse_inner_record(inner.data(), inner.size(), &r), QN_OK);
    // Asserted before writing, because the output buffer is sized from inner and not from the
    // computed length.
    ASSERT_EQ(inner_record_length(r), inner.size());
    Bytes out(inner.size());
    write_inner_record(r, out.data());
    EXPECT_EQ(out, inner);
  }
}

TEST(UserBlob, RefusesFieldsBeyondTheBytesGiven) {
  // Every proper prefix of a valid blob or record is refused (ASan would catch a read past
  // the end of each exactly sized copy).
  const Bytes salt = counting(32, 60);
  const Bytes blob = compose_blob(kPassphrase, kUserId, 0x80, 4, salt, ecc_inner(32));
  const Bytes key = openssl_pbkdf2_plus_one(4, bytes_of(kPassphrase + kUserId), salt, 1024, 32);
  // The full blob has 2 + 32 + 152 = 186 bytes. Prefixes of 50, 58 and so on up to 178 bytes keep
  // at least two whole wrapped blocks and pass the header parse; the others fail it, including 34
  // and 42, which leave no block or just one.
  for (std::size_t n = 0; n < blob.size(); ++n) {
    const Bytes cut(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(n));
    BlobHeader header{};
    const std::int32_t status = parse_blob_header(cut.data(), cut.size(), &header);
    if (status == QN_OK) {
      // Whole blocks still parse; the wrap's integrity check refuses them.
      Bytes work(header.wrapped_length);
      std::size_t inner_length = 0;
      EXPECT_EQ(open_blob(header, key.data(), work.data(), &inner_length),
                QN_UNWRAP_INTEGRITY_MISMATCH)
          << n;
    } else {
      EXPECT_EQ(status, QN_BAD_ARGUMENT) << n;
    }
  }
  for (const Bytes& inner : {ecc_inner(32), rsa_inner()}) {
    // Cutting even the last byte leaves the seed shorter than its length byte says. The method
    // byte stays valid in every non-empty prefix, so the status is never QN_UNKNOWN_METHOD.
    for (std::size_t n = 0; n < inner.size(); ++n) {
      const Bytes cut(inner.begin(), inner.begin() + static_cast<std::ptrdiff_t>(n));
      InnerRecord r{};
      EXPECT_EQ(parse_inner_record(cut.data(), cut.size(), &r), QN_BAD_ARGUMENT) << n;
    }
    Bytes longer = inner;
    // One byte after the seed must be refused too, even though every field fits.
    longer.push_back(0);
    InnerRecord r{};
    EXPECT_EQ(parse_inner_record(longer.data(), longer.size(), &r), QN_BAD_ARGUMENT);
  }
}

TEST(UserBlob, RefusesInconsistentFields) {
  // The blob member holds an inner record in the first loop and a whole blob in the second.
  struct Case {
    const char* name;
    Bytes blob;
    std::int32_t status;
  };
  Bytes wrong_l2 = rsa_inner();
  // Index 304 follows method, role, L1 and the 300 key bytes, and is the low byte of L2. The seed
  // bytes behind it would satisfy a take of 71, so only the comparison with the method's size
  // refuses it.
  wrong_l2[4 + 300] = 71;
  Bytes wrong_modulus_length = rsa_inner();
  // Index 310 lies past L2 and the exponent, at the low byte of the modulus length; 63 no longer
  // equals 70 - 6.
  wrong_modulus_length[4 + 300 + 2 + 4] = 63;
  Bytes unknown_method = ecc_inner(8);
  // The family is looked up before any key field is read, so the status names the method and not a
  // bad length.
  unknown_method[0] = 102;
  for (const auto& [name, inner, status] :
       {Case{"public part not the method's size", wrong_l2, QN_BAD_ARGUMENT},
        Case{"modulus length field", wrong_modulus_length, QN_BAD_ARGUMENT},
        Case{"unknown method", unknown_method, QN_UNKNOWN_METHOD}}) {
    InnerRecord r{};
    EXPECT_EQ(parse_inner_record(inner.data(), inner.size(), &r), status) << name;
  }
  const Bytes salt = counting(16, 1);
  // The first row has no salt and 16 wrapped bytes, so its size code is all that is wrong. The
  // second claims 200 salt bytes with 3 present, and the last holds a whole block but only one.
  for (const auto& [name, blob, status] : {
           Case{"size code 0x30",
                {0x34, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                QN_BAD_ARGUMENT},
           Case{"salt longer than the blob", {0x84, 200, 1, 2, 3}, QN_BAD_ARGUMENT},
           Case{"wrapped part of 12 bytes", Bytes(2 + 12, 0x80), QN_BAD_ARGUMENT},
           Case{"wrapped part of one block", {0x80, 0, 1, 2, 3, 4, 5, 6, 7, 8}, QN_BAD_ARGUMENT},
       }) {
    BlobHeader header{};
    EXPECT_EQ(parse_blob_header(blob.data(), blob.size(), &header), status) << name;
  }
}

TEST(UserBlob, SealRefusesWhatCouldNotBeOpenedAgain) {
  // A length of 256 would be stored in the one-byte field as 0, and the salt would then be read as
  // wrapped data.
  const Bytes salt(256, 1);
  const Bytes key(32, 2);
  const Bytes inner = ecc_inner(4);
  Bytes out(blob_length(salt.size(), inner.size()));
  EXPECT_EQ(seal_blob(0x80, 4, salt.data(), salt.size(), key.data(), inner.data(), inner.size(),
                      out.data()),
            QN_BAD_ARGUMENT);
  // The salt length is now a valid 16, so the refusal can come only from the size code.
  EXPECT_EQ(seal_blob(0x30, 4, salt.data(), 16, key.data(), inner.data(), inner.size(), out.data()),
            QN_BAD_ARGUMENT);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
