// Blowfish against the designer's published test vectors (Eric Young's set, published by
// Schneier as vectors.txt: ECB, variable key length and CBC), and against OpenSSL's Blowfish
// for the chaining the archive relies on.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "archive_format/blowfish.h"

#include <gtest/gtest.h>
#include <openssl/blowfish.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive_format/testing/reference_archive.h"

namespace vaulder::archive {
namespace {
namespace VAULDER_UNITY_ID {

std::vector<uint8_t> hex(const std::string& text) { return archive_testing::from_hex(text); }

// One row as hexadecimal text. In kEcbVectors the fields have 16 digits each, so keys and blocks
// are 8 bytes long.
struct ecb_vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// vectors.txt, "ecb test data": key bytes, clear bytes, cipher bytes.
const ecb_vector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// vectors.txt, "set_key test data": the key is the first n bytes of F0E1D2C3B4A5968778695A4B
// 3C2D1E0F0011223344556677, the clear block FEDCBA9876543210.
const char* const kSetKeyCiphers[] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
    "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
    "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
    "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
    "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

// Tests the two directions apart. Decryption starts from the published cipher block, not from the
// output just made, so an error in encryption cannot be hidden by a matching one in decryption. An
// 8-byte key runs nine times through the 72 bytes of the subkeys.
TEST(BlowfishTest, PublishedEcbVectorsEncryptAndDecrypt) {
  for (const ecb_vector& v : kEcbVectors) {
    SCOPED_TRACE(v.key);
    const auto key = hex(v.key);
    const auto plain = hex(v.plain);
    const auto cipher = hex(v.cipher);
    // Needs no initial value, since blowfish_set_key overwrites all the subkeys and boxes.
    blowfish_schedule schedule;
    blowfish_set_key(&schedule, key.data(), key.size());
    uint8_t out[8];
    blowfish_encrypt_block(schedule, plain.data(), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), cipher);
    blowfish_decrypt_block(schedule, cipher.data(), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), plain);
  }
}

// Checks how a short key is repeated. With n = 1 each subkey is mixed with F0F0F0F0. With n = 5
// the words begin F0E1D2C3, B4F0E1D2, so the key also wraps in the middle of a word.
TEST(BlowfishTest, PublishedVariableKeyLengthVectors) {
  const auto all_key = hex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  const auto plain = hex("FEDCBA9876543210");
  for (std::size_t n = 1; n <= 24; ++n) {
    SCOPED_TRACE(n);
    blowfish_schedule schedule;
    // For n below 24 more key bytes follow in memory, so a wrap that came one byte late would pick
    // up a wrong byte and change the cipher block.
    blowfish_set_key(&schedule, all_key.data(), n);
    uint8_t out[8];
    blowfish_encrypt_block(schedule, plain.data(), out);
    // The table begins with length 1, hence n - 1; n = 24 reads its last entry.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), hex(kSetKeyCiphers[n - 1]));
  }
}

// The expected bytes form one unbroken chain of four blocks. Encryption is split after 8 bytes and
// decryption after 16, so the vector has to carry the chain across a call in both directions.
// Encryption works in place, decryption into a second buffer.
TEST(BlowfishTest, PublishedCbcVectorInPlaceAndAcrossCalls) {
  const auto key = hex("0123456789ABCDEFF0E1D2C3B4A59687");
  const auto iv = hex("FEDCBA9876543210");
  // "7654321 Now is the time for " with its terminating zero, zero-filled to 32 bytes.
  auto data = hex("37363534333231204E6F77206973207468652074696D6520666F722000000000");
  const auto expected = hex("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
  blowfish_schedule schedule;
  blowfish_set_key(&schedule, key.data(), key.size());

  uint8_t vector[8];
  // The calls change the vector, so they get a copy and iv stays as it was for the decryption.
  std::copy(iv.begin(), iv.end(), vector);
  blowfish_cbc_encrypt(schedule, data.data(), data.data(), 8, vector);
  // Goes on from the vector the first call left, which is the first cipher block; starting from iv
  // again would spoil the remaining 24 bytes.
  blowfish_cbc_encrypt(schedule, data.data() + 8, data.data() + 8, 24, vector);
  EXPECT_EQ(data, expected);
  // The vector must end as the last cipher block, ready for a further call.
  EXPECT_EQ(std::vector<uint8_t>(vector, vector + 8),
            std::vector<uint8_t>(expected.end() - 8, expected.end()));

  // Decryption has to start from iv again. With the vector left by the encryption, the first plain
  // block would come out wrong and the later ones right, since CBC decryption needs just the
  // cipher block before.
  std::copy(iv.begin(), iv.end(), vector);
  std::vector<uint8_t> plain(32);
  blowfish_cbc_decrypt(schedule, data.data(), plain.data(), 16, vector);
  blowfish_cbc_decrypt(schedule, data.data() + 16, plain.data() + 16, 16, vector);
  EXPECT_EQ(plain, hex("37363534333231204E6F77206973207468652074696D6520666F722000000000"));
}

// Encrypts the same 4096 bytes, 512 blocks, with both implementations and compares output and
// final vector. The sizes cover a short key, 56 bytes (the 448 bits Blowfish is specified for),
// and both sides of the limit with 72 and 73.
TEST(BlowfishTest, LongKeysAreCutAt72BytesAsOpenSslDoes) {
  std::vector<uint8_t> key(100);
  // 7 is odd, so these 100 bytes all differ modulo 256, and a key byte taken from the wrong place
  // shows: byte 0 is 1, while byte 72 is 505 - 256 = 249.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
  std::vector<uint8_t> data(4096);
  RAND_bytes(data.data(), static_cast<int>(data.size()));
  for (std::size_t size : {16u, 56u, 72u, 73u, 100u}) {
    SCOPED_TRACE(size);
    blowfish_schedule ours;
    blowfish_set_key(&ours, key.data(), size);
    BF_KEY theirs;
    // OpenSSL is given at most 72 bytes here. For 73 and 100 the schedule made from the full size
    // must therefore act like the one OpenSSL makes from the first 72.
    BF_set_key(&theirs, static_cast<int>(size < 72 ? size : 72), key.data());
    // Two equal copies, because both functions write their last cipher block back into the vector
    // they are given.
    uint8_t our_vector[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t their_vector[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> our_out(data.size());
    std::vector<uint8_t> their_out(data.size());
    blowfish_cbc_encrypt(ours, data.data(), our_out.data(), data.size(), our_vector);
    BF_cbc_encrypt(data.data(), their_out.data(), static_cast<long>(data.size()), &theirs,
                   their_vector, BF_ENCRYPT);
    EXPECT_EQ(our_out, their_out);
    // Equal final vectors show that a chain continued in a further call would start alike on both
    // sides.
    EXPECT_EQ(0, std::memcmp(our_vector, their_vector, 8));
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::archive
