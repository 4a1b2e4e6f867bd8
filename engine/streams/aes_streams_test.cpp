// The version chunk format on the engine library: OpenSSL and zlib check and open what our
// stages make, our reconstructor opens what the test composes with them, and the chunking and
// padding cases.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/streams/aes_constructor_output_stream.h"
#include "engine/streams/aes_reconstructor_input_stream.h"
#include "engine/streams/testing/openssl_oracle.h"
#include "engine/streams/testing/stream_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using stream_testing::Bytes;
using stream_testing::collecting_sink;
using stream_testing::RandomBytes;
using stream_testing::sym_ref;

class AesStreamsTest : public stream_testing::crypto_fixture {
 protected:
  // The pad length and inner metadata in a metadata block's package.
  Bytes Unwrapped(const sym_ref& key, const Bytes& metadata, uint32_t digest) {
    ClearBuffer plain;
    EXPECT_TRUE(manager_.unwrap_package(key, 0, metadata.data() + 2 + digest,
                                        static_cast<uint32_t>(metadata.size() - 2 - digest),
                                        plain));
    return stream_testing::Of(plain);
  }
  // A metadata block composed from its parts: type 0, version 0, HMAC, package.
  Bytes Metadata(const sym_ref& key, const Bytes& hmac, const Bytes& plain) {
    ClearBuffer package;
    manager_.wrap_package(key, true, true, 0, plain.data(), static_cast<uint32_t>(plain.size()),
                          package);
    Bytes metadata = {0, 0};
    metadata.insert(metadata.end(), hmac.begin(), hmac.end());
    const Bytes p = stream_testing::Of(package);
    metadata.insert(metadata.end(), p.begin(), p.end());
    return metadata;
  }
  bool Reconstruct(const sym_ref& key, const ClearBuffer& iv, const Bytes& stream,
                   const Bytes& metadata, uint32_t chunk, Bytes& out) {
    const ClearBuffer block = stream_testing::Buffer(metadata);
    AesReconstructorInputStream reader(chunk, {}, nullptr, &block,
                                       stream_testing::Memory(stream, chunk), manager_, key, iv);
    out.clear();
    return stream_testing::Drain(reader, &out);
  }
};

// Text-like bytes that compress, with random stretches that do not.
Bytes Document(size_t n, uint64_t seed) {
  Bytes out = RandomBytes(n, seed);
  static const char kText[] = "the quick brown fox jumps over the lazy dog; ";
  for (size_t i = 0; i < n; ++i) {
    if ((i / 4096) % 3 != 0) out[i] = static_cast<uint8_t>(kText[i % (sizeof kText - 1)]);
  }
  return out;
}

TEST_F(AesStreamsTest, OpenSslChecksDecryptsAndInflatesOurStream) {
  Bytes key_bytes;
  const sym_ref key = KnownKey(0, key_bytes);
  const ClearBuffer iv = Iv();
  const Bytes data = Document(600000, 1);
  const auto stored =
      stream_testing::Construct(manager_, key, iv, stream_testing::Memory(data, 1000), 65536);
  ASSERT_GT(stored.chunks.size(), 2u);
  for (size_t i = 0; i + 1 < stored.chunks.size(); ++i) EXPECT_EQ(stored.chunks[i], 65536u);
  EXPECT_EQ(stored.chunks.back() % 16, 0u);

  ASSERT_GT(stored.metadata.size(), 34u);
  EXPECT_EQ(Bytes(stored.metadata.begin(), stored.metadata.begin() + 2), (Bytes{0, 0}));
  const Bytes mac = stream_testing::HmacSha256(key_bytes, stored.bytes);
  EXPECT_EQ(Bytes(stored.metadata.begin() + 2, stored.metadata.begin() + 34), mac);
  EXPECT_EQ(stored.hmac, mac);

  const Bytes plain = stream_testing::Cbc(false, key_bytes, stream_testing::Of(iv), stored.bytes);
  size_t consumed = 0;
  EXPECT_EQ(stream_testing::Inflate(plain, consumed), data);
  const size_t pad = plain.size() - consumed;
  EXPECT_LE(pad, 15u);
  EXPECT_EQ(Unwrapped(key, stored.metadata, 32), Bytes{static_cast<uint8_t>(pad)});
}

