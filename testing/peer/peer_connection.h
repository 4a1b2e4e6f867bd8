// One client connection to a test peer: request bytes in, response and notification bytes
// out, with the state of the exchange in between. No socket and no thread: whoever carries
// the bytes (a test, or the transport behind TCP) calls it on one thread at a time.
//
// The exchange it serves, in this order (the server side of the engine client's sequence):
//   greeting()  27 msg_sn_init, unencrypted
//   87 -> 88    the client's shared session key is received under the peer's transport key;
//               the reply hands it out first, to be installed before the answer goes out
//   28 -> 29    login by office and user name (lower case): the user's salt, iteration
//               count and a fresh challenge
//   30 -> 31    the client's proof checked (authentication_proof.h), the peer's own proof for
//               the client's challenge, the office's database magic number
//   33 -> 34    users newer than the client's timestamp, in pages, with the presence records
//               of the users connected now on the last page
//   49 -> 50    the ids of the objects the user may see and of deleted objects, stamped after
//               the client's timestamp, in pages; an empty page ends the object phase
//   51 -> 52    for each id of the page, the whole record (audit number 0), the change after
//               the client's newest audit, or the id as removed; the page's newest timestamp
//   53 -> 54    the user's private data of objects, in pages
// and once synchronised:
//   81 -> 82    the logged-in user's status text
//   36 -> 37    the logged-in user's own record, with office data signed by its new key set
//   39 -> 40    the user's private data, 41 -> 42 signatures on other users' key sets
//   91 -> 92, 93 -> 94, 95 -> 96  key recovery material, disclosures and recovered keys
//   46 -> 47, 84 -> 85  share groups and office data, signed over the stored digest
//   55 -> 56, 57 -> 58, 60 -> 61, 63 -> 64  object private data, new objects, changes and
//               deletions, checked with the record code; the other members' synchronised
//               connections are sent 59, 62 and 65
//   66 -> 67    a version chunk: the user's own change, merged with the record code's checks,
//               and the chunk that it adds to the object's newest version
//   68 -> 69    the requested bytes of an object's versions
//   72 -> 73, 75 -> 76, 78 -> 79  live chats: opened (the session checked, a chat id given),
//               a message, leaving; each relayed to the chat's other members as 74, 77, 80
// What the user's requests change, every other member's synchronised connections hear of
// (the sender's own connection does not): 35 at login, status change and logout (log_out()),
// 38 the changed user records (own record, key signatures' targets, key recovery), 45 the
// managed users, 48 the share groups, 86 the office data.
//
// Contract breaches of the client are recorded, not fatal: a request id that does not rise,
// a request out of phase (the order above; nothing but synchronisation until it ends), a
// timestamp the office never gave, audit numbers that do not match the ids they stand for,
// and bytes that are no request. A request out of phase is answered with a failure.
#ifndef TESTING_PEER_PEER_CONNECTION_H
#define TESTING_PEER_PEER_CONNECTION_H

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/messages/msg.h"
#include "engine/secure/clear_buffer.h"
#include "testing/peer/peer_office.h"

namespace vaulder::test_peer {

struct connection_settings {
  int32_t transport_level = 0;  // the transport security level the greeting announces
  int32_t keep_alive_seconds = 30;
  int32_t protocol_number = 15;
  int32_t minimum_client_version = 0x3000150;
  int32_t latest_client_version = 0x3000150;
  // Records per answer of each synchronisation phase (at least 1).
  size_t user_page = 100;
  size_t object_page = 100;
  size_t private_data_page = 100;
  // Request types answered with a failure ("request refused") instead of their answer.
  std::set<uint32_t> refused;
  // Synchronisation requests (33, 49, 53) answered with "database out of sync".
  std::set<uint32_t> out_of_sync;
  // Changed-object and private-data requests (51, 53) answered "not done" with nothing in
  // them, as a server would that keeps promising more.
  std::set<uint32_t> stalled;
  // Download answers one byte short of what their request asks for.
  bool short_download = false;
  // The authentication answer's flag that another session of the user was ended.
  bool other_session_disconnected = false;
  // When not 0, the iteration count the login answer names instead of the user's own.
  int32_t login_iteration_count = 0;
  // The authentication answer's proof made without the office's secret, as an impostor on
  // the server's address would send it.
  bool wrong_server_proof = false;
};

class connection {
 public:
  using symmetric_key =
      vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data>;

