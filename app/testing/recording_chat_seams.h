// Doubles of the chat area's seams: a central interface that keeps the queued actions and
// records the alerts (RecordingChatCentral), the recording engine port with users held in
// memory (FakeChatEngine), dialogs that answer as the test says and record what they were asked
// (RecordingChatDialogs) and a chat log filer that keeps the records it is handed
// (RecordingChatLogFiler).
#ifndef APP_TESTING_RECORDING_CHAT_SEAMS_H
#define APP_TESTING_RECORDING_CHAT_SEAMS_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/messages/chat_seams.h"
#include "app/records/chat_state.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/testing/recording_engine_port.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "engine/serialization/serializer.h"
#include "engine/streams/output_stream.h"
#include "platform/profile_settings.h"
#include "platform/testing/recording_sound.h"

namespace vaulder_app::testing {

// Lets chat code run in a test with no windows, server or real clock. The central double takes
// ownership of queued actions without running them, the engine double serves users and chat state
// from memory, and the dialogs and the filer return preset answers while noting what they were
// given. A test sets the public fields first, drives the chat area, then inspects the queue, the
// counters and the recorded texts. Nothing links the doubles to each other, so related fields such
// as the central `connection` and the engine's `online` must be set to agree.
class RecordingChatCentral : public ChatCentral {
 public:
  RecordingChatCentral() { office_options.Configured = true; }
  std::string GetUserName() override { return user; }
  std::string GetOfficeName() override { return office; }
  int32_t GetConnectionState() override { return connection; }
  bool IsSessionEnding() override { return ending; }
  bool IsLockedOut() override { return locked_out; }
  bool IsBusy() override { return busy; }
  const COfficeOptions& GetOfficeOptions() override { return office_options; }
  const COptions& GetUserOptions() override { return user_options; }
  int32_t GetKeyExpiryMonths() override { return -1; }
  // Returns the value before the increment, so the first group is 1 and the next 2.
  int32_t NewActionGroupId() override { return next_group++; }
  // Takes ownership, ignores the flag and always accepts. The action stays in `queue` until the
  // test removes it, so its effects must be played by the test.
  bool EnqueueAction(std::unique_ptr<Action> action, bool) override {
    queue.push_back(std::move(action));
    return true;
  }
  // Counts the request only; no queued action is run.
  void PostPumpActions() override { ++pump_posts; }
  void DebugLog(const std::string& line) override { debug.push_back(line); }
  SpellChecker* GetSpellChecker() override { return nullptr; }
  platform::ProfileSettings* GetSettings() override { return &settings; }
  QWidget* MainWindow() override { return nullptr; }
  int64_t Now() override { return now; }
  void Alert(QWidget*) override { ++alerts; }
  platform::Sound& GetSound() override { return sound; }

  // The queued actions of `type`, in order.
  std::vector<Action*> Queued(int32_t type) {
    // The pointers are borrowed from `queue`. They survive its growth, since the actions
    // themselves are on the heap, but not the removal of their action.
    std::vector<Action*> out;
    for (const auto& action : queue) {
      if (action->type == type) out.push_back(action.get());
    }
    return out;
  }

  std::string user = "alice";
  std::string office = "Orrinvale";
  int32_t connection = 1;
  bool ending = false, locked_out = false, busy = false;
  COfficeOptions office_options;
  COptions user_options;
  int32_t next_group = 1;
  int pump_posts = 0;
  int alerts = 0;
  // The clock stands still at this value until a test changes it, which keeps time-dependent
  // results repeatable.
  int64_t now = 1765800000;
  std::vector<std::unique_ptr<Action>> queue;
  std::vector<std::string> debug;
  platform::InMemoryProfileSettings settings;
  platform::testing::RecordingSound sound;
};

// The recording engine port with the chat area's answers: the users held here, the chat
// state stored and the one handed back at the start (none: the area starts an empty one).
class FakeChatEngine final : public RecordingEnginePort {
 public:
  bool get_user_info(std::unique_ptr<vaulder_user_info>& out) override {
    // On failure `out` is left as the caller passed it.
    if (!users_readable) return false;
    out = std::make_unique<vaulder_user_info>();
    // Clones keep the caller's list apart from `users`: changing or destroying the result does not
    // alter what the next call returns.
    for (const auto& user : users) out->add(user->clone());
    return true;
  }
  bool get_share_groups(std::unique_ptr<vaulder_share_groups>& out) override {
    out = std::make_unique<vaulder_share_groups>();
    return true;
  }
  bool current_user_has_null_key(bool& out) override {
    out = null_key;
    return true;
  }
  bool store_local_persistent_state(int32_t kind, vaulder_serialized_object* state) override {
    // Another kind or a null state is refused before anything is written, so `stores` and `stored`
    // do not change.
    if (kind != kChatKind || state == nullptr) return false;
    vaulder_serialization_buffer buffer;
    vaulder_serializer serializer(buffer);
    serializer.serialize(*state);
    // The bytes are copied out because the buffer ends with this call. Each store replaces the
    // last one, so after three stores `stores` is 3 and `stored` holds only the third state, as it
    // was when stored.
    stored.assign(buffer.data(), buffer.data() + buffer.used_size());
    ++stores;
    return true;
  }
  bool get_local_persistent_state(int32_t kind, std::unique_ptr<vaulder_serialized_object>& state,
                                  std::unique_ptr<OutputStream>, ProgressCallback,
                                  platform::MessageTarget*, std::string&) override {
    if (kind != kChatKind) return false;
    // Moves the state out, so it is handed over once: a second call still returns true but gives a
    // null state unless the test sets `retrieved` again.
    state = std::move(retrieved);
    return true;
  }
  bool is_online_session() override { return online; }
  bool is_offline_session() override { return offline; }
  bool is_session_ready() override { return ready; }

