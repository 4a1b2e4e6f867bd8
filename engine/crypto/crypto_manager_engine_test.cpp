// The crypto manager on the engine library itself, behind the recording shim: results
// checked against OpenSSL from known key bytes, and every engine session, key slot and
// context the manager opens closed exactly once.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/process_wide_lock.h"
#include "engine/crypto/quillon_calls.h"
#include "engine/crypto/security_levels.h"
#include "engine/crypto/testing/library_manager_test.h"
#include "engine/crypto/testing/recording_quillon.h"
#include "engine/crypto/testing/three_threads.h"
#include "quillon.h"
#include "testing/support/engine_oracle.h"
#include "testing/support/openssl_oracle.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {
namespace {

using manager = vaulder_crypto_manager;
using Bytes = std::vector<uint8_t>;
using test_support::level_hash_id;
using test_support::openssl_aes_cbc;
using test_support::openssl_hmac64;

Bytes Of(const ClearBuffer& b) { return Bytes(b.GetData(), b.GetData() + b.GetSize()); }

using CryptoManagerEngineTest = recording_quillon::library_manager_test;

TEST_F(CryptoManagerEngineTest, LevelZeroPackageOpensWithOpenSsl) {
  Bytes key_bytes;
  const sym_ref key = KnownKey(0, key_bytes);
  Bytes data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31);
  ClearBuffer package;
  m_.wrap_package(key, false, true, 0x0102030405060708ull, data.data(), 1000, package);
  const Bytes p = Of(package);
  ASSERT_EQ(p[4], 0x40);
  // HMAC-SHA256 over the ciphertext and the sequence number, little-endian.
  Bytes covered(p.begin() + 53, p.end());
  for (int i = 0; i < 8; ++i) covered.push_back(static_cast<uint8_t>(8 - i));
  EXPECT_EQ(openssl_hmac64(level_hash_id(0), key_bytes, covered),
            Bytes(p.begin() + 21, p.begin() + 53));
  unsigned int n = 0;
  Bytes standard(32);
  HMAC(EVP_sha256(), key_bytes.data(), 16, covered.data(), covered.size(), standard.data(), &n);
  EXPECT_EQ(standard, Bytes(p.begin() + 21, p.begin() + 53));
  const Bytes clear =
      openssl_aes_cbc(false, key_bytes, p.data() + 5, Bytes(p.begin() + 53, p.end()));
  const size_t pad = clear[16];
  EXPECT_EQ(Bytes(clear.begin() + 16 + 1 + pad + 4, clear.end()), data);
  ClearBuffer opened;
  ASSERT_TRUE(
      m_.unwrap_package(key, 0x0102030405060708ull, package.GetData(), package.GetSize(), opened));
  EXPECT_EQ(Of(opened), data);
}

TEST_F(CryptoManagerEngineTest, BulkContextsMatchOpenSsl) {
  for (int32_t level : {0, 1, 2}) {
    Bytes key_bytes;
    const sym_ref key = KnownKey(level, key_bytes);
    ClearBuffer iv;
    m_.make_iv(iv);
    Bytes plain(96);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i ^ 0xA5);
    manager::reference<manager::aes_context_data> aes;
    m_.initialize_aes_encrypt(key, iv, aes);
    Bytes cipher(96);
    m_.encrypt_aes_chunk(aes, plain.data(), 32, cipher.data());
    m_.encrypt_aes_chunk(aes, plain.data() + 32, 64, cipher.data() + 32);
    EXPECT_EQ(cipher, openssl_aes_cbc(true, key_bytes, iv.GetData(), plain)) << level;

    manager::reference<manager::hmac_context_data> mac;
    m_.initialize_hmac(key, mac);
    m_.hmac_chunk(mac, plain.data(), 10);
    m_.hmac_chunk(mac, plain.data() + 10, 86);
    ClearBuffer mac_out;
    m_.finalize_hmac(mac, mac_out);
    EXPECT_EQ(Of(mac_out), openssl_hmac64(level_hash_id(level), key_bytes, plain)) << level;

    manager::reference<manager::hash_context_data> hash;
    m_.initialize_hash(level, hash);
    m_.hash_chunk(hash, plain.data(), 50);
    m_.hash_chunk(hash, plain.data() + 50, 46);
    ClearBuffer digest;
    m_.finalize_hash(hash, digest);
    EXPECT_EQ(Of(digest), test_support::openssl_hash(level_hash_id(level), plain)) << level;
  }
  manager::reference<manager::hash_context_data> sha1;
  m_.initialize_sha1_hash(sha1);
  m_.hash_chunk(sha1, reinterpret_cast<const uint8_t*>("abc"), 3);
  ClearBuffer digest;
  m_.finalize_hash(sha1, digest);
  Bytes expected(20);
  EVP_Digest("abc", 3, expected.data(), nullptr, EVP_sha1(), nullptr);
  EXPECT_EQ(Of(digest), expected);
}