  // A notification for the connections of another logged-in user.
  struct relayed_message {
    std::string user_name;
    ClearBuffer message;
  };
  struct reply {
    // Set when the request delivered the client's session key: it is installed before
    // `messages` go out, so that they and everything after them travel encrypted.
    symmetric_key session_key;
    std::vector<ClearBuffer> messages;
    // Notifications for the other members' connections: the member, and the message.
    std::vector<std::pair<std::string, ClearBuffer>> notices;
    // Sent after `messages`, by whoever carries the connections of those users.
    std::vector<relayed_message> relayed;
  };

  // The transport key pair the greeting names, with its public key.
  struct transport_key_pair {
    vaulder_crypto_manager::reference<vaulder_crypto_manager::asymmetric_key_data> key;
    ClearBuffer public_key;
  };
  // Makes one in `manager` (open session) at transport security level `level`.
  static transport_key_pair make_transport_key_pair(vaulder_crypto_manager& manager, int32_t level);

  // `manager` is the connection's crypto manager (the transport's behind TCP) with an open
  // session; the peer makes its transport key pair there.
  connection(office& office, vaulder_crypto_manager& manager, const connection_settings& settings);
  // The same with a key pair made in `manager` at the settings' transport level, which a
  // server shares between its connections: a key pair of their own would cost every
  // connection an engine session and a key generation before it has said a word.
  connection(office& office, vaulder_crypto_manager& manager, const connection_settings& settings,
             const transport_key_pair& transport_key);
  connection(const connection&) = delete;
  connection& operator=(const connection&) = delete;

  // The greeting, sent once as the connection's first message.
  ClearBuffer greeting();
  // Answers one message from the client.
  reply receive(const uint8_t* bytes, uint32_t length);
  // The same for a message already decoded (null: one that did not decode), so that a carrier
  // that looked at it first does not decode a large upload twice.
  reply receive(std::unique_ptr<vaulder_serialized_object> decoded);
  // Answers a decoded request with a failure of `error_text` instead of carrying it out (its
  // carrier has no room for the answer now), after the same contract checks as receive().
  reply refuse(std::unique_ptr<vaulder_serialized_object> decoded, const char* error_text);
  // The bytes of a notification (a message the server sends unasked) to push now.
  ClearBuffer push(msg& notification);

  const std::vector<std::string>& breaches() const { return breaches_; }
  // Types of the requests left unanswered because this build has no class for their answer.
  const std::vector<uint32_t>& unanswered() const { return unanswered_; }
  // The logged-in user, empty before login.
  const std::string& user_name() const { return user_name_; }
  // True from the authentication's success on.
  bool logged_in() const { return logged_in_; }
  // True once the session's synchronisation has ended: the server's notifications go only to
  // synchronised connections.
  bool synchronised() const { return phase_ == phase::synchronised; }
  const connection_settings& settings() const { return settings_; }
  vaulder_crypto_manager& manager() { return manager_; }
  // The connection ends: a logged-in user whose last connection this was goes offline, and
  // the other members hear of it (35) in the notices answered (none before the login, and
  // none while another connection of the user stays).
  std::vector<std::pair<std::string, ClearBuffer>> log_out();

