// Doubles of the own-security seams (app/users/security_seams.h, security_dialogs.h) for tests
// and the gallery: the recording engine port answering the passphrase, key and recovery
// operations from what the test set and recording what it was asked (never a secret), a session
// over a users-area central, and scripted nested dialogs.
#ifndef APP_TESTING_SECURITY_FIXTURES_H
#define APP_TESTING_SECURITY_FIXTURES_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/records/office_options.h"
#include "app/testing/recording_engine_port.h"
#include "app/users/security_dialogs.h"
#include "app/users/security_seams.h"
#include "app/users/users_seams.h"
#include "engine/records/user.h"
#include "engine/records/user_key_signature.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"

namespace vaulder_app::testing {

// Without a session every call answers false. The random source draws so that a permutation
// comes out as `order` when set (each draw below its range, as the permutation's rejection
// leaves it), else draws 0; the questions and answers handed out are the ones set below.
class RecordingSecurityPort final : public RecordingEnginePort {
 public:
  bool session = true;
  bool history_readable = true;
  bool stored_readable = true;
  bool answers_correct = true;
  ObfuscatedString own_password{"Correct horse 9!"};
  std::vector<std::string> history;  // earlier passwords, oldest first
  std::vector<int> order;            // the permutation to hand out (empty: reversed)
  std::vector<std::string> stored_questions, stored_answers, target_questions;
  std::string temporary_password = "Tmp-2b8Q-h7Zx";
  std::vector<std::string> calls;
  // The password last set and the texts last split (for assertions only).
  std::string set_password;
  std::vector<std::string> split_questions, split_answers;

  static std::string Clear(const ObfuscatedString& text) {
    std::string out;
    for (int32_t i = 0; i < text.GetLength(); ++i) out.push_back(text.GetAt(i));
    return out;
  }

