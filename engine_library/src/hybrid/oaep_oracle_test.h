// The library's OAEP encoding composed from OpenSSL SHA-1, for the OAEP and RSA hybrid
// tests.
#ifndef QUILLON_HYBRID_OAEP_ORACLE_TEST_H
#define QUILLON_HYBRID_OAEP_ORACLE_TEST_H

#include <cstdint>
#include <vector>

#include "testing/support/openssl_oracle.h"

namespace quillon::hybrid::testing {

using Bytes = std::vector<std::uint8_t>;

// The mask of the library composed from OpenSSL SHA-1: SHA-1(seed | c >> 24, 0, 0, 0) for
// c = 0, 1, ... (every block the same digest below 2^24 blocks).
inline Bytes oracle_mask(const Bytes& seed, std::size_t length) {
  Bytes input = seed;
  input.insert(input.end(), {0, 0, 0, 0});
  const Bytes block = vaulder::test_support::openssl_hash(2, input);
  Bytes out;
  while (out.size() < length) out.insert(out.end(), block.begin(), block.end());
  out.resize(length);
  return out;
}

inline Bytes oracle_encode(const Bytes& message, const Bytes& label, const Bytes& seed,
                           std::size_t em_length) {
  Bytes db = vaulder::test_support::openssl_hash(2, label);
  db.resize(em_length - 20 - message.size() - 1, 0);
  db.push_back(0x01);
  db.insert(db.end(), message.begin(), message.end());
  const Bytes db_mask = oracle_mask(seed, db.size());
  for (std::size_t i = 0; i < db.size(); ++i) db[i] ^= db_mask[i];
  Bytes masked_seed = seed;
  const Bytes seed_mask = oracle_mask(db, 20);
  for (std::size_t i = 0; i < 20; ++i) masked_seed[i] ^= seed_mask[i];
  masked_seed.insert(masked_seed.end(), db.begin(), db.end());
  return masked_seed;
}

}  // namespace quillon::hybrid::testing

#endif  // QUILLON_HYBRID_OAEP_ORACLE_TEST_H
