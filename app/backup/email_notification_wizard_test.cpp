// The e-mail notification wizard offscreen: the policy's refusal before any window, the
// subjects and bodies as golden texts, the recipients page's rules (no recipient, an empty
// address, the address edited in place, the partial-membership question), the sensitive box,
// the subject balloon, sending through a real SMTP sink and through a recording `xdg-email`,
// and the end of a session while the wizard is open.
#include "app/backup/email_notification_wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "app/mail/smtp.h"
#include "app/mail/testing/recording_xdg_email.h"
#include "app/mail/testing/smtp_sink.h"
#include "app/testing/sending_window_canceller.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/testing/balloon_probe.h"
#include "gui_components/testing/qt_test_printers.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// Answers the wizard's questions about the signed-in user from constants and three public fields.
// The tests set the fields before a wizard is opened. The names and the address stay constant
// because the golden bodies and the expected From header are spelled out from them.
class FakeSession final : public EmailNotificationSession {
 public:
  bool AllowEmailNotification() override { return allow; }
  std::string UserName() override { return "amy"; }
  std::string FullName() override { return "Amy Officer"; }
  std::string EmailAddress() override { return "amy@example.com"; }
  std::string OfficeName() override { return "Orrinvale Office"; }
  int32_t EmailTransport() override { return transport; }
  std::string SmtpServer() override { return server; }

  bool allow = true;
  // With 1 the tests see the message go to the SMTP server, with 0 to the desktop mail program.
  int32_t transport = 1;
  // Host and port in one string; the tests that really send put the sink's port here.
  std::string server = "127.0.0.1:1";
};

// The recipients are added as carol, bob, dan, which is not address order, so the sorting of the
// page can be seen. dan has no full name, which brings out the fallback to the address. Names and
// folders belong together by index: Budget.xls lies in Finance. The last argument of AddRecipient
// says that the recipient is on every share list.
EMAIL_NOTIFICATION_PARAMS TwoDocuments() {
  EMAIL_NOTIFICATION_PARAMS params;
  params.kind = EMAIL_NOTIFICATION_PARAMS::kDocuments;
  // The escapes are the UTF-8 bytes of two accented letters. Each escape ends before a character
  // that is no hexadecimal digit, so the literal needs no splitting.
  params.names = {"Plan \xc3\xa9t\xc3\xa9.doc", "Budget.xls"};
  params.folders = {"Projects/2026", "Finance"};
  params.AddRecipient("carol", "Carol Third", "carol@example.com", true);
  params.AddRecipient("bob", "Bob Second", "bob@example.com", true);
  params.AddRecipient("dan", "", "dan@example.com", true);
  return params;
}

// The part that the golden bodies have in common, with the same user, full name and office that
// the loop below passes to GenerateBody. Lines end in CRLF here, while the edit control and the
// received mail give plain line feeds.
const char* const kHead =
    "This is a Vaulder Notification Email.\r\n\r\nFrom: amy (Amy Officer)\r\n"
    "Office: Orrinvale Office\r\n\r\n";

