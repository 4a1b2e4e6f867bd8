// RecordingEnginePort: an engine port without an engine, for tests and gallery pages that
// need no server. Every call is recorded as "name(arguments)" (numbers, flags, names and id
// lists; never a password or a record's content) and answered from what the test set: a bool
// per operation name (true unless set), the session state that open and start/stop move like
// the engine client, request ids counted up from 1, the object ids, user names and result
// records a test hands in. Outputs the test did not set stay untouched. An area's double
// derives from it and answers the few calls the area's tests model (objects, users, states).
#ifndef APP_TESTING_RECORDING_ENGINE_PORT_H
#define APP_TESTING_RECORDING_ENGINE_PORT_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/engine_port.h"
#include "engine/client/client_result_records.h"

namespace vaulder_app::testing {

// Stands in for the engine by turning calls into text entries and stored answers. A test fills it
// through the setters, runs the code under test against the port, then reads the entries back.
// Behind the overrides are Record, which notes a call and looks up its yes or no, and Request,
// which takes that answer and gives out a number from one counter. Both helpers and all the data
// are private, so a derived double that models an operation calls the base version to have it
// recorded and answered, then fills the outputs itself. One mutex covers the shared data.
class RecordingEnginePort : public EnginePort {
 public:
  RecordingEnginePort();
  // The override proves that EnginePort has a virtual destructor, so a port may be deleted through
  // a base pointer. The body must stay where the record types are complete, because the unique_ptr
  // members delete their objects there.
  ~RecordingEnginePort() override;

  // ---- What the test sets ----
  // The answer of every later call of operation `name` (true until set).
  void SetAnswer(const std::string& name, bool answer);
  // The session as the engine client would hold it (also moved by open, start and stop).
  void SetState(int32_t state, bool ready);
  // The ids are kept per object type, so setting those of one type leaves the ids of another type
  // alone.
  void SetObjectIds(uint32_t object_type, std::vector<uint64_t> ids);
  // Both lists come in one call, so a test that changes only the active users has to pass the full
  // list of names again.
  void SetUserNames(std::vector<std::string> names, std::vector<std::string> active);
  // The reason is plain text for get_disconnect_reason to report. It is empty until set.
  void SetDisconnectReason(const std::string& reason);
  // What a refused start_offline reports (set its answer to false as well).
  void SetOfflineFailure(EngineOfflineFailure failure);
  // Records the pops of `data_id` hand out once.
  void AddRequestData(int32_t data_id, std::unique_ptr<vaulder_client_request_data> record);
  // The port takes ownership of the record until a pop hands it out. Notification records have a
  // map of their own, so the same data_id may also be in use for a request record.
  void AddNotificationData(int32_t data_id,
                           std::unique_ptr<vaulder_client_notification_data> record);

  // ---- What the test reads ----
  std::vector<std::string> Calls() const;
  // The calls of operation `name` only.
  std::vector<std::string> Calls(const std::string& name) const;
  // Useful after the set-up steps of a test, so that a later Calls() covers only the step being
  // checked.
  void ClearCalls();
  // Null until callbacks have been stored. The port keeps ownership, so a test must neither delete
  // the result nor use it after the port is gone.
  const vaulder_client_callbacks* callbacks() const { return callbacks_.get(); }
  // The settings of the last open, the two passwords left out.
  const EngineConnectionSettings& last_settings() const { return last_settings_; }

