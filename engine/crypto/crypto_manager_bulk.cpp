// vaulder_crypto_manager: bulk AES-CBC, HMAC and hash contexts fed chunk by chunk.
//
// Each running computation is an engine context held in a context record whose holder is
// the asymmetric key whose engine session owns it; releasing the last reference (or closing
// the manager session) finishes the engine context. A finished HMAC or hash context keeps
// the not-open marker in its record, so releasing it calls the engine no more.
#include <string.h>

#include <cstring>

#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/engine_context_calls.h"
#include "engine/crypto/quillon_calls.h"
#include "engine/crypto/security_levels.h"

namespace {
// Computes over data that arrives in pieces, either through a context the caller keeps between
// calls or, in digest and hmac, within a single call. An initialize method opens an engine context
// in the session of an asymmetric key and hands out a record of it; the chunk methods find session
// and context again through that record. For HMACs and hashes a finalize method then yields the
// result and shuts the record to further use. Hash chunks and the pieces of the single-call forms
// are gathered to save engine calls, while AES chunks and hmac_chunk go straight on. File-local
// helpers rely on their caller holding the manager's lock.
constexpr uint32_t kIvSize = 16;
constexpr int32_t kSha1Level = 2;  // SHA-1 runs in the session of level 2's common key
}  // namespace

// Shared body of both directions. It takes the lock itself, so the two wrappers must stay free of
// it.
void vaulder_crypto_manager::initialize_aes(const char* function, bool encrypt,
                                            const reference<symmetric_key_data>& key,
                                            const ClearBuffer& iv,
                                            reference<aes_context_data>& out) {
  lock_scope lock(this);
  const symmetric_key_data* data = checked(key, function);
  // EngineAesInit gets the IV as a bare pointer without a length, so the 16 bytes must be proved
  // here; an IV of 15 or 17 bytes ends the process before the engine sees it.
  if (iv.GetSize() != kIvSize) VAULDER_FATAL(function);
  const int32_t session = data->holder.get_data()->engine_session;
  const int32_t context =
      vaulder::EngineAesInit(function, encrypt, session, data->key_slot, iv.GetData());
  // The record keeps the key's holder, not the symmetric key, because later chunks need only the
  // holder's session and the context number.
  hand_out(new_aes_context_data(data->holder, context), out);
}

void vaulder_crypto_manager::initialize_aes_encrypt(const reference<symmetric_key_data>& key,
                                                    const ClearBuffer& iv,
                                                    reference<aes_context_data>& out) {
  // The public method's name travels down as `function`, so a failed check is reported under the
  // method the caller used.
  initialize_aes("vaulder_crypto_manager::initialize_aes_encrypt", true, key, iv, out);
}

void vaulder_crypto_manager::initialize_aes_decrypt(const reference<symmetric_key_data>& key,
                                                    const ClearBuffer& iv,
                                                    reference<aes_context_data>& out) {
  initialize_aes("vaulder_crypto_manager::initialize_aes_decrypt", false, key, iv, out);
}

// Continues the CBC chain held in the engine context, so chunks must come in stream order and in
// whole 16-byte blocks: 16 then 48 bytes equal one chunk of 64, while 24 bytes end the process.
// `encrypt` must match the direction the context was initialized with; it comes from the wrapper,
// as the record is not given it. `in` and `out` may be the same buffer.
void vaulder_crypto_manager::run_aes_chunk(const char* function, bool encrypt,
                                           const reference<aes_context_data>& context,
                                           const uint8_t* in, uint32_t length, uint8_t* out) {
  lock_scope lock(this);
  const aes_context_data* data = checked(context, function);
  if (data->context == vaulder::kEngineNotOpen) VAULDER_FATAL(function);
  vaulder::EngineAesUpdate(function, encrypt, data->holder.get_data()->engine_session,
                           data->context, in, length, out);
}

void vaulder_crypto_manager::encrypt_aes_chunk(const reference<aes_context_data>& context,
                                               const uint8_t* in, uint32_t length, uint8_t* out) {
  run_aes_chunk("vaulder_crypto_manager::encrypt_aes_chunk", true, context, in, length, out);
}

