/*
 * Collects recipients and a text on two wizard pages and sends the result as an ordinary e-mail.
 * DoEmailNotificationWizard asks the session's policy first, then runs the wizard modally. Next on
 * the recipients page copies the checked rows into the wizard's address and name lists and records
 * whether the choice reaches beyond a share list. The message page reads that record when it is
 * shown, builds the subject and body, and on Send passes the lists to the SMTP or the mail program
 * path. Both pages reach the session and the parameters through the wizard, which holds them by
 * reference.
 */
#include "app/backup/email_notification_wizard.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/mail/mime_message.h"
#include "app/mail/simple_mapi.h"
#include "app/mail/smtp.h"
#include "app/widgets/mail_sending_dialog.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {
namespace {

using vaulder_gui::MessageBoxes;

// The broken invariants of the wizard name this source, as its callers know it.
constexpr const char* kSource = "EmailNotification";

// Callers pass their own function name and __LINE__, so the report points at the broken check and
// not at this helper. Because it never returns, the code after a failed check can rely on the
// condition holding.
[[noreturn]] void Broken(const char* function, int line) {
  vaulder::FatalError(kSource, function, line);
}

// Written when a Next on the recipients page succeeds and read when the message page is shown. It
// belongs to no wizard instance and has no lock, so it must stay on the GUI thread.
bool partial_membership = false;

QString Caption() { return QString::fromLatin1(CEmailNotificationWizard::kCaption); }

// Returns the button pressed, so the questions below compare the result with Yes and take anything
// else as a refusal. The text is read as Latin-1, so keep the literals passed here within that
// set.
QMessageBox::StandardButton Box(QWidget* owner, const QString& title, const char* text,
                                QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
  return MessageBoxes().Show(owner, title, QString::fromLatin1(text), icon, buttons);
}

// The edits show lines ended by LF; the mail carries CR LF.
QString ForDisplay(const std::string& text) {
  return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
// Line ends are first brought down to LF and only then widened. "a\r\nb\nc" becomes "a\nb\nc" and
// then "a\r\nb\r\nc"; without the first step the existing CR LF would turn into "\r\r\n".
std::string ForMail(const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return lines.toStdString();
}

// Only the address column is edited in place.
class AddressDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // A null editor stops the edit before it starts. This is needed because a tree item's editable
  // flag covers its whole row, so user name and full name would otherwise open for editing too.
  // validatePage relies on the user name column staying as it was filled.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    if (index.column() != 0) return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }
};

constexpr int kRecipientIndexRole = Qt::UserRole;

}  // namespace

// ---- Recipients page -----------------------------------------------------------------------

