/*
 * Signs records and checks their signatures in stages, with the cheap checks first. A caller looks
 * up the signer by name, which may give null, and passes the user found to one of the two verify
 * functions. Both run check_signer before anything else, and only then have the record compute its
 * digest at the signer's level and verify the signature over it. The caching variant differs in
 * the last stage, where a symmetric key of the verifying user comes into play.
 */
#include "engine/records/record_signature.h"

#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"

namespace vaulder {

namespace {

constexpr int32_t kRecordSignatureKind = 0;

// Returns false so that a check can log and fail in one statement.
bool fail(const char* method, const char* reason) {
  WriteLogLine(std::string(method) + ": " + reason);
  return false;
}

// The checks before the signature itself; on success `*level` is the signer's level.
bool check_signer(const vaulder_digital_signature& signature, const vaulder_user& signer,
                  const char* method, int32_t* level) {
  if (signature.get_signer_name() != signer.get_username()) {
    return fail(method, "invalid username");
  }
  const int32_t key_index = signature.get_key_index();
  // The index comes from the signature, and the verify functions later use it to pick the signer's
  // public key. With two key sets, 0 and 1 pass while -1 and 2 fail.
  if (key_index < 0 || key_index >= signer.get_key_set_count()) {
    return fail(method, "invalid key index");
  }
  *level = signer.get_security_level();
  if (*level < 0 || *level > 2) return fail(method, "invalid security level");
  return true;
}

}  // namespace

void sign_record(vaulder_crypto_manager& manager, vaulder_user& user, const ClearBuffer& digest,
                 vaulder_digital_signature& signature, platform::Clock& clock) {
  // The level is the user's own. The checks likewise read it from the signer's record, so both
  // sides compute the digest at the same level only while that record's level is unchanged.
  signature.sign(manager, user.get_username(), user.get_security_level(),
                 user.get_signing_key(manager), user.get_key_index(), user.get_officename(),
                 clock.Now(), digest, kRecordSignatureKind);
}

bool verify_record_signature(vaulder_crypto_manager& manager, vaulder_digital_signature& signature,
                             const vaulder_user& signer, const record_digest& digest_at,
                             const char* method) {
  int32_t level = -1;
  if (!check_signer(signature, signer, method, &level)) return false;
  ClearBuffer digest;
  // Runs only after check_signer has accepted the level, because a record_digest is defined for
  // levels 0 to 2 alone.
  digest_at(level, digest);
  if (!signature.verify(manager, level, signer.get_signing_public_key(signature.get_key_index()),
                        digest)) {
    return fail(method, "invalid signature");
  }
  return true;
}

bool verify_record_signature_with_caching(vaulder_crypto_manager& manager,
                                          vaulder_digital_signature& signature,
                                          const vaulder_user& signer, vaulder_user& verifying,
                                          bool* changed, const record_digest& digest_at,
                                          const char* method) {
  *changed = false;
  int32_t level = -1;
  // `*changed` is already false, so a failure here does not ask the caller to store the record.
  if (!check_signer(signature, signer, method, &level)) return false;
  ClearBuffer digest;
  digest_at(level, digest);
  // Chosen once and used twice: the key fetched and the index passed to verify_with_caching must
  // belong together.
  const int32_t cache_key_index = cache_key_index_for(signature, verifying);
  const vaulder_user::symmetric_reference& cache_key =
      verifying.get_cached_verification_symmetric_key(manager, cache_key_index);
  if (!signature.verify_with_caching(manager, cache_key, cache_key_index, changed, level,
                                     signer.get_signing_public_key(signature.get_key_index()),
                                     digest)) {
    return fail(method, "invalid signature");
  }
  return true;
}

int32_t cache_key_index_for(const vaulder_digital_signature& signature,
                            const vaulder_user& verifying) {
  const int32_t cache_key_index = signature.get_cache_key_index();
  // With three key sets and current index 2, a cache index of 1 is kept, while -1 or 3 gives 2.
  if (cache_key_index < 0 || cache_key_index >= verifying.get_key_set_count()) {
    return verifying.get_key_index();
  }
  return cache_key_index;
}

std::unique_ptr<vaulder_user> find_record_signer(vaulder_record_database& database,
                                                 const std::string& signer_name,
                                                 const std::optional<std::string>& expected_signer,
                                                 const char* method) {
  // Without an expected signer, any name goes on to the database lookup.
  if (expected_signer.has_value() && *expected_signer != signer_name) {
    fail(method, "invalid user");
    return nullptr;
  }
  bool exists = false;
  bool enabled = false;
  // Asked first because get_safe_user treats an unknown name as fatal. The enabled answer plays no
  // part, so a disabled user is still returned as signer.
  database.fetch_user_cached(signer_name, &exists, &enabled);
  if (!exists) {
    fail(method, "invalid user");
    return nullptr;
  }
  return database.get_safe_user(signer_name);
}

std::shared_ptr<const vaulder_user> find_shared_record_signer(vaulder_record_database& database,
                                                              const std::string& signer_name,
                                                              const char* method) {
  // Null already means an unknown name here, so no separate existence check is needed.
  std::shared_ptr<const vaulder_user> signer = database.find_safe_user(signer_name);
  if (signer == nullptr) fail(method, "invalid user");
  return signer;
}

}  // namespace vaulder
