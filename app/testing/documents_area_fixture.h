// The documents area over its doubles and the real filter tree: the fake engine's documents,
// the recording central interface and list, and CHostTreeView behind the area's filter seam.
// Header-only, for the documents area's tests and gallery page.
#ifndef APP_TESTING_DOCUMENTS_AREA_FIXTURE_H
#define APP_TESTING_DOCUMENTS_AREA_FIXTURE_H

#include <QStringList>
#include <memory>
#include <vector>

#include "app/documents/doc_interface.h"
#include "app/records/options.h"
#include "app/shell/documents/documents_area.h"
#include "app/shell/trees/host_tree_view.h"
#include "app/testing/documents_fixtures.h"
#include "engine/records/object_info.h"
#include "platform/profile_settings.h"

namespace vaulder_app::testing {

// The filter tree's questions to the central interface, answered from the area.
class DocumentsTreeCentral final : public HostTreeCentral {
 public:
  void SetFilter(uint32_t filter_id) override { chosen.push_back(filter_id); }
  uint32_t GetCurrentFilter() const override { return current; }
  int32_t GetActiveType() const override { return 1; }
  const COptions* GetFilterOptions() override { return options; }
  void MoveFolderToFolder(const QStringList&, const QStringList&) override {}
  void DragFolderToDesktop(const QStringList&) override {}
  void SendFrameCommand(uint16_t) override {}
  std::vector<uint32_t> chosen;
  uint32_t current = kFilterRecentDocuments;
  const COptions* options = nullptr;
};

class DocumentsAreaFixture {
 public:
  DocumentsAreaFixture()
      : central(), filters(tree), docs(central, filters, list, engine, engine, engine) {
    tree_central.options = &central.options;
    tree.resize(300, 600);
    tree.SetCentral(&tree_central);
    tree.Initialize(&settings);
    tree.StartSession();
  }

  // A summary of a fake document with `parts`.
  std::unique_ptr<vaulder_object_info> Info(uint64_t id, uint32_t parts = kPartsRow) {
    auto info = std::make_unique<vaulder_object_info>();
    if (!engine.get_object_info(id, parts, *info)) return nullptr;
    return info;
  }
  std::vector<int64_t> Members(uint32_t filter_id) {
    std::vector<int64_t> ids;
    tree.GetObjIDsInFilter(filter_id, ids, false);
    return ids;
  }
  // A session started as the shell starts it, with the area shown.
  bool StartActive(const DocStartRecord& start = DocStartRecord()) {
    docs.SetActive(true);
    return docs.Start(start);
  }

  RecordingDocumentsPort engine;
  RecordingDocumentsCentral central;
  platform::InMemoryProfileSettings settings;
  DocumentsTreeCentral tree_central;
  CHostTreeView tree;
  HostTreeDocumentFilters filters;
  RecordingDocumentList list;
  CDocInterface docs;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_DOCUMENTS_AREA_FIXTURE_H
