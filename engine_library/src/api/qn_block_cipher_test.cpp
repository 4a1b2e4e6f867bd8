// The AES and TDES context exports end to end: known answers and OpenSSL through the C
// interface, chaining across updates, the -21 rule, and the handle life cycle.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "api/export_test_support.h"
#include "core/module.h"
#include "quillon.h"
#include "testing/support/openssl_oracle.h"

namespace {
namespace VAULDER_UNITY_ID {

using namespace vaulder::test_support;  // NOLINT(build/namespaces)
using namespace quillon::testing;       // NOLINT(build/namespaces)

using BlockCipherExportsTest = UserSessionTest;

// Runs AES and TDES contexts through Init, Update and Finalize on the session that the fixture
// supplies. A key first goes into a slot with put, Init turns the slot, the mode and the IV into a
// context handle, and Update and Finalize then work on that handle. Update takes the handle
// unsigned and Finalize takes it signed, hence the casts. Expected bytes come from fixed vectors
// or from OpenSSL, and the refusal tests vary one argument at a time so that the status points at
// a single rule.
TEST_F(BlockCipherExportsTest, AesKnownAnswerAndRoundTrip) {
  const std::int32_t slot = put(Bytes(16, 0));
  std::uint32_t enc = 0, dec = 0;
  ASSERT_EQ(QN_Encrypt_AES_Init(session_, QN_MODE_ECB, slot, nullptr, 0, &enc), QN_OK);
  ASSERT_EQ(QN_Decrypt_AES_Init(session_, QN_MODE_ECB, slot, nullptr, 0, &dec), QN_OK);
  Bytes block = from_hex("80000000000000000000000000000000");
  std::uint32_t length = 16;
  // Input and output are the same buffer here and in the decrypt call below, so the pair also
  // shows that a block can be processed in place.
  ASSERT_EQ(QN_Encrypt_AES_Update(session_, enc, block.data(), 16, block.data(), &length), QN_OK);
  EXPECT_EQ(to_hex(block), "3ad78e726c1ec02b7ebfe92b23d9ec34");
  ASSERT_EQ(QN_Decrypt_AES_Update(session_, dec, block.data(), 16, block.data(), &length), QN_OK);
  EXPECT_EQ(to_hex(block), "80000000000000000000000000000000");
  EXPECT_EQ(QN_Encrypt_AES_Finalize(session_, static_cast<std::int32_t>(enc)), QN_OK);
  EXPECT_EQ(QN_Decrypt_AES_Finalize(session_, static_cast<std::int32_t>(dec)), QN_OK);
  // The first Finalize released the handle, so a second one must report it as unused instead of
  // succeeding again.
  EXPECT_EQ(QN_Encrypt_AES_Finalize(session_, static_cast<std::int32_t>(enc)), QN_NOT_IN_USE);
}

// CBC through the exports against OpenSSL, the message fed as 48 bytes in one call or in
// three; an IV of 32 bytes acts as its first 16.
TEST_F(BlockCipherExportsTest, AesCbcPiecesAndLongIvMatchOpenSsl) {
  // The fixed seed gives the same keys, IVs and messages on every run, so a failure can be
  // repeated.
  std::mt19937 rng(104);
  // Init receives only a slot number, so the length stored with the key has to select AES-128,
  // AES-192 or AES-256.
  for (const std::size_t key_length : {16u, 24u, 32u}) {
    // All 32 IV bytes are random, so using any but the first 16 would change the ciphertext.
    const Bytes key = random_bytes(rng, key_length), iv = random_bytes(rng, 32);
    const Bytes plain = random_bytes(rng, 48);
    const EVP_CIPHER* cipher = key_length == 16   ? EVP_aes_128_cbc()
                               : key_length == 24 ? EVP_aes_192_cbc()
                                                  : EVP_aes_256_cbc();
    const Bytes expected =
        openssl_crypt(cipher, true, key, Bytes(iv.begin(), iv.begin() + 16), plain);
    const std::int32_t slot = put(key);
    // A piece of 48 makes one update, a piece of 16 makes three at offsets 0, 16 and 32. Both give
    // the same ciphertext only if the context carries the last cipher block over to the next
    // update. Each pass opens a new context, because the chaining value of the old one has moved
    // on.
    for (const std::uint32_t piece : {48u, 16u}) {
      std::uint32_t h = 0;
      ASSERT_EQ(QN_Encrypt_AES_Init(session_, QN_MODE_CBC, slot, iv.data(), 32, &h), QN_OK);
      Bytes out(48);
      for (std::uint32_t done = 0; done < 48; done += piece) {
        // The length goes in as the room in the output and comes back as the bytes written, so it
        // is set again for each piece.
        std::uint32_t length = piece;
        ASSERT_EQ(QN_Encrypt_AES_Update(session_, h, plain.data() + done, piece, out.data() + done,
                                        &length),
                  QN_OK);
        EXPECT_EQ(length, piece);
      }
      EXPECT_EQ(out, expected) << key_length << "/" << piece;
      EXPECT_EQ(QN_Encrypt_AES_Finalize(session_, static_cast<std::int32_t>(h)), QN_OK);
    }
    std::uint32_t h = 0;
    // An IV length of 24 is accepted as well, and again only the first 16 bytes count. Decrypting
    // in place is the harder case for CBC: each ciphertext block is needed to recover the
    // following block, so it must be kept before plaintext overwrites it.
    ASSERT_EQ(QN_Decrypt_AES_Init(session_, QN_MODE_CBC, slot, iv.data(), 24, &h), QN_OK);
    Bytes back = expected;
    std::uint32_t length = 48;
    ASSERT_EQ(QN_Decrypt_AES_Update(session_, h, back.data(), 48, back.data(), &length), QN_OK);
    EXPECT_EQ(back, plain);
  }
}

// A short buffer reports the needed length and changes nothing: the chaining value is the
// same afterwards. Length 0 succeeds with out length 0. The context does not depend on the
// key slot after Init.
TEST_F(BlockCipherExportsTest, ShortBufferEmptyUpdateAndKeySlotIndependence) {
  const Bytes key(16, 7), iv(16, 9), plain(32, 1);
  const Bytes expected = openssl_crypt(EVP_aes_128_cbc(), true, key, iv, plain);
  const std::int32_t slot = put(key);
  std::uint32_t h = 0;
  ASSERT_EQ(QN_Encrypt_AES_Init(session_, QN_MODE_CBC, slot, iv.data(), 16, &h), QN_OK);
  Bytes out(32);
  // One byte less than the 32 that the update needs.
  std::uint32_t length = 31;
  EXPECT_EQ(QN_Encrypt_AES_Update(session_, h, plain.data(), 32, out.data(), &length),
            QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 32u);
  // The buffer started as zeros, so a partial write by the refused call would show here.
  EXPECT_EQ(out, Bytes(32, 0));
  // A start value other than 0 proves that the empty update really stores the length.
  length = 99;
  EXPECT_EQ(QN_Encrypt_AES_Update(session_, h, plain.data(), 0, out.data(), &length), QN_OK);
  EXPECT_EQ(length, 0u);
  // Overwrite the slot's key bytes: the open context keeps its schedule.
  QN_Session* s = quillon::core::find_session(session_);
  ASSERT_NE(s, nullptr);
  std::fill_n(s->keys.bytes(slot), 16, 0xFF);
  length = 32;
  ASSERT_EQ(QN_Encrypt_AES_Update(session_, h, plain.data(), 32, out.data(), &length), QN_OK);
  // This matches OpenSSL run once from the original IV. It would differ if the refused or the
  // empty update had advanced the chaining value, or if the context read its key from the
  // overwritten slot.
  EXPECT_EQ(out, expected);
}

TEST_F(BlockCipherExportsTest, AesRefusals) {
  const std::int32_t key16 = put(Bytes(16, 1)), key20 = put(Bytes(20, 1));
  const Bytes iv(32, 0);
  std::uint32_t h = 0;
  // The three Init calls each break one rule: a mode that is neither ECB nor CBC, a 20-byte key,
  // and a CBC IV of 8 bytes where a block has 16.
  EXPECT_EQ(QN_Encrypt_AES_Init(session_, 2, key16, iv.data(), 16, &h), QN_BAD_ARGUMENT);
  EXPECT_EQ(QN_Encrypt_AES_Init(session_, QN_MODE_ECB, key20, iv.data(), 16, &h), QN_BAD_ARGUMENT);
  EXPECT_EQ(QN_Encrypt_AES_Init(session_, QN_MODE_CBC, key16, iv.data(), 8, &h), QN_BAD_ARGUMENT);
  // ECB uses no IV, so null with length 0 is accepted, and the open context lets the next check
  // reach Update.
  ASSERT_EQ(QN_Encrypt_AES_Init(session_, QN_MODE_ECB, key16, nullptr, 0, &h), QN_OK);
  std::uint32_t length = 32;
  Bytes buffer(32);
  // There is room for 32 bytes, so only the input length can be at fault: 20 is one block plus 4
  // bytes, and Update takes whole blocks only.
  EXPECT_EQ(QN_Encrypt_AES_Update(session_, h, buffer.data(), 20, buffer.data(), &length),
            QN_BAD_ARGUMENT);
}

// The first entry of the DES variable-key KAT, and TDES CBC against OpenSSL in pieces.
TEST_F(BlockCipherExportsTest, TdesKnownAnswerAndCbc) {
  // The three 8-byte parts are equal, so encrypt, decrypt, encrypt collapses to a single DES
  // encryption and a single-DES vector applies.
  const std::int32_t slot = put(from_hex("8001010101010101 8001010101010101 8001010101010101"));
  std::uint32_t enc = 0, dec = 0;
  ASSERT_EQ(QN_Encrypt_TDES_Init(session_, QN_MODE_ECB, slot, nullptr, 0, &enc), QN_OK);
  ASSERT_EQ(QN_Decrypt_TDES_Init(session_, QN_MODE_ECB, slot, nullptr, 0, &dec), QN_OK);
  Bytes block(8, 0);
  std::uint32_t length = 8;
  ASSERT_EQ(QN_Encrypt_TDES_Update(session_, enc, block.data(), 8, block.data(), &length), QN_OK);
  EXPECT_EQ(to_hex(block), "95a8d72813daa94d");
  ASSERT_EQ(QN_Decrypt_TDES_Update(session_, dec, block.data(), 8, block.data(), &length), QN_OK);
  EXPECT_EQ(block, Bytes(8, 0));

  std::mt19937 rng(105);
  const Bytes key = random_bytes(rng, 24), iv = random_bytes(rng, 8), plain = random_bytes(rng, 40);
  const std::int32_t cbc_slot = put(key);
  std::uint32_t h = 0;
  ASSERT_EQ(QN_Encrypt_TDES_Init(session_, QN_MODE_CBC, cbc_slot, iv.data(), 8, &h), QN_OK);
  Bytes out(40);
  // Five updates of one 8-byte block each must chain to the same result as one OpenSSL call over
  // all 40 bytes.
  for (std::uint32_t done = 0; done < 40; done += 8) {
    length = 8;
    ASSERT_EQ(
        QN_Encrypt_TDES_Update(session_, h, plain.data() + done, 8, out.data() + done, &length),
        QN_OK);
  }
  EXPECT_EQ(out, openssl_crypt(EVP_des_ede3_cbc(), true, key, iv, plain));
}

TEST_F(BlockCipherExportsTest, TdesRefusals) {
  const std::int32_t key16 = put(Bytes(16, 1)), key24 = put(Bytes(24, 1));
  const Bytes iv(16, 0);
  std::uint32_t h = 0;
  // The 16-byte two-key form is refused; the key must hold all 24 bytes.
  EXPECT_EQ(QN_Encrypt_TDES_Init(session_, QN_MODE_ECB, key16, nullptr, 0, &h), QN_BAD_ARGUMENT);
  // Unlike AES, which ignores the surplus of a long IV, TDES CBC refuses 16 bytes although its
  // block needs only 8.
  EXPECT_EQ(QN_Encrypt_TDES_Init(session_, QN_MODE_CBC, key24, iv.data(), 16, &h), QN_BAD_ARGUMENT);
  ASSERT_EQ(QN_Encrypt_TDES_Init(session_, QN_MODE_ECB, key24, nullptr, 0, &h), QN_OK);
  Bytes buffer(16);
  std::uint32_t length = 16;
  // 12 bytes are one 8-byte block and 4 left over.
  EXPECT_EQ(QN_Encrypt_TDES_Update(session_, h, buffer.data(), 12, buffer.data(), &length),
            QN_BAD_ARGUMENT);
  length = 5;
  // The handle came from the encrypt Init, yet an empty decrypt update on it succeeds and sets the
  // length from 5 to 0.
  EXPECT_EQ(QN_Decrypt_TDES_Update(session_, h, buffer.data(), 0, buffer.data(), &length), QN_OK);
  EXPECT_EQ(length, 0u);
}

// With the default capacity the eleventh AES context of a session gets -6, and a Finalize
// frees a handle for the next Init.
TEST_F(BlockCipherExportsTest, TableFullAndHandleReuse) {
  const std::int32_t slot = put(Bytes(32, 2));
  std::uint32_t h = 0;
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(QN_Encrypt_AES_Init(session_, QN_MODE_ECB, slot, nullptr, 0, &h), QN_OK);
  }
  EXPECT_EQ(QN_Encrypt_AES_Init(session_, QN_MODE_ECB, slot, nullptr, 0, &h), QN_NO_RESOURCE);
  // Handle 4 was opened for encryption and is closed through the decrypt export, so both
  // directions draw on one table.
  EXPECT_EQ(QN_Decrypt_AES_Finalize(session_, 4), QN_OK);
  ASSERT_EQ(QN_Decrypt_AES_Init(session_, QN_MODE_ECB, slot, nullptr, 0, &h), QN_OK);
  // The other nine contexts are still open, so 4 is the only handle that the new Init can get.
  EXPECT_EQ(h, 4u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
