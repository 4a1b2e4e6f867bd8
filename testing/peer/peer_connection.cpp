// The connection's frame: decoding, the contract checks every request passes, answers and
// failures, and the handshake. The synchronisation phases are in peer_synchronisation.cpp.
#include "testing/peer/peer_connection.h"

#include <string>

#include "engine/base/fatal_error.h"
#include "engine/base/string_printf.h"
#include "engine/messages/authentication_proof.h"
#include "engine/messages/chunk_messages.h"
#include "engine/messages/handshake_messages.h"
#include "engine/messages/message_catalogue.h"
#include "engine/messages/presence_messages.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/serializer.h"

namespace vaulder::test_peer {

namespace {

// The bytes are fixed at the call, so a message must have its fields filled in before it comes
// here through answer or push.
ClearBuffer bytes_of(msg& message) {
  ClearBuffer out;
  serialize_object_to_array(message, out);
  return out;
}

}  // namespace

// Runs while the delegating constructor's arguments are built, before any member exists, so it
// works from its parameters alone.
connection::transport_key_pair connection::make_transport_key_pair(vaulder_crypto_manager& manager,
                                                                   int32_t level) {
  transport_key_pair made;
  manager.make_transport_key(level, made.public_key, made.key);
  return made;
}

connection::connection(office& office, vaulder_crypto_manager& manager,
                       const connection_settings& settings)
    : connection(office, manager, settings,
                 make_transport_key_pair(manager, settings.transport_level)) {}

// Takes a ready key pair, so a caller can give several connections the same one.
connection::connection(office& office, vaulder_crypto_manager& manager,
                       const connection_settings& settings, const transport_key_pair& transport_key)
    : office_(office),
      manager_(manager),
      settings_(settings),
      transport_key_(transport_key.key),
      transport_public_key_(transport_key.public_key) {
  // is_valid() is tested before get_data() is read. The levels must agree because the greeting
  // announces the configured level beside this key, and the login proofs include both.
  if (settings_.user_page == 0 || settings_.object_page == 0 || settings_.private_data_page == 0 ||
      !transport_key_.is_valid() ||
      transport_key_.get_data()->level != static_cast<uint32_t>(settings_.transport_level)) {
    VAULDER_FATAL("connection::connection");
  }
}

// Allowed once per connection; a second call is fatal.
ClearBuffer connection::greeting() {
  if (greeted_) VAULDER_FATAL("connection::greeting");
  greeted_ = true;
  msg_sn_init init;
  init.protocol_number = settings_.protocol_number;
  init.minimum_client_version = settings_.minimum_client_version;
  init.latest_client_version = settings_.latest_client_version;
  init.keep_alive_interval = settings_.keep_alive_seconds;
  init.transport_security_level = settings_.transport_level;
  init.server_transport_public_key = transport_public_key_;
  return bytes_of(init);
}

// Refuses types the catalogue does not list as notifications, so a response sent this way stops
// the process at once. It returns bytes without queueing them: the caller chooses whether they go
// into the reply's messages or to another member.
ClearBuffer connection::push(msg& notification) {
  const message_type* row = find_message_type(notification.get_class_tag());
  if (row == nullptr || row->kind != message_kind::notification) {
    VAULDER_FATAL("connection::push");
  }
  return bytes_of(notification);
}

connection::reply connection::receive(const uint8_t* bytes, uint32_t length) {
  std::unique_ptr<vaulder_serialized_object> object;
  // A failed decode may leave something in `object`; the reset makes it null, which take records
  // as a breach.
  if (!msg::recv(bytes, length, object)) object.reset();
  return receive(std::move(object));
}

connection::reply connection::receive(std::unique_ptr<vaulder_serialized_object> object) {
  return take(std::move(object), nullptr);
}

connection::reply connection::refuse(std::unique_ptr<vaulder_serialized_object> object,
                                     const char* error_text) {
  return take(std::move(object), error_text);
}

// Checks run from the outside in: decoded, a request, a growing id, the right phase, then refusal
// or handling. The first two failures return an empty reply, while an id breach is recorded and
// the request still goes on.
connection::reply connection::take(std::unique_ptr<vaulder_serialized_object> object,
                                   const char* refusal) {
  reply out;
  if (object == nullptr) {
    breach("a message that does not decode");
    return out;
  }
  const uint32_t type = object->get_class_tag();
  const message_type* row = find_message_type(type);
  if (row == nullptr || row->kind != message_kind::request) {
    breach(StringPrintf("type %u, which is no request", type));
    return out;
  }
  msg& request = static_cast<msg&>(*object);
  // Whatever the request stamps (audits, presence) and its answer carry one server time.
  const office::request_time now(office_);
  // Ids must grow strictly, and any_request_ exempts the first, which has nothing to compare with.
  // The last id is replaced even after a breach: 5, 3, 4 reports the 3 but not the 4.
  if (any_request_ && request.request_id <= last_request_id_) {
    breach(StringPrintf("%s: request id %d after %lld", row->class_name, request.request_id,
                        static_cast<long long>(last_request_id_)));
  }
  any_request_ = true;
  last_request_id_ = request.request_id;
  // Tested before the refusals, so a request out of phase is a breach even when its type is set to
  // be refused.
  if (!in_phase(type)) {
    breach(std::string(row->class_name) + " out of phase");
    fail(request, "request out of phase", out);
  } else if (refusal != nullptr || settings_.refused.count(type) != 0) {
    // The client installs its session key right after the init request, so even a refusal
    // of it travels under that key.
    if (type == msg_cr_init::kType) {
      auto& init = static_cast<msg_cr_init&>(request);
      // handle_init does not run on this path: the key is opened for the reply, but the phase and
      // client_public_key_ stay as they were, so the client can send another init request.
      if (!manager_.check_receive_shared_symmetric_key(transport_key_,
                                                       init.client_transport_public_key,
                                                       init.shared_session_key, out.session_key)) {
        breach("msg_cr_init: a session key that does not open");
      }
    }
    fail(request, refusal != nullptr ? refusal : "request refused", out);
  } else {
    handle(request, out);
  }
  return out;
}

// Before synchronisation ends, each phase admits exactly one request type. The bare numbers are
// the types that handle passes to the synchronisation handlers, so the two switches must change
// together.
bool connection::in_phase(uint32_t type) const {
  switch (phase_) {
    case phase::greeted:
      return type == msg_cr_init::kType;
    case phase::initialized:
      return type == msg_cr_login::kType;
    case phase::challenged:
      return type == msg_cr_authenticate::kType;
    case phase::users:
      return type == 33;
    case phase::objects:
      return type == 49;
    case phase::changed_objects:
      return type == 51;
    case phase::private_data:
      return type == 53;
    case phase::synchronised:
      // Handshake and synchronisation requests cannot be repeated here. Other types pass, and
      // handle fails those that no handler takes.
      return type != msg_cr_init::kType && type != msg_cr_login::kType &&
             type != msg_cr_authenticate::kType && type != 33 && type != 49 && type != 51 &&
             type != 53;
  }
  // Reached when phase_ holds none of the values above; nothing is admitted then.
  return false;
}

void connection::handle(msg& request, reply& out) {
  switch (request.get_class_tag()) {
    case msg_cr_init::kType:
      return handle_init(request, out);
    case msg_cr_login::kType:
      return handle_login(request, out);
    case msg_cr_authenticate::kType:
      return handle_authenticate(request, out);
    case 33:
      return handle_sync_users(request, out);
    case 49:
      return handle_sync_objects(request, out);
    case 51:
      return handle_get_changed_objects(request, out);
    case 53:
      return handle_sync_private_data(request, out);
    case msg_cr_change_user_status::kType:
      return handle_change_status(request, out);
    case msg_cr_upload_object_version_chunk::kType:
      return handle_upload_chunk(request, out);
    case msg_cr_download_object_version_chunks::kType:
      return handle_download_chunks(request, out);
    default:
      // Each of these returns false for a type that is not its own, so the next gets its turn.
      // True means the request was dealt with, refused or not, and a second answer must not
      // follow.
      if (handle_user_request(request, out) || handle_object_request(request, out)) return;
      if (handle_chat_request(request, out)) return;
      return fail(request, "request not supported", out);
  }
}

void connection::breach(const std::string& text) { breaches_.push_back(text); }

// Records a breach without refusing; the calling handler carries on with the request.
void connection::check_timestamp(const char* what, int64_t timestamp) {
  if (!office_.gave_timestamp(timestamp)) {
    breach(StringPrintf("%s %lld was never given", what, static_cast<long long>(timestamp)));
  }
}

void connection::answer(msg& response, reply& out) { out.messages.push_back(bytes_of(response)); }

// Finds the response class from the request's type, so one function can fail any request without
// knowing its answer's fields.
void connection::fail(const msg& request, const char* error_text, reply& out) {
  std::unique_ptr<vaulder_serialized_object> object;
  try {
    // A response's type is its request's plus one: a refused 33 is answered by a 34. The builder
    // throws for a type it does not know.
    object = vaulder_engine_serializer::object_builder(request.get_class_tag() + 1);
  } catch (const vaulder_serialization_exception&) {
    object.reset();
  }
  // The cast gives null both for a null object and for a class that is no response, so one test
  // below covers the two cases.
  auto* response = dynamic_cast<msg_response*>(object.get());
  // An answer whose message class this build lacks stays unanswered: the client then waits,
  // which a test sees, where a stop would end every test sharing the peer's process.
  if (response == nullptr) {
    unanswered_.push_back(request.get_class_tag());
    return;
  }
  response->request_id = request.request_id;
  response->success = false;
  response->error_text = error_text;
  answer(*response, out);
}

void connection::handle_init(msg& request, reply& out) {
  auto& init = static_cast<msg_cr_init&>(request);
  // The opened key goes out in the reply's session_key. On failure the phase does not move, so
  // login remains closed.
  if (!manager_.check_receive_shared_symmetric_key(transport_key_, init.client_transport_public_key,
                                                   init.shared_session_key, out.session_key)) {
    breach("msg_cr_init: a session key that does not open");
    return fail(request, "invalid session key", out);
  }
  // Kept for handle_authenticate, where both proofs include the client's key.
  client_public_key_ = init.client_transport_public_key;
  msg_sr_init response;
  start_answer(request, response);
  answer(response, out);
  phase_ = phase::initialized;
}

void connection::handle_login(msg& request, reply& out) {
  auto& login = static_cast<msg_cr_login&>(request);
  // The server knows names without regard to case; clients send them lower-cased.
  std::unique_ptr<vaulder_user> user = office_.find_user(login.user_name);
  // A wrong office and an unknown user get the same text, so the answer does not tell which one
  // failed.
  if (!same_name(login.office_name, office_.name()) || user == nullptr) {
    return fail(request, "Invalid user name or office name.", out);
  }
  user_ = std::move(user);
  // Takes the spelling from the stored user, not from the request, so later calls to the office
  // use one form of the name.
  user_name_ = user_->get_username();
  // Made anew for each login, so a proof computed for an earlier challenge does not fit this one.
  manager_.make_challenge(login_challenge_);
  msg_sr_login response;
  start_answer(request, response);
  response.passphrase_salt = user_->get_hashed_passphrase().get_salt();
  // A setting of 0 means the user's own count: with 0 and a stored 5000 the client is told 5000,
  // with 20 it is told 20.
  response.iteration_count = settings_.login_iteration_count != 0
                                 ? settings_.login_iteration_count
                                 : user_->get_hashed_passphrase().get_iteration_count();
  response.login_challenge = login_challenge_;
  answer(response, out);
  phase_ = phase::challenged;
}

// Relies on handle_login having set user_ and login_challenge_; in_phase ensures it, since only a
// successful login leads to the challenged phase.
void connection::handle_authenticate(msg& request, reply& out) {
  auto& authenticate = static_cast<msg_cr_authenticate&>(request);
  const vaulder_hashed_passphrase& verifier = user_->get_hashed_passphrase();
  // The order of the fields matters. The client proves itself over the login challenge with its
  // own key first; the server's proof below uses the client's challenge and swaps the two keys.
  const authentication_proof_inputs client_proof{verifier.get_verifier(),   verifier.get_salt(),
                                                 settings_.transport_level, login_challenge_,
                                                 client_public_key_,        transport_public_key_};
  if (authenticate.client_challenge.GetSize() != vaulder_crypto_manager::kChallengeLength) {
    breach("msg_cr_authenticate: a client challenge of another length");
  }
  if (!check_authentication_response(manager_, client_proof, authenticate.challenge_response)) {
    // Back to the phase before login: the client must log in again and gets a new challenge, so
    // each challenge allows one attempt.
    phase_ = phase::initialized;
    return fail(request, "Authentication failed.", out);
  }
  msg_sr_authenticate response;
  start_answer(request, response);
  make_authentication_response(
      manager_,
      {verifier.get_verifier(), verifier.get_salt(), settings_.transport_level,
       authenticate.client_challenge, transport_public_key_, client_public_key_},
      response.server_response);
  // Flips the lowest bit of the first byte, 0x4A becoming 0x4B, so the proof keeps its length but
  // no longer matches. The size test guards the access to byte 0.
  if (settings_.wrong_server_proof && response.server_response.GetSize() > 0) {
    response.server_response.GetData()[0] ^= 1;
  }
  response.other_session_disconnected = settings_.other_session_disconnected;
  response.database_magic_number = office_.magic_number();
  answer(response, out);
  // Follows the answer, so the client's response stands first in the reply, and precedes
  // notify_activity, so the office already knows of the login when that runs.
  office_.log_in(user_name_, authenticate.status_text);
  logged_in_ = true;
  notify_activity(out);
  phase_ = phase::users;
}

void connection::handle_change_status(msg& request, reply& out) {
  auto& change = static_cast<msg_cr_change_user_status&>(request);
  // Must come before activity() is read below, or the member's own notification would carry the
  // old text. The reply holds the response first, then that notification.
  office_.set_status_text(user_name_, change.status_text);
  msg_sr_change_user_status response;
  start_answer(request, response);
  answer(response, out);
  // The member's own client hears of its new presence too: its Users list shows its status
  // from the same record the others receive.
  msg_sn_user_activity own;
  own.user_activity = office_.activity(user_name_);
  out.messages.push_back(push(own));
  notify_activity(out);
}

}  // namespace vaulder::test_peer
