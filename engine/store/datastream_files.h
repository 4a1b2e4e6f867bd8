// The local database's files outside its record store, under "<database folder>/datastreams":
//
//   object data file        XX/YY/<object id>.dat         the encrypted streams of the object's
//                                                         versions, one after another
//   cached version file     XX/YY/<object id><version>.dat  the encrypted stream of one cached
//                                                         plain copy of a version
//   state file              <kind>.state                  a committed persistent-state stream
//   state transaction file  <kind>.state_transaction      the state stream being written
//
// XX and YY are bits 16-23 and 8-15 of the object id as two upper-case hexadecimal digits; the
// object id is printed with at least 8 upper-case digits ("%08llX"), the version and the kind
// with exactly 8 ("%08X"). The files have no header of their own.
//
// The database calls these operations with its lock held (they take none). Each answers false
// after one log line "vaulder_database::<operation>: <what> failed - <system error>" (the texts
// the database's log readers expect) and never retries. Chunk reads and writes are positional:
// an append at an offset below the file's length replaces everything from there on.
#ifndef ENGINE_STORE_DATASTREAM_FILES_H
#define ENGINE_STORE_DATASTREAM_FILES_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "engine/secure/clear_buffer.h"
#include "platform/file_system_interface.h"

namespace vaulder {

class datastream_files {
 public:
  // `database_folder` is the database's own folder (root/user/office).
  explicit datastream_files(std::filesystem::path database_folder,
                            platform::FileSystem& file_system = platform::GetLinuxFileSystem());

  // Builds the object data file's path, creating "datastreams" and both subfolders.
  [[nodiscard]] bool make_version_datastream_file_path(uint64_t object_id,
                                                       std::filesystem::path* path);
  // Reads exactly `length` bytes at `offset`; fails without reading when they pass the end.
  [[nodiscard]] bool fetch_version_datastream_chunk(uint64_t object_id, uint64_t offset,
                                                    uint32_t length, uint8_t* buffer);
  // Writes the bytes at `offset` (at most the file's length), creating the file when missing,
  // and cuts the file right after them.
  [[nodiscard]] bool append_version_datastream_chunk(uint64_t object_id, uint64_t offset,
                                                     uint32_t length, const uint8_t* bytes);
  // The same without making the bytes durable: the caller syncs the file with
  // sync_version_datastream before it commits a record that counts them as held. `*created`
  // is set when the file was made here (its name then needs the folder synced too).
  [[nodiscard]] bool write_version_datastream_chunk(uint64_t object_id, uint64_t offset,
                                                    uint32_t length, const uint8_t* bytes,
                                                    bool* created);
  // Syncs the object's data file, and its folder when `created`.
  [[nodiscard]] bool sync_version_datastream(uint64_t object_id, bool created);
  // The same for a data file's path from make_version_datastream_file_path. It touches nothing
  // of this object but the file system, so a helper thread may call it while the database
  // goes on (the file system must allow that; the Linux one and the test fake do).
  [[nodiscard]] bool sync_version_datastream_file(const std::filesystem::path& path,
                                                  bool created) const;
  // Cuts the file back to `length` when it is longer; length 0 deletes it (missing is fine).
  [[nodiscard]] bool rollback_version_datastream(uint64_t object_id, uint64_t length);

  [[nodiscard]] bool make_cached_reconstructed_version_file_path(uint64_t object_id,
                                                                 uint32_t version,
                                                                 std::filesystem::path* path);
  [[nodiscard]] bool fetch_cached_reconstructed_version_chunk(uint64_t object_id, uint32_t version,
                                                              uint64_t offset, uint32_t length,
                                                              uint8_t* buffer);
  [[nodiscard]] bool append_cached_reconstructed_version_chunk(uint64_t object_id, uint32_t version,
                                                               uint64_t offset,
                                                               const ClearBuffer& bytes);
  // Deletes the cached version's file (missing is fine).
  [[nodiscard]] bool rollback_cached_reconstructed_version(uint64_t object_id, uint32_t version);

