// vaulder_crypto_manager: the client's only gateway to the engine library.
//
// The manager hides engine sessions, key slots and context handles behind counted handles
// (reference<T>, crypto_reference.h) on records kept in seven tables, all tied to one manager
// session. Closing the session closes every engine key and context the manager made and frees every
// record; no reference of that session can reach a record afterwards.
//
// Threads: every operation holds the manager's re-entrant lock for its whole duration,
// engine calls included (the engine library takes no locks). A reference object itself is
// not locked: one reference must not be used by two threads at once, and a manager must not
// be destroyed while another thread still uses it or its references.
//
// Lock order: the manager's lock, then the process-wide lock (QN_Initialize/QN_Finalize
// only), then the session registry's leaf mutex (taken briefly, nothing called under it).
//
// Session ids are drawn from a process-wide counter, so an id is never used twice in the
// process: a reference of a closed session, however many sessions back, never matches a
// later session of any manager. A reference asks the session registry whether its session
// is still the live session of its manager before it touches the manager, so a reference
// that outlives its manager is only let go.
#ifndef ENGINE_CRYPTO_CRYPTO_MANAGER_H
#define ENGINE_CRYPTO_CRYPTO_MANAGER_H

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "engine/base/critical_section.h"
#include "engine/base/smart_array.h"
#include "engine/crypto/crypto_reference.h"
#include "engine/crypto/security_levels.h"
#include "engine/crypto/signature_checks.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/secure/protected_buffer.h"

namespace vaulder::crypto {

struct record_header {
  int32_t session_id = -1;  // the manager session that made the record
  int32_t reference_count = 0;
};
struct passphrase_key_data : record_header {
  ClearBuffer salt;
  uint32_t iteration_count = 0;
  ProtectedBuffer key;
};
struct master_key_data : record_header {
  uint32_t level = 0;
  ProtectedBuffer key;
};
struct asymmetric_key_data : record_header {
  uint32_t level = 0;
  int32_t engine_session = vaulder::kEngineNotOpen;  // the key's own logged-in engine session
  ClearBuffer public_key;
};
struct symmetric_key_data : record_header {
  reference<asymmetric_key_data> holder;  // whose engine session holds the key slot
  int32_t key_slot = vaulder::kEngineNotOpen;
};
struct aes_context_data : record_header {
  reference<asymmetric_key_data> holder;
  int32_t context = vaulder::kEngineNotOpen;
};
// Small chunks of a hash gathered for one engine call: records are hashed field by field, a few
// bytes at a time, and every engine call takes the manager's and the process-wide locks. The
// bytes may be secret: wiped once fed and when the context goes.
struct gathered_chunks {
  static constexpr uint32_t kCapacity = 512;
  gathered_chunks() = default;
  gathered_chunks(const gathered_chunks&) = delete;
  gathered_chunks& operator=(const gathered_chunks&) = delete;
  ~gathered_chunks() { wipe(); }
  void wipe();
  uint8_t bytes[kCapacity];
  uint32_t size = 0;
};
struct hash_context_data : record_header {
  reference<asymmetric_key_data> holder;
  int32_t handle = vaulder::kEngineNotOpen;
  bool sha1 = false;         // set: SHA-1; clear: the hash of the holder's security level
  gathered_chunks gathered;  // fed before any larger chunk and before the hash is finished
};
struct hmac_context_data : record_header {
  reference<asymmetric_key_data> holder;
  int32_t handle = vaulder::kEngineNotOpen;
};

}  // namespace vaulder::crypto

class vaulder_crypto_manager {
 public:
  // The handle and record types live in vaulder::crypto (crypto_reference.h) so that record
  // headers can name them without this header; the manager's code keeps its own names.
  template <typename T>
  using reference = vaulder::crypto::reference<T>;
  using record_header = vaulder::crypto::record_header;
  using passphrase_key_data = vaulder::crypto::passphrase_key_data;
  using master_key_data = vaulder::crypto::master_key_data;
  using asymmetric_key_data = vaulder::crypto::asymmetric_key_data;
  using symmetric_key_data = vaulder::crypto::symmetric_key_data;
  using aes_context_data = vaulder::crypto::aes_context_data;
  using hash_context_data = vaulder::crypto::hash_context_data;
  using hmac_context_data = vaulder::crypto::hmac_context_data;
  using shared_key = vaulder::crypto::shared_key;

