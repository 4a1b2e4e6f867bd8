// Signature verification on arbitrary public key blobs and signatures, as records signed by
// other users reach it, with a round-trip oracle.
//
// Four sessions, opened once, each with a user key pair drawn from a fixed seed: K-163
// (Koblitz), B-163 (random binary), P-192 (prime) and RSA-512. Input byte 0 picks the
// session, byte 1 the mode; the rest is the mode's input:
//   0: QN_Verify: u8 blob length, the blob, u8 digest length, the digest, the signature;
//   1: QN_Validate_Public_Key with the user's own key (slot -1) on the rest as a blob;
//   2: QN_Verify_Signed_Public_Key on the rest;
//   3: sign and verify: the rest is a digest (cut to 64 bytes; an RSA session takes the
//      longest of its five digest lengths that fits, and refuses those whose DigestInfo
//      exceeds its modulus); the signature of the user's key must
//      verify with the user's blob, and with one bit flipped (position from the first digest
//      byte) must not;
//   4: certify and check: the user certifies itself, signer and certifier alike; the signed
//      public key must check, and with one bit flipped (position from the first input byte)
//      must not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/module.h"
#include "core/session_testing.h"
#include "fuzz_target.h"
#include "pk/method_context.h"
#include "quillon.h"
#include "sig/session_keys.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct User {
  std::int32_t session = -1;
  bool rsa = false;
  Bytes blob;
};

constexpr std::uint32_t kMethods[] = {QN_METHOD_K163, QN_METHOD_B163, QN_METHOD_P192,
                                      QN_METHOD_RSA512};
constexpr std::size_t kUsers = sizeof kMethods / sizeof kMethods[0];
constexpr std::uint8_t kSeed[] = "fixed seed of the verification target";

// A session of `method` whose logged-in user ('U') holds a fresh key pair.
User make_user(std::uint32_t method) {
  User u;
  std::uint32_t index = 0;
  if (QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &index) != QN_OK) {
    std::abort();
  }
  u.session = static_cast<std::int32_t>(index);
  u.rsa = method >= QN_METHOD_RSA512;
  QN_Session* s = quillon::core::find_session(u.session);
  if (quillon::pk::set_up_method(*s, method) != QN_OK ||
      !quillon::core::testing::set_logged_in(u.session, true) ||
      !quillon::core::testing::set_role(u.session, QN_ROLE_USER) ||
      QN_Seed_Random(u.session, kSeed, sizeof kSeed) != QN_OK) {
    std::abort();
  }
  std::uint32_t slot = 0;
  u.blob.resize(1024);
  auto length = static_cast<std::uint32_t>(u.blob.size());
  if (QN_Generate_Key_Pair(u.session, &slot, u.blob.data(), &length) != QN_OK) std::abort();
  u.blob.resize(length);
  const auto key = std::span<const std::uint8_t>(s->keys.bytes(static_cast<std::int32_t>(slot)),
                                                 s->keys.length(static_cast<std::int32_t>(slot)));
  const std::int32_t installed = u.rsa ? quillon::sig::set_user_rsa_private_key(*s, key)
                                       : quillon::sig::set_user_ecc_private_key(*s, key);
  if (installed != QN_OK || quillon::sig::set_user_public_key(*s, u.blob) != QN_OK ||
      QN_Delete_Key(u.session, static_cast<std::int32_t>(slot)) != QN_OK) {
    std::abort();
  }
  return u;
}

const User* users() {
  static const std::vector<User> made = [] {
    std::vector<User> v;
    for (const std::uint32_t m : kMethods) v.push_back(make_user(m));
    return v;
  }();
  return made.data();
}

// Reads a u8 length and that many bytes; false when the input ends first.
bool take(std::span<const std::uint8_t>& in, std::span<const std::uint8_t>& out) {
  if (in.empty() || in.size() - 1 < in[0]) return false;
  out = in.subspan(1, in[0]);
  in = in.subspan(1 + in[0]);
  return true;
}

