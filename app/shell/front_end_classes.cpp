#include "app/shell/front_end_classes.h"

#include "app/core/front_end_object_builder.h"
#include "app/records/office_options.h"
#include "app/records/options.h"

namespace vaulder_app {

void RegisterFrontEndClasses() {
  RegisterFrontEndClass<COptions>();
  RegisterFrontEndClass<COfficeOptions>();
}

}  // namespace vaulder_app
