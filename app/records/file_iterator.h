// VaulderFileIterator: the list of local files an import or a backup run turns into documents
// one at a time, kept in the document state so that the work survives a disconnect or a
// restart. It lists the files with their sizes, remembers the position, and maps each local
// file to its document folder path and name; its users advance the position themselves.
//
// Serialized form (class tag 0x10011, versions 3..3), members in this order:
//   kind               varint32 (two's complement; -1 takes five bytes)
//   recursive          bool
//   root directory     string
//   backup job id      varint64 (two's complement)
//   backup job name    string
//   target path        string
//   file sizes         varint count, varint64 each
//   current index      varint32 (two's complement)
//   files              bytes: u32 LE N, the uncompressed length of the paths each followed by
//                      a zero byte; a zlib stream (default level) of those N bytes; zero bytes
//                      up to 4 + ceil(1.01 N) + 120 bytes in all
// A reader inflates exactly N bytes from offset 4 and ignores what follows the stream.
//
// A stored block whose size does not fit its N (checked before anything is allocated for
// it), that does not inflate to exactly N bytes, or whose file count differs from its size
// count leaves the iterator read but marked damaged (IsDamaged), logged: the document state
// then drops that one iterator rather than refusing the whole stored state.
//
// Local paths are the file system's ('/'-separated); the target path of kinds 0 to 2 is a
// document folder path, its names joined by '\'. Not locked: one thread at a time.
#ifndef APP_RECORDS_FILE_ITERATOR_H
#define APP_RECORDS_FILE_ITERATOR_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/serialization/serialized_class.h"

enum FileIteratorKind : int32_t {
  kFileIteratorEmpty = -1,
  kFileIteratorChosenFiles = 0,
  kFileIteratorFolderTree = 1,
  kFileIteratorBackupJob = 2,
  kFileIteratorBelowFolder = 3,
};

class VaulderFileIterator : public vaulder::serialized_class<VaulderFileIterator, 0x10011, 3, 3> {
 public:
  // The empty iterator: kind -1, index -1, job id -1.
  VaulderFileIterator() = default;
  // Kind 0: the chosen files into the document folder `target_folders` (at least one name).
  VaulderFileIterator(const std::vector<std::string>& files,
                      const std::vector<std::string>& target_folders);
  // Kind 1: the regular files below `root` (no trailing '/'), into `target_folders`.
  VaulderFileIterator(const std::string& root, bool recursive,
                      const std::vector<std::string>& target_folders);
  // Kind 2: `files`, then every regular file below each of `folders`, for the backup job.
  // `target_path` is a document folder path ('\'-joined), not empty, not ending in '\'.
  VaulderFileIterator(const std::vector<std::string>& folders, int64_t backup_job_id,
                      const std::string& backup_job_name, const std::vector<std::string>& files,
                      const std::string& target_path);
  // Kind 3: `files` below the local folder `folder` (a trailing '/' is dropped).
  VaulderFileIterator(const std::vector<std::string>& files, const std::string& folder);
  ~VaulderFileIterator() override = default;

  void bufferize(vaulder_serializer& serializer) override;

  // Appends each regular file that opens with its size; one that does not, or that is not a
  // regular file (a pipe, a device: never opened, so a pipe without a writer holds nothing up),
  // is left out, logged.
  void AddFilesFromArray(const std::vector<std::string>& files);
  // Appends the regular files of `folder` in the order the file system lists them, each
  // subfolder walked where it is met when `recursive`. Symbolic links, devices, pipes and
  // sockets are left out (the Linux counterparts of the temporary and system files); hidden
  // files are included; no file is opened. `folder` is opened as named (a link its user chose
  // is followed); below it the walk goes from folder descriptors, each subfolder opened from
  // its parent's without following a link, so a subfolder swapped for a link while the walk
  // runs is left out and nothing outside `folder` is listed.
  void AddFilesFromFolder(const std::string& folder, bool recursive);
  // The same, ending early once `stop` is set (read between entries; any thread may set it):
  // what was listed until then stays.
  void AddFilesFromFolder(const std::string& folder, bool recursive, const std::atomic<bool>& stop);

  // The file at the current index; an index outside the list is a broken invariant.
  const std::string& GetCurrentFileLocalPath() const;
  const std::string& GetCurrentFileUntranslatedPath() const { return GetCurrentFileLocalPath(); }
  // The document folder names and the document name of file `index`; `desktop_folder` is the
  // user's desktop folder for backup files (empty when unknown). A path that does not fit
  // the kind's rule, or gives no folder or an empty name, is a broken invariant.
  void GetFileVaulderPath(int32_t index, std::vector<std::string>& folders, std::string& name,
                          const std::string& desktop_folder = std::string()) const;
  int64_t GetTotalSize() const;
  // The sizes of the files before the current index.
  int64_t GetCompletedSize() const;
  // The root of a folder-tree iterator; any other kind is a broken invariant.
  const std::string& GetRootDirectory() const;

  int32_t GetFileCount() const { return static_cast<int32_t>(files.size()); }
  bool IsDamaged() const { return damaged_; }

  int32_t kind = kFileIteratorEmpty;
  bool recursive = false;
  std::string root_directory;
  int64_t backup_job_id = -1;
  std::string backup_job_name;
  std::string target_path;
  std::vector<int64_t> file_sizes;
  int32_t current_index = -1;
  std::vector<std::string> files;

 private:
  void AddFile(const std::string& path, int64_t size);
  // Lists the folder open as `fd` (owned from the call on), found at `path`.
  void WalkFolder(int fd, const std::string& path, bool walk_subfolders,
                  const std::atomic<bool>& stop);
  const std::vector<uint8_t>& CompressedFiles();
  void ReadFiles(const uint8_t* block, uint32_t block_size);

  std::vector<uint8_t> compressed_;
  bool damaged_ = false;
};

namespace vaulder_app {

// The size of the stored file block for N bytes of joined paths: 4 + ceil(1.01 N) + 120.
uint64_t FileIteratorBlockSize(uint64_t joined_length);

// Whether `path` lies below `folder` (compared byte for byte, followed by '/' and more): then
// what follows that '/' is in `rest`.
bool PathBelowFolder(const std::string& path, const std::string& folder, std::string& rest);

}  // namespace vaulder_app

#endif  // APP_RECORDS_FILE_ITERATOR_H
