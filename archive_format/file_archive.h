// The password-protected archive that follows the extractor program in a self-extracting
// archive: the writer (file_archive_write.cpp) and the reader (file_archive_read.cpp).
//
// Every integer little-endian; a 64-bit value is its low 32 bits, then its high 32 bits;
// every offset is absolute in the whole file, the extractor program included.
//
//   file        := extractor (kExtractorSize bytes) header [ui-block] key-header entry*
//                  directory-block
//   header      := u32 flags (1: no secret phrase, 2: ui-block follows) u32 ui-compressed-size
//                  u32 ui-size                                                    (12 bytes)
//   ui-block    := zlib stream of: i32 rectangles[28] u32 A bitmap[A] u32 B bitmap[B]
//   key-header  := u64 directory-offset salt1[20] u32 rounds1 salt2[20] u32 rounds2 iv[8]
//                  BF-CBC(passphrase cipher key, iv;
//                         random[4] key-check[20] archive-key[16] archive-mac-key[16]) (120)
//                  key-check = HMAC-SHA1(passphrase MAC key, archive-key || archive-mac-key)
//   entry       := iv[8] BF-CBC(archive key, iv; entry-mac[20] entry-key[16]
//                  entry-mac-key[16] entry-iv[8] data-mac[20] u64 file-size
//                  u64 compressed-size)                          (104: 8 + 96, packed)
//                  BF-CBC(entry key, entry-iv; zlib stream || random pad to 8)
//                  entry-mac = HMAC-SHA1(archive MAC key, the 76 bytes after it)
//                  data-mac = HMAC-SHA1(entry MAC key, zlib stream)
//   dir-block   := u32 S iv[8] BF-CBC(archive key, iv; mac[20] u32 U u32 C zlib[C]
//                  random pad to 8);  S = 12 + (28 + C rounded up to 8)
//                  mac = HMAC-SHA1(archive MAC key, U || C || zlib[C])
//   directory   := u32 n (u32 len text)*n u32 m (u32 len name u32 len text u64 file-size
//                  u64 entry-offset)*m                                       (U bytes)
//
// The zlib data of an entry is written and read in chunks of 4096 bytes; only the last chunk
// is shorter and only the last is padded. An empty file has no zlib data at all.
#ifndef ARCHIVE_FORMAT_FILE_ARCHIVE_H
#define ARCHIVE_FORMAT_FILE_ARCHIVE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive_format/archive_bytes.h"
#include "archive_format/archive_error.h"
#include "archive_format/archive_file_system.h"
#include "archive_format/blowfish.h"
#include "archive_format/passphrase_keys.h"

namespace vaulder::archive {

// Where the archive starts: the size of the extractor program in front of it.
inline constexpr uint64_t kExtractorSize = 0x1D000;
inline constexpr std::size_t kArchiveHeaderSize = 12;
inline constexpr std::size_t kKeyHeaderSize = 120;
inline constexpr std::size_t kEntryHeaderSize = 104;
inline constexpr std::size_t kArchiveBlockSize = 4096;
// The 96 encrypted bytes of an entry header, packed in this order.
inline constexpr std::size_t kEntryMacAt = 0;
inline constexpr std::size_t kEntryKeyAt = 20;
inline constexpr std::size_t kEntryMacKeyAt = 36;
inline constexpr std::size_t kEntryVectorAt = 52;
inline constexpr std::size_t kEntryDataMacAt = 60;
inline constexpr std::size_t kEntryFileSizeAt = 80;
inline constexpr std::size_t kEntryCompressedSizeAt = 88;
inline constexpr uint32_t kFlagNoSecretPhrase = 1;
inline constexpr uint32_t kFlagUserInterface = 2;

// Limits of the reader: a value beyond one is "invalid data".
inline constexpr uint32_t kMaximumUserInterfaceSize = 10000000;
inline constexpr uint32_t kMaximumDirectoryBlockSize = 10000000;
inline constexpr uint32_t kMaximumDirectorySize = 10000000;
inline constexpr uint32_t kMaximumDescriptionCount = 10000;
inline constexpr uint32_t kMaximumFileCount = 1000000;
inline constexpr uint32_t kMaximumStringLength = 10000;

// Progress of one file: its name, 1 (show the bar) and the share done, 0 to 1.
using progress_callback = std::function<void(const std::string& name, int show, double done)>;

struct archive_callbacks {
  archive_error_callback error;  // every reported failure; may be empty
  random_bytes_callback random;  // the writer's random bytes
  tick_callback tick;            // the key derivation's clock; empty: the steady clock
  progress_callback progress;    // may be empty
};

// One file of the archive: what the writer was given and what the reader found.
struct archive_entry {
  std::string path;  // the writer's source path; empty in the reader
  std::string name;
  std::string text;
  uint64_t file_size = 0;
  uint64_t offset = 0;  // of the entry header
  ~archive_entry();
};

struct archive_header_info {
  bool no_secret_phrase = false;
  bool has_user_interface = false;
  secure_bytes user_interface;  // the uncompressed block when it exists
};

// A file_archive writes once, or reads one archive; one thread at a time. The cancel flag is
// the only thing another thread touches during a write or an extraction; it is read before
// each 4096-byte block and once at the end. Failures go to the error callback with their
// kind, except a failure of the random bytes and cancellation, which are silent.
class file_archive {
 public:
  file_archive(archive_file_system& files, archive_callbacks callbacks);
  ~file_archive();
  file_archive(const file_archive&) = delete;
  file_archive& operator=(const file_archive&) = delete;

