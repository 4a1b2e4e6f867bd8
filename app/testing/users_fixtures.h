// Fixtures of the users area for tests, the gallery and the benchmarks: user records composed
// as bytes from the record format's rules (key sets with chosen states and signatures, without
// making keys), and doubles of the area's seams (UsersCentral, and the recording engine port as its
// users and keys role).
#ifndef APP_TESTING_USERS_FIXTURES_H
#define APP_TESTING_USERS_FIXTURES_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/records/office_options.h"
#include "app/testing/recording_engine_port.h"
#include "app/users/user_dir_seams.h"
#include "app/users/users_dialogs.h"
#include "app/users/users_seams.h"
#include "engine/objects/digital_signature.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "gui_components/qt_platform/application_profile.h"
#include "platform/profile_settings.h"

namespace vaulder_app::testing {

enum class KeyState { kUsable, kNone, kNull, kExpired };

struct SignatureSpec {
  std::string signer;
  int32_t signer_key_index = 0;
  int32_t kind = 1;  // 2: transitive
  int64_t time = 1700000000;
};

struct UserSpec {
  UserSpec(std::string name_ = "", std::string full_name_ = "", std::string section_ = "",
           std::string subsection_ = "", KeyState key_ = KeyState::kUsable, int32_t trust_ = 1,
           bool enabled_ = true, bool officer_ = false)
      : name(std::move(name_)),
        full_name(std::move(full_name_)),
        section(std::move(section_)),
        subsection(std::move(subsection_)),
        key(key_),
        trust(trust_),
        enabled(enabled_),
        officer(officer_) {}

  std::string name;
  std::string full_name;
  std::string section;
  std::string subsection;
  KeyState key = KeyState::kUsable;
  int32_t trust = 1;
  bool enabled = true;
  bool officer = false;
  // Key sets before the current one (older keys), and the signatures on the current one.
  int32_t older_keys = 0;
  std::vector<SignatureSpec> signatures;
  // Enrolled in account recovery when not empty: `recovery_required` of these agents.
  std::vector<std::string> recovery_agents;
  int32_t recovery_required = 0;
  // Enrolled in password reset when not empty, with material for these coordinators.
  std::vector<std::string> reset_coordinators;
};

// A record as the engine would hand it to the user interface (its officer view set).
std::unique_ptr<vaulder_user> MakeUser(const UserSpec& spec);
// A list of those records, in order.
std::unique_ptr<vaulder_user_info> MakeUserList(const std::vector<UserSpec>& specs);
// A digital signature read from composed bytes.
vaulder_digital_signature MakeSignature(const SignatureSpec& spec);
// `count` users "user00001"... spread over `sections` sections ("Section 01"...) with every
// tenth without a key, for the benchmarks and the gallery.
std::unique_ptr<vaulder_user_info> MakeOffice(int32_t count, int32_t sections);

// The recording engine port as the users area's engine. Signing records the signed user and, while
// signed, the trust calculation gives that user `signed_level` (others keep theirs, the logged-in
// user 3). Without a session every call answers false.
class FakeUsersEngine final : public RecordingEnginePort {
 public:
  bool session = true;
  int32_t signed_level = 3;
  std::string own_name;
  const vaulder_user_info* directory = nullptr;  // what get_user copies from
  std::vector<std::string> calls;
  std::map<std::string, int32_t> levels;  // levels the calculation sets, by name

  bool sign_user_key_set(vaulder_user& target, bool transitive,
                         std::unique_ptr<vaulder_user_key_signature>& out) override;
  bool calculate_trust(vaulder_user_info& users) override;
  bool get_key_set_fingerprint(const vaulder_key_set& key_set, std::string& hex_text,
                               std::string& word_text) override;
  bool get_user(const std::string& user_name, std::unique_ptr<vaulder_user>& out) override;
  bool get_user_full_name(const std::string& user_name, std::string& out) override;
};

class FakeUsersCentral final : public UsersCentral {
 public:
  explicit FakeUsersCentral(UsersKeysPort& engine, std::string user_name = "user01")
      : engine_(engine), user_name_(std::move(user_name)) {
    options.Configured = true;
    options.SecurityLevel = 0;
  }
  const COfficeOptions& GetOfficeOptions() override { return options; }
  std::string GetUserName() override { return user_name_; }
  void DebugLog(const std::string& text) override { debug_lines.push_back(text); }
  void ShowWarningDialog(int32_t kind, QWidget*) override { warnings.push_back(kind); }
  UsersKeysPort& Engine() override { return engine_; }

  COfficeOptions options;
  std::vector<std::string> debug_lines;
  std::vector<int32_t> warnings;

