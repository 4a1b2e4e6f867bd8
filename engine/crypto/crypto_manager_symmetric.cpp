// vaulder_crypto_manager: symmetric keys, IVs and random values.
#include <bit>
#include <cstring>
#include <utility>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/engine_size_query.h"
#include "engine/crypto/quillon_calls.h"
#include "engine/crypto/security_levels.h"
#include "engine/serialization/byte_order.h"

namespace {
constexpr uint32_t kIvSize = 16;
// 8 x length must fit the engine's 32-bit bit count.
constexpr uint32_t kMaxRandomLength = 0x1FFFFFFF;
}  // namespace

// Makes a new key beside an existing one: it takes the holder of the given key and passes it to
// the overload below, so both keys live in the same engine session.
void vaulder_crypto_manager::make_symmetric_key(const reference<symmetric_key_data>& key,
                                                reference<symmetric_key_data>& out) {
  // Held across the nested call, which takes the lock again, so the lock has to allow re-entry by
  // the same thread.
  lock_scope lock(this);
  // A counted copy: `out` may be `key`, whose record goes when it is overwritten.
  const reference<asymmetric_key_data> holder =
      checked(key, "vaulder_crypto_manager::make_symmetric_key")->holder;
  make_symmetric_key(holder, out);
}

// The engine generates the key inside the holder's session and returns only its slot number. The
// key type follows from the holder's security level. The record is built after the engine has
// succeeded, so no record ever names a slot that was not filled.
void vaulder_crypto_manager::make_symmetric_key(const reference<asymmetric_key_data>& key,
                                                reference<symmetric_key_data>& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::make_symmetric_key";
  lock_scope lock(this);
  const asymmetric_key_data* holder = checked(key, kFunction);
  uint32_t slot = 0;
  const int32_t status = vaulder::CallEngine(
      kFunction, vaulder::QuillonCalls().generate_key, holder->engine_session,
      static_cast<int32_t>(vaulder::GetSecurityLevel(holder->level, kFunction).key_type), &slot);
  if (status != 0) VAULDER_FATAL_CODE(kFunction, status);
  hand_out(new_symmetric_key_data(key, static_cast<int32_t>(slot)), out);
}

// Exports one key encrypted under another, with the result in `wrapped`. A stale reference to
// either key stops the process in `checked`.
void vaulder_crypto_manager::encrypt_symmetric_key_with_symmetric_key(
    const reference<symmetric_key_data>& wrapping_key, const reference<symmetric_key_data>& key,
    ClearBuffer& wrapped) {
  static constexpr char kFunction[] =
      "vaulder_crypto_manager::encrypt_symmetric_key_with_symmetric_key";
  lock_scope lock(this);
  const symmetric_key_data* wrapping = checked(wrapping_key, kFunction);
  const symmetric_key_data* inner = checked(key, kFunction);
  const asymmetric_key_data* holder = wrapping->holder.get_data();
  // The export call takes one session and two slot numbers, and a slot number means something only
  // within its own session. Keys of two sessions would make the engine look up the wrong slot.
  if (holder->engine_session != inner->holder.get_data()->engine_session) {
    VAULDER_FATAL(kFunction);
  }
  uint32_t key_type = 0;
  vaulder::QueryIntoBuffer(kFunction, wrapped, [&](uint8_t* bytes, uint32_t* length) {
    return vaulder::CallEngine(kFunction, vaulder::QuillonCalls().export_key,
                               holder->engine_session, wrapping->key_slot, inner->key_slot, bytes,
                               length, &key_type);
  });
  // The engine reports the type of the key it exported. It has to be the type of the holder's
  // level, because import_symmetric_key passes that type when the bytes are read back.
  if (key_type != vaulder::GetSecurityLevel(holder->level, kFunction).key_type)
    VAULDER_FATAL(kFunction);
}

