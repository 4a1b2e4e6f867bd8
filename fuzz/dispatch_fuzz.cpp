// Bytes from the server to a synchronised session: the engine client's dispatch of arriving
// messages, its handlers and the merges they run.
//
// Built once: the three-user fixture office served by the test server on 127.0.0.1, and an
// engine client of its first user whose session has synchronised. Each input goes to the
// client as the transport hands it a received message (on_client_message), as given and with
// the envelope's format byte and checksum set right (so that the reads and the handlers run,
// not only the envelope check). A message the client refuses ends the session, as the
// transport's disconnection does; the next input starts a new one. Nothing an input holds may
// stop the process (the fatal stop aborts here) or leave the session hanging.
//
// With VAULDER_DISPATCH_SEEDS set to a folder, the target first writes its seed corpus there:
// the notices such a session receives from the fixture office (presence, created, changed and
// deleted objects, a user's and the office's records, chat) and a few answers to nothing.
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/post_notification.h"
#include "engine/client/engine_events.h"
#include "engine/client/vaulder_client.h"
#include "engine/messages/chat_messages.h"
#include "engine/messages/handshake_messages.h"
#include "engine/messages/object_messages.h"
#include "engine/messages/office_messages.h"
#include "engine/messages/presence_messages.h"
#include "engine/messages/sync_messages.h"
#include "engine/messages/user_messages.h"
#include "engine/secure/serialization_wrappers.h"
#include "fuzz_target.h"
#include "platform/message_target.h"
#include "testing/peer/peer_office.h"
#include "testing/server/client_test_callbacks.h"
#include "testing/server/test_server.h"

namespace vaulder {
namespace {

// The transport's call into the client, made by the target as the event thread makes it:
// never once the disconnection has begun.
class dispatch_client : public vaulder_client {
 public:
  // Before a session starts.
  void begin() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = false;
  }
  // False when the session has ended or is ending.
  bool deliver(const uint8_t* bytes, uint32_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return false;
    on_client_message(bytes, length);
    return true;
  }
  bool ended() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
  }

 protected:
  void on_client_disconnect(bool unexpected) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    vaulder_client::on_client_disconnect(unexpected);
  }

 private:
  std::mutex mutex_;
  bool ended_ = true;
};

// Counts the events that matter here.
class event_counter : public platform::MessageTarget {
 public:
  bool Post(uint32_t message, uintptr_t, intptr_t) override {
    const auto code = static_cast<int32_t>(message - kEngineEventMessageBase);
    std::lock_guard<std::mutex> lock(mutex_);
    if (code == kEventSynchronisationSummary) ++synchronised_;
    if (code == kEventDisconnected) ++disconnected_;
    changed_.notify_all();
    return true;
  }
  // Waits up to a minute for a synchronisation summary or a disconnection after the counts
  // `synchronised` and `disconnected`; true for the summary.
  bool wait_for_synchronisation(int synchronised, int disconnected) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::minutes(1),
                      [&] { return synchronised_ > synchronised || disconnected_ > disconnected; });
    return synchronised_ > synchronised;
  }
  int synchronised() {
    std::lock_guard<std::mutex> lock(mutex_);
    return synchronised_;
  }
  int disconnected() {
    std::lock_guard<std::mutex> lock(mutex_);
    return disconnected_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int synchronised_ = 0;
  int disconnected_ = 0;
};

void require(bool condition) {
  if (!condition) std::abort();
}

// The engine's log lines are dropped: a refusal logs for every input.
void drop_line(const char*) {}

std::vector<uint8_t> message_bytes(msg& message) {
  ClearBuffer bytes;
  serialize_object_to_array(message, bytes);
  return std::vector<uint8_t>(bytes.GetData(), bytes.GetData() + bytes.GetSize());
}

struct dispatch_fixture {
  dispatch_fixture()
      : office([] {
          test_peer::office_options options;
          options.user_count = 3;
          return options;
        }()),
        me(test_peer::office::user_name(0)),
        other(test_peer::office::user_name(1)),
        directory(std::filesystem::temp_directory_path() /
                  ("vaulder_dispatch_fuzz_" + std::to_string(::getpid()))) {
    SetLogSink(drop_line);
    if (const char* seeds = std::getenv("VAULDER_DISPATCH_SEEDS")) write_seeds(seeds);
    server = std::make_unique<test_server::server>(office, test_server::server_options{});
    require(server->port() != 0);
    std::filesystem::remove_all(directory);
    client.set_callbacks(client_testing::test_callbacks(&events));
  }

  // A synchronised session, started when the last one ended.
  void ensure_session() {
    if (!client.ended()) return;
    wait_until_closed();
    // A database an earlier input left the sane server's synchronisation to refuse (the
    // session ends with the reason, the user could work offline) is made anew.
    if (!start_session(false)) require(start_session(true));
  }

