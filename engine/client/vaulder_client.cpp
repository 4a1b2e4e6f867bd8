// The engine client's states and session control.
#include "engine/client/vaulder_client.h"

#include <filesystem>
#include <system_error>

#include "engine/base/log.h"
#include "engine/base/post_notification.h"
#include "engine/secure/serialization_wrappers.h"

void vaulder_client_post_event(int32_t code, platform::MessageTarget* target, int32_t parameter,
                               int32_t data_id) {
  vaulder::PostNotificationCallback(code, target, parameter, data_id);
}

vaulder_client::vaulder_client() : vaulder_client(services{}) {}

// The clock is kept as a reference, so services.clock must not be null and must outlive the
// client.
vaulder_client::vaulder_client(const services& services)
    : client(services), clock_(*services.clock) {
  vaulder::InitializeCriticalSectionWithSpin(&lock_);
  if (!cancel_event_.Valid() || !work_event_.Valid() || !stop_event_.Valid()) {
    VAULDER_FATAL("vaulder_client::vaulder_client");
  }
  // Registered only after the events proved valid, so a failure above is not displayed through a
  // half-built client.
  vaulder::SetFatalErrorEngineClient(this);
}

vaulder_client::~vaulder_client() {
  {
    // The lock is held for the state check only. The waits below are for threads that may need it
    // themselves, so holding it across them could deadlock.
    critical_section_guard lock(&lock_);
    if (state_ != kClosed && state_ != kOpen) VAULDER_FATAL("vaulder_client::~vaulder_client");
  }
  vaulder::SetFatalErrorEngineClient(nullptr);
  stop_background_requests();
  // The event thread may still be returning from the disconnect that closed the session.
  wait_for_event_thread();
  // Both threads are finished by now, so the session values and then the database can go without
  // anyone still using them.
  critical_section_guard lock(&lock_);
  reset_session_values();
  database_.reset();
}

void vaulder_client::set_callbacks(const vaulder_client_callbacks& callbacks) {
  critical_section_guard lock(&lock_);
  callbacks_ = callbacks;
  callbacks_set_ = true;
}

bool vaulder_client::open(const connection_settings& settings, open_failure* failure) {
  // A session that just ended is closed for the engine client, but the transport's thread may
  // still be freeing the connection, and the transport takes new settings only after that.
  wait_for_event_thread();
  critical_section_guard lock(&lock_);
  const vaulder_client_callbacks& c = callbacks_;
  // Each callback is checked up front, so a missing one stops the process here rather than in the
  // middle of a session.
  const bool complete =
      callbacks_set_ && c.object_builder && c.header_object_class && c.metadata_object_class &&
      c.version_metadata_object_class && c.private_data_object_class && c.user_options_class &&
      c.office_options_class && c.persistent_state_object_class && c.chat_class &&
      c.private_data_default_object && c.default_user_options && c.default_office_options &&
      c.persistent_state_default_object && c.key_expiry_months && c.unique_id &&
      c.user_manager_log && c.streaming_settings && c.event_poster && c.store_all_states;
  if (state_ != kClosed || !complete) VAULDER_FATAL("vaulder_client::open");
  if (settings.passphrase.GetLength() == 0) VAULDER_FATAL("vaulder_client::open");
  if (failure != nullptr) *failure = open_failure{};

  // The folder separator of this system stands where the profile format has a backslash.
  data_directory_ = settings.data_directory;
  // The empty test must come first, since back() on an empty string is undefined. "/data/x"
  // becomes "/data/x/", and "/data/x/" stays as it is.
  if (data_directory_.empty() || data_directory_.back() != '/') data_directory_ += '/';
  // A failure to make the folder is not reported by itself; the answer of open() comes from the
  // database step alone.
  std::error_code ignored;
  std::filesystem::create_directories(data_directory_, ignored);

  set_options(settings.proxy_type, settings.proxy_host.c_str(), settings.proxy_port,
              settings.proxy_user.c_str(), settings.proxy_password, settings.server_host.c_str(),
              settings.server_port, settings.keep_alive_seconds);

  // The database object is made here rather than through its static helpers so that its
  // failure reason survives a refused open.
  auto database = std::make_unique<vaulder_database>();
  const bool exists =
      vaulder_database::database_exists(data_directory_, settings.office_name, settings.user_name);
  // A missing database is created even without create_new, and create_new forces creation even
  // when one exists. Only an existing database without that flag is opened.
  const vaulder_database::open_result result =
      (!exists || settings.create_new)
          ? database->create_database(data_directory_, vaulder_database::kDatabaseType,
                                      settings.office_name, settings.user_name)
          : database->open_database(data_directory_, vaulder_database::kDatabaseType,
                                    settings.office_name, settings.user_name, false);
  // On refusal the local database object is destroyed on return, while database_ and state_ stay
  // untouched, so the client is still closed and open() can be tried again.
  if (result != vaulder_database::open_result::kOpened) {
    if (failure != nullptr) {
      failure->result = result;
      failure->reason = database->get_failure_reason();
    }
    return false;
  }
  database_ = std::move(database);

  user_name_ = settings.user_name;
  office_name_ = settings.office_name;
  keep_passphrase(settings.passphrase);
  state_ = kOpen;
  return true;
}