  // ---- The port ----
  void set_callbacks(const vaulder_client_callbacks& callbacks) override;
  // No member has room for the hook, so a test cannot get it back from this class and run it. A
  // test that needs that overrides this call and keeps the hook.
  void set_fatal_display_hook(FatalDisplayHook hook) override;
  // Only the offline start has a setter for its failure. A test that refuses open and also needs a
  // certain *failure has to fill it in a derived double.
  bool open(const EngineConnectionSettings& settings, EngineOpenFailure* failure) override;
  bool start_online() override;
  void stop_online() override;
  bool start_offline(EngineOfflineFailure* failure) override;
  void stop_offline() override;
  bool is_online_session() override;
  bool is_offline_session() override;
  bool is_session_ready() override;
  bool is_local_user_ready() override;
  int32_t get_state() override;
  int32_t get_online_state() override;
  void wait_for_event_thread() override;
  // None of these six outputs has a setter, so a caller must give them start values before it
  // reads them, even after a true answer.
  bool get_server_information(int32_t& protocol_number, int32_t& server_version,
                              int32_t& latest_client_version, std::string& comment,
                              std::string& update_link, std::string& third_text) override;
  std::string get_disconnect_reason() override;
  // Ownership of the record moves into out, so a second pop of the same data_id finds nothing
  // unless the test has added a record again.
  bool pop_request_data(int32_t data_id,
                        std::unique_ptr<vaulder_client_request_data>& out) override;
  bool pop_notification_data(int32_t data_id,
                             std::unique_ptr<vaulder_client_notification_data>& out) override;
  bool fetch_object_ids(uint32_t object_type, std::vector<uint64_t>& out) override;
  bool get_usernames(std::vector<std::string>& out) override;
  bool get_active_usernames(std::vector<std::string>& out) override;
  void release_blocked_notifications() override;
  // The default answer is true although no setter supplies a user, so out can still be null after
  // a successful call. Code that reads through out needs a derived double that calls this version
  // first, returns false if it does, and otherwise creates the object.
  bool get_current_user(std::unique_ptr<vaulder_user>& out) override;
  bool get_current_user_private_data(std::unique_ptr<vaulder_serialized_object>& out) override;
  bool get_user(const std::string& user_name, std::unique_ptr<vaulder_user>& out) override;
  bool get_user_full_name(const std::string& user_name, std::string& out) override;
  bool get_user_info(std::unique_ptr<vaulder_user_info>& out) override;
  bool get_office_data(std::unique_ptr<vaulder_serialized_object>& options,
                       int32_t& office_security_level, ClearBuffer& signature) override;
  bool get_share_groups(std::unique_ptr<vaulder_share_groups>& out) override;
  bool sign_user_key_set(vaulder_user& target, bool transitive,
                         std::unique_ptr<vaulder_user_key_signature>& out) override;
  // The result would be written into users itself, and nothing here works out a trust value. A
  // test that depends on one sets it in users beforehand or overrides the call.
  bool calculate_trust(vaulder_user_info& users) override;
  bool get_object_info(uint64_t object_id, uint32_t mask, vaulder_object_info& out) override;
  bool make_object_unique_id(const std::vector<std::string>& texts,
                             vaulder_object_unique_id& out) override;
  bool fetch_matching_object_unique_id(const vaulder_object_unique_id& unique_id,
                                       uint64_t& object_id) override;
  // In this group of checks the return value tells whether the question could be answered, and out
  // holds the answer. SetAnswer with false therefore plays a failed call, not a missing right.
  // With out preset to false and the default answer, the caller gets true back and still reads out
  // as false, which means "may not".
  bool current_user_may_lock_object(uint64_t object_id, bool& out) override;
  bool current_user_may_override_lock(uint64_t object_id, bool& out) override;
  bool current_user_has_share_bit_8(uint64_t object_id, bool& out) override;
  bool current_user_has_share_bits_16_32(uint64_t object_id, bool& out) override;
  bool current_user_has_share_bits_64_128_256(uint64_t object_id, bool& out) override;
  bool current_user_has_share_bit_512(uint64_t object_id, bool& out) override;
  bool current_user_may_delete_object(uint64_t object_id, bool& out) override;
  bool current_user_may_modify_share_list(uint64_t object_id, bool& out) override;
  bool get_common_share_list(const std::vector<uint64_t>& object_ids,
                             vaulder_object_share_list& out) override;
  bool get_union_share_list(const std::vector<uint64_t>& object_ids,
                            vaulder_object_share_list& out) override;
  bool get_last_known_object_timestamps(int64_t& object_timestamp,
                                        int64_t& private_data_timestamp) override;
  // No setter supplies bytes, so a test whose code needs values that differ from each other has to
  // get them from a derived double.
  bool make_pseudorandom_bytes(uint32_t length, uint8_t* buffer) override;
  // For the requests from here on, true means that the request was accepted, not that it was
  // carried out. A test that needs an outcome adds the record with AddRequestData before the code
  // under test pops it.
  bool request_modify_current_user(const vaulder_user& user, int32_t& request_id) override;
  bool request_modify_current_user_and_office_data(const vaulder_user& user, int32_t security_level,
                                                   vaulder_serialized_object& office_options,
                                                   int32_t& request_id) override;
  bool request_change_user_status(const std::string& status_text, int32_t& request_id) override;
  bool request_modify_user_private_data(vaulder_serialized_object& user_options,
                                        int32_t& request_id) override;
  bool request_set_office_data(int32_t security_level, vaulder_serialized_object& office_options,
                               int32_t& request_id) override;
  bool request_set_user_key_signatures(
      const std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures,
      int32_t& request_id) override;
  bool request_set_share_groups(const vaulder_share_groups& share_groups,
                                int32_t& request_id) override;
  bool request_get_user_key_recovery_material(const std::string& user_name, int64_t user_timestamp,
                                              int32_t& request_id) override;
  bool request_recover_user_key(const vaulder_user& user, int32_t& request_id) override;
  bool request_disclose_user_key_recovery_material(const vaulder_user& user,
                                                   int32_t& request_id) override;
  // The passwords are left out of the entry, so a test that must check them has to override this
  // call and look at the argument itself.
  bool enqueue_request_manage_users(std::vector<std::unique_ptr<vaulder_user>>& users,
                                    std::vector<ObfuscatedString>* passwords,
                                    int32_t& request_id) override;
  bool enqueue_request_set_object_private_data(
      Payload<vaulder_client_object_private_data_entry> entries, int32_t& request_id) override;
  bool enqueue_request_create_objects(Payload<vaulder_client_create_object_parameters> entries,
                                      int32_t& request_id) override;
  bool enqueue_request_modify_object_metadata(
      Payload<vaulder_client_modify_object_metadata_parameters> entries,
      int32_t& request_id) override;
  bool enqueue_request_modify_object_share_lists(
      Payload<vaulder_client_modify_object_share_list_parameters> entries,
      int32_t& request_id) override;
  // One call covers the whole list and has a single request id. Locking the objects 5, 6 and 7 is
  // one recorded call with one id, not three.
  bool request_lock_objects(const std::vector<uint64_t>& object_ids, int32_t& request_id) override;
  bool request_unlock_objects(const std::vector<uint64_t>& object_ids,
                              int32_t& request_id) override;
  bool request_unshare_objects(const std::vector<uint64_t>& object_ids,
                               int32_t& request_id) override;
  bool request_delete_objects(const std::vector<uint64_t>& object_ids,
                              int32_t& request_id) override;
  bool request_create_object_version(uint64_t object_id, bool keep_lock, uint32_t kind,
                                     uint32_t delta_parent_id, vaulder_serialized_object* metadata,
                                     vaulder_serialized_object* private_data, int32_t& request_id,
                                     uint32_t* new_version_id) override;
  bool request_modify_object_version_metadata(
      uint64_t object_id, bool keep_lock, uint32_t version_id,
      const std::vector<vaulder_serialized_object*>& metadata,
      vaulder_serialized_object* private_data, int32_t& request_id) override;
  bool request_rollback_object_version(uint64_t object_id, bool keep_lock, uint32_t version_id,
                                       vaulder_serialized_object* private_data,
                                       int32_t& request_id) override;
  // The source stream is passed by value and belongs to the port from then on. The class has no
  // member to keep it in, so a test that wants to read the content must do so in an override,
  // while the call runs.
  bool request_upload_object_version(uint64_t object_id, bool keep_lock, uint32_t version_id,
                                     bool no_delta, std::unique_ptr<ConstructorInputStream> source,
                                     int32_t& request_id) override;
  // The abort calls have no request_id output, so they take no number from the counter and do not
  // shift the ids of later requests.
  bool abort_request_upload_object_version(uint64_t object_id) override;
  bool request_download_object_versions(uint64_t object_id, int32_t& request_id) override;
  bool abort_request_download_object_versions(uint64_t object_id) override;
  bool desynchronize_object_versions(uint64_t object_id) override;
  bool test_delta(uint64_t object_id, int file, bool& small) override;
  // The sinks are handed over for good, and no member keeps them. A double that plays file content
  // has to write it to them before it returns, and it sets content_missing itself.
  bool reconstruct_version(uint64_t object_id, uint32_t version_id, bool whole_version,
                           std::vector<std::unique_ptr<OutputStream>> sinks,
                           ProgressCallback progress, platform::MessageTarget* context,
                           const volatile uint8_t* cancel, bool& content_missing) override;
  bool store_local_persistent_state(int32_t kind, vaulder_serialized_object* state) override;
  bool set_local_persistent_state(int32_t kind, vaulder_serialized_object* state, bool with_files,
                                  std::unique_ptr<ConstructorInputStream> files,
                                  const volatile uint8_t* cancel, ProgressCallback progress,
                                  platform::MessageTarget* context, bool& files_not_stored,
                                  std::string& error_text) override;
  // No member holds a persistent state, so what went in through store_local_persistent_state or
  // set_local_persistent_state does not come back here. A test of the round trip needs a double
  // that keeps the state between the calls.
  bool get_local_persistent_state(int32_t kind, std::unique_ptr<vaulder_serialized_object>& state,
                                  std::unique_ptr<OutputStream> files, ProgressCallback progress,
                                  platform::MessageTarget* context,
                                  std::string& error_text) override;
  bool request_open_chat(const std::vector<std::string>& participants, int64_t user_timestamp,
                         int32_t& request_id) override;
  bool request_chat_message(uint64_t chat_id, vaulder_serialized_object& message,
                            int32_t& request_id) override;
  bool request_leave_chat(uint64_t chat_id, int32_t& request_id) override;
  // A wrong passphrase is a true return with match set to false. A false return means that the
  // check itself failed, so SetAnswer cannot play a mistyped passphrase.
  bool check_current_user_passphrase(const ObfuscatedString& typed, bool& match) override;
  bool get_current_user_passphrase(ObfuscatedString& out) override;
  bool make_temporary_passphrase(ObfuscatedString& out) override;
  bool set_user_passphrase(vaulder_user& user, int32_t expiry_days,
                           const ClearBuffer& policy_snapshot,
                           const ObfuscatedString& passphrase) override;
  bool change_passphrase_policy_snapshot(vaulder_user& user,
                                         const ClearBuffer& policy_snapshot) override;
  bool get_passphrase_history(const vaulder_user& user, std::vector<ObfuscatedString>& passphrases,
                              std::vector<int64_t>& dates) override;
  bool current_user_has_null_key(bool& out) override;
  bool current_user_has_recovered_key(bool& out) override;
  bool is_current_user_account_recovery_threshold_exceeded(bool& out) override;
  // The limit is an argument, and numbers are part of the entry, so a test can check through
  // Calls(name) that the caller passed the months it was configured with.
  bool current_user_has_expired_key(int32_t months, bool& out) override;
  bool current_user_has_expired_passphrase(int32_t days, bool& out) override;
  bool current_user_has_obsolete_passphrase(const ClearBuffer& policy_snapshot, bool& out) override;
  bool current_user_requires_password_reset_enrollment(int32_t office_setting, bool& out) override;
  bool current_user_requires_account_recovery_enrollment(bool required, int32_t threshold,
                                                         int32_t agent_count, bool& out) override;
  bool set_security_level() override;
  // The new keys would appear only inside user, and no setter describes them. A test that looks at
  // user afterwards has to change it in a derived double.
  bool make_user_key_set(vaulder_user& user, int32_t security_level,
                         int32_t expiry_months) override;
  bool get_key_set_fingerprint(const vaulder_key_set& key_set, std::string& hex_text,
                               std::string& word_text) override;
  bool split_encryption_master_key_for_password_reset(
      vaulder_user& user, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers) override;
  bool get_password_reset_questions_and_answers(const vaulder_user& user,
                                                std::vector<ObfuscatedString>& questions,
                                                std::vector<ObfuscatedString>& answers) override;
  // As with the passphrase check, correct carries the verdict and the return value only tells
  // whether the comparison could be made.
  bool check_password_reset_questions_and_answers(const vaulder_user& user,
                                                  const std::vector<ObfuscatedString>& questions,
                                                  const std::vector<ObfuscatedString>& answers,
                                                  bool& correct) override;
  bool get_password_reset_questions(const vaulder_user& target,
                                    std::vector<ObfuscatedString>& questions) override;
  bool clear_password_reset_data(vaulder_user& user) override;
  bool clear_account_recovery_data(vaulder_user& user) override;
  bool recover_user_encryption_master_key_by_password_reset(
      vaulder_user& target, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers,
      const ObfuscatedString& new_passphrase) override;
  // The changed flag tells a caller whether user was altered. It has no setter, so a test of the
  // "changed" path needs a double that sets it.
  bool update_password_reset_distribution(vaulder_user& user, bool& changed) override;
  bool enroll_in_account_recovery(vaulder_user& user, int32_t threshold, int32_t agent_count,
                                  const std::vector<std::string>& agent_names) override;
  bool disclose_account_recovery_splits(vaulder_user& target,
                                        const std::vector<std::string>& coordinator_names) override;
  bool remove_invalid_account_recovery_disclosures(vaulder_user& user, bool& removed) override;
  bool recover_user_encryption_master_key_by_account_recovery(
      vaulder_user& target, const ObfuscatedString& new_passphrase) override;