void vaulder_crypto_manager::decrypt_aes_chunk(const reference<aes_context_data>& context,
                                               const uint8_t* in, uint32_t length, uint8_t* out) {
  run_aes_chunk("vaulder_crypto_manager::decrypt_aes_chunk", false, context, in, length, out);
}

// Reads the size from the row of the holder's level, without opening an HMAC context: 32, 48 and
// 64 bytes for levels 0, 1 and 2.
int32_t vaulder_crypto_manager::get_expected_hmac_digest_size(
    const reference<symmetric_key_data>& key) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::get_expected_hmac_digest_size";
  lock_scope lock(this);
  const symmetric_key_data* data = checked(key, kFunction);
  return static_cast<int32_t>(
      vaulder::GetSecurityLevel(data->holder.get_data()->level, kFunction).digest_size);
}

void vaulder_crypto_manager::initialize_hmac(const reference<symmetric_key_data>& key,
                                             reference<hmac_context_data>& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::initialize_hmac";
  lock_scope lock(this);
  const symmetric_key_data* data = checked(key, kFunction);
  const asymmetric_key_data* holder = data->holder.get_data();
  // The hash comes from the same level row that get_expected_hmac_digest_size reads, which keeps
  // the announced size and the real one in step.
  const int32_t handle =
      vaulder::EngineHmacInit(kFunction, holder->engine_session, data->key_slot,
                              vaulder::GetSecurityLevel(holder->level, kFunction).hash_id);
  hand_out(new_hmac_context_data(data->holder, handle), out);
}

// Passes each chunk on at once, with no gathering as in hash_chunk. A null pointer with length 0
// is accepted and leaves the MAC unchanged.
void vaulder_crypto_manager::hmac_chunk(const reference<hmac_context_data>& context,
                                        const uint8_t* data, uint32_t length) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::hmac_chunk";
  lock_scope lock(this);
  const hmac_context_data* record = checked(context, kFunction);
  if (record->handle == vaulder::kEngineNotOpen) VAULDER_FATAL(kFunction);
  vaulder::EngineDigestUpdate(kFunction, vaulder::QuillonCalls().hmac_update,
                              record->holder.get_data()->engine_session, record->handle, data,
                              length);
}

void vaulder_crypto_manager::finalize_hmac(const reference<hmac_context_data>& context,
                                           ClearBuffer& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::finalize_hmac";
  lock_scope lock(this);
  // Not const, unlike in hmac_chunk, because finishing changes the record's handle.
  hmac_context_data* record = checked(context, kFunction);
  if (record->handle == vaulder::kEngineNotOpen) VAULDER_FATAL(kFunction);
  vaulder::EngineDigestFinalize(kFunction, vaulder::QuillonCalls().hmac_finalize,
                                record->holder.get_data()->engine_session, record->handle, out);
  // Set only after the engine call, which still needs the handle. From here on hmac_chunk and a
  // second finalize_hmac end the process instead of using a freed handle.
  record->handle = vaulder::kEngineNotOpen;  // the engine freed the context when it finished
}

void vaulder_crypto_manager::initialize_sha1_hash(reference<hash_context_data>& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::initialize_sha1_hash";
  lock_scope lock(this);
  const int32_t session = common_key_data(kSha1Level, kFunction)->engine_session;
  const int32_t handle =
      vaulder::EngineHashInit(kFunction, vaulder::QuillonCalls().sha1_init, session);
  // The flag true marks the record as SHA-1. Its holder is level 2's common key, so the level
  // alone would later select that level's own hash.
  hand_out(new_hash_context_data(common_keys_[kSha1Level], handle, true), out);
}

// Opens the hash that belongs to `level`, in the session of that level's common key. A level
// without a row, such as 3, ends the process and yields no context.
void vaulder_crypto_manager::initialize_hash(int32_t level, reference<hash_context_data>& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::initialize_hash";
  lock_scope lock(this);
  const int32_t session = common_key_data(level, kFunction)->engine_session;
  const vaulder::security_level& row = vaulder::GetSecurityLevel(level, kFunction);
  const int32_t handle =
      vaulder::EngineHashInit(kFunction, vaulder::QuillonCalls().*row.hash_init, session);
  hand_out(new_hash_context_data(common_keys_[level], handle, false), out);
}

