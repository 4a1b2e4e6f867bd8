// vaulder_digital_signature: signing, verifying and the cached verification.
#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/signature_checks.h"
#include "engine/objects/digital_signature.h"
#include "engine/objects/signature_verdicts.h"
#include "engine/serialization/byte_order.h"

namespace {

// Feeds the bare bytes, without length or terminator, exactly as text_chunk passes them to digest.
// The two must stay alike for both hash paths to cover the same identity bytes.
void hash_text(vaulder_crypto_manager& manager,
               const vaulder_digital_signature::hash_reference& hash, const std::string& text) {
  manager.hash_chunk(hash, reinterpret_cast<const uint8_t*>(text.data()),
                     static_cast<uint32_t>(text.size()));
}

// The chunk points into `text` and owns nothing, so the string has to outlive the call that
// consumes it. The signer names passed here are members and do.
vaulder_crypto_manager::chunk text_chunk(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())};
}

// The length in front keeps neighbouring fields apart: "ab" then "c" and "a" then "bc" would
// otherwise join to the same string and share a verdict.
void append_field(std::string& key, const void* bytes, size_t length) {
  const auto size = static_cast<uint32_t>(length);
  key.append(reinterpret_cast<const char*>(&size), sizeof size);
  key.append(static_cast<const char*>(bytes), length);
}

// Every input of a cached check as one string, for the remembered verdicts
// (signature_verdicts.h): whatever differs in it would change H or the cache value. The cache
// key is named by its session and slot: verdicts made under one user's key never answer for
// another's, even should the two share a store.
std::string verdict_inputs(const vaulder_digital_signature& signature,
                           const vaulder_crypto_manager& manager,
                           const vaulder_digital_signature::symmetric_reference& cache_key,
                           int32_t level, int32_t cache_key_index,
                           const ClearBuffer& signing_public_key, const ClearBuffer& data_digest) {
  // get_signer_name returns by value; the local keeps one string alive for both data() and size()
  // below.
  const std::string name = signature.get_signer_name();
  std::string key;
  // Raw addresses go into the string, so it has meaning inside this process alone and must not be
  // stored with the record.
  const void* const owners[] = {&manager, cache_key.get_data()};
  key.append(reinterpret_cast<const char*>(owners), sizeof owners);
  const int32_t session = cache_key.get_session();
  key.append(reinterpret_cast<const char*>(&session), sizeof session);
  key.reserve(64 + name.size() + signature.get_signer_office_name().size() +
              signing_public_key.GetSize() + data_digest.GetSize() +
              signature.get_signature().GetSize() + signature.get_cache_value().GetSize());
  // Fixed-width values at fixed places need no length prefix. The level belongs here because it
  // selects the hash for H and is passed to the signature check.
  const int32_t numbers[] = {level, cache_key_index, signature.get_key_index(),
                             signature.get_kind()};
  key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
  const int64_t time = signature.get_time();
  key.append(reinterpret_cast<const char*>(&time), sizeof time);
  append_field(key, name.data(), name.size());
  append_field(key, signature.get_signer_office_name().data(),
               signature.get_signer_office_name().size());
  append_field(key, signing_public_key.GetData(), signing_public_key.GetSize());
  append_field(key, data_digest.GetData(), data_digest.GetSize());
  append_field(key, signature.get_signature().GetData(), signature.get_signature().GetSize());
  // Including the cache value ties a verdict to the value it was reached with: once a new one is
  // stored, the old verdict no longer matches.
  append_field(key, signature.get_cache_value().GetData(), signature.get_cache_value().GetSize());
  return key;
}

}  // namespace

// Must feed the same fields in the same order as signed_message, which passes them as chunks to a
// single digest call. A field added in one place has to be added in the other.
void vaulder_digital_signature::hash_identity(vaulder_crypto_manager& manager,
                                              const hash_reference& hash) const {
  hash_text(manager, hash, signer_name_);
  hash_text(manager, hash, signer_office_name_);
  uint8_t fields[16];
  identity_fields(fields);
  manager.hash_chunk(hash, fields, sizeof fields);
}

// Key index at bytes 0 to 3, kind at 4 to 7, time at 8 to 15, low byte first on every platform.
// The casts keep the bit pattern of negative values: a key index of -1 becomes FF FF FF FF, and
// kind 2 becomes 02 00 00 00.
void vaulder_digital_signature::identity_fields(uint8_t (&fields)[16]) const {
  vaulder::byte_order::store_le32(fields, static_cast<uint32_t>(key_index_));
  vaulder::byte_order::store_le32(fields + 4, static_cast<uint32_t>(kind_));
  vaulder::byte_order::store_le64(fields + 8, static_cast<uint64_t>(time_));
}

// Reads names, key index, kind and time from the members, so they have to be in place before the
// call. The set flag, the signature and the cache members stay out of H.
void vaulder_digital_signature::signed_message(vaulder_crypto_manager& manager, int32_t level,
                                               const ClearBuffer& data_digest,
                                               ClearBuffer& h) const {
  // The bytes hash_identity feeds, then the data's digest, in one call.
  uint8_t fields[16];
  identity_fields(fields);
  manager.digest(level,
                 {text_chunk(signer_name_),
                  text_chunk(signer_office_name_),
                  {fields, sizeof fields},
                  {data_digest.GetData(), data_digest.GetSize()}},
                 h);
}

// The cache members are left out: a later verification may replace them, and the digest of the
// record that covers this signature must not change because of it.
void vaulder_digital_signature::hash_into(vaulder_crypto_manager& manager,
                                          const hash_reference& hash) const {
  hash_identity(manager, hash);
  manager.hash_chunk(hash, signature_.GetData(), signature_.GetSize());
}

