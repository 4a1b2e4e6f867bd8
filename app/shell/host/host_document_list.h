// The documents' rows in the list host: the documents type list of the host view as the
// documents area's `DocumentList`. It shows the columns the area's rows carry (name, type,
// lock holder, sizes, transfers, access level, modification, status), the row bold while its
// newest version is unread, and answers the area's selection questions. The program shows the
// document list view (`CDocListView`, in the documents pane); this plain list serves the
// documents area's server test and the list benchmark. GUI thread only.
#ifndef APP_SHELL_HOST_HOST_DOCUMENT_LIST_H
#define APP_SHELL_HOST_HOST_DOCUMENT_LIST_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/documents/doc_seams.h"
#include "gui_components/images/vaulder_image_list.h"

namespace vaulder_gui {
class CCipherListCtrl;
class CCipherListView;
}  // namespace vaulder_gui

namespace vaulder_app {

class HostDocumentList final : public DocumentList {
 public:
  enum Column : int32_t {
    kName = 0,
    kType,
    kLockedBy,
    kTotalSize,
    kUpload,
    kDownload,
    kAccessLevel,
    kLastModified,
    kModifiedBy,
    kStatus,
    kColumnCount
  };

  // Makes the view's list and its columns; the view is not owned and outlives the adapter.
  explicit HostDocumentList(vaulder_gui::CCipherListView& view);

  // The "Type" text of a document name: the extension in capitals and " File", or "File"
  // for a name without one (or ending in its dot).
  static std::string TypeText(const std::string& name);

  void SetRows(const std::vector<int64_t>& ids) override;
  void Clear() override;
  void SetDocumentRow(const DocumentRow& row) override;
  bool HasRow(int64_t object_id) override;
  void DeleteRow(int64_t object_id) override;
  int RowCount() override;
  std::vector<int64_t> GetSelectedIds() override;
  void Redisplay() override;
  void EnsureVisible(int64_t object_id) override;
  void SelectOnly(int64_t object_id) override;

  void SelectAllRows();
  vaulder_gui::CCipherListCtrl& List() { return *list_; }

 private:
  vaulder_gui::CCipherListView& view_;
  vaulder_gui::CCipherListCtrl* list_;
  vaulder_gui::VaulderImageList images_{0};
};

}  // namespace vaulder_app

#endif  // APP_SHELL_HOST_HOST_DOCUMENT_LIST_H