// Serialises the passphrase and keeps the bytes as a ProtectedBuffer; read_passphrase reverses
// both steps. The const_cast is there because the serialiser takes a mutable reference.
void vaulder_client::keep_passphrase(const ObfuscatedString& passphrase) {
  ClearBuffer serialized;
  vaulder::serialize_object_to_array(const_cast<ObfuscatedString&>(passphrase), serialized);
  passphrase_ = ProtectedBuffer(serialized);
}

// `function` names the caller in the fatal text. No stored bytes, bytes that do not decode and an
// empty passphrase are all fatal, because open() accepts only a non-empty one.
void vaulder_client::read_passphrase(ObfuscatedString& out, const char* function) {
  ClearBuffer serialized;
  passphrase_.GetClearBuffer(serialized);
  if (serialized.GetSize() == 0) VAULDER_FATAL(function);
  std::unique_ptr<ObfuscatedString> passphrase;
  vaulder::serialize_object_from_array(serialized.GetData(), serialized.GetSize(), passphrase);
  if (passphrase == nullptr || passphrase->GetLength() == 0) VAULDER_FATAL(function);
  out = *passphrase;
}

// Runs at the start of either kind of session, at the end of an offline one and in the destructor,
// so it must work on values that are already empty. Callers hold the lock.
void vaulder_client::reset_session_values() {
  local_user_set_ = false;
  server_refused_ = false;
  request_id_ = 0;
  request_data_id_ = 0;
  notification_data_id_ = 0;
  clear_session_parameters();
  held_events_.clear();
  figure_throttle_.reset();
  user_activity_.clear();
  clear_chat_sessions();
  // The map holds raw pointers, so records nobody popped are deleted before RemoveAll, which would
  // otherwise leak them. The notification records below follow the same pattern.
  request_data_.ForEach([](const int32_t&, vaulder_client_request_data* const& r) { delete r; });
  request_data_.RemoveAll();
  notification_data_.ForEach(
      [](const int32_t&, vaulder_client_notification_data* const& r) { delete r; });
  notification_data_.RemoveAll();
  reset_sync_tracking();
  clear_pending_request();
  clear_transfers();
  wipe_handshake_secrets();
}

void vaulder_client::wipe_handshake_secrets() {
  hashed_passphrase_.Clear();
  passphrase_salt_.Clear();
  login_challenge_.Clear();
}

bool vaulder_client::holds_handshake_secrets() {
  critical_section_guard lock(&lock_);
  return hashed_passphrase_.GetSize() != 0 || passphrase_salt_.GetSize() != 0 ||
         login_challenge_.GetSize() != 0;
}

void vaulder_client::delete_database() {
  if (database_ != nullptr) database_->close_database();
  database_.reset();
}

// Takes an open client to an online session waiting for the server's greeting. When the connect
// fails, the database is dropped and the client is closed, so the caller has to call open() again
// before another try.
bool vaulder_client::start_online() {
  critical_section_guard lock(&lock_);
  require_state(kOpen, "vaulder_client::start_online");
  reset_session_values();
  disconnect_reason_.clear();
  // Clears the cancellation a previous stop_online left set; otherwise the new session would start
  // out cancelled.
  cancel_event_.Reset();
  cancel_requested_.store(false);
  start_background_requests();
  if (client_connect()) {
    // Both states change under the lock taken at entry, so an operation that takes it on another
    // thread sees them together.
    state_ = kOnlineSession;
    online_state_ = kWaitingForInit;
    return true;
  }
  disconnect_reason_ = get_connect_failure();
  // Nothing can have been queued yet, so stopping the thread under the lock cannot wait on
  // a worker that needs it.
  stop_background_requests();
  delete_database();
  state_ = kClosed;
  return false;
}

