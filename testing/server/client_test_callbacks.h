// The user interface's twenty engine callbacks as the engine client's tests and benchmark
// stand them in: option objects are ClearBuffers, headers are those of the test office's
// objects, and what the callbacks do is shared through one state (plain function pointers
// carry none).
#ifndef TESTING_SERVER_CLIENT_TEST_CALLBACKS_H
#define TESTING_SERVER_CLIENT_TEST_CALLBACKS_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/client/vaulder_client.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/process_wide_lock.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/share_list.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/engine_object_builder.h"
#include "platform/message_target.h"

namespace vaulder::client_testing {

// A count the connection's thread raises while a test's thread reads it; copied when a test
// resets the state.
class shared_count {
 public:
  shared_count() = default;
  shared_count(const shared_count& other) : value_(other.value_.load()) {}
  shared_count& operator=(const shared_count& other) {
    value_.store(other.value_.load());
    return *this;
  }
  operator int() const { return value_.load(); }
  shared_count& operator++() {
    ++value_;
    return *this;
  }

 private:
  std::atomic<int> value_{0};
};

// What the callbacks do, shared by all of them (plain function pointers carry no state).
struct callback_state {
  std::vector<std::string> user_manager_logs;  // guarded by user_manager_log_mutex()
  // Set before the connections start, or through set_store_all_states while they run.
  std::function<void(bool)> store_all_states;
  streaming_settings settings;
  shared_count store_all_states_calls;
};

// Callback 16 runs on the background request thread.
inline std::mutex& user_manager_log_mutex() {
  static std::mutex mutex;
  return mutex;
}

inline callback_state& callbacks_state() {
  static callback_state state;
  return state;
}

// Guards `store_all_states` against the connection thread that calls it.
inline std::mutex& store_all_states_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Sets the store-all-states callback while connections may be running.
inline void set_store_all_states(std::function<void(bool)> callback) {
  std::lock_guard<std::mutex> lock(store_all_states_mutex());
  callbacks_state().store_all_states = std::move(callback);
}

// The option objects of the user interface are stood in for by ClearBuffers.
inline std::unique_ptr<vaulder_serialized_object> new_options() {
  return std::make_unique<ClearBuffer>("options");
}

// The test office's objects have the header "header of object N" and the unique id made
// from "object N".
// Messages (object type 2, such as the user manager's log) have no unique id.
constexpr uint32_t kMessageObjectType = 2;

// The manager the test office's unique ids are made with, its engine sessions all open: a merge
// calls office_unique_id while the helpers check signatures, and no session may open then. It is
// made under the process-wide lock, which a merge holds whenever it takes this manager's lock.
inline vaulder_crypto_manager& office_unique_id_manager() {
  static vaulder_crypto_manager& manager = *[] {
    const vaulder::process_wide_lock_scope serialised;
    auto* made = new vaulder_crypto_manager(0);  // lives as long as the process
    made->initialize_session();
    vaulder_object_unique_id first;
    first.make(*made, 0, {"object 0"});
    return made;
  }();
  return manager;
}

// The unique id of `key` at level 0, on any thread. The process-wide lock comes first, as in
// a merge, which holds it when it calls.
inline void make_office_unique_id(const std::vector<std::string>& key,
                                  vaulder_object_unique_id& out) {
  static std::mutex mutex;
  const vaulder::process_wide_lock_scope serialised;
  vaulder_crypto_manager& manager = office_unique_id_manager();
  std::lock_guard<std::mutex> lock(mutex);
  out.make(manager, 0, key);
}

inline void office_unique_id(uint32_t type, const vaulder_serialized_object& header,
                             vaulder_object_unique_id& out) {
  if (type == kMessageObjectType) return out.set_null();
  const auto& bytes = static_cast<const ClearBuffer&>(header);
  std::string text(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
  const std::string prefix = "header of ";
  if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
  make_office_unique_id({text}, out);
}

inline vaulder_client_callbacks test_callbacks(platform::MessageTarget* target) {
  vaulder_client_callbacks c;
  c.object_builder = vaulder_engine_serializer::object_builder;
  c.header_object_class = [](uint32_t) -> uint32_t { return ClearBuffer::kClassTag; };
  c.metadata_object_class = [](uint32_t) -> uint32_t { return 89; };
  c.version_metadata_object_class = [](uint32_t, uint32_t) -> uint32_t { return 89; };
  c.private_data_object_class = [](uint32_t) -> uint32_t { return 89; };
  c.user_options_class = []() -> uint32_t { return 89; };
  c.office_options_class = []() -> uint32_t { return 89; };
  c.persistent_state_object_class = [](int32_t) -> uint32_t { return 89; };
  c.chat_class = []() -> uint32_t { return 89; };
  c.private_data_default_object = [](int32_t) { return new_options(); };
  c.default_user_options = [] { return new_options(); };
  c.default_office_options = [] { return new_options(); };
  c.persistent_state_default_object = [](int32_t) { return new_options(); };
  c.key_expiry_months = [](vaulder_serialized_object&) -> int32_t { return 12; };
  office_unique_id_manager();  // made before any merge can call office_unique_id
  c.unique_id = office_unique_id;
  // The log becomes a message to the officer alone; its text is kept for the test to read.
  c.user_manager_log = [](const std::string& user_name, int64_t, const std::string& text,
                          int32_t& type, vaulder_client_callbacks::object_ptr& header,
                          vaulder_client_callbacks::object_ptr& metadata, ClearBuffer&,
                          vaulder_serialized_object& share_list) {
    type = static_cast<int32_t>(kMessageObjectType);
    header = std::make_unique<ClearBuffer>("User Manager Log");
    metadata = std::make_unique<ClearBuffer>("log metadata");
    static_cast<vaulder_object_share_list&>(share_list).set_manager(user_name);
    std::lock_guard<std::mutex> lock(user_manager_log_mutex());
    callbacks_state().user_manager_logs.push_back(text);
  };
  c.streaming_settings = [](vaulder_serialized_object&, streaming_settings& out) {
    out = callbacks_state().settings;
  };
  c.event_poster = vaulder_client_post_event;
  c.context = target;
  c.store_all_states = [](bool unexpected) {
    ++callbacks_state().store_all_states_calls;
    std::function<void(bool)> callback;
    {
      std::lock_guard<std::mutex> lock(store_all_states_mutex());
      callback = callbacks_state().store_all_states;
    }
    if (callback) callback(unexpected);
  };
  return c;
}

// The profile of `user` against a server on 127.0.0.1 at `port`, without a proxy.
inline vaulder_client::connection_settings loopback_settings(
    uint16_t port, const std::string& directory, const std::string& user,
    const std::string& office_name, const ObfuscatedString& passphrase, bool create_new = false) {
  vaulder_client::connection_settings settings;
  settings.server_host = "127.0.0.1";
  settings.server_port = port;
  settings.data_directory = directory;
  settings.create_new = create_new;
  settings.user_name = user;
  settings.office_name = office_name;
  settings.passphrase = passphrase;
  return settings;
}

}  // namespace vaulder::client_testing

#endif  // TESTING_SERVER_CLIENT_TEST_CALLBACKS_H