  // mode selects the engine capacity table (0 or 1; anything else is a broken invariant).
  explicit vaulder_crypto_manager(uint32_t mode);
  virtual ~vaulder_crypto_manager();
  vaulder_crypto_manager(const vaulder_crypto_manager&) = delete;
  vaulder_crypto_manager& operator=(const vaulder_crypto_manager&) = delete;

  // Session.
  void initialize_session();
  void close_session();
  // The open session's id, else -1.
  int32_t get_session();

  // Records. new_X_data builds a record of the current session with count 0, appends it to
  // its table and returns it; the caller wraps it in a reference at once (hand_out).
  passphrase_key_data* new_passphrase_key_data(const ClearBuffer& salt, uint32_t count,
                                               const ProtectedBuffer& key);
  master_key_data* new_master_key_data(uint32_t level, const ProtectedBuffer& key);
  asymmetric_key_data* new_asymmetric_key_data(uint32_t level, int32_t engine_session,
                                               const ClearBuffer& public_key);
  symmetric_key_data* new_symmetric_key_data(const reference<asymmetric_key_data>& holder,
                                             int32_t key_slot);
  aes_context_data* new_aes_context_data(const reference<asymmetric_key_data>& holder,
                                         int32_t context);
  hash_context_data* new_hash_context_data(const reference<asymmetric_key_data>& holder,
                                           int32_t handle, bool sha1);
  hmac_context_data* new_hmac_context_data(const reference<asymmetric_key_data>& holder,
                                           int32_t handle);

  void close_passphrase_key_data(passphrase_key_data* record);
  void close_master_key_data(master_key_data* record);
  void close_asymmetric_key_data(asymmetric_key_data* record);
  void close_symmetric_key_data(symmetric_key_data* record);
  void close_aes_context_data(aes_context_data* record);
  void close_hash_context_data(hash_context_data* record);
  void close_hmac_context_data(hmac_context_data* record);

  template <typename T>
  void add_reference(T* record, int32_t session_id);
  template <typename T>
  void remove_reference(int32_t session_id, T* record);

  // Wraps a new record in `out` (which releases what it held); `out` is its only reference.
  template <typename T>
  void hand_out(T* record, reference<T>& out);

  // Engine contexts.
  int32_t get_embedded_context(int32_t level);
  // Finalizes the engine sessions of the embedded accounts opened so far (they reopen at the next
  // get_embedded_context): the engine library's session table is process-wide, so a manager
  // kept after its use must not hold them.
  void close_embedded_contexts();
  // Seeds an engine session's generator with fresh seed material (GetRandomSeed).
  void seed(int32_t engine_session);

  // Asymmetric keys needed by the random values: key pairs made in the embedded context and
  // the three common keys (one per level) used for work that needs no key of its own.
  void make_asymmetric_key(const ClearBuffer& passphrase, int32_t level, ClearBuffer& public_key,
                           ClearBuffer& user_blob, reference<asymmetric_key_data>& out);
  // A user's key pair under a master key: the master key's bytes are the blob passphrase and
  // its level the key's level. The second form also makes a symmetric key in the new key's
  // engine session and shares it with the key's own public key.
  void make_asymmetric_key(const reference<master_key_data>& master_key, ClearBuffer& public_key,
                           ClearBuffer& user_blob, reference<asymmetric_key_data>& out);
  void make_asymmetric_key(const reference<master_key_data>& master_key, ClearBuffer& public_key,
                           ClearBuffer& user_blob, reference<asymmetric_key_data>& out,
                           shared_key& shared, reference<symmetric_key_data>& symmetric);
  // Opens a stored key pair (its own engine session, logged in and seeded). The second form
  // also receives the key's own shared symmetric key; one that does not open is fatal.
  void set_asymmetric_key(const reference<master_key_data>& master_key,
                          const ClearBuffer& public_key, const ClearBuffer& user_blob,
                          reference<asymmetric_key_data>& out);
  void set_asymmetric_key(const reference<master_key_data>& master_key,
                          const ClearBuffer& public_key, const ClearBuffer& user_blob,
                          const shared_key& own_shared_key,
                          reference<symmetric_key_data>& symmetric,
                          reference<asymmetric_key_data>& out);
  // The same key pair's blob under a new master key; leaves nothing open.
  void rewrap_asymmetric_key(const reference<master_key_data>& old_master_key,
                             const reference<master_key_data>& new_master_key,
                             const ClearBuffer& user_blob, ClearBuffer& new_user_blob);

