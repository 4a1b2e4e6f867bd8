/*
 * Routes each call to the union member that the stored id selects, so init must run first and the
 * same id then steers update and finish. The one-shot digest runs that sequence on a local object.
 */
#include "hash/any_hash.h"

#include <cstring>

#include "core/method_tables.h"

namespace quillon::hash {

template <class Body>
void AnyHash::visit(Body&& body) {
  switch (id_) {
    case QN_HASH_MD5:
      body(u_.md5);
      break;
    case QN_HASH_SHA1:
      body(u_.sha1);
      break;
    case QN_HASH_SHA256:
      body(u_.sha256);
      break;
    case QN_HASH_SHA384:
      body(u_.sha384);
      break;
    case QN_HASH_SHA512:
      body(u_.sha512);
      break;
    // An unknown id runs no body, so finish would leave its output unwritten.
    default:
      break;
  }
}

bool AnyHash::init(std::uint32_t hash_id) {
  id_ = hash_id;
  digest_size_ = core::hash_digest_length(hash_id);
  visit([](auto& h) { h.init(); });
  return digest_size_ != 0;
}

void AnyHash::update(const void* data, std::size_t length) {
  visit([&](auto& h) { h.update(data, length); });
}

void AnyHash::finish(std::uint8_t* out) {
  visit([&](auto& h) { h.finish(out); });
}

bool digest(std::uint32_t hash_id, const void* data, std::size_t length, std::uint8_t* out) {
  AnyHash h;
  if (!h.init(hash_id)) return false;
  h.update(data, length);
  h.finish(out);
  // Wipes the chaining state and buffered message tail; a plain memset on a dying object could be
  // optimised away.
  explicit_bzero(&h, sizeof(h));
  return true;
}

}  // namespace quillon::hash
