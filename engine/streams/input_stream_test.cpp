// The pull model: distribution to the sinks, the pull helpers and chunk bookkeeping, on the
// memory source.
#include "engine/streams/input_stream.h"

#include <gtest/gtest.h>

#include "engine/streams/memory_constructor_input_stream.h"
#include "engine/streams/testing/stream_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using stream_testing::Bytes;
using stream_testing::collecting_sink;
using stream_testing::RandomBytes;

// The source copies the block, so a temporary such as Bytes(10, 7) may die as soon as this
// returns. Without `sinks` the stream gets a null output array.
std::unique_ptr<MemoryConstructorInputStream> Memory(
    const Bytes& block, uint32_t chunk, std::unique_ptr<OutputStreamArray> sinks = {}) {
  return std::make_unique<MemoryConstructorInputStream>(chunk, vaulder::stream_identity{},
                                                        std::move(sinks), block.data(),
                                                        static_cast<uint32_t>(block.size()));
}

// Five bytes in chunks of 2 put the source at positions 0, 2 and 4, and a fourth step at 5 only
// reports the end. The last flag therefore arrives with the one-byte chunk, before the sink is
// told of the end.
TEST(InputStreamTest, MemorySourceHandsOutWholeChunksThenTheRest) {
  auto record = std::make_shared<collecting_sink::record>();
  const Bytes block = {1, 2, 3, 4, 5};
  auto stream = Memory(block, 2, stream_testing::Sinks({new collecting_sink(record)}));
  std::vector<uint32_t> sizes;
  ASSERT_TRUE(stream_testing::Drain(*stream, nullptr, &sizes));
  EXPECT_EQ(sizes, (std::vector<uint32_t>{2, 2, 1}));
  EXPECT_EQ(record->data, block);
  EXPECT_EQ(record->last_flags, (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(record->ended);
  EXPECT_EQ(stream->GetProgress(), 1.0);
}

// Offset and progress both name the start of the current chunk. After three steps 786432 bytes are
// processed, less the chunk's 262144 gives 524288, half of the block. The fourth chunk still reads
// 0.75; only the fifth step, which finds the end, gives 1.
TEST(InputStreamTest, ChunkOffsetsAndProgressFollowTheDistributedChunks) {
  const Bytes block = RandomBytes(4 * 262144, 1);
  auto stream = Memory(block, 262144);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(stream->ProcessNextChunk());
  EXPECT_EQ(stream->GetChunkOffset(), 524288u);
  EXPECT_EQ(stream->GetProgress(), 0.5);
  ASSERT_TRUE(stream->ProcessNextChunk());
  EXPECT_EQ(stream->GetProgress(), 0.75);
  ASSERT_TRUE(stream->ProcessNextChunk());
  EXPECT_TRUE(stream->IsEndOfData());
  EXPECT_EQ(stream->GetProgress(), 1.0);
}

// The first sink takes one chunk and refuses the second, so both sinks end up holding just the
// first.
TEST(InputStreamTest, AFailingSinkStopsTheDistributionWithItsText) {
  auto first = std::make_shared<collecting_sink::record>();
  auto second = std::make_shared<collecting_sink::record>();
  auto stream =
      Memory(Bytes(10, 7), 4,
             stream_testing::Sinks({new collecting_sink(first, 1), new collecting_sink(second)}));
  ASSERT_TRUE(stream->ProcessNextChunk());
  EXPECT_FALSE(stream->ProcessNextChunk());
  EXPECT_EQ(stream->GetErrorText(), "sink refused");
  EXPECT_EQ(first->chunks.size(), 1u);
  EXPECT_EQ(second->chunks.size(), 1u);  // the refused chunk never reached the later sink
}

// The memory source advances only once the processed total is nonzero, so without this count a
// stream with no sinks would hand out its first chunk forever.
TEST(InputStreamTest, WithoutSinksDistributingStillCounts) {
  auto stream = Memory(Bytes(10, 7), 4);
  ASSERT_TRUE(stream->ProcessNextChunk());
  EXPECT_EQ(stream->GetProcessedTotal(), 4u);
}

// `got` starts at 99 to show that even a request for 0 bytes resets it. The 10-byte block then
// gives 4 + 4 for the first request and 2 before the end for the second, which answers 0 but still
// delivers those 2 bytes. PullChunk at the end must answer without another step, since the source
// treats one as fatal.
TEST(InputStreamTest, UnbufferedReadsStopAtTheEnd) {
  const Bytes block = RandomBytes(10, 2);
  uint8_t buffer[16] = {};
  uint64_t got = 99;
  auto empty_ask = Memory(block, 4);
  EXPECT_EQ(vaulder::GetUnbufferedStreamData(*empty_ask, buffer, 0, got), 1);
  EXPECT_EQ(got, 0u);
  auto stream = Memory(block, 4);
  EXPECT_EQ(vaulder::GetUnbufferedStreamData(*stream, buffer, 8, got), 1);
  EXPECT_EQ(got, 8u);
  EXPECT_EQ(vaulder::GetUnbufferedStreamData(*stream, buffer + 8, 8, got), 0);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(Bytes(buffer, buffer + 10), block);
  EXPECT_EQ(vaulder::PullChunk(*stream, false), vaulder::kPullEnd);
}

// Each death statement runs in a child process, so `attached` and `buffer` stay usable here. The
// cases are a length of 6 with chunks of 4, invalidating before any step, and a second output
// array where the first, though empty, already counts as attached.
TEST(InputStreamTest, MisuseIsABrokenInvariant) {
  uint8_t buffer[8];
  uint64_t got = 0;
  EXPECT_EXIT((void)vaulder::GetUnbufferedStreamData(*Memory(Bytes(10, 1), 4), buffer, 6, got),
              ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(Memory(Bytes(10, 1), 4)->InvalidateChunk(), ::testing::ExitedWithCode(255), "");
  auto attached = Memory(Bytes(10, 1), 4, std::make_unique<OutputStreamArray>());
  EXPECT_EXIT(attached->SetOutputStreams(std::make_unique<OutputStreamArray>()),
              ::testing::ExitedWithCode(255), "");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
