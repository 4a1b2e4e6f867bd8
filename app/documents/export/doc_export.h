// Writing the clear content of stored document versions to files of the user's choice: one
// document through the save dialog (`ExportDocument`), several into a folder
// (`ExportDocuments`) in one of three modes: export (the folder chooser or the caller's
// folder), copy and e-mail (a temporary folder the caller made). Every document is checked
// first: versions being uploaded, documents on disk for editing and versions not yet held
// locally are asked about, and a download is offered with the command as its follow-up. The
// files are written in one reconstruction run at the end, so a stop before leaves none.
//
// Folder and file names come from other members: every element goes through the working
// path's checks (refused names, links on the way, lengths) before it becomes a path, and a
// path already chosen in the call takes the "(n)" rule instead of replacing the earlier file.
// GUI thread only.
#ifndef APP_DOCUMENTS_EXPORT_DOC_EXPORT_H
#define APP_DOCUMENTS_EXPORT_DOC_EXPORT_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace vaulder_app {

class CDocInterface;
class DocDownloads;
class DocPrivateData;
class DocumentActions;
class DocumentReceipts;
class DocumentsCentral;
class WorkingFiles;
struct VersionWriteList;

enum class ExportMode { kExport, kCopy, kEmail };

// `path` made unique against `chosen` (compared without regard to case): "(n)" before the
// name's last dot, or at its end, n = 2, 3, ...
std::string UniqueExportPath(const std::string& path, const std::vector<std::string>& chosen);

class DocExport {
 public:
  // What the export shows beyond message boxes: the warning of `kind` over `parent` (it only
  // informs) and whether the session is locked out.
  struct Host {
    std::function<void(int32_t kind, QWidget* parent)> show_warning;
    std::function<bool()> locked_out;
  };

  // None is owned; all outlive this object.
  DocExport(CDocInterface& docs, DocumentsCentral& central, WorkingFiles& working,
            DocDownloads& downloads, DocPrivateData& private_data, DocumentReceipts& receipts,
            QWidget* frame, Host host)
      : docs_(docs),
        central_(central),
        working_(working),
        downloads_(downloads),
        private_data_(private_data),
        receipts_(receipts),
        frame_(frame),
        host_(std::move(host)) {}

  // True when follow-up work was queued (a download, read marks or receipts); `success` (may
  // be null) is set only when the file was written. `version_id` 0 takes the newest usable.
  bool ExportDocument(uint64_t id, uint32_t version_id, QWidget* parent, bool from_versions_page,
                      bool* success);
  // `folder_path` (may be null) names the folder chosen in the tree (at least one name);
  // `target_folder` (may be empty) the folder to write into, ending in '/'. E-mail mode needs a
  // target folder and no folder path.
  bool ExportDocuments(std::vector<uint64_t> ids, const std::vector<std::string>* folder_path,
                       const std::string& target_folder, bool* success, ExportMode mode);

 private:
  bool Online();
  bool OnlineOrOffline();
  void Status(const std::string& text);
  // The steps of ExportDocuments after the checks.
  bool OfferExportDownload(const std::vector<uint64_t>& ids,
                           const std::vector<std::string>* folder_path,
                           const std::string& target_folder, ExportMode mode, uint64_t total);
  bool ListExportFiles(const std::vector<uint64_t>& ids,
                       const std::vector<std::string>* folder_path, const std::string& target,
                       ExportMode mode, VersionWriteList& list);
  bool WriteExportFiles(const VersionWriteList& list, ExportMode mode, bool* success);
  bool MarkAndReceipt(QWidget* parent, const std::vector<uint64_t>& ids,
                      const std::vector<uint32_t>& versions);

  CDocInterface& docs_;
  DocumentsCentral& central_;
  WorkingFiles& working_;
  DocDownloads& downloads_;
  DocPrivateData& private_data_;
  DocumentReceipts& receipts_;
  QWidget* frame_;
  Host host_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_EXPORT_DOC_EXPORT_H
