// The messages that open a session: the server's greeting (27), the client's transport key
// and session key (87/88), login by office and user name (28/29), the passphrase proof in
// both directions (30/31), and the notice that the same user logged in elsewhere (32).
//
// Order of the exchange: the server sends 27 on connection; the client sends 87, the server
// answers 88; 28 and 29; 30 and 31; synchronisation follows.
//
// Members after the request id (and, in responses, success and error text), in this order
// (buffers are embedded ClearBuffers, tag 89):
//   27 msg_sn_init                 protocol number varint32, minimum client version varint32,
//                                  latest client version varint32, latest client comment
//                                  string, latest client hyperlink string, third server text
//                                  string, keep-alive interval varint32 (seconds), transport
//                                  security level varint32 (0..2), server transport public
//                                  key ClearBuffer; the five numbers are -1 in a new message
//   87 msg_cr_init                 client transport public key ClearBuffer, shared session
//                                  key embedded shared_key (tag 90)
//   88 msg_sr_init                 nothing more
//   28 msg_cr_login                office name string, user name string (both lower case)
//   29 msg_sr_login                passphrase salt ClearBuffer, iteration count varint32
//                                  (-1 in a new message; a failed answer carries 0), login
//                                  challenge ClearBuffer
//   30 msg_cr_authenticate         challenge response ClearBuffer, client challenge
//                                  ClearBuffer, status text string
//   31 msg_sr_authenticate         server response ClearBuffer, other session disconnected
//                                  bool, database magic number varint64
//   32 msg_sn_remote_disconnect    a bool nobody reads
// Versions are packed as major x 2^24 + minor x 2^16 + build.
#ifndef ENGINE_MESSAGES_HANDSHAKE_MESSAGES_H
#define ENGINE_MESSAGES_HANDSHAKE_MESSAGES_H

#include <cstdint>
#include <string>

#include "engine/crypto/crypto_manager.h"
#include "engine/messages/msg.h"
#include "engine/secure/clear_buffer.h"

class msg_sn_init : public vaulder::message_of_type<27> {
 public:
  // The one protocol this client speaks, its own version (3.0.336) and the oldest minimum
  // client version under which it still goes on (3.0.323).
  static constexpr int32_t kProtocolNumber = 15;
  static constexpr int32_t kClientVersion = 0x3000150;
  static constexpr int32_t kOldestMinimumClientVersion = 0x3000143;

  // True when the server speaks this client's protocol and its minimum client version lies
  // between kOldestMinimumClientVersion and kClientVersion.
  [[nodiscard]] bool accepts_this_client() const;
  // True when the server announces a client newer than this one.
  [[nodiscard]] bool announces_newer_client() const;

  int32_t protocol_number = -1;
  int32_t minimum_client_version = -1;
  int32_t latest_client_version = -1;
  std::string latest_client_comment;
  std::string latest_client_hyperlink;
  std::string third_server_text;
  int32_t keep_alive_interval = -1;
  int32_t transport_security_level = -1;
  ClearBuffer server_transport_public_key;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_cr_init : public vaulder::message_of_type<87> {
 public:
  ClearBuffer client_transport_public_key;
  vaulder_crypto_manager::shared_key shared_session_key;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_init : public vaulder::message_of_type<88, vaulder::msg_response> {};

class msg_cr_login : public vaulder::message_of_type<28> {
 public:
  // Stores the profile's names in lower case (ASCII letters; other bytes as they are).
  void set_names(const std::string& office, const std::string& user);

  std::string office_name;
  std::string user_name;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_login : public vaulder::message_of_type<29, vaulder::msg_response> {
 public:
  ClearBuffer passphrase_salt;
  int32_t iteration_count = -1;
  ClearBuffer login_challenge;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override;
};

class msg_cr_authenticate : public vaulder::message_of_type<30> {
 public:
  // The status text the client sends.
  static constexpr char kLoggingIn[] = "Logging In";

  ClearBuffer challenge_response;
  ClearBuffer client_challenge;
  std::string status_text;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_authenticate : public vaulder::message_of_type<31, vaulder::msg_response> {
 public:
  ClearBuffer server_response;
  bool other_session_disconnected = false;
  int64_t database_magic_number = 0;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override;
};

class msg_sn_remote_disconnect : public vaulder::message_of_type<32> {
 public:
  bool flag = false;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

#endif  // ENGINE_MESSAGES_HANDSHAKE_MESSAGES_H
