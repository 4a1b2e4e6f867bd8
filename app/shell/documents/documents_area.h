// The documents area's seams over the shell: the filter tree as the area's membership
// registry (`HostTreeDocumentFilters`). GUI thread only.
#ifndef APP_SHELL_DOCUMENTS_DOCUMENTS_AREA_H
#define APP_SHELL_DOCUMENTS_DOCUMENTS_AREA_H

#include "app/documents/doc_seams.h"

namespace vaulder_app {

// A forward declaration is enough because the class holds only a reference; the code that calls
// the tree needs the full header.
class CHostTreeView;

// Holds no membership of its own: a change made through it lands directly in the shell's tree, and
// two adapters over the same tree would give the same answers.
class HostTreeDocumentFilters final : public DocumentFilters {
 public:
  // The tree is not owned and outlives the adapter.
  explicit HostTreeDocumentFilters(CHostTreeView& tree) : tree_(tree) {}
  void AddObjIDtoFilter(uint32_t filter_id, int64_t object_id) override;
  void AddObjIDsToFilter(uint32_t filter_id, const std::vector<int64_t>& ids) override;
  void RemoveObjIDfromFilter(uint32_t filter_id, int64_t object_id) override;
  void RemoveObjIDfromAllFilters(int64_t object_id, bool folders,
                                 const std::vector<uint32_t>* keep) override;
  void RemoveAllObjIDsfromFilter(uint32_t filter_id) override;
  void GetObjIDsInFilter(uint32_t filter_id, std::vector<int64_t>& ids, bool recursive) override;
  int GetNumObjIDsInFilter(uint32_t filter_id) override;
  bool IsObjIDInFilter(int64_t object_id, uint32_t filter_id) override;
  uint32_t GetPathID(const std::vector<std::string>& path) override;
  uint32_t AddFolder(const std::vector<std::string>& path) override;
  uint32_t AddPath(const std::vector<std::string>& path, int64_t object_id) override;
  // Narrower than IsFilterAvailable: true only for ids in the folder range that the tree also
  // knows.
  bool FolderExists(uint32_t filter_id) override;
  bool IsFilterAvailable(uint32_t filter_id) override;
  void UpdateObjectCounts() override;
  void SetUnreadDocumentsBold(bool bold) override;
  void SetLockedByMeIcon(bool locked) override;
  void SetFilter(uint32_t filter_id) override;
  bool HasFocus() override;
  bool HasSelection() override;
  bool IsFolderSelected() override;
  std::vector<std::vector<std::string>> GetFolderPaths() override;
  // Replaces the content of ids. Returns false for an unknown path, which differs from an existing
  // folder without documents.
  bool GetObjIDsInFolder(const std::vector<std::string>& path, std::vector<int64_t>& ids) override;

 private:
  // Bound once at construction, so serving another tree takes a new adapter.
  CHostTreeView& tree_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_DOCUMENTS_DOCUMENTS_AREA_H