  // The one kind that storing and retrieving both accept.
  static constexpr int32_t kChatKind = 5;
  std::vector<std::unique_ptr<vaulder_user>> users;
  bool users_readable = true;
  // Independent flags: setting `offline` does not clear `online`, so a test of an offline session
  // changes both.
  bool online = true, offline = false, ready = true, null_key = false;
  int stores = 0;
  std::vector<uint8_t> stored;
  std::unique_ptr<CChatState> retrieved;
};

class RecordingChatDialogs final : public ChatDialogs {
 public:
  void Inform(QWidget*, const std::string& text, const std::string&) override {
    // All the dialogs write to `shown`, with a prefix for their sort, so the order in which
    // different dialogs appeared can be checked.
    shown.push_back("inform: " + text);
  }
  void Warn(QWidget*, const std::string& text, const std::string&) override {
    shown.push_back("warn: " + text);
  }
  bool AskYesNo(QWidget*, const std::string& text, const std::string&) override {
    shown.push_back("ask: " + text);
    return yes;
  }
  int KeySigningOnDemand(
      QWidget*, vaulder_user_info&, int32_t mode, vaulder_object_share_list&,
      std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures) override {
    shown.push_back("key signing " + std::to_string(mode));
    // Appends default-made signatures to whatever the caller's list already holds, and does so
    // whatever `key_signing_answer` says.
    for (int i = 0; i < signatures_to_make; ++i) {
      signatures.push_back(std::make_unique<vaulder_user_key_signature>());
    }
    return key_signing_answer;
  }
  int ShareListPicker(QWidget*, const std::string& title, const std::string&,
                      vaulder_object_share_list& list, vaulder_user_info&, vaulder_share_groups&,
                      const std::vector<std::string>& selectable, int32_t minimum,
                      const std::string&) override {
    shown.push_back("picker: " + title);
    picker_selectable = selectable;
    picker_minimum = minimum;
    // Only the latest picker's entries are kept, whereas `shown` grows with each dialog.
    picker_initial.clear();
    // There is no step in the loop header because get_next_share moves `p` on through the pointer;
    // -1 ends the walk, and an empty list gives it at once. The walk comes before the picks are
    // added, so `picker_initial` shows what the caller offered.
    for (int32_t p = list.get_first_share_position(); p != -1;) {
      std::string name;
      uint32_t permissions = 0;
      list.get_next_share(&p, &name, &permissions);
      picker_initial.push_back(name);
    }
    // The picks go straight into the caller's list, even when `picker_answer` stands for a
    // refusal; leave `pick` empty to play a dialog that changed nothing.
    for (const std::string& name : pick) list.set_manager(name);
    return picker_answer;
  }
  int ExitChat(QWidget*) override {
    shown.push_back("exit dialog");
    return exit_answer;
  }

  std::vector<std::string> shown;
  bool yes = true;
  int key_signing_answer = 1;
  int signatures_to_make = 0;
  int picker_answer = 1;
  std::vector<std::string> pick;  // added to the list when the picker answers
  std::vector<std::string> picker_selectable;
  std::vector<std::string> picker_initial;
  int32_t picker_minimum = 0;
  int exit_answer = kChatExitSave;
};

class RecordingChatLogFiler final : public ChatLogFiler {
 public:
  bool CreateChatLogDoc(const ChatStateInfo& info) override {
    // Recorded before the answer, so a filing that is made to fail still leaves its record in
    // `filed`.
    filed.push_back(info);
    return answer;
  }
  std::vector<ChatStateInfo> filed;
  bool answer = true;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_RECORDING_CHAT_SEAMS_H
