// Method and hash id lookups, the blob header split and the byte-order helpers.
#include "core/method_tables.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/byte_order.h"
#include "quillon.h"

namespace quillon::core {
namespace {

// Ids and sizes are literals rather than the QN_METHOD names, so a renumbered id or a changed
// table row fails here.
TEST(MethodTablesTest, FamiliesAndSizes) {
  struct Ecc {
    std::uint32_t id, l;
  };
  // L = (field bits + 7) / 8 for the FIPS 186-2 curves.
  const Ecc ecc[] = {{100, 21}, {101, 21}, {105, 24}, {110, 30}, {111, 30},
                     {115, 28}, {120, 36}, {121, 36}, {125, 32}, {130, 52},
                     {131, 52}, {135, 48}, {140, 72}, {141, 72}, {145, 66}};
  for (const Ecc& e : ecc) {
    EXPECT_EQ(method_family(e.id), kFamilyEcc) << e.id;
    std::uint32_t l = 0, p = 0;
    EXPECT_EQ(ecc_key_lengths(e.id, &l, &p), QN_OK);
    EXPECT_EQ(l, e.l) << e.id;
    EXPECT_EQ(p, 2 * e.l) << e.id;
    EXPECT_EQ(public_key_part_length(e.id), 2 * e.l);
    EXPECT_TRUE(method_has_setup(e.id));
    // An id of the other family is refused, not converted; the RSA loop below checks the same the
    // other way round.
    EXPECT_EQ(rsa_modulus_bits(e.id, &l), QN_UNKNOWN_METHOD);
  }
  // Columns are id, modulus bits and public key part, which is bits / 8 + 6: 1024 / 8 + 6 = 134.
  const std::uint32_t rsa[][3] = {{200, 512, 70},   {205, 768, 102},  {210, 1024, 134},
                                  {215, 1536, 198}, {220, 2048, 262}, {225, 4096, 518}};
  for (const auto& r : rsa) {
    EXPECT_EQ(method_family(r[0]), kFamilyRsa);
    std::uint32_t bits = 0;
    EXPECT_EQ(rsa_modulus_bits(r[0], &bits), QN_OK);
    EXPECT_EQ(bits, r[1]);
    EXPECT_EQ(public_key_part_length(r[0]), r[2]);
    EXPECT_EQ(method_has_setup(r[0]), r[0] != 205 && r[0] != 215);
    std::uint32_t l = 0, p = 0;
    EXPECT_EQ(ecc_key_lengths(r[0], &l, &p), QN_UNKNOWN_METHOD);
  }
  // Covers both the edges of the id ranges (99, 146, 199, 226) and gaps inside them (102, 201).
  for (std::uint32_t unknown : {0u, 99u, 102u, 146u, 199u, 201u, 226u, 300u}) {
    EXPECT_EQ(method_family(unknown), QN_UNKNOWN_METHOD) << unknown;
    EXPECT_EQ(working_precision_words(unknown), 0u);
  }
  EXPECT_EQ(working_precision_words(140), 29u);
  EXPECT_EQ(working_precision_words(225), 152u);
}

TEST(MethodTablesTest, MissingOutputPlaceWritesNothing) {
  std::uint32_t l = 5;
  // l keeps its 5 although its own pointer is valid, since the missing second output suppresses
  // both writes.
  EXPECT_EQ(ecc_key_lengths(120, &l, nullptr), QN_OK);
  EXPECT_EQ(l, 5u);
  EXPECT_EQ(ecc_key_lengths(120, nullptr, nullptr), QN_OK);
  EXPECT_EQ(ecc_key_lengths(102, nullptr, nullptr), QN_UNKNOWN_METHOD);
}

TEST(MethodTablesTest, HashLengths) {
  // Columns are hash id, digest length and block length, in bytes.
  const std::uint32_t known[][3] = {
      {1, 16, 64}, {2, 20, 64}, {3, 64, 128}, {4, 32, 64}, {8, 48, 128}};
  for (const auto& k : known) {
    std::uint32_t block = 0;
    EXPECT_EQ(hash_digest_length(k[0], &block), k[1]);
    EXPECT_EQ(block, k[2]);
    EXPECT_EQ(hash_digest_length(k[0]), k[1]);
  }
  for (std::uint32_t unknown : {0u, 5u, 6u, 7u, 9u, 16u}) {
    // Starts at 9 so that the 0 expected below can only come from the function.
    std::uint32_t block = 9;
    EXPECT_EQ(hash_digest_length(unknown, &block), 0u);
    EXPECT_EQ(block, 0u);
  }
}

TEST(MethodTablesTest, KeyLengthsByType) {
  // Types match as whole values, not as bit flags: 48 is 16 + 32 and 120 is 64 + 32 + 16 + 8, yet
  // both give 0.
  const std::pair<std::uint32_t, std::uint32_t> table[] = {{16, 24}, {32, 16}, {64, 24}, {128, 32},
                                                           {0, 0},   {48, 0},  {120, 0}, {256, 0}};
  for (const auto& [type, length] : table) EXPECT_EQ(key_length(type), length) << type;
}

TEST(MethodTablesTest, BlobHeaderAndByteOrder) {
  // 0x82 splits into 0x80, the code of a 32-byte AES-256 key, and 0x02, the id of SHA-1.
  EXPECT_EQ(blob_wrap_size_code(0x82), 0x80);
  EXPECT_EQ(blob_hash_id(0x82), 0x02);
  EXPECT_EQ(blob_header(0x20, 0x02), 0x22);
  std::uint8_t b[4];
  store_le32(b, 0x11223344u);
  // Little-endian order puts the lowest byte of 0x11223344 first; the big-endian case below starts
  // with the highest.
  EXPECT_EQ(b[0], 0x44);
  EXPECT_EQ(b[3], 0x11);
  EXPECT_EQ(load_le32(b), 0x11223344u);
  store_le16(b, 0xA1B2);
  EXPECT_EQ(b[0], 0xB2);
  EXPECT_EQ(load_le16(b), 0xA1B2);
  store_be32(b, 0x01020304u);
  EXPECT_EQ(b[0], 0x01);
  EXPECT_EQ(load_be32(b), 0x01020304u);
}

}  // namespace
}  // namespace quillon::core
