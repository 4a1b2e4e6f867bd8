// Bulk AES, HMAC and hash contexts of the crypto manager on the engine library (their results
// are checked against OpenSSL in crypto_manager_engine_test.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/testing/library_manager_test.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using manager = vaulder_crypto_manager;
using aes_ref = manager::reference<manager::aes_context_data>;
using hmac_ref = manager::reference<manager::hmac_context_data>;
using hash_ref = manager::reference<manager::hash_context_data>;

// Drives the manager's AES, HMAC and hash contexts and checks that results do not depend on how
// the input is cut, that misuse ends the process, and that releasing contexts finishes them in the
// engine. The fixture adds one helper that runs a buffer through a fresh AES context in given
// chunk sizes; everything else goes straight to the manager `m_`. The last test reads the engine
// calls that the base fixture's recorder collects in `record_`.
class CryptoManagerBulkTest : public recording_quillon::library_manager_test {
 protected:
  // Decrypts too, when `encrypt` is false. The chunk sizes must not add up to more than
  // plain.size(), since both buffers are indexed by the running offset; bytes left uncovered would
  // stay zero in the result.
  std::vector<uint8_t> Encrypt(const sym_ref& key, const ClearBuffer& iv,
                               const std::vector<uint8_t>& plain,
                               const std::vector<uint32_t>& chunks, bool encrypt = true) {
    aes_ref context;
    if (encrypt) {
      m_.initialize_aes_encrypt(key, iv, context);
    } else {
      m_.initialize_aes_decrypt(key, iv, context);
    }
    std::vector<uint8_t> out(plain.size());
    uint32_t at = 0;
    for (uint32_t n : chunks) {
      if (encrypt) {
        m_.encrypt_aes_chunk(context, plain.data() + at, n, out.data() + at);
      } else {
        m_.decrypt_aes_chunk(context, plain.data() + at, n, out.data() + at);
      }
      at += n;
    }
    return out;
  }
};

TEST_F(CryptoManagerBulkTest, AesChunksContinueTheChain) {
  const sym_ref key = Key(0);
  ClearBuffer iv;
  m_.make_iv(iv);
  std::vector<uint8_t> plain(64);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> whole = Encrypt(key, iv, plain, {64});
  // Equality with the single 64-byte run shows that the second chunk chains from the last
  // ciphertext block; starting again from the IV would change the output from byte 16 on.
  EXPECT_EQ(Encrypt(key, iv, plain, {16, 48}), whole);
  EXPECT_EQ(Encrypt(key, iv, plain, {32, 16, 16}), whole);
  EXPECT_NE(whole, plain);
  // Decrypts with other cuts than those used for encrypting, as the ciphertext must not carry any
  // trace of them.
  for (const auto& split : {std::vector<uint32_t>{64}, {16, 16, 32}, {48, 16}}) {
    EXPECT_EQ(Encrypt(key, iv, whole, split, false), plain);
  }
  // In place.
  aes_ref context;
  m_.initialize_aes_encrypt(key, iv, context);
  std::vector<uint8_t> in_place = plain;
  m_.encrypt_aes_chunk(context, in_place.data(), 64, in_place.data());
  EXPECT_EQ(in_place, whole);
}

