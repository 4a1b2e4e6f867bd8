// vaulder_crypto_manager: passphrase hashing, temporary passphrases, the passphrase-policy
// snapshot, the login challenge and response, and the transport key pair.
//
// Login response (both ends compute it; the server from its stored hashed passphrase):
//   key      = QN_Generate_Key_Passphrase(password = hashed passphrase, salt = the 32-byte
//              salt, the level's key type and hash id)
//   response = HMAC_level(key, u32 LE level || first challenge || second challenge || salt)
// The engine's HMAC uses 64-byte pad blocks for every hash and its PBKDF2 makes 1025 HMACs
// per block; both ends go through the same engine, so they agree.
#include <atomic>
#include <cstring>

#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/engine_context_calls.h"
#include "engine/crypto/engine_size_query.h"
#include "engine/crypto/millisecond_ticks.h"
#include "engine/crypto/minimum_hashing_time.h"
#include "engine/crypto/quillon_calls.h"
#include "engine/crypto/security_levels.h"
#include "engine/serialization/byte_order.h"

namespace {

constexpr uint32_t kSha512Size = 64;
// The 32 characters leave out l, o, 0 and 1. Since 256 is a multiple of 32, each character is
// picked by exactly 8 of the 256 byte values, so uniform bytes give uniform characters. A table of
// another length would need a different index and could favour some characters.
constexpr char kTemporaryAlphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
static_assert(sizeof(kTemporaryAlphabet) - 1 == 32, "the index is the low five bits of a byte");

// One more SHA-512 round in place over the 64 bytes at `digest`. The length is known, so
// the finish takes no size query.
void HashAgain(const char* function, int32_t session, uint8_t* digest) {
  const vaulder::quillon_calls& calls = vaulder::QuillonCalls();
  const int32_t handle = vaulder::EngineHashInit(function, calls.sha512_init, session);
  // The engine takes in the old digest here, before the finish writes the new one over the same 64
  // bytes.
  vaulder::EngineDigestUpdate(function, calls.sha512_update, session, handle, digest, kSha512Size);
  // The length goes in as the room at `digest` and comes back as the number of bytes written,
  // hence the check after the status.
  uint32_t length = kSha512Size;
  const int32_t status =
      vaulder::CallEngine(function, calls.sha512_finalize, session, handle, digest, &length);
  if (status != 0) VAULDER_FATAL_CODE(function, status);
  if (length != kSha512Size) VAULDER_FATAL(function);
}

// Relaxed access is enough because the value stands alone: no other data is published along with
// it.
std::atomic<uint32_t> g_minimum_hashing_time{vaulder_crypto_manager::kMinimumHashingTime};

}  // namespace

namespace vaulder {

uint32_t GetMinimumHashingTime() { return g_minimum_hashing_time.load(std::memory_order_relaxed); }

void SetMinimumHashingTimeForTesting(uint32_t milliseconds) {
  g_minimum_hashing_time.store(milliseconds, std::memory_order_relaxed);
}

}  // namespace vaulder

// Computes SHA-512(passphrase || salt) and then hashes the digest again `count` times, so a count
// of 16384 means 16385 hashes in all. With `fixed` set, `salt` and `count` are inputs and
// `minimum_time` is not looked at. Otherwise both are outputs, and the caller has to keep them
// with the result, since the hash cannot be reproduced without them.
void vaulder_crypto_manager::do_hashed_passphrase(const ObfuscatedString& passphrase, bool fixed,
                                                  uint32_t minimum_time, uint32_t minimum_count,
                                                  ClearBuffer& salt, int32_t& count,
                                                  ClearBuffer& result) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::do_hashed_passphrase";
  lock_scope lock(this);
  require_session(kFunction);
  // The sign is tested before the cast: a count of -1 would turn into 4294967295 and pass the
  // minimum.
  if (fixed && (count < 0 || static_cast<uint32_t>(count) < minimum_count || salt.IsZero())) {
    VAULDER_FATAL(kFunction);
  }
  reference<asymmetric_key_data> common;
  get_common_asymmetric_key(common);
  const int32_t session = common.get_data()->engine_session;
  const vaulder::quillon_calls& calls = vaulder::QuillonCalls();
  const int32_t handle = vaulder::EngineHashInit(kFunction, calls.sha512_init, session);
  // The characters go in one by one, so this function never holds the whole clear passphrase in a
  // buffer of its own. The digest is the same as for one long update, and explicit_bzero is a wipe
  // the optimizer may not drop.
  for (int32_t i = 0; i < passphrase.GetLength(); ++i) {
    char c = passphrase.GetAt(i);
    vaulder::EngineDigestUpdate(kFunction, calls.sha512_update, session, handle, &c, 1);
    explicit_bzero(&c, 1);
  }
  // The salt has to exist before the next update takes it in. The `true` asks for a value that is
  // not all zero, which the fixed form would refuse later.
  if (!fixed) make_pseudorandom_bytes(kPassphraseSaltLength, true, salt);
  vaulder::EngineDigestUpdate(kFunction, calls.sha512_update, session, handle, salt.GetData(),
                              salt.GetSize());
  vaulder::EngineDigestFinalize(kFunction, calls.sha512_finalize, session, handle, result);
  // HashAgain reads and writes 64 bytes straight in this buffer, so any other size must stop here.
  if (result.GetSize() != kSha512Size) VAULDER_FATAL(kFunction);

  // The clock starts after the first hash, so only the repeated rounds count towards the minimum
  // time.
  const uint64_t start = vaulder::GetMillisecondTicks();
  // The rounds counter is 32-bit like the stored count; a calibration that would pass it
  // (over two billion rounds) stops there.
  uint32_t rounds = 0;
  for (;;) {
    // A fixed run depends on the count alone and reads no clock in the loop, so it gives the same
    // digest on a machine of any speed.
    if (fixed) {
      if (rounds >= static_cast<uint32_t>(count)) break;
    } else if (rounds >= minimum_count &&
               (vaulder::GetMillisecondTicks() - start >= minimum_time || rounds >= 0x7FFFFFFFu)) {
      break;
    }
    HashAgain(kFunction, session, result.GetData());
    ++rounds;
  }
  // The cap of 0x7FFFFFFF is the largest int32_t, so a capped count stays positive here and passes
  // the sign check of a later fixed run.
  if (!fixed) count = static_cast<int32_t>(rounds);
}