  // Signatures over a digest of the key's level's digest size. verify answers false for a
  // signature that does not match (a damaged signature or point among them), and false after
  // a log line when the engine refuses the public key's bytes (empty, shorter than its
  // method's key part, of an unknown method): public keys and signatures come from other
  // members' records. It checks in the session of the level's common key.
  void sign(const reference<asymmetric_key_data>& key, const uint8_t* digest, uint32_t length,
            ClearBuffer& signature);
  [[nodiscard]] bool verify(int32_t level, const ClearBuffer& public_key, const uint8_t* digest,
                            uint32_t length, const ClearBuffer& signature);
  // Makes every check of `checks` that has no status yet, as verify() would, and stores the
  // engine's status in it: spread over the machine's cores while this manager's lock and the
  // process-wide lock are held, so that no other engine call runs meanwhile. What verify()
  // then makes of a status is signature_checks.h's to say.
  void check_signatures(std::vector<vaulder::signature_check>& checks);
  // Starts making the checks of `checks` that have no status yet, as check_signatures does,
  // on the helper threads while this thread goes on (the merge that takes their verdicts one
  // after another through signature_check_answers); `checks` must outlive the run. Until the
  // run is joined this thread holds this manager's lock and the process-wide lock, so other
  // threads' engine calls wait, and this thread's own run beside the checks: QN_Verify reads
  // only the session table, its session's record and its curve, which no engine call changes
  // but one that opens, closes or logs in a session or makes a key pair (quillon.h), and this
  // manager joins the run before any such call. Join it on the thread that started it.
  [[nodiscard]] std::unique_ptr<vaulder::signature_check_run> start_signature_checks(
      std::vector<vaulder::signature_check>& checks);
  // Opens a stream of this thread's checks (signature_check_stream): until it is finished,
  // every verify() of this manager on this thread hands its check to the helper threads and
  // answers true at once. The locks are held as for start_signature_checks, until the stream
  // is finished or destroyed, on this thread.
  [[nodiscard]] std::unique_ptr<vaulder::signature_check_stream> start_signature_stream();
  // Ends the stream: every check made; `made` receives them with their statuses. True when the
  // engine found every signature valid, so that each verify() answered what it would have.
  [[nodiscard]] bool finish_signature_stream(vaulder::signature_check_stream& stream,
                                             std::vector<vaulder::signature_check>& made);

  // Shared keys: a symmetric key wrapped for the holders of public keys. The sharer is the
  // asymmetric key that holds the symmetric key; a recipient needs its public key. `out`
  // must be empty; it gets one shared_key per public key, in their order. A recipient's
  // public key that the engine refuses (shorter than the level's public key blob, empty, of
  // another method, off the curve) is fatal here; check_share_symmetric_key, for public keys
  // of other members' records, answers false after a log line instead, with `out` empty.
  void share_symmetric_key(const reference<symmetric_key_data>& key,
                           const std::vector<ClearBuffer>& public_keys,
                           std::vector<shared_key>& out);
  [[nodiscard]] bool check_share_symmetric_key(const reference<symmetric_key_data>& key,
                                               const std::vector<ClearBuffer>& public_keys,
                                               std::vector<shared_key>& out);
  // Under a stream of this thread (start_signature_stream): hands the helper threads the
  // agreement that receiving `shared` with `key` will make, so that the engine has it ready
  // when the walk gets there (QN_Prepare_Agreement). Without a stream, or for a key the
  // receipt would refuse, there is nothing to make ahead. Changes no result.
  void prepare_shared_symmetric_key(const reference<asymmetric_key_data>& key,
                                    const shared_key& shared);
  // Receives with the recipient's key; false after one log line when the engine refuses, or
  // when a public key is shorter than the level's public key blob.
  [[nodiscard]] bool check_receive_shared_symmetric_key(const reference<asymmetric_key_data>& key,
                                                        const ClearBuffer& sharer_public_key,
                                                        const shared_key& shared,
                                                        reference<symmetric_key_data>& out);
  // The same; a refusal is fatal. The second form hands the key out wrapped under
  // `wrapping_key`, which must live in the recipient key's engine session.
  void receive_shared_symmetric_key(const reference<asymmetric_key_data>& key,
                                    const ClearBuffer& sharer_public_key, const shared_key& shared,
                                    reference<symmetric_key_data>& out);
  void receive_shared_symmetric_key(const reference<asymmetric_key_data>& key,
                                    const ClearBuffer& sharer_public_key, const shared_key& shared,
                                    const reference<symmetric_key_data>& wrapping_key,
                                    ClearBuffer& wrapped);