  bool check_current_user_passphrase(const ObfuscatedString& typed, bool& match) override {
    calls.push_back("check_current_user_passphrase");
    if (!session) return false;
    match = typed.GetLength() == own_password.GetLength() &&
            ObfuscatedString::Compare(typed, own_password) == 0;
    return true;
  }
  bool get_passphrase_history(const vaulder_user&, std::vector<ObfuscatedString>& passphrases,
                              std::vector<int64_t>& dates) override {
    calls.push_back("get_passphrase_history");
    if (!session || !history_readable) return false;
    passphrases.clear();
    dates.clear();
    for (const std::string& text : history) {
      passphrases.emplace_back(text.c_str());
      dates.push_back(1700000000);
    }
    return true;
  }
  bool set_user_passphrase(vaulder_user&, int32_t expiry_days, const ClearBuffer&,
                           const ObfuscatedString& passphrase) override {
    calls.push_back("set_user_passphrase " + std::to_string(expiry_days));
    if (!session) return false;
    set_password = Clear(passphrase);
    return true;
  }
  bool make_user_key_set(vaulder_user&, int32_t level, int32_t months) override {
    calls.push_back("make_user_key_set " + std::to_string(level) + " " + std::to_string(months));
    return session;
  }
  // Four bytes a draw, little-endian, as the permutation reads them.
  bool make_pseudorandom_bytes(uint32_t length, uint8_t* buffer) override {
    if (!session) return false;
    if (draws_.empty() && !order.empty()) DrawsFor(order);
    uint32_t draw = 0;
    if (!draws_.empty()) {
      draw = draws_.front();
      draws_.erase(draws_.begin());
    }
    for (uint32_t i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(draw >> (8 * (i % 4)));
    return true;
  }
  bool get_password_reset_questions_and_answers(const vaulder_user&,
                                                std::vector<ObfuscatedString>& questions,
                                                std::vector<ObfuscatedString>& answers) override {
    calls.push_back("get_password_reset_questions_and_answers");
    if (!session || !stored_readable) return false;
    for (const std::string& text : stored_questions) questions.emplace_back(text.c_str());
    for (const std::string& text : stored_answers) answers.emplace_back(text.c_str());
    return true;
  }
  bool split_encryption_master_key_for_password_reset(
      vaulder_user&, const std::vector<ObfuscatedString>& questions,
      const std::vector<ObfuscatedString>& answers) override {
    calls.push_back("split_encryption_master_key_for_password_reset");
    if (!session) return false;
    split_questions.clear();
    split_answers.clear();
    for (const auto& text : questions) split_questions.push_back(Clear(text));
    for (const auto& text : answers) split_answers.push_back(Clear(text));
    return true;
  }
  bool update_password_reset_distribution(vaulder_user&, bool& changed) override {
    calls.push_back("update_password_reset_distribution");
    changed = true;
    return session;
  }
  bool get_password_reset_questions(const vaulder_user&,
                                    std::vector<ObfuscatedString>& questions) override {
    calls.push_back("get_password_reset_questions");
    if (!session) return false;
    for (const std::string& text : target_questions) questions.emplace_back(text.c_str());
    return true;
  }
  bool check_password_reset_questions_and_answers(const vaulder_user&,
                                                  const std::vector<ObfuscatedString>&,
                                                  const std::vector<ObfuscatedString>&,
                                                  bool& correct) override {
    calls.push_back("check_password_reset_questions_and_answers");
    correct = answers_correct;
    return session;
  }
  bool make_temporary_passphrase(ObfuscatedString& out) override {
    calls.push_back("make_temporary_passphrase");
    if (!session) return false;
    out = temporary_password.c_str();
    return true;
  }
  bool recover_user_encryption_master_key_by_password_reset(vaulder_user&,
                                                            const std::vector<ObfuscatedString>&,
                                                            const std::vector<ObfuscatedString>&,
                                                            const ObfuscatedString&) override {
    calls.push_back("recover_user_encryption_master_key_by_password_reset");
    return session;
  }
  bool enroll_in_account_recovery(vaulder_user&, int32_t threshold, int32_t agent_count,
                                  const std::vector<std::string>& agent_names) override {
    std::string call = "enroll_in_account_recovery " + std::to_string(threshold) + " " +
                       std::to_string(agent_count);
    for (const std::string& name : agent_names) call += " " + name;
    calls.push_back(call);
    return session;
  }

 private:
  // The draws that turn 0..n-1 into `target` by swapping position i (from the last down to 1)
  // with the drawn one.
  void DrawsFor(const std::vector<int>& target) {
    std::vector<int> current(target.size());
    for (size_t i = 0; i < current.size(); ++i) current[i] = static_cast<int>(i);
    for (size_t i = target.size(); i-- > 1;) {
      size_t at = 0;
      while (at < i && current[at] != target[i]) ++at;
      std::swap(current[i], current[at]);
      draws_.push_back(static_cast<uint32_t>(at));
    }
  }
  std::vector<uint32_t> draws_;
};

// The session: the policy (configured, password reset off unless a test sets it), the read-me
// and policy dialogs recorded and answered with `dialog_result`.
class FakeSecurityCentral final : public SecurityCentral {
 public:
  FakeSecurityCentral(RecordingEnginePort& engine, UsersCentral& users,
                      std::string user_name = "me")
      : engine_(engine), users_(users), user_name_(std::move(user_name)) {
    policy.Configured = true;
  }
  const COfficeOptions& GetOfficeOptions() override { return policy; }
  std::string GetUserName() override { return user_name_; }
  std::string GetOfficeName() override { return "Orrinvale Office"; }
  void DebugLog(const std::string& text) override { debug_lines.push_back(text); }
  UsersKeysPort& Engine() override { return engine_; }
  SessionPort& Session() override { return engine_; }
  UsersCentral& Users() override { return users_; }
  int ShowReadMe(int32_t kind, const COfficeOptions&, QWidget*) override {
    shown.push_back("read me " + std::to_string(kind));
    return dialog_result;
  }
  int ViewPolicy(const COfficeOptions&, const ClearBuffer*, bool password_only, QWidget*) override {
    shown.push_back(password_only ? "password policy" : "policy");
    return dialog_result;
  }

  COfficeOptions policy;
  int dialog_result = 1;
  std::vector<std::string> shown;
  std::vector<std::string> debug_lines;

 private:
  RecordingEnginePort& engine_;
  UsersCentral& users_;
  std::string user_name_;
};

// Nested dialogs answered from a script (each `result`, 1 unless set); installs itself.
class RecordingSecurityDialogs final : public SecurityDialogs {
 public:
  RecordingSecurityDialogs() { SetSecurityDialogs(this); }
  ~RecordingSecurityDialogs() override { SetSecurityDialogs(nullptr); }
  RecordingSecurityDialogs(const RecordingSecurityDialogs&) = delete;
  RecordingSecurityDialogs& operator=(const RecordingSecurityDialogs&) = delete;

  int password_check = 1;
  int enrollment = 1;
  int signing = 1;
  bool sign_one = false;  // key signing appends one signature
  std::vector<std::string> calls;

  int PasswordCheck(UsersKeysPort&, QWidget*) override {
    calls.push_back("password check");
    return password_check;
  }
  int PasswordResetEnrollment(int32_t mode, vaulder_user&, const ProtectedBuffer&, SecurityCentral&,
                              QWidget*) override {
    calls.push_back("enrollment " + std::to_string(mode));
    return enrollment;
  }
  int KeySigningOnDemand(SecurityCentral&, const vaulder_user_info&, vaulder_object_share_list&,
                         std::vector<std::unique_ptr<vaulder_user_key_signature>>& out,
                         QWidget*) override {
    calls.push_back("key signing");
    if (sign_one) out.push_back(std::make_unique<vaulder_user_key_signature>());
    return signing;
  }
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_SECURITY_FIXTURES_H
