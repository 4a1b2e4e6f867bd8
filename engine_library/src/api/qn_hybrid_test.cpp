// Hybrid encryption exports, ECC branch: the expected ciphertext composed from OpenSSL's ECDH
// primitive, the hash-counter KDF, AES-ECB and HMAC-SHA1; round trips at the chunk
// boundaries between two parties; tampering and malformed inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "agree/ec_oracle_test.h"
#include "api/export_test_support.h"
#include "hybrid/ecc_hybrid_oracle_test.h"
#include "hybrid/labels.h"
#include "quillon.h"
#include "testing/support/openssl_oracle.h"

namespace quillon::hybrid {
namespace {
namespace VAULDER_UNITY_ID {

using agree::testing::BigInt;
using agree::testing::Bytes;
using agree::testing::EcOracle;

// Checks the ECC branch against a ciphertext composed from OpenSSL pieces, then against itself
// between two parties. One session plays both: be swaps the user's private key, so a test encrypts
// as the sender and switches to the recipient before decrypting. A stream is a 4-byte header
// length, the sender's blob, the padded ciphertext of the chunks and a 20-byte MAC. Chunk ends are
// not marked in it, so a test has to work out where to cut before calling Update. Later tests
// alter lengths, MACs and tail bytes and look at the status.
constexpr std::uint32_t kMethod = 125;

class HybridTest : public quillon::testing::UserSessionTest {
 protected:
  void SetUp() override {
    quillon::testing::UserSessionTest::SetUp();
    sender_ = oracle_.random_scalar(rng_);
    recipient_ = oracle_.random_scalar(rng_);
    sender_blob_ = oracle_.blob(sender_);
    recipient_blob_ = oracle_.blob(recipient_);
    be(sender_);
  }
  // Replaces the user key of the one session; calls after it act as that party until the next
  // switch.
  void be(const BigInt& user) {
    agree::testing::give_user_key(session_, kMethod, user, oracle_.length());
  }

