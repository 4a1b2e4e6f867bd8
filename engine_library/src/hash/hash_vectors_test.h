// Published digest examples (RFC 1321 appendix A.5, FIPS 180-2 appendices A to D), shared by
// the digest core tests and the hash export tests: `repeat` copies of `message` give `digest`.
#ifndef QUILLON_HASH_HASH_VECTORS_TEST_H
#define QUILLON_HASH_HASH_VECTORS_TEST_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon::hash::testing {

// Holds a table of known digests as plain data, for a test to loop over. For each row the test
// initialises the hash named by the id, feeds the message in as many times as the row says, and
// compares the result in hex with the expected string. The ids are 1 for MD5, 2 for SHA-1, 3 for
// SHA-512, 4 for SHA-256 and 8 for SHA-384, so they do not follow digest size.
struct KnownAnswer {
  std::uint32_t hash_id;
  std::string message;
  std::size_t repeat;
  const char* digest;
};

// 56 bytes, or 448 bits. In a 64-byte block the 0x80 byte makes 57, which leaves 7 bytes for the
// 8-byte length, so padding spills into a second block.
inline const std::string kMsg448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 112 bytes, or 896 bits: the same spill for 128-byte blocks, where 113 used bytes leave 15 for
// the 16-byte length.
inline const std::string kMsg896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
    "nopqrsmnopqrstnopqrstu";

// Rows copy kMsg448 and kMsg896 during initialisation, so both strings must stay defined above the
// table. Expected digests are lower-case hex, two characters per byte. The million-byte rows end
// on a block boundary for 64-byte blocks (15625 blocks) but leave 64 bytes over for 128-byte
// blocks.
inline const KnownAnswer kKnownAnswers[] = {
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

}  // namespace quillon::hash::testing

#endif  // QUILLON_HASH_HASH_VECTORS_TEST_H