// A name gets into the subject only when there is exactly one and the sensitive names may be
// shown: Minutes.doc alone gives "Vaulder Notification: Minutes.doc", while two documents, or one
// that is hidden, give the bare subject.
TEST(EmailNotificationTextsTest, SubjectsAndBodies) {
  EMAIL_NOTIFICATION_PARAMS one;
  one.kind = EMAIL_NOTIFICATION_PARAMS::kDocuments;
  one.names = {"Minutes.doc"};
  one.folders = {"Board"};
  EMAIL_NOTIFICATION_PARAMS two = TwoDocuments();
  EMAIL_NOTIFICATION_PARAMS messages;
  messages.kind = EMAIL_NOTIFICATION_PARAMS::kMessages;
  messages.names = {"Lunch?", "Re: Budget"};
  // Shared by the rows with one and with two documents, so the hidden text does not even tell how
  // many there are.
  const std::string docs_hidden =
      "One or more documents, of which you are a share list member, have been changed and may "
      "require your attention.";
  // Each row points to one of the parameter sets above, which therefore have to outlive the table.
  // The last field is what follows kHead in the body.
  const struct {
    const EMAIL_NOTIFICATION_PARAMS* params;
    bool sensitive;
    std::string subject;
    std::string rest;
  } rows[] = {
      {&one, true, "Vaulder Notification: Minutes.doc",
       "One or more of the following documents, of which you are a share list member, have been "
       "changed and may require your attention:\r\n\r\nName: Minutes.doc\r\nFolder: "
       "Board\r\n\r\n"},
      {&one, false, "Vaulder Notification", docs_hidden},
      {&two, true, "Vaulder Notification",
       "One or more of the following documents, of which you are a share list member, have been "
       "changed and may require your attention:\r\n\r\nName: Plan \xc3\xa9t\xc3\xa9.doc\r\n"
       "Folder: Projects/2026\r\n\r\nName: Budget.xls\r\nFolder: Finance\r\n\r\n"},
      {&two, false, "Vaulder Notification", docs_hidden},
      {&messages, true, "Vaulder Notification",
       "You have received one or more new messages with the following subjects that may require "
       "your attention:\r\n\r\nLunch?\r\n\r\nRe: Budget\r\n\r\n"},
      {&messages, false, "Vaulder Notification",
       "You have received one or more new messages that may require your attention."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.subject + (row.sensitive ? " sensitive" : " hidden"));
    EXPECT_EQ(CEmailNotificationWizard::GenerateSubject(*row.params, row.sensitive), row.subject);
    EXPECT_EQ(CEmailNotificationWizard::GenerateBody(*row.params, row.sensitive, "amy",
                                                     "Amy Officer", "Orrinvale Office"),
              kHead + row.rest);
  }
}

// Installs scripted message boxes and a popup registry for the length of one test and owns the
// wizard under test. A test either drives a wizard made by Open step by step, or calls
// DoEmailNotificationWizard, which creates its own and returns once that has ended.
class EmailNotificationWizardTest : public ::testing::Test {
 protected:
  EmailNotificationWizardTest() {
    vaulder_gui::SetMessageBoxes(&boxes_);
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    // The flag is static and outlives a wizard, so a test that left it set would otherwise change
    // the starting state of the next one.
    CEmailNotificationWizard::SetPartialMembership(false);
  }
  // The order matters: the wizard goes while the boxes and the registry are still installed, then
  // any balloon, and the global pointers are cleared last, since the members they point to are
  // destroyed right after this body.
  ~EmailNotificationWizardTest() override {
    wizard_.reset();
    vaulder_gui::CloseBalloons();
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // Keeps a copy of the parameters in the fixture, so a temporary such as TwoDocuments() may be
  // passed and the wizard still has an object that lives longer than itself. The window is shown
  // without a modal loop, which leaves the test in control after the call.
  CEmailNotificationWizard& Open(const EMAIL_NOTIFICATION_PARAMS& params) {
    params_ = params;
    wizard_ = std::make_unique<CEmailNotificationWizard>(nullptr, session_, params_);
    wizard_->show();
    QApplication::setActiveWindow(wizard_.get());
    // Runs the pending show and layout events, so that the first check meets a laid-out window.
    QCoreApplication::processEvents();
    return *wizard_;
  }
  // The click is delivered before this returns, and with it whatever the button's handler does. An
  // answer for a message box must therefore be scripted before the call.
  void Click(QWizard::WizardButton which) {
    QTest::mouseClick(wizard_->button(which), Qt::LeftButton);
  }
  QTreeWidget* List() { return wizard_->RecipientsPage()->List(); }
  // Top to bottom as displayed, so comparing a column checks the sort order together with the
  // texts.
  QStringList Column(int column) {
    QStringList texts;
    for (int i = 0; i < List()->topLevelItemCount(); ++i) {
      texts << List()->topLevelItem(i)->text(column);
    }
    return texts;
  }
  // Finds a row by the exact text of its address column, or answers null. The callers use the
  // result at once, so the address must be the one shown at that moment: after dan's address is
  // cleared, his row is found as "".
  QTreeWidgetItem* Row(const QString& address) {
    const QList<QTreeWidgetItem*> found = List()->findItems(address, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.front();
  }
  // Boxes add up over the whole test, so later steps look at the last one or at the count.
  std::vector<QString> BoxTexts() const {
    std::vector<QString> texts;
    for (const auto& shown : boxes_.shown()) texts.push_back(shown.text);
    return texts;
  }

  // The session and the parameters are declared before the wizard, so they would outlive it even
  // without the reset in the destructor.
  FakeSession session_;
  EMAIL_NOTIFICATION_PARAMS params_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  vaulder_gui::PopupRegistry registry_;
  std::unique_ptr<CEmailNotificationWizard> wizard_;
};

TEST_F(EmailNotificationWizardTest, APolicyWithoutNotificationRefusesBeforeAnyWindow) {
  session_.allow = false;
  const EMAIL_NOTIFICATION_PARAMS params = TwoDocuments();
  // Don't Send answers 0 as well; the box and the absence of a window are what identify the
  // refusal.
  EXPECT_EQ(DoEmailNotificationWizard(nullptr, session_, params), 0);
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text,
            "Email Notification has been disabled for your Office.\nPlease contact your Security "
            "Officer for more information.");
  EXPECT_EQ(boxes_.shown()[0].icon, QMessageBox::Information);
  // The function hands out no pointer to its wizard, so a window left behind can only be found
  // among the application's top-level widgets.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    EXPECT_EQ(dynamic_cast<CEmailNotificationWizard*>(widget), nullptr);
  }
}

