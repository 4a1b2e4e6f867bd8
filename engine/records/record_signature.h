// The signing and the signature checks that every signed record of the shared data model
// shares (office data, share groups, audits, versions): a record signature is kind 0 by the
// user's current key set at the user's security level, over a digest the record computes.
//
// A check names the calling method; its log lines are "<method>: " and a short reason.
#ifndef ENGINE_RECORDS_RECORD_SIGNATURE_H
#define ENGINE_RECORDS_RECORD_SIGNATURE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/crypto/crypto_reference.h"
#include "engine/objects/digital_signature.h"
#include "engine/records/record_database.h"
#include "engine/records/user.h"
#include "platform/clock.h"

namespace vaulder {

// Fills `digest` with the record's digest at security `level` (0 to 2).
using record_digest = std::function<void(int32_t level, ClearBuffer& digest)>;

// Signs `digest` into `signature` as `user`: the user's name and office name, current key
// index, the clock's time, kind 0, at the user's security level with the current signing key.
void sign_record(vaulder_crypto_manager& manager, vaulder_user& user, const ClearBuffer& digest,
                 vaulder_digital_signature& signature, platform::Clock& clock);

// Checks `signature` as `signer`'s, in this order: the signer name is the signer's ("invalid
// username"), the key index names one of the signer's key sets ("invalid key index"), the
// signer has a security level the client knows ("invalid security level": the signer's
// record is the server's), and the signature verifies over `digest_at` the signer's level
// with the signing public key of that key index ("invalid signature"). False after a log line.
[[nodiscard]] bool verify_record_signature(vaulder_crypto_manager& manager,
                                           vaulder_digital_signature& signature,
                                           const vaulder_user& signer,
                                           const record_digest& digest_at, const char* method);

// The same checks; the last answers from the cached verification under `verifying`'s
// cached-verification key when it holds, else verifies and stores a new cache value, which
// sets `*changed` (the caller stores the record again).
[[nodiscard]] bool verify_record_signature_with_caching(vaulder_crypto_manager& manager,
                                                        vaulder_digital_signature& signature,
                                                        const vaulder_user& signer,
                                                        vaulder_user& verifying, bool* changed,
                                                        const record_digest& digest_at,
                                                        const char* method);

// The key set of `verifying` whose cached-verification key checks `signature`'s cache: the
// one the cache names, or the current one when the signature has no cache or names a key
// set `verifying` lacks (the cache members are not signed, so such a value proves nothing).
int32_t cache_key_index_for(const vaulder_digital_signature& signature,
                            const vaulder_user& verifying);

// The signer a signature names, as a secret-free copy from `database`, when it is
// `expected_signer` (if given) and the database holds it; otherwise null after the log line
// "<method>: invalid user". Office data can arrive before its signer's record.
std::unique_ptr<vaulder_user> find_record_signer(vaulder_record_database& database,
                                                 const std::string& signer_name,
                                                 const std::optional<std::string>& expected_signer,
                                                 const char* method);
// The same for reading only (vaulder_record_database::find_safe_user), without an expected
// signer.
std::shared_ptr<const vaulder_user> find_shared_record_signer(vaulder_record_database& database,
                                                              const std::string& signer_name,
                                                              const char* method);

}  // namespace vaulder

#endif  // ENGINE_RECORDS_RECORD_SIGNATURE_H