// Shared by the stopping and the checking variants below. It returns the engine's status instead
// of acting on it, and `function` is the caller's name, so that failures are reported under the
// operation that was asked for. On a nonzero status `out` is left as it was.
int32_t vaulder_crypto_manager::import_symmetric_key(
    const char* function, const ClearBuffer& wrapped,
    const reference<symmetric_key_data>& wrapping_key, reference<symmetric_key_data>& out) {
  lock_scope lock(this);
  const symmetric_key_data* wrapping = checked(wrapping_key, function);
  // The new key is recorded under the wrapping key's holder, since the engine places the imported
  // slot in that session.
  const reference<asymmetric_key_data> holder = wrapping->holder;
  const asymmetric_key_data* holder_data = holder.get_data();
  uint32_t slot = 0;
  const int32_t status =
      vaulder::CallEngine(function, vaulder::QuillonCalls().import_key, holder_data->engine_session,
                          wrapping->key_slot, wrapped.GetData(), wrapped.GetSize(),
                          vaulder::GetSecurityLevel(holder_data->level, function).key_type, &slot);
  if (status == 0) hand_out(new_symmetric_key_data(holder, static_cast<int32_t>(slot)), out);
  return status;
}

// For wrapped keys that are expected to open: any refusal by the engine ends the process with its
// status.
void vaulder_crypto_manager::decrypt_symmetric_key_with_symmetric_key(
    const ClearBuffer& wrapped, const reference<symmetric_key_data>& wrapping_key,
    reference<symmetric_key_data>& out) {
  static constexpr char kFunction[] =
      "vaulder_crypto_manager::decrypt_symmetric_key_with_symmetric_key";
  const int32_t status = import_symmetric_key(kFunction, wrapped, wrapping_key, out);
  if (status != 0) VAULDER_FATAL_CODE(kFunction, status);
}

// For wrapped keys that come from elsewhere: an engine refusal is logged and answered with false.
// A stale wrapping key still stops the process, as that is a caller's error and not bad input.
// `out` must be a different reference from `wrapping_key`, which would otherwise be emptied before
// it is used.
bool vaulder_crypto_manager::check_decrypt_symmetric_key_with_symmetric_key(
    const ClearBuffer& wrapped, const reference<symmetric_key_data>& wrapping_key,
    reference<symmetric_key_data>& out) {
  static constexpr char kFunction[] =
      "vaulder_crypto_manager::check_decrypt_symmetric_key_with_symmetric_key";
  // The import leaves `out` alone on failure, so it is emptied first and a refused key cannot
  // leave an earlier one in place.
  out.reset();
  if (import_symmetric_key(kFunction, wrapped, wrapping_key, out) == 0) return true;
  vaulder::WriteLogLine(
      "vaulder_crypto_manager::check_decrypt_symmetric_key_with_symmetric_key: "
      "invalid wrapped key");
  return false;
}

// Moves a wrapped key from one wrapping key to another through a temporary engine slot, so this
// code handles only the wrapped forms. A wrapped key that does not open under `old_key` ends the
// process.
void vaulder_crypto_manager::reencrypt_symmetric_key_with_symmetric_key(
    const reference<symmetric_key_data>& old_key, const ClearBuffer& wrapped,
    const reference<symmetric_key_data>& new_key, ClearBuffer& rewrapped) {
  static constexpr char kFunction[] =
      "vaulder_crypto_manager::reencrypt_symmetric_key_with_symmetric_key";
  lock_scope lock(this);
  const symmetric_key_data* old_data = checked(old_key, kFunction);
  const symmetric_key_data* new_data = checked(new_key, kFunction);
  // The temporary key lands in the old key's session, and the export needs it in the new key's
  // session. Checking here stops before a slot is taken.
  if (old_data->holder.get_data()->engine_session != new_data->holder.get_data()->engine_session) {
    VAULDER_FATAL(kFunction);
  }
  reference<symmetric_key_data> temporary;
  decrypt_symmetric_key_with_symmetric_key(wrapped, old_key, temporary);
  encrypt_symmetric_key_with_symmetric_key(new_key, temporary, rewrapped);
  temporary.reset();
}

// Asks for a non-zero value, so an IV of sixteen zero bytes is drawn again.
void vaulder_crypto_manager::make_iv(ClearBuffer& out) {
  make_pseudorandom_bytes(kIvSize, true, out);
}

