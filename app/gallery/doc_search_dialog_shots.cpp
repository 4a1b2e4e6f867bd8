// Gallery page of the document search's progress dialog: a content search that runs longer
// than a second, half way through a document's content.
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <memory>

#include "app/documents/list/doc_search_worker.h"
#include "app/gallery/app_gallery.h"
#include "app/records/document.h"
#include "app/records/document_private_data.h"
#include "engine/records/object_info.h"

namespace vaulder_app::gallery {
namespace {

// 400 documents whose contents take a while each, so that the dialog shows itself.
class SlowSource final : public DocSearchSource {
 public:
  // Ids run from 1 to 400 and are appended, so whatever the caller already had in the vector
  // stays.
  bool fetch_document_ids(std::vector<uint64_t>& out) override {
    for (uint64_t id = 1; id <= 400; ++id) out.push_back(id);
    return true;
  }
  bool get_object_info(uint64_t id, uint32_t mask, vaulder_object_info& out) override {
    out.begin(mask, 1, id, 1);
    auto header = std::make_unique<VaulderDocument>();
    header->SetDocumentName("Report " + std::to_string(id) + ".doc");
    out.get_header_object() = std::move(header);
    // The header is filled for any mask, but private data is attached just when its mask bit is
    // set.
    if ((mask & vaulder_object_info::kPrivateData) != 0) {
      out.get_private_data_object() = std::make_unique<VaulderDocumentPrivateData>();
    }
    out.get_last_complete_version_id() = 1;
    return true;
  }
  bool find_in_content(uint64_t id, uint32_t, const std::vector<std::string>& terms, bool,
                       const volatile uint8_t* cancel, const std::function<void(int32_t)>& progress,
                       std::vector<bool>& found, bool& content_missing) override {
    content_missing = false;
    // Eleven steps (0, 100, up to 1000) sleep at least 2 ms each, so a document takes at least 22
    // ms and 400 in a row at least 8.8 s, well past the 1.8 s at which the picture is taken.
    for (int32_t step = 0; step <= 1000; step += 100) {
      // Cancel is polled before each step, so it takes effect after about one sleep. The call
      // still fills found and returns true.
      if (cancel != nullptr && *cancel != 0) break;
      progress(step);
      QThread::msleep(2);
    }
    // All terms get the same answer: ids 9, 18 and so on up to 396 match, 44 in all.
    found.assign(terms.size(), id % 9 == 0);
    return true;
  }
};

void DocSearchDialogShots() {
  SlowSource source;
  DocSearchCriteria criteria;
  criteria.text_on = true;
  criteria.in_name = true;
  criteria.in_content = true;
  criteria.text = "quarterly figures";
  CDocSearchDialog dialog(source, criteria, "user01");
  // The timer is set before Run, which holds this function until reject ends it.
  QTimer::singleShot(1800, &dialog, [&dialog] {
    dialog.move(60, 60);
    Settle();
    Save(vaulder_gui::gallery::GrabScreenRect(dialog.frameGeometry().adjusted(-4, -4, 4, 4)),
         "doc_search_progress.png");
    dialog.reject();
  });
  dialog.Run();
}

const PageRegistration kDocSearchDialogPage("doc_search_dialog", &DocSearchDialogShots);

}  // namespace
}  // namespace vaulder_app::gallery
