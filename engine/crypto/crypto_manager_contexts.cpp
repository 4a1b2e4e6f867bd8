// vaulder_crypto_manager: embedded contexts, seeding, key pairs and the common keys.
#include <cstring>

#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/engine_size_query.h"
#include "engine/crypto/quillon_calls.h"
#include "engine/crypto/random_seed.h"
#include "engine/crypto/security_levels.h"
#include "quillon.h"

namespace {

// The engine user id of every asymmetric key the manager makes or opens.
constexpr char kKeyUserId[] = "Vaulder";
constexpr uint32_t kBlobSaltLength = 32;
constexpr uint8_t kUserRole = QN_ROLE_USER;

// Any nonzero status is fatal, so callers get no result to check and go on only with a session
// that is logged in.
void Login(const char* function, int32_t engine_session, const char* user_id,
           const ClearBuffer& passphrase, const ClearBuffer& blob) {
  // The length leaves out the terminating zero. kKeyUserId gives 7 here, the same as
  // sizeof(kKeyUserId) - 1 where blobs are made, so the id at login matches the id in the blob.
  const int32_t status = vaulder::CallEngine(
      function, vaulder::QuillonCalls().login, engine_session,
      reinterpret_cast<const uint8_t*>(user_id), static_cast<uint32_t>(std::strlen(user_id)),
      passphrase.GetData(), passphrase.GetSize(), blob.GetData(), blob.GetSize());
  if (status != 0) VAULDER_FATAL_CODE(function, status);
}

}  // namespace

// Opens the level's session on first use and returns the same handle from then on, until
// close_embedded_context clears the entry. The manager keeps ownership, so callers must not
// finalize the handle.
int32_t vaulder_crypto_manager::get_embedded_context(int32_t level) {
  lock_scope lock(this);
  if (!vaulder::IsSecurityLevel(level))
    VAULDER_FATAL("vaulder_crypto_manager::get_embedded_context");
  // open_embedded_context takes the lock again while it is held here, as many methods below do, so
  // the lock has to be re-entrant.
  if (embedded_[level] == vaulder::kEngineNotOpen) open_embedded_context(level);
  return embedded_[level];
}

// The entry must still be closed. Opening over a live handle would overwrite the only record of
// that session, and it could then no longer be finalized.
void vaulder_crypto_manager::open_embedded_context(int32_t level) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::open_embedded_context";
  lock_scope lock(this);
  // The range test comes first so that a bad level never indexes embedded_.
  if (!vaulder::IsSecurityLevel(level) || embedded_[level] != vaulder::kEngineNotOpen)
    VAULDER_FATAL(kFunction);
  ClearBuffer password;
  ClearBuffer blob;
  vaulder::GetEmbeddedAccountPassword(password);
  vaulder::GetEmbeddedAccountBlob(level, blob);
  // Tested before the engine session is opened, so a level without an account does not use up a
  // session.
  if (blob.GetSize() == 0) VAULDER_FATAL_TEXT(kFunction, "no embedded account for the level");
  const int32_t session = open_engine_session(kFunction);
  Login(kFunction, session, vaulder::GetSecurityLevel(level, kFunction).user_id, password, blob);
  seed(session);
  // Stored last, so the entry names a session that is already logged in and seeded.
  embedded_[level] = session;
}

void vaulder_crypto_manager::close_embedded_context(int32_t level) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::close_embedded_context";
  lock_scope lock(this);
  if (!vaulder::IsSecurityLevel(level)) VAULDER_FATAL(kFunction);
  // A level that was never opened, or is closed already, is no error. close_embedded_contexts
  // relies on this when it runs over all levels.
  if (embedded_[level] == vaulder::kEngineNotOpen) return;
  finalize_engine_session(embedded_[level], kFunction);
  // Without this reset the next get_embedded_context would return a finalized handle, and a second
  // close would finalize it again.
  embedded_[level] = vaulder::kEngineNotOpen;
}

