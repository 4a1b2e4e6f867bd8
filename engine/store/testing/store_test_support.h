// Helpers shared by the record store tests: file bytes composed from the format rules (slots
// and transaction logs, with zlib's Adler-32), an independent parse of a main file, and the
// check that a store's index describes its main file.
#ifndef ENGINE_STORE_TESTING_STORE_TEST_SUPPORT_H
#define ENGINE_STORE_TESTING_STORE_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/log.h"
#include "engine/store/datastore.h"
#include "engine/store/datastore_index.h"
#include "platform/testing/fake_file_system.h"
#include "testing/support/log_capture.h"

namespace vaulder {

namespace store_test {

using bytes = std::vector<uint8_t>;

inline void put_le(bytes& out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline bytes text_bytes(const std::string& text) { return bytes(text.begin(), text.end()); }

// A record slot: u32 LE size, payload.
inline bytes record_slot(const bytes& payload) {
  bytes out;
  put_le(out, payload.size(), 4);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// A free slot of `size` payload bytes (filled with `fill`).
inline bytes free_slot(uint32_t size, uint8_t fill = 0xEE) {
  bytes out;
  put_le(out, 0x80000000u | size, 4);
  out.insert(out.end(), size, fill);
  return out;
}

inline bytes concat(std::initializer_list<bytes> parts) {
  bytes out;
  for (const bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

struct log_entry {
  uint64_t offset;
  bool free;
  uint32_t size;  // payload size of a free entry; ignored for a record entry
  bytes payload;  // a record entry's bytes
};

// A committed transaction log: version 2, Adler-32 (zlib, start 1) over the starting size and
// the entries, starting size, entries.
inline bytes transaction_log(uint64_t starting_size, const std::vector<log_entry>& entries,
                             uint32_t version = 2) {
  bytes body;
  put_le(body, starting_size, 8);
  for (const log_entry& e : entries) {
    put_le(body, e.offset, 8);
    put_le(body, e.free ? (0x80000000u | e.size) : static_cast<uint32_t>(e.payload.size()), 4);
    if (!e.free) body.insert(body.end(), e.payload.begin(), e.payload.end());
  }
  const uint32_t sum =
      static_cast<uint32_t>(adler32(1, body.data(), static_cast<uInt>(body.size())));
  bytes out;
  put_le(out, version, 4);
  put_le(out, sum, 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A committed journal frame: version 4 with `cycle` (Adler-32, zlib start 1, over the starting
// size, the cycle, the entries and the frame size), or an earlier release's version 3 without a
// cycle when none is given; starting size, frame size (header included), [cycle,] entries.
inline bytes journal_frame(uint64_t starting_size, const std::vector<log_entry>& entries,
                           std::optional<uint64_t> cycle = std::nullopt) {
  bytes body;
  for (const log_entry& e : entries) {
    put_le(body, e.offset, 8);
    put_le(body, e.free ? (0x80000000u | e.size) : static_cast<uint32_t>(e.payload.size()), 4);
    if (!e.free) body.insert(body.end(), e.payload.begin(), e.payload.end());
  }
  bytes start;
  put_le(start, starting_size, 8);
  bytes cycle_bytes;
  if (cycle) put_le(cycle_bytes, *cycle, 8);
  bytes frame_size;
  put_le(frame_size, 24 + cycle_bytes.size() + body.size(), 8);
  uLong sum = adler32(1, start.data(), 8);
  if (cycle) sum = adler32(sum, cycle_bytes.data(), 8);
  if (!body.empty()) sum = adler32(sum, body.data(), static_cast<uInt>(body.size()));
  sum = adler32(sum, frame_size.data(), 8);
  bytes out;
  put_le(out, cycle ? 4 : 3, 4);
  put_le(out, sum, 4);
  out.insert(out.end(), start.begin(), start.end());
  out.insert(out.end(), frame_size.begin(), frame_size.end());
  out.insert(out.end(), cycle_bytes.begin(), cycle_bytes.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The cycle of the journal frame at `offset` of `journal`.
inline uint64_t frame_cycle(const bytes& journal, size_t offset = 0) {
  uint64_t cycle = 0;
  for (int i = 7; i >= 0; --i) cycle = (cycle << 8) | journal.at(offset + 24 + i);
  return cycle;
}

struct parsed_slot {
  uint64_t offset;
  bool free;
  uint32_t size;
  bool operator==(const parsed_slot&) const = default;
};

// Parses a main file slot by slot; fails the test when the slots do not tile it.
inline std::vector<parsed_slot> parse_slots(std::span<const uint8_t> file) {
  std::vector<parsed_slot> slots;
  uint64_t offset = 0;
  while (offset < file.size()) {
    if (file.size() - offset < 4) {
      ADD_FAILURE() << "trailing bytes at " << offset;
      break;
    }
    uint32_t header = 0;
    for (int i = 0; i < 4; ++i) header |= uint32_t{file[offset + i]} << (8 * i);
    const uint32_t size = header & 0x7FFFFFFF;
    if (file.size() - offset - 4 < size) {
      ADD_FAILURE() << "slot at " << offset << " passes the end";
      break;
    }
    slots.push_back({offset, (header & 0x80000000u) != 0, size});
    offset += 4 + uint64_t{size};
  }
  return slots;
}

// The slots the index describes, in offset order.
inline std::vector<parsed_slot> index_slots(const vaulder_datastore::index& index) {
  std::map<uint64_t, parsed_slot> by_offset;
  for (const auto& [number, data] : index.records()) {
    by_offset[data.offset] = {data.offset, false, data.size};
  }
  for (const auto& [offset, size] : index.free_by_offset()) {
    by_offset[offset] = {offset, true, size};
  }
  std::vector<parsed_slot> slots;
  for (const auto& [offset, slot] : by_offset) slots.push_back(slot);
  return slots;
}

// `size` bytes at `data`, copied with memcpy: a vector built from a range copies with memmove,
// which the address sanitizer's runtime performs a byte at a time.
inline bytes copy_bytes(const uint8_t* data, size_t size) {
  bytes out(size);
  if (size > 0) std::memcpy(out.data(), data, size);
  return out;
}

// Whether `size` bytes at `data` are `expected`, compared in place (the records reach megabytes,
// and a copy of each at every check costs more than the store's work); on a difference, the
// sizes or the first differing offset.
inline ::testing::AssertionResult same_bytes(const uint8_t* data, size_t size,
                                             const bytes& expected) {
  if (size != expected.size()) {
    return ::testing::AssertionFailure() << size << " bytes, " << expected.size() << " expected";
  }
  if (size == 0 || std::memcmp(data, expected.data(), size) == 0) {
    return ::testing::AssertionSuccess();
  }
  size_t at = 0;
  while (data[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << "byte " << at << " of " << size << " is " << int{data[at]}
                                       << ", " << int{expected[at]} << " expected";
}

inline const bytes& payload_bytes(const bytes& payload) { return payload; }
inline const bytes& payload_bytes(const std::shared_ptr<const bytes>& payload) { return *payload; }

template <typename Payload>
void expect_store_matches_map(vaulder_datastore& store, std::span<const uint8_t> main_file,
                              const std::map<uint32_t, Payload>& expected) {
  const vaulder_datastore::index* index = store.get_index();
  ASSERT_NE(index, nullptr);
  EXPECT_TRUE(index->is_consistent(main_file.size()));
  EXPECT_EQ(index_slots(*index), parse_slots(main_file));
  EXPECT_EQ(index->get_record_count(), expected.size());
  for (const auto& [number, payload] : expected) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    store.read_record(number, &data, &size);
    EXPECT_TRUE(same_bytes(data, size, payload_bytes(payload))) << "record " << number;
  }
}

// The open store's index against the main file's bytes, outside a transaction: the same
// slots, and the payload of every record number as `expected` holds it (bytes, or bytes
// shared with the caller's model).
inline void expect_store_matches(vaulder_datastore& store, std::span<const uint8_t> main_file,
                                 const std::map<uint32_t, bytes>& expected) {
  expect_store_matches_map(store, main_file, expected);
}
inline void expect_store_matches(vaulder_datastore& store, std::span<const uint8_t> main_file,
                                 const std::map<uint32_t, std::shared_ptr<const bytes>>& expected) {
  expect_store_matches_map(store, main_file, expected);
}

// The payloads of every record, in record-number order (for comparing stores whose numbers
// differ after a rebuild).
inline std::vector<bytes> all_payloads(vaulder_datastore& store) {
  std::vector<bytes> out;
  for (uint64_t position = store.get_record_number_iterator();
       position != vaulder_datastore::index::kEndPosition;) {
    const uint32_t number = store.get_next_record_number(position);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    store.read_record(number, &data, &size);
    out.push_back(copy_bytes(data, size));
  }
  return out;
}

// A log sink for death tests: the fatal text reaches standard error for the pattern.
using vaulder::test_support::log_to_stderr;

}  // namespace store_test

}  // namespace vaulder

#endif  // ENGINE_STORE_TESTING_STORE_TEST_SUPPORT_H
