// HMAC known answers with 64-byte pad blocks for every hash id, shared by the HMAC core tests
// and the HMAC export tests.
#ifndef QUILLON_MAC_HMAC_VECTORS_TEST_H
#define QUILLON_MAC_HMAC_VECTORS_TEST_H

#include <cstdint>
#include <string>
#include <vector>

#include "testing/hex.h"

namespace quillon::mac::testing {

using Bytes = std::vector<std::uint8_t>;
using quillon::testing::from_hex;

// Copies the characters without a terminating zero, so "Jefe" becomes a key of exactly 4 bytes.
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// One row of the table. The length of mac follows the digest of hash_id at two hex digits a byte:
// 32 digits for id 1 (MD5), 40 for 2 (SHA-1), 64 for 4 (SHA-256), 96 for 8 (SHA-384) and 128 for 3
// (SHA-512).
struct KnownAnswer {
  std::uint32_t hash_id;
  Bytes key;
  Bytes message;
  const char* mac;
};

// Used as a message, not as a key: its 54 characters go with the keys of 80 and 131 bytes, which
// exceed the 64-byte pad and so are replaced by their digest. It has to stay above kKnownAnswers,
// whose initialiser reads it at start-up.
inline const std::string kLongKeyText = "Test Using Larger Than Block-Size Key - Hash Key First";
// The 25 bytes 0x01 to 0x19, shorter than the pad block, so they are zero-filled rather than
// hashed. Also read by the initialiser of kKnownAnswers.
inline const Bytes kKey4 = from_hex("0102030405060708090a0b0c0d0e0f10111213141516171819");

// RFC 2202 (MD5, SHA-1) and RFC 4231 (SHA-256) test cases 1, 2, 3, 4 and 6, and case 3
// with 64-byte pad blocks for SHA-384 and SHA-512.
inline const KnownAnswer kKnownAnswers[] = {
    {1, Bytes(16, 0x0b), text("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
    {1, text("Jefe"), text("what do ya want for nothing?"), "750c783e6ab0b503eaa86e310a5db738"},
    {1, Bytes(16, 0xaa), Bytes(50, 0xdd), "56be34521d144c88dbb8c733f0e8b3f6"},
    {1, kKey4, Bytes(50, 0xcd), "697eaf0aca3a3aea3a75164746ffaa79"},
    {1, Bytes(80, 0xaa), text(kLongKeyText), "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
    {2, Bytes(20, 0x0b), text("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
    {2, text("Jefe"), text("what do ya want for nothing?"),
     "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {2, Bytes(20, 0xaa), Bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
    {2, kKey4, Bytes(50, 0xcd), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
    {2, Bytes(80, 0xaa), text(kLongKeyText), "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    {4, Bytes(20, 0x0b), text("Hi There"),
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {4, text("Jefe"), text("what do ya want for nothing?"),
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {4, Bytes(20, 0xaa), Bytes(50, 0xdd),
     "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
    {4, kKey4, Bytes(50, 0xcd), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
    {4, Bytes(131, 0xaa), text(kLongKeyText),
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    {8, Bytes(20, 0xaa), Bytes(50, 0xdd),
     "43aa396901abf6fa3a5e85074ea65d6191ed86206ee040239748e135d5c6c1909f1a3968cd44a0b048fe7c6865"
     "441898"},
    {3, Bytes(20, 0xaa), Bytes(50, 0xdd),
     "57d1e0b11ee08df89e3cdcd4b7d3a92c42307524db89d0c31acabd4158f519aac22e0ca5bf0537f10bd83bde43"
     "07d64de191a2cf12018f49951cf599ff8ad168"},
};

}  // namespace quillon::mac::testing

#endif  // QUILLON_MAC_HMAC_VECTORS_TEST_H
