// What the policy area reaches beyond itself. The area may include neither the shell nor the
// users area, so it names here the little it needs: the engine's user list, share groups and
// user records (`PolicyServices`), and the users area's signature viewer and share-list picker,
// which the shell opens for it. `EnginePortPolicyServices` serves the engine side over the
// engine port's users-and-keys role and leaves the two dialogs to a subclass; tests stand in
// doubles.
#ifndef APP_POLICY_POLICY_SEAMS_H
#define APP_POLICY_POLICY_SEAMS_H

#include <cstdint>
#include <memory>
#include <string>

class COfficeOptions;
class QWidget;
class vaulder_digital_signature;
class vaulder_object_share_list;
class vaulder_share_groups;
class vaulder_user;
class vaulder_user_info;

namespace platform {
class Sound;
}

namespace vaulder_app {

class UsersKeysPort;

// GUI thread only. The engine calls answer false when they did not run (no open session);
// outputs are then untouched.
class PolicyServices {
 public:
  virtual ~PolicyServices() = default;
  [[nodiscard]] virtual bool GetUserFullName(const std::string& user_name, std::string& out) = 0;
  // A copy of the user's record with its trust level from the logged-in user, for the
  // signature viewer; false when there is no such user.
  [[nodiscard]] virtual bool GetUser(const std::string& user_name,
                                     std::unique_ptr<vaulder_user>& out) = 0;
  [[nodiscard]] virtual bool GetUserInfo(std::unique_ptr<vaulder_user_info>& out) = 0;
  [[nodiscard]] virtual bool GetShareGroups(std::unique_ptr<vaulder_share_groups>& out) = 0;
  // The signature viewer (the users area's CSignatureDialog) of the policy's signature;
  // `check_passed` is the engine's check of the signed record. Returns the dialog's result.
  virtual int ShowSignature(const std::string& note, vaulder_user& signer,
                            const vaulder_digital_signature& signature, bool check_passed,
                            QWidget* parent) = 0;
  // The share-list picker (the users area's CShareListDlg); on OK `share_list` holds the
  // chosen users. Returns 1 (OK), 2 (Cancel) or -2 (closed by the popup registry).
  virtual int PickShareList(const std::string& caption, const std::string& prompt,
                            vaulder_object_share_list& share_list, vaulder_user_info& users,
                            const vaulder_share_groups& groups, int32_t minimum,
                            QWidget* parent) = 0;
  // The player of the options sheet's sound Test.
  virtual platform::Sound& Sound() = 0;
  // The warning or read-me text of `kind` as `policy` has it, without a check box (the
  // gui_components' CWarningDlgNoHide). Returns its result, -2 when the popup registry closed
  // it.
  virtual int ShowWarningText(int kind, const COfficeOptions& policy, QWidget* parent) = 0;
  // The program's help, for the Help buttons of the summary and the sheets.
  virtual void OpenHelp() = 0;
};

// The engine side over the engine port's users-and-keys role (not owned).
class EnginePortPolicyServices : public PolicyServices {
 public:
  explicit EnginePortPolicyServices(UsersKeysPort& port) : port_(port) {}
  bool GetUserFullName(const std::string& user_name, std::string& out) override;
  bool GetUser(const std::string& user_name, std::unique_ptr<vaulder_user>& out) override;
  bool GetUserInfo(std::unique_ptr<vaulder_user_info>& out) override;
  bool GetShareGroups(std::unique_ptr<vaulder_share_groups>& out) override;
  platform::Sound& Sound() override;
  int ShowWarningText(int kind, const COfficeOptions& policy, QWidget* parent) override;

 protected:
  UsersKeysPort& port_;
};

}  // namespace vaulder_app

#endif  // APP_POLICY_POLICY_SEAMS_H
