// RecordingPolicyServices: the policy area's services without an engine, for tests and the
// gallery. The user list and share groups are what the test hands in (none: the call fails);
// the signature viewer, the share-list picker and the warning texts are recorded and answered
// with `result` (the picker hands out `picked`); sounds go to a recording player.
#ifndef APP_TESTING_RECORDING_POLICY_SERVICES_H
#define APP_TESTING_RECORDING_POLICY_SERVICES_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/policy/policy_seams.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "platform/sound.h"

namespace vaulder_app::testing {

class RecordingSound final : public platform::Sound {
 public:
  bool PlayFile(const std::string& path) override {
    played.push_back("file " + path);
    return answer;
  }
  bool PlayData(std::string_view wav) override {
    played.push_back("data " + std::to_string(wav.size()));
    return answer;
  }
  std::string LastFailure() const override { return answer ? std::string() : failure; }
  bool answer = true;
  std::string failure = "No sound player is installed (looked for paplay and aplay).";
  std::vector<std::string> played;
};

class RecordingPolicyServices final : public PolicyServices {
 public:
  // Copies of `users` (not owned, may be null: the list cannot be read).
  const vaulder_user_info* users = nullptr;
  bool groups_readable = true;
  int result = 1;
  std::vector<std::string> picked;  // the picker's choice on OK
  std::vector<std::string> calls;
  RecordingSound sound;

  bool GetUserFullName(const std::string& user_name, std::string& out) override {
    const vaulder_user* user = users != nullptr ? users->lookup(user_name, false) : nullptr;
    if (user == nullptr) return false;
    out = user->get_full_name();
    return true;
  }
  bool GetUser(const std::string& user_name, std::unique_ptr<vaulder_user>& out) override {
    const vaulder_user* user = users != nullptr ? users->lookup(user_name, false) : nullptr;
    if (user == nullptr) return false;
    out = user->clone();
    return true;
  }
  bool GetUserInfo(std::unique_ptr<vaulder_user_info>& out) override {
    if (users == nullptr) return false;
    out = std::make_unique<vaulder_user_info>();
    for (const auto& user : users->get_users()) out->add(user->clone());
    return true;
  }
  bool GetShareGroups(std::unique_ptr<vaulder_share_groups>& out) override {
    if (!groups_readable) return false;
    out = std::make_unique<vaulder_share_groups>();
    return true;
  }
  int ShowSignature(const std::string& note, vaulder_user& signer, const vaulder_digital_signature&,
                    bool check_passed, QWidget*) override {
    calls.push_back("signature " + signer.get_username() + " " + (check_passed ? "1 " : "0 ") +
                    note);
    return result;
  }
  void OpenHelp() override { calls.push_back("help"); }
  int PickShareList(const std::string& caption, const std::string&,
                    vaulder_object_share_list& share_list, vaulder_user_info&,
                    const vaulder_share_groups&, int32_t minimum, QWidget*) override {
    std::string offered;
    int32_t position = share_list.get_first_share_position();
    while (position != -1) {
      std::string name;
      uint32_t permissions = 0;
      share_list.get_next_share(&position, &name, &permissions);
      offered += " " + name;
    }
    calls.push_back("pick " + caption + " " + std::to_string(minimum) + offered);
    if (result == 1) {
      share_list.remove_all();
      for (const std::string& name : picked) {
        share_list.set_permissions(name, vaulder_object_share_list::kReader);
      }
    }
    return result;
  }
  platform::Sound& Sound() override { return sound; }
  int ShowWarningText(int kind, const COfficeOptions&, QWidget*) override {
    calls.push_back("warning " + std::to_string(kind));
    return result;
  }
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_RECORDING_POLICY_SERVICES_H
