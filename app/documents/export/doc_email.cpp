#include "app/documents/export/doc_email.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <cerrno>

#include "app/documents/doc_seams.h"
#include "app/documents/export/doc_export.h"
#include "app/mail/simple_mapi.h"
#include "app/records/options.h"
#include "engine/base/log.h"
#include "gui_components/utilities/folder_utilities.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/process_launcher.h"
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
  std::vector<std::string> argv = {"xdg-email"};
  for (const std::string& file : files) {
    argv.push_back("--attach");
    argv.push_back(file);
  }
  return argv;
}

bool EmailDocuments(QWidget* parent, const QObject& context, DocExport& exporter,
                    DocumentsCentral& central, const std::vector<uint64_t>& ids,
                    const DocEmailHost& host) {
  const COptions* options = central.GetUserOptions();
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
    vaulder_gui::WaitCursor wait;
    const std::string folder = host.make_temp_folder ? host.make_temp_folder() : std::string();
    if (folder.empty()) {
      vaulder::WriteLogLine("CDocInterface::EmailDocuments - no temporary folder");
      return false;
    }
    bool written = false;
    if (exporter.ExportDocuments(ids, nullptr, folder, &written, ExportMode::kEmail)) return true;
    if (!written) return false;
    vaulder_gui::GetDirectoryFiles(folder, true, files);
  }
  if (files.empty()) return false;
  if (host.show_warning) host.show_warning(kEmailWarning, parent);

  central.SetStatusMessage("Launching email...");
  // xdg-email's exit status is the answer, however long the mail program keeps it: some
  // programs take the files and let it return at once, others keep it until the mail is sent.
  const bool started = vaulder_gui::Launcher().Start(
      EmailArguments(files), std::string(), &context,
      [&central, parent = QPointer<QWidget>(parent)](int exit_status) {
        if (exit_status == 0) {
          // xdg-email only opens the mail: the user sends it from the mail program.
          central.SetStatusMessage(vaulder::kEmailOpenedStatus);
          return;
        }
        central.SetStatusMessage("Error creating email");
        Box(parent, "Error creating email.", QMessageBox::Warning);
        vaulder::WriteLogLine("CDocInterface::EmailDocuments - xdg-email failed (" +
                              std::to_string(exit_status) + ", 0)");
      });
  const int error = errno;
  if (started) return false;
  if (error == E2BIG) {
    central.SetStatusMessage("Error creating email -- too many files");
    Box(parent,
        "Too many documents were selected. Please select fewer and try again.\n(This is a "
        "limitation of your email system.)",
        QMessageBox::Warning);
  } else {
    central.SetStatusMessage("Error creating email");
    Box(parent, "Error creating email.", QMessageBox::Warning);
    vaulder::WriteLogLine("CDocInterface::EmailDocuments - xdg-email failed (-1, " +
                          std::to_string(error) + ")");
  }
  return false;
}

}  // namespace vaulder_app
