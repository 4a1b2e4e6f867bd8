// Key pairs under master keys, signatures and shared keys of the crypto manager on the engine
// library.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/testing/library_manager_test.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/serialization/engine_object_builder.h"
#include "quillon.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using manager = vaulder_crypto_manager;
using master_ref = manager::reference<manager::master_key_data>;

std::vector<std::string> g_lines;
void CaptureLine(const char* line) { g_lines.emplace_back(line); }

class CryptoManagerAsymmetricTest : public recording_quillon::library_manager_test {
 protected:
  void SetUp() override {
    library_manager_test::SetUp();
    g_lines.clear();
    SetLogSink(&CaptureLine);
  }
  void TearDown() override {
    SetLogSink(nullptr);
    library_manager_test::TearDown();
  }
  master_ref Master(uint32_t level, const char* bytes) {
    master_ref out;
    m_.hand_out(m_.new_master_key_data(level, ProtectedBuffer(ClearBuffer(bytes))), out);
    return out;
  }
  // A key pair under a master key, with its public key.
  asym_ref Pair(uint32_t level, ClearBuffer& public_key) {
    ClearBuffer blob;
    asym_ref key;
    m_.make_asymmetric_key(Master(level, "master key bytes"), public_key, blob, key);
    return key;
  }
  // True when `b` opens a package sealed under `a`.
  bool SameKey(const sym_ref& a, const sym_ref& b) {
    const ClearBuffer plain("same key?");
    ClearBuffer package;
    m_.encrypt_buffer_with_symmetric_key(a, plain, package);
    ClearBuffer opened;
    return m_.unwrap_package(b, 0, package.GetData(), package.GetSize(), opened) && opened == plain;
  }
};

