/*
 * Turns users and share groups into plain records and moves whole collections of them to and from
 * files. Storing serializes the collection in memory and hands the bytes to ReplaceFileWith;
 * loading reads the whole file, deserializes it and turns a refusal into a null result. The
 * content checks sit inside the bufferize methods and run only when reading, so a bad array or
 * share list fails the load the same way as a malformed stream. Share groups then get one more
 * pass, against the users of this office.
 */
#include "app/records/export_files.h"

#include <utility>

#include "app/records/record_files.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/share_group.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/serialization/serialization_exception.h"
#include "engine/serialization/serializer.h"

namespace {

// A read array with a null position: the program never writes one.
template <class T>
void RefuseNullElements(const std::vector<std::unique_ptr<T>>& array, const char* function) {
  // Get and the member filter dereference the elements unchecked, so a null has to be stopped
  // here, while it can still end in a refused load.
  for (const auto& element : array) {
    if (element == nullptr) vaulder::throw_serialization_failure(function);
  }
}

// Reads `path` as one collection of class T; null with a log line when it is not one.
template <class T>
std::unique_ptr<T> LoadCollection(const std::filesystem::path& path, const char* function,
                                  platform::FileSystem& files) {
  ClearBuffer bytes;
  // ReadWholeFile gets the caller's name for its own log lines, so this return adds none.
  if (!vaulder_app::ReadWholeFile(path, T::kMaximumFileSize, function, files, bytes)) {
    return nullptr;
  }
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(bytes.GetData(), bytes.GetSize());
  vaulder_serializer serializer(buffer);
  std::unique_ptr<T> collection;
  try {
    serializer.deserialize();
    serializer.bufferize(collection);
  } catch (const vaulder_serialization_exception&) {
    // Whatever the pointer holds after a throw is dropped, so that null is the one sign of failure
    // tested below.
    collection.reset();
  }
  // Also covers a stream that reads without an exception but yields no object.
  if (collection == nullptr) {
    vaulder::WriteLogLine(std::string(function) + ": invalid file format");
  }
  return collection;
}

template <class T>
bool StoreCollection(T& collection, const std::filesystem::path& path, const char* function,
                     platform::FileSystem& files) {
  // The bytes are complete in memory before the target path is touched.
  ClearBuffer bytes;
  vaulder::serialize_object_to_array(collection, bytes);
  return vaulder_app::ReplaceFileWith(path, bytes, function, files);
}

// A list made by a program keeps one entry per name in ascending byte order, which every
// lookup relies on, and carries no editing marks.
bool IsWellFormedList(const vaulder_object_share_list& list) {
  // Points at the name inside the entry before; the list is not changed during the loop, so the
  // pointer stays valid.
  const std::string* previous = nullptr;
  for (const auto& entry : list.get_entries()) {
    if ((entry->get_permissions() & vaulder_object_share_list::kEditingMarks) != 0) return false;
    // Strictly ascending, so a repeated name fails too: "ann" after "ann" is refused just like
    // "ann" after "bob".
    if (previous != nullptr && !(*previous < entry->get_user_name())) return false;
    previous = &entry->get_user_name();
  }
  return true;
}

// Compares the whole word: a level with one bit more or less is no level.
bool IsNamedLevel(uint32_t rights) {
  return rights == vaulder_object_share_list::kReader ||
         rights == vaulder_object_share_list::kAuthor ||
         rights == vaulder_object_share_list::kManager;
}

// Why an active member of an imported group cannot stay in it; null when it can.
const char* RefusalOf(const vaulder_user_info& users, int32_t key_expiry_months,
                      const std::string& name, uint32_t permissions) {
  // The first check that fails gives the reason, so a disabled member without a key is logged as
  // disabled only.
  const vaulder_user* user = users.lookup(name, false);
  if (user == nullptr) return "not a user of this office";
  if (!user->is_enabled()) return "disabled";
  // The count is tested first, so has_usable_key is asked only when there is a key set.
  if (user->get_key_set_count() == 0 || !user->has_usable_key(key_expiry_months)) {
    return "without a usable key";
  }
  if (!IsNamedLevel(permissions)) return "with rights of no level";
  return nullptr;
}

}  // namespace

// ---- Users ----------------------------------------------------------------------------------

void VaulderExportUser::bufferize(vaulder_serializer& s) {
  // The same calls read and write, so their order is the file layout; moving or adding one changes
  // how stored files are read.
  s.bufferize(user_name);
  s.bufferize(office_name);
  s.bufferize(full_name);
  s.bufferize(description);
  s.bufferize(email);
  s.bufferize(phone);
  s.bufferize(enabled);
  s.bufferize(security_officer);
  s.bufferize(section_path);
}

// A field added to the record has to be added here, in CopyToUser and in bufferize, or it gets
// lost on one leg of the transfer.
void VaulderExportUser::SetFromUser(const vaulder_user& user) {
  user_name = user.get_username();
  office_name = user.get_officename();
  full_name = user.get_full_name();
  description = user.get_description();
  email = user.get_email();
  phone = user.get_phone();
  enabled = user.is_enabled();
  security_officer = user.is_security_officer();
  section_path = user.get_section_path();
}

