// vaulder_object_share_list: copies, lookups, single-entry edits and the serialized form.
// The list operations over two lists are in share_list_editing.cpp, the checks, digest and
// trust queries in share_list_checks.cpp.
#include "engine/records/share_list.h"

#include "engine/base/fatal_error.h"
#include "engine/objects/owned_sorted_array.h"
#include "engine/serialization/serializer.h"

namespace {

// Key accessor for find_owned_by_name: both binary searches in this file compare user names alone,
// so the permission word never affects where an entry sits.
const std::string& name_of(const vaulder_object_share_list_entry& entry) {
  return entry.get_user_name();
}

// Looks at bit 31 and nothing else: 0x80000001 is inactive although its read bit is set, while a
// word of 0 is active and merely grants nothing.
bool is_active(const vaulder_object_share_list_entry& entry) {
  return (entry.get_permissions() & vaulder_object_share_list::kRemovedMark) == 0;
}

}  // namespace

std::unique_ptr<vaulder_object_share_list> vaulder_object_share_list::clone() const {
  auto copy = std::make_unique<vaulder_object_share_list>();
  copy_to(*copy);
  return copy;
}

void vaulder_object_share_list::copy_to(vaulder_object_share_list& other) const {
  if (&other == this) return;
  other.list_version_ = list_version_;
  other.entries_ = entries_;
}

// Compares position by position, so the same members stored in another order count as different.
bool vaulder_object_share_list::equals(const vaulder_object_share_list& other) const {
  if (list_version_ != other.list_version_ || entries_.size() != other.entries_.size()) {
    return false;
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i]->get_user_name() != other.entries_[i]->get_user_name() ||
        entries_[i]->get_permissions() != other.entries_[i]->get_permissions()) {
      return false;
    }
  }
  return true;
}

// Returns removed entries too; a caller that asks about granted access goes through find_active.
// The result is meaningful only while the entries are in ascending name order, and the pointer
// refers to the stored entry, so editing through it changes the list.
vaulder_object_share_list_entry* vaulder_object_share_list::find(const std::string& name,
                                                                 int* insertion_point) const {
  int point = -1;
  const int index = vaulder::find_owned_by_name(entries_, name, name_of, &point);
  if (insertion_point != nullptr) *insertion_point = point;
  return index < 0 ? nullptr : entries_[static_cast<size_t>(index)].get();
}

vaulder_object_share_list_entry* vaulder_object_share_list::find_active(
    const std::string& name) const {
  vaulder_object_share_list_entry* entry = find(name);
  return entry != nullptr && is_active(*entry) ? entry : nullptr;
}

int32_t vaulder_object_share_list::get_share_count() const {
  int32_t count = 0;
  for (const auto& entry : entries_) count += is_active(*entry) ? 1 : 0;
  return count;
}

int32_t vaulder_object_share_list::get_first_share_position() const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (is_active(*entries_[i])) return static_cast<int32_t>(i);
  }
  return -1;
}

void vaulder_object_share_list::get_next_share(int32_t* position, std::string* name,
                                               uint32_t* permissions) const {
  static constexpr char kFunction[] = "vaulder_object_share_list::get_next_share";
  const int32_t count = static_cast<int32_t>(entries_.size());
  // Also stops a caller that goes on after the walk has ended, since the end position is -1.
  if (*position < 0 || *position >= count) VAULDER_FATAL(kFunction);
  const vaulder_object_share_list_entry& entry = *entries_[static_cast<size_t>(*position)];
  if (!is_active(entry)) VAULDER_FATAL(kFunction);
  *name = entry.get_user_name();
  *permissions = entry.get_permissions();
  // Skips removed entries so that the next call starts on an active one. With active, removed,
  // active at 0, 1, 2, the position goes 0, 2, -1. It is a plain index, so inserting or erasing
  // entries between calls shifts what it points at.
  int32_t next = *position + 1;
  while (next < count && !is_active(*entries_[static_cast<size_t>(next)])) ++next;
  *position = next < count ? next : -1;
}

bool vaulder_object_share_list::get_permissions(const std::string& name,
                                                uint32_t* permissions) const {
  const vaulder_object_share_list_entry* entry = find(name);
  // `*permissions` keeps its old value here, so the caller must not read it as a word for this
  // user.
  if (entry == nullptr) return false;
  *permissions = entry->get_permissions();
  // For a removed entry the word is already handed out, mark included, yet the answer is false.
  return is_active(*entry);
}

bool vaulder_object_share_list::is_shared_with(const std::string& name) const {
  return find_active(name) != nullptr;
}

bool vaulder_object_share_list::has_rights(const std::string& name, uint32_t rights) const {
  const vaulder_object_share_list_entry* entry = find_active(name);
  // Comparing with `rights` demands the whole group: 0x1F3 & 0x030 is 0x030 and passes, but a word
  // of 0x010 fails the same test. If `rights` is 0, being an active member is enough.
  return entry != nullptr && (entry->get_permissions() & rights) == rights;
}

// Replaces the whole word, so a removed entry becomes active again when the new word has bit 31
// clear.
void vaulder_object_share_list::set_permissions(const std::string& name, uint32_t permissions) {
  int insertion_point = -1;
  vaulder_object_share_list_entry* entry = find(name, &insertion_point);
  if (entry != nullptr) {
    entry->set(name, permissions);
    return;
  }
  // The insertion point from find is still valid because nothing has changed the array since;
  // inserting anywhere else would break the order that later searches need.
  entries_.insert(entries_.begin() + insertion_point,
                  std::make_unique<vaulder_object_share_list_entry>(name, permissions));
}

void vaulder_object_share_list::unshare(const std::string& name) {
  vaulder_object_share_list_entry* entry = find(name);
  if (entry == nullptr) VAULDER_FATAL("vaulder_object_share_list::unshare");
  // The right bits survive beside the mark: 0xFFF becomes 0x80000FFF. The entry keeps its place
  // until remove_unshared or remove deletes it.
  entry->set_permissions(entry->get_permissions() | kRemovedMark);
}

void vaulder_object_share_list::remove_unshared() {
  std::erase_if(entries_, [](const auto& entry) { return !is_active(*entry); });
}

bool vaulder_object_share_list::remove(const std::string& name) {
  int insertion_point = -1;
  const int index = vaulder::find_owned_by_name(entries_, name, name_of, &insertion_point);
  if (index < 0) return false;
  entries_.erase(entries_.begin() + index);
  return true;
}

void vaulder_object_share_list::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(list_version_);
  serializer.bufferize(entries_);
  // Only a read can bring in null elements, and the other methods dereference entries without a
  // test. Name order is not examined here; that is left to check_received.
  if (serializer.is_storing()) return;
  for (const auto& entry : entries_) {
    if (entry == nullptr) {
      vaulder::throw_serialization_failure("vaulder_object_share_list::bufferize: invalid entries");
    }
  }
}
