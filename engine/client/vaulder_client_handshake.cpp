// The handshake that takes a fresh connection to an authenticated session:
//   27 greeting -> 87 init (transport session key) -> 88 -> 28 login -> 29 (salt, count,
//   challenge) -> 30 authenticate (proof, own challenge) -> 31 (server's proof, magic number)
//   -> 33 user synchronisation.
// The hashed passphrase, its salt and the client's challenge live only from the login answer
// to the authentication answer (or the end of the connection), and are wiped at every end.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"
#include "engine/crypto/security_levels.h"
#include "engine/messages/authentication_proof.h"
#include "engine/messages/handshake_messages.h"
#include "engine/messages/sync_messages.h"

void vaulder_client::refuse_step(const char* prefix, const std::string& reason, int32_t event) {
  vaulder::WriteLogLine(prefix + reason);
  clear_pending_request();
  send_notification(event);
  request_close();
}

void vaulder_client::handle_init(msg_sn_init& init) {
  static constexpr char kFunction[] = "vaulder_client::handle_init";
  require_state(kOnlineSession, kFunction);
  // The greeting is the server's first word and comes once.
  if (online_state_ != kWaitingForInit || pending_request_ != nullptr) {
    return refuse_server_message(kFunction, "invalid response from server", "a second greeting");
  }
  set_keep_alive_seconds(init.keep_alive_interval);
  send_notification(vaulder::kEventServerInit, init.keep_alive_interval);
  protocol_number_ = init.protocol_number;
  server_version_ = init.minimum_client_version;
  latest_client_version_ = init.latest_client_version;
  server_texts_[0] = init.latest_client_comment;
  server_texts_[1] = init.latest_client_hyperlink;
  server_texts_[2] = init.third_server_text;
  if (!init.accepts_this_client()) {
    clear_pending_request();
    send_notification(vaulder::kEventServerNotSupported);
    request_close();
    return;
  }
  if (init.announces_newer_client()) {
    clear_pending_request();
    send_notification(vaulder::kEventNewerClient);
  }
  if (!vaulder::IsSecurityLevel(init.transport_security_level)) {
    return refuse_server_message(
        kFunction, "invalid response from server",
        "transport security level " + std::to_string(init.transport_security_level));
  }
  set_transport_security_level(init.transport_security_level);
  server_transport_public_key_ = init.server_transport_public_key;

  asymmetric_key transport_key;
  get_transport_key(transport_key);
  symmetric_key session_key;
  auto request = std::make_unique<msg_cr_init>();
  request->request_id = get_next_request_id();
  get_transport_public_key(request->client_transport_public_key);
  // The session key shared for the server's public key, which comes from whoever answers on
  // the server's address: a key the engine library refuses ends the connection.
  vaulder_crypto_manager& manager = get_crypto_manager();
  manager.make_symmetric_key(transport_key, session_key);
  std::vector<vaulder_crypto_manager::shared_key> shares;
  if (!manager.check_share_symmetric_key(session_key, {server_transport_public_key_}, shares)) {
    return refuse_server_message(kFunction, "invalid response from server",
                                 "the server's transport key is refused");
  }
  request->shared_session_key = shares.front();
  send_pending_request(std::move(request), "vaulder_client::handle_init");
  // The init request must leave as an unencrypted package before the key is installed.
  if (!prepare_send_data()) VAULDER_FATAL("vaulder_client::handle_init");
  set_session_key(session_key);
  online_state_ = kInitSent;
}

void vaulder_client::handle_init_response(msg_sr_init& response) {
  require_online_state(kInitSent, "vaulder_client::handle_init_response");
  if (!response.success) {
    return refuse_step("vaulder_client::handle_init_response: ", response.error_text,
                       vaulder::kEventInitRefused);
  }
  clear_pending_request();
  auto request = std::make_unique<msg_cr_login>();
  request->request_id = get_next_request_id();
  request->set_names(office_name_, user_name_);
  send_pending_request(std::move(request), "vaulder_client::handle_init_response");
  online_state_ = kLoginSent;
  send_notification(vaulder::kEventInitAccepted, get_transport_security_level());
}