TEST_F(CryptoManagerBulkTest, MisuseStops) {
  const sym_ref key = Key(0);
  // One byte below the required 16, one above, and empty.
  for (uint32_t n : {15u, 17u, 0u}) {
    ClearBuffer iv;
    iv.SetSize(n);
    // EXPECT_EXIT runs its statement in a child process, so the fatal exit leaves this process and
    // its manager usable for the next check. The make_unique temporary supplies an out reference
    // that lives just for that statement.
    EXPECT_EXIT(m_.initialize_aes_encrypt(key, iv, *std::make_unique<aes_ref>()),
                ::testing::ExitedWithCode(255), "")
        << n;
  }
  ClearBuffer iv;
  m_.make_iv(iv);
  aes_ref context;
  m_.initialize_aes_encrypt(key, iv, context);
  uint8_t block[24] = {};
  // 24 bytes are one and a half AES blocks, which the engine wrapper refuses.
  EXPECT_EXIT(m_.encrypt_aes_chunk(context, block, 24, block), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(m_.initialize_hash(3, *std::make_unique<hash_ref>()), ::testing::ExitedWithCode(255),
              "");

  hash_ref hash;
  m_.initialize_hash(0, hash);
  ClearBuffer digest;
  // Finished in the parent process, so each child below starts with a record already marked as not
  // open.
  m_.finalize_hash(hash, digest);
  EXPECT_EXIT(m_.hash_chunk(hash, block, 1), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(m_.finalize_hash(hash, digest), ::testing::ExitedWithCode(255), "");
  hmac_ref mac;
  m_.initialize_hmac(key, mac);
  m_.finalize_hmac(mac, digest);
  EXPECT_EXIT(m_.hmac_chunk(mac, block, 1), ::testing::ExitedWithCode(255), "");
}

TEST_F(CryptoManagerBulkTest, HmacSizeFollowsTheKeysLevel) {
  for (int32_t level : {0, 1, 2}) {
    const sym_ref key = Key(level);
    // The formula gives 32, 48 and 64 bytes, the digest sizes of SHA-256, SHA-384 and SHA-512.
    EXPECT_EQ(m_.get_expected_hmac_digest_size(key), 32 + 16 * level);
  }
}

TEST_F(CryptoManagerBulkTest, ChunkedDigestsEqualOneShot) {
  const sym_ref key = Key(0);
  const std::vector<uint8_t> data(100, 0x3C);
  ClearBuffer whole;
  {
    hmac_ref mac;
    m_.initialize_hmac(key, mac);
    m_.hmac_chunk(mac, data.data(), 100);
    m_.finalize_hmac(mac, whole);
  }
  hmac_ref mac;
  m_.initialize_hmac(key, mac);
  m_.hmac_chunk(mac, data.data(), 1);
  // A null, empty chunk in the middle must neither fail nor alter the MAC; the real data is cut as
  // 1 + 99 bytes.
  m_.hmac_chunk(mac, nullptr, 0);
  m_.hmac_chunk(mac, data.data() + 1, 99);
  ClearBuffer chunked;
  m_.finalize_hmac(mac, chunked);
  EXPECT_EQ(chunked, whole);
  EXPECT_EQ(whole.GetSize(), 32u);

  const struct {
    bool sha1;
    int32_t level;
    uint32_t size;
  } kCases[] = {{true, 2, 20}, {false, 0, 32}, {false, 1, 48}, {false, 2, 64}};
  for (const auto& c : kCases) {
    hash_ref hash;
    if (c.sha1) {
      m_.initialize_sha1_hash(hash);
    } else {
      m_.initialize_hash(c.level, hash);
    }
    m_.hash_chunk(hash, data.data(), 60);
    m_.hash_chunk(hash, data.data() + 60, 40);
    ClearBuffer digest;
    m_.finalize_hash(hash, digest);
    EXPECT_EQ(digest.GetSize(), c.size);
    // The hash runs in the session of the level's common key (SHA-1: level 2's).
    asym_ref common;
    m_.get_common_asymmetric_key(c.level, common);
    // Compares the key records by address. The context record is still readable after
    // finalize_hash, because `hash` keeps its reference.
    EXPECT_EQ(hash.get_data()->holder.get_data(), common.get_data());
  }
}

TEST_F(CryptoManagerBulkTest, ReleasingFinishesOpenContextsOnlyOnce) {
  const sym_ref key = Key(1);
  ClearBuffer iv;
  m_.make_iv(iv);
  aes_ref encrypt;
  aes_ref decrypt;
  m_.initialize_aes_encrypt(key, iv, encrypt);
  m_.initialize_aes_decrypt(key, iv, decrypt);
  hmac_ref finished;
  hmac_ref open;
  m_.initialize_hmac(key, finished);
  m_.initialize_hmac(key, open);
  ClearBuffer mac;
  m_.finalize_hmac(finished, mac);
  hash_ref hash;
  m_.initialize_hash(1, hash);
  // Drops the calls made by the setup and by finalize_hmac, so that the counts below cover the
  // releases alone.
  record_->calls.clear();
  encrypt.reset();
  decrypt.reset();
  finished.reset();
  open.reset();
  hash.reset();
  // Both AES directions finish with the encrypt finalize; the finished HMAC is left alone.
  int aes = 0;
  int hmac = 0;
  int sha384 = 0;
  for (const auto& c : record_->calls) {
    // rfind with position 0 can match only at the start of the string, so this adds 1 for each
    // recorded call that begins with the name.
    aes += c.rfind("encrypt_aes_finalize", 0) == 0;
    hmac += c.rfind("hmac_finalize", 0) == 0;
    sha384 += c.rfind("sha384_finalize", 0) == 0;
  }
  EXPECT_EQ(aes, 2);
  EXPECT_EQ(hmac, 2);  // size query and finish of the open one
  // Again a size query and the finish itself, for the hash context released without finalize_hash.
  EXPECT_EQ(sha384, 2);
  // Sizes cannot offset one another unless negative, so a zero sum means that all three tables are
  // empty after the resets.
  EXPECT_EQ(m_.table_sizes()[4] + m_.table_sizes()[5] + m_.table_sizes()[6], 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
