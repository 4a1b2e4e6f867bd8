// vaulder_object_share_list: the operations over two lists: taking a newer list's members,
// combining and uniting lists for editing several objects at once, and the change between
// an older and a newer list.
#include <algorithm>

#include "engine/records/share_list.h"

namespace {

// Every bit outside kMarks, including the unused ones from 0x1000 up, which therefore count when
// words are compared.
constexpr uint32_t kRightBits = 0x1FFFFFFF;

bool is_active(const vaulder_object_share_list_entry& entry) {
  return (entry.get_permissions() & vaulder_object_share_list::kRemovedMark) == 0;
}

}  // namespace

bool vaulder_object_share_list::update_from(const vaulder_object_share_list& other) {
  const size_t before = entries_.size();
  // Removed entries of this list are kept. The lookup in `other` is a binary search, so `other`
  // must be sorted.
  std::erase_if(entries_, [&](const auto& entry) {
    return is_active(*entry) && !other.is_shared_with(entry->get_user_name());
  });
  bool changed = entries_.size() != before;
  for (const auto& entry : other.entries_) {
    const uint32_t word = entry->get_permissions();
    // A user with an editing mark in `other` still counted as shared above, so an existing entry
    // here stays with its word untouched.
    if (!is_active(*entry) || (word & kEditingMarks) != 0) continue;
    const vaulder_object_share_list_entry* own = find(entry->get_user_name());
    // A user without an entry here compares as word 0. A removed entry differs through its mark,
    // so it is overwritten and becomes active.
    if ((own != nullptr ? own->get_permissions() : 0) == word) continue;
    set_permissions(entry->get_user_name(), word);
    changed = true;
  }
  return changed;
}

void vaulder_object_share_list::combine_with(const vaulder_object_share_list& other) {
  // Must be taken before the second loop inserts anything; otherwise, when folding into an empty
  // list, every user after the first would be marked partial.
  const bool was_empty = entries_.empty();
  for (const auto& entry : entries_) {
    if (is_active(*entry) && !other.is_shared_with(entry->get_user_name())) {
      entry->set_permissions(entry->get_permissions() | kPartialMark);
    }
  }
  for (const auto& entry : other.entries_) {
    if (!is_active(*entry)) continue;
    const uint32_t theirs = entry->get_permissions();
    const vaulder_object_share_list_entry* own = find_active(entry->get_user_name());
    uint32_t word = 0;
    if (own != nullptr) {
      const uint32_t mine = own->get_permissions();
      // The smaller word is chosen by value, with marks masked off: 0xFFF here and 0x001 there
      // give 0x001, then 0x20000001 with the mark.
      word = std::min(theirs & kRightBits, mine & kRightBits);
      // Once set, "or better" stays: 0x20000001 folded with a plain 0x001 has equal right bits but
      // keeps the mark from the earlier difference.
      if ((theirs & kRightBits) != (mine & kRightBits) || (mine & kOrBetterMark) != 0) {
        word |= kOrBetterMark;
      }
      word |= mine & kPartialMark;
    } else {
      word = was_empty ? theirs : theirs | kPartialMark;
    }
    set_permissions(entry->get_user_name(), word);
  }
}

void vaulder_object_share_list::union_with(const vaulder_object_share_list& other) {
  for (const auto& entry : other.entries_) {
    if (!is_active(*entry)) continue;
    const uint32_t theirs = entry->get_permissions();
    const vaulder_object_share_list_entry* own = find_active(entry->get_user_name());
    // Takes the larger value and does not join bits: 0x001 and 0x1F3 give 0x1F3. Users found only
    // in this list are left alone.
    const uint32_t word = own != nullptr
                              ? std::max(own->get_permissions() & kRightBits, theirs & kRightBits)
                              : theirs;
    set_permissions(entry->get_user_name(), word);
  }
}

void vaulder_object_share_list::make_change(const vaulder_object_share_list& older,
                                            vaulder_object_share_list_change& change) const {
  change.clear();
  for (const auto& entry : entries_) {
    const uint32_t word = entry->get_permissions();
    // find also sees removed entries, so unsharing counts as a change: 0xFFF turning into
    // 0x80000FFF records a removal of the first and an addition of the second.
    const vaulder_object_share_list_entry* old = older.find(entry->get_user_name());
    if (old == nullptr) {
      change.add(word, entry->get_user_name());
    } else if (old->get_permissions() != word) {
      change.remove(old->get_permissions(), entry->get_user_name());
      change.add(word, entry->get_user_name());
    }
  }
  // Departed users follow the changed ones, so removals need not be in name order: if a left and b
  // changed, they read b, a.
  for (const auto& entry : older.entries_) {
    if (find(entry->get_user_name()) == nullptr) {
      change.remove(entry->get_permissions(), entry->get_user_name());
    }
  }
}