// A record is hashed field by field and a file in large blocks; small chunks are gathered into
// fewer engine calls. However the bytes are cut (empty chunks, runs of single bytes, chunks
// that just fit or just overflow what is gathered, large ones after small ones), the digest is
// that of the whole.
TEST_F(CryptoManagerEngineTest, HashOfChunksCutAnyWayMatchesOpenSsl) {
  Bytes data(4000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  const std::vector<std::vector<uint32_t>> kCuts = {
      {4000},
      {0, 1, 1, 1, 509, 0, 488, 3000},
      {512, 512, 511, 1, 2464},
      {511, 2, 510, 1, 513, 2463},
      {100, 1000, 7, 2893},
      {16, 16, 16, 16, 16, 3920},
  };
  for (const int32_t level : {0, 1, 2}) {
    for (size_t c = 0; c < kCuts.size(); ++c) {
      manager::reference<manager::hash_context_data> hash;
      m_.initialize_hash(level, hash);
      uint32_t at = 0;
      for (const uint32_t n : kCuts[c]) {
        m_.hash_chunk(hash, data.data() + at, n);
        at += n;
      }
      ASSERT_EQ(at, data.size());
      ClearBuffer digest;
      m_.finalize_hash(hash, digest);
      EXPECT_EQ(Of(digest), test_support::openssl_hash(level_hash_id(level), data))
          << level << " " << c;
    }
  }
  // Bytes gathered and never fed before the hash is let go leave nothing behind.
  {
    manager::reference<manager::hash_context_data> dropped;
    m_.initialize_hash(0, dropped);
    m_.hash_chunk(dropped, data.data(), 40);
  }
  manager::reference<manager::hash_context_data> sha1;
  m_.initialize_sha1_hash(sha1);
  for (size_t at = 0; at < 1500; ++at) m_.hash_chunk(sha1, data.data() + at, 1);
  ClearBuffer digest;
  m_.finalize_hash(sha1, digest);
  Bytes expected(20);
  EVP_Digest(data.data(), 1500, expected.data(), nullptr, EVP_sha1(), nullptr);
  EXPECT_EQ(Of(digest), expected);
}

// The whole key life of a user's keys on the engine, then the session's close: every
// session, slot and context the manager opened is closed exactly once, under the locks.
TEST_F(CryptoManagerEngineTest, EverythingOpenedIsClosedOnce) {
  master_ref master;
  m_.hand_out(m_.new_master_key_data(1, ProtectedBuffer(ClearBuffer("first master key"))), master);
  master_ref renewed;
  m_.hand_out(m_.new_master_key_data(1, ProtectedBuffer(ClearBuffer("second master key"))),
              renewed);
  ClearBuffer public_key;
  ClearBuffer blob;
  asym_ref own;
  manager::shared_key own_shared;
  sym_ref set_key;
  m_.make_asymmetric_key(master, public_key, blob, own, own_shared, set_key);

  asym_ref reopened;
  sym_ref received;
  m_.set_asymmetric_key(master, public_key, blob, own_shared, received, reopened);
  EXPECT_EQ(reopened.get_data()->public_key, public_key);

  // Signatures of the level's digest size, checked in the common key's session.
  const Bytes digest(48, 0x42);
  ClearBuffer signature;
  m_.sign(reopened, digest.data(), 48, signature);
  EXPECT_TRUE(m_.verify(1, public_key, digest.data(), 48, signature));
  Bytes changed = digest;
  changed[0] ^= 1;
  EXPECT_FALSE(m_.verify(1, public_key, changed.data(), 48, signature));

  // Sharing to a second key of the level and to the key itself.
  ClearBuffer other_public;
  ClearBuffer other_blob;
  asym_ref other;
  m_.make_asymmetric_key(renewed, other_public, other_blob, other);
  std::vector<manager::shared_key> shared;
  m_.share_symmetric_key(set_key, {other_public, public_key}, shared);
  sym_ref at_other;
  ASSERT_TRUE(m_.check_receive_shared_symmetric_key(other, public_key, shared[0], at_other));
  sym_ref refused;
  EXPECT_FALSE(m_.check_receive_shared_symmetric_key(other, public_key, shared[1], refused));

  // What the key set does with its keys: packages, wrapped keys, contexts.
  ClearBuffer plain("the key set's private data, long enough to be compressed..............");
  ClearBuffer package;
  m_.encrypt_buffer_with_symmetric_key(set_key, plain, package);
  ClearBuffer opened;
  m_.decrypt_buffer_with_symmetric_key(at_other, package, opened);
  EXPECT_EQ(opened, plain);
  ClearBuffer wrapped_data_key;
  ClearBuffer indirect;
  m_.indirect_encrypt_buffer_with_symmetric_key(received, plain, wrapped_data_key, indirect);
  m_.indirect_decrypt_buffer_with_symmetric_key(received, wrapped_data_key, indirect, opened);
  EXPECT_EQ(opened, plain);
  ClearBuffer iv;
  m_.make_iv(iv);
  manager::reference<manager::aes_context_data> left_open;
  m_.initialize_aes_decrypt(received, iv, left_open);
  manager::reference<manager::hmac_context_data> mac_open;
  m_.initialize_hmac(at_other, mac_open);
  manager::reference<manager::hash_context_data> hash_open;
  m_.initialize_sha1_hash(hash_open);

  ClearBuffer rewrapped;
  m_.rewrap_asymmetric_key(master, renewed, blob, rewrapped);
  asym_ref under_renewed;
  m_.set_asymmetric_key(renewed, public_key, rewrapped, under_renewed);

  own.reset();  // the key set's symmetric key keeps its engine session alive
  // The embedded contexts outlive the manager's session (opened here where still unused),
  // and the global stub is never finalized.
  std::vector<std::string> embedded = {std::to_string(GetGlobalStubContext())};
  for (int32_t level = 0; level < 3; ++level) {
    embedded.push_back(std::to_string(m_.get_embedded_context(level)));
  }
  const auto of_embedded = [&](const std::string& opening) {
    for (const std::string& s : embedded) {
      if (opening.rfind("session " + s + " #", 0) == 0 ||
          opening.find(" " + s + "/") != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  m_.close_session();
  EXPECT_EQ(m_.table_sizes(), std::vector<int>(7, 0));
  EXPECT_FALSE(received.is_valid());
  EXPECT_EQ(record_->lock_violations, 0);
  EXPECT_EQ(record_->reopened_while_open, 0);
  // Every opening is closed exactly once, but for what the open embedded contexts hold.
  recording_quillon::ExpectEverythingClosedOnce(*record_, of_embedded);
  EXPECT_GT(record_->opened.size(), 30u);  // sessions, slots and contexts of all kinds
}

// The engine's generator starts from the blob's seed: two sessions of one blob draw the same
// values until the client seeds them, and different values once seeded.
TEST_F(CryptoManagerEngineTest, TwoSessionsOfOneBlobDrawDifferentValuesOnceSeeded) {
  const int32_t embedded = m_.get_embedded_context(0);  // makes sure the blob logs in
  (void)embedded;
  ClearBuffer password;
  ClearBuffer blob;
  GetEmbeddedAccountPassword(password);
  GetEmbeddedAccountBlob(0, blob);
  record_->managers.clear();  // the test drives the engine directly below
  int32_t s[2];
  Bytes draws[2][2];
  static const uint32_t kCapacities[11] = {};
  for (int i = 0; i < 2; ++i) {
    uint32_t index = 0;
    {
      process_wide_lock_scope lock;
      ASSERT_EQ(QuillonCalls().initialize(kCapacities, kCapacityTableBytes, nullptr, nullptr, 0, 0,
                                          nullptr, 0, &index),
                0);
    }
    s[i] = static_cast<int32_t>(index);
    process_wide_lock_scope lock;
    ASSERT_EQ(
        QuillonCalls().login(s[i], reinterpret_cast<const uint8_t*>("K283"), 4, password.GetData(),
                             password.GetSize(), blob.GetData(), blob.GetSize()),
        0);
  }
  // A role 'S' session draws through key pairs: compare the public keys it makes.
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      for (int32_t session : s) m_.seed(session);
    }
    for (int i = 0; i < 2; ++i) {
      process_wide_lock_scope lock;
      uint32_t slot = 0;
      uint32_t length = 0;
      ASSERT_EQ(QuillonCalls().generate_key_pair(s[i], &slot, nullptr, &length), -21);
      draws[round][i].resize(length);
      ASSERT_EQ(QuillonCalls().generate_key_pair(s[i], &slot, draws[round][i].data(), &length), 0);
      ASSERT_EQ(QuillonCalls().delete_key(s[i], static_cast<int32_t>(slot)), 0);
    }
  }
  EXPECT_EQ(draws[0][0], draws[0][1]);
  EXPECT_NE(draws[1][0], draws[1][1]);
  process_wide_lock_scope lock;
  for (int32_t session : s) EXPECT_EQ(QuillonCalls().finalize(session), 0);
}

}  // namespace

namespace {

// Three threads share one manager on the engine library itself, which takes no locks.
TEST(CryptoManagerThreadTest, ThreeThreadsShareOneManagerOnTheEngine) {
  manager m(0);
  crypto_manager_testing::RunThreeThreads(m, 4);
}

// Two managers of one process, as the client beside the in-process test server or the
// program beside its archive tools: one opens and closes engine sessions (a common key each
// round) while the other hashes and encrypts in a session of its own. The library keeps one
// session table per process and takes no locks, so both managers' calls must be serialised
// process-wide; a ThreadSanitizer build reports the table's bitmap otherwise. The digests are
// checked against OpenSSL so that a call that ran into the other's does not pass unseen.
TEST(CryptoManagerThreadTest, TwoManagersOpenAndCloseSessionsWhileTheOtherWorks) {
  using clock = std::chrono::steady_clock;
  const clock::time_point deadline = clock::now() + std::chrono::seconds(120);
  constexpr int kOpenings = 6;
  constexpr int kMaxWorkRounds = 100000;
  manager opening(0);
  manager working(0);
  working.initialize_session();
  manager::reference<manager::asymmetric_key_data> holder;
  working.get_common_asymmetric_key(0, holder);
  manager::reference<manager::symmetric_key_data> key;
  working.make_symmetric_key(holder, key);

  std::atomic<bool> opened_all{false};
  // The opener starts once the worker has finished a round, so that the two overlap even where
  // six openings take less time than starting the worker.
  std::atomic<bool> working_started{false};
  std::thread opener([&] {
    while (!working_started && clock::now() < deadline) std::this_thread::yield();
    for (int i = 0; i < kOpenings && clock::now() < deadline; ++i) {
      opening.initialize_session();
      manager::reference<manager::asymmetric_key_data> common;
      opening.get_common_asymmetric_key(0, common);
      manager::reference<manager::symmetric_key_data> made;
      opening.make_symmetric_key(common, made);
      made.reset();
      common.reset();
      opening.close_session();
    }
    opened_all = true;
  });

  const Bytes data(4096, 0x5A);
  Bytes expected(32);
  unsigned int expected_length = 0;
  ASSERT_EQ(EVP_Digest(data.data(), data.size(), expected.data(), &expected_length, EVP_sha256(),
                       nullptr),
            1);
  ClearBuffer plain;
  plain.Set(data.data(), static_cast<uint32_t>(data.size()));
  int rounds = 0;
  int wrong = 0;
  while (!opened_all && rounds < kMaxWorkRounds && clock::now() < deadline) {
    manager::reference<manager::hash_context_data> hash;
    working.initialize_hash(0, hash);
    working.hash_chunk(hash, data.data(), static_cast<uint32_t>(data.size()));
    ClearBuffer digest;
    working.finalize_hash(hash, digest);
    ClearBuffer package;
    working.encrypt_buffer_with_symmetric_key(key, plain, package);
    ClearBuffer opened;
    working.decrypt_buffer_with_symmetric_key(key, package, opened);
    wrong += Of(digest) != expected || opened != plain;
    ++rounds;
    working_started = true;
  }
  opener.join();
  EXPECT_TRUE(opened_all);
  EXPECT_GT(rounds, 0);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(opening.table_sizes(), std::vector<int>(7, 0));
  key.reset();
  holder.reset();
  working.close_session();
}

}  // namespace
}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
