// Test and benchmark support: the transport key exchange of the handshake between two
// connected transports, without the messages around it.
#ifndef ENGINE_TRANSPORT_TESTING_KEY_EXCHANGE_H
#define ENGINE_TRANSPORT_TESTING_KEY_EXCHANGE_H

#include "engine/transport/client.h"

namespace vaulder {

namespace transport_test {

// Both ends make transport key pairs of `level`; `sharer` makes the session key and shares it
// for `receiver`'s public key, `receiver` takes it; both install it. Both connections must be
// running with nothing queued.
inline void ExchangeSessionKey(client& sharer, client& receiver, int32_t level) {
  receiver.set_transport_security_level(level);
  sharer.set_transport_security_level(level);
  ClearBuffer receiver_public;
  ClearBuffer sharer_public;
  receiver.get_transport_public_key(receiver_public);
  sharer.get_transport_public_key(sharer_public);
  client::asymmetric_key sharer_key;
  client::asymmetric_key receiver_key;
  sharer.get_transport_key(sharer_key);
  receiver.get_transport_key(receiver_key);
  client::symmetric_key shared;
  client::symmetric_key received;
  vaulder_crypto_manager::shared_key sharing;
  sharer.get_crypto_manager().make_transport_session_key(sharer_key, receiver_public, shared,
                                                         sharing);
  receiver.get_crypto_manager().receive_shared_symmetric_key(receiver_key, sharer_public, sharing,
                                                             received);
  sharer.set_session_key(shared);
  receiver.set_session_key(received);
}

}  // namespace transport_test

}  // namespace vaulder

#endif  // ENGINE_TRANSPORT_TESTING_KEY_EXCHANGE_H
