/*
 * Works out which documents a command acts on, from either a folder in the filter tree or the
 * selected list rows. A folder is known only by its filter id, so it is first matched to a path of
 * names, and sub-folders are then recognised by comparing paths. That result decides whether the
 * user is asked about recursion before the ids are collected.
 */
#include "app/documents/doc_targets.h"

#include <QMessageBox>
#include <QString>
#include <algorithm>
#include <utility>

#include "app/documents/doc_seams.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {

bool GetFolderPath(DocumentFilters& filters, uint32_t folder_id, std::vector<std::string>& path) {
  for (auto& candidate : filters.GetFolderPaths()) {
    if (filters.GetPathID(candidate) == folder_id) {
      path = std::move(candidate);
      return true;
    }
  }
  path.clear();
  return false;
}

bool HasSubFolders(DocumentFilters& filters, uint32_t folder_id) {
  std::vector<std::string> path;
  if (!GetFolderPath(filters, folder_id, path)) return false;
  for (const auto& other : filters.GetFolderPaths()) {
    // Strictly longer, so a folder never counts as its own child, and std::equal stays within the
    // other path. {Office, Archive} lies below {Office}: 2 > 1 and the first names match.
    if (other.size() > path.size() && std::equal(path.begin(), path.end(), other.begin())) {
      return true;
    }
  }
  return false;
}

bool GetTargetDocuments(QWidget* parent, DocumentFilters& filters, DocumentList& list,
                        uint32_t folder_id, const std::string& question,
                        std::vector<uint64_t>& out) {
  out.clear();
  std::vector<int64_t> ids;
  if (filters.HasFocus() && filters.HasSelection() && filters.IsFolderSelected()) {
    bool recursive = false;
    if (HasSubFolders(filters, folder_id)) {
      const QMessageBox::StandardButton answer = vaulder_gui::MessageBoxes().Show(
          parent, QStringLiteral("Vaulder"), QString::fromStdString(question),
          QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      // Cancel, or any answer but Yes and No, leaves the list empty as cleared on entry.
      if (answer != QMessageBox::Yes && answer != QMessageBox::No) return false;
      recursive = answer == QMessageBox::Yes;
    }
    filters.GetObjIDsInFilter(folder_id, ids, recursive);
  } else {
    ids = list.GetSelectedIds();
  }
  out.assign(ids.begin(), ids.end());
  return !out.empty();
}

}  // namespace vaulder_app