  // The whole stream ciphertext of `chunks` from the sender to the recipient.
  Bytes encrypt(const std::vector<Bytes>& chunks) {
    // The session stays the sender afterwards, so a caller has to switch to the recipient before
    // decrypting.
    be(sender_);
    std::uint32_t h = 0;
    EXPECT_EQ(QN_Asymmetric_Encrypt_Init(session_, recipient_blob_.data(), 0, sender_blob_.data(),
                                         static_cast<std::uint32_t>(sender_blob_.size()), &h),
              QN_OK);
    const auto handle = static_cast<std::int32_t>(h);
    Bytes out;
    for (const Bytes& chunk : chunks) {
      // The 20 is 4 bytes of header length and up to 16 of padding. A first chunk of 16 bytes uses
      // it fully, since it grows to 32; later chunks carry no header and leave room over.
      Bytes buffer(sender_blob_.size() + chunk.size() + 20);
      auto n = static_cast<std::uint32_t>(buffer.size());
      EXPECT_EQ(
          QN_Asymmetric_Encrypt_Update(session_, handle, chunk.data(),
                                       static_cast<std::uint32_t>(chunk.size()), buffer.data(), &n),
          QN_OK);
      out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    std::uint8_t mac[20];
    std::uint32_t mac_length = 20;
    EXPECT_EQ(QN_Asymmetric_Encrypt_Finalize(session_, handle, mac, &mac_length), QN_OK);
    out.insert(out.end(), mac, mac + 20);
    return out;
  }

  // The fixed seed gives the same two key pairs on each run.
  std::mt19937_64 rng_{8};
  EcOracle oracle_{kMethod};
  BigInt sender_;
  BigInt recipient_;
  Bytes sender_blob_;
  Bytes recipient_blob_;
};

TEST_F(HybridTest, OneShotCiphertextMatchesOpenSslComposition) {
  const Bytes key =
      vaulder::test_support::from_hex("00112233445566778899aabbccddeeff0011223344556677");
  const std::int32_t slot = put(key);
  std::uint32_t length = 0;
  std::uint32_t type = 0;
  const auto header_length = static_cast<std::uint32_t>(sender_blob_.size());
  ASSERT_EQ(QN_Asymmetric_Encrypt_Secret(session_, recipient_blob_.data(), 0, sender_blob_.data(),
                                         header_length, slot, nullptr, &length, &type),
            QN_BUFFER_TOO_SMALL);
  // The size query gives an upper bound, 4 + 16 + 20 = 40 beyond key and header. The 24-byte key
  // pads to 32, so the real output is 8 bytes shorter and out is cut to the length the second call
  // returns.
  EXPECT_EQ(length, key.size() + header_length + 40);
  Bytes out(length);
  ASSERT_EQ(QN_Asymmetric_Encrypt_Secret(session_, recipient_blob_.data(), 0, sender_blob_.data(),
                                         header_length, slot, out.data(), &length, &type),
            QN_OK);
  out.resize(length);

  // The last key byte (0x77) is odd: the padding is 0x80 and zeros. The MAC covers the first
  // 24 ciphertext bytes and the one-shot label.
  Bytes padded = key;
  padded.push_back(0x80);
  padded.resize(32, 0);
  const Bytes expected = testing::compose_ecc_one_chunk(
      oracle_, sender_, recipient_blob_, sender_blob_, padded, 24, label_text(Label::kEccSecret));
  EXPECT_EQ(out, expected);
  EXPECT_EQ(out.size(), 4 + header_length + 32 + 20);

  // The recipient decrypts it into a new slot; every flipped byte is refused.
  be(recipient_);
  std::uint32_t recovered = 0;
  ASSERT_EQ(QN_Asymmetric_Decrypt_Secret(session_, -1, out.data(),
                                         static_cast<std::uint32_t>(out.size()), 64, &recovered),
            QN_OK);
  QN_Session* s = core::find_session(session_);
  const auto r = static_cast<std::int32_t>(recovered);
  EXPECT_EQ(Bytes(s->keys.bytes(r), s->keys.bytes(r) + s->keys.length(r)), key);
  EXPECT_EQ(s->keys.type(r), 64u);
  for (std::size_t at = 0; at < out.size(); ++at) {
    Bytes bad = out;
    // One bit changes at a time, over length prefix, header, ciphertext and MAC. The last 8
    // ciphertext bytes lie outside the MAC, so a flip there has to be caught by the padding check.
    bad[at] ^= 0x10;
    EXPECT_NE(QN_Asymmetric_Decrypt_Secret(session_, -1, bad.data(),
                                           static_cast<std::uint32_t>(bad.size()), 64, &recovered),
              QN_OK)
        << at;
  }
}

TEST_F(HybridTest, StreamRoundTripsAtEveryChunkBoundary) {
  std::mt19937 rng(2);
  // The lengths sit around the 16-byte block edges; 112 and 127 both pad to 128 bytes, the largest
  // chunk tried here.
  for (const std::size_t length : {0u, 1u, 5u, 7u, 15u, 16u, 17u, 31u, 32u, 112u, 127u}) {
    const std::vector<Bytes> chunks = {vaulder::test_support::random_bytes(rng, length),
                                       vaulder::test_support::random_bytes(rng, 7)};
    const Bytes ct = encrypt(chunks);
    be(recipient_);
    std::uint32_t h = 0;
    ASSERT_EQ(QN_Asymmetric_Decrypt_Init(session_, &h), QN_OK);
    const auto handle = static_cast<std::int32_t>(h);
    // Padding adds 1 to 16 bytes: 15 become 16, and 16 become 32. The cut must fall exactly here,
    // as the second Update starts with the next chunk and has no header before it.
    const std::size_t first = 4 + sender_blob_.size() + (length / 16 + 1) * 16;
    Bytes out(128);
    auto n = static_cast<std::uint32_t>(out.size());
    ASSERT_EQ(QN_Asymmetric_Decrypt_Update(session_, handle, ct.data(),
                                           static_cast<std::uint32_t>(first), out.data(), &n),
              QN_OK)
        << length;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), chunks[0]);
    // Set again because the call before replaced it with the plaintext length; the second chunk's
    // 7 bytes were padded to 16.
    n = 16;
    ASSERT_EQ(QN_Asymmetric_Decrypt_Update(session_, handle, ct.data() + first, 16, out.data(), &n),
              QN_OK);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), chunks[1]);
    EXPECT_EQ(QN_Asymmetric_Decrypt_Finalize(session_, handle, ct.data() + first + 16, 20), QN_OK);
  }
}

