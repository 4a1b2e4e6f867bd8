// The hash exports: five families with the same Init / Update / Finalize shape, each on its
// own handle table of the session.
#include "core/export_guard.h"
#include "core/session_check.h"
#include "hash/md5.h"
#include "hash/sha1.h"
#include "hash/sha256.h"
#include "hash/sha512.h"
#include "quillon.h"

namespace {

using quillon::core::guarded;
using quillon::core::HandleTable;
using quillon::core::SessionCheck;

// Gives several hash algorithms one shared body, a template over the hash class and a member
// pointer that names its handle table in the session. A context lives in that table from init,
// through any number of updates, until finalize writes the digest and closes the handle. Each
// function runs inside guarded and returns the status of its SessionCheck chain before it touches
// a context. The macro further down wraps each family in plain C functions.
template <class Hash, HandleTable QN_Session::*Table>
struct HashFamily {
  static std::int32_t init(std::int32_t session, std::uint32_t* handle) {
    return guarded([&] {
      auto check = SessionCheck(session).active().role(QN_ROLE_USER).not_null(handle);
      if (!check) return check.status();
      Hash* context = nullptr;
      std::uint32_t h = 0;
      // The handle is opened into a local variable, so when the table refuses, the caller's
      // variable stays as it was.
      if (const std::int32_t s = (check.session().*Table).open(&h, &context); s != QN_OK) {
        return s;
      }
      context->init();
      *handle = h;
      // The lambda's return type is deduced, so every return has to have the same type; the cast
      // keeps this one in line with the status values.
      return static_cast<std::int32_t>(QN_OK);
    });
  }

  // The data pointer is checked whatever the length is. Each alias below pairs one hash class with
  // one table, so get finds the type that init opened there.
  static std::int32_t update(std::int32_t session, std::int32_t handle, const void* data,
                             std::uint32_t length) {
    return guarded([&] {
      auto check =
          SessionCheck(session).handle(Table, handle).active().role(QN_ROLE_USER).not_null(data);
      if (!check) return check.status();
      (check.session().*Table).template get<Hash>(handle)->update(data, length);
      return static_cast<std::int32_t>(QN_OK);
    });
  }

  // The length goes in as the room in the digest buffer and comes back as the digest size. A
  // failed check returns before finish and close, so the context stays open and Finalize can be
  // called again.
  static std::int32_t finalize(std::int32_t session, std::int32_t handle, std::uint8_t* digest,
                               std::uint32_t* length) {
    return guarded([&] {
      auto check = SessionCheck(session)
                       .handle(Table, handle)
                       .active()
                       .role(QN_ROLE_USER)
                       .output_room(length, Hash::kDigestSize)
                       .not_null(digest);
      if (!check) return check.status();
      HandleTable& table = check.session().*Table;
      table.template get<Hash>(handle)->finish(digest);
      *length = Hash::kDigestSize;
      // Closing comes last because the context belongs to the table entry; afterwards the handle
      // no longer stands for this hash.
      table.close(handle);
      return static_cast<std::int32_t>(QN_OK);
    });
  }
};

using Md5Family = HashFamily<quillon::hash::Md5, &QN_Session::md5>;
using Sha1Family = HashFamily<quillon::hash::Sha1, &QN_Session::sha1>;
using Sha256Family = HashFamily<quillon::hash::Sha256, &QN_Session::sha256>;
using Sha384Family = HashFamily<quillon::hash::Sha384, &QN_Session::sha384>;
using Sha512Family = HashFamily<quillon::hash::Sha512, &QN_Session::sha512>;

}  // namespace

// The three exports of one family, forwarding to its HashFamily.
#define QN_HASH_EXPORTS(NAME, FAMILY)                                                        \
  QN_API int32_t QN_Hash_##NAME##_Init(int32_t session, uint32_t* handle) {                  \
    return FAMILY::init(session, handle);                                                    \
  }                                                                                          \
  QN_API int32_t QN_Hash_##NAME##_Update(int32_t session, int32_t handle, const void* data,  \
                                         uint32_t length) {                                  \
    return FAMILY::update(session, handle, data, length);                                    \
  }                                                                                          \
  QN_API int32_t QN_Hash_##NAME##_Finalize(int32_t session, int32_t handle, uint8_t* digest, \
                                           uint32_t* length) {                               \
    return FAMILY::finalize(session, handle, digest, length);                                \
  }

extern "C" {

// Each line pastes its first argument into three names, here QN_Hash_MD5_Init, QN_Hash_MD5_Update
// and QN_Hash_MD5_Finalize. A further family needs a table in the session, an alias above and a
// line here.
QN_HASH_EXPORTS(MD5, Md5Family)
QN_HASH_EXPORTS(SHA1, Sha1Family)
QN_HASH_EXPORTS(SHA256, Sha256Family)
QN_HASH_EXPORTS(SHA384, Sha384Family)
QN_HASH_EXPORTS(SHA512, Sha512Family)

}  // extern "C"
