/*
 * These tests seal and open encrypted packages and compare the bytes with what OpenSSL and zlib
 * compute independently. A test_key stands in for the engine's key slot and records its random
 * draws and decryptions, so the tests can also check how the package code uses its key. Each
 * Unwrap call reduces an attempt to one string, empty on success or the logged refusal reason
 * otherwise, and the table-driven tests compare that string. Packages are either made by
 * WrapPackage and then altered, or composed with a valid MAC around a malformed clear part, which
 * is the way to reach checks that run after authentication.
 */
#include "engine/crypto/encrypted_package.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "testing/support/engine_oracle.h"
#include "testing/support/openssl_oracle.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using Bytes = std::vector<uint8_t>;

// The level's engine HMAC over `length` bytes and the 8 sequence bytes, little-endian.
Bytes Mac(uint32_t level, const Bytes& key, const uint8_t* in, size_t length, uint64_t seq) {
  Bytes input(in, in + length);
  // The sequence number is appended low byte first, matching the store_le64 bytes that WrapPackage
  // hands to the key's MAC.
  for (int i = 0; i < 8; ++i) input.push_back(static_cast<uint8_t>(seq >> (8 * i)));
  return test_support::openssl_hmac64(test_support::level_hash_id(static_cast<int32_t>(level)), key,
                                      input);
}

Bytes Cbc(bool encrypt, const Bytes& key, const uint8_t* iv, const uint8_t* in, size_t length) {
  return test_support::openssl_aes_cbc(encrypt, key, iv, Bytes(in, in + length));
}

// A key whose cipher and MAC are the engine's as OpenSSL computes them, with a seeded
// generator for the random bytes.
class test_key : public package_key {
 public:
  // The key grows with the level: 16, 24 or 32 bytes for levels 0, 1 and 2. The bytes follow from
  // the seed alone, so two keys with the same level and seed are equal, while keys of different
  // levels with one seed differ in length.
  test_key(uint32_t level, uint8_t seed) : level_(level), key_(16 + 8 * level), state_(seed) {
    for (size_t i = 0; i < key_.size(); ++i) key_[i] = static_cast<uint8_t>(seed * 31 + i);
  }
  uint32_t level() const override { return level_; }
  void encrypt(const uint8_t* iv, uint8_t* data, uint32_t length) override {
    // The interface works in place but the OpenSSL helper returns a new vector, so the result is
    // copied back over the input. This relies on CBC output being exactly as long as the input,
    // with no padding added.
    Bytes out = Cbc(true, key_, iv, data, length);
    std::memcpy(data, out.data(), length);
  }
  void decrypt(const uint8_t* iv, uint8_t* data, uint32_t length) override {
    ++decrypts;
    Bytes out = Cbc(false, key_, iv, data, length);
    std::memcpy(data, out.data(), length);
  }
  // The eight bytes are folded into an integer only because Mac takes one. It writes them out
  // again in the same order, so the MAC covers the bytes the package code passed.
  void mac(const uint8_t* data, uint32_t length, const uint8_t* sequence, uint8_t* mac) override {
    uint64_t seq = 0;
    for (int i = 0; i < 8; ++i) seq |= static_cast<uint64_t>(sequence[i]) << (8 * i);
    Bytes out = Mac(level_, key_, data, length, seq);
    std::memcpy(mac, out.data(), out.size());
  }
  void random(uint8_t* out, uint32_t length, bool non_zero) override {
    // The request is recorded before any byte is made, so a test can check sizes, order and the
    // non_zero flag. The flag does not influence the bytes generated here.
    draws.push_back({length, non_zero});
    for (uint32_t i = 0; i < length; ++i) {
      state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
      // The top byte of the state is used because the low bits of such a linear congruential
      // generator repeat with short periods.
      out[i] = static_cast<uint8_t>(state_ >> 56);
    }
  }
  const Bytes& bytes() const { return key_; }
  std::vector<std::pair<uint32_t, bool>> draws;
  int decrypts = 0;

 private:
  uint32_t level_;
  Bytes key_;
  uint64_t state_;
};

