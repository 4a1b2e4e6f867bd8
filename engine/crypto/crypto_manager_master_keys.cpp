// vaulder_crypto_manager: the passphrase key, the master keys and the passphrase history.
//
// Key chain: passphrase -> passphrase key (the iterated hash, kept protected) -> passphrase
// symmetric key (QN_Generate_Key_Passphrase with the key's salt) -> wraps the master keys
// and the passphrase history. Master key (32 random bytes, kept protected) -> master
// symmetric key (QN_Generate_Key_Passphrase with 32 zero bytes as salt, so the same master
// key gives the same key everywhere).
//
// Stored forms:
//   wrapped master key  package under the passphrase symmetric key of the 32 key bytes,
//                       neither compressed nor salted, sequence 0
//   passphrase history  package under the passphrase symmetric key of the string-array form
//                       (u32 count, then per string u32 length, u8 mask, masked bytes);
//                       written compressed and salted, rewrapped without flags
#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/master_key_package.h"
#include "engine/crypto/quillon_calls.h"
#include "engine/crypto/security_levels.h"

namespace {

using manager = vaulder_crypto_manager;

// Engine level at which passphrase symmetric keys are derived when the caller names no context. It
// does not depend on the level of what is sealed, so a level 0 master key is still wrapped under a
// level 2 key. Packages sealed at one level are opened with a key derived again at the same level,
// so changing this value would cut off the stored ones.
constexpr int32_t kPassphraseKeyLevel = 2;
// Part of the derivation of each master symmetric key. Another value or length here would give
// different keys for the same master key, and packages sealed under the earlier ones would no
// longer open.
constexpr uint8_t kZeroSalt[32] = {};

// QN_Generate_Key_Passphrase of the protected `secret` and `salt` in the engine session of
// `holder` (already checked by the caller), with the key type and hash id of the holder's
// level; the slot becomes a symmetric key of `holder`.
void DeriveSymmetricKey(manager& m, const char* function,
                        const manager::reference<manager::asymmetric_key_data>& holder,
                        const ProtectedBuffer& secret, const uint8_t* salt, uint32_t salt_length,
                        manager::reference<manager::symmetric_key_data>& out) {
  // The secret leaves its protected form only in this local buffer, for the length of the
  // derivation.
  ClearBuffer password;
  secret.GetClearBuffer(password);
  const manager::asymmetric_key_data* data = holder.get_data();
  // The row follows the holder's level, not the level of the record the secret came from. A level
  // 1 master key derived in a level 2 context therefore becomes a level 2 key.
  const vaulder::security_level& row = vaulder::GetSecurityLevel(data->level, function);
  uint32_t slot = 0;
  const int32_t status = vaulder::CallEngine(
      function, vaulder::QuillonCalls().generate_key_passphrase, data->engine_session,
      static_cast<const void*>(password.GetData()), password.GetSize(),
      static_cast<const void*>(salt), salt_length, static_cast<int32_t>(row.key_type),
      static_cast<int32_t>(row.hash_id), &slot);
  // The slot number means something only after status 0, so any other status stops here before a
  // record is built around it.
  if (status != 0) VAULDER_FATAL_CODE(function, status);
  // The record ties the slot to `holder`, because a slot number is only usable in the engine
  // session that produced it.
  m.hand_out(m.new_symmetric_key_data(holder, static_cast<int32_t>(slot)), out);
}

// Opens a package under the old passphrase's symmetric key and seals the same bytes under
// the new one, neither compressed nor salted. A package that does not open is a broken
// invariant reported for `function`.
void Reseal(manager& m, const char* function,
            const manager::reference<manager::passphrase_key_data>& old_key,
            const manager::reference<manager::passphrase_key_data>& new_key,
            const ClearBuffer& package, ClearBuffer& new_package) {
  // No lock is taken in this helper; both callers already hold the manager's lock, which keeps the
  // two derivations and the two package steps together.
  manager::reference<manager::symmetric_key_data> old_sealing;
  manager::reference<manager::symmetric_key_data> new_sealing;
  // Both keys come from the overload without a context, so they match the level 2 keys that the
  // sealing methods in this file use.
  m.make_passphrase_symmetric_key(old_key, old_sealing);
  m.make_passphrase_symmetric_key(new_key, new_sealing);
  ClearBuffer bytes;
  // Sequence 0 has to match the value used when the package was sealed. The opened bytes are
  // carried over without being parsed, which lets one helper serve both master keys and histories.
  if (!m.unwrap_package(old_sealing, 0, package.GetData(), package.GetSize(), bytes)) {
    VAULDER_FATAL(function);
  }
  // Both flags are off whatever the old package had, so a history package with format byte 0xC2
  // comes out with 0x02, while a wrapped master key keeps its form and its size.
  m.wrap_package(new_sealing, false, false, 0, bytes.GetData(), bytes.GetSize(), new_package);
}

}  // namespace