EmailNotificationPageRecipients::EmailNotificationPageRecipients(CEmailNotificationWizard* wizard)
    : wizard_(wizard) {
  const EMAIL_NOTIFICATION_PARAMS& params = wizard->Params();
  auto* layout = new QVBoxLayout(this);
  if (params.automatic) {
    automatic_ = new QLabel(
        QStringLiteral("One or more of the documents you have created or checked-in has been "
                       "flagged for automatic email notification."),
        this);
    automatic_->setWordWrap(true);
    layout->addWidget(automatic_);
  }
  auto* group = new QGroupBox(QStringLiteral("Notification Recipients"), this);
  list_ = new QTreeWidget(group);
  // The object names are the control numbers as text, "1041" for the list, so a control can be
  // looked up by its number.
  list_->setObjectName(QString::number(kList));
  list_->setRootIsDecorated(false);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // An edit starts with a click on the row already selected or with the platform's edit key. The
  // button under the list is the third way, through OnEditAddress.
  list_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  // The view does not take ownership of a delegate, so the list is also made its parent and
  // deletes it.
  list_->setItemDelegate(new AddressDelegate(list_));
  list_->setHeaderLabels(
      {QStringLiteral("Email Address"), QStringLiteral("User Name"), QStringLiteral("Full Name")});
  // SizeColumns sets all three widths itself, and a stretched last section would override its
  // share.
  list_->header()->setStretchLastSection(false);
  list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  select_all_ = new QPushButton(QStringLiteral("Select All"), group);
  select_all_->setObjectName(QString::number(kSelectAll));
  select_none_ = new QPushButton(QStringLiteral("Select None"), group);
  select_none_->setObjectName(QString::number(kSelectNone));
  edit_address_ = new QPushButton(QStringLiteral("Edit Email Address"), group);
  edit_address_->setObjectName(QString::number(kEditAddress));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(select_all_);
  buttons->addWidget(select_none_);
  buttons->addStretch(1);
  buttons->addWidget(edit_address_);
  auto* group_layout = new QVBoxLayout(group);
  group_layout->addWidget(list_, 1);
  group_layout->addLayout(buttons);
  layout->addWidget(group, 1);

  {
    // The braces limit the wait cursor to the filling of the rows.
    const vaulder_gui::WaitCursor wait;
    for (size_t i = 0; i < params.recipients.size(); ++i) {
      const EMAIL_NOTIFICATION_PARAMS::RECIP& recipient = params.recipients[i];
      auto* row = new QTreeWidgetItem(list_, {QString::fromStdString(recipient.email_address),
                                              QString::fromStdString(recipient.user_name),
                                              QString::fromStdString(recipient.full_name)});
      row->setData(0, kRecipientIndexRole, static_cast<qulonglong>(i));
      // The columns have fixed shares of the width, so a long text may be cut off; the tooltip
      // shows it in full.
      for (int column = 0; column < 3; ++column) row->setToolTip(column, row->text(column));
      // The check box needs the user-checkable flag, and the in-place edit needs the editable one,
      // which AddressDelegate narrows to the first column.
      row->setFlags(row->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    }
  }
  // Rows stay in address order, edited ones too; the headers do not re-sort.
  list_->setSortingEnabled(true);
  // Turning sorting on sorts at once by the header's current column and order, so the wanted ones
  // are set explicitly here.
  list_->sortByColumn(0, Qt::AscendingOrder);
  // Enabling sorting also makes the header clickable and shows its sort arrow, so both have to be
  // switched off after that call, not before it.
  list_->header()->setSectionsClickable(false);
  list_->header()->setSortIndicatorShown(false);
  SetAllChecked(true);

  connect(select_all_, &QPushButton::clicked, this, &EmailNotificationPageRecipients::OnSelectAll);
  connect(select_none_, &QPushButton::clicked, this,
          &EmailNotificationPageRecipients::OnSelectNone);
  connect(edit_address_, &QPushButton::clicked, this,
          &EmailNotificationPageRecipients::OnEditAddress);
}

// The widths are worked out here because the list has no settled size while the constructor runs.
void EmailNotificationPageRecipients::showEvent(QShowEvent* event) {
  QWizardPage::showEvent(event);
  SizeColumns();
}

// Splits the width 5 to 2 to 3 and keeps room for a vertical scroll bar whether or not it shows.
// With 520 pixels inside the frame and a 16 pixel bar, 504 remain: 252 for the address, 100 for
// the user name (1008 / 10 rounded down) and the remaining 152 for the full name. Giving the last
// column the remainder makes the sum exact. A list too narrow to hold anything keeps its widths.
void EmailNotificationPageRecipients::SizeColumns() {
  const int width =
      list_->contentsRect().width() - list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  if (width <= 0) return;
  const int address = width * 5 / 10;
  const int user = width * 2 / 10;
  list_->setColumnWidth(0, address);
  list_->setColumnWidth(1, user);
  list_->setColumnWidth(2, width - address - user);
}

// Runs each time the page is shown, since the message page puts in a layout with Back and Finish
// that must be undone after a Back.
void EmailNotificationPageRecipients::OnSetActive() {
  wizard_->setButtonLayout({QWizard::Stretch, QWizard::NextButton, QWizard::CancelButton});
}

void EmailNotificationPageRecipients::SetAllChecked(bool checked) {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    list_->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  }
}

// Without a selected row only the focus moves. The list allows a single selection, so the first
// selected row is the only one.
void EmailNotificationPageRecipients::OnEditAddress() {
  list_->setFocus();
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  list_->editItem(selected.front(), 0);
}

