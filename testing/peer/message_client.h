// A client at the level of messages, for tests of the peer: it speaks the engine client's
// side of the exchange with the message classes and a crypto manager of its own, without
// transport or database, and keeps what the synchronisation brings in plain maps.
//
// Every request gets the next request id. A step that does not get the one answer it expects
// fails the calling test (GoogleTest assertions) and answers false or null. Header only:
// tests include it; the peer library itself does not depend on GoogleTest.
#ifndef TESTING_PEER_MESSAGE_CLIENT_H
#define TESTING_PEER_MESSAGE_CLIENT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/messages/authentication_proof.h"
#include "engine/messages/handshake_messages.h"
#include "engine/messages/msg.h"
#include "engine/records/user.h"
#include "engine/records/user_activity.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/serialization/serializer.h"
#include "testing/peer/peer_connection.h"

namespace vaulder::test_peer {

class message_client {
 public:
  explicit message_client(connection& peer) : peer_(peer) { manager_.initialize_session(); }
  ~message_client() { manager_.close_session(); }
  message_client(const message_client&) = delete;
  message_client& operator=(const message_client&) = delete;

  // Sends `request` with the next request id; the answers the peer gives.
  connection::reply send(msg& request);
  // Sends `request` and expects exactly one answer, of class T with the request's id.
  template <class T>
  std::unique_ptr<T> exchange(msg& request);

  // Reads the greeting, shares a session key for the peer's transport key and checks that
  // the peer's copy of it opens what this side seals under it.
  [[nodiscard]] bool initialize();
  // Logs in as `user_name` of `office_name` (sent in lower case) and proves `passphrase`;
  // true when the peer accepted the proof and proved the same hashed passphrase in turn.
  [[nodiscard]] bool log_in(const std::string& office_name, const std::string& user_name,
                            const ObfuscatedString& passphrase);

  vaulder_crypto_manager& manager() { return manager_; }
  int64_t magic_number() const { return magic_number_; }
  int32_t last_request_id() const { return next_request_id_ - 1; }

 private:
  connection& peer_;
  vaulder_crypto_manager manager_{0};
  int32_t next_request_id_ = 1;
  int32_t level_ = -1;
  ClearBuffer server_public_key_;
  ClearBuffer public_key_;
  int64_t magic_number_ = 0;
};

template <class T>
std::unique_ptr<T> message_client::exchange(msg& request) {
  connection::reply reply = send(request);
  EXPECT_EQ(reply.messages.size(), 1u);
  if (reply.messages.size() != 1) return nullptr;
  std::unique_ptr<vaulder_serialized_object> object;
  EXPECT_TRUE(msg::recv(reply.messages[0].GetData(), reply.messages[0].GetSize(), object));
  T* typed = dynamic_cast<T*>(object.get());
  EXPECT_NE(typed, nullptr) << (object ? object->get_class_tag() : 0);
  if (typed == nullptr) return nullptr;
  object.release();
  std::unique_ptr<T> answer(typed);
  EXPECT_EQ(answer->request_id, request.request_id);
  return answer;
}

inline connection::reply message_client::send(msg& request) {
  request.request_id = next_request_id_++;
  vaulder_serialization_buffer buffer;
  vaulder_serializer serializer(buffer);
  serializer.serialize(request);
  return peer_.receive(buffer.data(), buffer.used_size());
}

inline bool message_client::initialize() {
  const ClearBuffer greeting = peer_.greeting();
  std::unique_ptr<vaulder_serialized_object> object;
  EXPECT_TRUE(msg::recv(greeting.GetData(), greeting.GetSize(), object));
  auto* init = dynamic_cast<msg_sn_init*>(object.get());
  EXPECT_NE(init, nullptr);
  if (init == nullptr || !init->accepts_this_client()) return false;
  level_ = init->transport_security_level;
  server_public_key_ = init->server_transport_public_key;

  vaulder_crypto_manager::reference<vaulder_crypto_manager::asymmetric_key_data> key;
  vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data> session_key;
  manager_.make_transport_key(level_, public_key_, key);
  msg_cr_init request;
  request.client_transport_public_key = public_key_;
  manager_.make_transport_session_key(key, server_public_key_, session_key,
                                      request.shared_session_key);
  connection::reply reply = send(request);
  EXPECT_EQ(reply.messages.size(), 1u);
  if (reply.session_key.empty() || reply.messages.size() != 1) return false;
  // What this side seals under its session key, the peer's copy of the key opens.
  const ClearBuffer probe("probe");
  ClearBuffer sealed;
  ClearBuffer opened;
  manager_.wrap_package(session_key, false, false, 1, probe.GetData(), probe.GetSize(), sealed);
  EXPECT_TRUE(peer_.manager().unwrap_package(reply.session_key, 1, sealed.GetData(),
                                             sealed.GetSize(), opened));
  EXPECT_EQ(opened, probe);
  std::unique_ptr<vaulder_serialized_object> answer;
  EXPECT_TRUE(msg::recv(reply.messages[0].GetData(), reply.messages[0].GetSize(), answer));
  auto* init_answer = dynamic_cast<msg_sr_init*>(answer.get());
  return init_answer != nullptr && init_answer->success;
}

inline bool message_client::log_in(const std::string& office_name, const std::string& user_name,
                                   const ObfuscatedString& passphrase) {
  msg_cr_login login;
  login.set_names(office_name, user_name);
  const auto challenge = exchange<msg_sr_login>(login);
  if (challenge == nullptr || !challenge->success) return false;
  ClearBuffer hashed;
  manager_.make_fixed_hashed_passphrase(passphrase, challenge->passphrase_salt,
                                        challenge->iteration_count, hashed);
  msg_cr_authenticate authenticate;
  authenticate.status_text = msg_cr_authenticate::kLoggingIn;
  make_authentication_response(manager_,
                               {hashed, challenge->passphrase_salt, level_,
                                challenge->login_challenge, public_key_, server_public_key_},
                               authenticate.challenge_response);
  manager_.make_challenge(authenticate.client_challenge);
  const auto answer = exchange<msg_sr_authenticate>(authenticate);
  if (answer == nullptr || !answer->success) return false;
  magic_number_ = answer->database_magic_number;
  return check_authentication_response(
      manager_,
      {hashed, challenge->passphrase_salt, level_, authenticate.client_challenge,
       server_public_key_, public_key_},
      answer->server_response);
}

}  // namespace vaulder::test_peer

#endif  // TESTING_PEER_MESSAGE_CLIENT_H
