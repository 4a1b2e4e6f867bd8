#include "keys/slot_schedules.h"

#include <new>
#include <type_traits>

#include "core/callbacks.h"
#include "core/constant_time.h"
#include "core/sized_block.h"
#include "quillon.h"

namespace quillon::keys {
namespace {

// The use of a key from which on its forms are kept.
constexpr std::uint32_t kUsesBeforeKeeping = 3;

struct SlotSchedules {
  std::uint8_t key[mac::kHmacPadSize];  // the bytes everything below was built from
  std::uint32_t key_length;
  bool aes_ready[2];           // [0] encryption, [1] decryption
  std::uint32_t hmac_hash_id;  // 0: hmac not built
  cipher::Aes aes[2];
  mac::Hmac hmac;
};
static_assert(std::is_trivially_destructible_v<SlotSchedules>);

// The slot's block, matching its key bytes now (null when the key is empty or longer than
// the copy kept); QN_NO_RESOURCE when memory ran out.
std::int32_t schedules_of(core::KeySlotTable& keys, std::int32_t slot, SlotSchedules** out) {
  *out = nullptr;
  const std::uint8_t* key = keys.bytes(slot);
  const std::uint32_t length = keys.length(slot);
  if (key == nullptr || length == 0 || length > sizeof SlotSchedules::key) return QN_OK;
  void* block = keys.derived(slot);
  SlotSchedules* s = nullptr;
  if (block != nullptr && core::sized_block_size(block) == sizeof(SlotSchedules)) {
    s = std::launder(static_cast<SlotSchedules*>(block));
    if (s->key_length == length && core::equal_in_constant_time(s->key, key, length)) {
      *out = s;
      return QN_OK;
    }
    // The bytes were rewritten in place: nothing built from the old ones may serve them.
    core::wipe(s, sizeof *s);
  } else {
    // A key used once or twice (a record's wrapped key, unwrapped, used, deleted) is cheaper
    // to expand each time than to keep.
    if (keys.count_use(slot) < kUsesBeforeKeeping) return QN_OK;
    block = core::allocate_sized_block(sizeof(SlotSchedules));
    if (block == nullptr) return QN_NO_RESOURCE;
    if (!keys.adopt_derived(slot, block)) {
      core::release_sized_block(block);
      return QN_OK;
    }
    s = ::new (block) SlotSchedules();
  }
  core::copy(s->key, key, length);
  s->key_length = length;
  *out = s;
  return QN_OK;
}

}  // namespace

std::int32_t slot_aes(core::KeySlotTable& keys, std::int32_t slot, bool decrypt,
                      const cipher::Aes** schedule) {
  *schedule = nullptr;
  const std::uint32_t length = keys.length(slot);
  if (length != 16 && length != 24 && length != 32) return QN_OK;
  SlotSchedules* s = nullptr;
  if (const std::int32_t status = schedules_of(keys, slot, &s); status != QN_OK || s == nullptr) {
    return status;
  }
  const int d = decrypt ? 1 : 0;
  if (!s->aes_ready[d]) {
    const bool ok = decrypt ? s->aes[d].init_decrypt(s->key, s->key_length)
                            : s->aes[d].init_encrypt(s->key, s->key_length);
    if (!ok) return QN_OK;
    s->aes_ready[d] = true;
  }
  *schedule = &s->aes[d];
  return QN_OK;
}

std::int32_t slot_hmac(core::KeySlotTable& keys, std::int32_t slot, std::uint32_t hash_id,
                       const mac::Hmac** hmac) {
  *hmac = nullptr;
  SlotSchedules* s = nullptr;
  if (const std::int32_t status = schedules_of(keys, slot, &s); status != QN_OK || s == nullptr) {
    return status;
  }
  if (s->hmac_hash_id != hash_id) {
    s->hmac_hash_id = 0;
    if (!s->hmac.init(hash_id, s->key, s->key_length)) return QN_OK;
    s->hmac_hash_id = hash_id;
  }
  *hmac = &s->hmac;
  return QN_OK;
}

}  // namespace quillon::keys
