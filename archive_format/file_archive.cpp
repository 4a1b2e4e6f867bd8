// What the writer and the reader share: lists, key material and the file helpers.
#include "archive_format/file_archive.h"

#include <utility>

namespace vaulder::archive {

archive_entry::~archive_entry() {
  // Wiped here because the strings' own destructors, which run next, release their memory without
  // clearing it.
  wipe(path);
  wipe(name);
  wipe(text);
}

file_archive::file_archive(archive_file_system& files, archive_callbacks callbacks)
    : files_(files), callbacks_(std::move(callbacks)) {}

file_archive::~file_archive() {
  // The handle is open here when read_header succeeded in opening an archive; -1 means there is
  // nothing to close.
  if (handle_ != -1) (void)files_.close(handle_);
  clear_lists();
  blowfish_wipe(&archive_schedule_);
  wipe(archive_key_, sizeof archive_key_);
  wipe(archive_mac_key_, sizeof archive_mac_key_);
  wipe(&cipher_key_, sizeof cipher_key_);
  wipe(&mac_key_, sizeof mac_key_);
}

void file_archive::clear_lists() {
  // Descriptions are plain strings and need wiping by hand; entries wipe themselves in
  // ~archive_entry when the vector drops them.
  for (auto& description : descriptions_) wipe(*description);
  descriptions_.clear();
  entries_.clear();
}

void file_archive::add_description(std::string_view text) {
  // Each string has its own allocation, so a growing vector moves pointers and leaves no stray
  // copies of short texts in its old buffer. References from get_description hold until
  // clear_lists.
  descriptions_.push_back(std::make_unique<std::string>(text));
}

void file_archive::add_file(std::string_view path, std::string_view text) {
  auto entry = std::make_unique<archive_entry>();
  entry->path = path;
  // For "docs/a.txt" slash is 4 and the name is "a.txt"; for "docs/" slash + 1 equals the size, 5,
  // and the name stays "docs/". A backslash does not split here.
  const std::size_t slash = path.rfind('/');
  entry->name = slash == std::string_view::npos || slash + 1 == path.size()
                    ? std::string(path)
                    : std::string(path.substr(slash + 1));
  entry->text = text;
  entries_.push_back(std::move(entry));
}

bool file_archive::get_file_size(int handle, uint64_t* size) {
  const int error = files_.size(handle, size);
  if (error != 0) report_error(kErrorFileSize, error);
  return error == 0;
}

bool file_archive::get_file_position(int handle, uint64_t* position) {
  const int error = files_.position(handle, position);
  if (error != 0) report_error(kErrorSeekFile, error);
  return error == 0;
}

bool file_archive::seek_file(int handle, uint64_t position) {
  const int error = files_.seek(handle, position);
  if (error != 0) report_error(kErrorSeekFile, error);
  return error == 0;
}

bool file_archive::write_all(int out, const uint8_t* data, std::size_t size) {
  const int error = files_.write(out, data, size);
  if (error != 0) report_error(kErrorWriteFile, error);
  return error == 0;
}

bool file_archive::finish_new_file(int out, const std::string& temp_path,
                                   const std::string& output_path, bool ok) {
  // The order is sync, close, rename, so output_path is replaced only after the new contents were
  // flushed and closed without error. Each step needs ok from the one before, which also limits
  // the reports here to one.
  int error = 0;
  if (ok && (error = files_.sync(out)) != 0) {
    report_error(kErrorWriteFile, error);
    ok = false;
  }
  // Closing happens even when ok is false, since this method ends the handle's life on every path.
  error = files_.close(out);
  if (ok && error != 0) {
    report_error(kErrorWriteFile, error);
    ok = false;
  }
  if (ok && (error = files_.rename(temp_path, output_path)) != 0) {
    report_error(kErrorCreateFile, error);
    ok = false;
  }
  // This also covers a failed rename, where the file is still under temp_path.
  if (!ok) (void)files_.remove(temp_path);
  return ok;
}

void file_archive::report_error(int kind, int code) {
  if (callbacks_.error) callbacks_.error(kind, archive_error_text(kind, code));
}

}  // namespace vaulder::archive
