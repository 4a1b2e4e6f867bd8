// vaulder_object_share_list: who may do what with an object or with the members of a share
// group: one entry per user name with a permission word of right bits.
//
// Permission word:
//   0x001 read (the member receives the object key)    0x002 lock and unlock
//   0x004 override another user's lock                  0x008 a right tested alone
//   0x010|0x020 two rights tested together              0x040|0x080|0x100 three rights together
//   0x200 a right tested alone                          0x400 delete the object
//   0x800 modify the share list
//   0x1000..0x10000000 unused, carried as stored
//   0x20000000 "or better" and 0x40000000 partial: editing marks of combined lists only
//   0x80000000 removed: the entry stays in the list and grants nothing
// An entry is active when its removed mark is clear.
//
// Invariants of a list made here: entries ascend strictly in byte-wise order of user name
// (so one entry per name), every lookup is a binary search over that order and every
// insertion goes to the search's insertion point. A list read from bytes others supply
// keeps their order, so it is checked with check_received before any lookup relies on it.
//
// Serialized form (class tag 6, versions 1..2; both versions have this layout):
//   list version   varint32 (1 at creation, + 1 at each share-list modification; the list
//                  itself never changes it)
//   entries        object array of vaulder_object_share_list_entry (tag 5), no null element
// A read refuses a null element.
//
// Digest feed (hash_into), the bytes given to the caller's hash context:
//   u32 LE list version
//   for each entry, active or not, in stored order:
//     user name bytes (no length, no terminator) || u32 LE (word & 0x7FFFFFFF)
//
// Not locked: owned by one record or one caller at a time.
#ifndef ENGINE_RECORDS_SHARE_LIST_H
#define ENGINE_RECORDS_SHARE_LIST_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/owned_array.h"
#include "engine/crypto/crypto_reference.h"
#include "engine/records/share_list_change.h"
#include "engine/records/share_list_entry.h"
#include "engine/records/user_info.h"
#include "engine/serialization/serialized_class.h"