void vaulder_crypto_manager::close_embedded_contexts() {
  lock_scope lock(this);
  for (int32_t level = 0; level < vaulder::kSecurityLevelCount; ++level)
    close_embedded_context(level);
}

// Sessions logged in from the same blob draw the same random values until they are seeded, so each
// login in this code is followed by this call before the session is used.
void vaulder_crypto_manager::seed(int32_t engine_session) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::seed";
  lock_scope lock(this);
  require_session(kFunction);
  ClearBuffer material;
  vaulder::GetRandomSeed(material);
  const int32_t status =
      vaulder::CallEngine(kFunction, vaulder::QuillonCalls().seed_random, engine_session,
                          static_cast<const void*>(material.GetData()), material.GetSize());
  // Cleared before the status is looked at, so the seed bytes are wiped on the failure path too.
  material.Clear();
  if (status != 0) VAULDER_FATAL_CODE(kFunction, status);
}

// Generates the pair in the level's embedded session, wraps the private key into user_blob under
// the passphrase, deletes it from that session and logs in to a new session with the blob. The
// caller gets the public key, the blob to store and a key object bound to the new session.
void vaulder_crypto_manager::make_asymmetric_key(const ClearBuffer& passphrase, int32_t level,
                                                 ClearBuffer& public_key, ClearBuffer& user_blob,
                                                 reference<asymmetric_key_data>& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::make_asymmetric_key";
  lock_scope lock(this);
  require_session(kFunction);
  const vaulder::security_level& row = vaulder::GetSecurityLevel(level, kFunction);
  const vaulder::quillon_calls& calls = vaulder::QuillonCalls();
  const int32_t embedded = get_embedded_context(level);

  // A key pair's failed pair-wise test wipes the module, and new key material changes the
  // embedded session's user: neither may happen beside a running check.
  finish_running_checks();
  uint32_t private_slot = 0;
  // private_slot is captured by reference because the engine writes the slot number during the
  // call. The wrapping and the deletion below both name the key by it.
  vaulder::QueryIntoBuffer(kFunction, public_key, [&](uint8_t* bytes, uint32_t* length) {
    return vaulder::CallEngine(kFunction, calls.generate_key_pair, embedded, &private_slot, bytes,
                               length);
  });
  vaulder::QueryIntoBuffer(kFunction, user_blob, [&](uint8_t* bytes, uint32_t* length) {
    return vaulder::CallEngine(
        kFunction, calls.generate_key_material, embedded, private_slot, kUserRole,
        static_cast<uint8_t>(row.hash_id), static_cast<const uint8_t*>(nullptr), 0u,
        reinterpret_cast<const uint8_t*>(kKeyUserId), static_cast<uint32_t>(sizeof(kKeyUserId) - 1),
        passphrase.GetData(), passphrase.GetSize(), kBlobSaltLength, bytes, length);
  });
  // The private key now exists only inside the blob.
  const int32_t status = vaulder::CallEngine(kFunction, calls.delete_key, embedded,
                                             static_cast<int32_t>(private_slot));
  // Fatal because a private key left behind would stay in the embedded session, which is shared
  // and long-lived.
  if (status != 0) VAULDER_FATAL_CODE(kFunction, status);

  // Logging in with the new blob also proves that it opens under this passphrase before the caller
  // stores it.
  const int32_t session = open_key_session(kFunction, passphrase, user_blob);
  hand_out(new_asymmetric_key_data(static_cast<uint32_t>(level), session, public_key), out);
}

// The returned session belongs to the caller: make_asymmetric_key passes it on to the key object,
// while rewrap_asymmetric_key finalizes it itself.
int32_t vaulder_crypto_manager::open_key_session(const char* function,
                                                 const ClearBuffer& passphrase,
                                                 const ClearBuffer& blob) {
  lock_scope lock(this);
  const int32_t session = open_engine_session(function);
  Login(function, session, kKeyUserId, passphrase, blob);
  seed(session);
  return session;
}