void vaulder_client::stop_online() {
  // Set before the lock is taken: a merge running under the lock polls this flag between items, so
  // it can stop early instead of making this call wait for its end.
  cancel_requested_.store(true);
  cancel_event_.Set();
  critical_section_guard lock(&lock_);
  if (state_ == kClosed) {
    vaulder::WriteLogLine("vaulder_client::stop_online: the session had already ended");
    return;
  }
  require_state(kOnlineSession, "vaulder_client::stop_online");
  // Only asks for the close; state_ is not changed here, and the end of the session arrives as the
  // disconnect event.
  request_close();
}

// Takes an open client to an offline session after three checks: the user, the stored records,
// then the passphrase with the master keys. Each refusal fills `refused` and leaves through one
// shared exit, which closes the database and the crypto session, so open() is needed before a
// retry.
bool vaulder_client::start_offline(offline_failure* failure) {
  static constexpr char kFunction[] = "vaulder_client::start_offline";
  critical_section_guard lock(&lock_);
  require_state(kOpen, kFunction);
  if (failure != nullptr) *failure = offline_failure{};
  reset_session_values();
  cancel_event_.Reset();
  cancel_requested_.store(false);
  get_crypto_manager().initialize_session();
  bool exists = false;
  bool enabled = false;
  database_->user_exists(user_name_, &exists, &enabled);
  offline_failure refused;
  ObfuscatedString passphrase;
  // The records are checked before anything uses them: a damaged record that still decodes
  // would otherwise stop the process at a key's first use, at every start.
  if (!exists || !enabled) {
    // A disabled user gets the same answer as an unknown one.
    refused = {offline_failure::kind::kInvalidUserName, "invalid username"};
  } else if (std::string damage; !database_->check_local_user_records(user_name_, &damage)) {
    refused = {offline_failure::kind::kDamaged, "damaged local database: " + damage};
  } else {
    read_passphrase(passphrase, kFunction);
    // Tested before the master keys, so that a mistyped passphrase is reported as such and not as
    // a damaged database.
    if (!database_->check_user_passphrase(user_name_, get_crypto_manager(), passphrase)) {
      refused = {offline_failure::kind::kInvalidPassphrase, "invalid passphrase"};
    } else if (!database_->check_local_user_master_keys(user_name_, get_crypto_manager(),
                                                        passphrase, &damage)) {
      refused = {offline_failure::kind::kDamaged, "damaged local database: " + damage};
    }
  }
  if (refused.what != offline_failure::kind::kNone) {
    vaulder::WriteLogLine(std::string(kFunction) + ": " + refused.reason);
    if (failure != nullptr) *failure = refused;
    delete_database();
    get_crypto_manager().close_session();
    state_ = kClosed;
    return false;
  }
  state_ = kOfflineSession;
  database_->set_current_local_user(user_name_, get_crypto_manager(), passphrase);
  local_user_set_ = true;
  // Must precede the trust update: the reset above set key_expiry_months_ to 0, and this call
  // loads the office's real value.
  get_office_data_parameters();
  database_->update_trust_cache(get_crypto_manager(), key_expiry_months_);
  return true;
}

void vaulder_client::stop_offline() {
  critical_section_guard lock(&lock_);
  require_state(kOfflineSession, "vaulder_client::stop_offline");
  // Called first, while the session and its database are still there for the callback to use.
  call_store_all_states(false);
  reset_session_values();
  // The database holds the user's open keys, which belong to the crypto session.
  delete_database();
  get_crypto_manager().close_session();
  state_ = kClosed;
}

// The caller must hold the lock exactly once. It is re-entrant, so leave() undoes a single level,
// and a deeper hold would keep other threads out during the callback. The pointer is copied first
// because callbacks_ is guarded by the lock.
void vaulder_client::call_store_all_states(bool unexpected) {
  void (*store)(bool) = callbacks_.store_all_states;
  lock_.leave();
  if (store != nullptr) store(unexpected);
  lock_.enter();
}

