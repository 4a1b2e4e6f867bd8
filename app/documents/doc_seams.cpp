/*
 * Supplies a default for storing the document state that stores nothing and reports every flag
 * false.
 */
#include "app/documents/doc_seams.h"

#include "engine/streams/input_stream.h"

namespace vaulder_app {

WorkFileStore DocumentsCentral::StoreDocumentState(CDocState&,
                                                   std::unique_ptr<ConstructorInputStream>) {
  return WorkFileStore();
}

}  // namespace vaulder_app
