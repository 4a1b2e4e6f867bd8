// The five hash export families as a table, for tests that run the same case on each.
#ifndef QUILLON_API_HASH_FAMILIES_TEST_H
#define QUILLON_API_HASH_FAMILIES_TEST_H

#include <cstdint>

#include "quillon.h"

namespace quillon::testing {

struct HashFamily {
  const char* name;
  int32_t (*init)(int32_t, uint32_t*);
  int32_t (*update)(int32_t, int32_t, const void*, uint32_t);
  int32_t (*finalize)(int32_t, int32_t, uint8_t*, uint32_t*);
  uint32_t digest_length;
  uint32_t hash_id;
};

inline constexpr HashFamily kHashFamilies[] = {
    {"MD5", QN_Hash_MD5_Init, QN_Hash_MD5_Update, QN_Hash_MD5_Finalize, 16, 1},
    {"SHA1", QN_Hash_SHA1_Init, QN_Hash_SHA1_Update, QN_Hash_SHA1_Finalize, 20, 2},
    {"SHA256", QN_Hash_SHA256_Init, QN_Hash_SHA256_Update, QN_Hash_SHA256_Finalize, 32, 4},
    {"SHA384", QN_Hash_SHA384_Init, QN_Hash_SHA384_Update, QN_Hash_SHA384_Finalize, 48, 8},
    {"SHA512", QN_Hash_SHA512_Init, QN_Hash_SHA512_Update, QN_Hash_SHA512_Finalize, 64, 3},
};

}  // namespace quillon::testing

#endif  // QUILLON_API_HASH_FAMILIES_TEST_H
