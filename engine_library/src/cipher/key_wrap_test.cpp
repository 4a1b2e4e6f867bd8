/*
 * Checks the wrap against published vectors, OpenSSL's own AES wrap, and a reference loop built on
 * OpenSSL block operations for the lengths and the cipher that the first two do not cover. The
 * helpers wrap() and unwrap() set up a new WrapCipher for each call, so a round trip runs key
 * setup in both directions. Further tests flip bits, change the key or the integrity value, and
 * give init() types and lengths it must refuse. Random inputs come from fixed seeds, so a failure
 * repeats.
 */
#include "cipher/key_wrap.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <optional>
#include <random>

#include "quillon.h"
#include "testing/support/openssl_oracle.h"

namespace quillon::cipher {
namespace {
namespace VAULDER_UNITY_ID {

using namespace vaulder::test_support;

std::uint32_t aes_type(std::size_t key_length) {
  return key_length == 16 ? kWrapTypeAes128 : key_length == 24 ? kWrapTypeAes192 : kWrapTypeAes256;
}

Bytes wrap(std::uint32_t type, const Bytes& key, const Bytes& data, const std::uint8_t* iv) {
  WrapCipher cipher;
  EXPECT_EQ(cipher.init(type, key.data(), key.size(), false), QN_OK);
  // The first eight bytes are room for A, which wrap_blocks() fills in; data must be a whole
  // number of 8-byte blocks, or the division below drops the tail.
  Bytes buffer(8 + data.size());
  std::copy(data.begin(), data.end(), buffer.begin() + 8);
  wrap_blocks(cipher, iv, buffer.data(), data.size() / 8);
  cipher.wipe();
  return buffer;
}

// The data, or nothing when the integrity check fails.
std::optional<Bytes> unwrap(std::uint32_t type, const Bytes& key, const Bytes& wrapped,
                            const std::uint8_t* iv) {
  WrapCipher cipher;
  EXPECT_EQ(cipher.init(type, key.data(), key.size(), true), QN_OK);
  Bytes buffer = wrapped;
  // One of the 8-byte blocks is A, hence the minus one: 24 wrapped bytes hold two data blocks.
  if (!unwrap_blocks(cipher, iv, buffer.data(), wrapped.size() / 8 - 1)) return std::nullopt;
  return Bytes(buffer.begin() + 8, buffer.end());
}

struct Rfc3394Case {
  const char* kek;
  const char* data;
  const char* wrapped;
};

// RFC 3394 section 4.
const Rfc3394Case kRfc3394[] = {
    {"000102030405060708090A0B0C0D0E0F", "00112233445566778899AABBCCDDEEFF",
     "1FA68B0A8112B447 AEF34BD8FB5A7B82 9D3E862371D2CFE5"},
    {"000102030405060708090A0B0C0D0E0F1011121314151617", "00112233445566778899AABBCCDDEEFF",
     "96778B25AE6CA435 F92B5B97C050AED2 468AB8A17AD84E5D"},
    {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
     "00112233445566778899AABBCCDDEEFF", "64E8C3F9CE0F5BA2 63E9777905818A2A 93C8191E7D6E8AE7"},
    {"000102030405060708090A0B0C0D0E0F1011121314151617",
     "00112233445566778899AABBCCDDEEFF0001020304050607",
     "031D33264E15D332 68F24EC260743EDC E1C6C7DDEE725A93 6BA814915C6762D2"},
    {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
     "00112233445566778899AABBCCDDEEFF0001020304050607",
     "A8F9BC1612C68B3F F6E6F4FBE30E71E4 769C8B80A32CB895 8CD5D17D6B254DA1"},
    {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
     "00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F",
     "28C9F404C4B810F4 CBCCB35CFB87F826 3F5786E2D80ED326 CBC7F0E71A99F43B FB988B9B7A02DD21"},
};

TEST(KeyWrapTest, Rfc3394Vectors) {
  for (const auto& c : kRfc3394) {
    SCOPED_TRACE(c.wrapped);
    const Bytes kek = from_hex(c.kek), data = from_hex(c.data);
    const Bytes wrapped = wrap(aes_type(kek.size()), kek, data, nullptr);
    EXPECT_EQ(to_hex(wrapped), to_hex(from_hex(c.wrapped)));
    const auto back = unwrap(aes_type(kek.size()), kek, wrapped, nullptr);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, data);
  }
}

Bytes openssl_aes_wrap(const Bytes& kek, const Bytes& data, const std::uint8_t* iv) {
  const EVP_CIPHER* type = kek.size() == 16   ? EVP_aes_128_wrap()
                           : kek.size() == 24 ? EVP_aes_192_wrap()
                                              : EVP_aes_256_wrap();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // OpenSSL expects wrap modes to be enabled by this flag, so it is set before the init call.
  EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
  EXPECT_EQ(EVP_EncryptInit_ex(ctx, type, nullptr, kek.data(), iv), 1);
  Bytes out(data.size() + 16);
  int len = 0;
  EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &len, data.data(), static_cast<int>(data.size())),
            1);
  out.resize(static_cast<std::size_t>(len));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

// Up to 42 blocks the counter never passes 255, and the wrap is RFC 3394's.
TEST(KeyWrapTest, MatchesOpenSslAesWrapUpTo42Blocks) {
  std::mt19937 rng(3394);
  const Bytes iv = from_hex("0123456789abcdef");
  // OpenSSL's wrap takes no fewer than two data blocks, so n starts at 2; at n = 42 the counter
  // ends at 252.
  for (std::size_t n = 2; n <= 42; ++n) {
    // The key size cycles with n: 32 bytes for n = 2, 16 for n = 3, 24 for n = 4.
    const std::size_t key_length = 16 + 8 * (n % 3);
    const Bytes kek = random_bytes(rng, key_length), data = random_bytes(rng, 8 * n);
    // Odd n uses the custom integrity value and even n the default; over six lengths each key size
    // meets both.
    const std::uint8_t* integrity = n % 2 ? iv.data() : nullptr;
    const Bytes wrapped = wrap(aes_type(key_length), kek, data, integrity);
    EXPECT_EQ(to_hex(wrapped), to_hex(openssl_aes_wrap(kek, data, integrity))) << n;
    EXPECT_EQ(unwrap(aes_type(key_length), kek, wrapped, integrity), data) << n;
  }
}

// The wrap loop as written in the shifting-register form, over OpenSSL block operations:
// B = E(A | R1); A = MSB(B) with last byte ^ (t mod 256); R1..Rn-1 = R2..Rn; Rn = LSB(B).
Bytes reference_wrap(std::uint32_t type, const Bytes& key, const Bytes& data) {
  const std::size_t n = data.size() / 8;
  const bool tdes = type == kWrapTypeTdes;
  const EVP_CIPHER* cipher = tdes               ? EVP_des_ede3_cbc()
                             : key.size() == 16 ? EVP_aes_128_ecb()
                             : key.size() == 24 ? EVP_aes_192_ecb()
                                                : EVP_aes_256_ecb();
  const Bytes iv = tdes ? Bytes(8, 0) : Bytes();
  Bytes a(8, 0xA6), r = data;
  for (std::size_t t = 1; t <= 6 * n; ++t) {
    Bytes in = a;
    in.insert(in.end(), r.begin(), r.begin() + 8);
    const Bytes b = openssl_crypt(cipher, true, key, iv, in);
    a.assign(b.begin(), b.begin() + 8);
    a[7] ^= static_cast<std::uint8_t>(t & 0xFF);
    // Dropping the head and appending the new block rotates the register, so the block for the
    // next step is in front. After n steps, and so after all 6n, the blocks are back in order and
    // can follow A directly.
    r.erase(r.begin(), r.begin() + 8);
    r.insert(r.end(), b.begin() + 8, b.end());
  }
  a.insert(a.end(), r.begin(), r.end());
  return a;
}

TEST(KeyWrapTest, LongInputsAndTdesMatchTheReferenceLoop) {
  std::mt19937 rng(43);
  struct Case {
    std::uint32_t type;
    std::size_t key_length;
    std::size_t blocks;
  };
  // 43 AES blocks take 258 steps, just past what one byte can count, and 90 take 540, past it
  // twice. The TDES rows cover a single block, a short input and a run of 270 steps.
  const Case cases[] = {{kWrapTypeAes128, 16, 43}, {kWrapTypeAes256, 32, 50},
                        {kWrapTypeAes192, 24, 90}, {kWrapTypeTdes, 24, 1},
                        {kWrapTypeTdes, 24, 5},    {kWrapTypeTdes, 24, 45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << "/" << c.blocks);
    const Bytes key = random_bytes(rng, c.key_length), data = random_bytes(rng, 8 * c.blocks);
    const Bytes wrapped = wrap(c.type, key, data, nullptr);
    EXPECT_EQ(to_hex(wrapped), to_hex(reference_wrap(c.type, key, data)));
    EXPECT_EQ(unwrap(c.type, key, wrapped, nullptr), data);
    if (c.type != kWrapTypeTdes) {
      // Past step 255 the counter's high bits are not applied: no longer RFC 3394.
      EXPECT_NE(wrapped, openssl_aes_wrap(key, data, nullptr));
    }
  }
}

TEST(KeyWrapTest, TamperedOrWrongKeyFailsTheIntegrityCheck) {
  std::mt19937 rng(26);
  for (const std::uint32_t type : {kWrapTypeTdes, kWrapTypeAes128, kWrapTypeAes256}) {
    const std::size_t key_length = type == kWrapTypeAes128 ? 16 : type == kWrapTypeTdes ? 24 : 32;
    const Bytes key = random_bytes(rng, key_length), data = random_bytes(rng, 24);
    const Bytes wrapped = wrap(type, key, data, nullptr);
    // With TDES in CBC mode the first half of E(A | R) depends on A alone, so the integrity
    // block of that form never covers the data blocks: only A and the key are checked.
    const std::size_t checked = type == kWrapTypeTdes ? 8 : wrapped.size();
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
      Bytes tampered = wrapped;
      tampered[i] ^= static_cast<std::uint8_t>(1u << (i % 8));
      // For TDES a flip from byte 8 on still passes the check, and unwrap() returns altered data.
      EXPECT_EQ(unwrap(type, key, tampered, nullptr).has_value(), i >= checked)
          << type << " byte " << i;
    }
    Bytes wrong_key = key;
    // The top bit is flipped because DES ignores the lowest bit of each key byte: with 0x01 the
    // TDES key would act unchanged and the unwrap would succeed.
    wrong_key[0] ^= 0x80;
    EXPECT_FALSE(unwrap(type, wrong_key, wrapped, nullptr).has_value()) << type;
    // This differs from the default only in the last bit, so a comparison that left out the last
    // byte would be caught.
    const Bytes other_iv = from_hex("a6a6a6a6a6a6a6a7");
    EXPECT_FALSE(unwrap(type, key, wrapped, other_iv.data()).has_value()) << type;
  }
}