namespace {

// Feeds `chunks` in order to the engine context `handle` of `session`, the small ones gathered
// into one call (wiped once fed).
void FeedChunks(const char* function, vaulder::quillon_calls::hash_update_fn update,
                int32_t session, int32_t handle,
                std::initializer_list<vaulder_crypto_manager::chunk> chunks) {
  // Gathering example, supposing a capacity of 64: pieces of 10 and 50 bytes are copied, making
  // 60; a piece of 8 exceeds the 4 bytes left, so the 60 are fed and the 8 start a new batch, fed
  // at the end. That is two engine calls instead of three.
  vaulder::crypto::gathered_chunks gathered;
  constexpr uint32_t kCapacity = vaulder::crypto::gathered_chunks::kCapacity;
  for (const vaulder_crypto_manager::chunk& piece : chunks) {
    // Compares with the room left instead of adding the lengths, since a sum of two uint32_t
    // values could wrap. `size` never exceeds the capacity, so the subtraction cannot.
    if (piece.length > kCapacity - gathered.size) {
      // What was gathered comes earlier in the stream, so it must reach the engine before this
      // piece does.
      if (gathered.size != 0) {
        vaulder::EngineDigestUpdate(function, update, session, handle, gathered.bytes,
                                    gathered.size);
        gathered.wipe();
      }
      // A piece this large gains nothing from copying. One of exactly the capacity arrives here
      // only if something was gathered before it; with an empty buffer it fits and is copied.
      if (piece.length >= kCapacity) {
        vaulder::EngineDigestUpdate(function, update, session, handle, piece.data, piece.length);
        continue;
      }
    }
    // An empty piece may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (piece.length == 0) continue;
    std::memcpy(gathered.bytes + gathered.size, piece.data, piece.length);
    gathered.size += piece.length;
  }
  // Feeds the remainder. With no pieces, or only empty ones, no update is made and the result is
  // that of the empty message.
  if (gathered.size != 0) {
    vaulder::EngineDigestUpdate(function, update, session, handle, gathered.bytes, gathered.size);
  }
}

}  // namespace

// Initializes, feeds and finalizes under one lock and without a context record, so the handle
// never leaves this method. The three entries must come from the same level row, as each works on
// the context the first one opened.
void vaulder_crypto_manager::digest(int32_t level, std::initializer_list<chunk> chunks,
                                    ClearBuffer& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::digest";
  lock_scope lock(this);
  const int32_t session = common_key_data(level, kFunction)->engine_session;
  const vaulder::security_level& row = vaulder::GetSecurityLevel(level, kFunction);
  const vaulder::quillon_calls& calls = vaulder::QuillonCalls();
  const int32_t handle = vaulder::EngineHashInit(kFunction, calls.*row.hash_init, session);
  // An engine call that fails ends the process (a broken invariant), so the context is always
  // finished here.
  FeedChunks(kFunction, calls.*row.hash_update, session, handle, chunks);
  vaulder::EngineDigestFinalize(kFunction, calls.*row.hash_finalize, session, handle, out);
}

// Single-call counterpart of initialize_hmac, hmac_chunk and finalize_hmac, with the same key slot
// and hash choice; small pieces are gathered here, so the engine may see fewer updates for the
// same MAC.
void vaulder_crypto_manager::hmac(const reference<symmetric_key_data>& key,
                                  std::initializer_list<chunk> chunks, ClearBuffer& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::hmac";
  lock_scope lock(this);
  const symmetric_key_data* data = checked(key, kFunction);
  const asymmetric_key_data* holder = data->holder.get_data();
  const int32_t session = holder->engine_session;
  const int32_t handle =
      vaulder::EngineHmacInit(kFunction, session, data->key_slot,
                              vaulder::GetSecurityLevel(holder->level, kFunction).hash_id);
  const vaulder::quillon_calls& calls = vaulder::QuillonCalls();
  FeedChunks(kFunction, calls.hmac_update, session, handle, chunks);
  vaulder::EngineDigestFinalize(kFunction, calls.hmac_finalize, session, handle, out);
}

