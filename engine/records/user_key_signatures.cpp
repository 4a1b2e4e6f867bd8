// vaulder_user: signatures on key sets, their cached verification, and the proof that a
// user's current signing private key belongs to its signing public key.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/objects/owned_sorted_array.h"
#include "engine/records/record_signature.h"
#include "engine/records/user.h"

namespace {

// The kind becomes part of each signature made below, so these numbers must stay as they are for
// existing signatures to keep their meaning.
constexpr int32_t kKindTransitive = 2;
constexpr int32_t kKindNotTransitive = 1;

// Lets a refusal be written as one return statement. It serves bad record data, where the caller
// gets false; broken invariants go to VAULDER_FATAL instead.
bool fail(const char* line) {
  vaulder::WriteLogLine(line);
  return false;
}

}  // namespace

// Signs the newest key set of the other user, which may be this same user, with this user's
// current signing key. The digest is made at the signer's security level, and verification must
// use that same level to arrive at the same digest.
std::unique_ptr<vaulder_digital_signature> vaulder_user::sign_user_key_set(
    vaulder_user& other, vaulder_crypto_manager& manager, bool transitive, platform::Clock& clock) {
  vaulder_key_set& target = other.current_key_set("vaulder_user::sign_user_key_set");
  ClearBuffer digest;
  target.get_digest(manager, security_level_, digest);
  auto signature = std::make_unique<vaulder_digital_signature>();
  signature->sign(manager, user_name_, security_level_, get_signing_key(manager), get_key_index(),
                  office_name_, clock.Now(), digest,
                  transitive ? kKindTransitive : kKindNotTransitive);
  // The target owns its own copy, so the caller can keep or drop the returned signature freely.
  target.add_signature(std::make_unique<vaulder_digital_signature>(*signature));
  return signature;
}

// Checks the signature's claims against the two records first, then rebuilds the digest and
// verifies it. A refusal is logged and returns false.
bool vaulder_user::verify_user_key_set_signature_with_caching(
    vaulder_digital_signature& signature, vaulder_crypto_manager& manager,
    const vaulder_user& signer, const vaulder_user& target, int32_t target_key_index,
    vaulder_user& verifying, bool* changed) {
  *changed = false;
  // The public key is taken from the signer's record, so that record must belong to the user the
  // signature names.
  if (signature.get_signer_name() != signer.user_name_) {
    return fail("vaulder_user::verify_user_key_set_signature_with_caching: invalid username");
  }
  const int32_t signer_key_index = signature.get_key_index();
  // The getters used below stop the program on a bad index. Checking both indexes first turns bad
  // record data into a refusal.
  if (signer_key_index < 0 || signer_key_index >= signer.get_key_set_count() ||
      target_key_index < 0 || target_key_index >= target.get_key_set_count()) {
    return fail("vaulder_user::verify_user_key_set_signature_with_caching: invalid key index");
  }
  // The signer's record is the server's: a level that names no hash is a bad record, not a
  // broken invariant of ours.
  if (signer.security_level_ < 0 || signer.security_level_ > 2) {
    return fail("vaulder_user::verify_user_key_set_signature_with_caching: invalid security level");
  }
  ClearBuffer digest;
  // Uses the signer's level, not the target's, to match sign_user_key_set.
  target.get_key_set(target_key_index).get_digest(manager, signer.security_level_, digest);
  // The cache key comes from the verifying user, who may be neither the signer nor the target.
  const int32_t cache_key_index = vaulder::cache_key_index_for(signature, verifying);
  const symmetric_reference& cache_key =
      verifying.get_cached_verification_symmetric_key(manager, cache_key_index);
  // This call is what can set *changed; the earlier refusals leave it false.
  if (!signature.verify_with_caching(manager, cache_key, cache_key_index, changed,
                                     signer.security_level_,
                                     signer.get_signing_public_key(signer_key_index), digest)) {
    return fail("vaulder_user::verify_user_key_set_signature_with_caching: invalid signature");
  }
  return true;
}

// Two checks in sequence: the user's own signature on the current key set, then proof that the
// private signing key fits the public one.
bool vaulder_user::verify_key_set_self_signature_with_caching(vaulder_crypto_manager& manager,
                                                              vaulder_user& verifying,
                                                              bool* changed) {
  *changed = false;
  if (key_sets_.empty()) {
    return fail("vaulder_user::verify_key_set_self_signature_with_caching: invalid key index");
  }
  // The record is the server's: a current key set without the user's own signature is an
  // invalid self-signature, not a broken invariant of ours.
  vaulder_digital_signature* signature = vaulder::get_owned_by_name(
      key_sets_.back()->get_signatures(), user_name_,
      [](const vaulder_digital_signature& s) { return s.get_signer_name(); });
  if (signature == nullptr ||
      !verify_user_key_set_signature_with_caching(*signature, manager, *this, *this,
                                                  get_key_index(), verifying, changed)) {
    return fail("vaulder_user::verify_key_set_self_signature_with_caching: invalid signature");
  }
  // The signature check uses only the public key, so it says nothing about the private key held
  // here.
  return verify_key_set_self_signature_encryption_test(manager);
}

// Encrypts a challenge under a symmetric key, shares that key to the user's own signing public
// key, and takes it back with the signing private key. The challenge comes back intact when the
// two halves belong together.
bool vaulder_user::verify_key_set_self_signature_encryption_test(vaulder_crypto_manager& manager) {
  static constexpr char kFunction[] = "vaulder_user::verify_key_set_self_signature_encryption_test";
  // This getter stops the program when there are no key sets, so back() on the next line has an
  // element.
  const asymmetric_reference& signing_key = get_signing_key(manager);
  const ClearBuffer& public_key = key_sets_.back()->get_signing_public_key();
  ClearBuffer challenge;
  manager.make_challenge(challenge);
  symmetric_reference key;
  manager.make_symmetric_key(signing_key, key);
  ClearBuffer package;
  manager.encrypt_buffer_with_symmetric_key(key, challenge, package);
  std::vector<vaulder_crypto_manager::shared_key> shared;
  manager.share_symmetric_key(key, {public_key}, shared);
  // One recipient was given, so exactly one shared key must come back before shared[0] is read.
  if (shared.size() != 1) VAULDER_FATAL(kFunction);
  symmetric_reference received;
  ClearBuffer opened;
  // Each step needs the output of the one before it, and the short-circuit stops at the first
  // failure.
  if (!manager.check_receive_shared_symmetric_key(signing_key, public_key, shared[0], received) ||
      !manager.unwrap_package(received, 0, package.GetData(), package.GetSize(), opened) ||
      opened != challenge) {
    return fail("vaulder_user::verify_key_set_self_signature_encryption_test: invalid private key");
  }
  return true;
}
