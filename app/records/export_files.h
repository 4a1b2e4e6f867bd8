// The export files of users and share groups: what a Security Officer carries from one office
// to another (or keeps as a backup). Each file is one collection in the serializer's envelope
// and nothing else: no header of its own, no encryption, nothing secret.
//
// Serialized forms (every class version 2, the only one accepted):
//   VaulderExportUser (0x10017): user name, office name, full name, description, e-mail
//     address, phone (strings), enabled, Security Officer (bools), section path (strings)
//   VaulderExportUsers (0x10018): the users, an object array
//   VaulderExportShareGroup (0x10019): name (string), public (bool), share list (embedded
//     vaulder_object_share_list)
//   VaulderExportShareGroups (0x1001A): the groups, an object array
//
// Files ("%s users.dat", "%s share groups.dat" by default):
//   offset 0  1 byte   serialization tag 1
//   offset 1  4 bytes  adler32 (initial value 1) of every byte after these four, LE
//   offset 5  rest     varint class tag (98 80 04 users, 9A 80 04 share groups), varint 2,
//                      the array: varint count, varint 0 (no null positions), and when not
//                      empty the element's class tag (97 80 04, 99 80 04) and version 2 once,
//                      then each element's members
//
// The files come from elsewhere, so a load refuses, logged as "<class>::LoadFromFile: ...":
// a file over 64 MiB before reading it, and as "invalid file format" anything the serializer
// refuses, an array with null positions, and a share list whose names are not unique and in
// ascending byte order or that carries editing marks. A store replaces the file whole (a
// temporary file beside it, mode 0600: the office's names, addresses and phones), so a failed
// store leaves the earlier file as it was.
//
// Not locked: used on the GUI thread.
#ifndef APP_RECORDS_EXPORT_FILES_H
#define APP_RECORDS_EXPORT_FILES_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/records/share_list.h"
#include "engine/serialization/serialized_class.h"
#include "platform/file_system_interface.h"

class vaulder_share_group;
class vaulder_user;
class vaulder_user_info;

class VaulderExportUser : public vaulder::serialized_class<VaulderExportUser, 0x10017, 2, 2> {
 public:
  VaulderExportUser() = default;
  ~VaulderExportUser() override = default;

  void bufferize(vaulder_serializer& serializer) override;

  // The nine fields from `user`, or into it.
  void SetFromUser(const vaulder_user& user);
  void CopyToUser(vaulder_user& user) const;

  std::string user_name;
  std::string office_name;
  std::string full_name;
  std::string description;
  std::string email;
  std::string phone;
  bool enabled = true;
  bool security_officer = false;
  std::vector<std::string> section_path;  // section, subsection; empty: none
};

class VaulderExportUsers : public vaulder::serialized_class<VaulderExportUsers, 0x10018, 2, 2> {
 public:
  // Larger files are refused before they are read.
  static constexpr uint64_t kMaximumFileSize = 64ull << 20;

  VaulderExportUsers() = default;
  VaulderExportUsers(const VaulderExportUsers&) = delete;
  VaulderExportUsers& operator=(const VaulderExportUsers&) = delete;
  ~VaulderExportUsers() override = default;

  void bufferize(vaulder_serializer& serializer) override;

  void AddUser(const vaulder_user& user);
  int32_t GetCount() const { return static_cast<int32_t>(users_.size()); }
  // The record at i; an index outside the collection is a broken invariant.
  const VaulderExportUser& Get(int32_t i) const;

  [[nodiscard]] bool StoreToFile(const std::filesystem::path& path,
                                 platform::FileSystem& files = platform::GetLinuxFileSystem());
  // `out` holds the collection on success and is null on failure (logged).
  [[nodiscard]] static bool LoadFromFile(
      const std::filesystem::path& path, std::unique_ptr<VaulderExportUsers>& out,
      platform::FileSystem& files = platform::GetLinuxFileSystem());

 private:
  std::vector<std::unique_ptr<VaulderExportUser>> users_;
};

class VaulderExportShareGroup
    : public vaulder::serialized_class<VaulderExportShareGroup, 0x10019, 2, 2> {
 public:
  VaulderExportShareGroup() = default;
  ~VaulderExportShareGroup() override = default;

  void bufferize(vaulder_serializer& serializer) override;

  // Name, public flag (the engine's "covered by the collection signature") and a copy of the
  // share list.
  void SetFromShareGroup(const vaulder_share_group& group);

  std::string name;
  bool is_public = true;
  vaulder_object_share_list share_list;
};

class VaulderExportShareGroups
    : public vaulder::serialized_class<VaulderExportShareGroups, 0x1001A, 2, 2> {
 public:
  static constexpr uint64_t kMaximumFileSize = 64ull << 20;

  VaulderExportShareGroups() = default;
  VaulderExportShareGroups(const VaulderExportShareGroups&) = delete;
  VaulderExportShareGroups& operator=(const VaulderExportShareGroups&) = delete;
  ~VaulderExportShareGroups() override = default;

  void bufferize(vaulder_serializer& serializer) override;

  void AddShareGroup(const vaulder_share_group& group);
  int32_t GetCount() const { return static_cast<int32_t>(groups_.size()); }
  // The group at i; an index outside the collection is a broken invariant.
  VaulderExportShareGroup& Get(int32_t i) const;

  [[nodiscard]] bool StoreToFile(const std::filesystem::path& path,
                                 platform::FileSystem& files = platform::GetLinuxFileSystem());
  // Loads the file, then keeps in each group only the members this office can share with:
  // users of `users` that are enabled and whose current key set is usable (not null, not
  // expired under `key_expiry_months`), with the rights of Reader, Author or Manager; every
  // member dropped is logged. Groups stay, even when they end up empty. `out` holds the
  // collection on success and is null on failure (logged).
  [[nodiscard]] static bool LoadFromFile(
      const vaulder_user_info& users, int32_t key_expiry_months, const std::filesystem::path& path,
      std::unique_ptr<VaulderExportShareGroups>& out,
      platform::FileSystem& files = platform::GetLinuxFileSystem());

 private:
  std::vector<std::unique_ptr<VaulderExportShareGroup>> groups_;
};

#endif  // APP_RECORDS_EXPORT_FILES_H