// Bytes that do not shrink (encrypted content) switch the rest of the stream to stored
// blocks after the first chunk that did not shrink: zlib and OpenSSL still open it, and so
// does our reconstructor; what comes after the switch is stored, not deflated. A stream that
// keeps shrinking stays deflated throughout.
TEST_F(AesStreamsTest, BytesThatDoNotShrinkAreStoredAndStillOpen) {
  Bytes key_bytes;
  const sym_ref key = KnownKey(0, key_bytes);
  const ClearBuffer iv = Iv();
  struct shape {
    Bytes data;
    bool stored_after_switch;
  };
  Bytes random_then_text = RandomBytes(300000, 5);
  const Bytes text = Document(300000, 6);
  for (size_t i = 0; i < text.size(); ++i) {
    if ((i / 4096) % 3 != 0) random_then_text.push_back(text[i]);
  }
  const shape shapes[] = {{random_then_text, true}, {Document(600000, 7), false}};
  for (const shape& c : shapes) {
    const auto stored =
        stream_testing::Construct(manager_, key, iv, stream_testing::Memory(c.data, 4096), 65536);
    const Bytes plain = stream_testing::Cbc(false, key_bytes, stream_testing::Of(iv), stored.bytes);
    size_t consumed = 0;
    EXPECT_EQ(stream_testing::Inflate(plain, consumed), c.data);
    if (c.stored_after_switch) {
      EXPECT_GT(stored.bytes.size(), c.data.size());
    } else {
      EXPECT_LT(stored.bytes.size(), c.data.size() / 2);
    }
    Bytes out;
    ASSERT_TRUE(Reconstruct(key, iv, stored.bytes, stored.metadata, 65536, out));
    EXPECT_EQ(out, c.data);
  }
}

// A stream whose first 16 KiB do not shrink is written as stored blocks from its first block
// on, one whose first bytes shrink is deflated; either way its bytes are the same whatever
// the chunk sizes it is built with (a resumed upload may use other ones), and it opens.
TEST_F(AesStreamsTest, TheFirstBytesChooseStoredBlocksTheSameAtEveryChunkSize) {
  Bytes key_bytes;
  const sym_ref key = KnownKey(0, key_bytes);
  const ClearBuffer iv = Iv();
  Bytes random_then_text = RandomBytes(20000, 8);
  const Bytes text = Document(100000, 9);
  random_then_text.insert(random_then_text.end(), text.begin(), text.end());
  const struct {
    Bytes data;
    bool stored;
  } shapes[] = {{RandomBytes(300000, 8), true},
                {Document(300000, 9), false},
                {random_then_text, true},
                {RandomBytes(16383, 10), false}};
  for (const auto& c : shapes) {
    Bytes first;
    for (const auto& [source_chunk, chunk] :
         {std::pair<uint32_t, uint32_t>{65536, 65536}, {4096, 16384}, {24576, 24576}}) {
      SCOPED_TRACE(chunk);
      const auto stored = stream_testing::Construct(
          manager_, key, iv, stream_testing::Memory(c.data, source_chunk), chunk);
      // All but the last block, whose pad bytes are random.
      ASSERT_GT(stored.bytes.size(), 16u);
      const Bytes fixed(stored.bytes.begin(), stored.bytes.end() - 16);
      if (first.empty()) first = fixed;
      EXPECT_EQ(fixed, first);
      const Bytes plain =
          stream_testing::Cbc(false, key_bytes, stream_testing::Of(iv), stored.bytes);
      ASSERT_GT(plain.size(), 3u);
      // The header's level bits: 0 (fastest) for stored blocks, 2 (default) for deflate.
      EXPECT_EQ(plain[1] == 0x01, c.stored);
      size_t consumed = 0;
      EXPECT_EQ(stream_testing::Inflate(plain, consumed), c.data);
      Bytes out;
      ASSERT_TRUE(Reconstruct(key, iv, stored.bytes, stored.metadata, 65536, out));
      EXPECT_EQ(out, c.data);
    }
  }
}