TEST_F(CryptoManagerAsymmetricTest, SignaturesVerifyAtTheirLevelOnly) {
  ClearBuffer public_key;
  const asym_ref key = Pair(0, public_key);
  std::vector<uint8_t> digest(32, 0x11);
  ClearBuffer signature;
  m_.sign(key, digest.data(), 32, signature);
  EXPECT_TRUE(m_.verify(0, public_key, digest.data(), 32, signature));
  digest[5] ^= 1;
  EXPECT_FALSE(m_.verify(0, public_key, digest.data(), 32, signature));
  EXPECT_EXIT((void)m_.verify(0, public_key, digest.data(), 20, signature),
              ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(m_.sign(key, digest.data(), 48, signature), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT((void)m_.verify(3, public_key, digest.data(), 32, signature),
              ::testing::ExitedWithCode(255), "");
}

TEST_F(CryptoManagerAsymmetricTest, SharedKeysReachTheirRecipientsOnly) {
  ClearBuffer sharer_public;
  const asym_ref sharer = Pair(0, sharer_public);
  sym_ref key;
  m_.make_symmetric_key(sharer, key);
  ClearBuffer publics[4];
  asym_ref recipients[4];
  for (int i = 0; i < 4; ++i) recipients[i] = Pair(0, publics[i]);
  const int slots_before = Calls("generate_key_pair");
  std::vector<manager::shared_key> shared;
  m_.share_symmetric_key(key, {publics[0], publics[1], publics[2]}, shared);
  ASSERT_EQ(shared.size(), 3u);
  EXPECT_EQ(Calls("generate_key_pair") - slots_before, 6);  // a size query and a pair each
  EXPECT_NE(shared[0], shared[1]);

  sym_ref received;
  ASSERT_TRUE(
      m_.check_receive_shared_symmetric_key(recipients[1], sharer_public, shared[1], received));
  EXPECT_TRUE(SameKey(key, received));
  EXPECT_TRUE(g_lines.empty());
  // Not among the recipients: refused with one log line, nothing handed out.
  sym_ref refused;
  EXPECT_FALSE(
      m_.check_receive_shared_symmetric_key(recipients[3], sharer_public, shared[1], refused));
  EXPECT_TRUE(refused.empty());
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_NE(g_lines[0].find("vaulder_crypto_manager::check_receive_shared_symmetric_key: error "),
            std::string::npos);
  EXPECT_EXIT(m_.receive_shared_symmetric_key(recipients[3], sharer_public, shared[1], refused),
              ::testing::ExitedWithCode(255), "");
  // The out array must start empty.
  EXPECT_EXIT(m_.share_symmetric_key(key, {publics[0]}, shared), ::testing::ExitedWithCode(255),
              "");

  // Received and handed out wrapped under a key of the recipient's session.
  sym_ref wrapping;
  m_.make_symmetric_key(recipients[2], wrapping);
  ClearBuffer wrapped;
  m_.receive_shared_symmetric_key(recipients[2], sharer_public, shared[2], wrapping, wrapped);
  sym_ref unwrapped;
  m_.decrypt_symmetric_key_with_symmetric_key(wrapped, wrapping, unwrapped);
  EXPECT_TRUE(SameKey(key, unwrapped));
  sym_ref elsewhere;
  m_.make_symmetric_key(recipients[0], elsewhere);
  EXPECT_EXIT(
      m_.receive_shared_symmetric_key(recipients[2], sharer_public, shared[2], elsewhere, wrapped),
      ::testing::ExitedWithCode(255), "");
}

// Public keys and signatures come from other members' records, so damaged bytes are a
// logged refusal, never a fatal stop. Each row damages a good level-0 blob (73 bytes: method
// byte 120 for K-283, then x and y of 36 bytes each): the first `keep` bytes stay, then the
// byte at `at` is XORed with `bits`.
struct damage {
  const char* what;
  uint32_t keep;
  int at;
  uint8_t bits;
  bool refused;  // the engine refuses the bytes themselves (logged), not only the signature
};

ClearBuffer Damaged(const ClearBuffer& good, const damage& d) {
  ClearBuffer out;
  out.Set(good.GetData(), std::min(d.keep, good.GetSize()));
  if (d.at >= 0 && static_cast<uint32_t>(d.at) < out.GetSize()) out[d.at] ^= d.bits;
  return out;
}

constexpr uint32_t kAll = 0xFFFFFFFF;

// Exactly one line was logged since the last clear, and `function` logged it.
::testing::AssertionResult OneLineOf(const char* function) {
  if (g_lines.size() != 1) return ::testing::AssertionFailure() << g_lines.size() << " lines";
  if (g_lines[0].find(std::string(function) + ": ") == std::string::npos) {
    return ::testing::AssertionFailure() << g_lines[0];
  }
  return ::testing::AssertionSuccess();
}

TEST_F(CryptoManagerAsymmetricTest, DamagedPublicKeysAndSignaturesAreRefusedWithoutStopping) {
  ClearBuffer public_key;
  const asym_ref key = Pair(0, public_key);
  ASSERT_EQ(public_key.GetSize(), 73u);
  const std::vector<uint8_t> digest(32, 0x5A);
  ClearBuffer signature;
  m_.sign(key, digest.data(), 32, signature);

  const damage keys[] = {
      {"empty", 0, -1, 0, true},
      {"method byte only", 1, -1, 0, true},
      {"half a key", 36, -1, 0, true},
      {"one byte short", 72, -1, 0, true},
      {"unknown method", kAll, 0, 0x87, true},
      {"K-409's method byte", kAll, 0, 0xFA, true},
      {"x changed", kAll, 10, 0x01, false},
      {"y changed", kAll, 60, 0x80, false},
  };
  const damage signatures[] = {
      {"empty", 0, -1, 0, false},
      {"one byte short", 71, -1, 0, false},
      {"r changed", kAll, 3, 0x10, false},
      {"s changed", kAll, 70, 0x01, false},
  };
  const auto check = [&](const ClearBuffer& k, const ClearBuffer& s, const damage& d) {
    SCOPED_TRACE(d.what);
    g_lines.clear();
    EXPECT_FALSE(m_.verify(0, k, digest.data(), 32, s));
    if (d.refused) {
      EXPECT_TRUE(OneLineOf("vaulder_crypto_manager::verify"));
    } else {
      EXPECT_TRUE(g_lines.empty());
    }
  };
  for (const damage& d : keys) check(Damaged(public_key, d), signature, d);
  for (const damage& d : signatures) check(public_key, Damaged(signature, d), d);
  EXPECT_TRUE(m_.verify(0, public_key, digest.data(), 32, signature));

  // A status about our own session is still a broken invariant.
  record_->fail("verify", 1, QN_SESSION_NOT_ACTIVE);
  EXPECT_EXIT((void)m_.verify(0, public_key, digest.data(), 32, signature),
              ::testing::ExitedWithCode(255), "");
}

// Checks streamed beside a walk that is answered "valid" meanwhile, or made ahead
// (check_signatures), give each later verify the verdict, and the log line, that verify gives
// on its own: valid, damaged and refused signatures mixed, and a check that was not streamed
// made directly.
TEST_F(CryptoManagerAsymmetricTest, ChecksMadeAheadGiveTheVerdictsOfVerify) {
  ClearBuffer public_key;
  const asym_ref key = Pair(0, public_key);
  struct one_check {
    std::vector<uint8_t> digest;
    ClearBuffer public_key;
    ClearBuffer signature;
  };
  std::vector<one_check> asked;
  for (uint8_t i = 0; i < 7; ++i) {
    one_check c{std::vector<uint8_t>(32, i), public_key, ClearBuffer()};
    m_.sign(key, c.digest.data(), 32, c.signature);
    asked.push_back(c);
  }
  asked[3].signature = Damaged(asked[3].signature, {"s changed", kAll, 70, 0x01, false});
  asked[5].public_key = Damaged(public_key, {"one byte short", 72, -1, 0, true});
  const auto verify_all = [&] {
    std::vector<bool> verdicts;
    for (const one_check& c : asked) {
      verdicts.push_back(m_.verify(0, c.public_key, c.digest.data(), 32, c.signature));
    }
    return verdicts;
  };
  // The lines without their time stamps.
  const auto texts = [] {
    std::vector<std::string> out;
    for (const std::string& line : g_lines) out.push_back(line.substr(line.find(" - ")));
    return out;
  };
  g_lines.clear();
  const std::vector<bool> alone = verify_all();
  const std::vector<std::string> alone_lines = texts();
  EXPECT_EQ(alone_lines.size(), 1u);
  EXPECT_EQ(alone, (std::vector<bool>{true, true, true, false, true, false, true}));

  std::vector<signature_check> checks;
  {
    // Streamed, every check is answered valid at once and made beside; finishing tells that
    // two were not.
    const std::unique_ptr<signature_check_stream> stream = m_.start_signature_stream();
    g_lines.clear();
    EXPECT_EQ(verify_all(), std::vector<bool>(asked.size(), true));
    EXPECT_TRUE(g_lines.empty());
    EXPECT_FALSE(m_.finish_signature_stream(*stream, checks));
  }
  ASSERT_EQ(checks.size(), asked.size());
  // A key longer than any level's is not streamed: the engine answers for it at once.
  ClearBuffer too_long = public_key;
  const std::vector<uint8_t> tail(check_bytes::kCapacity, 0);
  too_long.Append(tail.data(), static_cast<uint32_t>(tail.size()));
  const bool too_long_alone =
      m_.verify(0, too_long, asked[0].digest.data(), 32, asked[0].signature);
  {
    const std::unique_ptr<signature_check_stream> stream = m_.start_signature_stream();
    EXPECT_TRUE(m_.verify(0, public_key, asked[0].digest.data(), 32, asked[0].signature));
    EXPECT_EQ(m_.verify(0, too_long, asked[0].digest.data(), 32, asked[0].signature),
              too_long_alone);
    std::vector<signature_check> valid;
    EXPECT_TRUE(m_.finish_signature_stream(*stream, valid));
    EXPECT_EQ(valid.size(), 1u);
  }
  // Copies of the checks without their statuses, made instead ahead of the walk that asks for
  // them, or beside it.
  std::vector<signature_check> ahead = checks;
  for (signature_check& check : ahead) check.status = signature_check::kUnchecked;
  std::vector<signature_check> beside = ahead;
  m_.check_signatures(ahead);
  for (size_t i = 0; i < ahead.size(); ++i) EXPECT_EQ(ahead[i].status, checks[i].status) << i;
  {
    const signature_check_answers answers(m_, checks);
    // The engine is not asked again: a call to it would now fail and stop the process.
    record_->fail("verify", 1, QN_SESSION_NOT_ACTIVE);
    g_lines.clear();
    EXPECT_EQ(verify_all(), alone);
    EXPECT_EQ(texts(), alone_lines);
    record_->failures.clear();
    std::vector<uint8_t> other(32, 0x77);
    EXPECT_FALSE(m_.verify(0, public_key, other.data(), 32, asked[0].signature));
    // The same signature over the same digest is answered only for the same key: under another
    // key it is checked afresh, and fails.
    ClearBuffer other_public;
    const asym_ref other_key = Pair(0, other_public);
    EXPECT_FALSE(m_.verify(0, other_public, asked[0].digest.data(), 32, asked[0].signature));
  }
  {
    const std::unique_ptr<signature_check_run> run = m_.start_signature_checks(beside);
    const signature_check_answers answers(m_, beside, run.get());
    g_lines.clear();
    EXPECT_EQ(verify_all(), alone);
    EXPECT_EQ(texts(), alone_lines);
  }
  for (size_t i = 0; i < beside.size(); ++i) EXPECT_EQ(beside[i].status, checks[i].status) << i;
}

// Sharing to, and receiving from, another member's public key: damaged blobs are refused
// with one log line before the engine reads past them, and the ephemeral key made for the
// refused recipient is deleted again.
TEST_F(CryptoManagerAsymmetricTest, DamagedPublicKeysOfSharesAreRefusedWithoutStopping) {
  ClearBuffer sharer_public;
  const asym_ref sharer = Pair(0, sharer_public);
  ClearBuffer recipient_public;
  const asym_ref recipient = Pair(0, recipient_public);
  sym_ref key;
  m_.make_symmetric_key(sharer, key);
  std::vector<manager::shared_key> good;
  m_.share_symmetric_key(key, {recipient_public}, good);
  ASSERT_EQ(good.size(), 1u);

  const damage rows[] = {
      {"empty", 0, -1, 0, true},           {"method byte only", 1, -1, 0, true},
      {"one byte short", 72, -1, 0, true}, {"K-409's method byte", kAll, 0, 0xFA, true},
      {"x changed", kAll, 10, 0x01, true},
  };
  for (const damage& d : rows) {
    SCOPED_TRACE(d.what);
    const ClearBuffer damaged = Damaged(recipient_public, d);
    const size_t open_before = record_->current.size();
    g_lines.clear();
    std::vector<manager::shared_key> shared;
    EXPECT_FALSE(m_.check_share_symmetric_key(key, {recipient_public, damaged}, shared));
    EXPECT_TRUE(shared.empty());
    EXPECT_EQ(record_->current.size(), open_before);
    EXPECT_TRUE(OneLineOf("vaulder_crypto_manager::check_share_symmetric_key"));

    // The sharer's long-term key and the share's ephemeral key, each damaged in turn.
    manager::shared_key bad_ephemeral = good[0];
    bad_ephemeral.public_key = Damaged(good[0].public_key, d);
    for (const auto& [sharer_key, share] :
         {std::pair(Damaged(sharer_public, d), good[0]), std::pair(sharer_public, bad_ephemeral)}) {
      g_lines.clear();
      sym_ref received;
      EXPECT_FALSE(m_.check_receive_shared_symmetric_key(recipient, sharer_key, share, received));
      EXPECT_TRUE(received.empty());
      EXPECT_TRUE(OneLineOf("vaulder_crypto_manager::check_receive_shared_symmetric_key"));
    }
  }
  // The fatal form keeps its contract, for our own keys and the server's.
  std::vector<manager::shared_key> shared;
  EXPECT_EXIT(m_.share_symmetric_key(key, {ClearBuffer()}, shared), ::testing::ExitedWithCode(255),
              "");
}

TEST_F(CryptoManagerAsymmetricTest, StoredKeysOpenUnderTheirMasterKeyOnly) {
  const master_ref master = Master(1, "the first master key");
  ClearBuffer public_key;
  ClearBuffer blob;
  asym_ref made;
  manager::shared_key own;
  sym_ref symmetric;
  m_.make_asymmetric_key(master, public_key, blob, made, own, symmetric);
  EXPECT_EQ(made.get_data()->level, 1u);

  asym_ref opened;
  sym_ref received;
  m_.set_asymmetric_key(master, public_key, blob, own, received, opened);
  EXPECT_EQ(opened.get_data()->public_key, public_key);
  EXPECT_NE(opened.get_data()->engine_session, made.get_data()->engine_session);
  EXPECT_TRUE(SameKey(symmetric, received));

  // Another key's shared_key does not open with this one.
  ClearBuffer other_public;
  ClearBuffer other_blob;
  asym_ref other;
  manager::shared_key other_own;
  sym_ref other_symmetric;
  m_.make_asymmetric_key(master, other_public, other_blob, other, other_own, other_symmetric);
  EXPECT_EXIT(m_.set_asymmetric_key(master, public_key, blob, other_own, received, opened),
              ::testing::ExitedWithCode(255), "");

  const master_ref renewed = Master(1, "the second master key");
  ClearBuffer rewrapped;
  const int sessions = recording_quillon::OpenSessions();
  m_.rewrap_asymmetric_key(master, renewed, blob, rewrapped);
  EXPECT_EQ(recording_quillon::OpenSessions(), sessions);  // nothing left open
  asym_ref reopened;
  m_.set_asymmetric_key(renewed, public_key, rewrapped, reopened);
  EXPECT_EXIT(m_.set_asymmetric_key(master, public_key, rewrapped, reopened),
              ::testing::ExitedWithCode(255), "");
}

TEST(SharedKeyTest, RoundTripsThroughTheFormatAndComparesByContent) {
  // The engine's object builder makes it from its tag.
  EXPECT_NE(dynamic_cast<manager::shared_key*>(vaulder_engine_serializer::object_builder(90).get()),
            nullptr);
  manager::shared_key key;
  key.public_key.Set(reinterpret_cast<const uint8_t*>("\x64public"), 7);
  key.wrapped_key.Set(reinterpret_cast<const uint8_t*>("wrapped key bytes"), 17);
  ClearBuffer bytes;
  serialize_object_to_array(key, bytes);
  std::unique_ptr<manager::shared_key> back;
  serialize_object_from_array(bytes, back);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(*back, key);
  // Tag 90 version 2, then two ClearBuffers (tag 89, version 2, size, size, bytes).
  const std::vector<uint8_t> tail(bytes.GetData() + bytes.GetSize() - 21,
                                  bytes.GetData() + bytes.GetSize());
  EXPECT_EQ(tail, (std::vector<uint8_t>{89,  2,   17,  17,  'w', 'r', 'a', 'p', 'p', 'e', 'd',
                                        ' ', 'k', 'e', 'y', ' ', 'b', 'y', 't', 'e', 's'}));
  for (ClearBuffer manager::shared_key::*member :
       {&manager::shared_key::public_key, &manager::shared_key::wrapped_key}) {
    manager::shared_key changed = key;
    (changed.*member)[0] ^= 1;
    EXPECT_NE(changed, key);
    manager::shared_key longer = key;
    (longer.*member).Append(reinterpret_cast<const uint8_t*>("x"), 1);
    EXPECT_NE(longer, key);
  }
  manager::shared_key& self = key;
  key = self;
  EXPECT_EQ(key.wrapped_key.GetSize(), 17u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