// QWizard calls this on Next, and false keeps the page. Only checked rows count, so an unchecked
// row may lack an address. With rows a1 "Ann", a2 unchecked and a3 without a full name, the lists
// become {a1, a3} and {"Ann", a3}.
bool EmailNotificationPageRecipients::validatePage() {
  const EMAIL_NOTIFICATION_PARAMS& params = wizard_->Params();
  // Cleared first, as the user may come Back and press Next again; the old choice would otherwise
  // be mailed as well. A refusal halfway leaves the lists incomplete, which the next attempt
  // clears again.
  wizard_->addresses.clear();
  wizard_->names.clear();
  bool partial = false;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = list_->topLevelItem(i);
    if (row->checkState(0) != Qt::Checked) continue;
    const std::string address = row->text(0).toStdString();
    if (address.empty()) {
      Box(this, Caption(), "You must enter email addresses for all recipients.",
          QMessageBox::Warning);
      list_->setFocus();
      return false;
    }
    const std::string user_name = row->text(1).toStdString();
    // The row is matched to its parameters by user name, because the address may have been edited
    // and the sorting has moved the rows. One match outside a share list is enough to mark the
    // whole choice.
    for (const EMAIL_NOTIFICATION_PARAMS::RECIP& recipient : params.recipients) {
      if (recipient.user_name == user_name && !recipient.on_every_share_list) partial = true;
    }
    const std::string full_name = row->text(2).toStdString();
    // Both lists grow together, one entry each per checked row. The sending methods treat a
    // difference in length as a broken invariant.
    wizard_->addresses.push_back(address);
    wizard_->names.push_back(full_name.empty() ? address : full_name);
  }
  if (wizard_->addresses.empty()) {
    Box(this, Caption(), "You must check at least one recipient in order to send an email.",
        QMessageBox::Warning);
    return false;
  }
  // The question appears only for a partial choice, as the second operand is not evaluated
  // otherwise.
  if (partial &&
      Box(this, Caption(),
          "Not all of the users you have selected are members of the share list\nfor all of the "
          "selected documents.\n\nIf the list of documents is given in the body of the "
          "message,\nthere may be a potential security problem.\n(That is, some users may learn "
          "the names of documents\nthat they don't have access to.)\n\nDo you wish to continue "
          "sending the email?\n",
          QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return false;
  }
  // Reached only when the choice stands, so a refused Next leaves the earlier value. False is
  // stored as well, which clears the mark of a previous choice.
  CEmailNotificationWizard::SetPartialMembership(partial);
  return true;
}

// ---- Message page --------------------------------------------------------------------------