// Stored data gives a chunk at every step that has a source chunk of its size to take: the
// upload driver lets uploads take turns by steps, and an empty step would give the other
// upload two chunks in a row.
TEST_F(AesStreamsTest, StoredDataGivesAChunkAtEveryStep) {
  const sym_ref key = Key(0);
  const ClearBuffer iv = Iv();
  for (const uint32_t chunk : {4096u, 16384u, 262144u}) {
    SCOPED_TRACE(chunk);
    AesConstructorInputStream stream(
        chunk, {}, nullptr, stream_testing::Memory(RandomBytes(6 * chunk + 100, 12), chunk),
        manager_, key, iv);
    int steps = 0;
    int chunks = 0;
    while (!stream.IsEndOfData() && steps < 100) {
      ASSERT_TRUE(stream.ProcessNextChunk());
      ++steps;
      if (stream.IsChunkReady()) {
        ++chunks;
        stream.InvalidateChunk();
      }
    }
    // Seven chunks; the steps that gather the 16 KiB sample before the first; the step that
    // takes the last 100 bytes (the source tells its end at the next one) and the step that
    // ends the stream.
    const int gathering = static_cast<int>(vaulder::version_chunk_encryptor::kProbeBytes / chunk);
    EXPECT_EQ(chunks, 7);
    EXPECT_EQ(steps, 7 + std::max(gathering - 1, 0) + 2);
  }
}

TEST_F(AesStreamsTest, OursOpensAStreamComposedWithOpenSslAtAnyChunkSize) {
  Bytes key_bytes;
  const sym_ref key = KnownKey(0, key_bytes);
  const ClearBuffer iv = Iv();
  const Bytes data = Document(200000, 2);
  Bytes padded = stream_testing::Deflate(data);
  const uint8_t pad = static_cast<uint8_t>((16 - padded.size() % 16) % 16);
  const Bytes random = RandomBytes(pad, 3);
  padded.insert(padded.end(), random.begin(), random.end());
  const Bytes stream = stream_testing::Cbc(true, key_bytes, stream_testing::Of(iv), padded);
  const Bytes inner = {2, 0, 5, 0, 'a', 0};
  Bytes plain = {pad};
  plain.insert(plain.end(), inner.begin(), inner.end());
  const Bytes metadata = Metadata(key, stream_testing::HmacSha256(key_bytes, stream), plain);
  for (const uint32_t chunk : {16u, 4112u, 65536u}) {
    SCOPED_TRACE(chunk);
    auto record = std::make_shared<collecting_sink::record>();
    const ClearBuffer block = stream_testing::Buffer(metadata);
    AesReconstructorInputStream reader(chunk, {},
                                       stream_testing::Sinks({new collecting_sink(record)}), &block,
                                       stream_testing::Memory(stream, chunk), manager_, key, iv);
    ASSERT_TRUE(stream_testing::Drain(reader));
    EXPECT_EQ(record->data, data);
    EXPECT_EQ(record->metadata, inner);  // sinks receive the inner metadata
    EXPECT_TRUE(record->ended);
    EXPECT_TRUE(record->last_flags.back());
  }
}

TEST_F(AesStreamsTest, ChunksAndPadding) {
  const sym_ref key = Key(1);
  const ClearBuffer iv = Iv();
  // An empty source: the zlib stream of nothing, padded into one 16-byte chunk.
  const auto empty =
      stream_testing::Construct(manager_, key, iv, stream_testing::Memory({}, 64), 64);
  EXPECT_EQ(empty.chunks, std::vector<uint32_t>{16});
  EXPECT_EQ(Unwrapped(key, empty.metadata, 48).size(), 1u);
  Bytes out;
  ASSERT_TRUE(Reconstruct(key, iv, empty.bytes, empty.metadata, 32, out));
  EXPECT_TRUE(out.empty());

  // Random data of a length whose zlib stream is exactly 600,000 or 600,001 bytes long: the
  // first fills three chunks with no pad, the second needs 15 pad bytes.
  const struct {
    uint64_t compressed;
    std::vector<uint32_t> chunks;
    uint8_t pad;
  } rows[] = {{600000, {262144, 262144, 75712}, 0}, {600001, {262144, 262144, 75728}, 15}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.compressed);
    size_t n = r.compressed - 200;
    stream_testing::stored_stream stored;
    for (int attempt = 0; attempt < 40; ++attempt) {
      stored = stream_testing::Construct(manager_, key, iv,
                                         stream_testing::Memory(RandomBytes(n, 4), 65536), 262144);
      const uint64_t compressed = stored.bytes.size() - Unwrapped(key, stored.metadata, 48)[0];
      if (compressed == r.compressed) break;
      // A stored stream grows with its input byte for byte; a deflated one nearly so.
      n = compressed < r.compressed ? n + std::max<uint64_t>(1, (r.compressed - compressed) / 2)
                                    : n - (compressed - r.compressed);
    }
    EXPECT_EQ(stored.chunks, r.chunks);
    EXPECT_EQ(Unwrapped(key, stored.metadata, 48), Bytes{r.pad});
  }
}

