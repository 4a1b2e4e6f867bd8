#include "engine/secure/protected_buffer.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

#include "engine/secure/clear_buffer.h"
#include "platform/memory_protection.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using Method = ProtectedBuffer::Method;

ClearBuffer counting(uint32_t n) {
  ClearBuffer b;
  b.SetSize(n);
  for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i + 1);
  return b;
}

TEST(ProtectedBuffer, TheSystemMethodIsChosenWhereGetrandomWorks) {
  ASSERT_EQ(platform::GetMemoryProtectionKeySource(),
            platform::MemoryProtectionKeySource::kSystemRandom);
  EXPECT_EQ(ProtectedBuffer().GetMethod(), Method::kMemoryProtection);
}

TEST(ProtectedBuffer, LayoutAndRoundTripForEveryMethod) {
  struct row {
    Method method;
    uint32_t size, pad;
  };
  const row rows[] = {
      {Method::kMemoryProtection, 16, 0},
      {Method::kMemoryProtection, 17, 15},
      {Method::kMemoryProtection, 1, 15},
      {Method::kFallback, 33, 15},
      {Method::kMask, 17, 0},
      {Method::kMask, 1000, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(r.method) << "/" << r.size);
    const ClearBuffer clear = counting(r.size);
    ProtectedBuffer p(r.method);
    p.Set(clear.GetData(), clear.GetSize());
    EXPECT_EQ(p.GetSize(), r.size);
    EXPECT_EQ(p.GetPad(), r.pad);
    // The stored form never shows the clear bytes. The mask method XORs every byte with one
    // mask byte, which is never 0. The protection methods change the whole padded region;
    // compared in full, since a 1-byte buffer alone equals its protected byte whenever the
    // keystream byte is 0, one time in 256.
    const uint8_t* stored = p.GetProtectedData();
    if (r.method == Method::kMask) {
      const uint8_t mask = stored[0] ^ clear.GetData()[0];
      EXPECT_NE(mask, 0);
      for (uint32_t i = 0; i < r.size; ++i) ASSERT_EQ(stored[i] ^ clear.GetData()[i], mask) << i;
    } else {
      std::vector<uint8_t> padded(clear.GetData(), clear.GetData() + r.size);
      padded.resize(r.size + r.pad, 0);
      EXPECT_NE(std::memcmp(stored, padded.data(), padded.size()), 0);
    }

    ClearBuffer first, second;
    p.GetClearBuffer(first);
    p.GetClearBuffer(second);
    EXPECT_TRUE(first == clear);
    EXPECT_TRUE(second == clear);

    ProtectedBuffer copy;
    copy = p;
    ClearBuffer from_copy;
    copy.GetClearBuffer(from_copy);
    EXPECT_TRUE(from_copy == clear);
  }
}

TEST(ProtectedBuffer, EmptyContents) {
  ProtectedBuffer p(ClearBuffer("x"));
  p.Set(nullptr, 0);
  EXPECT_EQ(p.GetSize(), 0u);
  ClearBuffer out("stale");
  p.GetClearBuffer(out);
  EXPECT_EQ(out.GetSize(), 0u);
}

TEST(ProtectedBuffer, ProtectionIsTheChaCha20Keystream) {
  // OpenSSL's ChaCha20 takes the 16-byte IV as the block counter (LE) then the nonce.
  uint8_t key[32], nonce[12], iv[16] = {};
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(3 * i + 1);
  for (int i = 0; i < 12; ++i) nonce[i] = static_cast<uint8_t>(0xA0 + i);
  iv[0] = 7;
  std::memcpy(iv + 4, nonce, 12);
  uint8_t data[150], expected[150];
  for (int i = 0; i < 150; ++i) data[i] = static_cast<uint8_t>(i * 7);
  int n = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_chacha20(), nullptr, key, iv), 1);
  ASSERT_EQ(EVP_EncryptUpdate(ctx, expected, &n, data, sizeof data), 1);
  EVP_CIPHER_CTX_free(ctx);
  platform::ChaCha20Xor(key, nonce, 7, data, sizeof data);
  EXPECT_EQ(std::memcmp(data, expected, sizeof data), 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
