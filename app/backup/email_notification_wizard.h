// The e-mail notification wizard: an ordinary e-mail, through the office's SMTP server or the
// user's mail program (the user option "EmailTransport"), telling chosen members that
// documents changed or that they have new messages. Two pages: the recipients (checked rows,
// addresses editable in place), then the subject and body, generated with or without the
// documents' names and folders ("Display sensitive information").
//
// The document and message areas fill EMAIL_NOTIFICATION_PARAMS; the shell runs the wizard
// over the session it serves (`EmailNotificationSession`). GUI thread only.
#ifndef APP_BACKUP_EMAIL_NOTIFICATION_WIZARD_H
#define APP_BACKUP_EMAIL_NOTIFICATION_WIZARD_H

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QWizardPage>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/email_notification_params.h"
#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

namespace vaulder {
class SmtpSending;
}

namespace vaulder_app {

// What the wizard reads of the session that runs it. GUI thread only.
class EmailNotificationSession {
 public:
  virtual ~EmailNotificationSession() = default;
  // The office's security policy in force (the default policy when none is held) allows
  // e-mail notification.
  virtual bool AllowEmailNotification() = 0;
  // The logged-in user and the office, for the sender and the body's first lines.
  virtual std::string UserName() = 0;
  virtual std::string FullName() = 0;
  virtual std::string EmailAddress() = 0;
  virtual std::string OfficeName() = 0;
  // The user's options: 1 SMTP, 0 the mail program's hand-off; the SMTP server ("host" or
  // "host:port").
  virtual int32_t EmailTransport() = 0;
  virtual std::string SmtpServer() = 0;
};

class CEmailNotificationWizard;

// The recipients: dialog 241, or 246 with the automatic-notification line.
class EmailNotificationPageRecipients final : public QWizardPage {
 public:
  enum Control : int { kList = 1041, kSelectAll = 1049, kSelectNone = 1050, kEditAddress = 1242 };

  explicit EmailNotificationPageRecipients(CEmailNotificationWizard* wizard);

  void OnSetActive();
  void OnSelectAll() { SetAllChecked(true); }
  void OnSelectNone() { SetAllChecked(false); }
  // Edits the address of the first selected row in place.
  void OnEditAddress();
  // Next: the checked rows into the wizard's address and name lists (see the .cpp).
  bool validatePage() override;

  QTreeWidget* List() const { return list_; }
  QPushButton* SelectAllButton() const { return select_all_; }
  QPushButton* SelectNoneButton() const { return select_none_; }
  QPushButton* EditAddressButton() const { return edit_address_; }
  QLabel* AutomaticText() const { return automatic_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetAllChecked(bool checked);
  void SizeColumns();

  CEmailNotificationWizard* wizard_;
  QLabel* automatic_ = nullptr;
  QTreeWidget* list_;
  QPushButton* select_all_;
  QPushButton* select_none_;
  QPushButton* edit_address_;
};

// The subject and body: dialog 242.
class EmailNotificationPageMessage final : public QWizardPage {
 public:
  enum Control : int { kSensitive = 1472, kSubject = 1439, kBody = 1173 };

  explicit EmailNotificationPageMessage(CEmailNotificationWizard* wizard);

  // Generates the texts at the first showing; afterwards hides the names when the last
  // recipient choice reached a member outside a share list.
  void OnSetActive();
  // A click on the box: asks before the edited texts are generated again.
  void OnSensitiveClicked();
  // Send: checks the subject, then sends by the chosen transport; a failure keeps the page.
  bool validatePage() override;

  QCheckBox* SensitiveBox() const { return sensitive_; }
  QLineEdit* SubjectEdit() const { return subject_; }
  QPlainTextEdit* BodyEdit() const { return body_; }
  // The SMTP sending under way (none otherwise), for the end of a session.
  vaulder::SmtpSending* Sending() const { return sending_; }

 private:
  void Generate();
  bool SendSmtp(const std::string& subject, const std::string& body);
  bool SendMapi(const std::string& subject, const std::string& body);

  CEmailNotificationWizard* wizard_;
  QCheckBox* sensitive_;
  QLineEdit* subject_;
  QPlainTextEdit* body_;
  bool generated_ = false;
  vaulder::SmtpSending* sending_ = nullptr;
};

// The wizard, a registered popup: the end of a session closes it (-2), cancelling a sending
// under way first.
class CEmailNotificationWizard final : public vaulder_gui::VaulderWizard,
                                       public vaulder_gui::RegisteredPropertySheet {
 public:
  static constexpr const char* kCaption = "Vaulder - Email Notification";

  // The parameters must name objects and recipients, and as many folders as documents (broken
  // invariants otherwise). Both outlive the wizard.
  CEmailNotificationWizard(QWidget* parent, EmailNotificationSession& session,
                           const EMAIL_NOTIFICATION_PARAMS& params);

  void Kill() override;

  EmailNotificationSession& Session() const { return session_; }
  const EMAIL_NOTIFICATION_PARAMS& Params() const { return params_; }
  EmailNotificationPageRecipients* RecipientsPage() const { return recipients_; }
  EmailNotificationPageMessage* MessagePage() const { return message_; }

  // The recipients page's choice, rebuilt at every Next: addresses and, in step, the names
  // (the full name, or the address without one).
  std::vector<std::string> addresses;
  std::vector<std::string> names;

  // The last recipient choice reached a member who is not on every share list (process-wide:
  // it outlives the wizard, as the next wizard starts from it).
  static bool PartialMembership();
  static void SetPartialMembership(bool partial);

  // The subject and body for the sensitive state `sensitive` (the box checked).
  static std::string GenerateSubject(const EMAIL_NOTIFICATION_PARAMS& params, bool sensitive);
  static std::string GenerateBody(const EMAIL_NOTIFICATION_PARAMS& params, bool sensitive,
                                  const std::string& user_name, const std::string& full_name,
                                  const std::string& office_name);

 protected:
  void OnInitDialog() override;

 private:
  void OnPageShown(int id);

  EmailNotificationSession& session_;
  const EMAIL_NOTIFICATION_PARAMS& params_;
  EmailNotificationPageRecipients* recipients_;
  EmailNotificationPageMessage* message_;
};

// Runs the wizard over `parent`: 1 when the mail went, 0 when the user chose not to send or
// the policy forbids notification (said at once, before any window), -2 when the popup
// registry closed it.
int DoEmailNotificationWizard(QWidget* parent, EmailNotificationSession& session,
                              const EMAIL_NOTIFICATION_PARAMS& params);

}  // namespace vaulder_app

#endif  // APP_BACKUP_EMAIL_NOTIFICATION_WIZARD_H
