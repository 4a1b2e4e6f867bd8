// vaulder_object_share_list: validation, the shape check of received lists, the digest feed
// and the trust queries.
#include <unordered_set>

#include "engine/base/log.h"
#include "engine/base/sorted_array.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/share_list.h"
#include "engine/serialization/byte_order.h"

namespace {

bool fail(const char* line) {
  vaulder::WriteLogLine(line);
  return false;
}

// Needs all of 0xFFF and ignores higher bits: 0x80000FFF passes, 0xBFF fails for lack of 0x400.
bool holds_all_rights(uint32_t word) {
  return (word & vaulder_object_share_list::kManager) == vaulder_object_share_list::kManager;
}

}  // namespace

// Uses no lookup by name, so it also works on a list whose entries are not in order.
bool vaulder_object_share_list::validate(const vaulder_object_share_list& list) {
  for (const auto& entry : list.entries_) {
    // The removed mark is refused as well, so a list with unshared entries passes only after
    // remove_unshared. It also means that the entry with all rights found below is an active one.
    if ((entry->get_permissions() & kMarks) != 0) {
      return fail("vaulder_object_share_list::validate: invalid permissions");
    }
  }
  bool has_manager = false;
  for (const auto& entry : list.entries_) has_manager |= holds_all_rights(entry->get_permissions());
  if (!has_manager) {
    return fail("vaulder_object_share_list::validate: fails minimum share requirement");
  }
  std::unordered_set<std::string> names;
  for (const auto& entry : list.entries_) {
    // insert reports false in `second` when the name is already in the set, which finds duplicates
    // even when they are not neighbours.
    if (!names.insert(entry->get_user_name()).second) {
      return fail("vaulder_object_share_list::validate: duplicate share list entries");
    }
  }
  return true;
}

// Does its work by direct comparison of neighbours, without find, whose binary search could miss
// entries in an unsorted list. An empty list passes the order loop but fails for want of an entry
// with all rights.
bool vaulder_object_share_list::check_received() const {
  for (size_t i = 1; i < entries_.size(); ++i) {
    // Equal names compare as 0 and are refused too, so passing this loop also proves that no name
    // occurs twice.
    if (vaulder::CompareBytes(entries_[i - 1]->get_user_name(), entries_[i]->get_user_name()) >=
        0) {
      return fail("vaulder_object_share_list::check_received: unsorted entries");
    }
  }
  bool has_manager = false;
  for (const auto& entry : entries_) {
    if ((entry->get_permissions() & kEditingMarks) != 0) {
      return fail("vaulder_object_share_list::check_received: invalid permissions");
    }
    has_manager |= holds_all_rights(entry->get_permissions());
  }
  if (!has_manager) {
    return fail("vaulder_object_share_list::check_received: fails minimum share requirement");
  }
  return true;
}

void vaulder_object_share_list::hash_into(vaulder_crypto_manager& manager,
                                          const hash_reference& hash) const {
  uint8_t version[4];
  vaulder::byte_order::store_le32(version, list_version_);
  // The version goes in ahead of the entries, so two lists with the same members but different
  // versions feed different bytes.
  manager.hash_chunk(hash, version, sizeof version);
  for (const auto& entry : entries_) entry->hash_into(manager, hash);
}

// The weakest member decides: levels 3, 2, 3 give 2, and 3, 2, 1 give 1. An empty list keeps the
// starting level, fully trusted.
int32_t vaulder_object_share_list::get_trust_level(const vaulder_user_info& users) const {
  int32_t level = vaulder_user_trust_path::kFullyTrusted;
  for (const auto& entry : entries_) {
    const vaulder_user* user = users.lookup(entry->get_user_name(), false);
    if (user == nullptr) {
      vaulder::WriteLogLine("vaulder_object_share_list::get_trust_level: unknown user");
      return vaulder_user_trust_path::kUntrusted;
    }
    const int32_t user_level = user->get_trust_path().level;
    // Nothing ranks lower, so the remaining entries need no lookup.
    if (user_level == vaulder_user_trust_path::kUntrusted) return user_level;
    // Only ever lowers the level; a fully trusted entry that follows does not raise it again.
    if (user_level == vaulder_user_trust_path::kIndirectlyTrusted) level = user_level;
  }
  return level;
}

void vaulder_object_share_list::get_untrusted_users(const vaulder_user_info& users,
                                                    std::vector<std::string>* names) const {
  names->clear();
  // The test reads i before decrementing it, so the unsigned index never wraps inside the body:
  // three entries visit 2, 1, 0 and an empty list visits none.
  for (size_t i = entries_.size(); i-- > 0;) {
    const std::string& name = entries_[i]->get_user_name();
    const vaulder_user* user = users.lookup(name, false);
    if (user == nullptr) {
      vaulder::WriteLogLine("vaulder_object_share_list::get_untrusted_users: unknown user");
      names->push_back(name);
    } else if (user->get_trust_path().level == vaulder_user_trust_path::kUntrusted) {
      names->push_back(name);
    }
  }
}
