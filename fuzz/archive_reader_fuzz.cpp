// The archive reader on archives anyone may have made: the header, the user-interface block
// with its bitmaps, the key header of an archive without a phrase, and the directory. The
// reader must refuse what is malformed with a reported error and never read or allocate
// beyond its limits.
//
// Input: a first byte choosing the form, then
//   0: the archive as it stands (header, block, key header, directory block, entries);
//   1: u16 n, n bytes of header and block as they stand, then a plain directory that this
//      target compresses, authenticates and encrypts under a key header for the empty
//      phrase, so that the directory parser sees the fuzzer's bytes behind valid MACs.
// The archive starts at offset 0 (no extractor program in front of it).
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive_format/archive_bytes.h"
#include "archive_format/blowfish.h"
#include "archive_format/file_archive.h"
#include "archive_format/sha1.h"
#include "archive_format/ui_data.h"
#include "fuzz_target.h"

namespace {

using vaulder::archive::archive_file_system;

// Files in memory: the archive, and what extractions write (discarded).
class memory_files final : public archive_file_system {
 public:
  explicit memory_files(std::vector<uint8_t> archive) { files_["archive"] = std::move(archive); }

  int open_read(const std::string& path, int* handle) override {
    if (files_.count(path) == 0) return ENOENT;
    return add(path, handle);
  }
  int create_beside(const std::string& target, unsigned, int* handle,
                    std::string* temp_path) override {
    *temp_path = target + ".tmp" + std::to_string(next_);
    files_[*temp_path].clear();
    return add(*temp_path, handle);
  }
  int read(int handle, uint8_t* data, std::size_t size, std::size_t* done) override {
    open_file& f = open_[handle];
    const std::vector<uint8_t>& bytes = files_[f.path];
    *done = f.at < bytes.size() ? std::min<uint64_t>(size, bytes.size() - f.at) : 0;
    if (*done > 0) std::memcpy(data, bytes.data() + f.at, *done);
    f.at += *done;
    return 0;
  }
  int write(int handle, const uint8_t*, std::size_t size) override {
    open_[handle].at += size;
    return 0;
  }
  int seek(int handle, uint64_t offset) override {
    open_[handle].at = offset;
    return 0;
  }
  int position(int handle, uint64_t* offset) override {
    *offset = open_[handle].at;
    return 0;
  }
  int size(int handle, uint64_t* size) override {
    *size = files_[open_[handle].path].size();
    return 0;
  }
  int sync(int) override { return 0; }
  int close(int handle) override {
    open_.erase(handle);
    return 0;
  }
  int rename(const std::string& from, const std::string& to) override {
    files_[to] = std::move(files_[from]);
    files_.erase(from);
    return 0;
  }
  int remove(const std::string& path) override {
    files_.erase(path);
    return 0;
  }

