// Hybrid asymmetric encryption exports. Every export checks, in this order:
// session (33), context handle or key slot where one is given (33), active
// (-20), role 'U' (-10); the rest is the operation's own
// (hybrid/asymmetric_context.h).
#include <cstdint>

#include "core/export_guard.h"
#include "core/session_check.h"
#include "hybrid/asymmetric_context.h"
#include "quillon.h"

namespace {

using quillon::core::guarded;
using quillon::core::SessionCheck;

// Exposes streaming and one-shot hybrid encryption as thin wrappers: each export runs its body
// under guarded, builds a SessionCheck, returns its status if a check failed, and otherwise passes
// the arguments on to quillon::hybrid. An Init needs just the session and hands out a context
// number, which Update and Finalize must bring back; it is looked up in that session's asymmetric
// table. The Secret calls handle a whole message at once and work with key slots instead of a
// context.
SessionCheck context_check(std::int32_t session, std::int32_t context) {
  SessionCheck check(session);
  check.handle(&QN_Session::asymmetric, context).active().role(QN_ROLE_USER);
  return check;
}

// Same as context_check without the handle step, for the Init calls, which have no context number
// yet.
SessionCheck user_check(std::int32_t session) {
  SessionCheck check(session);
  check.active().role(QN_ROLE_USER);
  return check;
}

}  // namespace

extern "C" {

// The blob's length is accepted but not passed on, so the operation gets just the pointer and the
// caller must supply a complete key blob.
QN_API int32_t QN_Asymmetric_Encrypt_Init(int32_t session, const uint8_t* blob,
                                          uint32_t /*blob_length*/, const uint8_t* header,
                                          uint32_t header_length, uint32_t* out_context) {
  return guarded([&]() -> std::int32_t {
    auto check = user_check(session);
    if (!check) return check.status();
    return quillon::hybrid::encrypt_init(check.session(), blob, header, header_length, false,
                                         out_context);
  });
}

QN_API int32_t QN_Asymmetric_Encrypt_Update(int32_t session, int32_t context, const uint8_t* in,
                                            uint32_t length, uint8_t* out, uint32_t* out_length) {
  return guarded([&]() -> std::int32_t {
    auto check = context_check(session, context);
    if (!check) return check.status();
    // The data and length pointers are not checked at this level; the operation itself answers
    // null pointers and size queries.
    return quillon::hybrid::encrypt_update(check.session(), context, in, length, out, out_length);
  });
}

QN_API int32_t QN_Asymmetric_Encrypt_Finalize(int32_t session, int32_t context, uint8_t* mac,
                                              uint32_t* mac_length) {
  return guarded([&]() -> std::int32_t {
    auto check = context_check(session, context);
    if (!check) return check.status();
    // The MAC pointers go on unchecked because the method decides whether they may be null: the
    // RSA branch has no MAC and accepts null for both.
    return quillon::hybrid::encrypt_finalize(check.session(), context, mac, mac_length);
  });
}

QN_API int32_t QN_Asymmetric_Decrypt_Init(int32_t session, uint32_t* out_context) {
  return guarded([&]() -> std::int32_t {
    auto check = user_check(session);
    if (!check) return check.status();
    return quillon::hybrid::decrypt_init(check.session(), false, out_context);
  });
}

QN_API int32_t QN_Asymmetric_Decrypt_Update(int32_t session, int32_t context, const uint8_t* in,
                                            uint32_t length, uint8_t* out, uint32_t* out_length) {
  return guarded([&]() -> std::int32_t {
    auto check = context_check(session, context);
    if (!check) return check.status();
    return quillon::hybrid::decrypt_update(check.session(), context, in, length, out, out_length);
  });
}

QN_API int32_t QN_Asymmetric_Decrypt_Finalize(int32_t session, int32_t context, const uint8_t* mac,
                                              uint32_t mac_length) {
  return guarded([&]() -> std::int32_t {
    auto check = context_check(session, context);
    if (!check) return check.status();
    // A null or short MAC is not refused here but reaches the operation, which reports it as a
    // mismatch in the ECC branch.
    return quillon::hybrid::decrypt_finalize(check.session(), context, mac, mac_length);
  });
}

QN_API int32_t QN_Asymmetric_Encrypt_Secret(int32_t session, const uint8_t* blob,
                                            uint32_t /*blob_length*/, const uint8_t* header,
                                            uint32_t header_length, int32_t key_slot, uint8_t* out,
                                            uint32_t* out_length, uint32_t* out_key_type) {
  return guarded([&]() -> std::int32_t {
    // This slot holds the secret to be encrypted. It is checked before the active state and the
    // role, which keeps the order given at the top.
    auto check = SessionCheck(session).key_slot(key_slot).active().role(QN_ROLE_USER);
    if (!check) return check.status();
    return quillon::hybrid::encrypt_secret(check.session(), blob, header, header_length, key_slot,
                                           out, out_length, out_key_type);
  });
}

// The slot argument is only checked: decryption always uses the logged-in
// user's key.
QN_API int32_t QN_Asymmetric_Decrypt_Secret(int32_t session, int32_t key_slot, const uint8_t* data,
                                            uint32_t length, uint32_t key_type,
                                            uint32_t* out_slot) {
  return guarded([&]() -> std::int32_t {
    auto check = SessionCheck(session);
    // -1 stands for no slot, so the check is skipped; another number must name a slot that passes
    // it, even though decryption does not use it.
    if (key_slot != -1) check.key_slot(key_slot);
    check.active().role(QN_ROLE_USER);
    if (!check) return check.status();
    return quillon::hybrid::decrypt_secret(check.session(), data, length, key_type, out_slot);
  });
}

}  // extern "C"