  // The state file's path, or its transaction file's; creates "datastreams".
  [[nodiscard]] bool make_persistent_state_stream_file_path(uint32_t kind, bool transaction,
                                                            std::filesystem::path* path);
  // Whether the state file (or, with `transaction`, the transaction file) is there.
  bool persistent_state_stream_exists(uint32_t kind, bool transaction = false);
  // Reads the committed state file, or with `transaction` the transaction file.
  [[nodiscard]] bool fetch_persistent_state_stream_chunk(uint32_t kind, uint64_t offset,
                                                         uint32_t length, uint8_t* buffer,
                                                         bool transaction = false);
  // Writes the transaction file, unsynced: sync_persistent_state_stream, the commit and the
  // replace sync it.
  [[nodiscard]] bool append_persistent_state_stream_chunk(uint32_t kind, uint64_t offset,
                                                          const ClearBuffer& bytes);
  // Makes the transaction file durable where it is, its bytes and its name, so that a record
  // committed afterwards never names bytes a power cut could take.
  [[nodiscard]] bool sync_persistent_state_stream(uint32_t kind);
  // Makes the transaction file the state file, durably: the file is synced before the rename
  // and the folder after it. An existing state file is never replaced (the caller deletes it
  // first), so this fails while one exists.
  [[nodiscard]] bool commit_persistent_state_stream(uint32_t kind);
  // The same in one rename that replaces the state file when there is one, so that a whole
  // state file, the old or the new, is there at every moment.
  [[nodiscard]] bool replace_persistent_state_stream(uint32_t kind);
  // Deletes the transaction file (missing is fine).
  [[nodiscard]] bool abort_persistent_state_stream(uint32_t kind);
  // Deletes the transaction file and the state file (missing is fine).
  [[nodiscard]] bool delete_persistent_state_stream(uint32_t kind);

  // False, with damage() set, when something other than a folder stands where "datastreams"
  // goes (a missing folder is fine: it is made on demand).
  [[nodiscard]] bool check_folder();
  // Why the files are damaged: "not a folder: <path>" for a file, a link or anything else
  // found where "datastreams" or one of its object folders goes (such an operation fails with
  // the create-directory text and a "damaged" line); empty while none was found.
  const std::string& damage() const { return damage_; }

 private:
  [[nodiscard]] bool move_persistent_state_stream(uint32_t kind, bool replace,
                                                  const char* function);
  // Creates the folder when missing; logs `function` with the create-directory text. A folder
  // made or found once is taken as there from then on (a transfer writes a chunk every few
  // milliseconds): a write that then finds it gone makes the folders again (open_to_write).
  bool make_folder(const std::filesystem::path& folder, const char* function);
  // Opens the file to write, creating it (`existed` false) when missing; when a folder on its
  // way under "datastreams" has gone since it was made, makes the folders again and tries
  // once more.
  std::unique_ptr<platform::File> open_to_write(const std::filesystem::path& path,
                                                const char* function, bool* existed);
  bool object_folder(uint64_t object_id, const char* function, std::filesystem::path* folder);
  bool fetch(const std::filesystem::path& path, uint64_t offset, uint32_t length, uint8_t* buffer,
             const char* function);
  // Without `created`, the bytes (and a new file's name) are synced before it returns.
  bool append(const std::filesystem::path& path, uint64_t offset, uint32_t length,
              const uint8_t* bytes, const char* function, bool* created = nullptr);
  bool delete_file(const std::filesystem::path& path, const char* function, const char* what);
  std::filesystem::path state_path(uint32_t kind, bool transaction) const;

  std::filesystem::path folder_;  // <database folder>/datastreams
  platform::FileSystem& file_system_;
  std::string damage_;
  std::set<std::filesystem::path> folders_;  // made or found by make_folder
};

}  // namespace vaulder

#endif  // ENGINE_STORE_DATASTREAM_FILES_H
