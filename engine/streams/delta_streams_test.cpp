// Delta stages over stored versions: round trips for the edits versions see, the window
// reads, the stage metadata, and uploads that encode the same bytes after any history.
#include <gtest/gtest.h>

#include "engine/streams/delta/testing/delta_test_support.h"
#include "engine/streams/delta_stage_metadata.h"
#include "engine/streams/testing/delta_chain_fixture.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using delta_testing::edit;
using stream_testing::Bytes;
using stream_testing::RandomBytes;

class DeltaStreamsTest : public stream_testing::delta_chain_fixture {};

TEST_F(DeltaStreamsTest, VersionsRoundTripThroughStoredDeltas) {
  const Bytes base = RandomBytes(300000, 1);
  // History 0 keeps no base bytes between windows, while 3 holds more than a 1000-byte version
  // ever needs. A minimum match of 4 is the lowest the constructor accepts. The empty version has
  // no windows, so its rebuild goes straight to the end checks.
  const struct {
    const char* name;
    Bytes next;
    uint32_t window;
    uint8_t history;
    uint8_t minimum_match;
  } rows[] = {
      {"identical", base, 65536, 1, 5},
      {"insert", delta_testing::Edited(base, edit::kInsert, 2), 65536, 1, 5},
      {"delete", delta_testing::Edited(base, edit::kDelete, 3), 32768, 2, 4},
      {"substitute", delta_testing::Edited(base, edit::kSubstitute, 4), 32768, 0, 8},
      {"longer than the base", delta_testing::Edited(base, edit::kAppend, 5), 65536, 1, 5},
      {"shorter than a window", Bytes(base.begin(), base.begin() + 1000), 65536, 3, 5},
      {"unrelated", delta_testing::Edited(base, edit::kUnrelated, 6), 65536, 1, 5},
      {"empty", {}, 65536, 1, 5},
  };
  const auto previous = Store(base);
  // All rows share one computor, so state left over from one version would show as a wrong rebuild
  // of a later one.
  DeltaComputor computor;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto delta = StoreDelta(previous, r.next, r.window, r.history, r.minimum_match, computor);
    auto rebuild = Rebuild(previous, delta);
    Bytes out;
    ASSERT_TRUE(stream_testing::Drain(*rebuild, &out));
    EXPECT_EQ(out, r.next);
  }
}

TEST_F(DeltaStreamsTest, StageMetadataAndWindows) {
  const Bytes base = RandomBytes(300000, 7);
  const auto previous = Store(base);
  DeltaComputor computor;
  const Bytes inner = {2, 0, 3, 0, 'f', 0};
  const struct {
    const char* name;
    Bytes next;
    uint64_t windows;
  } rows[] = {
      {"identical", base, 5},
      {"empty", {}, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto upload = DeltaUpload(previous, r.next, 65536, 1, 5, computor, inner);
    Bytes encoded;
    ASSERT_TRUE(stream_testing::Drain(*upload, &encoded));
    // Each window of an identical version is one COPY: a code with the size after it (the
    // windows are longer than m + 14), no data.
    size_t windows = 0;
    // The header length covers the whole encoded window, so adding it leads to the next one; the
    // loop also shows that the windows follow each other without a gap.
    for (size_t at = 0; at < encoded.size(); ++windows) {
      const auto header = delta_testing::ReadWindowHeader(encoded, at);
      EXPECT_EQ(header.data_length, 0u);
      // One code byte and the size in base 128: sizes below 16384 take two bytes, larger ones up
      // to the window size three.
      EXPECT_EQ(header.code_length, header.target_size < 16384 ? 3u : 4u);
      at += header.length;
    }
    EXPECT_EQ(windows, r.windows);
    vaulder::delta_stage_parameters parameters;
    uint32_t inner_offset = 0;
    const char* reason = nullptr;
    // The upload has been drained above, as the metadata can be asked for only after the source
    // has ended.
    ASSERT_TRUE(vaulder::ParseDeltaStageMetadata(upload->GetMetadata(), upload->GetMetadataSize(),
                                                 parameters, inner_offset, reason));
    EXPECT_EQ(parameters.history, 1);
    EXPECT_EQ(parameters.total_size, r.next.size());
    EXPECT_EQ(parameters.window_size, 65536u);
    EXPECT_EQ(parameters.window_count, r.windows);
    // The inner metadata must come back unchanged, also when the version itself is empty.
    EXPECT_EQ(Bytes(upload->GetMetadata() + inner_offset,
                    upload->GetMetadata() + upload->GetMetadataSize()),
              inner);
  }
}

TEST_F(DeltaStreamsTest, BaseIsReadAHalfWindowAheadThenAWindowAtATime) {
  const Bytes base = RandomBytes(600000, 8);
  const Bytes next = RandomBytes(400000, 9);
  // The raw pointer is kept to watch how far the base is read. The upload takes ownership below,
  // so it is good only while the upload lives.
  auto* previous = stream_testing::Memory(base, kChunk).release();
  DeltaComputor computor;
  DeltaConstructorInputStream upload(kChunk, {}, nullptr, 131072,
                                     std::unique_ptr<InputStream>(previous),
                                     stream_testing::Memory(next, kChunk), computor, 1, 5);
  // The constructor has replaced the chunk size that the base was made with by half of the window
  // of 131072.
  EXPECT_EQ(previous->GetNominalChunkSize(), 65536u);
  // The first read is a window and a half, 131072 + 65536 = 196608, and each later one adds
  // 131072. The 400000 new bytes need four windows, as three cover only 393216.
  const uint64_t expected[] = {196608, 327680, 458752, 589824};
  size_t window = 0;
  uint64_t read = 0;
  // Stopping after the fourth window leaves out the remaining 10176 bytes of the base, which are
  // read only to verify it and have no entry in the list.
  while (!upload.IsEndOfData() && window < 4) {
    ASSERT_TRUE(upload.ProcessNextChunk());
    // Calls that only hand out encoded bytes do not move the base, so just the changes are
    // compared.
    if (previous->GetProcessedTotal() != read) {
      read = previous->GetProcessedTotal();
      EXPECT_EQ(read, expected[window++]);
    }
  }
  EXPECT_EQ(window, 4u);
}

TEST_F(DeltaStreamsTest, AnUploadEncodesTheSameAfterAnyHistory) {
  // A resumed upload builds its chain again and checks the chunks the server holds against
  // it: every chunk but the last (whose pad bytes are random) must come out the same.
  const Bytes base = delta_testing::LowEntropy(400000, 10, 16);
  const Bytes next = delta_testing::Edited(base, edit::kSubstitute, 11);
  const auto previous = Store(base);
  DeltaComputor fresh;
  const auto first = StoreDelta(previous, next, 65536, 1, 5, fresh);
  DeltaComputor used;
  // Gives the second computor a past with other data, a larger window, more history and a shorter
  // minimum match. Only its state matters here, so the stored result is dropped.
  StoreDelta(Store(RandomBytes(900000, 12)), RandomBytes(700000, 13), 262144, 2, 4, used);
  const auto second = StoreDelta(previous, next, 65536, 1, 5, used);
  // Equal chunk sizes are required first, since the cut below is worked out from the first upload
  // and used on both.
  ASSERT_EQ(first.chunks, second.chunks);
  // Everything before the last chunk is compared.
  const size_t held = first.bytes.size() - first.chunks.back();
  EXPECT_EQ(Bytes(first.bytes.begin(), first.bytes.begin() + held),
            Bytes(second.bytes.begin(), second.bytes.begin() + held));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
