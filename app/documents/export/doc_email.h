// "E&mail...": the documents' latest versions exported into a fresh temporary folder and handed
// to the desktop's mail program as attachments (`xdg-email --attach` per file, through the
// process launcher, never a shell). The mail program reads the files after the hand-off has
// returned, so the copies stay until the session's temporary files are wiped. GUI thread only.
#ifndef APP_DOCUMENTS_EXPORT_DOC_EMAIL_H
#define APP_DOCUMENTS_EXPORT_DOC_EMAIL_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QObject;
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
// again); false otherwise, whatever the mail program did. The mail program's answer comes
// later, without holding the window: its status line and any failure box are shown then,
// unless `context` has been destroyed (`central` outlives it).
bool EmailDocuments(QWidget* parent, const QObject& context, DocExport& exporter,
                    DocumentsCentral& central, const std::vector<uint64_t>& ids,
                    const DocEmailHost& host);

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_EXPORT_DOC_EMAIL_H
