// A client at the level of messages, for tests of the peer: it speaks the engine client's
// side of the exchange with the message classes and a crypto manager of its own, without
// transport or database, and keeps what the synchronisation brings in plain maps. Objects are
// merged with the record code (their signatures and rights checked against the users that
// arrived) as the local database would, and version contents kept by object and version.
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
#include "engine/messages/chunk_messages.h"
#include "engine/messages/handshake_messages.h"
#include "engine/messages/msg.h"
#include "engine/messages/sync_messages.h"
#include "engine/records/object.h"
#include "engine/records/object_private_data.h"
#include "engine/records/office_data.h"
#include "engine/records/share_groups.h"
#include "engine/records/testing/memory_database.h"
#include "engine/records/user.h"
#include "engine/records/user_activity.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/serialization/serializer.h"
#include "testing/peer/peer_connection.h"

namespace vaulder::test_peer {

class message_client {
 public:
  explicit message_client(connection& peer) : peer_(peer) { manager_.initialize_session(); }
  // A client that starts with what an earlier one held, as after a reconnection.
  struct holdings;
  message_client(connection& peer, holdings&& earlier);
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

  // The three synchronisation phases until each answer says it is complete: true when every
  // answer succeeded and none said the database is out of sync.
  [[nodiscard]] bool synchronise();

  // Downloads what the held object `id` lacks of its versions' contents, in requests of at most
  // `budget` bytes, until every version is held; true when each answer succeeded and carried
  // exactly the bytes its request asked for. Sends nothing when all is held.
  [[nodiscard]] bool download(uint64_t id, int32_t budget);

  // What the synchronisation brought, merged as the local database would: users and
  // presence records by name, private data and objects by object id, version contents by
  // object and version id, the newest timestamps.
  struct holdings {
    std::map<std::string, std::unique_ptr<vaulder_user>> users;
    std::map<std::string, std::unique_ptr<vaulder_user_activity>> activities;
    std::unique_ptr<vaulder_office_data> office_data;
    std::unique_ptr<vaulder_share_groups> share_groups;
    std::map<uint64_t, std::unique_ptr<vaulder_object_private_data>> private_data;
    std::map<uint64_t, std::unique_ptr<vaulder_object>> objects;
    std::map<std::pair<uint64_t, uint32_t>, std::vector<uint8_t>> contents;
    int64_t user_timestamp = 0;
    int64_t object_timestamp = 0;
    int64_t private_data_timestamp = 0;
    // Answers each phase took.
    int user_rounds = 0;
    int object_rounds = 0;
    int private_data_rounds = 0;
    int download_requests = 0;
  };
  const holdings& held() const { return held_; }
  holdings& held() { return held_; }

  vaulder_crypto_manager& manager() { return manager_; }
  int64_t magic_number() const { return magic_number_; }
  int32_t last_request_id() const { return next_request_id_ - 1; }

 private:
  [[nodiscard]] static bool within_rounds(int rounds);

