/*
 * Checks sharing and recovery against a second implementation built on OpenSSL's BN and against
 * each other. oracle_shares makes shares from fixed polynomials, so recovery is tested without
 * relying on write_shares; a seeded generator drives the split tests, which feed their shares back
 * into recovery. The helpers views, subsets and recover choose shares and compare the outcome. The
 * literal 7 in the expectations is the value of QN_BAD_ARGUMENT.
 */
#include "share/threshold_sharing.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <functional>
#include <memory>
#include <vector>

#include "quillon.h"
#include "random/seeded_draw_source.h"
#include "testing/support/hex.h"

namespace quillon::share {
namespace {

using Bytes = std::vector<uint8_t>;
using vaulder::test_support::from_hex;

// 2^255 - 19 (RFC 7748): 255 bits, so chunks of 30 bytes and 32-byte field elements.
const char kP25519[] = "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed";

// Lets unique_ptr release the numbers, so that the helpers can pass temporaries around without
// freeing them by hand.
struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
Bn bn_hex(const char* hex) {
  // BN_hex2bn allocates the number itself when the pointer is null, and returns 0 if it cannot
  // parse the text.
  BIGNUM* b = nullptr;
  EXPECT_GT(BN_hex2bn(&b, hex), 0);
  return Bn(b);
}
Bn bn_bytes(const Bytes& bytes) {
  return Bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// Shares built with OpenSSL's BN from chosen polynomials: coefficient 0 of chunk j is the
// secret's chunk, the others are the given hex numbers.
std::vector<Bytes> oracle_shares(const char* p_hex, const Bytes& secret, uint8_t type,
                                 const std::vector<const char*>& higher, unsigned n) {
  const Bn p = bn_hex(p_hex);
  const int plen = BN_num_bytes(p.get());
  // Works out the chunk size again instead of calling the library: 255 / 8 - 1 = 30 for the prime
  // above.
  const size_t chunk = BN_num_bits(p.get()) / 8 - 1;
  const size_t chunks = (secret.size() + chunk - 1) / chunk;
  BN_CTX* ctx = BN_CTX_new();
  std::vector<Bytes> shares(n, Bytes(4 + plen * (chunks + 1)));
  for (unsigned x = 1; x <= n; ++x) {
    Bytes& s = shares[x - 1];
    s[0] = type;
    s[1] = static_cast<uint8_t>(x);
    // The threshold follows from the polynomial: two higher coefficients mean degree 2, so three
    // shares are needed.
    s[2] = static_cast<uint8_t>(higher.size() + 1);
    s[3] = static_cast<uint8_t>(plen);
    BN_bn2binpad(p.get(), s.data() + 4, plen);
    for (size_t j = 0; j < chunks; ++j) {
      const size_t start = j * chunk;
      const Bytes part(secret.begin() + start,
                       secret.begin() + std::min(secret.size(), start + chunk));
      Bn y(BN_new()), power(BN_new()), term(BN_new());
      // The sum starts with the secret's chunk as the constant term; the loop adds the terms for
      // x, x squared and so on.
      BN_copy(y.get(), bn_bytes(part).get());
      BN_one(power.get());
      for (const char* a : higher) {
        // The power is raised before it is used, so the first entry of `higher` is multiplied by x
        // and not by 1.
        BN_mul_word(power.get(), x);
        BN_mod_mul(term.get(), bn_hex(a).get(), power.get(), p.get(), ctx);
        BN_mod_add(y.get(), y.get(), term.get(), p.get(), ctx);
      }
      BN_bn2binpad(y.get(), s.data() + 4 + plen * (j + 1), plen);
    }
  }
  BN_CTX_free(ctx);
  return shares;
}

// The spans point into `shares`, which must outlive them. The order of `pick` is kept, so a test
// can hand shares over in any order.
std::vector<std::span<const uint8_t>> views(const std::vector<Bytes>& shares,
                                            const std::vector<size_t>& pick) {
  std::vector<std::span<const uint8_t>> out;
  for (size_t i : pick) out.emplace_back(shares[i]);
  return out;
}

int32_t recover(const std::vector<std::span<const uint8_t>>& shares, Bytes& secret) {
  // 1024 bytes exceed the capacity of every share set used here. Afterwards the vector is cut to
  // the reported length, or emptied on failure, so comparing it with the key also checks the
  // length.
  secret.assign(1024, 0);
  size_t length = 0;
  const int32_t status = recover_secret(shares, secret, &length);
  secret.resize(status == QN_OK ? length : 0);
  return status;
}

// Every subset of {0 .. n-1} of the given size.
std::vector<std::vector<size_t>> subsets(size_t n, size_t size) {
  std::vector<std::vector<size_t>> out;
  // Each mask stands for one subset: 10101 in binary has three bits set and gives {0, 2, 4}. The
  // mask is an unsigned int, so n has to stay below its bit width.
  for (unsigned mask = 0; mask < (1u << n); ++mask) {
    if (static_cast<size_t>(__builtin_popcount(mask)) != size) continue;
    std::vector<size_t> pick;
    for (size_t i = 0; i < n; ++i) {
      if (mask & (1u << i)) pick.push_back(i);
    }
    out.push_back(pick);
  }
  return out;
}

TEST(ThresholdSharing, OracleSharesRecoverFromEveryThresholdSubsetWithTheFullLength) {
  // An AES-256 key whose last chunk (bytes 30 and 31) starts with a zero byte.
  const Bytes key = from_hex("8899aabbccddeeff00112233445566778899aabbccddeeff0011223344550007");
  const auto shares =
      oracle_shares(kP25519, key, 128,
                    {"1234567890abcdef1234567890abcdef1234567890abcdef1234567890abcdef", "42"}, 5);
  // Five shares taken three at a time give ten subsets, and each must yield the same key. The last
  // chunk, 00 07, comes back as the number 7, so its zero byte depends on the type fixing 32
  // bytes.
  for (const auto& pick : subsets(5, 3)) {
    Bytes secret;
    ASSERT_EQ(recover(views(shares, pick), secret), QN_OK);
    EXPECT_EQ(secret, key);
  }
  Bytes secret;
  // More shares than the threshold must give the same result, since recovery interpolates through
  // all of them.
  EXPECT_EQ(recover(views(shares, {0, 1, 2, 3, 4}), secret), QN_OK);
  EXPECT_EQ(secret, key);
  // Pairs are refused by the threshold stored in the shares, before any interpolation.
  for (const auto& pick : subsets(5, 2)) EXPECT_EQ(recover(views(shares, pick), secret), 7);
}

TEST(ThresholdSharing, TypesFixTheLengthOfALastChunkWithLeadingZeros) {
  struct Case {
    uint8_t type;
    const char* secret;
  };
  // The blob key and type 120 leave a last chunk of only zeros, 2 and 6 bytes long, and type 32 is
  // zero throughout, so the number alone says nothing about the length. In the RSA form the last
  // chunk is 00 aa bb cc 01 00 2a: six bytes would hold the value, but only seven close the form.
  const Case cases[] = {
      {kBlobKeyType, "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e0000"},
      {16, "0102030405060708090a0b0c0d0e0f101112131415161718"},
      {32, "00000000000000000000000000000000"},
      {120, "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e000000000000"},
      // An RSA private key form (u32 e, seven u16-prefixed fields) of 37 bytes: the last
      // 30-byte chunk boundary falls on the zero high byte of the sixth field's length.
      {210,
       "01000100"
       "0300aabbcc"
       "0300aabbcc"
       "0300aabbcc"
       "0300aabbcc"
       "0300aabbcc"
       "0300aabbcc"
       "01002a"},
  };
  for (const Case& c : cases) {
    const Bytes key = from_hex(c.secret);
    const auto shares = oracle_shares(kP25519, key, c.type, {"abcdef"}, 2);
    Bytes secret;
    // The two shares go in with the higher point first, which shows that recovery does not depend
    // on their order.
    ASSERT_EQ(recover(views(shares, {1, 0}), secret), QN_OK) << int(c.type);
    EXPECT_EQ(secret, key) << int(c.type);
  }
}

TEST(ThresholdSharing, SplitSharesMatchTheLayoutAndRecoverFromEverySubset) {
  // The fixed seed makes the drawn prime and coefficients the same in every run.
  random::SeededDrawSource rng(7);
  const Bytes key = from_hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  SplitLayout layout;
  ASSERT_EQ(plan_split(rng, key.size(), layout), QN_OK);
  // Moves the drawn prime into OpenSSL's number type, so that its primality is judged by a
  // different implementation.
  const Bn p = bn_bytes([&] {
    Bytes b(layout.prime_length);
    EXPECT_TRUE(layout.p.to_bytes_padded(b));
    return b;
  }());
  EXPECT_EQ(BN_check_prime(p.get(), nullptr, nullptr), 1);
  EXPECT_EQ(layout.share_length, 4 + layout.prime_length * (layout.chunks + 1));
  // The number 100 holds only for a 256-bit prime: 31-byte chunks cut the 32-byte key in two, so 4
  // + 32 * 3. A shorter prime changes both factors.
  if (layout.p.bit_length() == 256) {
    EXPECT_EQ(layout.share_length, 100u);
  }

  for (uint32_t k = 1; k <= 4; ++k) {
    std::vector<Bytes> shares(4, Bytes(layout.share_length));
    std::vector<std::span<uint8_t>> out(shares.begin(), shares.end());
    ASSERT_EQ(write_shares(key, 128, layout, k, out, rng), QN_OK);
    for (size_t size = 1; size <= 4; ++size) {
      for (const auto& pick : subsets(4, size)) {
        Bytes secret;
        const int32_t status = recover(views(shares, pick), secret);
        // Every subset size is tried against every threshold, so both sides of the limit are
        // covered, including sizes above k.
        if (size < k) {
          EXPECT_EQ(status, 7);
        } else {
          ASSERT_EQ(status, QN_OK) << k << " " << size;
          EXPECT_EQ(secret, key);
        }
      }
    }
    if (k == 1) {
      // Every share holds the chunks themselves: the last chunk is the key's tail.
      const size_t tail = key.size() - layout.chunk_length * (layout.chunks - 1);
      Bytes expected(layout.prime_length - tail, 0);
      expected.insert(expected.end(), key.end() - static_cast<long>(tail), key.end());
      for (const Bytes& s : shares) {
        EXPECT_EQ(Bytes(s.end() - static_cast<long>(layout.prime_length), s.end()), expected);
      }
    }
  }
}

TEST(ThresholdSharing, SplitRefusesBadCountsAndPassesOnGeneratorFailures) {
  random::SeededDrawSource rng(3);
  SplitLayout layout;
  EXPECT_EQ(plan_split(rng, 0, layout), 7);
  ASSERT_EQ(plan_split(rng, 16, layout), QN_OK);
  const Bytes key(16, 0x5a);
  // 256 buffers are needed to go one past the largest share count; the other calls use a prefix of
  // the same list.
  std::vector<Bytes> shares(256, Bytes(layout.share_length));
  std::vector<std::span<uint8_t>> out(shares.begin(), shares.end());
  const std::span<const std::span<uint8_t>> all(out);
  EXPECT_EQ(write_shares(key, 32, layout, 3, all, rng), 7);           // n = 256
  EXPECT_EQ(write_shares(key, 32, layout, 3, all.first(2), rng), 7);  // k above n
  EXPECT_EQ(write_shares(key, 32, layout, 0, all.first(2), rng), 7);  // k = 0
  EXPECT_EQ(write_shares(key, 32, layout, 1, all.first(0), rng), 7);  // n = 0
  rng.fail_from_now();
  // A threshold of 2 is needed here, because with k = 1 no coefficient is drawn and the failing
  // generator would go unnoticed.
  EXPECT_EQ(write_shares(key, 32, layout, 2, all.first(2), rng), QN_RNG_TEST_FAILED);
  // The headers are written before the first draw, so a share of all zeros shows that it was wiped
  // and not merely left untouched.
  EXPECT_EQ(shares[0], Bytes(layout.share_length, 0));
  SplitLayout other;
  EXPECT_EQ(plan_split(rng, 16, other), QN_RNG_TEST_FAILED);
}

TEST(ThresholdSharing, MalformedSharesAreRefused) {
  const Bytes key = from_hex("00112233445566778899aabbccddeeff");
  const auto good = oracle_shares(kP25519, key, 32, {"77", "99"}, 4);
  // Also a 32-byte prime, and the 16-byte key fits one chunk under both, so these shares match the
  // good ones in type, k, pLen and size and differ in the prime.
  const auto other = oracle_shares(
      "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff43", key, 32, {"5", "6"}, 4);
  ASSERT_EQ(good[0].size(), 4u + 32 * 2);
  struct Case {
    const char* what;
    std::function<void(std::vector<Bytes>&)> change;
  };
  const Case cases[] = {
      {"no shares", [](auto& s) { s.clear(); }},
      {"share shorter than its header", [](auto& s) { s[1].resize(3); }},
      {"pLen 0",
       [](auto& s) {
         // Changes meant for one particular check are made in all shares; in a single share they
         // would be refused as a mismatch instead.
         for (auto& x : s) x[3] = 0;
       }},
      {"share shorter than its prime",
       [](auto& s) {
         // Leaves a body of 16 bytes, less than the 32 that pLen announces.
         for (auto& x : s) x.resize(20);
       }},
      {"no chunk",
       [](auto& s) {
         // 4 + 32 bytes hold the header and the prime but no y value.
         for (auto& x : s) x.resize(36);
       }},
      {"partial chunk",
       [](auto& s) {
         for (auto& x : s) x.pop_back();
       }},
      {"k 0",
       [](auto& s) {
         for (auto& x : s) x[2] = 0;
       }},
      {"k above the share count",
       [](auto& s) {
         for (auto& x : s) x[2] = 4;
       }},
      {"x 0", [](auto& s) { s[0][1] = 0; }},
      {"duplicate x", [](auto& s) { s[2] = s[0]; }},
      {"different types", [](auto& s) { s[1][0] = 64; }},
      {"different k", [](auto& s) { s[1][2] = 2; }},
      {"different lengths", [](auto& s) { s[1].resize(s[1].size() + 32); }},
      {"shares of two splits", [&](auto& s) { s[2] = other[2]; }},
      {"prime with a leading zero byte",
       [](auto& s) {
         for (auto& x : s) x[4] = 0;
       }},
      {"composite p",
       [](auto& s) {
         // Offset 35 is the prime's last byte. Ending in ef makes the number 2^255 - 17, which is
         // divisible by 3.
         for (auto& x : s) x[35] = 0xef;
       }},
      {"y of another polynomial", [](auto& s) { s[1][40] ^= 1; }},
  };
  // The last case passes every header check and is caught by the chunk size. For points 1, 2 and 3
  // the second share counts with factor -3, so the flipped bit takes 3 * 2^216 from the 16-byte
  // key value. That goes below zero and wraps to a number near p, which needs 32 bytes where a
  // chunk has 30.
  for (const Case& c : cases) {
    // Each case changes its own copy of three shares, exactly the threshold, so one case cannot
    // affect the next.
    std::vector<Bytes> shares(good.begin(), good.begin() + 3);
    c.change(shares);
    std::vector<size_t> all;
    // The indices are built after the change because a case may alter the number of shares; the
    // first one leaves none.
    for (size_t i = 0; i < shares.size(); ++i) all.push_back(i);
    Bytes secret;
    EXPECT_EQ(recover(views(shares, all), secret), 7) << c.what;
  }
}

}  // namespace
}  // namespace quillon::share
