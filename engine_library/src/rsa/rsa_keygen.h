// RSA key generation with public exponent 65537 from a bounded-draw source.
//
// With h = (bits + 1) / 2: p is drawn below 2^h until it has h bits, made odd, and moved on
// by 2 until it is a probable prime; q is drawn below floor(2^bits / p) until it is at least
// floor(2^(bits - 1) / p) + 1, made odd and moved on the same way. The pair is kept when n =
// p·q has exactly `bits` bits and e is invertible modulo lambda = lcm(p - 1, q - 1); then
// d = e^-1 mod lambda and the CRT numbers follow. Otherwise the search starts again.
#ifndef QUILLON_RSA_RSA_KEYGEN_H
#define QUILLON_RSA_RSA_KEYGEN_H

#include <cstdint>

#include "random/draw_source.h"
#include "rsa/rsa_key.h"

namespace quillon::rsa {

// Miller-Rabin rounds of the primality test on each candidate.
inline constexpr unsigned kPrimalityRounds = 50;

// bits from 512 to 4096. Returns QN_OK, QN_BAD_ARGUMENT for a size outside that range, or
// the draw source's status (the key is cleared then).
[[nodiscard]] int32_t generate_key(uint32_t bits, random::DrawSource& rng,
                                   PrivateKey& key) noexcept;

}  // namespace quillon::rsa

#endif  // QUILLON_RSA_RSA_KEYGEN_H
