/*
 * Builds a CentralAreas whose areas do no work; no part is registered in the result registry it
 * carries.
 */
#include "app/shell/central/empty_areas.h"

namespace vaulder_app {

CentralAreas MakeEmptyAreas() {
  CentralAreas areas;
  areas.backup = std::make_unique<EmptyArea>();
  areas.users = std::make_unique<EmptyArea>();
  areas.documents = std::make_unique<EmptyDocumentArea>();
  areas.messages = std::make_unique<EmptyMessageArea>();
  areas.chat = std::make_unique<EmptyArea>();
  return areas;
}

}  // namespace vaulder_app