void vaulder_crypto_manager::make_pseudorandom_bytes(uint32_t length, bool non_zero, uint8_t* out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::make_pseudorandom_bytes";
  lock_scope lock(this);
  require_session(kFunction);
  // Comes before the pointer check, so a request for nothing may pass a null pointer, but it still
  // needs an open session.
  if (length == 0) return;
  // At the limit, 8 x 0x1FFFFFFF is 0xFFFFFFF8, which still fits; one byte more would wrap the bit
  // count to 0.
  if (length > kMaxRandomLength || out == nullptr) VAULDER_FATAL(kFunction);
  // Held until the loop is done, because the reference keeps the engine session that the draws use
  // alive.
  reference<asymmetric_key_data> common;
  get_common_asymmetric_key(common);
  const int32_t session = common.get_data()->engine_session;
  const vaulder::quillon_calls& calls = vaulder::QuillonCalls();
  // The engine writes each drawn value without its leading zero bytes and reports the
  // shorter length: such a draw is discarded and drawn again, never padded with zeros. (So a
  // value whose top byte is zero is never kept, as with the engine's own salts and seeds.)
  bool done = false;
  while (!done) {
    uint32_t produced = 0;
    if (length < 4) {
      // Short requests draw one 32-bit value and keep its first bytes.
      uint8_t word[4];
      produced = sizeof(word);
      const int32_t status =
          vaulder::CallEngine(kFunction, calls.generate_random, session, 32u, word, &produced);
      if (status != 0) VAULDER_FATAL_CODE(kFunction, status);
      // More bytes than the buffer holds means that the engine broke its contract, so drawing
      // again is no remedy.
      if (produced > sizeof(word)) VAULDER_FATAL(kFunction);
      if (produced == sizeof(word)) std::memcpy(out, word, length);
      explicit_bzero(word, sizeof(word));
      // Translates the result for the shared check below. With length 2, a full 4-byte draw counts
      // as 2 and is accepted, while a draw of 3 counts as 0 and is repeated; length is at least 1
      // here, so 0 never matches it.
      produced = produced == sizeof(word) ? length : 0;
    } else {
      produced = length;
      const int32_t status = vaulder::CallEngine(kFunction, calls.generate_random, session,
                                                 8 * length, out, &produced);
      if (status != 0) VAULDER_FATAL_CODE(kFunction, status);
      if (produced > length) VAULDER_FATAL(kFunction);
    }
    if (produced != length) {
      // Wipes the partial draw, so no byte of a discarded value stays in the caller's buffer.
      explicit_bzero(out, length);
      continue;
    }
    // The OR of all bytes is zero only if each byte is zero, so single zero bytes are allowed even
    // when `non_zero` is set.
    uint8_t any = 0;
    for (uint32_t i = 0; i < length; ++i) any |= out[i];
    done = !non_zero || any != 0;
  }
  common.reset();
}

// Sizes the buffer to exactly `length` and fills it through the pointer overload. The lock is held
// over both steps.
void vaulder_crypto_manager::make_pseudorandom_bytes(uint32_t length, bool non_zero,
                                                     ClearBuffer& out) {
  lock_scope lock(this);
  require_session("vaulder_crypto_manager::make_pseudorandom_bytes");
  out.Clear();
  out.SetSize(length);
  make_pseudorandom_bytes(length, non_zero, out.GetData());
}

// Fills `out` with the numbers 0 to n - 1 in random order. For n = 0 it comes back empty and for n
// = 1 it holds just 0, in both cases without a draw.
void vaulder_crypto_manager::make_pseudorandom_permutation(int32_t n, std::vector<int>& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::make_pseudorandom_permutation";
  lock_scope lock(this);
  require_session(kFunction);
  if (n < 0) VAULDER_FATAL(kFunction);
  out.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) out[i] = i;
  // Fisher-Yates from the top; each index by rejection sampling over the smallest
  // power-of-two range covering i, so every permutation is equally likely.
  for (int32_t i = n - 1; i >= 1; --i) {
    // For i = 5 there are 29 leading zero bits, so the mask is 7 and draws of 6 and 7 are
    // rejected. More than half of the masked range is always accepted. The loop stops at i = 1
    // because i = 0 would shift by 32, which is undefined.
    const uint32_t mask = 0xFFFFFFFFu >> std::countl_zero(static_cast<uint32_t>(i));
    uint32_t r = 0;
    do {
      uint8_t bytes[4];
      make_pseudorandom_bytes(sizeof(bytes), false, bytes);
      r = vaulder::byte_order::load_le32(bytes) & mask;
    } while (r > static_cast<uint32_t>(i));
    // Position i is final after this swap, as later rounds touch only lower positions; r may equal
    // i, which leaves the element in place.
    std::swap(out[r], out[i]);
  }
}