TEST(KeyWrapTest, CipherRefusesTypesAndKeyLengths) {
  const Bytes key(32, 7);
  struct Case {
    std::uint32_t type;
    std::size_t key_length;
    std::int32_t status;
  };
  // Type 48 is 16 + 32: types are matched whole, not as bit flags. A bad TDES length gives
  // QN_BAD_ARGUMENT, while a bad AES length has its own status; the last two rows show that an AES
  // key need not match the size its type names.
  const Case cases[] = {
      {48, 16, QN_BAD_ARGUMENT},
      {0, 16, QN_BAD_ARGUMENT},
      {kWrapTypeTdes, 16, QN_BAD_ARGUMENT},
      {kWrapTypeTdes, 32, QN_BAD_ARGUMENT},
      {kWrapTypeTdes, 24, QN_OK},
      {kWrapTypeAes128, 20, QN_WRAP_BAD_KEY_LENGTH},
      {kWrapTypeAes256, 8, QN_WRAP_BAD_KEY_LENGTH},
      {kWrapTypeAes128, 32, QN_OK},
      {kWrapTypeAes256, 16, QN_OK},
  };
  for (const auto& c : cases) {
    // Encryption and decryption build AES keys through different calls, so both must refuse the
    // same lengths.
    for (const bool decrypt : {false, true}) {
      WrapCipher cipher;
      EXPECT_EQ(cipher.init(c.type, key.data(), c.key_length, decrypt), c.status)
          << c.type << "/" << c.key_length;
    }
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::cipher
