// Encrypted transport packages against OpenSSL: sealed by the codec and opened by hand, made
// by hand and opened by the codec, and the refusals of packages that are not one piece's.
#include "engine/transport/transport_package_codec.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/transport/testing/raw_peer.h"
#include "engine/transport/testing/transport_test_support.h"

namespace vaulder {

namespace transport_test {
namespace {

// A level-0 package around a clear encrypted part given whole (u8 P, pad, u32 length, data).
PeerBytes Build(const PeerBytes& key, uint64_t counter, uint8_t format, PeerBytes part) {
  uint8_t iv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 1, 2, 3, 4, 5, 6, 7};
  RawPeer::Cbc(true, key, iv, part.data(), part.size());
  PeerBytes out;
  PutLe32(out, static_cast<uint32_t>(53 + part.size()));
  out.push_back(format);
  out.insert(out.end(), iv, iv + 16);
  const PeerBytes mac = RawPeer::Mac(key, part.data(), part.size(), counter);
  out.insert(out.end(), mac.begin(), mac.end());
  out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The clear part for `data` claiming `length`, padded to a multiple of 16.
PeerBytes Part(uint32_t length, const PeerBytes& data) {
  PeerBytes part;
  const size_t pad = (16 - (5 + data.size()) % 16) % 16;
  part.push_back(static_cast<uint8_t>(pad));
  part.insert(part.end(), pad, 0x55);
  PutLe32(part, length);
  part.insert(part.end(), data.begin(), data.end());
  return part;
}

PeerBytes Compressed(const PeerBytes& data, int level) {
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  PeerBytes out(n);
  compress2(out.data(), &n, data.data(), static_cast<uLong>(data.size()), level);
  out.resize(n);
  return out;
}
PeerBytes Deflated(const PeerBytes& data) { return Compressed(data, 9); }
// zlib's level 0: header, one stored block, check; the form the codec seals incompressible
// pieces in.
PeerBytes Stored(const PeerBytes& data) { return Compressed(data, 0); }

class TransportPackageCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_.initialize_session();
    key_ref_ = KnownSessionKey(manager_, key_);
  }
  void TearDown() override {
    key_ref_.reset();
    manager_.close_session();
  }
  bool Open(PeerBytes package, uint64_t counter, PeerBytes& piece) {
    piece.assign(4096, 0);
    uint32_t n = 0;
    const bool opened = codec_.open(key_ref_, counter, package.data(),
                                    static_cast<uint32_t>(package.size()), piece.data(), n);
    piece.resize(n);
    return opened;
  }

