// What the own-security and key-recovery dialogs reach beyond themselves: the engine's
// passphrase, key and recovery operations (`SecurityEngine`, served over the engine port by
// `EnginePortSecurityEngine`), and the session with the two policy dialogs the users area may
// not open itself (`SecurityCentral`, which the shell implements: the read-me texts and the
// policy summary belong to the policy area). Tests stand in doubles for both.
#ifndef APP_USERS_SECURITY_SEAMS_H
#define APP_USERS_SECURITY_SEAMS_H

#include <cstdint>
#include <string>
#include <vector>

class ClearBuffer;
class COfficeOptions;
class ObfuscatedString;
class QWidget;
class vaulder_user;

namespace vaulder_app {

class EnginePort;
class UsersCentral;

// Each operation answers false when it did not run (the engine client has no ready session);
// outputs are then untouched. A true answer says the work ran, never what a check found.
class SecurityEngine {
 public:
  virtual ~SecurityEngine() = default;
  [[nodiscard]] virtual bool check_current_user_passphrase(const ObfuscatedString& typed,
                                                           bool& match) = 0;
  [[nodiscard]] virtual bool get_passphrase_history(const vaulder_user& user,
                                                    std::vector<ObfuscatedString>& passphrases,
                                                    std::vector<int64_t>& dates) = 0;
  [[nodiscard]] virtual bool set_user_passphrase(vaulder_user& user, int32_t expiry_days,
                                                 const ClearBuffer& policy_snapshot,
                                                 const ObfuscatedString& passphrase) = 0;
  [[nodiscard]] virtual bool make_user_key_set(vaulder_user& user, int32_t security_level,
                                               int32_t expiry_months) = 0;
  // Each of 0..count-1 once, in an order drawn from the engine's random source.
  [[nodiscard]] virtual bool make_pseudorandom_permutation(int32_t count,
                                                           std::vector<int>& out) = 0;
  [[nodiscard]] virtual bool get_password_reset_questions_and_answers(
      const vaulder_user& user, std::vector<ObfuscatedString>& questions,
      std::vector<ObfuscatedString>& answers) = 0;
  [[nodiscard]] virtual bool split_encryption_master_key_for_password_reset(
      vaulder_user& user, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers) = 0;
  [[nodiscard]] virtual bool update_password_reset_distribution(vaulder_user& user,
                                                                bool& changed) = 0;
  [[nodiscard]] virtual bool get_password_reset_questions(
      const vaulder_user& target, std::vector<ObfuscatedString>& questions) = 0;
  [[nodiscard]] virtual bool check_password_reset_questions_and_answers(
      const vaulder_user& target, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers, bool& correct) = 0;
  [[nodiscard]] virtual bool make_temporary_passphrase(ObfuscatedString& out) = 0;
  [[nodiscard]] virtual bool recover_user_encryption_master_key_by_password_reset(
      vaulder_user& target, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers, const ObfuscatedString& new_passphrase) = 0;
  [[nodiscard]] virtual bool enroll_in_account_recovery(
      vaulder_user& user, int32_t threshold, int32_t agent_count,
      const std::vector<std::string>& agent_names) = 0;
};

// The engine side over the engine port (not owned).
class EnginePortSecurityEngine final : public SecurityEngine {
 public:
  explicit EnginePortSecurityEngine(EnginePort& port) : port_(port) {}
  bool check_current_user_passphrase(const ObfuscatedString& typed, bool& match) override;
  bool get_passphrase_history(const vaulder_user& user, std::vector<ObfuscatedString>& passphrases,
                              std::vector<int64_t>& dates) override;
  bool set_user_passphrase(vaulder_user& user, int32_t expiry_days,
                           const ClearBuffer& policy_snapshot,
                           const ObfuscatedString& passphrase) override;
  bool make_user_key_set(vaulder_user& user, int32_t security_level,
                         int32_t expiry_months) override;
  bool make_pseudorandom_permutation(int32_t count, std::vector<int>& out) override;
  bool get_password_reset_questions_and_answers(const vaulder_user& user,
                                                std::vector<ObfuscatedString>& questions,
                                                std::vector<ObfuscatedString>& answers) override;
  bool split_encryption_master_key_for_password_reset(
      vaulder_user& user, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers) override;
  bool update_password_reset_distribution(vaulder_user& user, bool& changed) override;
  bool get_password_reset_questions(const vaulder_user& target,
                                    std::vector<ObfuscatedString>& questions) override;
  bool check_password_reset_questions_and_answers(const vaulder_user& target,
                                                  const std::vector<ObfuscatedString>& questions,
                                                  const std::vector<ObfuscatedString>& answers,
                                                  bool& correct) override;
  bool make_temporary_passphrase(ObfuscatedString& out) override;
  bool recover_user_encryption_master_key_by_password_reset(
      vaulder_user& target, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers,
      const ObfuscatedString& new_passphrase) override;
  bool enroll_in_account_recovery(vaulder_user& user, int32_t threshold, int32_t agent_count,
                                  const std::vector<std::string>& agent_names) override;

 private:
  EnginePort& port_;
};

// The session as the security dialogs see it. GUI thread only.
class SecurityCentral {
 public:
  virtual ~SecurityCentral() = default;
  // The office security policy in force.
  virtual const COfficeOptions& GetOfficeOptions() = 0;
  virtual std::string GetUserName() = 0;
  virtual std::string GetOfficeName() = 0;
  // A line for the debug pane (dropped unless debug messages are shown).
  virtual void DebugLog(const std::string& text) = 0;
  virtual SecurityEngine& Engine() = 0;
  // What the users tree, the fingerprint sheet and key signing need.
  virtual UsersCentral& Users() = 0;
  // The read-me text of `kind` (14 password, 15 password reset, 16 account recovery) as
  // `policy` has it, without a check box; its result, -2 when the popup registry closed it.
  virtual int ShowReadMe(int32_t kind, const COfficeOptions& policy, QWidget* parent) = 0;
  // The policy summary (the password rules alone when `password_only`); its result.
  virtual int ViewPolicy(const COfficeOptions& policy, const ClearBuffer* signature,
                         bool password_only, QWidget* parent) = 0;
};

}  // namespace vaulder_app

#endif  // APP_USERS_SECURITY_SEAMS_H
