// AES known answers (FIPS 197 appendix C, SP 800-38A appendices F.1 and F.2, the
// variable-text KAT), shared by the AES core tests and the AES export tests. Hex texts may
// hold spaces; `iv` is empty in ECB.
#ifndef QUILLON_CIPHER_AES_VECTORS_TEST_H
#define QUILLON_CIPHER_AES_VECTORS_TEST_H

namespace quillon::cipher::testing::aes {

struct KnownAnswer {
  const char* key;
  bool cbc;
  const char* iv;
  const char* plain;
  const char* cipher;
};

inline constexpr const char* kSp80038aPlain =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";
inline constexpr const char* kSp80038aIv = "000102030405060708090a0b0c0d0e0f";

// FIPS 197 appendix C, SP 800-38A appendix F.1 and F.2, the AES variable-text KAT.
inline const KnownAnswer kKnownAnswers[] = {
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

}  // namespace quillon::cipher::testing::aes

#endif  // QUILLON_CIPHER_AES_VECTORS_TEST_H