EmailNotificationPageMessage::EmailNotificationPageMessage(CEmailNotificationWizard* wizard)
    : wizard_(wizard) {
  sensitive_ = new QCheckBox(QStringLiteral("Display sensitive information"), this);
  sensitive_->setObjectName(QString::number(kSensitive));
  subject_ = new QLineEdit(this);
  subject_->setObjectName(QString::number(kSubject));
  body_ = new QPlainTextEdit(this);
  body_->setObjectName(QString::number(kBody));
  auto* subject_label = new QLabel(QStringLiteral("Subject:"), this);
  subject_label->setBuddy(subject_);
  auto* body_label = new QLabel(QStringLiteral("Body:"), this);
  body_label->setBuddy(body_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(sensitive_);
  layout->addWidget(subject_label);
  layout->addWidget(subject_);
  layout->addWidget(body_label);
  layout->addWidget(body_, 1);
  // Only the user's click asks; the page's own changes of the box do not.
  connect(sensitive_, &QCheckBox::clicked, this, &EmailNotificationPageMessage::OnSensitiveClicked);
}

// Replaces the subject and body outright, including the user's edits. The state of the box decides
// whether names go in, so set it before calling this.
void EmailNotificationPageMessage::Generate() {
  EmailNotificationSession& session = wizard_->Session();
  const bool sensitive = sensitive_->isChecked();
  subject_->setText(QString::fromStdString(
      CEmailNotificationWizard::GenerateSubject(wizard_->Params(), sensitive)));
  body_->setPlainText(ForDisplay(CEmailNotificationWizard::GenerateBody(
      wizard_->Params(), sensitive, session.UserName(), session.FullName(), session.OfficeName())));
}

void EmailNotificationPageMessage::OnSetActive() {
  wizard_->setButtonLayout(
      {QWizard::Stretch, QWizard::BackButton, QWizard::FinishButton, QWizard::CancelButton});
  // The flag makes this a one-time step, so the user's edits survive a Back and Next.
  if (!generated_) {
    generated_ = true;
    sensitive_->setChecked(true);
    Generate();
  }
  // A partial choice switches the box off and builds the texts again without names. At a first
  // showing this directly follows the full text generated above. If the box is already off,
  // nothing is generated and edits stay. A later choice that is not partial does not switch the
  // box on again.
  if (sensitive_->isChecked() && CEmailNotificationWizard::PartialMembership()) {
    sensitive_->setChecked(false);
    Generate();
  }
}

// The click has already switched the box when this slot runs, so Generate sees the new state.
void EmailNotificationPageMessage::OnSensitiveClicked() {
  if (Box(this, QStringLiteral("Vaulder"),
          "You will lose any changes you have made to the message if you continue.\n\nDo you "
          "wish to continue?",
          QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
    Generate();
  }
}

// QWizard calls this on Finish, and true closes the wizard as accepted. The checks and the sending
// use trimmed copies, so a subject of blanks counts as empty while the edits keep their text. An
// empty body is allowed.
bool EmailNotificationPageMessage::validatePage() {
  const QString subject = subject_->text().trimmed();
  const QString body = body_->toPlainText().trimmed();
  if (subject.isEmpty()) {
    vaulder_gui::ShowBalloonTip(subject_, QStringLiteral("Invalid Subject"),
                                QStringLiteral("You must provide a subject for the message."), this,
                                style()->standardIcon(QStyle::SP_MessageBoxWarning));
    subject_->setFocus();
    return false;
  }
  // Read at each Send, so a retry follows the option's current value. Values other than 0 and 1
  // are a broken invariant.
  const int32_t transport = wizard_->Session().EmailTransport();
  bool sent = false;
  if (transport == 1) {
    sent = SendSmtp(subject.toStdString(), ForMail(body));
  } else if (transport == 0) {
    sent = SendMapi(subject.toStdString(), ForMail(body));
  } else {
    Broken("EmailNotificationPageMessage::OnWizardFinish", __LINE__);
  }
  // A wizard the end of the session closed during the sending is over whatever came of it.
  return sent && !wizard_->GetKilled();
}

// Blocks in a modal wait until the sending ends, while the GUI thread keeps handling events.
// Returns whether the mail went; errors are shown here, so the caller only has to keep the page.
bool EmailNotificationPageMessage::SendSmtp(const std::string& subject, const std::string& body) {
  EmailNotificationSession& session = wizard_->Session();
  if (wizard_->addresses.size() != wizard_->names.size()) {
    Broken("EmailNotificationPageMessage::SendSmtp", __LINE__);
  }
  vaulder::CMIMEMessage message;
  message.SetSender(session.FullName(), session.EmailAddress());
  message.SetSubject(subject);
  message.SetBody(body);
  // One recipient per address: an address holding ';' or '<' stays one address, which the
  // address check then refuses, instead of splitting into others.
  for (const std::string& address : wizard_->addresses) {
    message.AddAddressee(address, {}, vaulder::CMailMessage::kTo);
  }
  // 25 is the standard SMTP port; the server text may carry a port of its own.
  vaulder::CSMTP smtp(session.SmtpServer(), 25);
  bool sent = false;
  bool cancelled = false;
  std::string error;
  {
    // The sending's worker talks to the server while a window with Cancel waits for it; the
    // end of a session cancels the sending too (Kill).
    vaulder::SmtpSending sending(smtp, message);
    // Points at a local object, so it must be cleared before the block ends. Kill reads it through
    // Sending() while the window below is waiting.
    sending_ = &sending;
    // Both callbacks hold a reference to the sending. The window is declared after it and so is
    // destroyed first.
    CMailSendingDialog waiting(
        this, [&sending] { return sending.Finished(); }, [&sending] { sending.Cancel(); });
    cancelled = waiting.RunModal() == kPromptDialogCancel;
    // The outcome comes from Join and not from the window, so a Cancel that came too late can
    // still count as sent. The cancelled flag only decides whether an error is shown.
    sent = sending.Join(&error);
    sending_ = nullptr;
  }
  message.Wipe();
  // A sending the user cancelled keeps the page without a word, for another try.
  if (!sent && !cancelled && !wizard_->GetKilled()) {
    MessageBoxes().Show(this, QStringLiteral("Vaulder"),
                        QStringLiteral("There was an error sending the email.\n\nError:\n") +
                            QString::fromStdString(error),
                        QMessageBox::Warning, QMessageBox::Ok);
  }
  return sent;
}

// Loads the mail interface, hands the message over and unloads it again. If loading fails, it
// returns before anything needs unloading. Unlike the SMTP path, this one passes the recipients'
// names along.
bool EmailNotificationPageMessage::SendMapi(const std::string& subject, const std::string& body) {
  if (vaulder::LoadSimpleMAPI() != vaulder::SUCCESS_SUCCESS) {
    Box(this, QStringLiteral("Vaulder"), vaulder::kMapiUnavailableText, QMessageBox::Warning);
    vaulder::WriteLogLine(
        "EmailNotificationPageMessage::OnWizardFinish - the mail program cannot be reached: "
        "xdg-email is not installed");
    return false;
  }
  if (wizard_->addresses.size() != wizard_->names.size()) {
    Broken("EmailNotificationPageMessage::SendMapi", __LINE__);
  }
  vaulder::MapiMessage message;
  message.subject = subject;
  message.note_text = body;
  for (size_t i = 0; i < wizard_->addresses.size(); ++i) {
    // Simple MAPI addresses carry their type in front: the address a1 is passed as "SMTP:a1", next
    // to the name at the same index.
    message.recips.push_back(
        {vaulder::MAPI_TO, wizard_->names[i], "SMTP:" + wizard_->addresses[i]});
  }
  // The hand-off runs on its worker while a window waits for it.
  DialogSendingWait wait(CMailSendingDialog::Waiting::kForMailProgram);
  const uint32_t result = vaulder::MAPISendMail(0, wait, message, vaulder::MAPI_LOGON_UI, 0);
  vaulder::UnloadSimpleMAPI();
  // Any result but success returns false and so keeps the page open.
  return result == vaulder::SUCCESS_SUCCESS;
}

// ---- The wizard ----------------------------------------------------------------------------

CEmailNotificationWizard::CEmailNotificationWizard(QWidget* parent,
                                                   EmailNotificationSession& session,
                                                   const EMAIL_NOTIFICATION_PARAMS& params)
    : vaulder_gui::VaulderWizard(parent),
      RegisteredPropertySheet(this),
      session_(session),
      params_(params) {
  // Checked before any page is built. GenerateSubject reads the first name, and GenerateBody reads
  // a folder for each document by the same index, so three documents with two folders would run
  // past the end. Messages need no folders.
  if (params.recipients.empty() || params.names.empty() ||
      (params.kind == EMAIL_NOTIFICATION_PARAMS::kDocuments &&
       params.names.size() != params.folders.size())) {
    Broken("CEmailNotificationWizard::CEmailNotificationWizard", __LINE__);
  }
  setWindowTitle(Caption());
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::NoBackButtonOnStartPage, true);
  setButtonText(QWizard::FinishButton, QStringLiteral("&Send"));
  setButtonText(QWizard::CancelButton, QStringLiteral("&Don't Send"));
  recipients_ = new EmailNotificationPageRecipients(this);
  message_ = new EmailNotificationPageMessage(this);
  // QWizard numbers pages in the order they are added, and Next follows those numbers, so the
  // recipients have to come first.
  addPage(recipients_);
  addPage(message_);
  resize(560, 440);
  // Connected in the constructor because the first page is entered only when the wizard is shown;
  // its button layout depends on catching that first signal.
  connect(this, &QWizard::currentIdChanged, this, &CEmailNotificationWizard::OnPageShown);
}

void CEmailNotificationWizard::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
}