  connection& peer_;
  vaulder_crypto_manager manager_{0};
  int32_t next_request_id_ = 1;
  int32_t level_ = -1;
  ClearBuffer server_public_key_;
  ClearBuffer public_key_;
  ClearBuffer last_reply_;  // the bytes of the last exchange's answer
  int64_t magic_number_ = 0;
  std::string user_name_;
  holdings held_;
  // The users that arrived, for the record code's checks of the objects.
  records_testing::memory_database database_;
};

template <class T>
std::unique_ptr<T> message_client::exchange(msg& request) {
  connection::reply reply = send(request);
  EXPECT_EQ(reply.messages.size(), 1u);
  if (reply.messages.size() != 1) return nullptr;
  // A download answer refers to the bytes it was read from: they stay until the next exchange.
  last_reply_ = std::move(reply.messages[0]);
  std::unique_ptr<vaulder_serialized_object> object;
  EXPECT_TRUE(msg::recv(last_reply_.GetData(), last_reply_.GetSize(), object));
  T* typed = dynamic_cast<T*>(object.get());
  EXPECT_NE(typed, nullptr) << (object ? object->get_class_tag() : 0);
  if (typed == nullptr) return nullptr;
  object.release();
  std::unique_ptr<T> answer(typed);
  EXPECT_EQ(answer->request_id, request.request_id);
  return answer;
}

inline message_client::message_client(connection& peer, holdings&& earlier) : message_client(peer) {
  held_ = std::move(earlier);
  held_.user_rounds = held_.object_rounds = held_.private_data_rounds = 0;
  held_.download_requests = 0;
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
  user_name_ = login.user_name;
  return check_authentication_response(
      manager_,
      {hashed, challenge->passphrase_salt, level_, authenticate.client_challenge,
       server_public_key_, public_key_},
      answer->server_response);
}

// A peer that never says a phase is complete fails the test instead of holding it.
inline bool message_client::within_rounds(int rounds) {
  constexpr int kMaxRounds = 1000;
  if (rounds < kMaxRounds) return true;
  ADD_FAILURE() << "a synchronisation phase does not end";
  return false;
}

inline bool message_client::synchronise() {
  for (bool complete = false; !complete; ++held_.user_rounds) {
    if (!within_rounds(held_.user_rounds)) return false;
    msg_cr_sync_users sync;
    sync.last_known_user_timestamp = held_.user_timestamp;
    const auto own = held_.users.find(user_name_);
    sync.private_data_timestamp =
        own == held_.users.end() ? 0 : own->second->get_private_data_timestamp();
    if (held_.office_data) held_.office_data->get_digest(manager_, sync.office_data_digest);
    if (held_.share_groups) held_.share_groups->get_digest(manager_, sync.share_groups_digest);
    const auto answer = exchange<msg_sr_sync_users>(sync);
    if (answer == nullptr || !answer->success || answer->database_out_of_sync) return false;
    for (auto& user : answer->users) {
      held_.user_timestamp = std::max(held_.user_timestamp, user->get_timestamp());
      held_.users[user->get_username()] = std::move(user);
    }
    for (auto& activity : answer->user_activities) {
      held_.activities[activity->user_name] = std::move(activity);
    }
    if (answer->office_data_changed) {
      held_.office_data = std::make_unique<vaulder_office_data>(answer->office_data);
    }
    if (answer->share_groups_changed) {
      held_.share_groups = std::make_unique<vaulder_share_groups>(answer->share_groups);
    }
    complete = answer->users_complete;
  }
  for (const auto& [name, user] : held_.users) database_.store_user(*user);
  for (bool complete = false; !complete; ++held_.object_rounds) {
    if (!within_rounds(held_.object_rounds)) return false;
    msg_cr_sync_objects sync;
    sync.last_known_object_timestamp = held_.object_timestamp;
    const auto ids = exchange<msg_sr_sync_objects>(sync);
    if (ids == nullptr || !ids->success || ids->database_out_of_sync) return false;
    if (ids->objects_complete) break;
    msg_cr_get_changed_objects get;
    for (const uint64_t id : ids->changed_object_ids) {
      const auto held = held_.objects.find(id);
      get.newest_audit_numbers.push_back(
          held == held_.objects.end() ? 0 : held->second->get_audits().back()->get_audit_number());
    }
    const auto changed = exchange<msg_sr_get_changed_objects>(get);
    if (changed == nullptr || !changed->success) return false;
    for (const auto& object : changed->objects) {
      auto& slot = held_.objects[object->get_object_id()];
      auto merged = slot == nullptr ? std::make_unique<vaulder_object>() : slot->clone();
      bool rolled_back = false;
      const bool merges =
          merged->merge_change(manager_, database_, nullptr, *object, false, false, &rolled_back);
      EXPECT_TRUE(merges) << object->get_object_id();
      if (!merges) return false;
      slot = std::move(merged);
    }
    for (const uint64_t id : changed->removed_object_ids) held_.objects.erase(id);
    held_.object_timestamp = changed->object_timestamp;
    complete = changed->objects_complete;
  }
  for (bool complete = false; !complete; ++held_.private_data_rounds) {
    if (!within_rounds(held_.private_data_rounds)) return false;
    msg_cr_sync_object_private_data sync;
    sync.last_known_private_data_timestamp = held_.private_data_timestamp;
    const auto answer = exchange<msg_sr_sync_object_private_data>(sync);
    if (answer == nullptr || !answer->success || answer->database_out_of_sync) return false;
    for (auto& record : answer->private_data) {
      held_.private_data_timestamp =
          std::max(held_.private_data_timestamp, static_cast<int64_t>(record->get_timestamp()));
      held_.private_data[record->get_object_id()] = std::move(record);
    }
    complete = answer->private_data_complete;
  }
  return true;
}

inline bool message_client::download(uint64_t id, int32_t budget) {
  vaulder_object& object = *held_.objects.at(id);
  for (int round = 0; round < 1000; ++round) {
    std::vector<uint32_t> version_ids;
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> lengths;
    bool all_synchronized = false;
    object.get_unsynchronized_versions(budget, version_ids, offsets, lengths, &all_synchronized);
    if (all_synchronized) return true;
    msg_cr_download_object_version_chunks request;
    request.object_id = id;
    for (size_t i = 0; i < version_ids.size(); ++i) {
      request.version_ids.push_back(static_cast<int32_t>(version_ids[i]));
      request.offsets.push_back(static_cast<int64_t>(offsets[i]));
      request.lengths.push_back(lengths[i]);
    }
    ++held_.download_requests;
    const auto answer = exchange<msg_sr_download_object_version_chunks>(request);
    // An answer of another size than asked is an invalid response from the server.
    if (answer == nullptr || !answer->success || !answer->fits(request)) return false;
    const uint8_t* next = answer->chunk_bytes();
    for (size_t i = 0; i < version_ids.size(); ++i) {
      std::vector<uint8_t>& content = held_.contents[{id, version_ids[i]}];
      EXPECT_EQ(content.size(), offsets[i]);
      content.insert(content.end(), next, next + lengths[i]);
      next += lengths[i];
      object.fetch_version(version_ids[i], nullptr, false)
          ->set_synchronized_datastream_size(static_cast<int64_t>(content.size()));
    }
  }
  ADD_FAILURE() << "download of object " << id << " does not end";
  return false;
}

}  // namespace vaulder::test_peer

#endif  // TESTING_PEER_MESSAGE_CLIENT_H
