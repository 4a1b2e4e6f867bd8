// Gallery page of the documents pane: the search form above the document list, with the form
// collapsed and with its advanced filters, and the list's tooltip of one row.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "app/documents/list/doc_view.h"
#include "app/gallery/app_gallery.h"
#include "gui_components/list/cipher_list_ctrl.h"

namespace vaulder_app::gallery {
namespace {

// Derives the varying columns from the id, so a row can be predicted: id 6 gives Manager
// (divisible by 3), user02 (even) and a size of 1000 * 6 * 6 = 36000. Times lie 86000 seconds
// apart, a little less than a day.
DocumentRow Row(uint64_t id, const char* name, const char* folder, const char* status) {
  DocumentRow row;
  row.object_id = id;
  row.name = name;
  row.access = id % 3 == 0 ? "Manager" : "Author";
  row.status = status;
  row.modifier = id % 2 == 0 ? "user02" : "user01";
  row.modify_time = 1781000000 + static_cast<int64_t>(id) * 86000;
  row.size = 1000 * id * id;
  row.folders = {"Office", folder};
  // Both progress slots start at -1. DocViewShots later puts a fraction into the first slot of row
  // 2.
  row.upload_progress[0] = -1;
  row.upload_progress[1] = -1;
  return row;
}

void DocViewShots() {
  CDocView view;
  view.resize(980, 560);
  view.InitializeView();
  DocSearchFormServices services;
  services.user_names = [] { return std::vector<std::string>{"user01", "user02", "user03"}; };
  services.status_texts = [] { return std::vector<std::string>{"Draft", "Final", "Review"}; };
  CDocView* pane = &view;
  // The callback holds a plain pointer to the pane, so it may be called just as long as the local
  // view exists.
  services.set_row_height = [pane](int height) { pane->SetSearchRowHeight(height); };
  DocListActions actions;
  actions.current_user = [] { return std::string("user01"); };
  // Both structs are moved from here, so each callback has to be set before this call.
  view.Initialize(std::move(actions), std::move(services));
  CDocListView& list = *view.List();
  std::vector<DocumentRow> rows = {
      Row(1, "Quarterly report.doc", "Reports", "Final"),
      Row(2, "Budget 2027.xls", "Plans", "Draft"),
      Row(3, "Minutes <b>board</b>.txt", "Meetings", ""),
      Row(4, "Contract draft.pdf", "Legal", "Review"),
      Row(5, "Logo.png", "Design", ""),
      Row(6, "README", "Plans", "Draft"),
  };
  // Indexes are one below the ids: rows[0] is document 1. The states are spread over the rows so
  // that one picture covers many of them.
  rows[0].version_unread = true;
  rows[0].tasks = 0x80000002u;
  rows[1].locked = true;
  rows[1].locked_locally = true;
  rows[1].lock_holder = "user01";
  rows[1].has_work = true;
  rows[1].upload_progress[0] = 0.4;
  rows[2].notes = 0x80000001u;
  rows[2].flag = 1;
  rows[3].locked = true;
  rows[3].lock_holder = "user03";
  rows[3].share_list_unseen = true;
  rows[4].not_local = true;
  rows[4].not_local_size = 250000;
  rows[4].download_progress = 0.62;
  rows[5].flag = 4;
  rows[5].tasks = 3;
  // This loop is where the rows reach the list, so the states above must be complete by now.
  for (const DocumentRow& row : rows) list.SetDocumentRow(row);
  list.Redisplay();
  view.show();
  // The user list needs its entries before index 2 can be selected in it for the advanced picture.
  view.Search()->FillUserLists();
  view.Search()->FindEdit()->setText("budget \"board minutes\"");
  view.SetSearchRowHeight(view.Search()->BasicHeight());
  Settle();
  Save(&view, "doc_view_basic.png");

  // No height is set here, unlike for the basic picture; set_row_height is the form's way to ask
  // the pane for one.
  view.Search()->OnAdvanced();
  view.Search()->UserList()->setCurrentIndex(2);
  view.Search()->RelationList()->setCurrentIndex(6);
  Settle();
  Save(&view, "doc_view_advanced.png");

  // A height of 0 leaves the form no room, so the last picture shows the list without it.
  view.SetSearchRowHeight(0);
  Settle();
  Save(&view, "doc_view_list.png");
}

const PageRegistration kDocViewPage("doc_view", &DocViewShots);

}  // namespace
}  // namespace vaulder_app::gallery