 private:
  // Records the call and gives its answer.
  bool Record(const char* name, const std::vector<std::string>& arguments = {});
  // A request: recorded, and when answered true, the next request id written.
  bool Request(bool answer, int32_t& request_id);

  // It is mutable so that const readers such as Calls() can lock it. A std::mutex cannot be locked
  // twice by one thread, so a method that holds it must not call another one that locks it.
  mutable std::mutex mutex_;  // guards everything below (engine callers may be threads)
  // One operation name can be the start of another, as request_modify_current_user is of
  // request_modify_current_user_and_office_data. Picking entries by name must therefore compare up
  // to the opening bracket, not just the first letters.
  std::vector<std::string> calls_;
  // Holds only the names a test has set. A lookup must treat a missing name as true, and
  // operator[] would not do that, since it inserts false. The compiler cannot catch a misspelled
  // name, and the operation meant would then keep its default answer.
  std::map<std::string, bool> answers_;
  // This is the only state number the class holds, so get_online_state has no separate value to
  // draw on.
  int32_t state_ = kEngineClosed;
  // Kept apart from state_, so a test can play a session that has been started but is not ready
  // yet.
  bool ready_ = false;
  // Shared by all kinds of request, so an id is not repeated between operations. If a lock request
  // and then a chat message are the first two accepted, they get 1 and 2.
  int32_t next_request_id_ = 1;
  std::map<uint32_t, std::vector<uint64_t>> object_ids_;
  std::vector<std::string> user_names_;
  std::vector<std::string> active_user_names_;
  std::string disconnect_reason_;
  EngineOfflineFailure offline_failure_;
  // A map has one place per data_id, so two records cannot wait under the same id. A test that
  // needs two in a row adds the second after the first has been popped.
  std::map<int32_t, std::unique_ptr<vaulder_client_request_data>> request_data_;
  std::map<int32_t, std::unique_ptr<vaulder_client_notification_data>> notification_data_;
  std::unique_ptr<vaulder_client_callbacks> callbacks_;
  // last_settings() returns a reference to this member, which a later open can overwrite. A test
  // that compares two opens has to copy the first settings before the second call.
  EngineConnectionSettings last_settings_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_RECORDING_ENGINE_PORT_H
