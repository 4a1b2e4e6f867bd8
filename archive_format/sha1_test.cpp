// SHA-1 against FIPS 180-1's examples, HMAC-SHA1 against RFC 2202's test cases, and both
// against OpenSSL where the archive uses them in ways the published vectors do not reach
// (split updates, the 16-byte keys, the re-hash of a digest).
#include "archive_format/sha1.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive_format/testing/reference_archive.h"

namespace vaulder::archive {
namespace {
namespace VAULDER_UNITY_ID {

std::vector<uint8_t> hex(const std::string& text) { return archive_testing::from_hex(text); }

// Runs `body` on the portable compression and, where the processor has them, on the SHA
// extensions; the choice is restored afterwards.
template <class Body>
void on_each_implementation(Body body) {
  // The portable code runs first, so it is tested on each machine. Without the extensions the
  // second pass prints a line and is skipped, which leaves the test passing rather than failing.
  for (const bool extensions : {false, true}) {
    if (extensions && !sha1_cpu_instructions_available()) {
      std::printf("no SHA extensions: portable compression only\n");
      continue;
    }
    // Both passes run the same assertions, so a failure message needs this trace to tell which
    // compression produced it.
    SCOPED_TRACE(extensions ? "SHA extensions" : "portable");
    sha1_use_cpu_instructions(extensions);
    body();
  }
  // Asks for the extensions instead of saving the earlier choice; without processor support the
  // request leaves the portable code in use. An ASSERT that fails inside a lambda body returns
  // from that lambda alone, so this line still runs afterwards.
  sha1_use_cpu_instructions(true);
}

std::vector<uint8_t> bytes_of(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> sha1(const std::vector<uint8_t>& data) {
  // A fresh context for each message, because sha1_final zeroes the one it is given.
  sha1_context context;
  sha1_init(&context);
  sha1_update(&context, data.data(), data.size());
  std::vector<uint8_t> digest(20);
  sha1_final(&context, digest.data());
  return digest;
}

std::vector<uint8_t> hmac(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data) {
  hmac_sha1_context context;
  hmac_sha1_init(&context, key.data(), key.size());
  hmac_sha1_update(&context, data.data(), data.size());
  std::vector<uint8_t> mac(20);
  hmac_sha1_final(&context, mac.data());
  return mac;
}

TEST(Sha1Test, Fips180_1Examples) {
  on_each_implementation([&] {
    // The three messages differ in how they end. "abc" and its padding fit one block. The next has
    // 56 bytes, and 56 + 1 + 8 = 65 exceeds 64, so the padding spills into a second block. One
    // million bytes are exactly 15625 blocks, so the padding forms a block of its own.
    EXPECT_EQ(sha1(bytes_of("abc")), hex("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    EXPECT_EQ(sha1(bytes_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              hex("84983E441C3BD26EBAAE4AA1F95129E5E54670F1"));
    EXPECT_EQ(sha1(std::vector<uint8_t>(1000000, 'a')),
              hex("34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"));
  });
}

TEST(Sha1Test, SplitUpdatesAndEveryLengthMatchOpenSsl) {
  on_each_implementation([&] {
    std::vector<uint8_t> data(300);
    RAND_bytes(data.data(), static_cast<int>(data.size()));
    // Lengths 0 to 300 cover each possible fill of the last block several times over, including
    // the step from 55 to 56 bytes where the padding starts to need another block.
    for (std::size_t size = 0; size <= data.size(); ++size) {
      // Split 0 makes the first update empty, which must leave the state unchanged. The others
      // mostly stop inside a block: for size 200 they are 66 and 100, and 66 leaves 2 bytes
      // buffered for the second update to complete.
      for (std::size_t split : {std::size_t{0}, size / 3, size / 2}) {
        sha1_context context;
        sha1_init(&context);
        sha1_update(&context, data.data(), split);
        sha1_update(&context, data.data() + split, size - split);
        uint8_t ours[20];
        sha1_final(&context, ours);
        uint8_t theirs[20];
        SHA1(data.data(), size, theirs);
        ASSERT_EQ(0, std::memcmp(ours, theirs, 20)) << size << " split at " << split;
      }
    }
  });
}

TEST(Sha1Test, RehashIsSha1OfTheDigest) {
  on_each_implementation([&] {
    uint8_t digest[20];
    RAND_bytes(digest, sizeof digest);
    for (int round = 0; round < 100; ++round) {
      // The expected value is taken before sha1_rehash, which overwrites its input. Each result
      // feeds the next round, so the 100 rounds run on 100 inputs.
      uint8_t expected[20];
      SHA1(digest, sizeof digest, expected);
      sha1_rehash(digest);
      ASSERT_EQ(0, std::memcmp(digest, expected, 20)) << round;
    }
  });
}

struct hmac_vector {
  std::vector<uint8_t> key;
  std::vector<uint8_t> data;
  const char* mac;
};

TEST(HmacSha1Test, Rfc2202TestCases) {
  on_each_implementation([&] {
    // Key lengths are 20, 4, 25 and 80 bytes; the two 80-byte keys exceed the 64-byte block and so
    // take the path that hashes the key first. The last case also has data longer than one block.
    const hmac_vector cases[] = {
        {std::vector<uint8_t>(20, 0x0b), bytes_of("Hi There"),
         "b617318655057264e28bc0b6fb378c8ef146be00"},
        {bytes_of("Jefe"), bytes_of("what do ya want for nothing?"),
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
         "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::vector<uint8_t>(50, 0xcd),
         "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::vector<uint8_t>(20, 0x0c), bytes_of("Test With Truncation"),
         "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::vector<uint8_t>(80, 0xaa),
         bytes_of("Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::vector<uint8_t>(80, 0xaa),
         bytes_of("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    int number = 1;
    for (const hmac_vector& c : cases) {
      // EXPECT rather than ASSERT, so one wrong case does not hide the results of those after it.
      EXPECT_EQ(hmac(c.key, c.data), hex(c.mac)) << "test case " << number;
      ++number;
    }
  });
}

TEST(HmacSha1Test, SixteenByteKeysMatchOpenSsl) {
  on_each_implementation([&] {
    std::vector<uint8_t> key(16);
    std::vector<uint8_t> data(5000);
    RAND_bytes(key.data(), static_cast<int>(key.size()));
    RAND_bytes(data.data(), static_cast<int>(data.size()));
    // Sizes sit around block edges: 55 is the longest tail whose padding still fits its block (55
    // + 1 + 8 = 64), 64 and 4096 are whole blocks, and 5000 is 78 blocks and 8 bytes.
    for (std::size_t size : {0u, 1u, 55u, 64u, 4096u, 5000u}) {
      unsigned int length = 0;
      uint8_t theirs[20];
      HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data.data(), size, theirs,
           &length);
      EXPECT_EQ(hmac(key, std::vector<uint8_t>(data.begin(), data.begin() + size)),
                std::vector<uint8_t>(theirs, theirs + 20))
          << size;
    }
  });
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::archive