  void get_common_asymmetric_key(int32_t level, reference<asymmetric_key_data>& out);
  void get_common_asymmetric_key(reference<asymmetric_key_data>& out);
  void reset_common_asymmetric_keys();

  // Symmetric keys: engine key slots in the engine session of their holder.
  void make_symmetric_key(const reference<symmetric_key_data>& key,
                          reference<symmetric_key_data>& out);
  void make_symmetric_key(const reference<asymmetric_key_data>& key,
                          reference<symmetric_key_data>& out);
  void encrypt_symmetric_key_with_symmetric_key(const reference<symmetric_key_data>& wrapping_key,
                                                const reference<symmetric_key_data>& key,
                                                ClearBuffer& wrapped);
  void decrypt_symmetric_key_with_symmetric_key(const ClearBuffer& wrapped,
                                                const reference<symmetric_key_data>& wrapping_key,
                                                reference<symmetric_key_data>& out);
  // The same for a wrapped key that other members supplied: false after one log line when
  // the engine refuses it, with `out` left empty.
  [[nodiscard]] bool check_decrypt_symmetric_key_with_symmetric_key(
      const ClearBuffer& wrapped, const reference<symmetric_key_data>& wrapping_key,
      reference<symmetric_key_data>& out);
  void reencrypt_symmetric_key_with_symmetric_key(const reference<symmetric_key_data>& old_key,
                                                  const ClearBuffer& wrapped,
                                                  const reference<symmetric_key_data>& new_key,
                                                  ClearBuffer& rewrapped);

  // Random values from the generator of a common key's engine session.
  void make_iv(ClearBuffer& out);
  void make_pseudorandom_bytes(uint32_t length, bool non_zero, uint8_t* out);
  void make_pseudorandom_bytes(uint32_t length, bool non_zero, ClearBuffer& out);
  void make_pseudorandom_permutation(int32_t n, std::vector<int>& out);

  // Buffers sealed as encrypted packages (compressed and salted, sequence 0) under a key,
  // directly or under a fresh data key that the key wraps. decrypt_ and indirect_decrypt_
  // open what we sealed ourselves: a package that does not open is a broken invariant.
  void encrypt_buffer_with_symmetric_key(const reference<symmetric_key_data>& key,
                                         const ClearBuffer& plaintext, ClearBuffer& package);
  void decrypt_buffer_with_symmetric_key(const reference<symmetric_key_data>& key,
                                         const ClearBuffer& package, ClearBuffer& plaintext);
  // The same for packages other members sealed (under object, chat and shared keys): false,
  // after unwrap_package's log line, when the package does not open; `plaintext` is then
  // empty.
  [[nodiscard]] bool check_decrypt_buffer_with_symmetric_key(
      const reference<symmetric_key_data>& key, const ClearBuffer& package, ClearBuffer& plaintext);
  void indirect_encrypt_buffer_with_symmetric_key(const reference<symmetric_key_data>& key,
                                                  const ClearBuffer& plaintext,
                                                  ClearBuffer& wrapped_data_key,
                                                  ClearBuffer& package);
  void indirect_decrypt_buffer_with_symmetric_key(const reference<symmetric_key_data>& key,
                                                  const ClearBuffer& wrapped_data_key,
                                                  const ClearBuffer& package,
                                                  ClearBuffer& plaintext);
  // The indirect form for what the server or other members sealed (object private data,
  // version metadata): false after one log line when the data key does not unwrap under
  // `key` or the package does not open under it; `plaintext` is then empty.
  [[nodiscard]] bool check_indirect_decrypt_buffer_with_symmetric_key(
      const reference<symmetric_key_data>& key, const ClearBuffer& wrapped_data_key,
      const ClearBuffer& package, ClearBuffer& plaintext);

  // Encrypted packages (format in encrypted_package.h). wrap_package never fails softly;
  // unwrap_package answers false after one log line when the package is malformed or does
  // not authenticate, and then leaves `data` empty.
  void wrap_package(const reference<symmetric_key_data>& key, bool compress, bool salted,
                    uint64_t sequence, const uint8_t* data, uint32_t length, ClearBuffer& package);
  [[nodiscard]] bool unwrap_package(const reference<symmetric_key_data>& key, uint64_t sequence,
                                    const uint8_t* package, uint32_t length, ClearBuffer& data);