// One wizard goes through all the steps, so each step starts from the check marks and addresses
// that the previous one left.
TEST_F(EmailNotificationWizardTest, TheRecipientsPageListsEveryoneCheckedByAddress) {
  CEmailNotificationWizard& wizard = Open(TwoDocuments());
  EXPECT_EQ(wizard.windowTitle(), "Vaulder - Email Notification");
  EXPECT_EQ(wizard.buttonText(QWizard::FinishButton), "&Send");
  EXPECT_EQ(wizard.buttonText(QWizard::CancelButton), "&Don't Send");
  EXPECT_EQ(wizard.currentPage(), wizard.RecipientsPage());
  // The explanation exists only for an automatic notification, which these parameters do not ask
  // for.
  EXPECT_EQ(wizard.RecipientsPage()->AutomaticText(), nullptr);
  // Added as carol, bob, dan but listed by address; the two other columns show that each row moved
  // as a whole.
  EXPECT_EQ(Column(0), (QStringList{"bob@example.com", "carol@example.com", "dan@example.com"}));
  EXPECT_EQ(Column(1), (QStringList{"bob", "carol", "dan"}));
  EXPECT_EQ(Column(2), (QStringList{"Bob Second", "Carol Third", ""}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(List()->topLevelItem(i)->checkState(0), Qt::Checked);
  // The columns share the width 5:2:3.
  EXPECT_GT(List()->columnWidth(0), List()->columnWidth(2));
  EXPECT_GT(List()->columnWidth(2), List()->columnWidth(1));

  // Nobody checked: the page stays with its message.
  wizard.RecipientsPage()->SelectNoneButton()->click();
  Click(QWizard::NextButton);
  EXPECT_EQ(wizard.currentPage(), wizard.RecipientsPage());
  // Comparing the whole list also proves that the click raised a single box.
  EXPECT_EQ(BoxTexts(), std::vector<QString>{
                            "You must check at least one recipient in order to send an email."});
  EXPECT_EQ(boxes_.shown()[0].title, "Vaulder - Email Notification");

  // An empty address among the checked rows.
  wizard.RecipientsPage()->SelectAllButton()->click();
  // Written straight into the item, past the editor. The row stays checked, so Next has to deal
  // with a chosen recipient without an address.
  Row("dan@example.com")->setText(0, "");
  Click(QWizard::NextButton);
  EXPECT_EQ(wizard.currentPage(), wizard.RecipientsPage());
  EXPECT_EQ(boxes_.shown().back().text, "You must enter email addresses for all recipients.");

  // Unchecked, that row is left out; the names list takes the address for an empty full name.
  Row("")->setText(0, "dan@example.org");
  Row("bob@example.com")->setCheckState(0, Qt::Unchecked);
  Click(QWizard::NextButton);
  EXPECT_EQ(wizard.currentPage(), wizard.MessagePage());
  // The two lists run in parallel: entry i of the names belongs to entry i of the addresses. bob
  // is missing from both, and dan's new address appears in both.
  EXPECT_EQ(wizard.addresses, (std::vector<std::string>{"carol@example.com", "dan@example.org"}));
  EXPECT_EQ(wizard.names, (std::vector<std::string>{"Carol Third", "dan@example.org"}));
  // Back and Next rebuild the lists.
  Click(QWizard::BackButton);
  Row("bob@example.com")->setCheckState(0, Qt::Checked);
  Click(QWizard::NextButton);
  // Appending to the lists of the first Next would give 2 + 3 = 5 entries.
  EXPECT_EQ(wizard.addresses.size(), 3u);
}

TEST_F(EmailNotificationWizardTest, EditEmailAddressEditsTheSelectedRowInPlace) {
  EMAIL_NOTIFICATION_PARAMS params = TwoDocuments();
  params.automatic = true;
  CEmailNotificationWizard& wizard = Open(params);
  ASSERT_NE(wizard.RecipientsPage()->AutomaticText(), nullptr);
  EXPECT_EQ(wizard.RecipientsPage()->AutomaticText()->text(),
            "One or more of the documents you have created or checked-in has been flagged for "
            "automatic email notification.");
  // The button acts on the current row, so one has to be selected first.
  List()->setCurrentItem(Row("carol@example.com"));
  wizard.RecipientsPage()->EditAddressButton()->click();
  // The line edit exists only while a row is being edited, as a descendant of the list. That is
  // why the second edit below looks it up again instead of using this pointer.
  auto* editor = List()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // With the old address selected, the typed text replaces it instead of being added to it.
  editor->selectAll();
  QTest::keyClicks(editor, "aaron@example.com");
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the delegate commits the edit by a queued call
  // The edited row keeps its user and moves to its place by address.
  EXPECT_EQ(Column(0), (QStringList{"aaron@example.com", "bob@example.com", "dan@example.com"}));
  // carol now comes first because aaron sorts before bob; her user name travelled with the edited
  // address.
  EXPECT_EQ(Column(1), (QStringList{"carol", "bob", "dan"}));
  // An edit that is cancelled changes nothing.
  List()->setCurrentItem(Row("bob@example.com"));
  wizard.RecipientsPage()->EditAddressButton()->click();
  editor = List()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "zzz");
  QTest::keyClick(editor, Qt::Key_Escape);
  // Runs queued calls here too, so an edit that was committed in spite of Escape would show in the
  // next check.
  QCoreApplication::processEvents();
  EXPECT_EQ(Column(0), (QStringList{"aaron@example.com", "bob@example.com", "dan@example.com"}));
}

TEST_F(EmailNotificationWizardTest, AMemberOutsideAShareListIsAskedAboutAndHidesTheNames) {
  EMAIL_NOTIFICATION_PARAMS params = TwoDocuments();
  // Recipients keep the order in which they were added, so bob has index 1 here although the page
  // lists him first.
  params.recipients[1].on_every_share_list = false;  // bob
  CEmailNotificationWizard& wizard = Open(params);
  // The answer is consumed inside the click that follows. No keeps the user on the recipients page
  // and leaves the flag unset.
  boxes_.SetNextAnswer(QMessageBox::No);
  Click(QWizard::NextButton);
  EXPECT_EQ(wizard.currentPage(), wizard.RecipientsPage());
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_TRUE(boxes_.shown()[0].text.startsWith(
      "Not all of the users you have selected are members of the share list\nfor all of the "
      "selected documents."));
  EXPECT_FALSE(CEmailNotificationWizard::PartialMembership());

  boxes_.SetNextAnswer(QMessageBox::Yes);
  Click(QWizard::NextButton);
  ASSERT_EQ(wizard.currentPage(), wizard.MessagePage());
  EXPECT_TRUE(CEmailNotificationWizard::PartialMembership());
  EmailNotificationPageMessage* page = wizard.MessagePage();
  // Yes leads on, but with the names hidden. The body is the telling check: with two documents the
  // subject is the bare one in either case.
  EXPECT_FALSE(page->SensitiveBox()->isChecked());
  EXPECT_EQ(page->SubjectEdit()->text(), "Vaulder Notification");
  EXPECT_FALSE(page->BodyEdit()->toPlainText().contains("Budget.xls"));

  // Without bob the choice is whole again: the box stays as the user left it.
  Click(QWizard::BackButton);
  Row("bob@example.com")->setCheckState(0, Qt::Unchecked);
  Click(QWizard::NextButton);
  // Next works the flag out anew from the rows checked now, so leaving out bob clears it. The
  // sensitive box does not follow it back.
  EXPECT_FALSE(CEmailNotificationWizard::PartialMembership());
  EXPECT_FALSE(page->SensitiveBox()->isChecked());
}

TEST_F(EmailNotificationWizardTest, TheSensitiveBoxAsksBeforeTheTextsAreMadeAgain) {
  EMAIL_NOTIFICATION_PARAMS params = TwoDocuments();
  // With a single document the name stands in the subject as well as in the body, so both texts
  // change when the box does.
  params.names = {"Plan.doc"};
  params.folders = {"Projects"};
  CEmailNotificationWizard& wizard = Open(params);
  Click(QWizard::NextButton);
  EmailNotificationPageMessage* page = wizard.MessagePage();
  ASSERT_EQ(wizard.currentPage(), page);
  EXPECT_TRUE(page->SensitiveBox()->isChecked());
  EXPECT_EQ(page->SubjectEdit()->text(), "Vaulder Notification: Plan.doc");
  // The same text as GenerateBody makes, except that the edit control returns line feeds in place
  // of CRLF.
  EXPECT_EQ(page->BodyEdit()->toPlainText().toStdString(),
            "This is a Vaulder Notification Email.\n\nFrom: amy (Amy Officer)\nOffice: Orrinvale "
            "Office\n\nOne or more of the following documents, of which you are a share list "
            "member, have been changed and may require your attention:\n\nName: Plan.doc\nFolder: "
            "Projects\n\n");
  // A text of the user's own shows whether the answer kept the message or had it made again.
  page->SubjectEdit()->setText("Edited");
  boxes_.SetNextAnswer(QMessageBox::No);
  // This click has already unchecked the box, and No only keeps the texts. The following click
  // therefore checks it and, after Yes, brings the document name back.
  page->SensitiveBox()->click();
  EXPECT_EQ(boxes_.shown().back().text,
            "You will lose any changes you have made to the message if you continue.\n\nDo you "
            "wish to continue?");
  EXPECT_EQ(boxes_.shown().back().title, "Vaulder");
  EXPECT_EQ(page->SubjectEdit()->text(), "Edited");
  boxes_.SetNextAnswer(QMessageBox::Yes);
  page->SensitiveBox()->click();  // checked again
  EXPECT_EQ(page->SubjectEdit()->text(), "Vaulder Notification: Plan.doc");
  boxes_.SetNextAnswer(QMessageBox::Yes);
  page->SensitiveBox()->click();  // unchecked
  EXPECT_EQ(page->SubjectEdit()->text(), "Vaulder Notification");
  EXPECT_FALSE(page->BodyEdit()->toPlainText().contains("Plan.doc"));

  // A subject of blanks only is refused with the balloon; nothing is sent.
  page->SubjectEdit()->setText("   ");
  Click(QWizard::FinishButton);
  EXPECT_EQ(wizard.currentPage(), page);
  // This refusal does not go through the message boxes, so the scripted ones would not show it;
  // the balloon has to be fetched by itself.
  vaulder_gui::CBalloonHelp* balloon = vaulder_gui::ShownBalloon();
  ASSERT_NE(balloon, nullptr);
  EXPECT_EQ(balloon->windowTitle(), "Invalid Subject");
  EXPECT_EQ(balloon->Message(), "You must provide a subject for the message.");
  EXPECT_TRUE(wizard.isVisible());
}

TEST_F(EmailNotificationWizardTest, SendDeliversThroughTheSmtpServer) {
  vaulder::mail_test::SmtpSink sink;
  ASSERT_TRUE(sink.Start()) << "the SMTP sink (python3-aiosmtpd) did not start";
  // The port is known only once the sink has started, so the address is put together here and set
  // before the wizard opens.
  session_.server = "127.0.0.1:" + std::to_string(sink.port());
  EMAIL_NOTIFICATION_PARAMS params = TwoDocuments();
  // One accented name gets into the subject and the body alike, so both ways of encoding it for
  // the mail are exercised.
  params.names = {"Plan \xc3\xa9t\xc3\xa9.doc"};
  params.folders = {"Projects/2026"};
  CEmailNotificationWizard& wizard = Open(params);

  // The server refuses the greeting: the error is shown and the page stays for another try.
  sink.Script("greeting 421\n");
  Click(QWizard::NextButton);
  Click(QWizard::FinishButton);
  EXPECT_EQ(wizard.currentPage(), wizard.MessagePage());
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text,
            "There was an error sending the email.\n\nError:\nServer didn't respond.");
  // A wizard left disabled after the failure would swallow the second click on Send.
  EXPECT_TRUE(wizard.isEnabled());

  // Ends the refusal at the sink; the wizard itself is neither reopened nor changed before the
  // second try.
  sink.Script("");
  Click(QWizard::FinishButton);
  EXPECT_FALSE(wizard.isVisible());
  EXPECT_EQ(wizard.result(), 1);
  const auto received = sink.Messages();
  // Exactly one message: the refused attempt delivered nothing, and the second did not send twice.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].envelope_from, "amy@example.com");
  // The envelope follows the address order of the page, not the order in which the recipients were
  // added.
  EXPECT_EQ(received[0].envelope_to,
            (std::vector<std::string>{"bob@example.com", "carol@example.com", "dan@example.com"}));
  EXPECT_EQ(received[0].Header("From"), std::vector<std::string>{"Amy Officer <amy@example.com>"});
  EXPECT_EQ(received[0].Header("Subject"),
            std::vector<std::string>{"Vaulder Notification: Plan \xc3\xa9t\xc3\xa9.doc"});
  ASSERT_EQ(received[0].texts.size(), 1u);
  EXPECT_EQ(received[0].texts[0].second,
            // The text part is wrapped at 76 characters.
            "This is a Vaulder Notification Email.\n\nFrom: amy (Amy Officer)\nOffice: Orrinvale "
            "Office\n\nOne or more of the following documents, of which you are a share list\n"
            "member, have been changed and may require your attention:\n\nName: Plan "
            "\xc3\xa9t\xc3\xa9.doc\nFolder: Projects/2026");
}