// Hashes a new passphrase. `salt` and `count` are results: the caller has to store both, because
// set_passphrase_key needs the same pair to arrive at the same key again.
void vaulder_crypto_manager::make_passphrase_key(const ObfuscatedString& passphrase,
                                                 ClearBuffer& salt, int32_t& count,
                                                 reference<passphrase_key_data>& out) {
  lock_scope lock(this);
  require_session("vaulder_crypto_manager::make_passphrase_key");
  ClearBuffer hashed;
  make_hashed_passphrase(passphrase, salt, count, hashed);
  hand_out(new_passphrase_key_data(salt, static_cast<uint32_t>(count), ProtectedBuffer(hashed)),
           out);
}

// Rebuilds a passphrase key from the stored salt and count. Nothing here compares the hash with an
// earlier one, so a mistyped passphrase also yields a key; the mistake shows only when a package
// does not open under it.
void vaulder_crypto_manager::set_passphrase_key(const ObfuscatedString& passphrase,
                                                const ClearBuffer& salt, int32_t count,
                                                reference<passphrase_key_data>& out) {
  lock_scope lock(this);
  require_session("vaulder_crypto_manager::set_passphrase_key");
  ClearBuffer hashed;
  make_fixed_hashed_passphrase(passphrase, salt, count, hashed);
  hand_out(new_passphrase_key_data(salt, static_cast<uint32_t>(count), ProtectedBuffer(hashed)),
           out);
}

void vaulder_crypto_manager::make_passphrase_symmetric_key(
    const reference<passphrase_key_data>& key, reference<symmetric_key_data>& out) {
  // The overload called below takes the lock again on the same thread, so the lock has to allow
  // nesting. The same holds for the other methods here that call each other.
  lock_scope lock(this);
  checked(key, "vaulder_crypto_manager::make_passphrase_symmetric_key");
  reference<asymmetric_key_data> common;
  // The common key of the level supplies the engine session in which the derived key will live.
  get_common_asymmetric_key(kPassphraseKeyLevel, common);
  make_passphrase_symmetric_key(key, common, out);
}

void vaulder_crypto_manager::make_passphrase_symmetric_key(
    const reference<passphrase_key_data>& key, const reference<symmetric_key_data>& context,
    reference<symmetric_key_data>& out) {
  lock_scope lock(this);
  // A counted copy: `out` may be `context`, whose record goes when it is overwritten.
  const reference<asymmetric_key_data> holder =
      checked(context, "vaulder_crypto_manager::make_passphrase_symmetric_key")->holder;
  make_passphrase_symmetric_key(key, holder, out);
}

// The other two overloads end here. The derived bytes depend on the hash, the salt and the
// context's level, so the same passphrase key gives different symmetric keys in contexts of
// different levels.
void vaulder_crypto_manager::make_passphrase_symmetric_key(
    const reference<passphrase_key_data>& key, const reference<asymmetric_key_data>& context,
    reference<symmetric_key_data>& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::make_passphrase_symmetric_key";
  lock_scope lock(this);
  const passphrase_key_data* data = checked(key, kFunction);
  // DeriveSymmetricKey reads the holder's record without checking it, so the check has to come
  // first.
  checked(context, kFunction);
  DeriveSymmetricKey(*this, kFunction, context, data->key, data->salt.GetData(),
                     data->salt.GetSize(), out);
}

void vaulder_crypto_manager::make_master_symmetric_key(const reference<master_key_data>& master_key,
                                                       reference<symmetric_key_data>& out) {
  lock_scope lock(this);
  const master_key_data* data =
      checked(master_key, "vaulder_crypto_manager::make_master_symmetric_key");
  reference<asymmetric_key_data> common;
  // Without a context the master key's own level decides, unlike passphrase keys, which use a
  // fixed level.
  get_common_asymmetric_key(static_cast<int32_t>(data->level), common);
  make_master_symmetric_key(master_key, common, out);
}

void vaulder_crypto_manager::make_master_symmetric_key(const reference<master_key_data>& master_key,
                                                       const reference<symmetric_key_data>& context,
                                                       reference<symmetric_key_data>& out) {
  lock_scope lock(this);
  // Again a counted copy, so that `out` may be the same reference as `context`.
  const reference<asymmetric_key_data> holder =
      checked(context, "vaulder_crypto_manager::make_master_symmetric_key")->holder;
  make_master_symmetric_key(master_key, holder, out);
}

void vaulder_crypto_manager::make_master_symmetric_key(
    const reference<master_key_data>& master_key, const reference<asymmetric_key_data>& context,
    reference<symmetric_key_data>& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::make_master_symmetric_key";
  lock_scope lock(this);
  // Only the key bytes are used from here on. The level stored in the master key's record plays no
  // part once a context is given.
  const master_key_data* data = checked(master_key, kFunction);
  checked(context, kFunction);
  DeriveSymmetricKey(*this, kFunction, context, data->key, kZeroSalt, sizeof(kZeroSalt), out);
}

