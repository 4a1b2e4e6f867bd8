// The documents area of the document-list benchmarks: CDocInterface over `Engine` (the fake
// office or the engine port), the recording central interface, the real filter tree and the
// host's documents list in a list view.
#ifndef BENCH_APP_LISTED_DOCUMENTS_AREA_H
#define BENCH_APP_LISTED_DOCUMENTS_AREA_H

#include <utility>

#include "app/documents/doc_interface.h"
#include "app/shell/host/host_document_list.h"
#include "app/shell/trees/host_tree_view.h"
#include "app/testing/documents_area_fixture.h"
#include "app/testing/documents_fixtures.h"
#include "gui_components/list/cipher_list_view.h"
#include "platform/profile_settings.h"

namespace bench_documents {

template <class Engine>
struct ListedDocumentsArea {
  // `engine_arguments` make the engine.
  template <class... Arguments>
  explicit ListedDocumentsArea(Arguments&&... engine_arguments)
      : engine(std::forward<Arguments>(engine_arguments)...),
        central(),
        filters(tree),
        list(view),
        docs(central, filters, list, engine, engine, engine) {
    tree_central.options = &central.options;
    tree.SetCentral(&tree_central);
    tree.Initialize(&settings);
    tree.StartSession();
    view.resize(900, 600);
  }
  Engine engine;
  vaulder_app::testing::RecordingDocumentsCentral central;
  platform::InMemoryProfileSettings settings;
  vaulder_app::testing::DocumentsTreeCentral tree_central;
  vaulder_app::CHostTreeView tree;
  vaulder_app::HostTreeDocumentFilters filters;
  vaulder_gui::CCipherListView view;
  vaulder_app::HostDocumentList list;
  vaulder_app::CDocInterface docs;
};

}  // namespace bench_documents

#endif  // BENCH_APP_LISTED_DOCUMENTS_AREA_H