// Only the time can be lowered by the testing setter; the minimum count is a constant, so a hash
// made here meets the count check of make_fixed_hashed_passphrase.
void vaulder_crypto_manager::make_hashed_passphrase(const ObfuscatedString& passphrase,
                                                    ClearBuffer& salt, int32_t& count,
                                                    ClearBuffer& result) {
  do_hashed_passphrase(passphrase, false, vaulder::GetMinimumHashingTime(), kMinimumIterationCount,
                       salt, count, result);
}

void vaulder_crypto_manager::do_fixed_hashed_passphrase(const ObfuscatedString& passphrase,
                                                        uint32_t minimum_time,
                                                        uint32_t minimum_count,
                                                        const ClearBuffer& salt, int32_t count,
                                                        ClearBuffer& result) {
  // do_hashed_passphrase takes the salt by non-const reference because it can also be an output.
  // The copy keeps the caller's const salt out of its reach, and `count` is already a copy by
  // value.
  ClearBuffer salt_copy(salt);
  do_hashed_passphrase(passphrase, true, minimum_time, minimum_count, salt_copy, count, result);
}

void vaulder_crypto_manager::make_fixed_hashed_passphrase(const ObfuscatedString& passphrase,
                                                          const ClearBuffer& salt, int32_t count,
                                                          ClearBuffer& result) {
  // The time only fills the parameter, as a fixed run ignores it. The count is what matters: a
  // stored count below the minimum is fatal.
  do_fixed_hashed_passphrase(passphrase, kMinimumHashingTime, kMinimumIterationCount, salt, count,
                             result);
}

void vaulder_crypto_manager::make_temporary_passphrase(ObfuscatedString& result) {
  lock_scope lock(this);
  require_session("vaulder_crypto_manager::make_temporary_passphrase");
  uint8_t bytes[kTemporaryPassphraseLength];
  make_pseudorandom_bytes(sizeof(bytes), true, bytes);
  // Append adds to what is there, so the caller's old contents must go first.
  result.Empty();
  // The low five bits pick the character: byte 0xE3 gives 227 & 31 = 3, a 'd', and byte 0x58 gives
  // 88 & 31 = 24, a '2'.
  for (uint8_t b : bytes) result.Append(kTemporaryAlphabet[b & 31]);
  // The raw bytes determine the passphrase completely, so they are wiped as the passphrase itself
  // would be.
  explicit_bzero(bytes, sizeof(bytes));
}

// Folds the SHA-512 of the policy data into 32 bits. Equal data always gives an equal snapshot,
// but different data can collide, so an equal snapshot does not prove an equal policy.
void vaulder_crypto_manager::make_passphrase_policy_snapshot(const ClearBuffer& policy_data,
                                                             uint32_t& result) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::make_passphrase_policy_snapshot";
  lock_scope lock(this);
  require_session(kFunction);
  reference<asymmetric_key_data> common;
  get_common_asymmetric_key(common);
  const int32_t session = common.get_data()->engine_session;
  const vaulder::quillon_calls& calls = vaulder::QuillonCalls();
  const int32_t handle = vaulder::EngineHashInit(kFunction, calls.sha512_init, session);
  vaulder::EngineDigestUpdate(kFunction, calls.sha512_update, session, handle,
                              policy_data.GetData(), policy_data.GetSize());
  ClearBuffer digest;
  vaulder::EngineDigestFinalize(kFunction, calls.sha512_finalize, session, handle, digest);
  // The loop below loads four bytes at a time and would read past the end of a digest that is not
  // a whole number of words.
  if (digest.GetSize() % 4 != 0) VAULDER_FATAL(kFunction);
  result = 0;
  for (uint32_t i = 0; i < digest.GetSize(); i += 4) {
    // A 64-byte digest gives 16 words. Loading them as little-endian keeps the snapshot
    // independent of the host's byte order.
    result ^= vaulder::byte_order::load_le32(digest.GetData() + i);
  }
}

