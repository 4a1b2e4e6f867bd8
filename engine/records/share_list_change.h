// vaulder_object_share_list_change: the difference between two share lists that one audit
// records, as the entries added and the entries removed, each in the order they were made.
// The change never sorts. An entry's word may carry the removed mark but never an editing
// mark ("or better", partial): those exist only in lists being edited.
//
// Serialized form (class tag 7, versions 2..2):
//   additions   object array of vaulder_object_share_list_entry (tag 5), no null element
//   removals    object array of vaulder_object_share_list_entry (tag 5), no null element
// A read refuses a null element.
//
// Digest feed (hash_into), the bytes given to the caller's hash context:
//   for each addition:  user name bytes (no length, no terminator) || u32 LE (word & 0x7FFFFFFF)
//   FF FF FF FF
//   for each removal:   user name bytes || u32 LE (word & 0x7FFFFFFF)
//
// Not locked: owned by one audit or one caller.
#ifndef ENGINE_RECORDS_SHARE_LIST_CHANGE_H
#define ENGINE_RECORDS_SHARE_LIST_CHANGE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/owned_array.h"
#include "engine/crypto/crypto_reference.h"
#include "engine/records/share_list_entry.h"
#include "engine/serialization/serialized_class.h"

class vaulder_object_share_list_change
    : public vaulder::serialized_class<vaulder_object_share_list_change, 7, 2, 2> {
 public:
  using entry_array = vaulder::owned_array<vaulder_object_share_list_entry>;
  using hash_reference = vaulder::crypto::reference<vaulder::crypto::hash_context_data>;

  vaulder_object_share_list_change() = default;
  // Copies of every addition and removal, in order.
  vaulder_object_share_list_change(const vaulder_object_share_list_change& other);
  vaulder_object_share_list_change& operator=(const vaulder_object_share_list_change& other);

  // Appends an entry; a word with an editing mark is a broken invariant.
  void add(uint32_t permissions, const std::string& name);
  void remove(uint32_t permissions, const std::string& name);

  // The entry at `*position` (0 to count - 1, else a broken invariant): its name, its word
  // with bit 31 cleared and bit 31 as `*removed`; then the position advances, or becomes -1
  // after the last entry.
  void get_next_addition(int32_t* position, std::string* name, uint32_t* permissions,
                         bool* removed) const;
  void get_next_removal(int32_t* position, std::string* name, uint32_t* permissions,
                        bool* removed) const;

  // Deletes every addition and removal.
  void clear();
  // `other` becomes a copy of this change.
  void copy_to(vaulder_object_share_list_change& other) const;

  void hash_into(vaulder_crypto_manager& manager, const hash_reference& hash) const;

  const entry_array& get_additions() const { return additions_; }
  const entry_array& get_removals() const { return removals_; }
  bool empty() const { return additions_.empty() && removals_.empty(); }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  entry_array additions_;
  entry_array removals_;
};

#endif  // ENGINE_RECORDS_SHARE_LIST_CHANGE_H
