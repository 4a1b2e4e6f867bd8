/*
 * Answers questions about public-key method ids and hash ids from two constant tables and a
 * switch. The method functions look an id up in the ECC table, the RSA table or both, and turn a
 * miss into QN_UNKNOWN_METHOD or a length of 0. Byte lengths are not stored but worked out from
 * the bit sizes in the matching row. Nothing here changes after start-up, so the calls need no
 * order between them.
 */
#include "core/method_tables.h"

#include "quillon.h"

namespace quillon::core {
namespace {

struct EccMethod {
  std::uint32_t id;
  std::uint32_t field_bits;
  // Must stay nonzero for a curve that can be set up, because method_has_setup reads 0 as "no
  // set-up".
  std::uint32_t precision_words;
};

// FIPS 186-2 curves: K-163, B-163, P-192, K-233, B-233, P-224, K-283, B-283, P-256, K-409,
// B-409, P-384, K-571, B-571, P-521.
constexpr EccMethod kEcc[] = {
    {QN_METHOD_K163, 163, 17}, {QN_METHOD_B163, 163, 17}, {QN_METHOD_P192, 192, 18},
    {QN_METHOD_K233, 233, 19}, {QN_METHOD_B233, 233, 19}, {QN_METHOD_P224, 224, 19},
    {QN_METHOD_K283, 283, 20}, {QN_METHOD_B283, 283, 20}, {QN_METHOD_P256, 256, 20},
    {QN_METHOD_K409, 409, 24}, {QN_METHOD_B409, 409, 24}, {QN_METHOD_P384, 384, 24},
    {QN_METHOD_K571, 571, 29}, {QN_METHOD_B571, 571, 29}, {QN_METHOD_P521, 521, 28},
};

struct RsaMethod {
  std::uint32_t id;
  std::uint32_t modulus_bits;
  std::uint32_t precision_words;  // 0: no set-up
};

constexpr RsaMethod kRsa[] = {
    {QN_METHOD_RSA512, 512, 40},  {QN_METHOD_RSA768, 768, 0},    {QN_METHOD_RSA1024, 1024, 56},
    {QN_METHOD_RSA1536, 1536, 0}, {QN_METHOD_RSA2048, 2048, 88}, {QN_METHOD_RSA4096, 4096, 152},
};

// The result points into the constant table, so it stays valid for the whole run and nobody frees
// it.
const EccMethod* find_ecc(std::uint32_t id) {
  for (const EccMethod& m : kEcc) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

const RsaMethod* find_rsa(std::uint32_t id) {
  for (const RsaMethod& m : kRsa) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

}  // namespace

std::int32_t method_family(std::uint32_t method_id) {
  if (find_ecc(method_id) != nullptr) return kFamilyEcc;
  if (find_rsa(method_id) != nullptr) return kFamilyRsa;
  return QN_UNKNOWN_METHOD;
}

std::int32_t ecc_key_lengths(std::uint32_t method_id, std::uint32_t* private_length,
                             std::uint32_t* public_length) {
  const EccMethod* m = find_ecc(method_id);
  if (m == nullptr) return QN_UNKNOWN_METHOD;
  // The id is checked first, so an unknown id is reported even without outputs. With a known id,
  // one null pointer is enough to leave both outputs unwritten.
  if (private_length == nullptr || public_length == nullptr) return QN_OK;
  *private_length = (m->field_bits + 7) / 8;
  *public_length = 2 * *private_length;
  return QN_OK;
}

std::int32_t rsa_modulus_bits(std::uint32_t method_id, std::uint32_t* bits) {
  const RsaMethod* m = find_rsa(method_id);
  if (m == nullptr) return QN_UNKNOWN_METHOD;
  if (bits != nullptr) *bits = m->modulus_bits;
  return QN_OK;
}

std::uint32_t public_key_part_length(std::uint32_t method_id) {
  // Each half is rounded up to whole bytes: 571 bits give (571 + 7) / 8 = 72, so the part is 144
  // bytes.
  if (const EccMethod* m = find_ecc(method_id)) return 2 * ((m->field_bits + 7) / 8);
  // The moduli in the table are multiples of 8, so the division is exact: 2048 / 8 + 6 = 262.
  if (const RsaMethod* m = find_rsa(method_id)) return m->modulus_bits / 8 + 6;
  return 0;
}

std::uint32_t working_precision_words(std::uint32_t method_id) {
  if (const EccMethod* m = find_ecc(method_id)) return m->precision_words;
  if (const RsaMethod* m = find_rsa(method_id)) return m->precision_words;
  return 0;
}

bool method_has_setup(std::uint32_t method_id) { return working_precision_words(method_id) != 0; }

std::uint32_t hash_digest_length(std::uint32_t hash_id, std::uint32_t* block_length) {
  std::uint32_t digest = 0;
  std::uint32_t block = 0;
  switch (hash_id) {
    case QN_HASH_MD5:
      digest = 16;
      block = 64;
      break;
    case QN_HASH_SHA1:
      digest = 20;
      block = 64;
      break;
    case QN_HASH_SHA512:
      digest = 64;
      block = 128;
      break;
    case QN_HASH_SHA256:
      digest = 32;
      block = 64;
      break;
    case QN_HASH_SHA384:
      digest = 48;
      block = 128;
      break;
    default:
      break;
  }
  // Written for an unknown id too, so the caller's variable never keeps an old value.
  if (block_length != nullptr) *block_length = block;
  return digest;
}

}  // namespace quillon::core