// Decrypting in place: the plaintext written over the chunk's own ciphertext (or over the
// start of the input) is the plaintext, and the MAC is still that of the genuine ciphertext.
TEST_F(HybridTest, DecryptingInPlaceGivesThePlaintextAndAGoodMac) {
  std::mt19937 rng(3);
  for (const std::size_t length : {0u, 5u, 16u, 31u, 112u}) {
    const std::vector<Bytes> chunks = {vaulder::test_support::random_bytes(rng, length),
                                       vaulder::test_support::random_bytes(rng, 9)};
    const Bytes ct = encrypt(chunks);
    const std::size_t header = 4 + sender_blob_.size();
    const std::size_t first = header + (length / 16 + 1) * 16;
    for (const bool at_chunk : {true, false}) {
      SCOPED_TRACE(::testing::Message() << length << (at_chunk ? " at the chunk" : " at 0"));
      be(recipient_);
      // A fresh copy for each variant, because decryption overwrites the input.
      Bytes buffer = ct;
      std::uint32_t h = 0;
      ASSERT_EQ(QN_Asymmetric_Decrypt_Init(session_, &h), QN_OK);
      const auto handle = static_cast<std::int32_t>(h);
      // At 0 the plaintext lands on the length prefix and header, ahead of the ciphertext it comes
      // from; at the chunk it starts on that ciphertext itself.
      std::uint8_t* out = at_chunk ? buffer.data() + header : buffer.data();
      auto n = static_cast<std::uint32_t>(first - header);
      ASSERT_EQ(QN_Asymmetric_Decrypt_Update(session_, handle, buffer.data(),
                                             static_cast<std::uint32_t>(first), out, &n),
                QN_OK);
      EXPECT_EQ(Bytes(out, out + n), chunks[0]);
      n = 16;
      ASSERT_EQ(QN_Asymmetric_Decrypt_Update(session_, handle, buffer.data() + first, 16,
                                             buffer.data() + first, &n),
                QN_OK);
      EXPECT_EQ(Bytes(buffer.data() + first, buffer.data() + first + n), chunks[1]);
      // Success means the ciphertext went into the MAC before the plaintext replaced it.
      EXPECT_EQ(QN_Asymmetric_Decrypt_Finalize(session_, handle, ct.data() + first + 16, 20),
                QN_OK);
    }
  }
}

