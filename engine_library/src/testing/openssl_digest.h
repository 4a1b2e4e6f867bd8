// OpenSSL's digest for one of the library's hash ids: the oracle of digest tests.
#ifndef QUILLON_TESTING_OPENSSL_DIGEST_H
#define QUILLON_TESTING_OPENSSL_DIGEST_H

#include <openssl/evp.h>

#include <cstdint>

namespace quillon::testing {

// Hash ids: 1 MD5, 2 SHA-1, 3 SHA-512, 4 SHA-256, 8 SHA-384; null for any other id.
inline const EVP_MD* openssl_digest(std::uint32_t hash_id) {
  switch (hash_id) {
    case 1:
      return EVP_md5();
    case 2:
      return EVP_sha1();
    case 3:
      return EVP_sha512();
    case 4:
      return EVP_sha256();
    case 8:
      return EVP_sha384();
    default:
      return nullptr;
  }
}

}  // namespace quillon::testing

// The engine's tests name this helper by the library's former namespace until they move to
// the shared test support.
namespace qn::testing {
using quillon::testing::openssl_digest;
}  // namespace qn::testing

#endif  // QUILLON_TESTING_OPENSSL_DIGEST_H