void sign_and_verify(const User& u, std::span<const std::uint8_t> in) {
  std::size_t n = in.size() < 64 ? in.size() : 64;
  if (u.rsa) {
    static const std::size_t kLengths[] = {64, 48, 32, 20, 16};
    std::size_t fit = 0;
    for (const std::size_t l : kLengths) {
      if (l <= n) {
        fit = l;
        break;
      }
    }
    if (fit == 0) return;
    n = fit;
  }
  Bytes signature(512);
  auto length = static_cast<std::uint32_t>(signature.size());
  const std::int32_t signed_status =
      QN_Sign(u.session, in.data(), static_cast<std::uint32_t>(n), signature.data(), &length);
  // A DigestInfo too long for the RSA-512 modulus is refused; nothing else may fail.
  if (signed_status == QN_BAD_ARGUMENT && u.rsa) return;
  if (signed_status != QN_OK) std::abort();
  signature.resize(length);
  const auto verify = [&](const Bytes& sig) {
    return QN_Verify(u.session, u.blob.data(), static_cast<std::uint32_t>(u.blob.size()), in.data(),
                     static_cast<std::int32_t>(n), sig.data(),
                     static_cast<std::uint32_t>(sig.size()));
  };
  if (verify(signature) != QN_OK) std::abort();
  const std::size_t bit = n == 0 ? 0 : in[0] % (8 * signature.size());
  signature[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
  if (verify(signature) == QN_OK) std::abort();
}

void certify_and_check(const User& u, std::span<const std::uint8_t> in) {
  // The user's certificate from itself: its blob and its signature over its key part.
  QN_Session* s = quillon::core::find_session(u.session);
  s->role = QN_ROLE_SIGNER;
  Bytes self(2048);
  auto self_length = static_cast<std::uint32_t>(self.size());
  const std::int32_t certified =
      QN_Sign_Public_Key(u.session, u.blob.data(), static_cast<std::uint32_t>(u.blob.size()),
                         nullptr, 0, self.data(), &self_length);
  Bytes chain(4096);
  auto chain_length = static_cast<std::uint32_t>(chain.size());
  std::int32_t chained = QN_BAD_ARGUMENT;
  if (certified == QN_OK) {
    // extra = signer blob | certifier's signature over the signer's key part.
    Bytes extra = u.blob;
    extra.insert(extra.end(), self.begin() + static_cast<std::ptrdiff_t>(u.blob.size()),
                 self.begin() + self_length);
    chained = QN_Sign_Public_Key(
        u.session, u.blob.data(), static_cast<std::uint32_t>(u.blob.size()), extra.data(),
        static_cast<std::uint32_t>(extra.size()), chain.data(), &chain_length);
  }
  s->role = QN_ROLE_USER;
  if (certified != QN_OK || chained != QN_OK) std::abort();
  chain.resize(chain_length);
  if (QN_Verify_Signed_Public_Key(u.session, chain.data(), chain_length) != QN_OK) std::abort();
  const std::size_t bit = in.empty() ? 0 : in[0] % (8 * chain.size());
  chain[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
  if (QN_Verify_Signed_Public_Key(u.session, chain.data(), chain_length) == QN_OK) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const User* all = users();
  if (size < 2) return 0;
  const User& u = all[data[0] % kUsers];
  const std::uint8_t mode = data[1] % 5;
  std::span<const std::uint8_t> in(data + 2, size - 2);
  switch (mode) {
    case 0: {
      std::span<const std::uint8_t> blob;
      std::span<const std::uint8_t> digest;
      if (!take(in, blob) || !take(in, digest)) return 0;
      // The export reads the blob by its method byte; the copy holds exactly what was given.
      const Bytes blob_copy(blob.begin(), blob.end());
      static_cast<void>(QN_Verify(u.session, blob_copy.data(),
                                  static_cast<std::uint32_t>(blob_copy.size()), digest.data(),
                                  static_cast<std::int32_t>(digest.size()), in.data(),
                                  static_cast<std::uint32_t>(in.size())));
      return 0;
    }
    case 1: {
      const Bytes blob(in.begin(), in.end());
      static_cast<void>(QN_Validate_Public_Key(u.session, -1, blob.data(),
                                               static_cast<std::uint32_t>(blob.size())));
      return 0;
    }
    case 2: {
      const Bytes chain(in.begin(), in.end());
      static_cast<void>(QN_Verify_Signed_Public_Key(u.session, chain.data(),
                                                    static_cast<std::uint32_t>(chain.size())));
      return 0;
    }
    case 3:
      sign_and_verify(u, in);
      return 0;
    default:
      certify_and_check(u, in);
      return 0;
  }
}
