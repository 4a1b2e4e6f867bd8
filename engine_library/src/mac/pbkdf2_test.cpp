/*
 * Checks pbkdf2() against published vectors and against a second derivation built on OpenSSL, both
 * shifted by one because the function runs one HMAC more per block than its iteration argument
 * says. derive() and reference() take the same arguments, so their outputs compare directly as
 * hex. Two more tests cover the refusal of an unknown hash id and the number of yield calls.
 */
#include "mac/pbkdf2.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>

#include "testing/support/openssl_oracle.h"

namespace quillon::mac {
namespace {
namespace VAULDER_UNITY_ID {

using namespace vaulder::test_support;

Bytes derive(std::uint32_t hash_id, const Bytes& password, const Bytes& salt,
             std::uint32_t iterations, std::size_t length) {
  // pbkdf2() writes its block counter behind the salt, so it gets a copy with 4 more bytes, while
  // the salt length passed stays that of the salt alone.
  Bytes salt_buffer = salt;
  salt_buffer.resize(salt.size() + 4);
  Bytes out(length);
  EXPECT_TRUE(pbkdf2(hash_id, password.data(), password.size(), salt_buffer.data(), salt.size(),
                     iterations, out.data(), out.size()));
  return out;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// RFC 6070 test cases 1, 3 and 5: the listed value for c iterations is this function's
// output for c - 1.
TEST(Pbkdf2Test, Rfc6070WithOneIterationLess) {
  EXPECT_EQ(to_hex(derive(2, text("password"), text("salt"), 1, 20)),
            "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
  EXPECT_EQ(to_hex(derive(2, text("password"), text("salt"), 4095, 20)),
            "4b007901b765489abead49d926f721d065a429c1");
  // 25 bytes take a whole 20-byte SHA-1 block and 5 bytes of the next, so block counter 2 is
  // covered as well.
  EXPECT_EQ(to_hex(derive(2, text("passwordPASSWORDpassword"),
                          text("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4095, 25)),
            "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
}

TEST(Pbkdf2Test, RefusesUnknownHashIds) {
  // The 0xEE filling makes a write to out visible: a refused call has to leave all 20 bytes as
  // they were.
  Bytes salt(8), out(20, 0xEE);
  EXPECT_FALSE(pbkdf2(5, nullptr, 0, salt.data(), 4, 1, out.data(), out.size()));
  EXPECT_EQ(out, Bytes(20, 0xEE));
}

// The same derivation built from OpenSSL: its own PBKDF2 with c + 1 iterations where the
// HMAC is RFC 2104's (MD5, SHA-1, SHA-256), and the RFC 8018 loop over the composed 64-byte
// pad HMAC for SHA-384 and SHA-512.
Bytes reference(std::uint32_t id, const Bytes& password, const Bytes& salt, std::uint32_t c,
                std::size_t length) {
  Bytes out(length);
  if (id == 1 || id == 2 || id == 4) {
    PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                      static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                      static_cast<int>(c + 1), openssl_digest(id), static_cast<int>(length),
                      out.data());
    return out;
  }
  out.clear();
  for (std::uint32_t block = 1; out.size() < length; ++block) {
    Bytes message = salt;
    // Appends the block number most significant byte first: block 1 adds 00 00 00 01.
    for (int shift = 24; shift >= 0; shift -= 8) {
      message.push_back(static_cast<std::uint8_t>(block >> shift));
    }
    Bytes u = openssl_hmac64(id, password, message), t = u;
    for (std::uint32_t j = 0; j < c; ++j) {
      u = openssl_hmac64(id, password, u);
      for (std::size_t k = 0; k < t.size(); ++k) t[k] ^= u[k];
    }
    // Cuts the last block to what is still wanted: 150 bytes of SHA-512 come as 64, 64 and 22.
    t.resize(std::min(t.size(), length - out.size()));
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

TEST(Pbkdf2Test, MatchesOpenSslWithOneIterationMore) {
  std::mt19937 rng(8018);
  for (const std::uint32_t id : {1u, 2u, 3u, 4u, 8u}) {
    for (int round = 0; round < 6; ++round) {
      // Round 0 forces an empty password, and round 1 below an empty salt.
      const Bytes password = random_bytes(rng, round == 0 ? 0 : rng() % 100);
      const Bytes salt = random_bytes(rng, round == 1 ? 0 : rng() % 40);
      const std::uint32_t c = 1 + rng() % 20;
      // 33 bytes: a whole SHA-1 block and one cut to 13 bytes.
      const std::size_t length = round == 2 ? 33 : 1 + rng() % 150;
      SCOPED_TRACE(::testing::Message() << "id " << id << " round " << round);
      EXPECT_EQ(to_hex(derive(id, password, salt, c, length)),
                to_hex(reference(id, password, salt, c, length)));
    }
  }
}

TEST(Pbkdf2Test, YieldsOncePerIteration) {
  int calls = 0;
  // 45 bytes need blocks of 20, 20 and 5. The first HMAC of a block does not yield, so each block
  // counts 7 calls, not 8.
  Bytes salt(4 + 4), out(45);
  ASSERT_TRUE(pbkdf2(
      2, nullptr, 0, salt.data(), 4, 7, out.data(), out.size(),
      [](void* context) { ++*static_cast<int*>(context); }, &calls));
  EXPECT_EQ(calls, 3 * 7);  // three SHA-1 blocks
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::mac
