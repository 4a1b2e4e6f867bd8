/*
 * Builds a list of regular local files with their sizes, maps a listed path to document folder
 * names and a document name, and stores or reloads the list through a serializer. A constructor
 * fixes the kind and target path, then fills two parallel vectors through AddFile;
 * GetFileVaulderPath later picks its mapping rule from that kind. Storing packs the paths into one
 * zlib block, cached until AddFile or a load drops it. Loading takes the sizes before the block,
 * because the block is checked against their count.
 */
#include "app/records/file_iterator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/serialization/byte_order.h"
#include "engine/serialization/serializer.h"

namespace vaulder_app {

uint64_t FileIteratorBlockSize(uint64_t joined_length) {
  // Adding 99 before the division rounds the hundredth up: 250 bytes give 4 + 250 + 3 + 120 = 377,
  // and an empty list gives 124. ReadFiles demands exactly this number, so a changed formula makes
  // blocks already stored unreadable.
  return 4 + joined_length + (joined_length + 99) / 100 + 120;
}

bool PathBelowFolder(const std::string& path, const std::string& folder, std::string& rest) {
  // The slash test keeps out a sibling with the same prefix: for folder "/a/b", the path "/a/b/c"
  // gives "c", while "/a/b/" and "/a/bc/d" give false. On false, rest keeps its old value.
  if (folder.empty() || path.size() <= folder.size() + 1 ||
      path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/') {
    return false;
  }
  rest = path.substr(folder.size() + 1);
  return true;
}

}  // namespace vaulder_app

namespace {

std::string JoinFolders(const std::vector<std::string>& folders) {
  std::string joined;
  for (size_t i = 0; i < folders.size(); ++i) {
    if (i != 0) joined += '\\';
    joined += folders[i];
  }
  return joined;
}

// Appends the pieces of `text` between `separator`s (empty pieces included).
void AppendPieces(const std::string& text, char separator, std::vector<std::string>& out) {
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return;
    start = end + 1;
  }
}

using vaulder_app::PathBelowFolder;

}  // namespace

VaulderFileIterator::VaulderFileIterator(const std::vector<std::string>& chosen,
                                         const std::vector<std::string>& target_folders)
    : kind(kFileIteratorChosenFiles) {
  if (target_folders.empty()) VAULDER_FATAL("VaulderFileIterator::VaulderFileIterator");
  target_path = JoinFolders(target_folders);
  AddFilesFromArray(chosen);
}

VaulderFileIterator::VaulderFileIterator(const std::string& root, bool walk_subfolders,
                                         const std::vector<std::string>& target_folders)
    : kind(kFileIteratorFolderTree), recursive(walk_subfolders), root_directory(root) {
  if (root.empty() || root.back() == '/') {
    VAULDER_FATAL("VaulderFileIterator::VaulderFileIterator");
  }
  target_path = JoinFolders(target_folders);
  AddFilesFromFolder(root, walk_subfolders);
}

VaulderFileIterator::VaulderFileIterator(const std::vector<std::string>& folders, int64_t job_id,
                                         const std::string& job_name,
                                         const std::vector<std::string>& backup_files,
                                         const std::string& target)
    : kind(kFileIteratorBackupJob),
      recursive(true),
      backup_job_id(job_id),
      backup_job_name(job_name),
      target_path(target) {
  // A trailing '\' would become an empty folder name in the middle of the result, where
  // GetFileVaulderPath does not look: it tests the first and last elements for emptiness.
  if (target.empty() || target.back() == '\\') {
    VAULDER_FATAL("VaulderFileIterator::VaulderFileIterator");
  }
  AddFilesFromArray(backup_files);
  for (const std::string& folder : folders) AddFilesFromFolder(folder, true);
}

VaulderFileIterator::VaulderFileIterator(const std::vector<std::string>& below,
                                         const std::string& folder)
    : kind(kFileIteratorBelowFolder), target_path(folder) {
  if (!target_path.empty() && target_path.back() == '/') target_path.pop_back();
  if (target_path.empty()) VAULDER_FATAL("VaulderFileIterator::VaulderFileIterator");
  AddFilesFromArray(below);
}

// Both ways of listing end here, which keeps files and file_sizes paired index for index. Without
// the clear, CompressedFiles would hand out a cached block that lacks the new path.
void VaulderFileIterator::AddFile(const std::string& path, int64_t size) {
  files.push_back(path);
  file_sizes.push_back(size);
  compressed_.clear();
}