Bytes Data(uint32_t length) {
  Bytes data(length);
  for (uint32_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>("repetitive text "[i % 16]);
  return data;
}

Bytes Wrap(test_key& key, bool compress, bool salted, uint64_t seq, const Bytes& data) {
  ClearBuffer package;
  WrapPackage(key, compress, salted, seq, data.data(), static_cast<uint32_t>(data.size()), package);
  return Bytes(package.GetData(), package.GetData() + package.GetSize());
}

// The log sink is a plain function without a context argument, so the captured lines have to live
// at namespace scope. The fixture clears them before each test, and Unwrap before each attempt.
std::vector<std::string> g_lines;
void CaptureLine(const char* line) { g_lines.emplace_back(line); }

class EncryptedPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    SetLogSink(&CaptureLine);
  }
  // The sink is process-wide, so it is put back to null to keep later tests from writing into
  // g_lines.
  void TearDown() override { SetLogSink(nullptr); }

  // Unwraps and returns "" on success (checking the data), else the logged reason.
  std::string Unwrap(test_key& key, uint64_t seq, const Bytes& package) {
    // Earlier attempts in the same test may have logged, and the count below must cover this
    // attempt alone.
    g_lines.clear();
    ClearBuffer out;
    const bool ok =
        UnwrapPackage(key, seq, package.data(), static_cast<uint32_t>(package.size()), out);
    if (ok) {
      EXPECT_TRUE(g_lines.empty());
      last_data = Bytes(out.GetData(), out.GetData() + out.GetSize());
      return "";
    }
    EXPECT_EQ(out.GetSize(), 0u);
    EXPECT_EQ(g_lines.size(), 1u);
    // The expectation above does not stop the function, so this return keeps g_lines[0] from being
    // read when nothing was logged.
    if (g_lines.size() != 1) return "?";
    const std::string prefix = "vaulder_crypto_manager::unwrap_package: can't unwrap package: ";
    const size_t at = g_lines[0].find(prefix);
    EXPECT_NE(at, std::string::npos) << g_lines[0];
    return at == std::string::npos ? g_lines[0] : g_lines[0].substr(at + prefix.size());
  }
  // Set only by a successful Unwrap. After a refusal it still holds the data of the previous
  // success, so compare it only once Unwrap has returned an empty string.
  Bytes last_data;
};

// Uses the same zlib level as WrapPackage. Another level could give a stream of another length,
// and the expected pad and total sizes would no longer match.
uint32_t CompressedSize(const Bytes& data) {
  Bytes out(compressBound(data.size()));
  uLongf n = out.size();
  EXPECT_EQ(compress2(out.data(), &n, data.data(), data.size(), Z_DEFAULT_COMPRESSION), Z_OK);
  return static_cast<uint32_t>(n);
}

TEST_F(EncryptedPackageTest, SizesAndFormatBytes) {
  struct Case {
    uint32_t level, length;
    bool compress, salted;
    uint8_t format;
  };
  // Lengths 128 and 129 sit on either side of the compression threshold: both ask for compression,
  // but only 129 gets the 0x80 bit. In 0xC1, 0x80 is compressed, 0x40 is salted and 1 is the
  // level.
  const Case cases[] = {
      {0, 100, false, false, 0x00}, {0, 128, true, false, 0x00}, {0, 129, true, false, 0x80},
      {1, 300, true, true, 0xC1},   {2, 0, false, true, 0x42},   {2, 4096, false, false, 0x02},
      {1, 1, true, false, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " length " << c.length);
    test_key key(c.level, 7);
    const Bytes data = Data(c.length);
    const Bytes package = Wrap(key, c.compress, c.salted, 0, data);
    const uint32_t m = 32 + 16 * c.level;
    const uint32_t s = c.salted ? 16 : 0;
    const uint32_t n = (c.format & 0x80) ? CompressedSize(data) : c.length;
    // The 5 counts the pad byte and the four length bytes. For the empty salted case, 16 + 5 + 0 =
    // 21 leaves 5 over a block, so the pad is 11 and the encrypted part is 32 bytes.
    const uint32_t pad = (16 - (s + 5 + n) % 16) % 16;
    const uint32_t total = 4 + 1 + 16 + m + s + 1 + pad + 4 + n;
    ASSERT_EQ(package.size(), total);
    EXPECT_EQ(
        static_cast<uint32_t>(package[0] | package[1] << 8 | package[2] << 16 | package[3] << 24),
        total);
    EXPECT_EQ(package[4], c.format);
    EXPECT_EQ((total - 21 - m) % 16, 0u);
    // Draws: the IV, the salt when salted, the pad when there is one; all non-zero.
    std::vector<std::pair<uint32_t, bool>> draws = {{16, true}};
    if (c.salted) draws.push_back({16, true});
    if (pad > 0) draws.push_back({pad, true});
    EXPECT_EQ(key.draws, draws);
    // Empty data can be sealed but not opened: UnwrapPackage refuses a package with no byte left
    // after the length field.
    EXPECT_EQ(Unwrap(key, 0, package), c.length == 0 ? "invalid data size" : "");
    if (c.length > 0) {
      EXPECT_EQ(last_data, data);
    }
  }
  // The worked example: 100 bytes, level 0, neither compressed nor salted.
  test_key key(0, 1);
  // 5 + 100 = 105 leaves 9 over a multiple of 16, so the pad is 7. The total is 21 header bytes,
  // 32 of MAC and 1 + 7 + 4 + 100 encrypted ones, which makes 165.
  EXPECT_EQ(Wrap(key, false, false, 0, Data(100)).size(), 165u);
}