 private:
  struct open_file {
    std::string path;
    uint64_t at = 0;
  };
  int add(const std::string& path, int* handle) {
    *handle = next_++;
    open_[*handle] = {path, 0};
    return 0;
  }
  std::map<std::string, std::vector<uint8_t>> files_;
  std::map<int, open_file> open_;
  int next_ = 3;
};

void put32(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t b[4];
  vaulder::archive::store_u32(b, v);
  out->insert(out->end(), b, b + 4);
}

void hmac(const uint8_t* key, const uint8_t* data, std::size_t size, uint8_t* mac) {
  vaulder::archive::hmac_sha1_context context;
  vaulder::archive::hmac_sha1_init(&context, key, 16);
  vaulder::archive::hmac_sha1_update(&context, data, size);
  vaulder::archive::hmac_sha1_final(&context, mac);
}

// The first 16 bytes of SHA-1 of a zero salt: the passphrase keys of the empty phrase with
// count 0.
void empty_phrase_key(uint8_t key[16]) {
  const uint8_t salt[20] = {};
  uint8_t digest[20];
  vaulder::archive::sha1_context context;
  vaulder::archive::sha1_init(&context);
  vaulder::archive::sha1_update(&context, salt, sizeof salt);
  vaulder::archive::sha1_final(&context, digest);
  std::memcpy(key, digest, 16);
}

// Header and block as given, then a valid key header and directory block around `directory`.
std::vector<uint8_t> wrap(const uint8_t* prefix, std::size_t prefix_size, const uint8_t* directory,
                          std::size_t directory_size) {
  using namespace vaulder::archive;
  std::vector<uint8_t> file(prefix, prefix + prefix_size);
  const uint8_t archive_key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t archive_mac_key[16] = {17, 18, 19, 20, 21, 22, 23, 24,
                                       25, 26, 27, 28, 29, 30, 31, 32};
  uint8_t phrase_key[16];
  empty_phrase_key(phrase_key);

  uint8_t key_block[56] = {};
  std::memcpy(key_block + 24, archive_key, 16);
  std::memcpy(key_block + 40, archive_mac_key, 16);
  hmac(phrase_key, key_block + 24, 32, key_block + 4);
  blowfish_schedule schedule;
  blowfish_set_key(&schedule, phrase_key, 16);
  uint8_t vector[8] = {};
  uint8_t key_header[kKeyHeaderSize] = {};
  store_u64(key_header, file.size() + kKeyHeaderSize);
  blowfish_cbc_encrypt(schedule, key_block, key_header + 64, sizeof key_block, vector);
  file.insert(file.end(), key_header, key_header + sizeof key_header);

  uLongf c = compressBound(static_cast<uLong>(directory_size));
  std::vector<uint8_t> inner(28 + c);
  if (compress2(inner.data() + 28, &c, directory, static_cast<uLong>(directory_size),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return file;
  }
  inner.resize((28 + c + 7) / 8 * 8);
  store_u32(inner.data() + 20, static_cast<uint32_t>(directory_size));
  store_u32(inner.data() + 24, static_cast<uint32_t>(c));
  hmac(archive_mac_key, inner.data() + 20, 8 + c, inner.data());
  blowfish_set_key(&schedule, archive_key, 16);
  uint8_t chain[8] = {};
  blowfish_cbc_encrypt(schedule, inner.data(), inner.data(), inner.size(), chain);
  put32(&file, static_cast<uint32_t>(12 + inner.size()));
  file.insert(file.end(), 8, 0);
  file.insert(file.end(), inner.begin(), inner.end());
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vaulder::archive;
  if (size < 1) return 0;
  std::vector<uint8_t> file;
  if (data[0] == 0) {
    file.assign(data + 1, data + size);
  } else {
    if (size < 3) return 0;
    const std::size_t prefix = static_cast<std::size_t>(data[1] | data[2] << 8);
    if (prefix > size - 3) return 0;
    file = wrap(data + 3, prefix, data + 3 + prefix, size - 3 - prefix);
  }
  memory_files files(std::move(file));
  archive_callbacks callbacks;
  callbacks.error = [](int kind, const std::string& text) {
    if (kind < 0 || kind > 10 || text.empty()) __builtin_trap();
  };
  file_archive reader(files, callbacks);
  archive_header_info header;
  if (!reader.read_header("archive", 0, &header)) return 0;
  if (header.has_user_interface) {
    ui_data_view view;
    std::string error;
    if (read_ui_data(header.user_interface.data(), header.user_interface.size(), &view, &error)) {
      std::vector<uint8_t> bitmap;
      (void)packed_bitmap_file(view.main_bitmap, view.main_size, &bitmap);
      (void)packed_bitmap_file(view.second_bitmap, view.second_size, &bitmap);
    }
  }
  const plain_phrase empty("");
  if (!reader.open(empty)) return 0;
  std::atomic<bool> cancel{false};
  for (std::size_t i = 0; i < reader.get_entry_count() && i < 4; ++i) {
    (void)reader.extract_entry(&cancel, i, "out");
  }
  return 0;
}