TEST_F(AesStreamsTest, AStageWaitingForInputPullsAsPending) {
  // Repetitive data: many source chunks deflate into less than one output chunk.
  const Bytes data(300000, 'a');
  AesConstructorInputStream stage(65536, {}, nullptr, stream_testing::Memory(data, 65536), manager_,
                                  Key(0), Iv());
  EXPECT_EQ(vaulder::PullChunk(stage, false), vaulder::kPullPending);
  EXPECT_EQ(vaulder::PullChunk(stage, false), vaulder::kPullPending);
  EXPECT_EQ(vaulder::PullChunk(stage, true), vaulder::kPullReady);
  EXPECT_TRUE(stage.IsLastChunk());
  EXPECT_EQ(vaulder::PullChunk(stage, true), vaulder::kPullEnd);
}

TEST_F(AesStreamsTest, PushedDataMakesTheSameFormat) {
  Bytes key_bytes;
  const sym_ref key = KnownKey(0, key_bytes);
  const ClearBuffer iv = Iv();
  const Bytes data = Document(100000, 5);
  const Bytes inner = {2, 0, 1, 0, 'x', 0};
  const struct {
    const char* name;
    std::vector<uint32_t> chunks;  // pushed, the last one marked last
  } rows[] = {{"nothing pushed", {}}, {"one chunk", {100000}}, {"chunks", {32768, 32768, 34464}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto record = std::make_shared<collecting_sink::record>();
    AesConstructorOutputStream sink(std::make_unique<collecting_sink>(record), manager_, key, iv);
    sink.SetMetadata(inner.data(), static_cast<uint32_t>(inner.size()));
    size_t at = 0;
    for (size_t i = 0; i < r.chunks.size(); ++i) {
      ASSERT_TRUE(sink.AppendData(data.data() + at, r.chunks[i], i + 1 == r.chunks.size()));
      at += r.chunks[i];
    }
    ASSERT_TRUE(sink.SetEndOfData());
    EXPECT_TRUE(record->ended);
    for (uint32_t size : record->chunks) EXPECT_EQ(size % 16, 0u);
    if (r.chunks.empty()) EXPECT_EQ(record->chunks, std::vector<uint32_t>{16});
    EXPECT_TRUE(record->last_flags.back());

    EXPECT_EQ(Bytes(record->metadata.begin() + 2, record->metadata.begin() + 34),
              stream_testing::HmacSha256(key_bytes, record->data));
    const Bytes plain = stream_testing::Cbc(false, key_bytes, stream_testing::Of(iv), record->data);
    size_t consumed = 0;
    EXPECT_EQ(stream_testing::Inflate(plain, consumed), Bytes(data.begin(), data.begin() + at));
    Bytes expected_plain = {static_cast<uint8_t>(plain.size() - consumed)};
    expected_plain.insert(expected_plain.end(), inner.begin(), inner.end());
    EXPECT_EQ(Unwrapped(key, record->metadata, 32), expected_plain);
    Bytes rebuilt;
    ASSERT_TRUE(Reconstruct(key, iv, record->data, record->metadata, 4096, rebuilt));
    EXPECT_EQ(rebuilt, Bytes(data.begin(), data.begin() + at));
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
