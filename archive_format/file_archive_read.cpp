// The reading side of file_archive (the layout is in file_archive.h).
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "archive_format/file_archive.h"
#include "archive_format/sha1.h"

namespace vaulder::archive {
namespace {

// A null flag means the caller offers no cancellation. Relaxed order is enough because no other
// data is published through the flag.
bool is_set(const std::atomic<bool>* flag) {
  return flag != nullptr && flag->load(std::memory_order_relaxed);
}

// Ends an inflate stream on every path out of extract_into.
struct inflate_stream {
  z_stream stream{};
  // Set once inflateInit2 has succeeded, so inflateEnd is not called on a stream that was never
  // initialised.
  bool started = false;
  ~inflate_stream() {
    if (started) inflateEnd(&stream);
  }
};

// True when the MAC of `data` under `key` equals `expected` (compared in constant time).
bool mac_matches(const uint8_t* key, std::size_t key_size, const uint8_t* data, std::size_t size,
                 const uint8_t expected[kSha1Size]) {
  hmac_sha1_context mac;
  uint8_t computed[kSha1Size];
  hmac_sha1_init(&mac, key, key_size);
  hmac_sha1_update(&mac, data, size);
  hmac_sha1_final(&mac, computed);
  const bool equal = equal_in_constant_time(computed, expected, kSha1Size);
  wipe(computed, sizeof computed);
  return equal;
}

// Reads the directory's fields in order, each only when it lies within the U bytes.
class directory_reader {
 public:
  // The reader keeps at_ <= size_: at_ moves only after a check that the bytes are there. So size_
  // - at_ cannot wrap, and comparing with that difference avoids an overflowing at_ + length.
  directory_reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool u32(uint32_t* value) {
    if (size_ - at_ < 4) return false;
    *value = load_u32(data_ + at_);
    at_ += 4;
    return true;
  }
  bool u64(uint64_t* value) {
    if (size_ - at_ < 8) return false;
    *value = load_u64(data_ + at_);
    at_ += 8;
    return true;
  }
  bool text(std::string* value) {
    uint32_t length = 0;
    // The order counts: u32 has already moved at_ past the length field when the remaining bytes
    // are compared. After a failure at_ may stand behind the length, so a caller must stop at the
    // first false.
    if (!u32(&length) || length > kMaximumStringLength || size_ - at_ < length) return false;
    value->assign(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return true;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

bool file_archive::read_exactly(uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  const int error = files_.read(handle_, data, size, &done);
  // A short read without a system error is a failure too, and is then reported with code 0.
  if (error != 0 || done != size) {
    report_error(kErrorReadFile, error);
    return false;
  }
  return true;
}

bool file_archive::read_header(const std::string& archive_path, uint64_t archive_offset,
                               archive_header_info* info) {
  if (handle_ != -1) {
    (void)files_.close(handle_);
    handle_ = -1;
  }
  *info = archive_header_info{};
  const int error = files_.open_read(archive_path, &handle_);
  if (error != 0) {
    // Resets whatever the failed call may have left, so that neither open nor the destructor takes
    // it for an open file.
    handle_ = -1;
    report_error(kErrorOpenFile, error);
    return false;
  }
  uint8_t header[kArchiveHeaderSize];
  if (!seek_file(handle_, archive_offset) || !read_exactly(header, sizeof header)) return false;
  const uint32_t flags = load_u32(header);
  info->no_secret_phrase = (flags & kFlagNoSecretPhrase) != 0;
  info->has_user_interface = (flags & kFlagUserInterface) != 0;
  // Without the block the two size fields are ignored. The position is now just behind the 12
  // header bytes, at the key header, which is where open starts reading.
  if (!info->has_user_interface) return true;

  const uint32_t compressed_size = load_u32(header + 4);
  const uint32_t size = load_u32(header + 8);
  // Both sizes come straight from the file, so they are limited before any buffer is allocated
  // from them.
  if (compressed_size > kMaximumUserInterfaceSize || size > kMaximumUserInterfaceSize) {
    report_error(kErrorInvalidData, 0);
    return false;
  }
  secure_bytes compressed(compressed_size);
  if (!read_exactly(compressed.data(), compressed.size())) return false;
  // One byte more than needed, so that an empty result still has a buffer.
  secure_bytes plain(static_cast<std::size_t>(size) + 1);
  // On input this is the room uncompress may use, on output what it produced. A stream larger than
  // the listed size fails with a status; a smaller one is caught by the comparison with size.
  uLongf plain_size = size;
  const int status = uncompress(plain.data(), &plain_size, compressed.data(), compressed_size);
  if (status != Z_OK || plain_size != size) {
    report_error(kErrorDecompression, status);
    return false;
  }
  // Copied so that the caller's buffer has exactly the listed size, without the spare byte.
  secure_bytes exact(size);
  if (size > 0) std::memcpy(exact.data(), plain.data(), size);
  info->user_interface = std::move(exact);
  return true;
}

bool file_archive::open(const phrase_source& phrase) {
  if (handle_ == -1) {
    report_error(kErrorOpenFile, EBADF);
    return false;
  }
  // open_at reads from the current position, which must be the key header. Going back there after
  // a failure lets the next phrase be tried. After a success the position stays behind the
  // directory block, so another open needs read_header first.
  uint64_t noted = 0;
  if (!get_file_position(handle_, &noted)) return false;
  if (open_at(phrase)) return true;
  (void)seek_file(handle_, noted);
  return false;
}

bool file_archive::open_at(const phrase_source& phrase) {
  uint8_t key_header[kKeyHeaderSize];
  if (!read_exactly(key_header, sizeof key_header)) return false;
  // Offsets in the key header: directory offset 0, first salt 8, its rounds 28, second salt 32,
  // its rounds 52, iv 56, encrypted block 64 to 119.
  const uint64_t directory_offset = load_u64(key_header);
  const uint32_t cipher_rounds = load_u32(key_header + 28);
  const uint32_t mac_rounds = load_u32(key_header + 52);
  // The round counts are not authenticated at this point and determine how long the derivation
  // runs, so they are limited before it starts.
  if (cipher_rounds > kMaximumRounds || mac_rounds > kMaximumRounds) {
    report_error(kErrorInvalidData, 0);
    return false;
  }

  // The phrase's keys, the decrypted key block and its schedule; wiped on every path out.
  struct open_secrets {
    uint8_t cipher_key[kArchiveKeySize];
    uint8_t mac_key[kArchiveKeySize];
    // Once decrypted: 4 random bytes, the key check at 4, the archive key at 24 and the archive
    // MAC key at 40, together 56 bytes.
    uint8_t block[56];
    uint8_t chain[8];
    blowfish_schedule schedule;
    ~open_secrets() { wipe(this, sizeof *this); }
  };
  auto secrets = std::make_unique<open_secrets>();
  open_secrets& s = *secrets;
  derive_passphrase_key_for_reading(phrase, key_header + 8, cipher_rounds, s.cipher_key);
  derive_passphrase_key_for_reading(phrase, key_header + 32, mac_rounds, s.mac_key);
  blowfish_set_key(&s.schedule, s.cipher_key, sizeof s.cipher_key);
  std::memcpy(s.chain, key_header + 56, 8);
  blowfish_cbc_decrypt(s.schedule, key_header + 64, s.block, sizeof s.block, s.chain);
  // A wrong phrase still decrypts to 56 bytes, just meaningless ones; this MAC over the two
  // archive keys is what tells. A damaged key header ends in the same error.
  if (!mac_matches(s.mac_key, sizeof s.mac_key, s.block + 24, 32, s.block + 4)) {
    report_error(kErrorIncorrectPassword, 0);
    return false;
  }
  // The member keys are replaced only after the check, and extract_entry later depends on the
  // schedule and MAC key set here.
  std::memcpy(archive_key_, s.block + 24, sizeof archive_key_);
  std::memcpy(archive_mac_key_, s.block + 40, sizeof archive_mac_key_);
  blowfish_set_key(&archive_schedule_, archive_key_, sizeof archive_key_);

  uint64_t archive_size = 0;
  uint8_t start[12];
  if (!seek_file(handle_, directory_offset) || !get_file_size(handle_, &archive_size) ||
      !read_exactly(start, sizeof start)) {
    return false;
  }
  // This size includes the 12 bytes of start, its own 4 and the iv's 8. With 30 compressed bytes
  // the encrypted part is 28 + 30 = 58, padded to 64, and the block size is 76.
  const uint32_t block_size = load_u32(start);
  // The encrypted part must hold the MAC, U and C, and whole cipher blocks.
  if (block_size < 40 || block_size > kMaximumDirectoryBlockSize || (block_size - 12) % 8 != 0) {
    report_error(kErrorInvalidData, 0);
    return false;
  }
  secure_bytes block(block_size - 12);
  if (!read_exactly(block.data(), block.size())) return false;
  std::memcpy(s.chain, start + 4, 8);
  blowfish_cbc_decrypt(archive_schedule_, block.data(), block.data(), block.size(), s.chain);
  const uint32_t plain_size = load_u32(block.data() + 20);
  const uint32_t compressed_size = load_u32(block.data() + 24);
  // The MAC's range depends on compressed_size, so that value has to be used before it is
  // authenticated. The limit of block_size - 40 keeps the range inside the buffer: for a block of
  // 76 at most 36 bytes, ending at 28 + 36 = 64.
  if (plain_size > kMaximumDirectorySize || compressed_size > kMaximumDirectorySize ||
      compressed_size > block_size - 40) {
    report_error(kErrorInvalidData, 0);
    return false;
  }
  // Covers both sizes and the compressed bytes, but not the padding. Decompression and parsing
  // come after it, so they work on authenticated data.
  if (!mac_matches(archive_mac_key_, sizeof archive_mac_key_, block.data() + 20,
                   8 + std::size_t{compressed_size}, block.data())) {
    report_error(kErrorHmacIncorrect, 0);
    return false;
  }
  return parse_directory(block.data() + 28, compressed_size, plain_size, archive_size);
}

bool file_archive::parse_directory(const uint8_t* compressed, uint32_t compressed_size,
                                   uint32_t size, uint64_t archive_size) {
  // Drops the lists of an earlier open, which would otherwise be appended to.
  clear_lists();
  secure_bytes plain(static_cast<std::size_t>(size) + 1);
  uLongf plain_size = size;
  const int status = uncompress(plain.data(), &plain_size, compressed, compressed_size);
  if (status != Z_OK || plain_size != size) {
    report_error(kErrorDecompression, status);
    return false;
  }
  // The reader gets the listed size, not the buffer's, which is one byte longer.
  directory_reader reader(plain.data(), size);
  uint32_t count = 0;
  bool ok = reader.u32(&count) && count <= kMaximumDescriptionCount;
  // Nothing is reserved from count: the lists grow only by items actually read, and a count larger
  // than the data ends at the first failed read.
  for (uint32_t i = 0; ok && i < count; ++i) {
    auto description = std::make_unique<std::string>();
    ok = reader.text(description.get());
    if (ok) descriptions_.push_back(std::move(description));
  }
  ok = ok && reader.u32(&count) && count <= kMaximumFileCount;
  for (uint32_t i = 0; ok && i < count; ++i) {
    auto entry = std::make_unique<archive_entry>();
    // The && chain reads the fields in their stored order. The offset test is only a first bound;
    // an entry header cut off by the end of the file fails later, when extract_into reads it.
    ok = reader.text(&entry->name) && reader.text(&entry->text) && reader.u64(&entry->file_size) &&
         reader.u64(&entry->offset) && entry->offset <= archive_size;
    if (ok) entries_.push_back(std::move(entry));
  }
  if (!ok) {
    // The lists are filled completely or left empty, so a caller does not see part of a directory.
    clear_lists();
    report_error(kErrorInvalidData, 0);
  }
  return ok;
}

bool file_archive::extract_entry(const std::atomic<bool>* cancel, std::size_t index,
                                 const std::string& output_path) {
  if (handle_ == -1 || index >= entries_.size()) {
    report_error(kErrorInvalidData, 0);
    return false;
  }
  // The entry is written under a name of its own, readable by the owner only, and takes the
  // chosen name only once its data MAC has been checked: unauthenticated bytes never stand
  // under the user's name, and a file the user chose to replace survives a failure.
  int out = -1;
  std::string temp_path;
  const int error = files_.create_beside(output_path, 0600, &out, &temp_path);
  if (error != 0) {
    report_error(kErrorCreateFile, error);
    return false;
  }
  uint64_t noted = 0;
  // When the position is unknown nothing is extracted, but finish_new_file must still run to close
  // and remove the new file.
  const bool have_position = get_file_position(handle_, &noted);
  bool ok = have_position && extract_into(cancel, *entries_[index], out);
  // The last look at the cancel flag comes before the rename; a cancel seen here turns a finished
  // extraction into a removal.
  ok = finish_new_file(out, temp_path, output_path, ok && !is_set(cancel));
  if (have_position) (void)seek_file(handle_, noted);
  return ok;
}

bool file_archive::extract_into(const std::atomic<bool>* cancel, const archive_entry& entry,
                                int out) {
  // The header is decrypted in place and then holds the entry's keys, and output holds file
  // contents, so the destructor wipes the whole structure on every return.
  struct entry_secrets {
    uint8_t header[kEntryHeaderSize];
    uint8_t chain[8];
    uint8_t input[kArchiveBlockSize];
    uint8_t output[kArchiveBlockSize];
    uint8_t data_mac[kSha1Size];
    blowfish_schedule schedule;
    hmac_sha1_context mac;
    ~entry_secrets() { wipe(this, sizeof *this); }
  };
  auto secrets = std::make_unique<entry_secrets>();
  entry_secrets& s = *secrets;

  if (!seek_file(handle_, entry.offset) || !read_exactly(s.header, sizeof s.header)) return false;
  // Skips the iv, so the kEntry...At offsets count from plain.
  uint8_t* plain = s.header + 8;
  std::memcpy(s.chain, s.header, 8);
  blowfish_cbc_decrypt(archive_schedule_, plain, plain, 96, s.chain);

  uint64_t archive_size = 0;
  // Taken right after the header was read, this is where the entry's data begins.
  uint64_t position = 0;
  if (!get_file_size(handle_, &archive_size) || !get_file_position(handle_, &position)) {
    return false;
  }
  const uint64_t file_size = load_u64(plain + kEntryFileSizeAt);
  const uint64_t compressed = load_u64(plain + kEntryCompressedSizeAt);
  // The directory's size is what the user was shown and what the output may take: a header
  // that lists another size is refused before anything is written.
  if (file_size != entry.file_size) {
    report_error(kErrorInvalidData, 0);
    return false;
  }
  // What deflate can make of file_size bytes at most, without overflow.
  const uint64_t growth = file_size / 1000 + (file_size % 1000 != 0 ? 1 : 0) + 19;
  // For 1500 bytes growth is 1 + 1 + 19 = 21 and the bound 1521. Near the top of the range the sum
  // would wrap to a small number, so the bound becomes UINT64_MAX instead.
  const uint64_t bound = file_size > UINT64_MAX - growth ? UINT64_MAX : file_size + growth;
  const uint64_t left = archive_size > position ? archive_size - position : 0;
  if (compressed > bound || compressed > left) {
    report_error(kErrorInvalidData, 0);
    return false;
  }
  // The 76 bytes are everything behind the MAC: 16 + 16 + 8 + 20 + 8 + 8. Up to here the header's
  // fields were only compared; its keys and sizes are put to use after this check.
  if (!mac_matches(archive_mac_key_, sizeof archive_mac_key_, plain + kEntryKeyAt, 76,
                   plain + kEntryMacAt)) {
    report_error(kErrorHmacIncorrect, 0);
    return false;
  }

  blowfish_set_key(&s.schedule, plain + kEntryKeyAt, 16);
  // The chain buffer held the header's iv until now and is restarted with the entry's own.
  std::memcpy(s.chain, plain + kEntryVectorAt, 8);
  inflate_stream zlib;
  int status = inflateInit2(&zlib.stream, 15);
  if (status != Z_OK) {
    report_error(kErrorCompression, status);
    return false;
  }
  zlib.started = true;
  hmac_sha1_init(&s.mac, plain + kEntryMacKeyAt, 16);

  // Rounds up: 5001 compressed bytes make 2 chunks, one of 4096 and one of 905. With 0 bytes the
  // loop is skipped, and the final checks still require the MAC of empty data and a file size of
  // 0.
  const uint64_t chunks =
      compressed / kArchiveBlockSize + (compressed % kArchiveBlockSize != 0 ? 1 : 0);
  // An author's stream may inflate to far more than the listed size: no more than that size is
  // written, and a stream that goes past it, or ends short of it, is refused.
  uint64_t written = 0;
  zlib.stream.next_out = s.output;
  zlib.stream.avail_out = kArchiveBlockSize;
  for (uint64_t j = 1; j <= chunks; ++j) {
    if (is_set(cancel)) return false;
    if (callbacks_.progress) {
      callbacks_.progress(entry.name, 1, static_cast<double>(j) / static_cast<double>(chunks));
    }
    const bool last = j == chunks;
    // A compressed size that is a multiple of 4096 has remainder 0, and its last chunk is then a
    // full one, not an empty one.
    const std::size_t size = last && compressed % kArchiveBlockSize != 0
                                 ? static_cast<std::size_t>(compressed % kArchiveBlockSize)
                                 : kArchiveBlockSize;
    // Whole cipher blocks are read: 905 becomes 912, while 4096 stays as it is.
    const std::size_t padded = (size + 7) / 8 * 8;
    if (!read_exactly(s.input, padded)) return false;
    // The chain carries over from one chunk to the next, so the chunks must be decrypted in file
    // order.
    blowfish_cbc_decrypt(s.schedule, s.input, s.input, padded, s.chain);
    // Takes size, not padded, because the data MAC leaves out the random padding.
    hmac_sha1_update(&s.mac, s.input, size);
    zlib.stream.next_in = s.input;
    zlib.stream.avail_in = static_cast<uInt>(size);
    do {
      status = inflate(&zlib.stream, Z_NO_FLUSH);
      // The stream may end only in the last chunk. Z_BUF_ERROR, which inflate returns when it can
      // make no progress, fails here too, so a truncated stream cannot keep the loop running.
      if (status != Z_OK && !(last && status == Z_STREAM_END)) {
        report_error(kErrorDecompression, status);
        return false;
      }
      // Between chunks a partly filled output buffer is kept and filled further; the last chunk
      // flushes after each inflate call.
      if (zlib.stream.avail_out == 0 || last) {
        const std::size_t have = kArchiveBlockSize - zlib.stream.avail_out;
        // written never exceeds file_size, so the difference cannot wrap. For a file of 5000
        // bytes, after the first 4096 at most 904 more are accepted.
        if (have > file_size - written) {
          report_error(kErrorInvalidData, 0);
          return false;
        }
        if (have > 0 && !write_all(out, s.output, have)) return false;
        written += have;
        zlib.stream.next_out = s.output;
        zlib.stream.avail_out = kArchiveBlockSize;
      }
    } while (last ? status != Z_STREAM_END : zlib.stream.avail_in > 0);
  }
  hmac_sha1_final(&s.mac, s.data_mac);
  // The output is already written when this check runs. Returning false makes extract_entry remove
  // the new file instead of renaming it.
  if (!equal_in_constant_time(s.data_mac, plain + kEntryDataMacAt, kSha1Size)) {
    report_error(kErrorHmacIncorrect, 0);
    return false;
  }
  if (written != file_size) {
    report_error(kErrorInvalidData, 0);
    return false;
  }
  return true;
}

}  // namespace vaulder::archive