namespace {

// The update or finalize entry of a hash context's hash.
template <typename Fn>
Fn HashEntry(const vaulder_crypto_manager::hash_context_data& record,
             Fn vaulder::quillon_calls::*sha1,
             Fn vaulder::quillon_calls::*vaulder::security_level::*level_entry,
             const char* function) {
  const vaulder::quillon_calls& calls = vaulder::QuillonCalls();
  // Must be tested before the level: a SHA-1 record's holder has level 2, whose row names a
  // different hash.
  if (record.sha1) return calls.*sha1;
  // Two steps of member pointers: `level_entry` picks a field of the level's row, and that field's
  // value picks the function in `calls`. For a level 1 record and hash_finalize this ends at the
  // SHA-384 finalize.
  return calls.*(vaulder::GetSecurityLevel(record.holder.get_data()->level, function).*level_entry);
}

}  // namespace

namespace {

// Feeds `length` bytes to the engine's context of `record`.
void UpdateHash(const vaulder_crypto_manager::hash_context_data& record, const uint8_t* data,
                uint32_t length, const char* function) {
  vaulder::EngineDigestUpdate(function,
                              HashEntry(record, &vaulder::quillon_calls::sha1_update,
                                        &vaulder::security_level::hash_update, function),
                              record.holder.get_data()->engine_session, record.handle, data,
                              length);
}

// Feeds what `record` has gathered, if anything, and wipes it.
void FeedGathered(vaulder_crypto_manager::hash_context_data& record, const char* function) {
  vaulder::crypto::gathered_chunks& gathered = record.gathered;
  // Skips the engine call when nothing waits, as after a large chunk that was fed directly.
  if (gathered.size == 0) return;
  UpdateHash(record, gathered.bytes, gathered.size, function);
  gathered.wipe();
}

}  // namespace

void vaulder::crypto::gathered_chunks::wipe() {
  // Clearing `size` bytes is enough, because bytes are only written below `size`. explicit_bzero
  // is used since the compiler may drop a plain memset whose result is not read.
  if (size != 0) explicit_bzero(bytes, size);
  size = 0;
}

// Small chunks are copied into the record and may reach the engine only at a later chunk or at
// finalize_hash, so the caller may reuse `data` once this returns.
void vaulder_crypto_manager::hash_chunk(const reference<hash_context_data>& context,
                                        const uint8_t* data, uint32_t length) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::hash_chunk";
  lock_scope lock(this);
  hash_context_data* record = checked(context, kFunction);
  if (record->handle == vaulder::kEngineNotOpen) VAULDER_FATAL(kFunction);
  // A hash takes its bytes as one stream however they are cut: gathering them changes only
  // the number of engine calls, never the digest.
  vaulder::crypto::gathered_chunks& gathered = record->gathered;
  // Same rule as in FeedChunks: a chunk that just fills the buffer is kept, one byte more feeds
  // the gathered bytes first to preserve stream order.
  if (length > vaulder::crypto::gathered_chunks::kCapacity - gathered.size) {
    FeedGathered(*record, kFunction);
    if (length >= vaulder::crypto::gathered_chunks::kCapacity)
      return UpdateHash(*record, data, length, kFunction);
  }
  // Returns before memcpy, so a null `data` with length 0 is harmless.
  if (length == 0) return;
  std::memcpy(gathered.bytes + gathered.size, data, length);
  gathered.size += length;
}

void vaulder_crypto_manager::finalize_hash(const reference<hash_context_data>& context,
                                           ClearBuffer& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::finalize_hash";
  lock_scope lock(this);
  hash_context_data* record = checked(context, kFunction);
  if (record->handle == vaulder::kEngineNotOpen) VAULDER_FATAL(kFunction);
  // The last gathered bytes must go in before the digest is taken, or it would cover only part of
  // the input.
  FeedGathered(*record, kFunction);
  vaulder::EngineDigestFinalize(kFunction,
                                HashEntry(*record, &vaulder::quillon_calls::sha1_finalize,
                                          &vaulder::security_level::hash_finalize, kFunction),
                                record->holder.get_data()->engine_session, record->handle, out);
  record->handle = vaulder::kEngineNotOpen;  // the engine freed the context when it finished
}
