// The passphrase proof on the engine library: a proof holds only for the inputs it was made
// for, and a proof one side made cannot be turned around as the other side's.
#include "engine/messages/authentication_proof.h"

#include <gtest/gtest.h>

#include "engine/objects/testing/crypto_objects_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;

TEST(AuthenticationProofTest, AProofHoldsOnlyForItsOwnInputs) {
  vaulder_crypto_manager manager(0);
  manager.initialize_session();
  const ClearBuffer verifier = buffer_of(pattern(0x11, 64));
  const ClearBuffer other_verifier = buffer_of(pattern(0x12, 64));
  const ClearBuffer salt = buffer_of(pattern(0x21, 32));
  const ClearBuffer other_salt = buffer_of(pattern(0x22, 32));
  const ClearBuffer challenge = buffer_of(pattern(0x31, 32));
  const ClearBuffer other_challenge = buffer_of(pattern(0x32, 32));
  const ClearBuffer client_key = buffer_of(pattern(0x41, 73));
  const ClearBuffer server_key = buffer_of(pattern(0x51, 73));

  ClearBuffer proof;
  vaulder::make_authentication_response(
      manager, {verifier, salt, 1, challenge, client_key, server_key}, proof);
  EXPECT_EQ(proof.GetSize(), 48u);  // HMAC-SHA-384 at level 1
  const struct {
    const char* change;
    vaulder::authentication_proof_inputs inputs;
    bool holds;
  } rows[] = {
      {"none", {verifier, salt, 1, challenge, client_key, server_key}, true},
      {"reflected", {verifier, salt, 1, challenge, server_key, client_key}, false},
      {"challenge", {verifier, salt, 1, other_challenge, client_key, server_key}, false},
      {"level", {verifier, salt, 2, challenge, client_key, server_key}, false},
      {"verifier", {other_verifier, salt, 1, challenge, client_key, server_key}, false},
      {"salt", {verifier, other_salt, 1, challenge, client_key, server_key}, false},
      {"relayed", {verifier, salt, 1, challenge, client_key, other_challenge}, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(vaulder::check_authentication_response(manager, row.inputs, proof), row.holds)
        << row.change;
  }
  manager.close_session();
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