// Makes the level's key on first request and hands out the same one afterwards. The blob is
// dropped on return, so the key cannot be reopened once its session is gone; after a reset a
// different pair is made.
void vaulder_crypto_manager::get_common_asymmetric_key(int32_t level,
                                                       reference<asymmetric_key_data>& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::get_common_asymmetric_key";
  lock_scope lock(this);
  require_session(kFunction);
  // The row is not used; the call has the level checked before it indexes common_keys_.
  vaulder::GetSecurityLevel(level, kFunction);
  if (!common_keys_[level].is_valid()) {
    ClearBuffer password;
    ClearBuffer public_key;
    ClearBuffer user_blob;
    vaulder::GetEmbeddedAccountPassword(password);
    make_asymmetric_key(password, level, public_key, user_blob, common_keys_[level]);
  }
  out = common_keys_[level];
}

// The pointer is borrowed from common_keys_ and adds no reference, so it must not be kept past
// reset_common_asymmetric_keys.
const vaulder_crypto_manager::asymmetric_key_data* vaulder_crypto_manager::common_key_data(
    int32_t level, const char* function) {
  lock_scope lock(this);
  require_session(function);
  vaulder::GetSecurityLevel(level, function);
  if (!common_keys_[level].is_valid()) {
    reference<asymmetric_key_data> made;
    get_common_asymmetric_key(level, made);
  }
  return common_keys_[level].get_data();
}

// Takes a key of whatever level exists, lowest first, to avoid generating one. If only level 2 has
// a key, that one is returned; if none has, a level 0 key is made.
void vaulder_crypto_manager::get_common_asymmetric_key(reference<asymmetric_key_data>& out) {
  lock_scope lock(this);
  require_session("vaulder_crypto_manager::get_common_asymmetric_key");
  for (const auto& key : common_keys_) {
    if (key.is_valid()) {
      out = key;
      return;
    }
  }
  get_common_asymmetric_key(0, out);
}

void vaulder_crypto_manager::reset_common_asymmetric_keys() {
  lock_scope lock(this);
  require_session("vaulder_crypto_manager::reset_common_asymmetric_keys");
  // Only the manager's own references go; callers that were handed a key still hold theirs.
  for (auto& key : common_keys_) key.reset();
}

void vaulder_crypto_manager::master_key_bytes(const reference<master_key_data>& master_key,
                                              const char* function, ClearBuffer& out) {
  lock_scope lock(this);
  checked(master_key, function)->key.GetClearBuffer(out);
}

// Changes only the passphrase that protects the blob. The key pair stays the same, so the public
// key remains valid, and user_blob is left as it was.
void vaulder_crypto_manager::rewrap_asymmetric_key(const reference<master_key_data>& old_master_key,
                                                   const reference<master_key_data>& new_master_key,
                                                   const ClearBuffer& user_blob,
                                                   ClearBuffer& new_user_blob) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::rewrap_asymmetric_key";
  lock_scope lock(this);
  ClearBuffer old_bytes;
  ClearBuffer new_bytes;
  master_key_bytes(old_master_key, kFunction, old_bytes);
  master_key_bytes(new_master_key, kFunction, new_bytes);
  // The old master key's bytes are the blob's passphrase, so a master key that does not match ends
  // in the fatal error in Login.
  const int32_t session = open_key_session(kFunction, old_bytes, user_blob);
  vaulder::QueryIntoBuffer(kFunction, new_user_blob, [&](uint8_t* bytes, uint32_t* length) {
    return vaulder::CallEngine(kFunction, vaulder::QuillonCalls().set_user_passphrase, session,
                               reinterpret_cast<const uint8_t*>(kKeyUserId),
                               static_cast<uint32_t>(sizeof(kKeyUserId) - 1), old_bytes.GetData(),
                               old_bytes.GetSize(), new_bytes.GetData(), new_bytes.GetSize(), bytes,
                               length);
  });
  // No key object takes this session over, so it has to be closed here.
  finalize_engine_session(session, kFunction);
}