// Key sets are not part of the record, so a user filled from a file gets none from here.
void VaulderExportUser::CopyToUser(vaulder_user& user) const {
  user.set_username(user_name);
  user.set_officename(office_name);
  user.set_full_name(full_name);
  user.set_description(description);
  user.set_email(email);
  user.set_phone(phone);
  user.set_enabled(enabled);
  user.set_security_officer(security_officer);
  user.set_section_path(section_path);
}

void VaulderExportUsers::bufferize(vaulder_serializer& s) {
  s.bufferize(users_);
  // AddUser never adds a null, so the check is needed only for arrays that come from a file.
  if (!s.is_storing()) RefuseNullElements(users_, "VaulderExportUsers::bufferize: null element");
}

void VaulderExportUsers::AddUser(const vaulder_user& user) {
  auto record = std::make_unique<VaulderExportUser>();
  record->SetFromUser(user);
  users_.push_back(std::move(record));
}

const VaulderExportUser& VaulderExportUsers::Get(int32_t i) const {
  if (i < 0 || static_cast<size_t>(i) >= users_.size()) VAULDER_FATAL("VaulderExportUsers::Get");
  return *users_[static_cast<size_t>(i)];
}

bool VaulderExportUsers::StoreToFile(const std::filesystem::path& path,
                                     platform::FileSystem& files) {
  return StoreCollection(*this, path, "VaulderExportUsers::StoreToFile", files);
}

bool VaulderExportUsers::LoadFromFile(const std::filesystem::path& path,
                                      std::unique_ptr<VaulderExportUsers>& out,
                                      platform::FileSystem& files) {
  out = LoadCollection<VaulderExportUsers>(path, "VaulderExportUsers::LoadFromFile", files);
  return out != nullptr;
}

// ---- Share groups ---------------------------------------------------------------------------

void VaulderExportShareGroup::bufferize(vaulder_serializer& s) {
  s.bufferize(name);
  s.bufferize(is_public);
  s.bufferize(share_list);
  // One bad list refuses the whole file and not just its group, since the exception ends the
  // reading of the collection.
  if (!s.is_storing() && !IsWellFormedList(share_list)) {
    vaulder::throw_serialization_failure("VaulderExportShareGroup::bufferize: invalid share list");
  }
}

void VaulderExportShareGroup::SetFromShareGroup(const vaulder_share_group& group) {
  name = group.get_name();
  is_public = group.is_covered();
  group.get_share_list().copy_to(share_list);
}

void VaulderExportShareGroups::bufferize(vaulder_serializer& s) {
  s.bufferize(groups_);
  if (!s.is_storing()) {
    RefuseNullElements(groups_, "VaulderExportShareGroups::bufferize: null element");
  }
}

void VaulderExportShareGroups::AddShareGroup(const vaulder_share_group& group) {
  auto record = std::make_unique<VaulderExportShareGroup>();
  record->SetFromShareGroup(group);
  groups_.push_back(std::move(record));
}

// Const, yet it hands out a changeable group: the const covers the vector and its pointers, not
// the records behind them.
VaulderExportShareGroup& VaulderExportShareGroups::Get(int32_t i) const {
  if (i < 0 || static_cast<size_t>(i) >= groups_.size()) {
    VAULDER_FATAL("VaulderExportShareGroups::Get");
  }
  return *groups_[static_cast<size_t>(i)];
}

bool VaulderExportShareGroups::StoreToFile(const std::filesystem::path& path,
                                           platform::FileSystem& files) {
  return StoreCollection(*this, path, "VaulderExportShareGroups::StoreToFile", files);
}

bool VaulderExportShareGroups::LoadFromFile(const vaulder_user_info& users,
                                            int32_t key_expiry_months,
                                            const std::filesystem::path& path,
                                            std::unique_ptr<VaulderExportShareGroups>& out,
                                            platform::FileSystem& files) {
  static constexpr char kFunction[] = "VaulderExportShareGroups::LoadFromFile";
  out = LoadCollection<VaulderExportShareGroups>(path, kFunction, files);
  if (out == nullptr) return false;
  for (const auto& group : out->groups_) {
    // Names are gathered first and removed after the loop, because removing an entry would alter
    // the list being walked. They are copied as strings, so they do not depend on the entries that
    // go away.
    std::vector<std::string> dropped;
    for (const auto& entry : group->share_list.get_entries()) {
      const uint32_t permissions = entry->get_permissions();
      if ((permissions & vaulder_object_share_list::kRemovedMark) != 0) continue;
      const char* refusal =
          RefusalOf(users, key_expiry_months, entry->get_user_name(), permissions);
      if (refusal == nullptr) continue;
      vaulder::WriteLogLine(std::string(kFunction) + ": " + entry->get_user_name() + " " + refusal +
                            ", left out of \"" + group->name + "\"");
      dropped.push_back(entry->get_user_name());
    }
    // The result is discarded because each name was taken from this same list just before.
    for (const std::string& name : dropped) static_cast<void>(group->share_list.remove(name));
  }
  // A group that lost all its members does not count as a failed load.
  return true;
}