// The header length against the input, chunks beyond the working buffer, and MACs of length
// 0 or shorter than 20.
TEST_F(HybridTest, MalformedInputsAndShortMacsAreRefused) {
  const Bytes ct = encrypt({Bytes(20, 1)});
  be(recipient_);
  const std::size_t first = ct.size() - 20;
  // Runs Init, a single Update and Finalize. Finalize is called whatever Update returned, so both
  // statuses can be checked, and the 4096-byte output rules out lack of room as the cause of a
  // refusal.
  auto decrypt = [&](Bytes input, const std::uint8_t* mac, std::uint32_t mac_length,
                     std::int32_t* update_status) {
    std::uint32_t h = 0;
    EXPECT_EQ(QN_Asymmetric_Decrypt_Init(session_, &h), QN_OK);
    Bytes out(4096);
    auto n = static_cast<std::uint32_t>(out.size());
    *update_status =
        QN_Asymmetric_Decrypt_Update(session_, static_cast<std::int32_t>(h), input.data(),
                                     static_cast<std::uint32_t>(input.size()), out.data(), &n);
    return QN_Asymmetric_Decrypt_Finalize(session_, static_cast<std::int32_t>(h), mac, mac_length);
  };
  std::int32_t update = 0;
  EXPECT_EQ(decrypt(Bytes(ct.begin(), ct.begin() + first), ct.data() + first, 20, &update), QN_OK);
  EXPECT_EQ(update, QN_OK);
  // These are prefixes of the genuine MAC: even 19 right bytes must not pass.
  for (const std::uint32_t short_mac : {0u, 1u, 19u}) {
    EXPECT_EQ(decrypt(Bytes(ct.begin(), ct.begin() + first), ct.data() + first, short_mac, &update),
              QN_HYBRID_MAC_MISMATCH)
        << short_mac;
  }
  // A null MAC counts as a mismatch here, not as a null pointer.
  EXPECT_EQ(decrypt(Bytes(ct.begin(), ct.begin() + first), nullptr, 20, &update),
            QN_HYBRID_MAC_MISMATCH);

  struct Bad {
    std::uint32_t header_length;
    std::size_t input_length;
  };
  const auto blob_length = static_cast<std::uint32_t>(sender_blob_.size());
  // In order: the largest 32-bit header length; one as long as the input, with no room left for
  // the prefix; one that leaves no ciphertext; one that leaves 33 bytes, not a multiple of 16; a
  // chunk of 32 + 144 = 176 bytes; and an input of 3 bytes, too short for the prefix.
  const Bad cases[] = {{0xFFFFFFFFu, first},       {static_cast<std::uint32_t>(first), first},
                       {blob_length + 32, first},  {blob_length - 1, first},
                       {blob_length, first + 144}, {blob_length, 3}};
  for (const Bad& c : cases) {
    Bytes input(ct.begin(),
                ct.begin() + static_cast<std::ptrdiff_t>(std::min(first, c.input_length)));
    // The copy stops at first, so the MAC is not taken in as ciphertext; the long case is filled
    // up with zeros.
    input.resize(c.input_length, 0);
    if (input.size() >= 4) {
      // The length prefix is stored lowest byte first.
      for (int i = 0; i < 4; ++i) input[i] = static_cast<std::uint8_t>(c.header_length >> (8 * i));
    }
    // The genuine MAC is offered, yet after a refused Update Finalize must not accept it.
    EXPECT_EQ(decrypt(input, ct.data() + first, 20, &update), QN_HYBRID_MAC_MISMATCH);
    EXPECT_EQ(update, QN_BAD_ARGUMENT) << c.header_length << " " << c.input_length;
  }
  std::uint32_t slot = 0;
  EXPECT_EQ(QN_Asymmetric_Decrypt_Secret(session_, -1, ct.data(), 19, 32, &slot), QN_BAD_ARGUMENT);
}