// Opens a level-0 package with nothing but OpenSSL and the key bytes.
TEST_F(EncryptedPackageTest, LevelZeroPackageOpensWithOpenSsl) {
  for (const bool salted : {false, true}) {
    test_key key(0, 3);
    const Bytes data = Data(1000);
    // Eight different byte values, so a MAC taken over the sequence number in the wrong byte order
    // could not match.
    const uint64_t seq = 0x0102030405060708ULL;
    const Bytes package = Wrap(key, false, salted, seq, data);
    const uint8_t* iv = package.data() + 5;
    const uint8_t* mac = package.data() + 21;
    // At level 0 the encrypted part starts after the 21 header bytes and a 32-byte MAC, at offset
    // 53.
    const uint8_t* encrypted = package.data() + 53;
    const size_t e = package.size() - 53;
    const Bytes expected_mac = Mac(0, key.bytes(), encrypted, e, seq);
    EXPECT_EQ(Bytes(mac, mac + 32), expected_mac);
    Bytes iv_bytes(iv, iv + 16);
    EXPECT_NE(iv_bytes, Bytes(16, 0));
    const Bytes clear = Cbc(false, key.bytes(), iv, encrypted, e);
    size_t at = salted ? 16 : 0;
    const uint8_t pad = clear[at];
    // Both rounds give a pad of 3, since 5 + 1000 and 21 + 1000 each leave 13 over a multiple of
    // 16.
    EXPECT_EQ(static_cast<size_t>(pad), (16 - (at + 5 + 1000) % 16) % 16);
    at += 1 + pad;
    EXPECT_EQ(clear[at] | clear[at + 1] << 8 | clear[at + 2] << 16 | clear[at + 3] << 24, 1000);
    EXPECT_EQ(Bytes(clear.begin() + at + 4, clear.end()), data);
  }
}

// Seals an arbitrary clear encrypted part the way a writer would, to reach the later checks.
Bytes Seal(test_key& key, uint8_t format, const Bytes& clear, uint64_t seq = 0) {
  const uint8_t iv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 1, 2, 3, 4, 5, 6, 7};
  return test_support::openssl_seal_package(static_cast<int32_t>(key.level()), key.bytes(), format,
                                            iv, clear, seq);
}

// Makes the length field agree with the bytes present, so a truncated package passes the size
// check and fails at a later one. The package must hold at least 4 bytes.
void SetLength(Bytes& package) {
  const uint32_t n = static_cast<uint32_t>(package.size());
  for (int i = 0; i < 4; ++i) package[i] = static_cast<uint8_t>(n >> (8 * i));
}

