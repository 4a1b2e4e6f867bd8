// The proof of the passphrase that authentication exchanges in both directions: the server
// answers nothing before the client has proved its hashed passphrase for the server's login
// challenge (msg_cr_authenticate), and the client accepts the session only when the server
// has proved the same hashed passphrase for the client's own challenge (msg_sr_authenticate).
//
//   response = vaulder_crypto_manager::make_response(hashed passphrase, passphrase salt,
//                transport security level, challenge,
//                responder's transport public key || the other side's transport public key)
//
// Binding both transport public keys ties the proof to this connection's key exchange: a
// party in the middle, which must put its own transport key in one of the two exchanges,
// cannot relay a proof; and since the responder's key comes first, a proof cannot be
// reflected back to the side that made the challenge.
#ifndef ENGINE_MESSAGES_AUTHENTICATION_PROOF_H
#define ENGINE_MESSAGES_AUTHENTICATION_PROOF_H

#include <cstdint>

#include "engine/crypto/crypto_manager.h"
#include "engine/secure/clear_buffer.h"

namespace vaulder {

struct authentication_proof_inputs {
  const ClearBuffer& hashed_passphrase;  // the 64-byte verifier (password-equivalent)
  const ClearBuffer& salt;               // its 32-byte salt
  int32_t level;                         // the transport security level, 0..2
  const ClearBuffer& challenge;          // the challenge being answered
  const ClearBuffer& responder_public_key;
  const ClearBuffer& other_public_key;
};

void make_authentication_response(vaulder_crypto_manager& manager,
                                  const authentication_proof_inputs& inputs, ClearBuffer& response);
// True when `response` is the proof for `inputs` (constant-time comparison).
[[nodiscard]] bool check_authentication_response(vaulder_crypto_manager& manager,
                                                 const authentication_proof_inputs& inputs,
                                                 const ClearBuffer& response);

}  // namespace vaulder

#endif  // ENGINE_MESSAGES_AUTHENTICATION_PROOF_H
