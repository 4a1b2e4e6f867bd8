// vaulder_object_share_list_entry: one member of a share list, a user name and the permission
// word of right bits that the member holds (bits in share_list.h).
//
// Serialized form (class tag 5, versions 1..2; both versions have this layout):
//   user name     string
//   permissions   varint32
//
// Not locked: owned by one list or change, used by one thread at a time.
#ifndef ENGINE_RECORDS_SHARE_LIST_ENTRY_H
#define ENGINE_RECORDS_SHARE_LIST_ENTRY_H

#include <cstdint>
#include <string>

#include "engine/crypto/crypto_reference.h"
#include "engine/serialization/serialized_class.h"

class vaulder_object_share_list_entry
    : public vaulder::serialized_class<vaulder_object_share_list_entry, 5, 1, 2> {
 public:
  vaulder_object_share_list_entry() = default;
  vaulder_object_share_list_entry(const std::string& name, uint32_t permissions)
      : user_name_(name), permissions_(permissions) {}

  void set(const std::string& name, uint32_t permissions) {
    user_name_ = name;
    permissions_ = permissions;
  }
  const std::string& get_user_name() const { return user_name_; }
  uint32_t get_permissions() const { return permissions_; }
  void set_permissions(uint32_t permissions) { permissions_ = permissions; }

  // Feeds the name's bytes (no length, no terminator) and the word with bit 31 cleared as
  // u32 LE: the entry's part of the share-list and share-list-change digests.
  void hash_into(vaulder_crypto_manager& manager,
                 const vaulder::crypto::reference<vaulder::crypto::hash_context_data>& hash) const;

  void bufferize(vaulder_serializer& serializer) override;

 private:
  std::string user_name_;
  uint32_t permissions_ = 0;
};

#endif  // ENGINE_RECORDS_SHARE_LIST_ENTRY_H