TEST_F(EncryptedPackageTest, TamperTable) {
  test_key key(0, 5);
  const Bytes data = Data(200);
  const Bytes plain = Wrap(key, false, false, 42, data);
  const Bytes salted = Wrap(key, false, true, 42, data);
  // The unaltered package opens, so the refusals below come from the changes made to it.
  ASSERT_EQ(Unwrap(key, 42, plain), "");

  struct Case {
    const char* name;
    Bytes package;
    uint64_t seq;
    std::string reason;
  };
  std::vector<Case> cases;
  // Works on a copy of the base, so alterations do not add up from case to case. The default
  // sequence number is the one both bases were sealed with.
  auto add = [&](const char* name, const Bytes& base, auto change, std::string reason,
                 uint64_t seq = 42) {
    Bytes p = base;
    change(p);
    cases.push_back({name, p, seq, reason});
  };
  auto truncate = [](size_t n) {
    return [n](Bytes& p) {
      p.resize(n);
      // Three bytes cannot hold the length field, so that case is left as cut.
      if (n >= 4) SetLength(p);
    };
  };
  add(
      "other sequence number", plain, [](Bytes&) {}, "invalid hmac", 43);
  add(
      "length field", plain, [](Bytes& p) { p[0] ^= 1; }, "invalid package size");
  add(
      "short given length", plain, [](Bytes& p) { p.pop_back(); }, "invalid package size");
  add("three bytes", plain, truncate(3), "missing package size");
  add("length only", plain, truncate(4), "missing format");
  // Each truncation stops one byte before a field is complete: 20 bytes leave 15 for the IV, 52
  // leave 31 for the MAC, and 68 leave 15 for the salt. The salt check comes before the block-size
  // check, so 15 bytes are reported as a missing salt.
  add("short IV", plain, truncate(20), "missing initialization vector");
  add("short MAC", plain, truncate(52), "missing hmac");
  add("short salt", salted, truncate(53 + 15), "missing salt");
  add("ragged ciphertext", plain, truncate(53 + 17), "invalid encrypted buffer size");
  add(
      "level bits 3", plain, [](Bytes& p) { p[4] = 3; }, "invalid format");
  add(
      "level bits 0x3F", plain, [](Bytes& p) { p[4] = 0xBF; }, "invalid format");
  add(
      "MAC byte", plain, [](Bytes& p) { p[30] ^= 0x80; }, "invalid hmac");
  add(
      "ciphertext byte", plain, [](Bytes& p) { p.back() ^= 1; }, "invalid hmac");
  // Neither the format byte's level nor the IV is covered by the MAC: a salted package whose
  // level bits or IV changed still opens (the altered first block is the salt).
  add(
      "level bits 1", salted, [](Bytes& p) { p[4] = 0x41; }, "");
  // In CBC a changed IV byte alters only the same byte of the first clear block. Here that block
  // is the salt, which is skipped unread.
  add(
      "IV of a salted package", salted, [](Bytes& p) { p[5] ^= 0xFF; }, "");

  // Crafted clear parts behind a valid MAC.
  auto crafted = [&](const char* name, uint8_t format, Bytes clear, std::string reason) {
    cases.push_back({name, Seal(key, format, clear, 42), 42, reason});
  };
  // A 16-byte clear part: its first bytes given, the rest zero.
  auto block = [](std::initializer_list<uint8_t> head) {
    Bytes clear(16, 0);
    std::copy(head.begin(), head.end(), clear.begin());
    return clear;
  };
  // The pad byte leaves 15 of the 16 bytes. A pad of 16 exceeds them, a pad of 12 leaves 3 where
  // the length needs 4, and a pad of 11 leaves exactly the length field and no data.
  crafted("pad beyond the end", 0x00, block({16}), "missing pad data");
  crafted("no room for the length", 0x00, block({12}), "invalid encrypted buffer size");
  crafted("no data byte", 0x00, block({11}), "invalid data size");
  // Data length 9 with 10 bytes present.
  crafted("uncompressed length", 0x00, block({1, 0, 9}), "invalid non-compressed buffer size");
  Bytes garbage(16, 0xEE);
  // No pad and a stated length of 11, with 11 bytes of 0xEE behind it. Those do not form a valid
  // zlib header, so inflate reports a data error.
  garbage[0] = 0;
  garbage[1] = 11;
  garbage[2] = garbage[3] = garbage[4] = 0;
  crafted("not a zlib stream", 0x80, garbage, "uncompress error (-3)");
  // A zlib stream of 10 bytes, stored with other data lengths.
  const Bytes ten = Data(10);
  Bytes stream(64);
  uLongf stream_length = stream.size();
  ASSERT_EQ(compress2(stream.data(), &stream_length, ten.data(), 10, Z_DEFAULT_COMPRESSION), Z_OK);
  // With 20 stated, the stream ends after 10 bytes and the final size comparison refuses it. With
  // 5 stated, the output is full while the stream still has data, which gives zlib's buffer error,
  // -5.
  for (const uint32_t stated : {20u, 5u}) {
    Bytes clear = {0, static_cast<uint8_t>(stated), 0, 0, 0};
    clear.insert(clear.end(), stream.begin(), stream.begin() + stream_length);
    // The placeholder pad byte is already part of the size, so this gives the pad count directly.
    // The pad bytes then go in right behind it, ahead of the length.
    clear[0] = static_cast<uint8_t>((16 - clear.size() % 16) % 16);
    clear.insert(clear.begin() + 1, clear[0], 0x55);
    crafted(stated == 20 ? "zlib stream shorter" : "zlib stream longer", 0x80, clear,
            stated == 20 ? "unexpected data size" : "uncompress error (-5)");
  }

  for (const Case& c : cases) {
    EXPECT_EQ(Unwrap(key, c.seq, c.package), c.reason) << c.name;
    if (c.reason.empty()) {
      EXPECT_EQ(last_data, data) << c.name;
    }
  }
}