void VaulderFileIterator::AddFilesFromArray(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    // Only a regular file is opened (a device may act on an open, a pipe waits for a writer),
    // and the open cannot wait either, for what a rename put there since.
    struct stat info {};
    int error = 0;
    if (::stat(path.c_str(), &info) != 0) {
      error = errno;
    } else if (!S_ISREG(info.st_mode)) {
      error = EINVAL;
    } else {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (fd < 0) {
        error = errno;
      } else {
        // Fills info again from the opened file, so the type test and the recorded size belong to
        // what was opened, even if the path was replaced after the stat.
        if (::fstat(fd, &info) != 0) {
          error = errno;
        } else if (!S_ISREG(info.st_mode)) {
          error = EINVAL;
        }
        ::close(fd);
      }
    }
    if (error != 0) {
      // The error was saved before close, which may change errno, and is put back for the log
      // text.
      errno = error;
      vaulder::WriteLogLine(
          "VaulderFileIterator::AddFilesFromArray: Skipping file (GetFileLength64 failed: Error "
          "= " +
          vaulder::GetLastErrorText() + ")");
      continue;
    }
    AddFile(path, static_cast<int64_t>(info.st_size));
  }
}

void VaulderFileIterator::AddFilesFromFolder(const std::string& folder, bool walk_subfolders) {
  const std::atomic<bool> never{false};
  AddFilesFromFolder(folder, walk_subfolders, never);
}

void VaulderFileIterator::AddFilesFromFolder(const std::string& folder, bool walk_subfolders,
                                             const std::atomic<bool>& stop) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    vaulder::WriteLogLine("VaulderFileIterator::AddFilesFromFolder: cannot list " + folder + ": " +
                          vaulder::GetLastErrorText());
    return;
  }
  WalkFolder(fd, folder, walk_subfolders, stop);
}

void VaulderFileIterator::WalkFolder(int fd, const std::string& folder, bool walk_subfolders,
                                     const std::atomic<bool>& stop) {
  // Once fdopendir succeeds the descriptor belongs to the listing and closedir releases it; on
  // failure it must be closed here. A listing stays open while its subfolders are walked, so the
  // descriptors in use grow with the depth of nesting.
  DIR* const listing = ::fdopendir(fd);
  if (listing == nullptr) {
    vaulder::WriteLogLine("VaulderFileIterator::AddFilesFromFolder: cannot list " + folder + ": " +
                          vaulder::GetLastErrorText());
    ::close(fd);
    return;
  }
  while (!stop.load(std::memory_order_relaxed)) {
    // readdir returns null both at the end and on an error, and errno alone tells them apart. It
    // is zeroed on each pass because the calls below may leave a value in it.
    errno = 0;
    const dirent* const entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) {
        vaulder::WriteLogLine("VaulderFileIterator::AddFilesFromFolder: cannot list " + folder +
                              ": " + vaulder::GetLastErrorText());
      }
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The entry itself, never what a link points to.
    struct stat info {};
    if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string path = folder + "/" + name;
    if (S_ISDIR(info.st_mode)) {
      if (!walk_subfolders) continue;
      // A folder swapped for a link since the fstatat fails here (ELOOP or ENOTDIR).
      const int child = ::openat(::dirfd(listing), entry->d_name,
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      if (child < 0) {
        vaulder::WriteLogLine("VaulderFileIterator::AddFilesFromFolder: cannot list " + path +
                              ": " + vaulder::GetLastErrorText());
        continue;
      }
      WalkFolder(child, path, true, stop);
      continue;
    }
    if (S_ISREG(info.st_mode)) AddFile(path, static_cast<int64_t>(info.st_size));
  }
  ::closedir(listing);
}

const std::string& VaulderFileIterator::GetCurrentFileLocalPath() const {
  if (current_index < 0 || current_index >= GetFileCount()) {
    VAULDER_FATAL("VaulderFileIterator::GetCurrentFileLocalPath");
  }
  return files[static_cast<size_t>(current_index)];
}