void vaulder_client::handle_login_response(msg_sr_login& response) {
  require_online_state(kLoginSent, "vaulder_client::handle_login_response");
  std::string reason;
  if (!response.success) {
    reason = response.error_text;
  } else if (response.iteration_count < kMinimumLoginIterations ||
             response.iteration_count > kMaximumLoginIterations) {
    // Hashing would either be refused as a broken invariant or hold the lock for minutes.
    reason = "invalid iteration count " + std::to_string(response.iteration_count);
  } else if (response.passphrase_salt.GetSize() != vaulder_crypto_manager::kPassphraseSaltLength ||
             response.passphrase_salt.IsZero()) {
    // The proof is keyed by the salt, which the crypto manager takes only whole.
    reason = "invalid passphrase salt";
  }
  if (!response.success || !reason.empty()) {
    return refuse_step("vaulder_client::handle_login_response: ", reason,
                       vaulder::kEventLoginRefused);
  }
  clear_pending_request();
  auto request = std::make_unique<msg_cr_authenticate>();
  request->request_id = get_next_request_id();
  request->status_text = msg_cr_authenticate::kLoggingIn;
  ObfuscatedString passphrase;
  read_passphrase(passphrase, "vaulder_client::handle_login_response");
  vaulder_crypto_manager& manager = get_crypto_manager();
  passphrase_salt_ = response.passphrase_salt;
  manager.make_fixed_hashed_passphrase(passphrase, passphrase_salt_, response.iteration_count,
                                       hashed_passphrase_);
  ClearBuffer own_public_key;
  get_transport_public_key(own_public_key);
  const int32_t level = get_transport_security_level();
  vaulder::make_authentication_response(
      manager,
      {hashed_passphrase_, passphrase_salt_, level, response.login_challenge, own_public_key,
       server_transport_public_key_},
      request->challenge_response);
  manager.make_challenge(login_challenge_);
  request->client_challenge = login_challenge_;
  send_pending_request(std::move(request), "vaulder_client::handle_login_response");
  online_state_ = kAuthenticateSent;
  send_notification(vaulder::kEventLoginAccepted);
}

void vaulder_client::handle_authenticate_response(msg_sr_authenticate& response) {
  require_online_state(kAuthenticateSent, "vaulder_client::handle_authenticate_response");
  if (!response.success) {
    wipe_handshake_secrets();
    return refuse_step("vaulder_client::handle_authenticate_response: ", response.error_text,
                       vaulder::kEventAuthenticationRefused);
  }
  ClearBuffer own_public_key;
  get_transport_public_key(own_public_key);
  const bool proved = vaulder::check_authentication_response(
      get_crypto_manager(),
      {hashed_passphrase_, passphrase_salt_, get_transport_security_level(), login_challenge_,
       server_transport_public_key_, own_public_key},
      response.server_response);
  wipe_handshake_secrets();
  if (!proved) {
    // Whoever answers on the server's address without the office's secret ends here.
    return refuse_server_message("vaulder_client::handle_authenticate_response",
                                 "invalid challenge response");
  }

  const uint64_t magic_number = static_cast<uint64_t>(response.database_magic_number);
  const uint64_t stored = database_->fetch_magic_number();
  if (stored == 0) {
    database_->write_magic_number(magic_number);
  } else if (stored != magic_number) {
    database_->delete_database_files();
    send_notification(vaulder::kEventDatabaseReset);
    request_close();
    return;
  }

  clear_pending_request();
  // The local database keeps no office data or share groups yet: both digests stay empty,
  // which asks the server for both.
  std::unique_ptr<msg> request = make_sync_users_request();
  send_pending_request(std::move(request), "vaulder_client::handle_authenticate_response");
  online_state_ = kAuthenticated;
  send_notification(vaulder::kEventAuthenticated, response.other_session_disconnected ? 1 : 0);
}

void vaulder_client::handle_remote_disconnect_notification(msg_sn_remote_disconnect&) {
  require_state(kOnlineSession, "vaulder_client::handle_remote_disconnect_notification");
  send_notification(vaulder::kEventRemoteDisconnect);
  request_close();
}