  log_capture log_;
  vaulder_crypto_manager manager_{0};
  vaulder::transport_package_codec codec_{manager_};
  Bytes key_;
  vaulder::transport_package_codec::key_reference key_ref_;
};

TEST_F(TransportPackageCodecTest, SealedPackagesOpenWithOpenSsl) {
  struct Case {
    PeerBytes piece;
    bool stored_only;
    uint8_t format;
    int64_t size;  // expected package size, or -1
  };
  const Case cases[] = {
      {Incompressible(100, 1), false, 0x00, 165},  // P = 7, E = 112
      {Incompressible(128, 2), false, 0x00, 197},  // at the threshold: not compressed
      {Incompressible(129, 3), false, 0x80, -1},   // compressed even if the stream is longer
      {Compressible(4096), false, 0x80, -1},
      {Incompressible(4096, 4), false, 0x80, 53 + 4112},  // did not shrink: stored block, 4096 + 11
      {Compressible(4096), true, 0x80, 53 + 4112},        // stored on request
  };
  uint64_t counter = 40;
  for (const Case& c : cases) {
    uint8_t out[vaulder::kMaximumPackageSize];
    bool shrank = false;
    const uint32_t n =
        codec_.seal(key_ref_, ++counter, c.piece.data(), static_cast<uint32_t>(c.piece.size()),
                    c.stored_only, out, shrank);
    const PeerBytes package(out, out + n);
    PeerBytes piece;
    uint8_t format = 0xFF;
    ASSERT_TRUE(RawPeer::OpenEncrypted(key_, counter, package, piece, &format)) << c.piece.size();
    EXPECT_EQ(piece, c.piece);
    EXPECT_EQ(format, c.format);
    if (c.size >= 0) {
      EXPECT_EQ(n, static_cast<uint32_t>(c.size)) << c.piece.size();
    }
    EXPECT_EQ(shrank, c.piece == Compressible(4096) && !c.stored_only);
    EXPECT_TRUE(Open(package, counter, piece));
    EXPECT_EQ(piece, c.piece);
  }
}

TEST_F(TransportPackageCodecTest, HandMadePackagesOpenAndBadOnesAreRefused) {
  const PeerBytes piece = Compressible(3000);
  PeerBytes opened;
  ASSERT_TRUE(Open(RawPeer::Encrypted(key_, 7, piece, true), 7, opened));
  EXPECT_EQ(opened, piece);
  ASSERT_TRUE(Open(RawPeer::Encrypted(key_, 8, piece, false), 8, opened));
  EXPECT_EQ(opened, piece);

  PeerBytes flipped_mac = RawPeer::Encrypted(key_, 9, piece, true);
  flipped_mac[30] ^= 0x01;
  PeerBytes length_mismatch = RawPeer::Encrypted(key_, 9, piece, true);
  length_mismatch[0] ^= 0x10;
  PeerBytes level_three = RawPeer::Encrypted(key_, 9, piece, true);
  level_three[4] = 0x83;
  // Stored streams take a shorter road than inflate's; it must accept and refuse the same.
  const PeerBytes noise = Incompressible(3000, 4);
  ASSERT_TRUE(Open(Build(key_, 7, 0x80, Part(3000, Stored(noise))), 7, opened));
  EXPECT_EQ(opened, noise);
  PeerBytes trailing = Stored(noise);
  trailing.push_back(0x42);  // inflate stops at the stream's end
  ASSERT_TRUE(Open(Build(key_, 7, 0x80, Part(3000, trailing)), 7, opened));
  EXPECT_EQ(opened, noise);
  PeerBytes bad_check = Stored(noise);
  bad_check.back() ^= 0x01;
  PeerBytes bad_nlen = Stored(noise);
  bad_nlen[5] ^= 0x01;
  struct Case {
    PeerBytes package;
    uint64_t counter;
    const char* log;
  };
  const Case cases[] = {
      {flipped_mac, 9, "invalid hmac"},
      {RawPeer::Encrypted(key_, 9, piece, true), 10, "invalid hmac"},  // a skipped counter
      {length_mismatch, 9, "invalid package size"},
      {level_three, 9, "invalid format"},
      {Build(key_, 9, 0x00, {}), 9, "invalid encrypted buffer size"},
      {Build(key_, 9, 0x00, Part(4097, PeerBytes(4097, 1))), 9, "invalid data size"},
      {Build(key_, 9, 0x80, Part(0x7FFFFFFF, Deflated(Compressible(100)))), 9, "invalid data size"},
      // A stream that inflates past its claimed length never writes past it.
      {Build(key_, 9, 0x80, Part(100, Deflated(Compressible(4096)))), 9, "uncompress error"},
      {Build(key_, 9, 0x80, Part(100, PeerBytes(40, 0x33))), 9, "uncompress error"},
      {Build(key_, 9, 0x00, Part(99, PeerBytes(100, 1))), 9, "invalid non-compressed buffer size"},
      {Build(key_, 9, 0x80, Part(3000, bad_check)), 9, "uncompress error (-3)"},
      {Build(key_, 9, 0x80, Part(3000, bad_nlen)), 9, "uncompress error (-3)"},
      {Build(key_, 9, 0x80, Part(2999, Stored(noise))), 9, "uncompress error"},
      {Build(key_, 9, 0x80, Part(3001, Stored(noise))), 9, "unexpected data size"},
  };
  for (const Case& c : cases) {
    log_capture::clear();
    EXPECT_FALSE(Open(c.package, c.counter, opened)) << c.log;
    EXPECT_TRUE(log_capture::contains(std::string("can't unwrap package: ") + c.log)) << c.log;
  }
}

}  // namespace
}  // namespace transport_test

}  // namespace vaulder
