// Three-key TDES (EDE) known answers in ECB, shared by the TDES core tests and the TDES
// export tests. Hex texts may hold spaces.
#ifndef QUILLON_CIPHER_TDES_VECTORS_TEST_H
#define QUILLON_CIPHER_TDES_VECTORS_TEST_H

namespace quillon::cipher::testing::tdes {

struct KnownAnswer {
  const char* key;
  const char* plain;
  const char* cipher;
};

// SP 800-20 variable-key KAT (first entry), the FIPS 46 worked example (K1 = K2 = K3 gives
// single DES) and the SP 800-67 appendix B example.
inline const KnownAnswer kKnownAnswers[] = {
    {"8001010101010101 8001010101010101 8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    {"133457799bbcdff1 133457799bbcdff1 133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
    {"0123456789abcdef 23456789abcdef01 456789abcdef0123",
     "5468652071756663 6b2062726f776e20 666f78206a756d70",
     "a826fd8ce53b855f cce21c8112256fe6 68d5c05dd9b6b900"},
};

}  // namespace quillon::cipher::testing::tdes

#endif  // QUILLON_CIPHER_TDES_VECTORS_TEST_H