  // Bulk AES-CBC, HMAC and hash contexts fed chunk by chunk. AES chunks are multiples of 16
  // bytes and continue the CBC chain; `out` may be `in`. A finished HMAC or hash context
  // refuses further use (a broken invariant); an AES context is finished when released.
  void initialize_aes_encrypt(const reference<symmetric_key_data>& key, const ClearBuffer& iv,
                              reference<aes_context_data>& out);
  void initialize_aes_decrypt(const reference<symmetric_key_data>& key, const ClearBuffer& iv,
                              reference<aes_context_data>& out);
  void encrypt_aes_chunk(const reference<aes_context_data>& context, const uint8_t* in,
                         uint32_t length, uint8_t* out);
  void decrypt_aes_chunk(const reference<aes_context_data>& context, const uint8_t* in,
                         uint32_t length, uint8_t* out);
  // The MAC size of the key's level: 32, 48 or 64.
  int32_t get_expected_hmac_digest_size(const reference<symmetric_key_data>& key);
  void initialize_hmac(const reference<symmetric_key_data>& key, reference<hmac_context_data>& out);
  void hmac_chunk(const reference<hmac_context_data>& context, const uint8_t* data,
                  uint32_t length);
  void finalize_hmac(const reference<hmac_context_data>& context, ClearBuffer& out);
  // SHA-1 in the session of level 2's common key; the level's hash in its common key's.
  void initialize_sha1_hash(reference<hash_context_data>& out);
  void initialize_hash(int32_t level, reference<hash_context_data>& out);
  void hash_chunk(const reference<hash_context_data>& context, const uint8_t* data,
                  uint32_t length);
  void finalize_hash(const reference<hash_context_data>& context, ClearBuffer& out);
  // The digest of the level's hash, or the key's HMAC, of a few chunks taken in order, opened
  // and finished within the call: the same engine calls as a context fed chunk by chunk,
  // without the context's record and its references (a record's signed message is hashed
  // anew for every signature checked).
  struct chunk {
    const uint8_t* data;
    uint32_t length;
  };
  void digest(int32_t level, std::initializer_list<chunk> chunks, ClearBuffer& out);
  void hmac(const reference<symmetric_key_data>& key, std::initializer_list<chunk> chunks,
            ClearBuffer& out);

  // True while the calling thread holds this manager's lock.
  [[nodiscard]] bool lock_held_by_this_thread() const {
    return lock_owner_.load() == std::this_thread::get_id();
  }
  // The number of records in each table (passphrase, master, asymmetric, symmetric, AES,
  // hash, HMAC), for tests of the close paths.
  std::vector<int> table_sizes();

  // ---- Passphrase hashing, login proof and transport keys ------------------------------
  //
  // Hashed passphrase: H_c with H_0 = SHA-512(passphrase characters || 32-byte salt) and
  // H_k = SHA-512(H_{k-1}), always in the engine session of the first valid common key.
  // The hash is password-equivalent (it keys the login response): it is never logged.
  static constexpr uint32_t kMinimumIterationCount = 16384;
  static constexpr uint32_t kMinimumHashingTime = 500;  // milliseconds
  static constexpr uint32_t kPassphraseSaltLength = 32;
  static constexpr uint32_t kChallengeLength = 32;
  static constexpr uint32_t kTemporaryPassphraseLength = 10;

