#include "sig/session_keys.h"

#include <new>

#include "core/callbacks.h"
#include "quillon.h"

namespace quillon::sig {
namespace {

template <class T>
void destroy_object(void* object) {
  static_cast<T*>(object)->~T();
  quillon::core::release(object, sizeof(T));
}

// A new T in a block of the callback table, owned by `owner` from then on.
template <class T>
T* install(quillon::core::OwnedObject& owner) noexcept {
  owner.reset();
  void* block = quillon::core::allocate_zeroed(sizeof(T));
  if (block == nullptr) return nullptr;
  T* object = ::new (block) T();
  owner.object = object;
  owner.destroy = destroy_object<T>;
  return object;
}

}  // namespace

int32_t set_user_ecc_private_key(QN_Session& session, std::span<const uint8_t> scalar) noexcept {
  session.agreement_memo.wipe();  // what it remembers belongs to the key being replaced
  // The same goes for the prepared agreements. A session that cannot get a table goes on
  // without one: its transport keys then multiply every product themselves.
  if (session.prepared_agreements != nullptr) {
    session.prepared_agreements->clear();
  } else {
    session.prepared_agreements = quillon::core::PreparedAgreements::create();
  }
  math::BigInt* d = install<math::BigInt>(session.ecc_private_key);
  if (d == nullptr) return QN_OUT_OF_MEMORY;
  if (!d->set_bytes(scalar)) {
    session.ecc_private_key.reset();
    return QN_BAD_ARGUMENT;
  }
  return QN_OK;
}

int32_t set_user_rsa_private_key(QN_Session& session,
                                 std::span<const uint8_t> serialised) noexcept {
  rsa::PrivateKey* key = install<rsa::PrivateKey>(session.rsa_private_key);
  if (key == nullptr) return QN_OUT_OF_MEMORY;
  if (rsa::read_private_form(serialised, *key) != QN_OK) {
    session.rsa_private_key.reset();
    return QN_BAD_ARGUMENT;
  }
  return QN_OK;
}

int32_t set_user_public_key(QN_Session& session, std::span<const uint8_t> blob) noexcept {
  return session.public_key.assign(blob.data(), static_cast<uint32_t>(blob.size()))
             ? QN_OK
             : QN_OUT_OF_MEMORY;
}

const math::BigInt* user_ecc_private_key(const QN_Session& session) noexcept {
  return static_cast<const math::BigInt*>(session.ecc_private_key.object);
}

rsa::PrivateKey* user_rsa_private_key(const QN_Session& session) noexcept {
  return static_cast<rsa::PrivateKey*>(session.rsa_private_key.object);
}

std::span<const uint8_t> user_public_key(const QN_Session& session) noexcept {
  if (!session.public_key.present()) return {};
  return {session.public_key.data, session.public_key.length};
}

}  // namespace quillon::sig
