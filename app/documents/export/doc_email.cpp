/*
 * Turns a selection of documents into a mail in the desktop's mail program. `EmailDocuments`
 * exports them in e-mail mode into a folder the host makes, collects the files found there and
 * hands the vector from `EmailArguments` to a worker while a dialog waits. The export answers in
 * two ways: a true return means a download has taken over and this run ends, while `written` tells
 * whether there is something to attach.
 */
#include "app/documents/export/doc_email.h"

#include <QMessageBox>
#include <QString>
#include <cerrno>

#include "app/documents/doc_seams.h"
#include "app/documents/export/doc_export.h"
#include "app/mail/mail_hand_off.h"
#include "app/mail/simple_mapi.h"
#include "app/records/options.h"
#include "app/widgets/mail_sending_dialog.h"
#include "engine/base/log.h"
#include "gui_components/utilities/folder_utilities.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

constexpr int32_t kEmailWarning = 13;
constexpr int32_t kSmtpTransport = 1;

void Box(QWidget* parent, const char* text, QMessageBox::Icon icon) {
  vaulder_gui::MessageBoxes().Show(parent, QStringLiteral("Vaulder"), QString::fromUtf8(text), icon,
                                   QMessageBox::Ok);
}

}  // namespace

std::vector<std::string> EmailArguments(const std::vector<std::string>& files) {
  // Each file adds two elements, so a path with spaces needs no quoting: /t/a b and /t/c give
  // xdg-email, --attach, /t/a b, --attach, /t/c.
  std::vector<std::string> argv = {"xdg-email"};
  for (const std::string& file : files) {
    argv.push_back("--attach");
    argv.push_back(file);
  }
  return argv;
}

bool EmailDocuments(QWidget* parent, DocExport& exporter, DocumentsCentral& central,
                    const std::vector<uint64_t>& ids, const DocEmailHost& host) {
  const COptions* options = central.GetUserOptions();
  // Null options skip the question. Any answer but Yes ends the run before a folder is made.
  if (options != nullptr && options->EmailTransport == kSmtpTransport &&
      vaulder_gui::MessageBoxes().Show(
          parent, QStringLiteral("Vaulder"),
          QStringLiteral("Your email transport protocol is currently set to SMTP.\nThis email "
                         "must be sent through the desktop mail program.\n\nDo you wish to "
                         "continue?"),
          QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return false;
  }
  std::vector<std::string> files;
  {
    // The block closes before the warning and the waiting dialog come up, so neither is shown
    // under this wait cursor.
    vaulder_gui::WaitCursor wait;
    const std::string folder = host.make_temp_folder ? host.make_temp_folder() : std::string();
    if (folder.empty()) {
      vaulder::WriteLogLine("CDocInterface::EmailDocuments - no temporary folder");
      return false;
    }
    bool written = false;
    // E-mail mode queues no read marks or receipts, so true here can mean nothing but a download
    // that took over.
    if (exporter.ExportDocuments(ids, nullptr, folder, &written, ExportMode::kEmail)) return true;
    if (!written) return false;
    vaulder_gui::GetDirectoryFiles(folder, true, files);
  }
  if (files.empty()) return false;
  if (host.show_warning) host.show_warning(kEmailWarning, parent);

  central.SetStatusMessage("Launching email...");
  // The hand-off runs on its worker while a window waits for it.
  DialogSendingWait wait(CMailSendingDialog::Waiting::kForMailProgram);
  const vaulder::MailHandOffResult result = vaulder::HandToMailProgram(EmailArguments(files), wait);
  // E2BIG on a start that failed means the argument list was too long for the system, which fewer
  // files can cure. Other failures get the general message and a log line.
  const int error = result.error;
  if (result.Opened()) {
    // xdg-email only opens the mail: the user sends it from the mail program.
    central.SetStatusMessage(vaulder::kEmailOpenedStatus);
  } else if (!result.started && error == E2BIG) {
    central.SetStatusMessage("Error creating email -- too many files");
    Box(parent,
        "Too many documents were selected. Please select fewer and try again.\n(This is a "
        "limitation of your email system.)",
        QMessageBox::Warning);
  } else {
    central.SetStatusMessage("Error creating email");
    Box(parent, "Error creating email.", QMessageBox::Warning);
    // An exit code of -1 in the log stands for a program that left none.
    vaulder::WriteLogLine("CDocInterface::EmailDocuments - xdg-email failed (" +
                          std::to_string(result.exit_code.value_or(-1)) + ", " +
                          std::to_string(error) + ")");
  }
  return false;
}

}  // namespace vaulder_app
