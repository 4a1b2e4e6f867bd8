// Passphrase hashing, temporary passphrases, the policy snapshot, the login challenge and
// response and the transport key pair, on the engine library; digests, derived keys and MACs
// checked with OpenSSL.
#include <gtest/gtest.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <set>
#include <string>

#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/millisecond_ticks.h"
#include "engine/crypto/minimum_hashing_time.h"
#include "engine/crypto/testing/key_chain_test_util.h"
#include "engine/crypto/testing/library_manager_test.h"
#include "testing/support/engine_oracle.h"
#include "testing/support/openssl_oracle.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using manager = vaulder_crypto_manager;
using asym_ref = manager::reference<manager::asymmetric_key_data>;
using sym_ref = manager::reference<manager::symmetric_key_data>;
using bytes = std::vector<uint8_t>;

bytes Of(const ClearBuffer& b) { return bytes(b.GetData(), b.GetData() + b.GetSize()); }

// The size is passed explicitly, so zero bytes inside the vector are kept.
ClearBuffer Buffer(const bytes& b) {
  ClearBuffer out;
  out.Set(b.data(), static_cast<uint32_t>(b.size()));
  return out;
}

using test_support::level_hash_id;
using test_support::openssl_passphrase_hash;
using test_support::openssl_pbkdf2_plus_one;

// A tick source that moves `step` ms at every read and counts the reads.
struct ticks {
  // The state is static because the tick source is a plain function pointer and can't carry an
  // object. Two live instances would therefore share one clock.
  static inline uint64_t now = 0;
  static inline uint64_t step = 0;
  static inline int reads = 0;
  static uint64_t Read() {
    ++reads;
    // The clock moves before it is returned: with a step of 1 the first read gives 1001, not 1000.
    return now += step;
  }
  // Every value is reset before the source is installed, so each scope starts from the same time
  // with no reads counted.
  explicit ticks(uint64_t s) {
    now = 1000;
    step = s;
    reads = 0;
    SetMillisecondTickSourceForTesting(Read);
  }
  ~ticks() { SetMillisecondTickSourceForTesting(nullptr); }
};

using CryptoManagerPassphraseTest = recording_quillon::library_manager_test;

// Compares the fixed form with an independent chain. The empty passphrase leaves only the salt in
// the first hash; the last case has characters of two bytes each in UTF-8, which must go in byte
// by byte, and a count above the minimum.
TEST_F(CryptoManagerPassphraseTest, FixedHashIsTheSha512Chain) {
  const bytes salt = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                      0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16,
                      0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20};
  const struct {
    const char* passphrase;
    int32_t count;
  } kCases[] = {
      {"", 16384}, {"correct horse battery staple", 16384}, {"Gr\xC3\xBC\xC3\x9F", 16390}};
  for (const auto& c : kCases) {
    ClearBuffer result;
    m_.make_fixed_hashed_passphrase(ObfuscatedString(c.passphrase), Buffer(salt), c.count, result);
    EXPECT_EQ(Of(result), openssl_passphrase_hash(c.passphrase, salt, c.count)) << c.passphrase;
  }
}

