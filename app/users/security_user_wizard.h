// CUserSecurityDlg, the first-login user security wizard: a user holding a temporary password
// chooses a new one under the office's password rules and, when the office has password reset
// enabled, five questions with secret answers. It only collects and checks; the login checks
// set the password, make the keys and enrol the answers. Pages: first, password, questions
// (only with password reset enabled), completion; the password and questions pages open their
// fields only after their read-me text was shown. Cancel on any page asks whether the user
// gives up connecting.
//
// DoUserSecurityWizard runs it: kSecurityWizardFinish with the outputs filled, -2 when the
// popup registry closed it, anything else a cancel.
#ifndef APP_USERS_SECURITY_USER_WIZARD_H
#define APP_USERS_SECURITY_USER_WIZARD_H

#include <QLabel>
#include <QPushButton>
#include <cstdint>
#include <vector>

#include "app/users/security_password_fields.h"
#include "app/users/security_qa_rows.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/secure/protected_buffer.h"
#include "gui_components/controls/bmp_property_sheet.h"
#include "gui_components/popups/registered_popup.h"

class ClearBuffer;
class COfficeOptions;
class vaulder_user;

namespace vaulder_app {

class SecurityCentral;

inline constexpr int kSecurityWizardFinish = 12325;

class CUserSecurityDlg;

// What the pages share of their sheet.
class CUserSecurityPage : public vaulder_gui::CbmpPropertyPageFixedSize {
 public:
  CUserSecurityPage(CUserSecurityDlg& sheet, uint16_t bitmap, const char* caption);
  // Runs every time the page becomes the current one.
  virtual void OnSetActive() {}

 protected:
  CUserSecurityDlg& sheet_;
};

class CUserSecurityPageFirst final : public CUserSecurityPage {
 public:
  explicit CUserSecurityPageFirst(CUserSecurityDlg& sheet);
};

class CUserSecurityPagePassword final : public CUserSecurityPage {
 public:
  explicit CUserSecurityPagePassword(CUserSecurityDlg& sheet);

  NewPasswordFields* Fields() const { return fields_; }
  QPushButton* ReadMe() const { return read_me_; }
  QPushButton* ViewPolicy() const { return view_policy_; }
  QLabel* Pointer() const { return pointer_; }
  bool read_me_done() const { return read_me_done_; }

  void OnReadMe();
  void OnSetActive() override;
  void initializePage() override;
  bool isComplete() const override;
  bool validatePage() override;  // Next

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Check();
  void Refuse(const char* text);

  NewPasswordFields* fields_;
  QPushButton* read_me_;
  QPushButton* view_policy_;
  QLabel* pointer_;
  bool initialised_ = false;
  bool read_me_done_ = false;
  bool acceptable_ = false;
};

class CUserSecurityPageQA final : public CUserSecurityPage {
 public:
  explicit CUserSecurityPageQA(CUserSecurityDlg& sheet);

  QuestionAnswerRows* Rows() const { return rows_; }
  QPushButton* ReadMe() const { return read_me_; }
  bool read_me_done() const { return read_me_done_; }

  void OnReadMe();
  void OnSetActive() override;
  void initializePage() override;
  bool isComplete() const override;
  bool validatePage() override;  // Next

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QuestionAnswerRows* rows_;
  QPushButton* read_me_;
  QLabel* pointer_;
  bool initialised_ = false;
  bool read_me_done_ = false;
};

class CUserSecurityPageWelcome final : public CUserSecurityPage {
 public:
  explicit CUserSecurityPageWelcome(CUserSecurityDlg& sheet);
  QPushButton* ViewPolicy() const { return view_policy_; }

 private:
  QPushButton* view_policy_;
};

class CUserSecurityDlg final : public vaulder_gui::CbmpPropertySheetFixedSize,
                               public vaulder_gui::RegisteredPropertySheet {
 public:
  // Everything is the caller's; `signature` may be null. `questions` and `answers` receive
  // the questions page's texts.
  CUserSecurityDlg(bool flag, vaulder_user& user, const COfficeOptions& policy,
                   const ClearBuffer* signature, SecurityCentral& central,
                   ProtectedBuffer& new_password, std::vector<ObfuscatedString>& questions,
                   std::vector<ObfuscatedString>& answers, QWidget* parent = nullptr);

  CUserSecurityPageFirst* First() const { return first_; }
  CUserSecurityPagePassword* PasswordPage() const { return password_; }
  CUserSecurityPageQA* QaPage() const { return qa_; }  // null when not shown
  CUserSecurityPageWelcome* Welcome() const { return welcome_; }
  // The caller's flag, kept as given.
  bool flag() const { return flag_; }

  vaulder_user& user() { return user_; }
  const COfficeOptions& policy() { return policy_; }
  const ClearBuffer* signature() { return signature_; }
  SecurityCentral& central() { return central_; }
  ProtectedBuffer& new_password() { return new_password_; }
  std::vector<ObfuscatedString>& questions() { return questions_; }
  std::vector<ObfuscatedString>& answers() { return answers_; }
  // The policy summary, or the note that there is none yet.
  void ShowPolicy(bool password_only, QWidget* parent);

  void accept() override;  // Finish
  void reject() override;  // Cancel asks

 protected:
  void OnInitDialog() override;

 private:
  bool flag_;
  vaulder_user& user_;
  const COfficeOptions& policy_;
  const ClearBuffer* signature_;
  SecurityCentral& central_;
  ProtectedBuffer& new_password_;
  std::vector<ObfuscatedString>& questions_;
  std::vector<ObfuscatedString>& answers_;
  CUserSecurityPageFirst* first_;
  CUserSecurityPagePassword* password_;
  CUserSecurityPageQA* qa_ = nullptr;
  CUserSecurityPageWelcome* welcome_;
};

int DoUserSecurityWizard(bool flag, vaulder_user& user, const COfficeOptions& policy,
                         const ClearBuffer* signature, SecurityCentral& central, QWidget* parent,
                         ObfuscatedString& new_password, std::vector<ObfuscatedString>& questions,
                         std::vector<ObfuscatedString>& answers);

}  // namespace vaulder_app

#endif  // APP_USERS_SECURITY_USER_WIZARD_H