  // fixed: `salt` and `count` are inputs (count >= minimum_count, salt neither empty nor all
  // zero, else a broken invariant) and exactly `count` rounds are made. Not fixed: a fresh
  // salt is drawn into `salt` and hashing goes on while fewer than `minimum_count` rounds
  // have been made or fewer than `minimum_time` ms have passed; `count` receives the rounds.
  void do_hashed_passphrase(const ObfuscatedString& passphrase, bool fixed, uint32_t minimum_time,
                            uint32_t minimum_count, ClearBuffer& salt, int32_t& count,
                            ClearBuffer& result);
  // Calibrated: at least 16384 rounds and 500 ms.
  void make_hashed_passphrase(const ObfuscatedString& passphrase, ClearBuffer& salt, int32_t& count,
                              ClearBuffer& result);
  // Fixed mode over a copy of `salt` (the caller's salt is never written).
  void do_fixed_hashed_passphrase(const ObfuscatedString& passphrase, uint32_t minimum_time,
                                  uint32_t minimum_count, const ClearBuffer& salt, int32_t count,
                                  ClearBuffer& result);
  void make_fixed_hashed_passphrase(const ObfuscatedString& passphrase, const ClearBuffer& salt,
                                    int32_t count, ClearBuffer& result);
  // Ten characters of "abcdefghijkmnpqrstuvwxyz23456789".
  void make_temporary_passphrase(ObfuscatedString& result);
  // XOR of the sixteen little-endian 32-bit words of SHA-512(policy data).
  void make_passphrase_policy_snapshot(const ClearBuffer& policy_data, uint32_t& result);
  // 32 random bytes, not all zero.
  void make_challenge(ClearBuffer& result);
  // HMAC (the level's hash) keyed by a key derived from the hashed passphrase and the salt
  // (exactly 32 bytes, not all zero) over u32 LE level || first || second challenge || salt.
  void make_response(const ClearBuffer& hashed_passphrase, const ClearBuffer& salt, int32_t level,
                     const ClearBuffer& first_challenge, const ClearBuffer& second_challenge,
                     ClearBuffer& result);
  // True when `response` equals make_response of the same inputs (constant-time compare).
  [[nodiscard]] bool check_response(const ClearBuffer& hashed_passphrase, const ClearBuffer& salt,
                                    int32_t level, const ClearBuffer& first_challenge,
                                    const ClearBuffer& second_challenge,
                                    const ClearBuffer& response);
  // A key pair of the level made under the embedded password, opened in its own session.
  void make_transport_key(int32_t level, ClearBuffer& public_key,
                          reference<asymmetric_key_data>& out);
  // A fresh symmetric key of the transport key's level in its engine session, shared for
  // the peer's public key.
  void make_transport_session_key(const reference<asymmetric_key_data>& transport_key,
                                  const ClearBuffer& peer_public_key,
                                  reference<symmetric_key_data>& out, shared_key& sharing);

  // ---- Passphrase key and master keys ---------------------------------------------------
  //
  // Passphrase symmetric key: QN_Generate_Key_Passphrase(passphrase key, its salt) with the
  // key type and hash id of the level of the context that holds it (default: the common
  // context of level 2). Master symmetric key: the same over the master key with 32 zero
  // bytes as salt (default: the common context of the master key's level). Wrapped master
  // key: a package of the 32 key bytes under the passphrase symmetric key, no flags.
  static constexpr uint32_t kMasterKeyLength = 32;

  // Calibrated hash of the passphrase into a new passphrase key record.
  void make_passphrase_key(const ObfuscatedString& passphrase, ClearBuffer& salt, int32_t& count,
                           reference<passphrase_key_data>& out);
  // Fixed hash for a stored salt and count.
  void set_passphrase_key(const ObfuscatedString& passphrase, const ClearBuffer& salt,
                          int32_t count, reference<passphrase_key_data>& out);
  void make_passphrase_symmetric_key(const reference<passphrase_key_data>& key,
                                     reference<symmetric_key_data>& out);
  // In the engine session that holds `context`.
  void make_passphrase_symmetric_key(const reference<passphrase_key_data>& key,
                                     const reference<symmetric_key_data>& context,
                                     reference<symmetric_key_data>& out);
  void make_passphrase_symmetric_key(const reference<passphrase_key_data>& key,
                                     const reference<asymmetric_key_data>& context,
                                     reference<symmetric_key_data>& out);
  // History: the string-array form, compressed and salted, under the passphrase symmetric
  // key. An empty history, or one that does not read back, is a broken invariant.
  void set_passphrase_history(const reference<passphrase_key_data>& key,
                              const std::vector<ObfuscatedString>& history, ClearBuffer& result);
  void get_passphrase_history(const reference<passphrase_key_data>& key, const ClearBuffer& package,
                              std::vector<ObfuscatedString>& history);
  // Re-seals the same bytes under the new key, neither compressed nor salted.
  void rewrap_passphrase_history(const reference<passphrase_key_data>& old_key,
                                 const reference<passphrase_key_data>& new_key,
                                 const ClearBuffer& package, ClearBuffer& new_package);
  // 32 random bytes as a master key of `level` (0..2), and their wrapped form.
  void make_master_key(const reference<passphrase_key_data>& key, int32_t level,
                       ClearBuffer& wrapped, reference<master_key_data>& out);
  void wrap_master_key(const reference<master_key_data>& master_key,
                       const reference<passphrase_key_data>& key, ClearBuffer& wrapped);
  void rewrap_master_key(const reference<passphrase_key_data>& old_key,
                         const reference<passphrase_key_data>& new_key, const ClearBuffer& wrapped,
                         ClearBuffer& new_wrapped);
  // The level is not in the package; the caller keeps it. A package that does not unwrap is
  // a broken invariant: callers check the typed passphrase first.
  void set_master_key(const reference<passphrase_key_data>& key, int32_t level,
                      const ClearBuffer& wrapped, reference<master_key_data>& out);
  void make_master_symmetric_key(const reference<master_key_data>& master_key,
                                 reference<symmetric_key_data>& out);
  void make_master_symmetric_key(const reference<master_key_data>& master_key,
                                 const reference<symmetric_key_data>& context,
                                 reference<symmetric_key_data>& out);
  void make_master_symmetric_key(const reference<master_key_data>& master_key,
                                 const reference<asymmetric_key_data>& context,
                                 reference<symmetric_key_data>& out);

