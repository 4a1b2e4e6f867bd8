/*
 * Keeps two sequences of entries, additions and removals, which
 * vaulder_object_share_list::make_change fills and which can then be walked by position, fed to a
 * digest or serialized. Both sequences go through the same helpers, so one set of rules covers
 * appending, stepping and the null check after a read. Entries stay in the order they were
 * appended, and that order reaches both the digest and the stored form. A member whose word
 * changed appears twice, as a removal of the old word and an addition of the new one.
 */
#include "engine/records/share_list_change.h"

#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/objects/owned_sorted_array.h"
#include "engine/serialization/serializer.h"

namespace {

// These two masks repeat kEditingMarks and kRemovedMark of vaulder_object_share_list and must stay
// equal to them.
constexpr uint32_t kEditingMarks = 0x60000000;
constexpr uint32_t kRemovedMark = 0x80000000;

void append(vaulder_object_share_list_change::entry_array& entries, uint32_t permissions,
            const std::string& name, const char* function) {
  // Tested before anything is stored. The removed mark passes, because a change may record an
  // entry that was unshared.
  if ((permissions & kEditingMarks) != 0) VAULDER_FATAL(function);
  entries.push_back(std::make_unique<vaulder_object_share_list_entry>(name, permissions));
}

// Shared step of both walks. A stored word of 0x80000FFF comes out as permissions 0xFFF with
// `*removed` true, so the caller never sees bit 31 in the word.
void next(const vaulder_object_share_list_change::entry_array& entries, int32_t* position,
          std::string* name, uint32_t* permissions, bool* removed, const char* function) {
  // An empty sequence has no valid position, not even 0, so the caller must check for entries
  // before the first call.
  if (*position < 0 || *position >= static_cast<int32_t>(entries.size())) {
    VAULDER_FATAL(function);
  }
  const vaulder_object_share_list_entry& entry = *entries[static_cast<size_t>(*position)];
  *name = entry.get_user_name();
  *permissions = entry.get_permissions() & ~kRemovedMark;
  *removed = (entry.get_permissions() & kRemovedMark) != 0;
  ++*position;
  // With two entries the position goes 0, 1, -1; passing the final -1 back in is fatal.
  if (*position == static_cast<int32_t>(entries.size())) *position = -1;
}

void refuse_null(const vaulder_object_share_list_change::entry_array& entries) {
  for (const auto& entry : entries) {
    if (entry == nullptr) {
      vaulder::throw_serialization_failure(
          "vaulder_object_share_list_change::bufferize: invalid entries");
    }
  }
}

}  // namespace

vaulder_object_share_list_change::vaulder_object_share_list_change(
    const vaulder_object_share_list_change& other)
    : serialized_class(other), additions_(other.additions_), removals_(other.removals_) {}

vaulder_object_share_list_change& vaulder_object_share_list_change::operator=(
    const vaulder_object_share_list_change& other) {
  if (this != &other) other.copy_to(*this);
  return *this;
}

void vaulder_object_share_list_change::add(uint32_t permissions, const std::string& name) {
  append(additions_, permissions, name, "vaulder_object_share_list_change::add");
}

void vaulder_object_share_list_change::remove(uint32_t permissions, const std::string& name) {
  append(removals_, permissions, name, "vaulder_object_share_list_change::remove");
}

void vaulder_object_share_list_change::get_next_addition(int32_t* position, std::string* name,
                                                         uint32_t* permissions,
                                                         bool* removed) const {
  next(additions_, position, name, permissions, removed,
       "vaulder_object_share_list_change::get_next_addition");
}

void vaulder_object_share_list_change::get_next_removal(int32_t* position, std::string* name,
                                                        uint32_t* permissions,
                                                        bool* removed) const {
  next(removals_, position, name, permissions, removed,
       "vaulder_object_share_list_change::get_next_removal");
}

void vaulder_object_share_list_change::clear() {
  additions_.clear();
  removals_.clear();
}

// Replaces both sequences of `other` instead of appending to them.
void vaulder_object_share_list_change::copy_to(vaulder_object_share_list_change& other) const {
  if (&other == this) return;
  other.additions_ = additions_;
  other.removals_ = removals_;
}

void vaulder_object_share_list_change::hash_into(vaulder_crypto_manager& manager,
                                                 const hash_reference& hash) const {
  for (const auto& entry : additions_) entry->hash_into(manager, hash);
  // Marks where additions end; without it, adding A and removing B would feed the same bytes as
  // adding both. An entry's own four word bytes cannot equal it, since bit 31 is cleared there and
  // the last byte is at most 0x7F.
  static constexpr uint8_t kSeparator[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  manager.hash_chunk(hash, kSeparator, sizeof kSeparator);
  for (const auto& entry : removals_) entry->hash_into(manager, hash);
}

void vaulder_object_share_list_change::bufferize(vaulder_serializer& serializer) {
  // Additions come before removals in the stored form. The same two calls serve reading and
  // writing, so swapping them would change the format.
  serializer.bufferize(additions_);
  serializer.bufferize(removals_);
  // Null elements can arrive only by reading; hash_into and the walks dereference each entry
  // without a test.
  if (serializer.is_storing()) return;
  refuse_null(additions_);
  refuse_null(removals_);
}
