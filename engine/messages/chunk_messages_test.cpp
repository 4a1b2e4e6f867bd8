// Version chunk messages against bytes composed from the format's rules.
#include "engine/messages/chunk_messages.h"

#include <gtest/gtest.h>

#include "engine/messages/message_test_support.h"
#include "engine/secure/serialization_wrappers.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace message_test;

// Each varint(2) is the count of the array after it, and one position in the three arrays
// describes one version: version 3 is asked for 1000 bytes from offset 7000, version 4 for 3000
// bytes from offset 0, which makes 4000 in all.
TEST(ChunkMessagesTest, ADownloadOfTwoVersionsCutToTheBudget) {
  // Versions 3 and 4 miss 1,000 and 5,000 bytes; a budget of 4,000 asks 1,000 and 3,000.
  const auto request = received<msg_cr_download_object_version_chunks>(
      message(68, 11,
              concat({varint(0x1122334455ull), varint(2), int32(3), int32(4), varint(2),
                      varint(7000), varint(0), varint(2), varint(1000), varint(3000)})));
  EXPECT_EQ(request->object_id, 0x1122334455ull);
  EXPECT_EQ(request->version_ids, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(request->offsets, (std::vector<int64_t>{7000, 0}));
  EXPECT_EQ(request->lengths, (std::vector<uint32_t>{1000, 3000}));
  EXPECT_EQ(request->get_requested_size(), 4000u);

  // One byte too few or too many makes a successful answer unfit, because the data is cut at the
  // requested lengths. The failed answer fits with 0 bytes, since its size is not compared.
  const struct {
    uint32_t size;
    bool success;
    bool fits;
  } rows[] = {{4000, true, true}, {3999, true, false}, {4001, true, false}, {0, false, true}};
  for (const auto& row : rows) {
    const auto answer = received<msg_sr_download_object_version_chunks>(
        message(69, 11,
                concat({response(row.success, row.success ? "" : "gone"),
                        clear_buffer(pattern(0, row.size))})));
    EXPECT_EQ(answer->chunk_size(), row.size);
    EXPECT_EQ(answer->fits(*request), row.fits) << row.size;
  }
}

TEST(ChunkMessagesTest, AReceivedAnswerReadsItsChunksWhereTheyLie) {
  // The bytes need a name that outlives the answer: the answer points into them, and a temporary
  // would leave that pointer dangling.
  const bytes golden =
      message(69, 11, concat({response(true, ""), clear_buffer(pattern(5, 3000))}));
  // msg::recv reads in place: the chunks are the received bytes themselves, not a copy.
  const auto received_answer = received<msg_sr_download_object_version_chunks>(golden);
  ASSERT_EQ(received_answer->chunk_size(), 3000u);
  // Both ends of the block must lie within the received bytes. Its end may equal the end of the
  // message, as nothing follows the chunk data.
  EXPECT_GE(received_answer->chunk_bytes(), golden.data());
  EXPECT_LE(received_answer->chunk_bytes() + 3000, golden.data() + golden.size());
  EXPECT_EQ(bytes(received_answer->chunk_bytes(), received_answer->chunk_bytes() + 3000),
            pattern(5, 3000));
  // Read from a private copy that ends with the read, the answer holds its own bytes.
  std::unique_ptr<msg_sr_download_object_version_chunks> copied;
  // This route does not read in place, so the bytes land in chunk_data and chunk_bytes() falls
  // back to it.
  serialize_object_from_array(golden.data(), static_cast<uint32_t>(golden.size()), copied);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->chunk_bytes(), copied->chunk_data.GetData());
  EXPECT_EQ(bytes_of(copied->chunk_data), pattern(5, 3000));
  // Writing takes the held buffer here, as no borrowed pointer is set, and must give the same
  // bytes again.
  EXPECT_EQ(write_object(*copied), golden);
}

TEST(ChunkMessagesTest, AnUploadCarriesTheObjectAndTheChunk) {
  const bytes golden =
      message(66, 12, concat({object_record(1, 0x55, 8122), clear_buffer(pattern(0x20, 300))}));
  // The object is read before the chunk, so a wrong length in the object record would also shift
  // the chunk.
  const auto upload = received<msg_cr_upload_object_version_chunk>(golden);
  ASSERT_NE(upload->object, nullptr);
  EXPECT_EQ(upload->object->get_object_id(), 0x55u);
  EXPECT_EQ(upload->object->get_timestamp(), 8122u);
  // Read in place, like a download answer's chunks.
  ASSERT_EQ(upload->chunk_size(), 300u);
  // The owned buffer stays empty when the bytes are borrowed, so a handler has to go through
  // chunk_bytes() and chunk_size() and not read the member directly.
  EXPECT_EQ(upload->chunk.GetSize(), 0u);
  EXPECT_GE(upload->chunk_bytes(), golden.data());
  EXPECT_LE(upload->chunk_bytes() + 300, golden.data() + golden.size());
  EXPECT_EQ(bytes(upload->chunk_bytes(), upload->chunk_bytes() + 300), pattern(0x20, 300));
}

TEST(ChunkMessagesTest, UploadAnswer) {
  // The two numbers are encoded differently: the timestamp is a varint, while the audit time goes
  // through bufferize_time.
  const auto answer = received<msg_sr_upload_object_version_chunk>(
      message(67, 12, concat({response(true, ""), varint(8123), time8(1700000042)})));
  EXPECT_EQ(answer->object_timestamp, 8123);
  EXPECT_EQ(answer->audit_time, 1700000042);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