  // ---- Password-reset and account-recovery splits ---------------------------------------
  //
  // The encryption master key is sealed under a fresh key R, and R is split with the
  // engine's threshold sharing: 2 of 2 for password reset (one share under a key from the
  // normalised questions and answers, one under a key S held for a reset coordinator), k of
  // n for account recovery (share i encrypted for agent i). Every failure but the answer
  // check is a broken invariant.

  // The twelve outputs, in this order: the answer verifier (salt, count, 64-byte hash), the
  // answers under G (signing master symmetric key) and the questions under E (encryption
  // master symmetric key), the QA key's salt and count, share 1 under the QA key, S under E,
  // share 2 under S, the questions under S, and the master key package under R.
  void split_master_key_for_password_reset(
      const reference<master_key_data>& encryption_master_key,
      const reference<master_key_data>& signing_master_key,
      const std::vector<ObfuscatedString>& questions, const std::vector<ObfuscatedString>& answers,
      ClearBuffer& verifier_salt, int32_t& verifier_count, ClearBuffer& verifier,
      ClearBuffer& answers_package, ClearBuffer& user_questions_package, ClearBuffer& qa_key_salt,
      int32_t& qa_key_count, ClearBuffer& first_share, ClearBuffer& other_half_key,
      ClearBuffer& second_share, ClearBuffer& coordinator_questions_package,
      ClearBuffer& master_key_package);
  // True when the normalised questions and answers hash to the verifier.
  [[nodiscard]] bool check_password_reset_questions_and_answers(
      const std::vector<ObfuscatedString>& questions, const std::vector<ObfuscatedString>& answers,
      const ClearBuffer& verifier_salt, int32_t verifier_count, const ClearBuffer& verifier);
  // `questions` and `answers` must be empty on entry.
  void decrypt_password_reset_questions_and_answers(
      const reference<master_key_data>& encryption_master_key,
      const reference<master_key_data>& signing_master_key,
      const ClearBuffer& user_questions_package, const ClearBuffer& answers_package,
      std::vector<ObfuscatedString>& questions, std::vector<ObfuscatedString>& answers);
  // S (given wrapped under E) encrypted for the coordinator's encryption public key.
  void distribute_other_half_for_password_reset(
      const ClearBuffer& coordinator_public_key,
      const reference<master_key_data>& encryption_master_key, const ClearBuffer& other_half_key,
      ClearBuffer& result);
  // Run by the coordinator: S with its own private key, then the questions under S.
  // `questions` must be empty on entry.
  void decrypt_password_reset_questions(const reference<asymmetric_key_data>& key,
                                        const ClearBuffer& encrypted_other_half_key,
                                        const ClearBuffer& coordinator_questions_package,
                                        std::vector<ObfuscatedString>& questions);
  // Rebuilds R from both shares and opens the master key package; the new master key has
  // the level of `key`. Wrong answers are a broken invariant: check them first.
  void recover_master_key_by_password_reset(
      const ClearBuffer& encrypted_other_half_key, const reference<asymmetric_key_data>& key,
      const ClearBuffer& second_share, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers, const ClearBuffer& qa_key_salt,
      int32_t qa_key_count, const ClearBuffer& first_share, const ClearBuffer& master_key_package,
      reference<master_key_data>& out);
  // 0 < k <= n, n agent public keys; `encrypted_shares` must be empty on entry and gets n.
  void split_master_key_for_account_recovery(
      const reference<master_key_data>& encryption_master_key, int32_t threshold,
      int32_t agent_count, const std::vector<ClearBuffer>& agent_public_keys,
      std::vector<ClearBuffer>& encrypted_shares, ClearBuffer& master_key_package);
  // Run by an agent: its share re-encrypted for the requester's public key.
  void disclose_master_key_split_for_account_recovery(const reference<asymmetric_key_data>& key,
                                                      const ClearBuffer& encrypted_share,
                                                      const ClearBuffer& requester_public_key,
                                                      ClearBuffer& result);
  // Disclosed share i was encrypted for requester_keys[i]; the first `threshold` are used.
  void recover_master_key_by_account_recovery(
      int32_t threshold, int32_t agent_count,
      const std::vector<reference<asymmetric_key_data>>& requester_keys,
      const std::vector<ClearBuffer>& disclosed_shares, const ClearBuffer& master_key_package,
      reference<master_key_data>& out);