// Collects folder names and document name in one list, then splits off the last element. With
// target "Docs\In", kind 0 turns "/tmp/a.txt" into folders Docs and In with name a.txt. Kind 1
// with root "/r" and target "Docs" turns "/r/x/b.txt" into folders Docs and x with name b.txt.
void VaulderFileIterator::GetFileVaulderPath(int32_t index, std::vector<std::string>& folders,
                                             std::string& name,
                                             const std::string& desktop_folder) const {
  static constexpr char kMethod[] = "VaulderFileIterator::GetFileVaulderPath";
  if (index < 0 || index >= GetFileCount()) VAULDER_FATAL(kMethod);
  const std::string& local = files[static_cast<size_t>(index)];
  // Built element by element: a '\' inside a local file name stays in that name.
  std::vector<std::string> elements;
  std::string rest;
  switch (kind) {
    case kFileIteratorChosenFiles: {
      AppendPieces(target_path, '\\', elements);
      const size_t slash = local.rfind('/');
      elements.push_back(slash == std::string::npos ? local : local.substr(slash + 1));
      break;
    }
    case kFileIteratorFolderTree:
      if (!PathBelowFolder(local, root_directory, rest)) VAULDER_FATAL(kMethod);
      AppendPieces(target_path, '\\', elements);
      AppendPieces(rest, '/', elements);
      break;
    case kFileIteratorBackupJob: {
      AppendPieces(target_path, '\\', elements);
      elements.push_back("Backup Job - " + backup_job_name + " [" + std::to_string(backup_job_id) +
                         "]");
      if (PathBelowFolder(local, desktop_folder, rest)) {
        elements.push_back("Desktop");
      } else {
        // A Linux path has no drive: "My Computer" and the path's own elements.
        elements.push_back("My Computer");
        // Leading slashes are cut so that no empty element comes right after "My Computer":
        // "/etc/hosts" gives etc and hosts. A path of slashes alone leaves one empty piece, which
        // fails the name check below.
        rest = local.substr(local.find_first_not_of('/') == std::string::npos
                                ? local.size()
                                : local.find_first_not_of('/'));
      }
      AppendPieces(rest, '/', elements);
      break;
    }
    case kFileIteratorBelowFolder:
      // The target path is a local folder here and adds no names: with "/home/u", the file
      // "/home/u/a/b.txt" gives folder a and name b.txt. A file directly in that folder yields a
      // single element and is fatal below.
      if (!PathBelowFolder(local, target_path, rest)) VAULDER_FATAL(kMethod);
      AppendPieces(rest, '/', elements);
      break;
    default:
      VAULDER_FATAL(kMethod);
  }
  if (!elements.empty() && elements.front().empty()) VAULDER_FATAL(kMethod);
  if (elements.size() < 2 || elements.back().empty()) VAULDER_FATAL_TEXT(kMethod, "invalid path");
  name = elements.back();
  elements.pop_back();
  folders = std::move(elements);
}

int64_t VaulderFileIterator::GetTotalSize() const {
  int64_t total = 0;
  for (const int64_t size : file_sizes) total += size;
  return total;
}

int64_t VaulderFileIterator::GetCompletedSize() const {
  int64_t total = 0;
  // Index -1 gives 0, and an index past the end stops at the last size. Sizes 10, 20, 30 with
  // index 2 give 30.
  for (int32_t i = 0; i < current_index && i < static_cast<int32_t>(file_sizes.size()); ++i) {
    total += file_sizes[static_cast<size_t>(i)];
  }
  return total;
}

const std::string& VaulderFileIterator::GetRootDirectory() const {
  if (kind != kFileIteratorFolderTree) VAULDER_FATAL("VaulderFileIterator::GetRootDirectory");
  return root_directory;
}