  bool start_session(bool create_new) {
    client.wait_for_event_thread();
    const int synchronised = events.synchronised();
    const int disconnected = events.disconnected();
    require(client.open(client_testing::loopback_settings(
        server->port(), directory.string(), me, office.name(), office.passphrase(me), create_new)));
    client.begin();
    require(client.start_online());
    if (!events.wait_for_synchronisation(synchronised, disconnected)) {
      wait_until_closed();
      return false;
    }
    client.release_blocked_notifications();
    return true;
  }

  // A session that ended, or is ending, is closed within a minute.
  void wait_until_closed() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (client.get_state() != vaulder_client::kClosed) {
      require(std::chrono::steady_clock::now() < end);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void deliver(const uint8_t* data, size_t size) {
    ensure_session();
    static_cast<void>(client.deliver(data, static_cast<uint32_t>(size)));
  }

  void write_seeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    int count = 0;
    const auto put = [&](const char* name, msg& message) {
      const std::vector<uint8_t> bytes = message_bytes(message);
      std::ofstream(folder / (std::to_string(++count) + "_" + name), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    };
    msg_sn_user_activity activity;
    activity.user_activity = office.activity(other);
    put("user_activity", activity);
    msg_sn_modify_user user;
    user.user = office.user_for(other, me);
    put("modify_user", user);
    msg_sn_set_office_data office_data;
    office.get_office_data(office_data.office_data);
    put("set_office_data", office_data);
    msg_sn_set_share_groups share_groups;
    office.get_share_groups(share_groups.share_groups);
    put("set_share_groups", share_groups);
    msg_sn_create_objects created;
    created.user_name = other;
    created.objects.push_back(office.object_copy(office.create_document(other)));
    put("create_objects", created);
    msg_sn_modify_objects modified;
    modified.user_name = other;
    modified.objects.push_back(
        office.prepare_change(1, other, [](vaulder_object& object, vaulder_user& user) {
          static_cast<void>(object);
          static_cast<void>(user);
        }));
    modified.objects.back()->set_timestamp(static_cast<uint64_t>(office.last_timestamp() + 1));
    put("modify_objects", modified);
    msg_sn_delete_objects deleted;
    deleted.user_name = other;
    deleted.object_ids = {1};
    deleted.object_timestamp = office.last_timestamp() + 2;
    put("delete_objects", deleted);
    msg_sn_open_chat chat;
    chat.chat_session = office.make_chat_session(other, {me, other});
    const uint64_t chat_id = chat.chat_session->get_chat_id();
    put("open_chat", chat);
    msg_sn_chat_message said;
    said.sender = other;
    said.chat_id = chat_id;
    said.message = ClearBuffer("a line");
    put("chat_message", said);
    msg_sn_leave_chat left;
    left.user_name = other;
    left.chat_id = chat_id;
    put("leave_chat", left);
    msg_sn_remote_disconnect remote;
    remote.flag = true;
    put("remote_disconnect", remote);
    msg_sr_sync_objects unasked;
    unasked.request_id = 4000;
    unasked.success = true;
    put("sync_objects_answer", unasked);
    msg_sn_init greeting;
    greeting.protocol_number = msg_sn_init::kProtocolNumber;
    put("init", greeting);
  }

  test_peer::office office;
  const std::string me;
  const std::string other;
  const std::filesystem::path directory;
  std::unique_ptr<test_server::server> server;
  event_counter events;
  dispatch_client client;
};

dispatch_fixture* g_fixture = nullptr;

// At the process's end, before the statics the client's threads may touch go: the session
// stops and the server with it.
void stop_at_exit() {
  dispatch_fixture& f = *g_fixture;
  if (f.client.is_online_session()) f.client.stop_online();
  f.wait_until_closed();
  f.client.release_blocked_notifications();
  f.client.wait_for_event_thread();
  f.server.reset();
  std::filesystem::remove_all(f.directory);
}

dispatch_fixture& fixture() {
  if (g_fixture == nullptr) {
    g_fixture = new dispatch_fixture();
    std::atexit(stop_at_exit);
  }
  return *g_fixture;
}

}  // namespace
}  // namespace vaulder

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x100000) return 0;
  vaulder::dispatch_fixture& f = vaulder::fixture();
  f.deliver(data, size);
  if (size < 5) return 0;
  std::vector<uint8_t> fixed(data, data + size);
  fixed[0] = 1;
  const uLong sum = adler32(1, fixed.data() + 5, static_cast<uInt>(size - 5));
  for (int i = 0; i < 4; ++i) fixed[1 + i] = static_cast<uint8_t>(sum >> (8 * i));
  f.deliver(fixed.data(), fixed.size());
  return 0;
}
