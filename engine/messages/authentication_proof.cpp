/*
 * Makes and checks the passphrase proof by joining the connection's two public keys into one
 * buffer and passing it, with the other inputs, to the crypto manager. Making and checking share
 * one helper for that buffer, so the two cannot come to differ in key order.
 */
#include "engine/messages/authentication_proof.h"

namespace vaulder {

namespace {

void keys_of_connection(const authentication_proof_inputs& inputs, ClearBuffer& keys) {
  keys.Clear();
  // The responder is whoever made the proof, so the checker passes the other side's key here, not
  // its own.
  keys.Append(inputs.responder_public_key.GetData(), inputs.responder_public_key.GetSize());
  keys.Append(inputs.other_public_key.GetData(), inputs.other_public_key.GetSize());
}

}  // namespace

void make_authentication_response(vaulder_crypto_manager& manager,
                                  const authentication_proof_inputs& inputs,
                                  ClearBuffer& response) {
  ClearBuffer keys;
  keys_of_connection(inputs, keys);
  manager.make_response(inputs.hashed_passphrase, inputs.salt, inputs.level, inputs.challenge, keys,
                        response);
}

bool check_authentication_response(vaulder_crypto_manager& manager,
                                   const authentication_proof_inputs& inputs,
                                   const ClearBuffer& response) {
  ClearBuffer keys;
  keys_of_connection(inputs, keys);
  return manager.check_response(inputs.hashed_passphrase, inputs.salt, inputs.level,
                                inputs.challenge, keys, response);
}

}  // namespace vaulder
