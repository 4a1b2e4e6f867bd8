/*
 * Fixes the wire order of the messages that open a session and holds the client's version checks
 * on the server's greeting. Each bufferize function serves writing and reading alike, so its calls
 * must keep the order the server uses. The greeting is judged by comparing packed version numbers,
 * and login names are lowered before they are sent.
 */
#include "engine/messages/handshake_messages.h"

#include "engine/serialization/serializer.h"

// Packed versions compare as plain integers because the major number sits in the highest bits.
// With major and minor at 3.0, minimum builds 323 to 336 pass, while 322 and 337 are refused; a
// new message, still at -1, is refused too.
bool msg_sn_init::accepts_this_client() const {
  return protocol_number == kProtocolNumber &&
         minimum_client_version >= kOldestMinimumClientVersion &&
         minimum_client_version <= kClientVersion;
}

// An equal version is not newer: build 336 gives false, 337 gives true.
bool msg_sn_init::announces_newer_client() const { return latest_client_version > kClientVersion; }

void msg_sn_init::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(protocol_number);
  serializer.bufferize(minimum_client_version);
  serializer.bufferize(latest_client_version);
  serializer.bufferize(latest_client_comment);
  serializer.bufferize(latest_client_hyperlink);
  serializer.bufferize(third_server_text);
  serializer.bufferize(keep_alive_interval);
  serializer.bufferize(transport_security_level);
  serializer.bufferize(server_transport_public_key);
}

void msg_cr_init::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(client_transport_public_key);
  serializer.bufferize(shared_session_key);
}

namespace {

// The explicit A to Z range keeps the result independent of the locale and leaves the bytes of
// multi-byte characters alone.
std::string ascii_lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

// Lowering happens only here; names assigned directly to the members are sent as they stand.
void msg_cr_login::set_names(const std::string& office, const std::string& user) {
  office_name = ascii_lower(office);
  user_name = ascii_lower(user);
}

void msg_cr_login::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(office_name);
  serializer.bufferize(user_name);
}

void msg_sr_login::bufferize_answer(vaulder_serializer& serializer) {
  serializer.bufferize(passphrase_salt);
  serializer.bufferize(iteration_count);
  serializer.bufferize(login_challenge);
}

void msg_cr_authenticate::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(challenge_response);
  serializer.bufferize(client_challenge);
  serializer.bufferize(status_text);
}

void msg_sr_authenticate::bufferize_answer(vaulder_serializer& serializer) {
  serializer.bufferize(server_response);
  serializer.bufferize(other_session_disconnected);
  serializer.bufferize(database_magic_number);
}

void msg_sn_remote_disconnect::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(flag);
}
