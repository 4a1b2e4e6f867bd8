// New key pairs for a session's public-key method: the private key goes to a key slot, the
// public key leaves as a public key blob (keys/public_key_blob.h).
//
// ECC methods: d drawn from 1 to n - 1 by the session's generator, stored as L bytes
// big-endian (key type = method id); Q = d·G by the curve's fixed-base multiplication.
// RSA methods: a key of the method's modulus size with e = 65537; the slot holds the private
// serialised form (key type = method id), the blob the public serialised form.
//
// Sessions of role 'D' or 'S' run a pair-wise consistency test on every new pair: a fixed
// 20-byte text is signed as a digest with the new private key (ECDSA, or RSA PKCS#1 v1.5 with
// the SHA-1 DigestInfo) and verified against the new public key blob.
#ifndef QUILLON_KEYS_KEY_PAIR_H
#define QUILLON_KEYS_KEY_PAIR_H

#include <cstdint>

#include "core/fault_switches.h"
#include "core/session.h"

namespace quillon::keys {

// Generates a pair for the session's method into the lowest free slot and writes 1 + P blob
// bytes. The session has a method of a known family and a free slot was checked for.
// QN_OK; QN_NO_RESOURCE (no free slot); QN_MATH_ERROR (no method context);
// QN_POINT_NOT_ON_CURVE (a Koblitz result off the curve); QN_RSA_KEYGEN_FAILED;
// QN_OUT_OF_MEMORY; QN_RNG_TEST_FAILED and QN_PAIRWISE_TEST_FAILED leave the module wiped.
// Every failure but those two leaves the slot free.
[[nodiscard]] std::int32_t generate_key_pair(QN_Session& session, std::uint8_t* blob,
                                             std::uint32_t* slot);

// Generates a symmetric key of type 16, 32, 64 or 128 (random bytes of the type's length)
// into the lowest free slot. QN_NO_RESOURCE (no free slot), QN_BAD_ARGUMENT (another type;
// the slot is released), the generator's status (QN_RNG_TEST_FAILED: the module is wiped).
[[nodiscard]] std::int32_t generate_symmetric_key(QN_Session& session, std::int32_t key_type,
                                                  std::uint32_t* slot);

// Test object set only (core/fault_switches.h): while on, the consistency test of new pairs
// signs damaged bytes, so that it fails and wipes the module.
inline void corrupt_pairwise_signature_for_testing(bool corrupt) {
  core::set_fault_for_testing(core::FaultSwitch::kPairwiseSignature, corrupt ? 1 : 0);
}

}  // namespace quillon::keys

#endif  // QUILLON_KEYS_KEY_PAIR_H
