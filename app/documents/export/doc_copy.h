// "Cop&y...": documents copied within the office. Their latest versions are exported into a
// fresh folder below the session's temporary folder, which the folder import then takes in its
// copy mode: the files move into the working folder, a name a document or another file of the
// copy already has becoming "Copy of", "Copy (2) of" ..., and each becomes a new document.
// Versions not held here are downloaded first; the copy action the export queues behind the
// download (48) runs `CopyDocuments` again with the same documents, folder and target.
// GUI thread only.
#ifndef APP_DOCUMENTS_EXPORT_DOC_COPY_H
#define APP_DOCUMENTS_EXPORT_DOC_COPY_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace vaulder_app {

class CDocInterface;
class DocExport;
class DocImport;
class DocumentFilters;
class DocumentList;
class DocumentsCentral;

struct DocCopyHost {
  // The inactivity lockout is in force (unset: never).
  std::function<bool()> locked_out;
  // A new, empty folder below the session's temporary folder ("" when none could be made).
  std::function<std::string()> make_temp_folder;
};

class DocCopy {
 public:
  // None is owned; all outlive this object.
  DocCopy(CDocInterface& docs, DocumentsCentral& central, DocumentFilters& filters,
          DocumentList& list, DocExport& exporter, DocImport& import, QWidget* parent,
          DocCopyHost host)
      : docs_(docs),
        central_(central),
        filters_(filters),
        list_(list),
        exporter_(exporter),
        import_(import),
        parent_(parent),
        host_(std::move(host)) {}

  // The command: the folder selected in the focused filter tree (asking whether its
  // sub-folders count too, when it has any), else the selected rows. True when the copy
  // started or waits for downloads.
  bool OnCopy();
  // Copies `ids` (`folder_path`, may be null: the folder the copy started from, rebuilt below
  // the target; `target_folder`, may be empty: a new temporary folder). Online only, not
  // locked out, not at the end of the session; documents gone, being downloaded or uploaded,
  // or without a complete version are left out. True when an import started or the export
  // waits for downloads.
  bool CopyDocuments(const std::vector<uint64_t>& ids, const std::vector<std::string>* folder_path,
                     const std::string& target_folder);

 private:
  bool Online();

  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentFilters& filters_;
  DocumentList& list_;
  DocExport& exporter_;
  DocImport& import_;
  QWidget* parent_;
  DocCopyHost host_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_EXPORT_DOC_COPY_H
