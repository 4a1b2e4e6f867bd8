// Gallery page of the documents area in the program's frame against the in-process test
// server with the documents office: the first fill after the login (Recent), the All filter,
// a folder, and the search form above the list. Built when the test server is.
#ifdef VAULDER_GALLERY_TEST_SERVER
#include <QLineEdit>
#include <QSize>
#include <cstdint>

#include "app/documents/list/doc_search_view.h"
#include "app/gallery/app_gallery.h"
#include "app/gallery/frame_page_support.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/documents/shell_documents.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "testing/server/client_records.h"

namespace vaulder_app::gallery {
namespace {

void DocumentsFrameShots() {
  LoggedInFramePage page("documents_frame", &vaulder::test_server::use_client_document_office, 12,
                         QSize(1100, 640));
  CMainFrame& frame = page.Frame();
  ProgramFrame& program = page.Program();
  if (!page.LogIn()) return;
  Settle();
  Save(GrabScreen(&frame, 8), "documents_recent.png");
  frame.Central()->SetFilter(102);
  Settle();
  Save(GrabScreen(&frame, 8), "documents_all.png");
  const uint32_t plans = frame.HostView()->TreePane().GetPathID({"Office", "Shared", "Plans"});
  if (plans != 0) {
    frame.Central()->SetFilter(plans);
    program.Documents().List().SelectAllRows();
    Settle();
    Save(GrabScreen(&frame, 8), "documents_folder.png");
  }
  // The documents pane with its search form above the list, after a search.
  frame.Central()->SetFilter(103);
  CDocSearchView& form = *program.Documents().View().Search();
  form.FindEdit()->setText("plan");
  form.OnSearch();
  Settle();
  Save(GrabScreen(&frame, 8), "documents_search_pane.png");
}

const PageRegistration kDocumentsFramePage("documents_frame", &DocumentsFrameShots);

}  // namespace
}  // namespace vaulder_app::gallery

#endif  // VAULDER_GALLERY_TEST_SERVER