 private:
  // Member notices (peer_member_notices.cpp): what the user's requests changed, for every
  // other member's connections, the sender left out. `make` gives the notification as
  // `reader` gets it.
  using notice_maker = std::function<std::unique_ptr<msg>(const std::string& reader)>;
  void notify_members(const notice_maker& make, reply& out);
  // 35: the logged-in user's presence record.
  void notify_activity(reply& out);
  // 38: the records of `names` as each member reads them.
  void notify_users(const std::vector<std::string>& names, reply& out);
  void notify_share_groups(reply& out);  // 48
  void notify_office_data(reply& out);   // 86
  enum class phase {
    greeted,          // expects 87
    initialized,      // expects 28
    challenged,       // expects 30
    users,            // expects 33
    objects,          // expects 49
    changed_objects,  // expects 51
    private_data,     // expects 53
    synchronised,     // anything but the handshake and synchronisation
  };

  // receive() and refuse(): `refusal` null carries the request out.
  reply take(std::unique_ptr<vaulder_serialized_object> decoded, const char* refusal);
  void handle(msg& request, reply& out);
  void handle_init(msg& request, reply& out);
  void handle_login(msg& request, reply& out);
  void handle_authenticate(msg& request, reply& out);
  void handle_sync_users(msg& request, reply& out);
  void handle_sync_objects(msg& request, reply& out);
  void handle_get_changed_objects(msg& request, reply& out);
  void handle_sync_private_data(msg& request, reply& out);
  void handle_change_status(msg& request, reply& out);
  void handle_upload_chunk(msg& request, reply& out);
  void handle_download_chunks(msg& request, reply& out);
  // The users' requests (peer_user_requests.cpp); false for a type it does not serve.
  [[nodiscard]] bool handle_user_request(msg& request, reply& out);
  // The object requests (peer_connection_objects.cpp); false for a type it does not serve.
  [[nodiscard]] bool handle_object_request(msg& request, reply& out);
  // The chat requests (peer_chat.cpp); false for a type it does not serve.
  [[nodiscard]] bool handle_chat_request(msg& request, reply& out);

  // True when `type` may come now.
  [[nodiscard]] bool in_phase(uint32_t type) const;
  void check_timestamp(const char* what, int64_t timestamp);
  void breach(const std::string& text);
  void answer(msg& response, reply& out);
  // The answer of `request` with success false and `error_text`.
  void fail(const msg& request, const char* error_text, reply& out);
  // Starts the successful answer of `request`: its request id, success true.
  template <class Response>
  static void start_answer(const msg& request, Response& response) {
    response.request_id = request.request_id;
    response.success = true;
  }
  // Starts the successful answer of synchronisation `request`; when the settings put its type
  // out of sync, sends it as "database out of sync" at once and answers true.
  template <class Request, class Response>
  bool answered_out_of_sync(const Request& request, Response& response, reply& out) {
    start_answer(request, response);
    if (settings_.out_of_sync.count(Request::kType) == 0) return false;
    response.database_out_of_sync = true;
    answer(response, out);
    return true;
  }

  office& office_;
  vaulder_crypto_manager& manager_;
  const connection_settings settings_;

  phase phase_ = phase::greeted;
  bool greeted_ = false;
  int64_t last_request_id_ = -1;
  bool any_request_ = false;
  std::vector<std::string> breaches_;
  std::vector<uint32_t> unanswered_;

  vaulder_crypto_manager::reference<vaulder_crypto_manager::asymmetric_key_data> transport_key_;
  ClearBuffer transport_public_key_;
  ClearBuffer client_public_key_;
  std::string user_name_;
  bool logged_in_ = false;              // from the authentication's success on
  std::unique_ptr<vaulder_user> user_;  // the logged-in user's record
  ClearBuffer login_challenge_;
  // The page of the last 50, for the following 51, and whether more objects follow it.
  std::vector<office::changed_object> changed_objects_;
  bool more_changed_objects_ = false;
};

}  // namespace vaulder::test_peer

#endif  // TESTING_PEER_PEER_CONNECTION_H