bool vaulder_client::is_online_session() {
  critical_section_guard lock(&lock_);
  return state_ == kOnlineSession;
}

bool vaulder_client::is_offline_session() {
  critical_section_guard lock(&lock_);
  return state_ == kOfflineSession;
}

bool vaulder_client::is_session_ready() {
  critical_section_guard lock(&lock_);
  // online_state_ counts only in an online session: start_offline does not reset it, so it may
  // still hold a value from an earlier connection.
  return state_ == kOfflineSession || (state_ == kOnlineSession && online_state_ == kAuthenticated);
}

int32_t vaulder_client::get_state() {
  critical_section_guard lock(&lock_);
  return state_;
}

int32_t vaulder_client::get_online_state() {
  critical_section_guard lock(&lock_);
  return online_state_;
}

bool vaulder_client::get_server_information(int32_t& protocol_number, int32_t& server_version,
                                            int32_t& latest_client_version, std::string& first_text,
                                            std::string& second_text, std::string& third_text) {
  critical_section_guard lock(&lock_);
  protocol_number = protocol_number_;
  server_version = server_version_;
  latest_client_version = latest_client_version_;
  first_text = server_texts_[0];
  second_text = server_texts_[1];
  third_text = server_texts_[2];
  return true;
}

void vaulder_client::set_fatal_display_hook(fatal_display_hook hook) {
  critical_section_guard lock(&lock_);
  fatal_display_hook_ = hook;
}

// Because the lock is re-entrant, a fatal stop raised by a thread that already holds it can still
// get here. The hook runs with the lock held.
void vaulder_client::display_fatal_error(const char* fatal_text) {
  critical_section_guard lock(&lock_);
  if (fatal_display_hook_ != nullptr) fatal_display_hook_(fatal_text);
}

void vaulder_client::require_state(int32_t state, const char* function) const {
  if (state_ != state) VAULDER_FATAL(function);
}

void vaulder_client::require_online_state(int32_t online_state, const char* function) const {
  if (state_ != kOnlineSession || online_state_ != online_state) VAULDER_FATAL(function);
}

// Loads the values once; later calls return at the flag until clear_session_parameters drops it.
// Office data that cannot be read is fatal, so call this only when the database should hold it.
void vaulder_client::get_office_data_parameters() {
  critical_section_guard lock(&lock_);
  if (office_parameters_loaded_) return;
  std::unique_ptr<vaulder_serialized_object> options;
  ClearBuffer signature;
  int32_t level = -1;
  if (!get_office_data(options, level, signature) || options == nullptr) {
    VAULDER_FATAL("vaulder_client::get_office_data_parameters");
  }
  office_security_level_ = level;
  key_expiry_months_ = callbacks_.key_expiry_months(*options);
  office_parameters_loaded_ = true;
}

// Looks for options in the user's private data, then in the default options callback. If neither
// gives an object, the default-constructed settings remain. The result is cached until
// clear_session_parameters.
void vaulder_client::get_streaming_settings() {
  critical_section_guard lock(&lock_);
  if (streaming_settings_loaded_) return;
  std::unique_ptr<vaulder_serialized_object> options;
  if (!get_current_user_private_data(options) || options == nullptr) {
    options = callbacks_.default_user_options();
  }
  vaulder::streaming_settings settings;
  if (options != nullptr) callbacks_.streaming_settings(*options, settings);
  // The options come from stored user data, so unusable values are replaced before anything else
  // can read the settings.
  vaulder::sanitize_streaming_settings(settings);
  streaming_settings_ = settings;
  streaming_settings_loaded_ = true;
}

// Dropping the two loaded flags is what makes the getters read again. The lock is taken although
// reset_session_values already holds it, since this is also a public call.
void vaulder_client::clear_session_parameters() {
  critical_section_guard lock(&lock_);
  office_parameters_loaded_ = false;
  office_security_level_ = 0;
  key_expiry_months_ = 0;
  streaming_settings_loaded_ = false;
  streaming_settings_ = vaulder::streaming_settings{};
}

// A page still held is discarded here without being merged.
void vaulder_client::reset_sync_tracking() {
  sync_start_object_timestamp_ = 0;
  sync_start_private_data_timestamp_ = 0;
  sync_objects_request_timestamp_ = 0;
  sync_changed_ids_.RemoveAll();
  held_page_.reset();
  spent_page_.reset();
}