void vaulder_crypto_manager::set_passphrase_history(const reference<passphrase_key_data>& key,
                                                    const std::vector<ObfuscatedString>& history,
                                                    ClearBuffer& result) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::set_passphrase_history";
  lock_scope lock(this);
  checked(key, kFunction);
  // An empty history is treated as a caller's error, so no package for zero strings is ever
  // written by this method.
  if (history.empty()) VAULDER_FATAL(kFunction);
  ClearBuffer array;
  ObfuscatedString::BufferizeObfuscatedStringArray(array, history);
  reference<symmetric_key_data> sealing;
  make_passphrase_symmetric_key(key, sealing);
  // Compression is a request: a short history may come out without it, as the package's format
  // byte then shows. Readers need not know which form was written.
  wrap_package(sealing, true, true, 0, array.GetData(), array.GetSize(), result);
}

void vaulder_crypto_manager::get_passphrase_history(const reference<passphrase_key_data>& key,
                                                    const ClearBuffer& package,
                                                    std::vector<ObfuscatedString>& history) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::get_passphrase_history";
  lock_scope lock(this);
  checked(key, kFunction);
  reference<symmetric_key_data> sealing;
  make_passphrase_symmetric_key(key, sealing);
  ClearBuffer array;
  // A wrong passphrase key and a damaged package both end here and stop the process, so a caller
  // that gets control back has a complete history.
  if (!unwrap_package(sealing, 0, package.GetData(), package.GetSize(), array)) {
    VAULDER_FATAL(kFunction);
  }
  // The package opened, so the key was right, but its content still has to parse as a string
  // array.
  if (!ObfuscatedString::DebufferizeObfuscatedStringArray(array, history)) {
    VAULDER_FATAL(kFunction);
  }
}

void vaulder_crypto_manager::rewrap_passphrase_history(
    const reference<passphrase_key_data>& old_key, const reference<passphrase_key_data>& new_key,
    const ClearBuffer& package, ClearBuffer& new_package) {
  lock_scope lock(this);
  Reseal(*this, "vaulder_crypto_manager::rewrap_passphrase_history", old_key, new_key, package,
         new_package);
}

// Creates a master key and returns it in two forms: the usable record in `out` and the package to
// store in `wrapped`.
void vaulder_crypto_manager::make_master_key(const reference<passphrase_key_data>& key,
                                             int32_t level, ClearBuffer& wrapped,
                                             reference<master_key_data>& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::make_master_key";
  lock_scope lock(this);
  checked(key, kFunction);
  // Called only for its check; the returned row is not used. A level outside 0 to 2, such as 3 or
  // -1, stops the process before random bytes are drawn.
  vaulder::GetSecurityLevel(level, kFunction);
  ClearBuffer bytes;
  make_pseudorandom_bytes(kMasterKeyLength, false, bytes);
  // The record must exist before the next line, since wrap_master_key works from a reference and
  // reads the bytes back from their protected form.
  hand_out(new_master_key_data(static_cast<uint32_t>(level), ProtectedBuffer(bytes)), out);
  wrap_master_key(out, key, wrapped);
}

void vaulder_crypto_manager::wrap_master_key(const reference<master_key_data>& master_key,
                                             const reference<passphrase_key_data>& key,
                                             ClearBuffer& wrapped) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::wrap_master_key";
  lock_scope lock(this);
  const master_key_data* data = checked(master_key, kFunction);
  checked(key, kFunction);
  reference<symmetric_key_data> sealing;
  make_passphrase_symmetric_key(key, sealing);
  // The master key's level is not passed on to the package. Whoever stores `wrapped` has to store
  // the level beside it and give it to set_master_key.
  vaulder::SealMasterKey(*this, sealing, data->key, wrapped);
}

// Moves the stored package to another passphrase without creating a master key record. The 32
// bytes stay the same, so everything sealed under the master symmetric key remains readable.
void vaulder_crypto_manager::rewrap_master_key(const reference<passphrase_key_data>& old_key,
                                               const reference<passphrase_key_data>& new_key,
                                               const ClearBuffer& wrapped,
                                               ClearBuffer& new_wrapped) {
  lock_scope lock(this);
  Reseal(*this, "vaulder_crypto_manager::rewrap_master_key", old_key, new_key, wrapped,
         new_wrapped);
}

void vaulder_crypto_manager::set_master_key(const reference<passphrase_key_data>& key,
                                            int32_t level, const ClearBuffer& wrapped,
                                            reference<master_key_data>& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::set_master_key";
  lock_scope lock(this);
  checked(key, kFunction);
  // The level comes from the caller and ends up in the new record, where it later selects the
  // default context, so it is checked before anything is opened.
  vaulder::GetSecurityLevel(level, kFunction);
  reference<symmetric_key_data> sealing;
  make_passphrase_symmetric_key(key, sealing);
  // A package that does not open under `key`, for instance because the passphrase was changed,
  // stops the process instead of returning a failure.
  vaulder::OpenMasterKey(*this, kFunction, sealing, wrapped, static_cast<uint32_t>(level), out);
}
