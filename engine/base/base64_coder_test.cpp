/*
 * Checks the coder against fixed text pairs, malformed inputs and OpenSSL's encoder, and checks
 * how its buffers grow and are reused. Each test runs several operations on one coder, so anything
 * left over from an earlier call would show up in a later comparison.
 */
#include "engine/base/base64_coder.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

// Takes the length from the coder, since decoded data may contain zero bytes. An operation must
// have run first, or the pointer is null.
std::string Decoded(const Base64Coder& coder) {
  return std::string(reinterpret_cast<const char*>(coder.GetDecoded()), coder.GetDecodedLength());
}

// RFC 4648 section 10, plus short inputs.
TEST(Base64CoderTest, PublishedVectorsBothWays) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"abc", "YWJj"},
      {"ab", "YWI="},
      {"a", "YQ=="},
  };
  Base64Coder coder;
  for (const auto& [plain, encoded] : vectors) {
    coder.Encode(plain);
    EXPECT_STREQ(coder.GetEncoded(), encoded);
    EXPECT_EQ(coder.GetEncodedLength(), std::strlen(encoded));
    ASSERT_TRUE(coder.Decode(encoded));
    EXPECT_EQ(Decoded(coder), plain);
  }
}

TEST(Base64CoderTest, DecodeSkipsWhitespaceAndAcceptsUnpaddedTails) {
  // "YQ=" has one of its two padding characters and still decodes. In the last case 0xDA is 'Z'
  // with bit 7 set, and the escape ends at 'm' because that is no hex digit.
  const std::pair<const char*, const char*> cases[] = {
      {"YW Jj", "abc"},   {"Zm9v\r\nYmFy\n", "foobar"}, {"\tYWI=", "ab"},
      {"Zm9vYg", "foob"}, {"Zm9vYmE", "fooba"},         {"YQ=", "a"},
      {"YQ==\n", "a"},    {"\xDAm9v", "foo"},
  };
  Base64Coder coder;
  for (const auto& [encoded, plain] : cases) {
    SCOPED_TRACE(encoded);
    ASSERT_TRUE(coder.Decode(encoded));
    EXPECT_EQ(Decoded(coder), plain);
  }
}

TEST(Base64CoderTest, DecodeRefusesMalformedInput) {
  Base64Coder coder;
  // The inputs cover a foreign byte, a lone last character, padding in the first two places, data
  // after padding, and padding before the last group.
  for (const char* bad : {"Zm9v!", "Z", "Zm9vY", "=Zm9", "Z===", "YQ=j", "YQ==Zm9v", "Zm-v"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(coder.Decode(bad));
    // "Zm9vY" decodes a whole group before it fails, so a zero length shows that those three bytes
    // are dropped.
    EXPECT_EQ(coder.GetDecodedLength(), 0u);
  }
  EXPECT_TRUE(coder.Decode(static_cast<const char*>(nullptr)));
}

TEST(Base64CoderTest, BuffersGrowInPagesAndReadAsText) {
  Base64Coder coder;
  EXPECT_STREQ(coder.GetEncoded(), "");
  const std::vector<uint8_t> input(3000, 0x5A);
  coder.Encode(input.data(), static_cast<uint32_t>(input.size()));
  // Encoding reserves 2 * 3000 = 6000 bytes, which rounds up to two steps of 4096.
  EXPECT_EQ(coder.GetEncodedCapacity(), 8192u);
  EXPECT_EQ(coder.GetEncodedLength(), 4000u);
  EXPECT_EQ(std::strlen(coder.GetEncoded()), 4000u);
  coder.Encode("");
  EXPECT_STREQ(coder.GetEncoded(), "");
  // A shorter operation clears the buffer but does not shrink it.
  EXPECT_EQ(coder.GetEncodedCapacity(), 8192u);
}

TEST(Base64CoderTest, DecodingItsOwnResultWorks) {
  Base64Coder coder;
  coder.Encode("foobar");
  // The argument points into the encoded buffer, which Decode clears before reading its input;
  // without the internal copy it would read zeros. The Encode call below does the same with the
  // decoded buffer.
  ASSERT_TRUE(coder.Decode(coder.GetEncoded()));
  EXPECT_EQ(Decoded(coder), "foobar");
  coder.Encode(coder.GetDecoded(), coder.GetDecodedLength());
  EXPECT_STREQ(coder.GetEncoded(), "Zm9vYmFy");
}

TEST(Base64CoderTest, AgreesWithOpenSslOnRandomInputs) {
  // The fixed seed gives the same inputs on every run, so a failure can be repeated.
  std::mt19937 random(20261214);
  Base64Coder coder;
  for (int round = 0; round < 200; ++round) {
    // Lengths run from 0 to 299, covering empty input and every remainder modulo 3.
    std::vector<uint8_t> input(random() % 300);
    for (auto& byte : input) byte = static_cast<uint8_t>(random());
    // Room for four characters per started group plus the terminator that EVP_EncodeBlock writes
    // but leaves out of its returned length.
    std::vector<unsigned char> expected(4 * (input.size() / 3 + 1) + 1);
    const int length =
        EVP_EncodeBlock(expected.data(), input.data(), static_cast<int>(input.size()));
    coder.Encode(input.data(), static_cast<uint32_t>(input.size()));
    ASSERT_EQ(std::string(coder.GetEncoded()),
              std::string(reinterpret_cast<const char*>(expected.data()), length));
    // Decodes OpenSSL's text rather than the coder's own, which also exercises the overload that
    // takes bytes and a length.
    ASSERT_TRUE(coder.Decode(expected.data(), static_cast<uint32_t>(length)));
    ASSERT_EQ(
        std::vector<uint8_t>(coder.GetDecoded(), coder.GetDecoded() + coder.GetDecodedLength()),
        input);
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