  // Writing.
  void add_description(std::string_view text);
  // The name in the archive is the path's last element (after the last '/'), or the whole
  // path when nothing follows the last '/'.
  void add_file(std::string_view path, std::string_view text);
  // Writes extractor, header, the user-interface block when `has_user_interface`, the key
  // header, one entry per file in order and the directory into a new file beside
  // `output_path`, synced and then renamed over `output_path`. On failure or cancel only that
  // new file is removed: a file already at `output_path` stays as it was. The archive is
  // created with mode 0777 less the umask (it is a program).
  [[nodiscard]] bool write_archive(const std::string& output_path, const uint8_t* extractor,
                                   std::size_t extractor_size, const uint8_t* user_interface,
                                   std::size_t user_interface_size, bool has_user_interface,
                                   bool no_secret_phrase, const phrase_source& phrase,
                                   const std::atomic<bool>* cancel);

  // Reading. Opens `archive_path` and reads the header at `archive_offset`, and the
  // user-interface block when there is one; the file stays open for open() and
  // extract_entry().
  [[nodiscard]] bool read_header(const std::string& archive_path, uint64_t archive_offset,
                                 archive_header_info* info);
  // True when the phrase is right and the directory was read; on failure the archive is as
  // before the call, so it may be repeated with another phrase.
  [[nodiscard]] bool open(const phrase_source& phrase);
  std::size_t get_description_count() const { return descriptions_.size(); }
  const std::string& get_description(std::size_t index) const { return *descriptions_[index]; }
  std::size_t get_entry_count() const { return entries_.size(); }
  const archive_entry& get_entry(std::size_t index) const { return *entries_[index]; }
  // Extracts entry `index` into a new file beside `output_path` (created exclusively, mode
  // 0600) and renames it over `output_path` only after the whole entry was written and its
  // data MAC checked; on any failure or cancel only that new file is removed.
  [[nodiscard]] bool extract_entry(const std::atomic<bool>* cancel, std::size_t index,
                                   const std::string& output_path);

  // Helpers of both sides: each reports its failure (kind 4 or 3) and returns false.
  [[nodiscard]] bool get_file_size(int handle, uint64_t* size);
  [[nodiscard]] bool get_file_position(int handle, uint64_t* position);
  [[nodiscard]] bool seek_file(int handle, uint64_t position);
  // Hands the kind's text for `code` to the error callback.
  void report_error(int kind, int code);

 private:
  struct writer_state;
  [[nodiscard]] bool write_contents(int out, const uint8_t* extractor, std::size_t extractor_size,
                                    const uint8_t* user_interface, std::size_t user_interface_size,
                                    bool has_user_interface, bool no_secret_phrase,
                                    const phrase_source& phrase, const std::atomic<bool>* cancel);
  [[nodiscard]] bool write_key_header(int out, uint64_t directory_offset, bool first,
                                      const phrase_source& phrase);
  [[nodiscard]] bool write_entry(int in, int out, archive_entry* file,
                                 const std::atomic<bool>* cancel);
  [[nodiscard]] bool write_directory(int out);
  [[nodiscard]] bool write_all(int out, const uint8_t* data, std::size_t size);
  // Ends a file made by create_beside: when `ok`, syncs and closes it and renames it to
  // `output_path`; otherwise, or when a step fails (reported), closes and removes it.
  [[nodiscard]] bool finish_new_file(int out, const std::string& temp_path,
                                     const std::string& output_path, bool ok);
  [[nodiscard]] bool random_bytes(uint8_t* data, std::size_t size);

  [[nodiscard]] bool open_at(const phrase_source& phrase);
  [[nodiscard]] bool read_exactly(uint8_t* data, std::size_t size);
  [[nodiscard]] bool parse_directory(const uint8_t* compressed, uint32_t compressed_size,
                                     uint32_t size, uint64_t archive_size);
  [[nodiscard]] bool extract_into(const std::atomic<bool>* cancel, const archive_entry& entry,
                                  int out);
  void clear_lists();

  archive_file_system& files_;
  archive_callbacks callbacks_;
  int handle_ = -1;  // the archive being read

  blowfish_schedule archive_schedule_{};
  uint8_t archive_key_[kArchiveKeySize] = {};
  uint8_t archive_mac_key_[kArchiveKeySize] = {};
  passphrase_key cipher_key_{};  // the passphrase cipher key, salt 1, count 1
  passphrase_key mac_key_{};     // the passphrase MAC key, salt 2, count 2

  std::vector<std::unique_ptr<std::string>> descriptions_;
  std::vector<std::unique_ptr<archive_entry>> entries_;
};

}  // namespace vaulder::archive

#endif  // ARCHIVE_FORMAT_FILE_ARCHIVE_H