void vaulder_crypto_manager::make_challenge(ClearBuffer& result) {
  make_pseudorandom_bytes(kChallengeLength, true, result);
}

void vaulder_crypto_manager::make_response(const ClearBuffer& hashed_passphrase,
                                           const ClearBuffer& salt, int32_t level,
                                           const ClearBuffer& first_challenge,
                                           const ClearBuffer& second_challenge,
                                           ClearBuffer& result) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::make_response";
  lock_scope lock(this);
  require_session(kFunction);
  const vaulder::security_level& row = vaulder::GetSecurityLevel(level, kFunction);
  // The salt keys the derivation and is also the last part of the message, so both ends must hold
  // the same one.
  if (salt.GetSize() != kPassphraseSaltLength || salt.IsZero()) VAULDER_FATAL(kFunction);
  reference<asymmetric_key_data> common;
  // The session comes from the common key of the requested level; the derived key, the HMAC and
  // the deletion all have to use this same session.
  get_common_asymmetric_key(level, common);
  const int32_t session = common.get_data()->engine_session;
  const vaulder::quillon_calls& calls = vaulder::QuillonCalls();

  uint32_t key_slot = 0;
  int32_t status = vaulder::CallEngine(
      kFunction, calls.generate_key_passphrase, session,
      static_cast<const void*>(hashed_passphrase.GetData()), hashed_passphrase.GetSize(),
      static_cast<const void*>(salt.GetData()), salt.GetSize(), static_cast<int32_t>(row.key_type),
      static_cast<int32_t>(row.hash_id), &key_slot);
  if (status != 0) VAULDER_FATAL_CODE(kFunction, status);
  const int32_t handle =
      vaulder::EngineHmacInit(kFunction, session, static_cast<int32_t>(key_slot), row.hash_id);
  // The level is part of the message, so a response is bound to the level it was made for. Level 2
  // gives the bytes 02 00 00 00.
  const uint8_t level_bytes[4] = {static_cast<uint8_t>(level), 0, 0, 0};
  vaulder::EngineDigestUpdate(kFunction, calls.hmac_update, session, handle, level_bytes, 4);
  // The order is part of the protocol: exchanging the two challenges gives another response.
  for (const ClearBuffer* part : {&first_challenge, &second_challenge, &salt}) {
    vaulder::EngineDigestUpdate(kFunction, calls.hmac_update, session, handle, part->GetData(),
                                part->GetSize());
  }
  vaulder::EngineDigestFinalize(kFunction, calls.hmac_finalize, session, handle, result);
  if (result.GetSize() != row.digest_size) VAULDER_FATAL(kFunction);
  // The key is deleted only after the finish, since the HMAC runs under it. Without the deletion
  // each response would leave a key slot open in the session.
  status =
      vaulder::CallEngine(kFunction, calls.delete_key, session, static_cast<int32_t>(key_slot));
  if (status != 0) VAULDER_FATAL_CODE(kFunction, status);
}

bool vaulder_crypto_manager::check_response(const ClearBuffer& hashed_passphrase,
                                            const ClearBuffer& salt, int32_t level,
                                            const ClearBuffer& first_challenge,
                                            const ClearBuffer& second_challenge,
                                            const ClearBuffer& response) {
  ClearBuffer expected;
  make_response(hashed_passphrase, salt, level, first_challenge, second_challenge, expected);
  // The response is computed afresh and compared whole, so one that is too short fails as well.
  return expected == response;
}

void vaulder_crypto_manager::make_transport_key(int32_t level, ClearBuffer& public_key,
                                                reference<asymmetric_key_data>& out) {
  lock_scope lock(this);
  require_session("vaulder_crypto_manager::make_transport_key");
  ClearBuffer password;
  ClearBuffer user_blob;
  vaulder::GetEmbeddedAccountPassword(password);
  // `user_blob` is filled because make_asymmetric_key returns one, but it ends with this call; the
  // caller gets only the public key and the reference.
  make_asymmetric_key(password, level, public_key, user_blob, out);
}

void vaulder_crypto_manager::make_transport_session_key(
    const reference<asymmetric_key_data>& transport_key, const ClearBuffer& peer_public_key,
    reference<symmetric_key_data>& out, shared_key& sharing) {
  lock_scope lock(this);
  checked(transport_key, "vaulder_crypto_manager::make_transport_session_key");
  make_symmetric_key(transport_key, out);
  std::vector<shared_key> shares;
  // One recipient is passed, so one share is expected, and front() relies on the vector not being
  // empty. `out` is the key for this end, and `sharing` carries it to the holder of
  // `peer_public_key`.
  share_symmetric_key(out, {peer_public_key}, shares);
  sharing = shares.front();
}