TEST_F(CryptoManagerPassphraseTest, CalibrationNeedsTheMinimumCountAndTheMinimumTime) {
  // The test program runs with the minimum time lowered; the deliverable's is 500 ms.
  EXPECT_EQ(GetMinimumHashingTime(), 0u);
  // In the first row the start reads 1001 and the check after 16384 rounds reads 1002, an elapsed
  // time of 1 ms. Reaching 500 ms takes 499 more rounds, hence 500 checks plus the start read. In
  // the 250 ms row the checks see 250 and then 500, so one extra round and three reads are enough.
  const struct {
    uint32_t minimum_time;  // the process-wide minimum hashing time, ms
    uint64_t step;          // ms per clock read
    int32_t count;          // rounds made
    int reads;              // clock reads
  } kCases[] = {
      {500, 1, 16384 + 499, 1 + 500},  // slow clock: time decides after the minimum count
      {500, 1000, 16384, 2},           // fast clock: the count decides; no read before it is met
      {500, 250, 16384 + 1, 3},
      // A lowered time never lowers the minimum count.
      {0, 1, 16384, 2},
      {10, 1, 16384 + 9, 1 + 10},
  };
  const ObfuscatedString passphrase("calibrate me");
  for (const auto& c : kCases) {
    // Sets the process-wide minimum for this pass only; it must be in place before
    // make_hashed_passphrase, which reads it once at the call.
    key_chain_test::minimum_hashing_time_scope time(c.minimum_time);
    if (c.minimum_time == 500) {
      // Ties the literal 500 of the table to the constant, so that changing the constant shows up
      // here.
      EXPECT_EQ(GetMinimumHashingTime(), manager::kMinimumHashingTime);
    }
    // Installed afresh in each pass, so `reads` counts the clock reads of this one hash.
    ticks clock(c.step);
    ClearBuffer salt;
    int32_t count = 0;
    ClearBuffer result;
    m_.make_hashed_passphrase(passphrase, salt, count, result);
    EXPECT_EQ(count, c.count) << c.minimum_time << " ms, step " << c.step;
    EXPECT_EQ(ticks::reads, c.reads) << c.minimum_time << " ms, step " << c.step;
    ASSERT_EQ(salt.GetSize(), 32u);
    EXPECT_FALSE(salt.IsZero());
    // The expected value is built from the returned salt and count, which shows that these two are
    // enough to reproduce the hash.
    EXPECT_EQ(Of(result), openssl_passphrase_hash("calibrate me", Of(salt), count));
  }
  // Lower minimums through the general form.
  ticks clock(1);
  ClearBuffer salt;
  int32_t count = 0;
  ClearBuffer result;
  // The first check comes after 5 rounds with 1 ms elapsed; 10 ms are reached 9 rounds later, at
  // 14.
  m_.do_hashed_passphrase(passphrase, false, 10, 5, salt, count, result);
  EXPECT_EQ(count, 5 + 9);
  // Each scope put the time before it back.
  EXPECT_EQ(GetMinimumHashingTime(), 0u);
}

// The same passphrase must give unrelated hashes through its fresh salts, and each hash must come
// out again from its own salt and count.
TEST_F(CryptoManagerPassphraseTest, TwoCalibratedHashesDifferAndEachIsReproduced) {
  ticks clock(1000);
  const ObfuscatedString passphrase("same passphrase");
  ClearBuffer salt[2];
  int32_t count[2] = {0, 0};
  ClearBuffer result[2];
  for (int i = 0; i < 2; ++i) m_.make_hashed_passphrase(passphrase, salt[i], count[i], result[i]);
  EXPECT_NE(salt[0], salt[1]);
  EXPECT_NE(result[0], result[1]);
  for (int i = 0; i < 2; ++i) {
    // The shared implementation can write to its salt argument, so this copy is the evidence that
    // the fixed form leaves the caller's salt alone.
    const ClearBuffer salt_before(salt[i]);
    ClearBuffer again;
    m_.make_fixed_hashed_passphrase(passphrase, salt[i], count[i], again);
    EXPECT_EQ(again, result[i]);
    EXPECT_EQ(salt[i], salt_before);
  }
}