TEST_F(HybridTest, ChecksAndSizeQueries) {
  std::uint32_t h = 0;
  // No context is open yet, and the handle check comes before the null arguments are looked at.
  EXPECT_EQ(QN_Asymmetric_Encrypt_Update(session_, 0, nullptr, 0, nullptr, nullptr), QN_NOT_IN_USE);
  ASSERT_EQ(QN_Asymmetric_Encrypt_Init(session_, recipient_blob_.data(), 0, sender_blob_.data(),
                                       static_cast<std::uint32_t>(sender_blob_.size()), &h),
            QN_OK);
  const auto handle = static_cast<std::int32_t>(h);
  const std::uint8_t in[5] = {1, 2, 3, 4, 5};
  std::uint32_t n = 0;
  EXPECT_EQ(QN_Asymmetric_Encrypt_Update(session_, handle, in, 5, nullptr, nullptr),
            QN_NULL_POINTER);
  EXPECT_EQ(QN_Asymmetric_Encrypt_Update(session_, handle, in, 5, nullptr, &n),
            QN_BUFFER_TOO_SMALL);
  // An upper bound again: 5 bytes encrypt to 16, so the real need is 4 + 16 = 20 beyond the
  // header, against the 25 reported.
  EXPECT_EQ(n, sender_blob_.size() + 5 + 20);
  n = 19;
  EXPECT_EQ(QN_Asymmetric_Encrypt_Finalize(session_, handle, nullptr, &n), QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(n, 20u);
  // The context is still open, so the role is what gets refused; it goes back to 'U' for the calls
  // below.
  ASSERT_TRUE(core::testing::set_role(session_, 'S'));
  EXPECT_EQ(QN_Asymmetric_Encrypt_Finalize(session_, handle, nullptr, &n), QN_WRONG_ROLE);
  ASSERT_TRUE(core::testing::set_role(session_, 'U'));
  Bytes off_curve = recipient_blob_;
  off_curve.back() ^= 1;
  EXPECT_EQ(QN_Asymmetric_Encrypt_Init(session_, off_curve.data(), 0, nullptr, 0, &h),
            QN_POINT_NOT_ON_CURVE);
  // Byte 0 is the method number. The point is still off the curve, so the argument error shows
  // that the method is judged first.
  off_curve[0] = 135;
  EXPECT_EQ(QN_Asymmetric_Encrypt_Init(session_, off_curve.data(), 0, nullptr, 0, &h),
            QN_BAD_ARGUMENT);
}

// The last C - m ciphertext bytes of a chunk lie outside the MAC, so a forged tail garbles
// the chunk's last block unseen; only the exact padding check stands against it. Every mask
// of the tail byte is tried (for a tail that is a whole padding block, of its first and last
// byte): a forgery passes only when the garbled block happens to decrypt to the exact form,
// about once in 256 when the last block holds data, never when it is all padding.
TEST_F(HybridTest, ForgedTailsOfOneShotCiphertextsAreAlmostAlwaysRefused) {
  struct Row {
    std::size_t secret;
    // A limit per position, multiplied by the number of positions at the end. Where the last block
    // holds data, 255 masks at 1 in 256 make about one acceptance likely, and 4 leaves a margin.
    std::uint32_t most_accepted;
  };
  // Secrets of 15, 31 and 47 bytes leave a one-byte tail in a block that holds data; 16 and 32 end
  // on a block edge and get a whole padding block.
  const Row rows[] = {{15, 4}, {16, 0}, {31, 4}, {32, 0}, {47, 4}};
  std::mt19937 rng(15);
  const std::size_t chunk_start = 4 + sender_blob_.size();
  for (const Row& row : rows) {
    const Bytes secret = vaulder::test_support::random_bytes(rng, row.secret);
    be(sender_);
    const std::int32_t slot = put(secret);
    Bytes ct(secret.size() + sender_blob_.size() + 40);
    auto length = static_cast<std::uint32_t>(ct.size());
    std::uint32_t type = 0;
    ASSERT_EQ(QN_Asymmetric_Encrypt_Secret(session_, recipient_blob_.data(), 0, sender_blob_.data(),
                                           static_cast<std::uint32_t>(sender_blob_.size()), slot,
                                           ct.data(), &length, &type),
              QN_OK);
    ct.resize(length);
    ASSERT_EQ(QN_Delete_Key(session_, slot), QN_OK);
    be(recipient_);
    const std::size_t tail_start = chunk_start + secret.size();
    const std::size_t tail_end = chunk_start + (secret.size() / 16 + 1) * 16;
    // For 15 bytes the tail is one byte, so first and last coincide and it is tried once; for 16
    // it runs from 16 to 31 and both ends are tried, 510 masks in total.
    std::vector<std::size_t> positions = {tail_start};
    if (tail_end - tail_start > 1) positions.push_back(tail_end - 1);
    std::uint32_t tried = 0;
    std::uint32_t accepted = 0;
    for (const std::size_t at : positions) {
      // Mask 0 is left out, as it would be the unchanged ciphertext.
      for (unsigned mask = 1; mask < 256; ++mask) {
        Bytes forged = ct;
        forged[at] ^= static_cast<std::uint8_t>(mask);
        std::uint32_t recovered = 0;
        ++tried;
        if (QN_Asymmetric_Decrypt_Secret(session_, -1, forged.data(),
                                         static_cast<std::uint32_t>(forged.size()), 32,
                                         &recovered) != QN_OK) {
          continue;
        }
        ++accepted;
        const auto r = static_cast<std::int32_t>(recovered);
        const QN_Session* s = core::find_session(session_);
        // An accepted tail must still give a secret of the right length; its bytes are not
        // compared. The slot is then deleted so that repeated acceptances do not use up slots.
        EXPECT_EQ(s->keys.length(r), secret.size());
        EXPECT_EQ(QN_Delete_Key(session_, r), QN_OK);
      }
    }
    std::printf("forged tails of a %zu-byte secret: %u of %u accepted\n", row.secret, accepted,
                tried);
    EXPECT_LE(accepted, row.most_accepted * positions.size()) << row.secret;
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::hybrid
