// One of the five digests chosen by hash id at run time (HMAC, PBKDF2, signatures). Trivially
// destructible and self-contained, so it can live inside a handle table's context block.
#ifndef QUILLON_HASH_ANY_HASH_H
#define QUILLON_HASH_ANY_HASH_H

#include <cstddef>
#include <cstdint>

#include "hash/md5.h"
#include "hash/sha1.h"
#include "hash/sha256.h"
#include "hash/sha512.h"

namespace quillon::hash {

inline constexpr std::size_t kMaxDigestSize = 64;

class AnyHash {
 public:
  // False (and nothing usable) for an unknown hash id.
  [[nodiscard]] bool init(std::uint32_t hash_id);
  void update(const void* data, std::size_t length);
  // Writes digest_size() bytes; init() again before reuse.
  void finish(std::uint8_t* digest);
  [[nodiscard]] std::size_t digest_size() const { return digest_size_; }
  [[nodiscard]] std::uint32_t id() const { return id_; }

 private:
  template <class Body>
  void visit(Body&& body);

  std::uint32_t id_;
  std::size_t digest_size_;
  union {
    Md5 md5;
    Sha1 sha1;
    Sha256 sha256;
    Sha384 sha384;
    Sha512 sha512;
  } u_;
};

// One-shot digest; false for an unknown hash id. `digest` receives the id's digest length.
[[nodiscard]] bool digest(std::uint32_t hash_id, const void* data, std::size_t length,
                          std::uint8_t* digest);

}  // namespace quillon::hash

#endif  // QUILLON_HASH_ANY_HASH_H
