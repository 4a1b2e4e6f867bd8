// Hybrid decryption on arbitrary bytes, as a recipient meets ciphertexts from other users.
//
// One session on P-256 with a fixed user key, opened once. Input byte 0 picks the mode:
//   0: the rest is a one-shot ciphertext (QN_Asymmetric_Decrypt_Secret);
//   1: stream decryption: byte 1 the MAC length given to Finalize (0..40), then updates, each
//      a length byte and that many bytes, then the remaining bytes as the MAC;
//   2: encrypt-then-tamper: byte 1 a position, byte 2 an XOR mask, the rest a secret of at
//      most 127 bytes; the one-shot ciphertext of the secret for the session's own key,
//      with the byte at position (mod its length) XORed, is decrypted. An untouched
//      ciphertext must give the secret back. A touched one must be refused, except in the
//      chunk's tail (its last C - m bytes, outside the MAC): there a forgery passes when the
//      garbled last block happens to hold the exact padding, and must then give a secret of
//      the same length that differs from the original in the last block only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/module.h"
#include "core/session.h"
#include "core/session_testing.h"
#include "fuzz_target.h"
#include "pk/method_context.h"
#include "quillon.h"
#include "sig/session_keys.h"

namespace {

constexpr std::uint32_t kMethod = QN_METHOD_P256;
constexpr std::size_t kLength = 32;

struct Fixture {
  std::int32_t session = -1;
  std::vector<std::uint8_t> blob;
};

Fixture make_fixture() {
  Fixture f;
  std::uint32_t s = 0;
  if (quillon::core::testing::open_user_session(&s) != QN_OK) std::abort();
  f.session = static_cast<std::int32_t>(s);
  QN_Session* session = quillon::core::find_session(f.session);
  if (quillon::pk::set_up_method(*session, kMethod) != QN_OK) std::abort();
  std::uint8_t d[kLength];
  for (std::size_t i = 0; i < kLength; ++i) d[i] = static_cast<std::uint8_t>(0x11 * (i % 7) + 1);
  if (quillon::sig::set_user_ecc_private_key(*session, d) != QN_OK) std::abort();
  // The session's own public key blob: d*G.
  const quillon::ec::Curve& curve = *quillon::pk::method_context(*session)->curve;
  quillon::math::BigInt k;
  if (!k.set_bytes(std::span(d, kLength))) std::abort();
  quillon::ec::Point q;
  curve.multiply_base(q, k);
  quillon::math::BigInt x;
  quillon::math::BigInt y;
  if (!curve.get_affine(q, &x, &y)) std::abort();
  f.blob.assign(1 + 2 * kLength, 0);
  f.blob[0] = kMethod;
  if (!x.to_bytes_padded(std::span(f.blob).subspan(1, kLength)) ||
      !y.to_bytes_padded(std::span(f.blob).subspan(1 + kLength, kLength))) {
    std::abort();
  }
  return f;
}

void release_new_slots(std::int32_t session, std::int32_t status, std::uint32_t slot) {
  if (status == QN_OK)
    quillon::core::find_session(session)->keys.remove(static_cast<std::int32_t>(slot));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Fixture f = make_fixture();
  if (size < 1) return 0;
  const std::uint8_t mode = data[0] % 3;
  const uint8_t* in = data + 1;
  std::size_t n = size - 1;
  std::uint32_t slot = 0;
  if (mode == 0) {
    const std::int32_t st =
        QN_Asymmetric_Decrypt_Secret(f.session, -1, in, static_cast<std::uint32_t>(n), 32, &slot);
    release_new_slots(f.session, st, slot);
    return 0;
  }
  if (mode == 1) {
    if (n < 1) return 0;
    const std::uint32_t mac_length = in[0] % 41;
    ++in;
    --n;
    std::uint32_t h = 0;
    if (QN_Asymmetric_Decrypt_Init(f.session, &h) != QN_OK) std::abort();
    std::vector<std::uint8_t> out(256);
    while (n > 1 && in[0] < n) {
      const std::size_t chunk = in[0];
      auto room = static_cast<std::uint32_t>(out.size());
      static_cast<void>(QN_Asymmetric_Decrypt_Update(f.session, static_cast<std::int32_t>(h),
                                                     in + 1, static_cast<std::uint32_t>(chunk),
                                                     out.data(), &room));
      in += 1 + chunk;
      n -= 1 + chunk;
    }
    std::vector<std::uint8_t> mac(in, in + n);
    mac.resize(40, 0);
    static_cast<void>(QN_Asymmetric_Decrypt_Finalize(f.session, static_cast<std::int32_t>(h),
                                                     mac.data(), mac_length));
    return 0;
  }
  if (n < 2 || n - 2 > 127) return 0;
  const std::size_t position = in[0];
  const std::uint8_t mask = in[1];
  std::uint32_t key = 0;
  QN_Session* session = quillon::core::find_session(f.session);
  if (session->keys.store(in + 2, static_cast<std::uint32_t>(n - 2), 32, &key) != QN_OK) {
    std::abort();
  }
  std::vector<std::uint8_t> ct(n - 2 + f.blob.size() + 40);
  auto length = static_cast<std::uint32_t>(ct.size());
  std::uint32_t type = 0;
  const std::int32_t encrypted = QN_Asymmetric_Encrypt_Secret(
      f.session, f.blob.data(), 0, f.blob.data(), static_cast<std::uint32_t>(f.blob.size()),
      static_cast<std::int32_t>(key), ct.data(), &length, &type);
  session->keys.remove(static_cast<std::int32_t>(key));
  if (encrypted != QN_OK) std::abort();
  const std::size_t secret_length = n - 2;
  const std::size_t chunk_start = 4 + f.blob.size();
  const std::size_t chunk_length = (secret_length / 16 + 1) * 16;
  const std::size_t at = position % length;
  ct[at] ^= mask;
  const std::int32_t st = QN_Asymmetric_Decrypt_Secret(f.session, -1, ct.data(), length, 32, &slot);
  const bool in_tail = at >= chunk_start + secret_length && at < chunk_start + chunk_length;
  if (st == QN_OK) {
    if (mask != 0 && !in_tail) std::abort();
    const auto r = static_cast<std::int32_t>(slot);
    const std::uint8_t* got = session->keys.bytes(r);
    if (session->keys.length(r) != secret_length) std::abort();
    // Untouched: every byte; forged tail: everything before the chunk's last block.
    const std::size_t same = mask == 0 ? secret_length : chunk_length - 16;
    for (std::size_t i = 0; i < same; ++i) {
      if (got[i] != in[2 + i]) std::abort();
    }
  } else if (mask == 0) {
    std::abort();
  }
  release_new_slots(f.session, st, slot);
  return 0;
}
