// What the users area reaches beyond itself. The area may not include the shell, so it names
// here the little it needs of the central interface and of the engine; the shell implements
// `UsersCentral` over its central interface and `EnginePortUsersEngine` (below) serves the
// engine side over the engine port. Tests stand in doubles for both.
#ifndef APP_USERS_USERS_SEAMS_H
#define APP_USERS_USERS_SEAMS_H

#include <cstdint>
#include <memory>
#include <string>

class COfficeOptions;
class QWidget;
class vaulder_key_set;
class vaulder_user;
class vaulder_user_info;
class vaulder_user_key_signature;

namespace vaulder_app {

class EnginePort;

// The engine operations of the users area. Each answers false when it did not run (the
// engine client has no open session, an unknown user); outputs are then untouched.
class UsersEngine {
 public:
  virtual ~UsersEngine() = default;
  // The logged-in user's signature (transitive: kind 2, else 1) on `target`'s current key set;
  // the signature joins `target`'s key set and `out` receives the record to send.
  [[nodiscard]] virtual bool sign_user_key_set(
      vaulder_user& target, bool transitive, std::unique_ptr<vaulder_user_key_signature>& out) = 0;
  // Trust levels and paths of every user of `users`, from the logged-in user.
  [[nodiscard]] virtual bool calculate_trust(vaulder_user_info& users) = 0;
  [[nodiscard]] virtual bool get_key_set_fingerprint(const vaulder_key_set& key_set,
                                                     std::string& hex_text,
                                                     std::string& word_text) = 0;
  // A copy of the user's record, owned by the caller.
  [[nodiscard]] virtual bool get_user(const std::string& user_name,
                                      std::unique_ptr<vaulder_user>& out) = 0;
  [[nodiscard]] virtual bool get_user_full_name(const std::string& user_name, std::string& out) = 0;
};

// The engine side over the engine port (not owned).
class EnginePortUsersEngine final : public UsersEngine {
 public:
  explicit EnginePortUsersEngine(EnginePort& port) : port_(port) {}
  bool sign_user_key_set(vaulder_user& target, bool transitive,
                         std::unique_ptr<vaulder_user_key_signature>& out) override;
  bool calculate_trust(vaulder_user_info& users) override;
  bool get_key_set_fingerprint(const vaulder_key_set& key_set, std::string& hex_text,
                               std::string& word_text) override;
  bool get_user(const std::string& user_name, std::unique_ptr<vaulder_user>& out) override;
  bool get_user_full_name(const std::string& user_name, std::string& out) override;

 private:
  EnginePort& port_;
};

// The central interface as the users area sees it. GUI thread only.
class UsersCentral {
 public:
  virtual ~UsersCentral() = default;
  // The office security policy in force.
  virtual const COfficeOptions& GetOfficeOptions() = 0;
  // The logged-in user's name.
  virtual std::string GetUserName() = 0;
  // A line for the debug pane (dropped unless debug messages are shown).
  virtual void DebugLog(const std::string& text) = 0;
  // The security warning of `kind` over `parent`, unless the user switched it off.
  virtual void ShowWarningDialog(int32_t kind, QWidget* parent) = 0;
  virtual UsersEngine& Engine() = 0;
};

}  // namespace vaulder_app

#endif  // APP_USERS_USERS_SEAMS_H
