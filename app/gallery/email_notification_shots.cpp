// Gallery page of the e-mail notification wizard: the recipients of an automatic notification
// (one member outside a share list) and the message page with the names shown; the window with
// Cancel that waits while an e-mail is sent, and the one that waits while the desktop's mail
// program takes a mail.
#include <QPushButton>

#include "app/backup/email_notification_wizard.h"
#include "app/gallery/app_gallery.h"
#include "app/widgets/mail_sending_dialog.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app::gallery {
namespace {

class GallerySession final : public EmailNotificationSession {
 public:
  bool AllowEmailNotification() override { return true; }
  std::string UserName() override { return "ann.smith"; }
  std::string FullName() override { return "Ann Smith"; }
  std::string EmailAddress() override { return "ann.smith@orrinvale.example"; }
  std::string OfficeName() override { return "Orrinvale Office"; }
  int32_t EmailTransport() override { return 1; }
  std::string SmtpServer() override { return "mail.orrinvale.example"; }
};

void EmailNotificationShots() {
  GallerySession session;
  vaulder_gui::ScriptedMessageBoxes boxes;
  vaulder_gui::SetMessageBoxes(&boxes);
  EMAIL_NOTIFICATION_PARAMS params;
  params.automatic = true;
  params.kind = EMAIL_NOTIFICATION_PARAMS::kDocuments;
  params.names = {"Board minutes 2027-03.doc", "Budget 2027.xlsx"};
  params.folders = {"Board/Minutes", "Finance"};
  params.AddRecipient("bob.jones", "Bob Jones", "bob.jones@orrinvale.example", true);
  params.AddRecipient("carol.white", "Carol White", "carol.white@orrinvale.example", true);
  params.AddRecipient("dan.brown", "", "dan.brown@orrinvale.example", true);
  params.AddRecipient("eve.green", "Eve Green", "", true);
  {
    CEmailNotificationWizard::SetPartialMembership(false);
    CEmailNotificationWizard wizard(nullptr, session, params);
    wizard.move(80, 80);
    wizard.show();
    Settle();
    wizard.RecipientsPage()->List()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    Settle();
    Save(GrabScreen(&wizard, 8), "email_notification_recipients.png");
    wizard.next();
    Settle();
    Save(GrabScreen(&wizard, 8), "email_notification_message.png");
    // Sending: the window over the wizard until the server has taken the message.
    CMailSendingDialog sending(
        &wizard, [] { return false; }, [] {});
    sending.show();
    Settle();
    Save(&sending, "email_sending.png");
    sending.Button(kPromptDialogCancel)->click();
    Settle();
    Save(&sending, "email_sending_cancelling.png");
    CMailSendingDialog handing_off(
        &wizard, [] { return false; }, [] {}, CMailSendingDialog::Waiting::kForMailProgram);
    handing_off.show();
    Settle();
    Save(&handing_off, "email_handing_off.png");
  }
  vaulder_gui::SetMessageBoxes(nullptr);
}

const PageRegistration kEmailNotificationPage("email_notification", &EmailNotificationShots);

}  // namespace
}  // namespace vaulder_app::gallery
