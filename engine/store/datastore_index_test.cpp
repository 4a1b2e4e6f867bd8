/*
 * Checks the index on its own, without a store: allocation, the free block lookups, the fatal
 * checks, the exact bytes of the index file and the consistency test. Several tests share one
 * small layout from fill_golden, whose serialized form golden_index_object spells out by hand, so
 * writing and reading are each compared with fixed bytes and not just with each other. Offsets are
 * chosen with the 4 extra bytes of a slot in mind wherever is_consistent must accept the result.
 */
#include "engine/store/datastore_index.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/secure/clear_buffer.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/serialization/testing/serialization_test_support.h"
#include "engine/store/testing/store_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using store_test::bytes;
using index_t = vaulder_datastore::index;

// The last number starts at 1 and is raised before it is returned, so the first record gets 2.
TEST(DatastoreIndexTest, ANewIndexIsEmptyAndAllocatesFromTwo) {
  index_t index;
  EXPECT_EQ(index.get_record_count(), 0u);
  EXPECT_EQ(index.get_freespace_count(), 0u);
  EXPECT_EQ(index.get_end_offset(), 0u);
  EXPECT_EQ(index.get_last_record_number(), 1u);
  EXPECT_EQ(index.get_record_bytes(), 0u);
  EXPECT_EQ(index.get_free_bytes(), 0u);
  EXPECT_EQ(index.get_record_number_iterator(), index_t::kEndPosition);
  EXPECT_EQ(index.get_next_record_number(), 2u);
  EXPECT_EQ(index.get_next_record_number(), 3u);
}

// The blocks leave gaps between them, which is fine here because adding a block does not check how
// the slots tile.
TEST(DatastoreIndexTest, BestFitTakesTheSmallestSufficientSizeAndTheNewestOfEquals) {
  index_t index;
  index.add_freespace_data(0, 8);
  index.add_freespace_data(100, 8);
  index.add_freespace_data(200, 12);
  struct row {
    uint32_t request;
    bool found;
    uint64_t offset;
    uint32_t size;
  };
  // Requests 5 and 8 both reach the blocks of size 8, where offset 100 wins over 0 because it was
  // added later. Request 9 has to skip them, and 13 is more than the largest block holds.
  const row rows[] = {{5, true, 100, 8},
                      {8, true, 100, 8},
                      {9, true, 200, 12},
                      {12, true, 200, 12},
                      {13, false, 0, 0}};
  for (const row& r : rows) {
    uint64_t offset = 0;
    uint32_t size = 0;
    EXPECT_EQ(index.get_best_fit_freespace_data(r.request, &offset, &size), r.found) << r.request;
    if (r.found) {
      EXPECT_EQ(offset, r.offset) << r.request;
      EXPECT_EQ(size, r.size) << r.request;
    }
  }
}

TEST(DatastoreIndexTest, NeighboursAreFoundByEndAndByStart) {
  index_t index;
  index.add_freespace_data(10, 6);  // slot [10, 20)
  uint64_t offset = 0;
  uint32_t size = 0;
  // The end is 10 + 6 + 4 = 20, so the lookup takes the end of the whole slot and not of its 6
  // usable bytes.
  EXPECT_TRUE(index.get_end_adjacent_freespace_data(20, &offset, &size));
  EXPECT_EQ(offset, 10u);
  EXPECT_EQ(size, 6u);
  EXPECT_FALSE(index.get_end_adjacent_freespace_data(19, &offset, &size));
  EXPECT_TRUE(index.get_start_adjacent_freespace_data(10, &size));
  EXPECT_FALSE(index.get_start_adjacent_freespace_data(11, &size));
  // Looks at the count as well as the byte total, since they are kept separately.
  index.remove_freespace_data(10, 6);
  EXPECT_EQ(index.get_freespace_count(), 0u);
  EXPECT_EQ(index.get_free_bytes(), 0u);
}

// The four calls use a free offset already present, a size that differs from the stored 6, a
// record number in use and an unknown number. The second argument is part of the function name
// given to VAULDER_FATAL.
TEST(DatastoreIndexTest, BrokenInvariantsStopTheProcess) {
  index_t index;
  index.add_freespace_data(10, 6);
  index.add_record_data(2, 0, 6);
  EXPECT_VAULDER_FATAL(index.add_freespace_data(10, 9), "add_freespace_data");
  EXPECT_VAULDER_FATAL(index.remove_freespace_data(10, 7), "remove_freespace_data");
  EXPECT_VAULDER_FATAL(index.add_record_data(2, 40, 1), "add_record_data");
  EXPECT_VAULDER_FATAL(index.lookup_record_data(3), "lookup_record_data");
}

// Record 2: 200 bytes at 0; a free slot of 5 bytes at 204; end 213. Composed from the
// index file table: envelope 01 + Adler-32 + class tag 97, version 2, then the members.
bytes golden_index_object(const bytes& attached) {
  // A varint holds 7 bits per byte, lowest first, with the top bit set when more follow: C8 01 is
  // 0x48 + 1 * 128 = 200. In the same way CC 01 is 204 and D5 01 is 213.
  bytes object = {0x61, 0x02,                    // class tag 97, version 2
                  0x01, 0x02, 0x00, 0xC8, 0x01,  // one record: number 2, offset 0, size 200
                  0x01, 0xCC, 0x01, 0x05,        // by offset: 204 -> 5
                  0x01, 0xD5, 0x01, 0xCC, 0x01,  // by end: 213 -> 204
                  0x01, 0x05, 0xCC, 0x01,        // by size: 5 -> 204
                  0xD5, 0x01,                    // end offset 213
                  0x02,                          // last record number
                  0xC8, 0x01,                    // record bytes 200
                  0x05};                         // free bytes 5
  // The attached object comes last in the layout, so the caller can pass either a single 0 for
  // none or a complete object.
  object.insert(object.end(), attached.begin(), attached.end());
  return serialization_test::envelope(object);
}

