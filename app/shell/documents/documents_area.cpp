/*
 * Lets the documents area use the shell's filter tree as its membership registry. Calls are
 * forwarded to the tree, with paths converted between string vectors and Qt string lists and with
 * some flags of the tree's methods filled in here. The adapter caches nothing, so answers come
 * from the tree at the time of the call. Filter ids from kFirstFolderFilter upward are treated as
 * folders.
 */
#include "app/shell/documents/documents_area.h"

#include "app/shell/trees/host_tree_view.h"

namespace vaulder_app {

namespace {

// Keeps the order of the names and reads them as UTF-8; an empty vector gives an empty path.
QStringList ToPath(const std::vector<std::string>& names) {
  QStringList path;
  for (const std::string& name : names) path.append(QString::fromStdString(name));
  return path;
}

}  // namespace

void HostTreeDocumentFilters::AddObjIDtoFilter(uint32_t filter_id, int64_t object_id) {
  tree_.AddObjIDtoFilter(filter_id, object_id);
}
void HostTreeDocumentFilters::AddObjIDsToFilter(uint32_t filter_id,
                                                const std::vector<int64_t>& ids) {
  // The last argument tells the tree whether the id lies in the folder range. kFirstFolderFilter
  // itself counts as a folder, the id just below it does not.
  tree_.AddObjIDsToFilter(filter_id, ids, filter_id >= kFirstFolderFilter);
}
void HostTreeDocumentFilters::RemoveObjIDfromFilter(uint32_t filter_id, int64_t object_id) {
  tree_.RemoveObjIDfromFilter(filter_id, object_id);
}
void HostTreeDocumentFilters::RemoveObjIDfromAllFilters(int64_t object_id, bool folders,
                                                        const std::vector<uint32_t>* keep) {
  tree_.RemoveObjIDfromAllFilters(object_id, folders, keep);
}
void HostTreeDocumentFilters::RemoveAllObjIDsfromFilter(uint32_t filter_id) {
  tree_.RemoveAllObjIDsfromFilter(filter_id);
}
void HostTreeDocumentFilters::GetObjIDsInFilter(uint32_t filter_id, std::vector<int64_t>& ids,
                                                bool recursive) {
  tree_.GetObjIDsInFilter(filter_id, ids, recursive);
}
int HostTreeDocumentFilters::GetNumObjIDsInFilter(uint32_t filter_id) {
  return tree_.GetNumObjIDsInFilter(filter_id);
}
bool HostTreeDocumentFilters::IsObjIDInFilter(int64_t object_id, uint32_t filter_id) {
  return tree_.IsObjIDInFilter(object_id, filter_id);
}
uint32_t HostTreeDocumentFilters::GetPathID(const std::vector<std::string>& path) {
  return tree_.GetPathID(ToPath(path));
}
uint32_t HostTreeDocumentFilters::AddFolder(const std::vector<std::string>& path) {
  return tree_.AddFolder(ToPath(path));
}
uint32_t HostTreeDocumentFilters::AddPath(const std::vector<std::string>& path, int64_t object_id) {
  // The tree's third argument is fixed to false here, so callers of this interface cannot choose
  // it.
  return tree_.AddPath(ToPath(path), object_id, false);
}
bool HostTreeDocumentFilters::FolderExists(uint32_t filter_id) {
  // The range test comes first, so an id below kFirstFolderFilter is rejected without asking the
  // tree. The tree is asked with false here, whereas IsFilterAvailable below asks with true and
  // has no range test.
  return filter_id >= kFirstFolderFilter && tree_.IsFilterAvailable(false, filter_id);
}
bool HostTreeDocumentFilters::IsFilterAvailable(uint32_t filter_id) {
  return tree_.IsFilterAvailable(true, filter_id);
}
void HostTreeDocumentFilters::UpdateObjectCounts() { tree_.UpdateObjectCounts(); }
void HostTreeDocumentFilters::SetUnreadDocumentsBold(bool bold) {
  tree_.SetUnreadDocumentsBold(bold);
}
void HostTreeDocumentFilters::SetLockedByMeIcon(bool locked) { tree_.SetLockedByMeIcon(locked); }
void HostTreeDocumentFilters::SetFilter(uint32_t filter_id) { tree_.SetFilter(filter_id); }
bool HostTreeDocumentFilters::HasFocus() { return tree_.HasFocus(); }
// The tree reports item 0 when nothing is selected.
bool HostTreeDocumentFilters::HasSelection() { return tree_.SelectedItem() != 0; }
bool HostTreeDocumentFilters::IsFolderSelected() { return tree_.IsFolderSelected(); }

// Fetches the folder paths as Qt lists and converts each name back to UTF-8, the reverse of
// ToPath. The order of the paths and of the names within them is kept.
std::vector<std::vector<std::string>> HostTreeDocumentFilters::GetFolderPaths() {
  std::vector<QStringList> paths;
  tree_.Folders().GetPaths(paths, true);
  std::vector<std::vector<std::string>> out;
  out.reserve(paths.size());
  for (const QStringList& path : paths) {
    std::vector<std::string> names;
    for (const QString& name : path) names.push_back(name.toStdString());
    out.push_back(std::move(names));
  }
  return out;
}

bool HostTreeDocumentFilters::GetObjIDsInFolder(const std::vector<std::string>& path,
                                                std::vector<int64_t>& ids) {
  // Cleared before the lookup, so a caller never sees ids from an earlier call, even when the
  // folder is not found.
  ids.clear();
  TreeItem item = 0;
  FolderTreeNode* node = nullptr;
  // Both a failed lookup and a missing node count as not found. A folder that exists but holds no
  // documents still returns true, with ids left empty, so the result and the list have to be read
  // separately.
  if (!tree_.Folders().FindPath(ToPath(path), item, &node) || node == nullptr) return false;
  node->GetObjIDs(ids, false);
  return true;
}

}  // namespace vaulder_app
