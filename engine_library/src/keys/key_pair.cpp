/*
 * Fills one key slot with fresh random key material and, for a public-key method, writes the
 * matching public key to the caller's blob. Each generator takes the slot first and then writes
 * the secret into the slot's own memory, so a later failure has to give the slot back. The
 * exception is a status that means the module was wiped: the session is gone by then and its slot
 * table must not be touched. The slot number is handed out only with QN_OK.
 */
#include "keys/key_pair.h"

#include <array>
#include <span>

#include "core/method_tables.h"
#include "core/module.h"
#include "keys/key_slots.h"
#include "keys/public_key_blob.h"
#include "math/bigint.h"
#include "pk/method_context.h"
#include "pk/session_draw_source.h"
#include "pk/session_random.h"
#include "quillon.h"
#include "rsa/rsa_key.h"
#include "rsa/rsa_keygen.h"
#include "sig/ecdsa.h"
#include "sig/signature.h"
#include "sig/signed_public_key.h"

namespace quillon::keys {
namespace {

namespace ec = quillon::ec;
namespace math = quillon::math;
namespace rsa = quillon::rsa;
namespace sig = quillon::sig;

// The text the consistency test signs as a 20-byte digest.
constexpr std::array<std::uint8_t, 20> kPairwiseText = {'q', 'u', 'i', 'l', 'l', 'o', 'n',
                                                        ' ', 'p', 'a', 'i', 'r', '-', 'w',
                                                        'i', 's', 'e', ' ', 'k', 'a'};
// Largest signature of any method: an RSA-4096 modulus.
constexpr std::size_t kMaxSignature = 512;

// Koblitz methods are the ids x00 (100, 110, ..., 140).
bool koblitz(std::uint32_t method_id) { return method_id % 10 == 0; }

// Bytes an RSA private form of a modulus of `modulus_bytes` bytes can take: e, seven u16
// lengths, n and d, and five numbers of at most half the modulus plus one byte.
std::uint32_t rsa_private_form_bound(std::uint32_t modulus_bytes) {
  // A 2048-bit modulus has 256 bytes, which gives 4 + 14 + 512 + 5 * 130 = 1180. The slot is taken
  // with this capacity before the key exists; rsa_pair sets the real length afterwards.
  return 4 + 7 * 2 + 2 * modulus_bytes + 5 * (modulus_bytes / 2 + 2);
}

// ECC pair into the taken slot: d to the slot (L bytes), x | y of d·G to the blob.
std::int32_t ecc_pair(QN_Session& session, const ec::Curve& curve, std::uint32_t slot,
                      math::BigInt& d, std::uint8_t* blob) {
  quillon::pk::SessionDrawSource rng(session);
  if (const std::int32_t s = rng.draw(curve.order(), d); s != QN_OK) return s;
  const auto l = static_cast<std::uint32_t>(curve.coordinate_length());
  // The slot was taken with a length of L bytes, so the padded scalar fills it exactly and no
  // set_length is needed, unlike in rsa_pair.
  if (!d.to_bytes_padded({session.keys.bytes(static_cast<std::int32_t>(slot)), l})) {
    return QN_MATH_ERROR;
  }
  ec::Point q;
  curve.multiply_base(q, d);
  // Koblitz results get an extra check: the point is brought to affine form and set again from x
  // and y, and a refusal is reported as a point off the curve.
  if (koblitz(session.method_id)) {
    math::BigInt x;
    math::BigInt y;
    ec::Point check;
    if (!curve.get_affine(q, &x, &y) || !curve.set_affine(check, x, y)) {
      return QN_POINT_NOT_ON_CURVE;
    }
  }
  blob[0] = static_cast<std::uint8_t>(session.method_id);
  return sig::write_public_point(curve, q, {blob + 1, 2 * l}) ? QN_OK : QN_POINT_NOT_ON_CURVE;
}

// RSA pair into the taken slot (allocated for the largest private form of the method).
std::int32_t rsa_pair(QN_Session& session, std::uint32_t slot, rsa::PrivateKey& key,
                      std::uint8_t* blob) {
  std::uint32_t bits = 0;
  static_cast<void>(core::rsa_modulus_bits(session.method_id, &bits));
  quillon::pk::SessionDrawSource rng(session);
  const std::int32_t status = rsa::generate_key(bits, rng, key);
  // Passed through unchanged because generate_key_pair tells by this status that the slot is gone;
  // folded into QN_RSA_KEYGEN_FAILED it would lead to a remove on a wiped session.
  if (status == QN_RNG_TEST_FAILED) return status;
  if (status != QN_OK) return QN_RSA_KEYGEN_FAILED;
  const auto index = static_cast<std::int32_t>(slot);
  const std::uint32_t part = core::public_key_part_length(session.method_id);
  const auto form = static_cast<std::uint32_t>(rsa::private_form_length(key));
  blob[0] = static_cast<std::uint8_t>(session.method_id);
  // The order matters: the public form must have exactly the part length before it goes to the
  // blob, and the slot, taken with length 0, must get its real length before the private form is
  // written there.
  if (rsa::public_form_length(key.public_key()) != part ||
      !rsa::write_public_form(key.public_key(), {blob + 1, part}) ||
      !session.keys.set_length(index, form) ||
      !rsa::write_private_form(key, {session.keys.bytes(index), form})) {
    return QN_RSA_KEYGEN_FAILED;
  }
  return QN_OK;
}

// Signs the fixed text with the new private key and verifies it with the new blob. A
// failed verification wipes the module.
std::int32_t pairwise_test(QN_Session& session, const sig::SigningKey& key,
                           const std::uint8_t* blob) {
  std::uint8_t signature[kMaxSignature];
  std::size_t written = 0;
  quillon::pk::SessionDrawSource rng(session);
  const std::size_t length = sig::signature_length_of(key);
  if (length == 0 || length > kMaxSignature) return QN_MATH_ERROR;
  const std::int32_t status =
      sig::sign_digest(key, rng, kPairwiseText, std::span(signature, length), &written);
  if (status != QN_OK) return status;
  if (core::fault(core::FaultSwitch::kPairwiseSignature) != 0) signature[0] ^= 1;
  const std::uint32_t part = core::public_key_part_length(key.method_id);
  // The public key is read back from the blob and not from a key object, so the test also covers
  // the serialised bytes the caller receives.
  if (sig::verify_digest(key.method_id, key.curve, {blob + 1, part}, kPairwiseText,
                         {signature, written}) != QN_OK) {
    static_cast<void>(core::zeroize());
    return QN_PAIRWISE_TEST_FAILED;
  }
  return QN_OK;
}

}  // namespace

std::int32_t generate_key_pair(QN_Session& session, std::uint8_t* blob, std::uint32_t* slot) {
  const std::uint32_t method = session.method_id;
  const std::int32_t family = core::method_family(method);
  const quillon::pk::MethodContext* context = quillon::pk::method_context(session);
  // Checked before a slot is taken, so this return has nothing to release.
  if (context == nullptr || (family == core::kFamilyEcc && context->curve == nullptr)) {
    return QN_MATH_ERROR;
  }
  const bool test = session.role == QN_ROLE_DOMAIN || session.role == QN_ROLE_SIGNER;
  const std::uint32_t part = core::public_key_part_length(method);
  // An ECC part is x and y, so half of it is the scalar length L. An RSA part less its 6-byte
  // header is the modulus length: 262 - 6 = 256 for 2048 bits.
  const std::uint32_t allocated =
      family == core::kFamilyEcc ? part / 2 : rsa_private_form_bound(part - kRsaModulusOffset);
  std::uint32_t index = 0;
  if (const std::int32_t s = session.keys.store(nullptr, family == core::kFamilyEcc ? part / 2 : 0,
                                                method, &index, allocated);
      s != QN_OK) {
    return s;
  }

  sig::SigningKey key;
  key.method_id = method;
  key.curve = context->curve;
  math::BigInt d;
  rsa::PrivateKey rsa_key;
  std::int32_t status = QN_OK;
  if (family == core::kFamilyEcc) {
    status = ecc_pair(session, *context->curve, index, d, blob);
    key.ecc_private = &d;
  } else {
    status = rsa_pair(session, index, rsa_key, blob);
    key.rsa_private = &rsa_key;
  }
  // Runs while d and rsa_key still hold the private numbers, since key only points at them;
  // rsa_key is cleared right after, ahead of every return below.
  if (status == QN_OK && test) status = pairwise_test(session, key, blob);
  rsa_key.clear();
  // Both leave the module wiped: the session is gone.
  if (status == QN_RNG_TEST_FAILED || status == QN_PAIRWISE_TEST_FAILED) return status;
  if (status != QN_OK) {
    session.keys.remove(static_cast<std::int32_t>(index));
    return status;
  }
  *slot = index;
  return QN_OK;
}

std::int32_t generate_symmetric_key(QN_Session& session, std::int32_t key_type,
                                    std::uint32_t* slot) {
  const std::uint32_t length = core::key_length(static_cast<std::uint32_t>(key_type));
  std::uint32_t index = 0;
  // A type without a key length still takes a slot for a moment, so a full table answers
  // QN_NO_RESOURCE before the type is judged.
  if (const std::int32_t s =
          session.keys.store(nullptr, length, static_cast<std::uint32_t>(key_type), &index);
      s != QN_OK) {
    return s;
  }
  const auto taken = static_cast<std::int32_t>(index);
  if (length == 0) {
    session.keys.remove(taken);
    return QN_BAD_ARGUMENT;
  }
  const std::int32_t status =
      quillon::pk::session_random_bytes(session, session.keys.bytes(taken), length);
  if (status == QN_RNG_TEST_FAILED) return status;
  if (status != QN_OK) {
    session.keys.remove(taken);
    return status;
  }
  *slot = index;
  return QN_OK;
}

}  // namespace quillon::keys