// The slots tile exactly: the record ends at 0 + 200 + 4 = 204, where the free block starts, and
// that ends at 204 + 5 + 4 = 213.
void fill_golden(index_t& index) {
  index.add_record_data(index.get_next_record_number(), 0, 200);
  index.add_freespace_data(204, 5);
  index.set_end_offset(213);
}

TEST(DatastoreIndexTest, TheIndexFileHasTheDocumentedBytes) {
  index_t index;
  fill_golden(index);
  ClearBuffer written;
  serialize_object_to_array(index, written);
  EXPECT_EQ(bytes(written.GetData(), written.GetData() + written.GetSize()),
            golden_index_object({0x00}));
  EXPECT_TRUE(index.is_consistent(213));

  ClearBuffer attached("abc");
  index.attach_object(&attached);
  serialize_object_to_array(index, written);
  // The index holds only a pointer to the local buffer, so it is detached once the bytes are
  // written.
  index.detach_object();
  // ClearBuffer: tag 89, version 2, size 3, size 3 again, the bytes.
  const bytes golden = golden_index_object({0x59, 0x02, 0x03, 0x03, 'a', 'b', 'c'});
  EXPECT_EQ(bytes(written.GetData(), written.GetData() + written.GetSize()), golden);

  std::unique_ptr<index_t> read;
  // Reads the handwritten bytes, not the ones just written, so a mistake made alike in storing and
  // loading would still show.
  serialize_object_from_array(golden.data(), static_cast<uint32_t>(golden.size()), read);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->is_consistent(213));
  EXPECT_EQ(read->lookup_record_data(2).size, 200u);
  EXPECT_EQ(read->get_last_record_number(), 2u);
  auto object = read->take_attached_object();
  ASSERT_NE(object, nullptr);
  // Must be an ASSERT: the static_cast below is valid only if the object really is a ClearBuffer.
  ASSERT_EQ(object->get_class_tag(), ClearBuffer::kClassTag);
  EXPECT_EQ(*static_cast<ClearBuffer*>(object.get()), attached);
}

// Blocks of one size read back in the order they were written: the best fit after a reload
// is still the newest of equals, and the index written again is the index read.
TEST(DatastoreIndexTest, EqualSizesComeBackInTheOrderTheyWereWritten) {
  index_t index;
  // A record lies between the free blocks, so the slots are [0, 5), [5, 17), [17, 22), [22, 34),
  // [34, 39) and [39, 51), and is_consistent(51) can hold.
  index.add_record_data(index.get_next_record_number(), 0, 1);
  index.add_freespace_data(5, 8);
  index.add_record_data(index.get_next_record_number(), 17, 1);
  index.add_freespace_data(22, 8);
  index.add_record_data(index.get_next_record_number(), 34, 1);
  index.add_freespace_data(39, 8);
  index.set_end_offset(51);
  ClearBuffer written;
  serialize_object_to_array(index, written);
  std::unique_ptr<index_t> read;
  serialize_object_from_array(written.GetData(), written.GetSize(), read);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->is_consistent(51));
  std::vector<uint64_t> before;
  std::vector<uint64_t> after;
  for (const auto& [size, offset] : index.free_by_size()) before.push_back(offset);
  for (const auto& [size, offset] : read->free_by_size()) after.push_back(offset);
  // Newest first, because each add goes in front of its equals. Loading through add_freespace_data
  // would turn the order round to 5, 22, 39.
  EXPECT_EQ(before, (std::vector<uint64_t>{39, 22, 5}));
  EXPECT_EQ(after, before);
  ClearBuffer again;
  serialize_object_to_array(*read, again);
  // Equal bytes on the second write show that loading lost nothing, the order of equal blocks
  // included.
  EXPECT_EQ(again, written);
  uint64_t offset = 0;
  uint32_t block = 0;
  ASSERT_TRUE(read->get_best_fit_freespace_data(8, &offset, &block));
  EXPECT_EQ(offset, 39u);
}

TEST(DatastoreIndexTest, ConsistencyRefusesIndexesThatDoNotDescribeTheFile) {
  // Each change is a lambda without captures, which converts to a plain function pointer. The gap
  // row moves the end and the file size to 300 together, so those two agree while the slots still
  // stop at 213.
  struct row {
    const char* name;
    void (*change)(index_t&);
    uint64_t file_size;
  };
  const row rows[] = {
      {"as built", [](index_t&) {}, 213},
      {"other file size", [](index_t&) {}, 214},
      {"gap", [](index_t& i) { i.set_end_offset(300); }, 300},
      {"overlap", [](index_t& i) { i.add_record_data(3, 100, 1); }, 213},
      {"number above the last",
       [](index_t& i) {
         // An empty record still takes a 4-byte slot, [213, 217), so tiling and file size are
         // right. Only the number is wrong, 9 being above the last number 2.
         i.add_record_data(9, 213, 0);
         i.set_end_offset(217);
       },
       217},
      {"record over the limit",
       [](index_t& i) {
         // One byte more than the largest record allowed. The number is properly allocated and the
         // end is moved to match, which leaves the size as the reason for refusal.
         i.add_record_data(i.get_next_record_number(), 213, 0x4000001);
         i.set_end_offset(213 + 4 + 0x4000001);
       },
       213 + 4 + 0x4000001},
  };
  for (const row& r : rows) {
    // Built anew for each row, so that one row's change does not reach the next.
    index_t index;
    fill_golden(index);
    r.change(index);
    EXPECT_EQ(index.is_consistent(r.file_size), std::string(r.name) == "as built") << r.name;
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
