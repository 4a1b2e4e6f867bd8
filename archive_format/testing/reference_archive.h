// A second implementation of the archive format for tests and benchmarks, on OpenSSL's
// Blowfish (its low-level BF_ calls), SHA-1 and HMAC-SHA1 and on zlib: a reader that takes
// every field of an archive apart and checks it, and a writer whose fields a test can set to
// any value, so that the library's reader meets each of its limits.
#ifndef ARCHIVE_FORMAT_TESTING_REFERENCE_ARCHIVE_H
#define ARCHIVE_FORMAT_TESTING_REFERENCE_ARCHIVE_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vaulder::archive_testing {

using bytes = std::vector<uint8_t>;

// "0A1b..." as bytes.
bytes from_hex(const std::string& text);

// The primitives, through OpenSSL and zlib.
bytes openssl_sha1(const bytes& data);
bytes openssl_hmac_sha1(const bytes& key, const bytes& data);
// Blowfish-CBC under a 16-byte key; `data` a multiple of 8 bytes.
bytes openssl_blowfish_cbc(const bytes& key, const bytes& vector, const bytes& data, bool encrypt);
// The first 16 bytes of SHA-1(phrase || salt) re-hashed `rounds` times.
bytes openssl_passphrase_key(const std::string& phrase, const bytes& salt, uint32_t rounds);
bytes random_bytes(std::size_t size);
// The archive's random-bytes callback on OpenSSL's generator.
bool fill_random(uint8_t* data, std::size_t size);
bytes zlib_compress(const bytes& data);
// Inflates one whole zlib stream; false when it is damaged, incomplete or followed by more.
bool zlib_inflate(const bytes& stream, bytes* data);

struct reference_entry {
  uint64_t offset = 0;
  bytes header_vector;
  bytes entry_mac;
  bytes entry_key;
  bytes entry_mac_key;
  bytes entry_vector;
  bytes data_mac;
  uint64_t file_size = 0;
  uint64_t compressed_size = 0;
  bytes zlib;     // the compressed_size bytes of zlib data
  bytes padding;  // what follows them up to a multiple of 8
  bytes data;     // the inflated file
  uint64_t end = 0;
};

struct reference_file_record {
  std::string name;
  std::string text;
  uint64_t file_size = 0;
  uint64_t offset = 0;
};

struct reference_archive {
  uint32_t flags = 0;
  uint32_t ui_compressed_size = 0;
  uint32_t ui_size = 0;
  bytes ui;
  uint64_t key_header_offset = 0;
  uint64_t directory_offset = 0;
  bytes salt1;
  uint32_t rounds1 = 0;
  bytes salt2;
  uint32_t rounds2 = 0;
  bytes key_vector;
  bytes key_block;  // the 56 bytes decrypted
  bytes archive_key;
  bytes archive_mac_key;
  uint32_t directory_block_size = 0;
  bytes directory_vector;
  uint32_t directory_size = 0;             // U
  uint32_t directory_compressed_size = 0;  // C
  bytes directory_padding;
  bytes directory;  // the U bytes
  std::vector<std::string> descriptions;
  std::vector<reference_file_record> files;
  std::vector<reference_entry> entries;  // one per file, read at its offset
};

// Reads a whole archive starting at `offset` with `phrase`, checking every MAC, every length
// and that the parts follow each other without gaps: the key header after the header and the
// block, the entries one after another in directory order, the directory after the last one
// and nothing after it. "" on success, else what was wrong.
std::string reference_read(const bytes& file, uint64_t offset, const std::string& phrase,
                           reference_archive* out);

struct reference_file {
  std::string name;
  std::string text;
  bytes data;
  std::optional<uint64_t> header_file_size;     // the entry header's file size
  int64_t header_compressed_size_change = 0;    // added to the header's compressed size
  std::optional<uint64_t> directory_file_size;  // the directory's file size
  std::optional<uint64_t> directory_offset;     // the directory's entry offset
  bytes zlib_trailer;  // appended to the zlib stream and counted in its compressed size
  std::function<void(bytes& zlib)> edit_zlib;  // before the MAC and the encryption
};

reference_file file_entry(std::string name, std::string text, bytes data);

struct reference_options {
  uint64_t extractor_size = 0x1D000;
  std::string phrase;
  uint32_t rounds1 = 0;
  uint32_t rounds2 = 0;
  std::optional<uint32_t> flags;  // else bit 0 for an empty phrase, bit 1 with a block
  std::optional<bytes> ui;
  std::optional<uint32_t> ui_compressed_size;  // the header's fields
  std::optional<uint32_t> ui_size;
  bytes ui_zlib_trailer;
  std::vector<std::string> descriptions;
  std::vector<reference_file> files;
  std::function<void(bytes& directory)> edit_directory;  // the plain directory
  std::optional<uint32_t> directory_size_field;          // U
  int64_t directory_compressed_size_change = 0;          // added to the C field
  bytes directory_zlib_trailer;
  // Zero bytes after the directory's stream, counted in C, so that it needs no padding.
  bool directory_unpadded = false;
  std::optional<uint32_t> directory_block_size;  // S, filled with random bytes
  bool directory_first = false;                  // the directory before the entries
};

bytes reference_write(const reference_options& options);

}  // namespace vaulder::archive_testing

#endif  // ARCHIVE_FORMAT_TESTING_REFERENCE_ARCHIVE_H