// EXPECT_EXIT runs its statement in a child process, so the fatal error ends the child and the
// fixture stays usable for the next case.
TEST_F(CryptoManagerPassphraseTest, FixedHashRefusesALowCountOrAMissingSalt) {
  const ObfuscatedString passphrase("passphrase");
  ClearBuffer salt = Buffer(bytes(32, 7));
  ClearBuffer result;
  // One round below the minimum of 16384, with a good salt, so the count alone is the reason for
  // the stop.
  EXPECT_EXIT(m_.make_fixed_hashed_passphrase(passphrase, salt, 16383, result),
              ::testing::ExitedWithCode(255), "");
  // The length and the count are right here; only the all-zero value is refused.
  EXPECT_EXIT(m_.make_fixed_hashed_passphrase(passphrase, Buffer(bytes(32, 0)), 16384, result),
              ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(m_.make_fixed_hashed_passphrase(passphrase, ClearBuffer(), 16384, result),
              ::testing::ExitedWithCode(255), "");
}

TEST_F(CryptoManagerPassphraseTest, TemporaryPassphrasesUseTheUnambiguousAlphabet) {
  const std::string alphabet = "abcdefghijkmnpqrstuvwxyz23456789";
  std::set<std::string> seen;
  for (int i = 0; i < 40; ++i) {
    // The old text has 12 characters against 10 new ones, so contents that were kept would show in
    // the length.
    ObfuscatedString p("old contents");
    m_.make_temporary_passphrase(p);
    ASSERT_EQ(p.GetLength(), 10);
    std::string text;
    for (int32_t j = 0; j < p.GetLength(); ++j) text += p.GetAt(j);
    EXPECT_EQ(text.find_first_not_of(alphabet), std::string::npos) << text;
    seen.insert(text);
  }
  // Ten characters out of 32 give 2^50 values. Forty draws form 780 pairs, so a chance repeat has
  // a probability below one in 10^12.
  EXPECT_EQ(seen.size(), 40u);
}

TEST_F(CryptoManagerPassphraseTest, PolicySnapshotXorsTheDigestWords) {
  // Covers no data, less than one block, and 300 bytes, which span three 128-byte SHA-512 blocks
  // once padded. None of the strings holds a zero byte, so passing c_str() loses nothing.
  for (const std::string& data : {std::string(), std::string("abc"), std::string(300, 'p')}) {
    bytes digest(64);
    SHA512(reinterpret_cast<const uint8_t*>(data.data()), data.size(), digest.data());
    uint32_t expected = 0;
    for (size_t i = 0; i < 64; i += 4) {
      // The top byte is cast before its shift: as a promoted int, a byte of 0x80 or more shifted
      // by 24 would not fit.
      expected ^= digest[i] | digest[i + 1] << 8 | digest[i + 2] << 16 |
                  static_cast<uint32_t>(digest[i + 3]) << 24;
    }
    uint32_t snapshot = 0;
    m_.make_passphrase_policy_snapshot(ClearBuffer(data.c_str()), snapshot);
    EXPECT_EQ(snapshot, expected) << data.size();
  }
}

TEST_F(CryptoManagerPassphraseTest, ChallengesAreFreshNonZero32Bytes) {
  ClearBuffer a;
  ClearBuffer b;
  m_.make_challenge(a);
  m_.make_challenge(b);
  EXPECT_EQ(a.GetSize(), 32u);
  EXPECT_FALSE(a.IsZero());
  EXPECT_NE(a, b);
}

// The login proof between a client and a server manager, each with its own sessions.
class CryptoManagerLoginProofTest : public CryptoManagerPassphraseTest {
 protected:
  void SetUp() override {
    CryptoManagerPassphraseTest::SetUp();
    server_.initialize_session();
    m_.make_challenge(first_);
    server_.make_challenge(second_);
    // Any salt of 32 bytes that is not all zero will do; a fixed one keeps the verifier the same
    // in each run.
    salt_ = Buffer(bytes(32, 0x5A));
    m_.make_fixed_hashed_passphrase(ObfuscatedString("the passphrase"), salt_, 16384, verifier_);
  }
  // Declared before `server_` and so destroyed after it: the watch outlives the manager it points
  // to. Swapping the two members would turn that round.
  recording_quillon::watch watch_server_{&server_};
  manager server_{0};
  ClearBuffer first_;
  ClearBuffer second_;
  ClearBuffer salt_;
  ClearBuffer verifier_;
};

TEST_F(CryptoManagerLoginProofTest, BothSidesAgreeAndAWrongVerifierFails) {
  for (int32_t level = 0; level < 3; ++level) {
    ClearBuffer response;
    m_.make_response(verifier_, salt_, level, first_, second_, response);
    // 32, 48 and 64 bytes for levels 0, 1 and 2.
    EXPECT_EQ(response.GetSize(), 32u + 16u * level);
    EXPECT_TRUE(server_.check_response(verifier_, salt_, level, first_, second_, response));

    ClearBuffer wrong(verifier_);
    // One flipped bit in the verifier changes the password of the key derivation, and with it the
    // whole response.
    wrong[17] ^= 0x01;
    EXPECT_FALSE(server_.check_response(wrong, salt_, level, first_, second_, response));
    // The same two challenges in the other order must fail, since their order is part of the MAC.
    EXPECT_FALSE(server_.check_response(verifier_, salt_, level, second_, first_, response));
    ClearBuffer cut;
    // A correct response without its last byte must fail: a matching prefix is not enough.
    cut.Set(response.GetData(), response.GetSize() - 1);
    EXPECT_FALSE(server_.check_response(verifier_, salt_, level, first_, second_, cut));
  }
}

// The response composed independently: the key is PBKDF2 of the verifier and the salt with
// 1024 + 1 rounds (OpenSSL's own PBKDF2 at level 0, where the engine's HMAC is the standard
// one; composed from the 64-byte-pad HMAC above it), the MAC the level's engine HMAC over the
// u32 LE level, both challenges and the salt.
TEST_F(CryptoManagerLoginProofTest, ResponseIsTheLevelHmacOverLevelChallengesAndSalt) {
  const bytes verifier = Of(verifier_);
  const bytes salt = Of(salt_);
  bytes openssl_key(16);
  ASSERT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(verifier.data()),
                              static_cast<int>(verifier.size()), salt.data(),
                              static_cast<int>(salt.size()), 1024 + 1, EVP_sha256(), 16,
                              openssl_key.data()),
            1);
  // Checks the composed helper against OpenSSL's own function at level 0, where the two must
  // agree, before it is relied on for the levels above.
  EXPECT_EQ(openssl_pbkdf2_plus_one(level_hash_id(0), verifier, salt, 1024, 16), openssl_key);
  ClearBuffer responses[3];
  for (int32_t level = 0; level < 3; ++level) {
    const uint32_t hash_id = level_hash_id(level);
    const bytes key = level == 0 ? openssl_key
                                 : openssl_pbkdf2_plus_one(hash_id, verifier, salt, 1024,
                                                           test_support::level_key_length(level));
    // The message is 4 + 3 * 32 = 100 bytes: the level, the two challenges and the salt, joined
    // without separators.
    bytes message = {static_cast<uint8_t>(level), 0, 0, 0};
    for (const ClearBuffer* part : {&first_, &second_, &salt_}) {
      message.insert(message.end(), part->GetData(), part->GetData() + part->GetSize());
    }
    bytes mac(EVP_MAX_MD_SIZE);
    unsigned int mac_length = 0;
    if (level == 0) {
      HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(),
           mac.data(), &mac_length);
      mac.resize(mac_length);
    } else {
      // OpenSSL's HMAC pads SHA-384 and SHA-512 keys to 128 bytes, so it would not match the
      // engine's 64-byte pads at these levels.
      mac = test_support::openssl_hmac64(hash_id, key, message);
    }
    m_.make_response(verifier_, salt_, level, first_, second_, responses[level]);
    EXPECT_EQ(Of(responses[level]), mac) << level;
    // The derived key is deleted again: no key slot the response opened is left open.
    asym_ref common;
    m_.get_common_asymmetric_key(level, common);
    // The closing slash matters: without it session 1 would also match the slots of session 12.
    const std::string derived = "slot " + std::to_string(common.get_data()->engine_session) + "/";
    for (const auto& [name, opening] : record_->current) {
      // rfind with position 0 matches only at the start of the name, so this is a prefix test.
      EXPECT_NE(name.rfind(derived, 0), 0u) << opening;
    }
  }
  // Compares the 48 bytes of level 1 with the first 48 of level 2, so the shorter response is not
  // just a cut of the longer one.
  EXPECT_NE(Of(responses[1]), bytes(responses[2].GetData(), responses[2].GetData() + 48));
}