 private:
  UsersKeysPort& engine_;
  std::string user_name_;
};

// An in-memory settings store installed as the application's profile for its lifetime, so
// that the dialogs' placements stay out of the user's settings file.
class ScopedMemoryProfile {
 public:
  ScopedMemoryProfile() { vaulder_gui::SetApplicationProfile(&settings_); }
  ~ScopedMemoryProfile() { vaulder_gui::SetApplicationProfile(nullptr); }
  ScopedMemoryProfile(const ScopedMemoryProfile&) = delete;
  ScopedMemoryProfile& operator=(const ScopedMemoryProfile&) = delete;

 private:
  platform::InMemoryProfileSettings settings_;
};

// The users area's nested dialogs answered from a script: every call is recorded as
// "<dialog> <user>" and answered with `result` (kIdOk unless set); SignKey answers
// `transitive`, ConfirmShareGroup hands out `confirmed`. Installs itself for its lifetime.
class RecordingUsersDialogs final : public UsersDialogs {
 public:
  RecordingUsersDialogs() { SetUsersDialogs(this); }
  ~RecordingUsersDialogs() override { SetUsersDialogs(nullptr); }
  RecordingUsersDialogs(const RecordingUsersDialogs&) = delete;
  RecordingUsersDialogs& operator=(const RecordingUsersDialogs&) = delete;

  int result = kIdOk;
  bool transitive = false;
  vaulder_object_share_list confirmed;
  std::vector<std::string> calls;
  bool last_locked = false, last_view_only = false, last_check_passed = false;
  int32_t last_key_index = 0;
  // What the details dialog types into the record before answering (none: nothing).
  std::function<void(vaulder_user&)> details_edit;

  int UserDetails(vaulder_user& user, const std::string& office_name, const UsersTree*, bool locked,
                  bool view_only, QWidget*) override {
    calls.push_back("details " + user.get_username());
    // As the details dialog does: the record names the office it is made in.
    user.set_officename(office_name);
    last_locked = locked;
    last_view_only = view_only;
    if (details_edit) details_edit(user);
    return result;
  }
  int Fingerprint(UsersCentral&, vaulder_user& user, int32_t key_index, QWidget*) override {
    calls.push_back("fingerprint " + user.get_username());
    last_key_index = key_index;
    return result;
  }
  int SignKey(UsersCentral&, vaulder_user&, vaulder_user& target, QWidget*, bool& chosen) override {
    calls.push_back("sign key " + target.get_username());
    chosen = transitive;
    return result;
  }
  int ConfirmShareGroup(const vaulder_share_groups&, int32_t index, vaulder_user_info&,
                        UsersCentral&, QWidget*, vaulder_object_share_list& out) override {
    calls.push_back("confirm " + std::to_string(index));
    if (result == kIdOk) confirmed.copy_to(out);
    return result;
  }
  int Signature(UsersCentral&, const std::string& note, vaulder_user& signer,
                const vaulder_digital_signature&, bool check_passed, QWidget*) override {
    calls.push_back("signature " + signer.get_username() + ": " + note);
    last_check_passed = check_passed;
    return result;
  }
};

// The user directory's host: the session as the fields say, the user list copied from
// `directory` (none: the fetch fails), and every request to the frame recorded as a line
// ("count 3 users", "filter 401", "signatures bob", "command 32819", "menu").
class RecordingUserDirHost final : public UserDirHost {
 public:
  bool ready = true, online = true, started_online = true, started_offline = false;
  bool shutdown_pending = false, busy = false;
  const vaulder_user_info* directory = nullptr;
  std::string own_name = "user01";
  std::vector<std::string> calls;
  std::string count_text;

  bool IsSessionReady() override { return ready; }
  bool IsOnline() override { return online && !shutdown_pending; }
  bool WasStartedOnline() override { return started_online; }
  bool WasStartedOffline() override { return started_offline; }
  bool IsShutdownPending() override { return shutdown_pending; }
  bool IsCommandBusy() override { return busy; }
  bool GetUserInfo(std::unique_ptr<vaulder_user_info>& out) override;
  bool GetCurrentUser(std::unique_ptr<vaulder_user>& out) override;
  void SetStatusCountText(const std::string& text) override {
    count_text = text;
    calls.push_back("count " + text);
  }
  void SelectFilter(uint32_t filter_id) override {
    calls.push_back("filter " + std::to_string(filter_id));
  }
  void QueueKeySignatures(
      std::vector<std::unique_ptr<vaulder_user_key_signature>> signatures) override;
  void SendFrameCommand(uint32_t id) override { calls.push_back("command " + std::to_string(id)); }
  void ShowContextMenu(const QPoint&) override { calls.push_back("menu"); }
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_USERS_FIXTURES_H
