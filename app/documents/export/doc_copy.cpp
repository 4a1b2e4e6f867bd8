/*
 * Copies documents by exporting them as files into a folder and importing that folder again.
 * OnCopy works out the ids from the selected folder or rows, and CopyDocuments filters them,
 * settles the target folder, exports and then imports. The import runs only when the export has
 * returned false and reported files as written.
 */
#include "app/documents/export/doc_copy.h"

#include <QMessageBox>
#include <QString>

#include "app/documents/create/doc_import.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_seams.h"
#include "app/documents/doc_targets.h"
#include "app/documents/export/doc_export.h"
#include "engine/base/log.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

// A host without the lock-out callback counts as not locked out.
bool DocCopy::Online() {
  return docs_.IsSessionReady(true) && !(host_.locked_out && host_.locked_out());
}

bool DocCopy::OnCopy() {
  std::vector<std::string> folder;
  std::vector<int64_t> ids;
  if (docs_.IsFolderTarget(true)) {
    const uint32_t filter = docs_.GetCurrentFilter();
    // A folder the tree no longer holds has nothing to copy.
    if (!GetFolderPath(filters_, filter, folder)) return false;
    bool recursive = false;
    if (HasSubFolders(filters_, filter)) {
      const QMessageBox::StandardButton answer = vaulder_gui::MessageBoxes().Show(
          parent_, QStringLiteral("Vaulder"),
          QStringLiteral("Do you wish to copy all sub-folders as well?"), QMessageBox::Question,
          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      // The connection is read after the box closes, since it may have dropped meanwhile. No still
      // copies the folder itself, without its sub-folders; only Cancel or closing the box stops.
      const DocConnectionState state = central_.GetConnectionState();
      if ((answer != QMessageBox::Yes && answer != QMessageBox::No) ||
          (state != kDocOnline && state != kDocOffline)) {
        return false;
      }
      recursive = answer == QMessageBox::Yes;
    }
    filters_.GetObjIDsInFilter(filter, ids, recursive);
  } else {
    ids = list_.GetSelectedIds();
  }
  if (ids.empty()) return false;
  // The folder path stays empty for selected rows, and the null pointer tells the export so.
  return CopyDocuments(std::vector<uint64_t>(ids.begin(), ids.end()),
                       folder.empty() ? nullptr : &folder, std::string());
}

bool DocCopy::CopyDocuments(const std::vector<uint64_t>& ids,
                            const std::vector<std::string>* folder_path,
                            const std::string& target_folder) {
  if (!Online()) return false;
  std::vector<uint64_t> available;
  std::string target = target_folder;
  {
    vaulder_gui::WaitCursor wait;
    docs_.SelectAvailableDocuments(ids, available, true, false);
    if (available.empty()) return false;
    // A temporary folder is made only when the caller named no target.
    if (target.empty() && host_.make_temp_folder) target = host_.make_temp_folder();
    if (target.empty()) {
      vaulder::WriteLogLine("CDocInterface::CopyDocuments - no temporary folder");
      return false;
    }
    if (target.back() != '/') target += '/';
  }
  bool written = false;
  // True ends the copy here without an import, whatever the written flag says.
  if (exporter_.ExportDocuments(available, folder_path, target, &written, ExportMode::kCopy)) {
    return true;
  }
  if (!written) return false;
  return import_.ImportDirectory(target, "Vaulder - Copy Documents");
}

}  // namespace vaulder_app