 private:
  // The level's common key, made first if need be, read under the manager's lock without a
  // reference of its own: the manager holds it until the session closes or the keys are reset.
  const asymmetric_key_data* common_key_data(int32_t level, const char* function);
  class lock_scope;
  template <typename T>
  struct traits;

  void remove_all_data();
  void open_embedded_context(int32_t level);
  void close_embedded_context(int32_t level);
  // The open session is required; `function` names the operation for the fatal stop.
  void require_session(const char* function) const;
  template <typename T>
  T* checked(const reference<T>& ref, const char* function) const;
  template <typename T>
  CSmartArray<T*>& table();
  template <typename T>
  void close_data(T* record);
  template <typename T>
  T* append(T* record);
  void finalize_engine_session(int32_t engine_session, const char* function);
  void initialize_aes(const char* function, bool encrypt, const reference<symmetric_key_data>& key,
                      const ClearBuffer& iv, reference<aes_context_data>& out);
  void run_aes_chunk(const char* function, bool encrypt, const reference<aes_context_data>& context,
                     const uint8_t* in, uint32_t length, uint8_t* out);
  int32_t open_engine_session(const char* function);
  // Imports `wrapped` under `wrapping_key` into `out`; answers the engine's status and hands
  // out a key only on 0.
  int32_t import_symmetric_key(const char* function, const ClearBuffer& wrapped,
                               const reference<symmetric_key_data>& wrapping_key,
                               reference<symmetric_key_data>& out);
  // Opens a new engine session logged in as the key user with `passphrase` and `blob`, and
  // seeds it.
  int32_t open_key_session(const char* function, const ClearBuffer& passphrase,
                           const ClearBuffer& blob);
  // The master key's bytes, taken out of their protected buffer for one engine call.
  void master_key_bytes(const reference<master_key_data>& master_key, const char* function,
                        ClearBuffer& out);
  // False after a log line when the engine refuses the recipient's public key.
  [[nodiscard]] bool share_one(const char* function, const symmetric_key_data& key,
                               const ClearBuffer& recipient, shared_key& out);

  // The locks a run or stream of checks holds until it is joined (start_signature_checks),
  // taken now; no other may be running.
  std::shared_ptr<void> hold_for_checks(const char* function);
  // Makes every check of the run started by start_signature_checks or handed to the open
  // stream, if one is open, before an engine call that QN_Verify may not run beside.
  void finish_running_checks();

  // Re-entrant; every operation holds it for its whole duration.
  vaulder::critical_section lock_;
  std::atomic<std::thread::id> lock_owner_{};
  int lock_depth_ = 0;                                         // guarded by lock_
  vaulder::signature_check_run* running_checks_ = nullptr;     // guarded by lock_
  vaulder::signature_check_stream* running_stream_ = nullptr;  // guarded by lock_
  const uint32_t mode_;
  // Everything below is guarded by lock_.
  int32_t embedded_[3] = {vaulder::kEngineNotOpen, vaulder::kEngineNotOpen,
                          vaulder::kEngineNotOpen};
  bool session_open_ = false;
  int32_t session_id_ = -1;
  reference<asymmetric_key_data> common_keys_[3];
  CSmartArray<passphrase_key_data*> passphrase_keys_;
  CSmartArray<master_key_data*> master_keys_;
  CSmartArray<asymmetric_key_data*> asymmetric_keys_;
  CSmartArray<symmetric_key_data*> symmetric_keys_;
  CSmartArray<aes_context_data*> aes_contexts_;
  CSmartArray<hash_context_data*> hash_contexts_;
  CSmartArray<hmac_context_data*> hmac_contexts_;

  template <typename T>
  friend class vaulder::crypto::reference;
  // Called by a reference whose session is registered as this manager's live session.
  template <typename T>
  void release_reference(int32_t session_id, T* record);
};

#include "engine/crypto/crypto_manager_reference.h"
#include "engine/crypto/shared_key.h"

#endif  // ENGINE_CRYPTO_CRYPTO_MANAGER_H