// H alone would not be enough: with the signature bytes in the HMAC, a record whose signature was
// exchanged no longer matches its cached value and goes through the full check.
void vaulder_digital_signature::cache_value(vaulder_crypto_manager& manager,
                                            const symmetric_reference& cache_key,
                                            const ClearBuffer& h, ClearBuffer& value) const {
  manager.hmac(cache_key,
               {{h.GetData(), h.GetSize()}, {signature_.GetData(), signature_.GetSize()}}, value);
}

void vaulder_digital_signature::sign(vaulder_crypto_manager& manager,
                                     const std::string& signer_name, int32_t level,
                                     const asymmetric_reference& signing_key, int32_t key_index,
                                     const std::string& signer_office_name, int64_t time,
                                     const ClearBuffer& data_digest, int32_t kind) {
  // All signed members are set before signed_message, which builds H from them. Called earlier, it
  // would cover the previous signer, kind or time, and the signature would fail to verify later.
  set_ = true;
  signer_name_ = signer_name;
  signer_office_name_ = signer_office_name;
  key_index_ = key_index;
  kind_ = kind;
  time_ = time;
  // The old cache value vouches for the signature about to be replaced, so it goes together with
  // its index.
  cache_key_index_ = -1;
  cache_value_.Clear();
  ClearBuffer h;
  signed_message(manager, level, data_digest, h);
  manager.sign(signing_key, h.GetData(), h.GetSize(), signature_);
}

// Leaves the cache members as they are and consults no remembered verdict, so each call pays for
// the hash and the signature check.
bool vaulder_digital_signature::verify(vaulder_crypto_manager& manager, int32_t level,
                                       const ClearBuffer& signing_public_key,
                                       const ClearBuffer& data_digest) {
  ClearBuffer h;
  signed_message(manager, level, data_digest, h);
  if (manager.verify(level, signing_public_key, h.GetData(), h.GetSize(), signature_)) return true;
  vaulder::WriteLogLine("vaulder_digital_signature::verify: invalid signature");
  return false;
}

// Tries the cheapest proof first: a remembered verdict, which needs no hashing, then the stored
// HMAC, then the signature itself. A miss in the first two is not a failure; the result is false
// when the signature check fails, and then the record is unchanged and `*changed` stays false.
bool vaulder_digital_signature::verify_with_caching(vaulder_crypto_manager& manager,
                                                    const symmetric_reference& cache_key,
                                                    int32_t cache_key_index, bool* changed,
                                                    int32_t level,
                                                    const ClearBuffer& signing_public_key,
                                                    const ClearBuffer& data_digest) {
  *changed = false;
  // A walk whose checks stream to the helper threads gets "valid" for every signature before
  // it is checked: it is undone unless every one is, so nothing it concludes is a verdict to
  // keep beyond what it can undo.
  const bool provisional = vaulder::signature_check_stream::of(manager) != nullptr;
  // Null during a provisional walk, which switches off both the lookup and the remembering below.
  vaulder::signature_verdicts* verdicts =
      provisional ? nullptr : vaulder::signature_verdicts::current();
  std::string inputs;
  // A verdict can be looked up when the record's cache value was made under the index now in use.
  // With -1 there is no cache value to vouch for.
  if (verdicts != nullptr && cache_key_index_ != -1 && cache_key_index_ == cache_key_index) {
    inputs = verdict_inputs(*this, manager, cache_key, level, cache_key_index, signing_public_key,
                            data_digest);
    if (verdicts->holds(inputs)) return true;
  }
  ClearBuffer h;
  signed_message(manager, level, data_digest, h);
  if (cache_key_index_ != -1) {
    if (cache_key_index_ == cache_key_index) {
      ClearBuffer expected;
      cache_value(manager, cache_key, h, expected);
      // A match proves that these exact fields and signature bytes passed a full check under this
      // cache key, so the public key operation is skipped.
      if (expected == cache_value_) {
        // `inputs` was filled above, because reaching this point with `verdicts` set requires the
        // same index conditions. Moving it is fine as the function returns next.
        if (verdicts != nullptr) verdicts->remember(std::move(inputs));
        return true;
      }
      vaulder::WriteLogLine(
          "vaulder_digital_signature::verify_with_caching: invalid cached verification");
    } else {
      vaulder::WriteLogLine(
          "vaulder_digital_signature::verify_with_caching: invalid cached verification key index");
    }
    // A cache value made by another user's key, by an earlier key of this user or over other
    // fields proves nothing either way: the signature itself decides.
  }
  // Decides for records without a usable cache value. The cache members are written after it
  // succeeds, so a failed signature leaves nothing behind that a later call could accept.
  if (!manager.verify(level, signing_public_key, h.GetData(), h.GetSize(), signature_)) {
    vaulder::WriteLogLine("vaulder_digital_signature::verify_with_caching: invalid signature");
    return false;
  }
  // Overwrites a stale value along with its index. Both change together, since a value under the
  // wrong index would be skipped or would fail its comparison next time.
  cache_value(manager, cache_key, h, cache_value_);
  cache_key_index_ = cache_key_index;
  *changed = true;
  if (verdicts != nullptr) {
    // Built anew because the cache value and its index have just changed. The string made at the
    // top describes the old value, and a later lookup would not find it.
    verdicts->remember(verdict_inputs(*this, manager, cache_key, level, cache_key_index,
                                      signing_public_key, data_digest));
  }
  return true;
}
