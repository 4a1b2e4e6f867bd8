// The stored-block zlib writer against zlib's inflate: the stream inflates to its input, its
// blocks hold 65,535 input bytes but the last, and its bytes are the same however the input
// and the output room are cut.
#include "engine/streams/stored_zlib_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/streams/testing/openssl_oracle.h"
#include "engine/streams/testing/test_bytes.h"

namespace vaulder {
namespace {

using stream_testing::Bytes;

// The whole stream, the input handed over in pieces of `in` bytes and the output taken in
// pieces of `out` bytes.
Bytes Write(const Bytes& data, size_t in, size_t out) {
  stored_zlib_writer writer;
  z_stream stream{};
  Bytes result;
  Bytes room(out);
  size_t given = 0;
  for (int result_code = Z_OK; result_code != Z_STREAM_END;) {
    if (stream.avail_in == 0 && given < data.size()) {
      const size_t n = std::min(in, data.size() - given);
      stream.next_in = const_cast<Bytef*>(data.data() + given);
      stream.avail_in = static_cast<uInt>(n);
      given += n;
    }
    stream.next_out = room.data();
    stream.avail_out = static_cast<uInt>(room.size());
    result_code = writer.Write(stream, given == data.size() ? Z_FINISH : Z_NO_FLUSH);
    EXPECT_TRUE(result_code == Z_OK || result_code == Z_STREAM_END);
    result.insert(result.end(), room.begin(), room.end() - stream.avail_out);
  }
  EXPECT_EQ(stream.total_in, data.size());
  EXPECT_EQ(stream.total_out, result.size());
  return result;
}

TEST(StoredZlibWriterTest, InflatesToItsInputWhateverTheCuts) {
  constexpr size_t kBlock = stored_zlib_writer::kBlockBytes;
  for (const size_t size : {size_t{0}, size_t{1}, kBlock - 1, kBlock, kBlock + 1, size_t{200000}}) {
    SCOPED_TRACE(size);
    const Bytes data = stream_testing::RandomBytes(size, 11);
    const Bytes whole = Write(data, data.size() + 1, 1 << 20);
    // Header, one 5-byte header per full block and the last (maybe empty) one, the bytes, the
    // check.
    EXPECT_EQ(whole.size(), 2 + 5 * (size / kBlock + 1) + size + 4);
    size_t consumed = 0;
    EXPECT_EQ(stream_testing::Inflate(whole, consumed), data);
    EXPECT_EQ(consumed, whole.size());
    for (const auto& [in, out] : {std::pair<size_t, size_t>{1, 7}, {4096, 16384}, {70000, 3}}) {
      EXPECT_EQ(Write(data, in, out), whole) << in << " " << out;
    }
  }
}

}  // namespace
}  // namespace vaulder