// The pointer is set only while SendSmtp waits, so at other times just the base class acts.
// Cancelling first lets that wait end.
void CEmailNotificationWizard::Kill() {
  if (message_->Sending() != nullptr) message_->Sending()->Cancel();
  RegisteredPropertySheet::Kill();
}

// Qt has no call of its own for a page being shown again after Back, so the id change is passed on
// here. An id without a page yields null and matches neither.
void CEmailNotificationWizard::OnPageShown(int id) {
  QWizardPage* shown = page(id);
  if (shown == recipients_) {
    recipients_->OnSetActive();
  } else if (shown == message_) {
    message_->OnSetActive();
  }
}

bool CEmailNotificationWizard::PartialMembership() { return partial_membership; }
void CEmailNotificationWizard::SetPartialMembership(bool partial) { partial_membership = partial; }

// Only a single object is named. Sensitive with {"Plan"} gives "Vaulder Notification: Plan"; two
// names, or the box off, give the plain title. For messages the name is the message's subject.
std::string CEmailNotificationWizard::GenerateSubject(const EMAIL_NOTIFICATION_PARAMS& params,
                                                      bool sensitive) {
  if (params.kind != EMAIL_NOTIFICATION_PARAMS::kDocuments &&
      params.kind != EMAIL_NOTIFICATION_PARAMS::kMessages) {
    Broken("EmailNotificationPageMessage::GenerateSubject", __LINE__);
  }
  if (sensitive && params.names.size() == 1) return "Vaulder Notification: " + params.names[0];
  return "Vaulder Notification";
}