// While a server that drips its replies holds the sending, a window with Cancel waits for it
// and the program goes on answering; Cancel ends the sending, and the page stays, without an
// error box, for another try.
TEST_F(EmailNotificationWizardTest, ASendingWaitsInAWindowWithCancel) {
  vaulder::mail_test::SmtpSink sink;
  ASSERT_TRUE(sink.Start()) << "the SMTP sink (python3-aiosmtpd) did not start";
  sink.Script("drip 100\n");  // the greeting alone takes over 3 s
  session_.server = "127.0.0.1:" + std::to_string(sink.port());
  CEmailNotificationWizard& wizard = Open(TwoDocuments());
  Click(QWizard::NextButton);

  // Bounded: a sending that keeps no window answering is cancelled after 2 s.
  vaulder_app::testing::SendingWindowCanceller canceller(20, [&wizard] {
    // Sending() is null while no sending is under way, and the callback may find it so.
    if (wizard.MessagePage()->Sending() != nullptr) wizard.MessagePage()->Sending()->Cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  // The click returns only when the sending has ended, so the canceller must be set up beforehand
  // and do its work from inside this call.
  Click(QWizard::FinishButton);
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_GE(canceller.TicksSeen(), 20) << "the window with Cancel while the program answered";
  EXPECT_EQ(canceller.Title(), "Vaulder - Sending Email");
  // The greeting alone would take longer than this, so a shorter time proves that Cancel ended the
  // sending and not the server.
  EXPECT_LT(spent, std::chrono::seconds(3));
  EXPECT_EQ(wizard.currentPage(), wizard.MessagePage());
  EXPECT_TRUE(wizard.isVisible());
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(EmailNotificationWizardTest, TheMailProgramGetsTheMessageOrTheUserIsTold) {
  session_.transport = 0;
  EMAIL_NOTIFICATION_PARAMS params = TwoDocuments();
  params.kind = EMAIL_NOTIFICATION_PARAMS::kMessages;
  // A single message, so its subject line is carried into that of the mail, where the question
  // mark has to be escaped.
  params.names = {"Lunch?"};
  params.folders.clear();
  CEmailNotificationWizard& wizard = Open(params);
  Click(QWizard::NextButton);
  {
    // Lives for one click only. It must be gone before the recording tool below takes its place.
    const vaulder::mail_test::NoXdgEmail none;
    Click(QWizard::FinishButton);
  }
  EXPECT_EQ(wizard.currentPage(), wizard.MessagePage());
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text,
            "No desktop mail program can be started (xdg-email, from the xdg-utils package, was "
            "not found).\n\nThis email cannot be sent through the desktop mail program.");

  vaulder::mail_test::RecordingXdgEmail tool;
  tool.ExitWith(1);  // the hand-off failed: no message, the page stays
  Click(QWizard::FinishButton);
  EXPECT_EQ(wizard.currentPage(), wizard.MessagePage());
  // Still the one box about the missing program: a hand-off that fails adds none of its own.
  EXPECT_EQ(boxes_.shown().size(), 1u);
  tool.ExitWith(0);
  Click(QWizard::FinishButton);
  EXPECT_EQ(wizard.result(), 1);
  const std::vector<std::string> record = tool.Record();
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[0], "1");
  // A search from the end limited to position 0 can match only there, so this tests a prefix, and
  // the rest of the body is left open. Within an address "@" becomes %40 and "." becomes %2e,
  // while the commas between addresses stay as they are.
  EXPECT_EQ(record[1].rfind("mailto:bob%40example%2ecom,carol%40example%2ecom,dan%40example%2ecom"
                            "?subject=Vaulder%20Notification%3a%20Lunch%3f&body=This%20is",
                            0),
            0u)
      << record[1];
  // A recipient without a full name goes by the address.
  EXPECT_EQ(wizard.names,
            (std::vector<std::string>{"Bob Second", "Carol Third", "dan@example.com"}));
}

TEST_F(EmailNotificationWizardTest, TheEndOfTheSessionClosesTheWizard) {
  const EMAIL_NOTIFICATION_PARAMS params = TwoDocuments();
  // The timer cannot fire before an event loop runs, and that happens inside the blocking call
  // below, so the popups are killed while the wizard is open.
  QTimer::singleShot(0, [this] { registry_.KillAllPopups(); });
  // A value of its own, so the caller can tell the end of the session from the 0 of Don't Send.
  EXPECT_EQ(DoEmailNotificationWizard(nullptr, session_, params), -2);
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(EmailNotificationWizardTest, DontSendAnswersZero) {
  const EMAIL_NOTIFICATION_PARAMS params = TwoDocuments();
  QTimer::singleShot(0, [] {
    // The wizard is created inside the blocking call, so the timer has to find it among the
    // top-level widgets. reject() is what the Cancel button of a QWizard triggers, labelled Don't
    // Send here.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* wizard = dynamic_cast<CEmailNotificationWizard*>(widget)) wizard->reject();
    }
  });
  EXPECT_EQ(DoEmailNotificationWizard(nullptr, session_, params), 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