TEST_F(CryptoManagerLoginProofTest, BadSaltsAndLevelsStop) {
  ClearBuffer response;
  // One byte either side of the required 32, with non-zero contents, so only the length can be the
  // reason for the stop.
  for (size_t length : {31u, 33u}) {
    EXPECT_EXIT(m_.make_response(verifier_, Buffer(bytes(length, 1)), 2, first_, second_, response),
                ::testing::ExitedWithCode(255), "");
  }
  EXPECT_EXIT(m_.make_response(verifier_, Buffer(bytes(32, 0)), 2, first_, second_, response),
              ::testing::ExitedWithCode(255), "");
  // The salt is good, so it is the level, one past the highest valid one, that stops the call.
  EXPECT_EXIT(m_.make_response(verifier_, salt_, 3, first_, second_, response),
              ::testing::ExitedWithCode(255), "");
}

// The sink is a plain function and reaches the test's vector through this pointer, which must be
// set for as long as the sink is installed.
std::vector<std::string>* g_lines = nullptr;
void CaptureLine(const char* line) { g_lines->push_back(line); }

// The hashed passphrase keys the login response, so it is as good as the passphrase: no log
// line may carry it, in any common rendering.
TEST_F(CryptoManagerLoginProofTest, TheVerifierNeverReachesTheLog) {
  std::vector<std::string> lines;
  g_lines = &lines;
  SetLogSink(CaptureLine);
  // Puts one known line through the sink. Without it, a sink that captured nothing would let the
  // searches below pass over an empty list.
  WriteLogLine("sink check");
  ClearBuffer salt;
  int32_t count = 0;
  ClearBuffer hashed;
  {
    ticks clock(1000);
    m_.make_hashed_passphrase(ObfuscatedString("the passphrase"), salt, count, hashed);
  }
  ClearBuffer response;
  m_.make_response(hashed, salt, 1, first_, second_, response);
  ClearBuffer wrong(hashed);
  wrong[0] ^= 0x80;
  // Runs a failing check while the sink is still installed, so anything logged on a mismatch is
  // searched too.
  const bool accepted = server_.check_response(wrong, salt, 1, first_, second_, response);
  // The sink goes before the pointer is cleared, because CaptureLine dereferences it on every
  // line.
  SetLogSink(nullptr);
  g_lines = nullptr;
  EXPECT_FALSE(accepted);
  ASSERT_FALSE(lines.empty());
  std::string hex_lower;
  std::string hex_upper;
  for (uint32_t i = 0; i < hashed.GetSize(); ++i) {
    char pair[3];
    snprintf(pair, sizeof(pair), "%02x", hashed[i]);
    hex_lower += pair;
    snprintf(pair, sizeof(pair), "%02X", hashed[i]);
    hex_upper += pair;
  }
  // Eight raw bytes correspond to the 16 hex digits searched below. Looking for the beginning only
  // also finds a dump that was cut short, and the explicit length keeps zero bytes.
  const std::string raw(reinterpret_cast<const char*>(hashed.GetData()), 8);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(hex_lower.substr(0, 16)), std::string::npos) << line;
    EXPECT_EQ(line.find(hex_upper.substr(0, 16)), std::string::npos) << line;
    EXPECT_EQ(line.find(raw), std::string::npos) << line;
  }
}

TEST_F(CryptoManagerPassphraseTest, TransportKeyIsAKeyPairUnderTheEmbeddedPassword) {
  ClearBuffer public_key;
  asym_ref key;
  m_.make_transport_key(1, public_key, key);
  EXPECT_EQ(key.get_data()->level, 1u);
  EXPECT_EQ(key.get_data()->public_key, public_key);
  EXPECT_EQ(public_key.GetSize(), 1u + 2 * 52);  // K-409: a method byte and two 52-byte parts
  EXPECT_EQ(public_key[0], 130);
  // The record is looked up by the new key's engine session, so this is the login behind that key
  // and not the one of a common key.
  const auto& login = record_->logins[key.get_data()->engine_session];
  EXPECT_EQ(login.user_id, "Vaulder");
  EXPECT_EQ(login.passphrase, "BrindleFawn");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
