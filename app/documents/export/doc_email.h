// "E&mail...": the documents' latest versions exported into a fresh temporary folder and handed
// to the desktop's mail program as attachments (`xdg-email --attach` per file, never through a
// shell), on the hand-off's worker while a window waits (app/mail/mail_hand_off.h). The mail
// program reads the files after the hand-off has returned, so the copies stay until the
// session's temporary files are wiped. GUI thread only.
#ifndef APP_DOCUMENTS_EXPORT_DOC_EMAIL_H
#define APP_DOCUMENTS_EXPORT_DOC_EMAIL_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vaulder_app {

class DocExport;
class DocumentsCentral;

// The mail program's argument vector for the files, in order.
std::vector<std::string> EmailArguments(const std::vector<std::string>& files);

struct DocEmailHost {
  // A new, empty folder below the session's temporary folder ("" when none could be made).
  std::function<std::string()> make_temp_folder;
  // The warning of `kind` over `parent`; it only informs.
  std::function<void(int32_t kind, QWidget* parent)> show_warning;
};

// True when the export was deferred behind downloads (the queued e-mail action runs this
// again); false otherwise, whatever the mail program did.
bool EmailDocuments(QWidget* parent, DocExport& exporter, DocumentsCentral& central,
                    const std::vector<uint64_t>& ids, const DocEmailHost& host);

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_EXPORT_DOC_EMAIL_H