// The sender's names and the office appear in every body; `sensitive` governs only the list of
// objects. Lines end in CR LF as mail needs, and ForDisplay converts them for the edit.
std::string CEmailNotificationWizard::GenerateBody(const EMAIL_NOTIFICATION_PARAMS& params,
                                                   bool sensitive, const std::string& user_name,
                                                   const std::string& full_name,
                                                   const std::string& office_name) {
  std::string body = "This is a Vaulder Notification Email.\r\n\r\nFrom: " + user_name + " (" +
                     full_name + ")\r\nOffice: " + office_name + "\r\n\r\n";
  if (params.kind == EMAIL_NOTIFICATION_PARAMS::kDocuments) {
    if (!sensitive) {
      return body +
             "One or more documents, of which you are a share list member, have been changed and "
             "may require your attention.";
    }
    body +=
        "One or more of the following documents, of which you are a share list member, have "
        "been changed and may require your attention:\r\n\r\n";
    // One block per document: "Plan" in "Work" adds "Name: Plan", "Folder: Work" and an empty
    // line. The constructor's check keeps the two indexes in step for the wizard's own parameters.
    for (size_t i = 0; i < params.names.size(); ++i) {
      body += "Name: " + params.names[i] + "\r\nFolder: " + params.folders[i] + "\r\n\r\n";
    }
    return body;
  }
  // Documents have returned by now, so only messages may get past this point.
  if (params.kind != EMAIL_NOTIFICATION_PARAMS::kMessages) {
    Broken("EmailNotificationPageMessage::GenerateBody", __LINE__);
  }
  if (!sensitive) {
    return body + "You have received one or more new messages that may require your attention.";
  }
  body +=
      "You have received one or more new messages with the following subjects that may require "
      "your attention:\r\n\r\n";
  for (const std::string& subject : params.names) body += subject + "\r\n\r\n";
  return body;
}

// The policy comes before the constructor, so a forbidden notification returns 0 without the
// parameters being checked. The wizard lives on this stack frame and exec blocks, so the session
// and parameters it refers to need to last only for this call.
int DoEmailNotificationWizard(QWidget* parent, EmailNotificationSession& session,
                              const EMAIL_NOTIFICATION_PARAMS& params) {
  if (!session.AllowEmailNotification()) {
    Box(parent, QStringLiteral("Vaulder"),
        "Email Notification has been disabled for your Office.\nPlease contact your Security "
        "Officer for more information.",
        QMessageBox::Information);
    return 0;
  }
  CEmailNotificationWizard wizard(parent, session, params);
  return wizard.exec();
}

}  // namespace vaulder_app
