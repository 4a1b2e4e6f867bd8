// The checksum, search and object sinks, and the object source.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "engine/serialization/engine_object_builder.h"
#include "engine/streams/checksum_output_stream.h"
#include "engine/streams/search_output_stream.h"
#include "engine/streams/serialized_object_streams.h"
#include "engine/streams/testing/stream_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using stream_testing::Bytes;
using stream_testing::RandomBytes;

// Pushes `data` to `sink` in the given chunk sizes, the last one marked last, then the end.
bool Push(OutputStream& sink, const Bytes& data, const std::vector<size_t>& chunks) {
  // An empty chunk list appends nothing and goes straight to SetEndOfData; a refused chunk returns
  // before it.
  size_t at = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (!sink.AppendData(data.data() + at, static_cast<uint32_t>(chunks[i]),
                         i + 1 == chunks.size())) {
      return false;
    }
    at += chunks[i];
  }
  return sink.SetEndOfData();
}

// Adler-32 starts from 1, so no data at all gives 1, the value the "nothing" row expects.
uint32_t Adler(const Bytes& data, size_t n) {
  return static_cast<uint32_t>(adler32(1, data.data(), static_cast<uInt>(n)));
}

// The expected list is a 0, the total size, then a checksum at each full MiB and one for a
// remainder. Each checksum runs from the first byte, not from the previous boundary. Exactly two
// MiB gives two of them, with no extra one for an empty rest. The second chunk of that row covers
// bytes 300000 to 1348576, so the sink has to split it at 1048576.
TEST(OutputSinksTest, ChecksumsPerMebibyte) {
  constexpr size_t kMiB = 1 << 20;
  const Bytes two = RandomBytes(2 * kMiB, 1);
  const Bytes ten = RandomBytes(10, 2);
  const Bytes odd = RandomBytes(kMiB + 5, 3);
  const struct {
    const char* name;
    const Bytes& data;
    std::vector<size_t> chunks;
    std::vector<uint32_t> expected;
  } rows[] = {
      {"two MiB",
       two,
       {300000, kMiB, 2 * kMiB - 300000 - kMiB},
       {0, 2 * kMiB, Adler(two, kMiB), Adler(two, 2 * kMiB)}},
      {"ten bytes", ten, {10}, {0, 10, Adler(ten, 10)}},
      {"a MiB and five", odd, {kMiB + 5}, {0, kMiB + 5, Adler(odd, kMiB), Adler(odd, kMiB + 5)}},
      {"nothing", ten, {}, {0, 0, 1}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The stale sevens outnumber every expected list, so equality shows that the sink replaces the
    // contents instead of adding to them.
    std::vector<uint32_t> checksums = {7, 7, 7, 7, 7, 7};
    ChecksumOutputStream sink(checksums);
    ASSERT_TRUE(Push(sink, r.data, r.chunks));
    EXPECT_EQ(checksums, r.expected);
  }
}

// The rows split the text over two to four chunks. In the last one an empty chunk between "a" and
// "b" must not lose the remembered "a".
TEST(OutputSinksTest, SearchFindsTextsAcrossChunks) {
  auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  const struct {
    const char* text;
    bool match_case;
    std::vector<std::string> chunks;
    bool found;
  } rows[] = {
      {"abc", false, {"...xAB", "Cy..."}, true},
      {"abc", true, {"...xAB", "Cy..."}, false},
      {"abc", true, {"xxab", "c"}, true},
      {"abcd", false, {"a", "b", "c", "D"}, true},
      {"needle", false, {"hay", "stack", "neede"}, false},
      {"needle", false, {"haystack with a NEEDLE in it"}, true},
      {"ab", false, {"a", "", "b"}, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    // Starts true so that the next check proves the constructor clears it.
    bool found = true;
    const std::string text = r.text;
    SearchOutputStream sink(reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<uint32_t>(text.size()), r.match_case, found);
    EXPECT_FALSE(found);
    for (const auto& chunk : r.chunks) {
      const Bytes b = bytes(chunk);
      // No chunk is marked last and the end is never sent, because the result is valid after every
      // append.
      ASSERT_TRUE(sink.AppendData(b.data(), static_cast<uint32_t>(b.size()), false));
    }
    EXPECT_EQ(found, r.found);
  }
}

// ClearBuffer is itself a serializable object, so it serves as the payload. The source cuts the
// bytes at 777 and the sink receives them cut at 1000, which shows that chunk borders carry no
// meaning.
TEST(OutputSinksTest, ObjectsTravelThroughStreamsAndBadBytesStoreNothing) {
  ClearBuffer object;
  const Bytes content = RandomBytes(5000, 4);
  object.Set(content.data(), static_cast<uint32_t>(content.size()));
  SerializedObjectConstructorInputStream source(777, {}, object);
  Bytes serialized;
  ASSERT_TRUE(stream_testing::Drain(source, &serialized));

  std::unique_ptr<vaulder_serialized_object> rebuilt;
  SerializedObjectOutputStream sink(rebuilt, ClearBuffer::kClassTag,
                                    &vaulder_engine_serializer::object_builder);
  ASSERT_TRUE(Push(sink, serialized, {1000, 1000, serialized.size() - 2000}));
  ASSERT_NE(rebuilt, nullptr);
  // The downcast relies on the sink having checked the class tag before it stored the object.
  EXPECT_EQ(*static_cast<ClearBuffer*>(rebuilt.get()), object);

  Bytes damaged = serialized;
  damaged[3] ^= 1;  // the envelope's checksum
  // The "another class" bytes are intact and parse well, so only the tag comparison can reject
  // them. The "empty" row reaches SetEndOfData without any append.
  const struct {
    const char* name;
    Bytes bytes;
    uint32_t tag;
  } rows[] = {
      {"damaged", damaged, ClearBuffer::kClassTag},
      {"another class", serialized, ClearBuffer::kClassTag + 1},
      {"empty", {}, ClearBuffer::kClassTag},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    stream_testing::log_capture log;
    std::unique_ptr<vaulder_serialized_object> none;
    SerializedObjectOutputStream bad(none, r.tag, &vaulder_engine_serializer::object_builder);
    EXPECT_FALSE(
        Push(bad, r.bytes,
             r.bytes.empty() ? std::vector<size_t>{} : std::vector<size_t>{r.bytes.size()}));
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(log.contains("SerializedObjectOutputStream::SetEndOfData: "));
  }
  std::unique_ptr<vaulder_serialized_object> none;
  SerializedObjectOutputStream large(none, ClearBuffer::kClassTag,
                                     &vaulder_engine_serializer::object_builder);
  const Bytes block(1 << 20, 0);
  bool refused = false;
  // The limit of 0x4000000 bytes is 64 MiB: 64 blocks fill it exactly and the 65th is refused, so
  // 70 rounds are enough.
  for (int i = 0; i < 70 && !refused; ++i)
    refused = !large.AppendData(block.data(), 1 << 20, false);
  EXPECT_TRUE(refused);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