class vaulder_object_share_list
    : public vaulder::serialized_class<vaulder_object_share_list, 6, 1, 2> {
 public:
  // Rights and the groups the client tests together.
  static constexpr uint32_t kRead = 0x001;
  static constexpr uint32_t kLock = 0x002;
  static constexpr uint32_t kOverrideLock = 0x004;
  static constexpr uint32_t kRights008 = 0x008;
  static constexpr uint32_t kRights030 = 0x030;
  static constexpr uint32_t kRights1C0 = 0x1C0;
  static constexpr uint32_t kRights200 = 0x200;
  static constexpr uint32_t kDelete = 0x400;
  static constexpr uint32_t kModifyShareList = 0x800;
  // Named levels of the user interface.
  static constexpr uint32_t kReader = 0x001;
  static constexpr uint32_t kAuthor = 0x1F3;
  static constexpr uint32_t kManager = 0xFFF;
  // Marks.
  static constexpr uint32_t kOrBetterMark = 0x20000000;
  static constexpr uint32_t kPartialMark = 0x40000000;
  static constexpr uint32_t kEditingMarks = kOrBetterMark | kPartialMark;
  static constexpr uint32_t kRemovedMark = 0x80000000;
  static constexpr uint32_t kMarks = kEditingMarks | kRemovedMark;

  using entry_array = vaulder::owned_array<vaulder_object_share_list_entry>;
  using hash_reference = vaulder::crypto::reference<vaulder::crypto::hash_context_data>;

  vaulder_object_share_list() = default;
  vaulder_object_share_list(const vaulder_object_share_list& other) { other.copy_to(*this); }
  vaulder_object_share_list& operator=(const vaulder_object_share_list& other) {
    if (this != &other) other.copy_to(*this);
    return *this;
  }
  // Take over the version and entries of `other`, which is left an empty list of version 0:
  // a swap of two lists (a merge's result) moves their entries instead of copying them.
  vaulder_object_share_list(vaulder_object_share_list&& other) noexcept
      : list_version_(std::exchange(other.list_version_, 0)), entries_(std::move(other.entries_)) {
    other.entries_.clear();
  }
  vaulder_object_share_list& operator=(vaulder_object_share_list&& other) noexcept {
    if (this != &other) {
      list_version_ = std::exchange(other.list_version_, 0);
      entries_ = std::move(other.entries_);
      other.entries_.clear();
    }
    return *this;
  }

  // ---- Copies and comparison ------------------------------------------------------------
  std::unique_ptr<vaulder_object_share_list> clone() const;
  // `other` gets this list's version and copies of all entries, active or not, in order.
  void copy_to(vaulder_object_share_list& other) const;
  // Same list version, same entry count, and at each position the same name and word
  // (marks included).
  bool equals(const vaulder_object_share_list& other) const;

  uint32_t get_list_version() const { return list_version_; }
  void set_list_version(uint32_t version) { list_version_ = version; }
  const entry_array& get_entries() const { return entries_; }

  // ---- Members and rights ---------------------------------------------------------------
  int32_t get_share_count() const;
  // Position of the first active entry, or -1.
  int32_t get_first_share_position() const;
  // The active entry at `*position` (0 to count - 1; otherwise, or when that entry is not
  // active, a broken invariant): its name and word; then the position moves to the next
  // active entry, or -1.
  void get_next_share(int32_t* position, std::string* name, uint32_t* permissions) const;
  // True when the user has an active entry; `*permissions` receives the entry's whole word
  // whenever an entry exists, active or not.
  bool get_permissions(const std::string& name, uint32_t* permissions) const;
  bool is_shared_with(const std::string& name) const;
  // True when the user has an active entry holding every bit of `rights` (one of the right
  // constants or groups above).
  bool has_rights(const std::string& name, uint32_t rights) const;

  // ---- Editing --------------------------------------------------------------------------
  // Sets the user's word (marks included, no check), inserting an entry at its sorted place
  // when the user has none.
  void set_permissions(const std::string& name, uint32_t permissions);
  void set_manager(const std::string& name) { set_permissions(name, kManager); }
  // Sets the removed mark on the user's entry, which must exist (else a broken invariant).
  void unshare(const std::string& name);
  // Deletes every entry whose removed mark is set.
  void remove_unshared();
  // Deletes the user's entry; false when there is none.
  bool remove(const std::string& name);
  void remove_all() { entries_.clear(); }

  // Takes the members of `other`, a newer list the user merged an edit into: deletes the
  // active entries whose user is not active there, then sets every active word of `other`
  // (editing marks skipped) that differs here. True when anything was deleted or set.
  bool update_from(const vaulder_object_share_list& other);
  // Folds `other` into this list for editing several lists at once: a user missing from one
  // side gets the partial mark (unless this list was empty before), a user whose words
  // differ gets the smaller word and the "or better" mark.
  void combine_with(const vaulder_object_share_list& other);
  // The united list: each active user of `other` gets the larger of the two words.
  void union_with(const vaulder_object_share_list& other);
  // The change from `older` to this list (both free of editing marks): for every entry here
  // that is new or has another word, the older word is removed and the new one added; every
  // older entry whose user is gone is removed.
  void make_change(const vaulder_object_share_list& older,
                   vaulder_object_share_list_change& change) const;

  // ---- Checks ---------------------------------------------------------------------------
  // The rules of a list that is created or replaces another: no mark at all, an entry with
  // all twelve rights, no two entries of one name. False after a log line.
  [[nodiscard]] static bool validate(const vaulder_object_share_list& list);
  // The shape every list received from the server or another member must have before a
  // lookup relies on it: names strictly ascending byte-wise, no editing mark, and an entry
  // (removed or not) with all twelve rights. False after a log line.
  [[nodiscard]] bool check_received() const;

  // ---- Digest and trust -----------------------------------------------------------------
  void hash_into(vaulder_crypto_manager& manager, const hash_reference& hash) const;
  // 3 (fully trusted), lowered to 2 by an indirectly trusted entry and to 1 by an untrusted
  // one, walking every entry, active or not. A user missing from `users` counts as
  // untrusted: share lists come from other members.
  int32_t get_trust_level(const vaulder_user_info& users) const;
  // The untrusted users of the list (missing ones included), from the last entry to the
  // first; `names` is emptied first.
  void get_untrusted_users(const vaulder_user_info& users, std::vector<std::string>* names) const;

  void bufferize(vaulder_serializer& serializer) override;

 private:
  // The entry of `name`, or null; `insertion_point` (optional) receives where it belongs.
  vaulder_object_share_list_entry* find(const std::string& name,
                                        int* insertion_point = nullptr) const;
  // The active entry of `name`, or null.
  vaulder_object_share_list_entry* find_active(const std::string& name) const;

  uint32_t list_version_ = 0;
  entry_array entries_;
};

#endif  // ENGINE_RECORDS_SHARE_LIST_H