// A key's decryption is never asked to decrypt nothing (the engine refuses that as a broken
// call): an authenticated package with no byte after its salt is refused before it.
TEST_F(EncryptedPackageTest, AnEmptyEncryptedPartIsNeverDecrypted) {
  for (const bool salted : {false, true}) {
    test_key key(1, 4);
    // The clear part is just the salt, or nothing at all. The MAC is valid in both cases, so the
    // refusal comes from the check between authentication and decryption.
    const Bytes package = Seal(key, salted ? 0x41 : 0x01, Bytes(salted ? 16 : 0, 0x33));
    EXPECT_EQ(Unwrap(key, 0, package), "missing pad") << salted;
    EXPECT_EQ(key.decrypts, 0) << salted;
  }
}

// The reader takes the MAC size from its own key, not from the format byte, so it splits the
// package in the wrong place. One unsalted byte sealed at level 0 makes 69 bytes; a level 2 reader
// finds 48 after the header, needs 64 and reports a missing MAC.
TEST_F(EncryptedPackageTest, KeyOfAnotherLevelNeverReadsAsInvalidFormat) {
  for (uint32_t writer = 0; writer < 3; ++writer) {
    for (uint32_t reader = 0; reader < 3; ++reader) {
      if (writer == reader) continue;
      for (const uint32_t length : {1u, 40u, 129u, 1000u}) {
        test_key wrap_key(writer, 9);
        test_key unwrap_key(reader, 9);
        const std::string reason =
            Unwrap(unwrap_key, 0, Wrap(wrap_key, true, length % 2 == 0, 0, Data(length)));
        EXPECT_TRUE(reason == "invalid hmac" || reason == "missing hmac" ||
                    reason == "invalid encrypted buffer size" || reason == "missing salt")
            << writer << "->" << reader << " " << length << ": " << reason;
      }
    }
  }
}

// 300,000 bytes inflate through several pieces into a buffer that grows as they arrive.
TEST_F(EncryptedPackageTest, RoundTripsAcrossLevelsAndOptions) {
  for (uint32_t level = 0; level < 3; ++level) {
    // Lengths 11 and 27 need no pad when stored uncompressed, salted or not: 5 + 11 = 16 and 5 +
    // 27 = 32, and a salt adds a whole block.
    for (const uint32_t length : {1u, 11u, 27u, 128u, 129u, 8192u, 300000u}) {
      for (int options = 0; options < 4; ++options) {
        test_key key(level, static_cast<uint8_t>(length + options));
        const Bytes data = Data(length);
        // The upper half of the sequence number is set, so losing its high 32 bits on one side
        // would break the MAC.
        const uint64_t seq = 0xFFFFFFFF00000000ULL + length;
        // Bit 0 of options asks for compression and bit 1 for a salt, so the four values cover
        // each combination.
        const Bytes package = Wrap(key, options & 1, options & 2, seq, data);
        EXPECT_EQ(Unwrap(key, seq, package), "") << level << " " << length << " " << options;
        EXPECT_EQ(last_data, data);
      }
    }
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
