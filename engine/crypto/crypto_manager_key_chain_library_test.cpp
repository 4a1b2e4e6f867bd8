// The key chain on the engine library itself: the passphrase hash against OpenSSL's
// SHA-512, the login proof between two managers, transport keys agreed over the real
// curves, and master keys reopened from their stored salt, count and package.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/millisecond_ticks.h"
#include "engine/crypto/testing/key_chain_test_util.h"
#include "testing/support/engine_oracle.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using manager = vaulder_crypto_manager;
using asym_ref = manager::reference<manager::asymmetric_key_data>;
using sym_ref = manager::reference<manager::symmetric_key_data>;
using key_chain_test::FastTicks;
using key_chain_test::MasterBytes;
using test_support::openssl_passphrase_hash;

std::vector<uint8_t> Bytes(const ClearBuffer& b) {
  return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetSize());
}

// Two separate managers stand for the two ends, so what one makes can be used by the other only
// through the values a test passes between them.
class CryptoManagerKeyChainLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set through a free function and not on a manager, so it outlives the fixture unless TearDown
    // takes it back.
    SetMillisecondTickSourceForTesting(FastTicks);
    client_.initialize_session();
    server_.initialize_session();
  }
  void TearDown() override { SetMillisecondTickSourceForTesting(nullptr); }
  manager client_{0};
  manager server_{0};
};

TEST_F(CryptoManagerKeyChainLibraryTest, PassphraseHashIsTheSha512ChainOfTheEngine) {
  ClearBuffer salt;
  int32_t count = 0;
  ClearBuffer hashed;
  client_.make_hashed_passphrase(ObfuscatedString("library passphrase"), salt, count, hashed);
  // The manager picks the count and returns it; an exact number can be expected here because
  // FastTicks replaces the real clock.
  EXPECT_EQ(count, 16384);
  EXPECT_EQ(Bytes(hashed), openssl_passphrase_hash("library passphrase", Bytes(salt), count));
  ClearBuffer again;
  // 16390 is six more than the count above, which shows that the caller's count is used as given
  // and not replaced by the manager's own choice.
  server_.make_fixed_hashed_passphrase(ObfuscatedString("library passphrase"), salt, 16390, again);
  EXPECT_EQ(Bytes(again), openssl_passphrase_hash("library passphrase", Bytes(salt), 16390));
}

// Both ends hold the same verifier and salt and exchange two challenges, and the server must
// accept the client's response at each level.
TEST_F(CryptoManagerKeyChainLibraryTest, LoginProofAgreesAndAWrongVerifierFails) {
  ClearBuffer salt;
  int32_t count = 0;
  ClearBuffer verifier;
  client_.make_hashed_passphrase(ObfuscatedString("library passphrase"), salt, count, verifier);
  ClearBuffer first;
  ClearBuffer second;
  client_.make_challenge(first);
  server_.make_challenge(second);
  for (int32_t level = 0; level < 3; ++level) {
    ClearBuffer response;
    client_.make_response(verifier, salt, level, first, second, response);
    // Gives 32, 48 and 64 bytes for levels 0, 1 and 2.
    EXPECT_EQ(response.GetSize(), 32u + 16u * level);
    EXPECT_TRUE(server_.check_response(verifier, salt, level, first, second, response));
    ClearBuffer wrong(verifier);
    // Flips one bit in the last byte of the 64-byte hash, so a check that used only the front of
    // the verifier would wrongly accept it. The change is made to a copy because the next level
    // needs the verifier intact.
    wrong[63] ^= 0x01;
    EXPECT_FALSE(server_.check_response(wrong, salt, level, first, second, response));
  }
}

TEST_F(CryptoManagerKeyChainLibraryTest, TransportSessionKeysAgreeBetweenTwoEnds) {
  for (int32_t level = 0; level < 3; ++level) {
    ClearBuffer client_public;
    ClearBuffer server_public;
    asym_ref client_key;
    asym_ref server_key;
    client_.make_transport_key(level, client_public, client_key);
    server_.make_transport_key(level, server_public, server_key);
    sym_ref sent;
    manager::shared_key sharing;
    // The client makes the symmetric key from its own key and the server's public key. The server
    // gets only the sharing and the client's public key, and must arrive at the same key.
    client_.make_transport_session_key(client_key, server_public, sent, sharing);
    sym_ref received;
    server_.receive_shared_symmetric_key(server_key, client_public, sharing, received);
    const std::string text = "first package";
    ClearBuffer package;
    client_.wrap_package(sent, false, false, 1, reinterpret_cast<const uint8_t*>(text.data()),
                         static_cast<uint32_t>(text.size()), package);
    ClearBuffer opened;
    // The sequence number 1 must equal the one given to wrap_package, since the package's HMAC
    // covers it.
    ASSERT_TRUE(server_.unwrap_package(received, 1, package.GetData(), package.GetSize(), opened))
        << level;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(opened.GetData()), opened.GetSize()), text);
  }
}

// The server gets just the passphrase, salt, count and wrapped package, as after a restart, and
// must recover the same master key bytes.
TEST_F(CryptoManagerKeyChainLibraryTest, MasterKeysReopenFromTheStoredForms) {
  const ObfuscatedString passphrase("library passphrase");
  ClearBuffer salt;
  int32_t count = 0;
  manager::reference<manager::passphrase_key_data> key;
  client_.make_passphrase_key(passphrase, salt, count, key);
  ClearBuffer wrapped;
  manager::reference<manager::master_key_data> master;
  client_.make_master_key(key, 1, wrapped, master);
  EXPECT_EQ(wrapped.GetSize(), 133u);

  manager::reference<manager::passphrase_key_data> reopened_key;
  server_.set_passphrase_key(passphrase, salt, count, reopened_key);
  manager::reference<manager::master_key_data> reopened;
  server_.set_master_key(reopened_key, 1, wrapped, reopened);
  EXPECT_EQ(MasterBytes(reopened), MasterBytes(master));

  std::vector<ObfuscatedString> history = {ObfuscatedString("older"), ObfuscatedString("old")};
  ClearBuffer package;
  client_.set_passphrase_history(key, history, package);
  std::vector<ObfuscatedString> read;
  // Read with the reopened key, so this also shows that the passphrase key itself was rebuilt
  // correctly from salt and count.
  server_.get_passphrase_history(reopened_key, package, read);
  // Asserted, not expected, because the next line indexes the second entry.
  ASSERT_EQ(read.size(), 2u);
  // The second entry also pins the order: a reversed history would have "older" here.
  EXPECT_EQ(ObfuscatedString::Compare(read[1], history[1]), 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
