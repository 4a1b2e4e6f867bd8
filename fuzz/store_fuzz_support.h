// Shared by the record store's fuzz targets: a store opened over files an input supplies, on
// the in-memory file system, and the check that an opened store describes its main file.
#ifndef FUZZ_STORE_FUZZ_SUPPORT_H
#define FUZZ_STORE_FUZZ_SUPPORT_H

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/store/datastore.h"
#include "engine/store/datastore_index.h"
#include "platform/testing/fake_file_system.h"

namespace store_fuzz {

inline constexpr const char* kMain = "/db/vaulder.dat";

// Record "abc" at 0, a free slot of 5 bytes at 7, record "xy" at 16: a main file to put
// hostile side files beside.
inline std::vector<uint8_t> base_main_file() {
  return {3, 0, 0, 0, 'a', 'b', 'c', 5, 0, 0, 0x80, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'x', 'y'};
}

// Opens a store over `files` (path -> bytes) and, when it opens, requires its index to describe
// the main file exactly; any other outcome than opened or damaged is a crash.
inline void open_and_check(const std::vector<std::pair<const char*, std::vector<uint8_t>>>& files,
                           bool use_index_file) {
  platform::testing::FakeFileSystem fs;
  if (!fs.CreateDirectory("/db")) std::abort();
  for (const auto& [path, bytes] : files) fs.SetContents(path, bytes);
  vaulder_datastore store(fs);
  const auto result = store.open(kMain, use_index_file, nullptr);
  if (result == vaulder_datastore::open_result::kDamaged) return;
  if (result != vaulder_datastore::open_result::kOpened) std::abort();
  if (!store.get_index()->is_consistent(fs.Contents(kMain).size())) std::abort();
  for (uint64_t position = store.get_record_number_iterator();
       position != vaulder_datastore::index::kEndPosition;) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    store.read_record(store.get_next_record_number(position), &data, &size);
  }
  store.close_handles();
}

// The input with bytes [at, at + 4) set to the Adler-32 of everything after `from`, so that
// checksummed inputs get past their checksum.
inline std::vector<uint8_t> with_adler32(const uint8_t* data, size_t size, size_t at, size_t from) {
  std::vector<uint8_t> out(data, data + size);
  if (size < from || size < at + 4) return out;
  const uLong sum = adler32(1, out.data() + from, static_cast<uInt>(size - from));
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(sum >> (8 * i));
  return out;
}

}  // namespace store_fuzz

#endif  // FUZZ_STORE_FUZZ_SUPPORT_H
