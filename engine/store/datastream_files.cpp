/*
 * Stores the database's large byte streams as files in a folder tree and reads and writes them in
 * positional chunks. Ids become paths first, which makes the missing folders on the way; reads
 * then share fetch, writes share append and deletes share delete_file, so a public operation
 * mostly picks a path, a log name and when to sync. Folders made or found are remembered for later
 * calls, and open_to_write repairs that memory when it proves stale. A state stream is built in a
 * transaction file and takes the state file's name only in a later rename.
 */
#include "engine/store/datastream_files.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/log.h"

namespace vaulder {
namespace {

// "vaulder_database::<operation>: <what> - <system error>"
bool fail(const char* function, const char* what) {
  // The system error text comes from errno, so nothing that may change errno can stand between the
  // failing call and this one. Where no system call failed, callers set errno themselves first.
  vaulder::WriteLogLine(std::string("vaulder_database::") + function + ": " + what + " - " +
                        vaulder::GetLastErrorText());
  return false;
}

// The format must take an unsigned long long, hence the "ll" in each caller's format. A 64-bit
// value has at most 16 hexadecimal digits, so 32 characters hold it with its terminator.
std::string hex(const char* format, unsigned long long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// Nothing is touched on disk here; "datastreams" is made by the first operation that needs it. The
// file system is held by reference and must outlive this object.
datastream_files::datastream_files(std::filesystem::path database_folder,
                                   platform::FileSystem& file_system)
    : folder_(std::move(database_folder) / "datastreams"), file_system_(file_system) {}

bool datastream_files::make_folder(const std::filesystem::path& folder, const char* function) {
  // A remembered folder costs no system call, but it may have gone since. Only open_to_write
  // notices that and clears the memory.
  if (folders_.count(folder) != 0) return true;
  if (file_system_.CreateDirectory(folder)) {
    // A new folder's entry is durable only once its parent is synced.
    if (!file_system_.SyncDirectory(folder.parent_path())) {
      // Returns before the folder is remembered, so a later call goes to the file system again
      // instead of trusting the set.
      return fail(function, "create directory failed");
    }
    folders_.insert(folder);
    return true;
  }
  // EEXIST says only that the name is taken, not by what, so the kind is looked up next. Every
  // other error is a plain failure and leaves damage_ alone.
  if (errno != EEXIST) return fail(function, "create directory failed");
  if (file_system_.IsDirectory(folder)) {
    folders_.insert(folder);
    return true;
  }
  // A file, a link or anything else where the database keeps a folder: damage, which the
  // database reports as such instead of failing later on paths through it.
  damage_ = "not a folder: " + folder.string();
  // IsDirectory may have left another errno, and the log line must end in the text for "not a
  // directory".
  errno = ENOTDIR;
  fail(function, "create directory failed");
  vaulder::WriteLogLine(std::string("vaulder_database::") + function + ": damaged: " + damage_);
  return false;
}

// Only something that exists and is not a folder counts as damage; any other Stat answer passes.
// It sets damage_ without a log line and leaves the remembered folders as they are.
bool datastream_files::check_folder() {
  if (file_system_.Stat(folder_) != platform::PathState::kExists ||
      file_system_.IsDirectory(folder_)) {
    return true;
  }
  damage_ = "not a folder: " + folder_.string();
  return false;
}

// Takes two bytes of the id as folder names: 0x1A2B3C gives 1A (bits 16-23) and 2B (bits 8-15).
// The low byte is not used, so 0x1A2B00 to 0x1A2BFF share one folder, and neither are bits 24 and
// up, so larger ids fall into the same 256 by 256 folders.
bool datastream_files::object_folder(uint64_t object_id, const char* function,
                                     std::filesystem::path* folder) {
  const std::filesystem::path first = folder_ / hex("%02llX", (object_id >> 16) & 0xFF);
  const std::filesystem::path second = first / hex("%02llX", (object_id >> 8) & 0xFF);
  // Outermost first, because a folder can be made only inside one that is there. The first failure
  // stops the chain and leaves the output path unset.
  if (!make_folder(folder_, function) || !make_folder(first, function) ||
      !make_folder(second, function)) {
    return false;
  }
  *folder = second;
  return true;
}

bool datastream_files::make_version_datastream_file_path(uint64_t object_id,
                                                         std::filesystem::path* path) {
  std::filesystem::path folder;
  // The name given here is the path builder's own, so a folder failure during a chunk read or
  // write is logged under this name and not under the chunk operation's.
  if (!object_folder(object_id, "make_version_datastream_file_path", &folder)) return false;
  *path = folder / (hex("%08llX", object_id) + ".dat");
  return true;
}

// The file lands in the same folder as the object's data file. Id 0x1A2B3C with version 3 gives
// 1A/2B/001A2B3C00000003.dat, so each version has a file of its own.
bool datastream_files::make_cached_reconstructed_version_file_path(uint64_t object_id,
                                                                   uint32_t version,
                                                                   std::filesystem::path* path) {
  std::filesystem::path folder;
  if (!object_folder(object_id, "make_cached_reconstructed_version_file_path", &folder)) {
    return false;
  }
  *path = folder / (hex("%08llX", object_id) + hex("%08llX", version) + ".dat");
  return true;
}

// State files lie directly in "datastreams": kind 2 gives 00000002.state. This only builds the
// name and makes no folder, so a writer must call make_folder first.
std::filesystem::path datastream_files::state_path(uint32_t kind, bool transaction) const {
  return folder_ / (hex("%08llX", kind) + (transaction ? ".state_transaction" : ".state"));
}

bool datastream_files::make_persistent_state_stream_file_path(uint32_t kind, bool transaction,
                                                              std::filesystem::path* path) {
  if (!make_folder(folder_, "make_persistent_state_stream_file_path")) return false;
  *path = state_path(kind, transaction);
  return true;
}

// Gives the whole range or fails. After a failed read the buffer may hold part of the bytes and
// must not be used.
bool datastream_files::fetch(const std::filesystem::path& path, uint64_t offset, uint32_t length,
                             uint8_t* buffer, const char* function) {
  auto file = file_system_.Open(path, platform::OpenMode::kReadExisting);
  if (file == nullptr) return fail(function, "open file failed");
  uint64_t size = 0;
  if (!file->GetSize(&size)) return fail(function, "get file length failed");
  // The offset is tested first so that size - offset cannot wrap. With 3 bytes held, offset 2 and
  // length 2 leave 1 < 2 and fail. Testing offset + length instead would let an offset near the
  // 64-bit maximum wrap to a small number and pass.
  if (offset > size || size - offset < length) {
    errno = EINVAL;
    return fail(function, "invalid file length");
  }
  size_t got = 0;
  if (!file->ReadAt(offset, buffer, length, &got)) return fail(function, "read file failed");
  // ReadAt can succeed with fewer bytes than asked, for instance when the file shrank after its
  // size was taken; that counts as an I/O error.
  if (got != length) {
    errno = EIO;
    return fail(function, "read file failed");
  }
  return true;
}

std::unique_ptr<platform::File> datastream_files::open_to_write(const std::filesystem::path& path,
                                                                const char* function,
                                                                bool* existed) {
  // The file is there at every chunk but the first: one open finds it.
  *existed = true;
  auto file = file_system_.Open(path, platform::OpenMode::kReadWriteExisting);
  // ENOENT means the file or a folder above it is missing, ENOTDIR that something else stands in a
  // folder's place. Both go on to the create and repair steps; any other error goes back to the
  // caller in errno.
  if (file != nullptr || (errno != ENOENT && errno != ENOTDIR)) return file;
  *existed = false;
  file = file_system_.Open(path, platform::OpenMode::kCreateNew);
  if (file != nullptr) return file;
  // The name was taken between the two opens, so the file is opened as an existing one.
  if (errno == EEXIST) {
    *existed = true;
    return file_system_.Open(path, platform::OpenMode::kReadWriteExisting);
  }
  // With no folder remembered, none was taken on trust, so there is nothing stale to repair and
  // the error stands.
  if ((errno != ENOENT && errno != ENOTDIR) || folders_.empty()) return nullptr;
  // A folder taken as there has gone (or was replaced): every folder on the way is made, or
  // found damaged, again.
  folders_.clear();
  std::vector<std::filesystem::path> way;
  // Collects the folders from the innermost up to "datastreams". For 1A/2B/001A2B3C.dat that is
  // 2B, 1A, "datastreams", which the loop below walks backwards so that each parent is made before
  // its child.
  for (std::filesystem::path folder = path.parent_path(); folder != folder_;
       folder = folder.parent_path()) {
    // Only the root is its own parent; without this test a path outside the tree would loop
    // forever.
    if (folder == folder.parent_path()) return nullptr;  // not under "datastreams"
    way.push_back(folder);
  }
  way.push_back(folder_);
  for (auto folder = way.rbegin(); folder != way.rend(); ++folder) {
    // A failure here is logged under the writing operation's name, and append then adds its own
    // "open file failed" line.
    if (!make_folder(*folder, function)) return nullptr;
  }
  return file_system_.Open(path, platform::OpenMode::kCreateNew);
}

// Writes one chunk and leaves the file ending right after it. `created` also chooses the
// durability: null means synced before returning, non-null hands the syncing to the caller.
bool datastream_files::append(const std::filesystem::path& path, uint64_t offset, uint32_t length,
                              const uint8_t* bytes, const char* function, bool* created) {
  bool existed = true;
  auto file = open_to_write(path, function, &existed);
  if (file == nullptr) return fail(function, "open file failed");
  uint64_t size = 0;
  if (!file->GetSize(&size)) return fail(function, "get file length failed");
  // An offset equal to the size extends the file and a smaller one replaces its tail. A larger one
  // is refused, since it would leave a gap of bytes nobody wrote.
  if (offset > size) {
    errno = EINVAL;
    return fail(function, "invalid file length");
  }
  // The new bytes go in before the old tail is cut. One byte at offset 2 of a 7-byte file leaves 7
  // > 3, so it is cut to 3; two bytes at offset 5 of a 5-byte file need no cut.
  if (!file->WriteAt(offset, bytes, length)) return fail(function, "write file failed");
  // Bytes past the chunk (left by an earlier attempt) go; a file that ended within it has none.
  if (size > offset + length && !file->Truncate(offset + length)) {
    return fail(function, "truncate file failed");
  }
  if (created != nullptr) {
    *created = !existed;
    if (!file->Close()) return fail(function, "write file failed");
    return true;
  }
  // Synced here, before the caller commits the record that counts these bytes as held: a
  // crash must never leave a record claiming bytes the file lost.
  if (!file->Sync() || !file->Close()) return fail(function, "write file failed");
  // So is a new file's.
  if (!existed && !file_system_.SyncDirectory(path.parent_path())) {
    return fail(function, "write file failed");
  }
  return true;
}

// A missing file counts as deleted, so a rollback or abort can be repeated. The caller gives the
// failure text because the operations word it differently.
bool datastream_files::delete_file(const std::filesystem::path& path, const char* function,
                                   const char* what) {
  if (file_system_.DeleteFile(path) || errno == ENOENT) return true;
  return fail(function, what);
}

// Building the path makes missing object folders even for a read; a missing file then shows as
// "open file failed".
bool datastream_files::fetch_version_datastream_chunk(uint64_t object_id, uint64_t offset,
                                                      uint32_t length, uint8_t* buffer) {
  constexpr const char* kFunction = "fetch_version_datastream_chunk";
  std::filesystem::path path;
  return make_version_datastream_file_path(object_id, &path) &&
         fetch(path, offset, length, buffer, kFunction);
}

bool datastream_files::append_version_datastream_chunk(uint64_t object_id, uint64_t offset,
                                                       uint32_t length, const uint8_t* bytes) {
  constexpr const char* kFunction = "append_version_datastream_chunk";
  std::filesystem::path path;
  return make_version_datastream_file_path(object_id, &path) &&
         append(path, offset, length, bytes, kFunction);
}

// `*created` speaks of this chunk alone: the second chunk of a new file sets it back to false. A
// caller writing several chunks has to keep a true answer until it calls sync_version_datastream.
bool datastream_files::write_version_datastream_chunk(uint64_t object_id, uint64_t offset,
                                                      uint32_t length, const uint8_t* bytes,
                                                      bool* created) {
  std::filesystem::path path;
  return make_version_datastream_file_path(object_id, &path) &&
         append(path, offset, length, bytes, "write_version_datastream_chunk", created);
}

bool datastream_files::sync_version_datastream(uint64_t object_id, bool created) {
  std::filesystem::path path;
  return make_version_datastream_file_path(object_id, &path) &&
         sync_version_datastream_file(path, created);
}

// Opens the file afresh, since each write closed its own handle; a sync covers the file's bytes
// whichever handle wrote them. It reads and changes neither folders_ nor damage_, which is what
// lets it run beside the other operations.
bool datastream_files::sync_version_datastream_file(const std::filesystem::path& path,
                                                    bool created) const {
  constexpr const char* kFunction = "sync_version_datastream";
  auto file = file_system_.Open(path, platform::OpenMode::kReadWriteExisting);
  if (file == nullptr) return fail(kFunction, "open file failed");
  if (!file->Sync() || !file->Close()) return fail(kFunction, "write file failed");
  if (created && !file_system_.SyncDirectory(path.parent_path())) {
    return fail(kFunction, "write file failed");
  }
  return true;
}

// With length 0 a missing file is success, but with any other length it is a failure, because
// bytes that should be kept are not there.
bool datastream_files::rollback_version_datastream(uint64_t object_id, uint64_t length) {
  constexpr const char* kFunction = "rollback_version_datastream";
  std::filesystem::path path;
  if (!make_version_datastream_file_path(object_id, &path)) return false;
  if (length == 0) return delete_file(path, kFunction, "failed to delete file");
  auto file = file_system_.Open(path, platform::OpenMode::kReadWriteExisting);
  if (file == nullptr) return fail(kFunction, "open file failed");
  uint64_t size = 0;
  if (!file->GetSize(&size)) return fail(kFunction, "get file length failed");
  // A file already at or below the length is left as it is, never extended.
  if (size <= length) return true;
  if (!file->Truncate(length)) return fail(kFunction, "truncate file failed");
  return true;
}

bool datastream_files::fetch_cached_reconstructed_version_chunk(uint64_t object_id,
                                                                uint32_t version, uint64_t offset,
                                                                uint32_t length, uint8_t* buffer) {
  std::filesystem::path path;
  return make_cached_reconstructed_version_file_path(object_id, version, &path) &&
         fetch(path, offset, length, buffer, "fetch_cached_reconstructed_version_chunk");
}

// Offsets count from the start of this version's own file. No `created` is passed on, so each
// chunk is synced before the call returns.
bool datastream_files::append_cached_reconstructed_version_chunk(uint64_t object_id,
                                                                 uint32_t version, uint64_t offset,
                                                                 const ClearBuffer& bytes) {
  std::filesystem::path path;
  return make_cached_reconstructed_version_file_path(object_id, version, &path) &&
         append(path, offset, bytes.GetSize(), bytes.GetData(),
                "append_cached_reconstructed_version_chunk");
}

bool datastream_files::rollback_cached_reconstructed_version(uint64_t object_id, uint32_t version) {
  std::filesystem::path path;
  return make_cached_reconstructed_version_file_path(object_id, version, &path) &&
         delete_file(path, "rollback_cached_reconstructed_version", "delete file failed");
}

// Makes no folder and logs nothing; any Stat answer but kExists reads as absent.
bool datastream_files::persistent_state_stream_exists(uint32_t kind, bool transaction) {
  return file_system_.Stat(state_path(kind, transaction)) == platform::PathState::kExists;
}

// Uses the bare path, so unlike the object reads it makes no folder; a missing "datastreams" shows
// as a failed open.
bool datastream_files::fetch_persistent_state_stream_chunk(uint32_t kind, uint64_t offset,
                                                           uint32_t length, uint8_t* buffer,
                                                           bool transaction) {
  return fetch(state_path(kind, transaction), offset, length, buffer,
               "fetch_persistent_state_stream_chunk");
}

bool datastream_files::append_persistent_state_stream_chunk(uint32_t kind, uint64_t offset,
                                                            const ClearBuffer& bytes) {
  constexpr const char* kFunction = "append_persistent_state_stream_chunk";
  // Not synced per chunk: the file is synced whole once it is written, before any record names
  // it (sync_persistent_state_stream, the commit, the replace); a sync per chunk only made a
  // large state's store wait on the disk once for every chunk.
  bool created = false;
  // Chunks go to the transaction file only, so the committed state stays readable meanwhile.
  // `created` is passed just to turn off the sync and its value is dropped, since the later steps
  // sync the folder whether the file is new or not.
  return make_folder(folder_, kFunction) && append(state_path(kind, true), offset, bytes.GetSize(),
                                                   bytes.GetData(), kFunction, &created);
}

bool datastream_files::sync_persistent_state_stream(uint32_t kind) {
  constexpr const char* kFunction = "sync_persistent_state_stream";
  auto file = file_system_.Open(state_path(kind, true), platform::OpenMode::kReadWriteExisting);
  if (file == nullptr) return fail(kFunction, "open file failed");
  if (!file->Sync() || !file->Close()) return fail(kFunction, "write file failed");
  // The file was made by this store, so its name is durable only once the folder is synced.
  if (!file_system_.SyncDirectory(folder_)) return fail(kFunction, "write file failed");
  return true;
}

bool datastream_files::commit_persistent_state_stream(uint32_t kind) {
  return move_persistent_state_stream(kind, false, "commit_persistent_state_stream");
}

bool datastream_files::replace_persistent_state_stream(uint32_t kind) {
  return move_persistent_state_stream(kind, true, "replace_persistent_state_stream");
}

// Sync, rename, folder sync, in that order. Renaming first could leave the state's name on a file
// whose bytes were lost in a power cut.
bool datastream_files::move_persistent_state_stream(uint32_t kind, bool replace,
                                                    const char* function) {
  auto file = file_system_.Open(state_path(kind, true), platform::OpenMode::kReadWriteExisting);
  if (file == nullptr) return fail(function, "open file failed");
  if (!file->Sync() || !file->Close()) return fail(function, "write file failed");
  // Without `replace`, an existing state file makes the rename fail and the transaction file
  // stays, so the caller can still replace with it or abort it.
  const bool moved =
      replace ? file_system_.Rename(state_path(kind, true), state_path(kind, false))
              : file_system_.RenameNoReplace(state_path(kind, true), state_path(kind, false));
  if (!moved) return fail(function, "move file failed");
  // The new name is already in place here, so a false answer from this step does not mean that the
  // old state file is still there.
  if (!file_system_.SyncDirectory(folder_)) return fail(function, "move file failed");
  return true;
}

bool datastream_files::abort_persistent_state_stream(uint32_t kind) {
  return delete_file(state_path(kind, true), "abort_persistent_state_stream", "delete file failed");
}

// The transaction file goes first; if that fails, the state file is not touched.
bool datastream_files::delete_persistent_state_stream(uint32_t kind) {
  constexpr const char* kFunction = "delete_persistent_state_stream";
  return delete_file(state_path(kind, true), kFunction, "delete file failed") &&
         delete_file(state_path(kind, false), kFunction, "delete file failed");
}

}  // namespace vaulder
