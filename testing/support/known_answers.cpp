/*
 * Holds the published vectors as constant tables and hands them out as spans without copying. AES
 * and TDES entries are all hex text for the caller to decode; digest messages are plain text with
 * a repeat count, and HMAC keys and messages are already bytes, leaving only the MAC in hex. The
 * digest and HMAC tables own strings and vectors that are built during static initialization, so
 * read them only once that has finished, not from another source file's static initializer. The
 * tables then last until the program's static objects are destroyed.
 */
#include "testing/support/known_answers.h"

#include <string>

namespace vaulder::test_support {
namespace {

// Takes the characters without a terminating zero, so "Jefe" becomes a four-byte key; an extra
// zero byte in a message would change its MAC.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The adjacent literals join into one text of four 16-byte blocks. There is no blank where the two
// lines meet, which does no harm because from_hex pairs digits regardless of blanks. The ECB and
// CBC entries share this plaintext, so for the same key their ciphertexts differ only through the
// mode and its IV.
constexpr const char* kSp80038aPlain =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";
// One AES block of 16 bytes, shared by the three CBC entries, one for each key length.
constexpr const char* kSp80038aIv = "000102030405060708090a0b0c0d0e0f";

// FIPS 197 appendix C, SP 800-38A appendix F.1 and F.2, the AES variable-text KAT.
const AesKnownAnswer kAes[] = {
    {"000102030405060708090a0b0c0d0e0f", false, "", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", false, "",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", false, "",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"00000000000000000000000000000000", false, "", "80000000000000000000000000000000",
     "3ad78e726c1ec02b7ebfe92b23d9ec34"},
    {"2b7e151628aed2a6abf7158809cf4f3c", false, "", kSp80038aPlain,
     "3ad77bb40d7a3660a89ecaf32466ef97 f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed030688 7b0c785e27e8ad3f8223207104725dd4"},
    {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", false, "", kSp80038aPlain,
     "bd334f1d6e45f25ff712a214571fa5cc 974104846d0ad3ad7734ecb3ecee4eef"
     "ef7afd2270e2e60adce0ba2face6444e 9a4b41ba738d6c72fb16691603c18e0e"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", false, "", kSp80038aPlain,
     "f3eed1bdb5d2a03c064b5a7e3db181f8 591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d 23304b7a39f9f3ff067d8d8f9e24ecc7"},
    {"2b7e151628aed2a6abf7158809cf4f3c", true, kSp80038aIv, kSp80038aPlain,
     "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"},
    {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", true, kSp80038aIv, kSp80038aPlain,
     "4f021db243bc633d7178183a9fa071e8 b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e0 08b0e27988598881d920a9e64f5615cd"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", true, kSp80038aIv,
     kSp80038aPlain,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b"},
};

// SP 800-20 variable-key KAT (first entry), the FIPS 46 worked example (K1 = K2 = K3 gives
// single DES) and the SP 800-67 appendix B example.
const TdesKnownAnswer kTdes[] = {
    {"8001010101010101 8001010101010101 8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    {"133457799bbcdff1 133457799bbcdff1 133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
    {"0123456789abcdef 23456789abcdef01 456789abcdef0123",
     "5468652071756663 6b2062726f776e20 666f78206a756d70",
     "a826fd8ce53b855f cce21c8112256fe6 68d5c05dd9b6b900"},
};

// 56 characters, or 448 bits. With the 0x80 byte and the 8-byte length, SHA-1 and SHA-256 need 65
// bytes, one more than their 64-byte block, so padding spills into a second block.
const std::string kMsg448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// The same edge for SHA-384 and SHA-512: 112 characters, the 0x80 byte and a 16-byte length make
// 129 bytes against a 128-byte block. Both messages must stay defined above kHash, which copies
// them while it is being built.
const std::string kMsg896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
    "nopqrsmnopqrstnopqrstu";

// Entries are grouped by algorithm, not sorted by hash id (3 comes after 4), so select them by
// hash_id rather than by position. The repeat count avoids storing a million characters, and a
// caller can feed the message in that many pieces. Eight copies of "1234567890" make 80 bytes,
// which takes MD5 past its 64-byte block.
const HashKnownAnswer kHash[] = {
    // RFC 1321 appendix A.5
    {1, "", 1, "d41d8cd98f00b204e9800998ecf8427e"},
    {1, "a", 1, "0cc175b9c0f1b6a831c399e269772661"},
    {1, "abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
    {1, "message digest", 1, "f96b697d7cb7938d525a2f31aaf161d0"},
    {1, "abcdefghijklmnopqrstuvwxyz", 1, "c3fcd3d76192e4007dfb496cca67e13b"},
    {1, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {1, "1234567890", 8, "57edf4a22be3c955ac49da2e2107b67a"},
    // FIPS 180-2 appendix A
    {2, "abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {2, kMsg448, 1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {2, "a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {2, "", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    // appendix B
    {4, "abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {4, kMsg448, 1, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {4, "a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {4, "", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    // appendix C
    {3, "abc", 1,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3"
     "feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {3, kMsg896, 1,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4"
     "b5433ac7d329eeb6dd26545e96e55b874be909"},
    {3, "a", 1000000,
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce5"
     "77c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
    {3, "", 1,
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d287"
     "7eec2f63b931bd47417a81a538327af927da3e"},
    // appendix D
    {8, "abc", 1,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134"
     "c825a7"},
    {8, kMsg896, 1,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91"
     "746039"},
    {8, "a", 1000000,
     "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f"
     "3d8985"},
    {8, "", 1,
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f148"
     "98b95b"},
};

// Goes with the keys of 80 and 131 bytes, which exceed the 64-byte pad block, so HMAC must hash
// the key before using it. This text and kKey4 have to precede kHmac, whose initializers read
// them.
const std::string kLongKeyText = "Test Using Larger Than Block-Size Key - Hash Key First";
// 25 bytes counting up from 0x01 to 0x19. Since no two are equal, a key loaded in the wrong order
// changes the MAC, which the keys of one repeated byte cannot show.
const Bytes kKey4 = from_hex("0102030405060708090a0b0c0d0e0f10111213141516171819");

// RFC 2202 (MD5, SHA-1) and RFC 4231 (SHA-256) test cases 1, 2, 3, 4 and 6, and case 3
// with 64-byte pad blocks for SHA-384 and SHA-512.
const HmacKnownAnswer kHmac[] = {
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

}  // namespace

// The span takes its length from the array, so a new table entry reaches callers without a change
// here.
std::span<const AesKnownAnswer> aes_known_answers() { return kAes; }
// The entries carry no mode field: they are ECB results, with the third entry's three blocks each
// encrypted on their own.
std::span<const TdesKnownAnswer> tdes_known_answers() { return kTdes; }
std::span<const HashKnownAnswer> hash_known_answers() { return kHash; }
// A standard HMAC with 128-byte pad blocks will not reproduce the SHA-384 and SHA-512 entries, so
// check those two only against the 64-byte form.
std::span<const HmacKnownAnswer> hmac_known_answers() { return kHmac; }

}  // namespace vaulder::test_support