const std::vector<uint8_t>& VaulderFileIterator::CompressedFiles() {
  // Empty means not built yet: a finished block has at least 124 bytes, even for an empty list.
  if (!compressed_.empty()) return compressed_;
  std::vector<uint8_t> joined;
  for (const std::string& file : files) {
    joined.insert(joined.end(), file.begin(), file.end());
    joined.push_back(0);
  }
  const uint64_t block_size = vaulder_app::FileIteratorBlockSize(joined.size());
  std::vector<uint8_t> block(block_size, 0);
  vaulder::byte_order::store_le32(block.data(), static_cast<uint32_t>(joined.size()));
  // Goes in as the room after the length field and comes back as the stream's real length, which
  // is not stored because a zlib stream marks its own end. The extra percent and 120 bytes cover
  // zlib's growth on data that does not compress.
  uLongf stream_size = static_cast<uLongf>(block_size - 4);
  if (compress2(block.data() + 4, &stream_size, joined.empty() ? Z_NULL : joined.data(),
                static_cast<uLong>(joined.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    VAULDER_FATAL("VaulderFileIterator::bufferize");
  }
  compressed_ = std::move(block);
  return compressed_;
}

// Undoes CompressedFiles and needs file_sizes loaded beforehand for the last check. A refusal
// returns normally, with files empty and file_sizes left as loaded, so the caller learns of it
// through IsDamaged.
void VaulderFileIterator::ReadFiles(const uint8_t* block, uint32_t block_size) {
  files.clear();
  compressed_.clear();
  const auto refuse = [this](const char* why) {
    vaulder::WriteLogLine(std::string("VaulderFileIterator::bufferize: damaged file list (") + why +
                          ")");
    files.clear();
    damaged_ = true;
  };
  if (block_size < 4) return refuse("no length");
  const uint32_t joined_length = vaulder::byte_order::load_le32(block);
  // The sum is done in 64 bits, so a length near the 32-bit limit cannot wrap round to a match.
  // Passing also means N is smaller than the block, which bounds the allocation below.
  if (vaulder_app::FileIteratorBlockSize(joined_length) != block_size) {
    return refuse("size does not fit its length");
  }
  std::vector<uint8_t> joined(joined_length);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return refuse("inflate");
  stream.next_in = const_cast<Bytef*>(block + 4);
  stream.avail_in = block_size - 4;
  // One spare byte tells a longer stream from one of exactly N.
  uint8_t spare = 0;
  stream.next_out = joined_length == 0 ? &spare : joined.data();
  stream.avail_out = joined_length == 0 ? 1 : joined_length;
  int result = inflate(&stream, Z_FINISH);
  // With the buffer exactly full, inflate can stop before it has read the end mark and checksum.
  // One more call with a byte of room lets it finish: a stream of N bytes ends with total_out at
  // N, while a longer one fills the spare byte and reaches N + 1.
  if (result != Z_STREAM_END && stream.avail_out == 0 && joined_length != 0) {
    stream.next_out = &spare;
    stream.avail_out = 1;
    result = inflate(&stream, Z_FINISH);
  }
  const uint64_t produced = stream.total_out;
  inflateEnd(&stream);
  if (result != Z_STREAM_END || produced != joined_length) {
    return refuse("does not inflate to its length");
  }
  // The loop below adds a name when it meets a zero byte, so "a", 0, "bc" would silently lose
  // "bc"; with a final zero it gives both names.
  if (joined_length != 0 && joined.back() != 0) return refuse("unterminated name");
  size_t start = 0;
  for (size_t i = 0; i < joined.size(); ++i) {
    if (joined[i] != 0) continue;
    files.emplace_back(reinterpret_cast<const char*>(joined.data() + start), i - start);
    start = i + 1;
  }
  if (files.size() != file_sizes.size()) return refuse("file and size counts differ");
  // Kept as received, so storing an unchanged list writes the same block without compressing
  // again.
  compressed_.assign(block, block + block_size);
}

void VaulderFileIterator::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(kind);
  serializer.bufferize(recursive);
  serializer.bufferize(root_directory);
  serializer.bufferize(backup_job_id);
  serializer.bufferize(backup_job_name);
  serializer.bufferize(target_path);
  serializer.bufferize(file_sizes);
  serializer.bufferize(current_index);
  // The block as a byte array (varint length, bytes), written from the kept copy and read in
  // place: a large list is neither copied nor held to the format's array limit, the input
  // itself bounding it.
  if (serializer.is_storing()) {
    const std::vector<uint8_t>& block = CompressedFiles();
    // The block is longer than the paths it holds, so this limit also covers the 32-bit length
    // CompressedFiles wrote at its start.
    if (block.size() > UINT32_MAX) VAULDER_FATAL("VaulderFileIterator::bufferize");
    serializer.write_varint32(static_cast<uint32_t>(block.size()));
    serializer.write_bytes(block.data(), static_cast<uint32_t>(block.size()));
    return;
  }
  const uint32_t block_size = serializer.read_varint32();
  const uint8_t* block = serializer.read_bytes(block_size);
  // ReadFiles sets this flag but does not clear it, so an iterator loaded a second time needs the
  // reset.
  damaged_ = false;
  ReadFiles(block, block_size);
}
