// The document classes by class tag, for the object builders that read them from the engine
// and from files (the front end's builder, the test office, the fuzz targets).
#ifndef APP_RECORDS_DOCUMENT_CLASSES_H
#define APP_RECORDS_DOCUMENT_CLASSES_H

#include <cstdint>
#include <memory>

#include "engine/serialization/serialized_object.h"

namespace vaulder_app {

// A new default object of the document class with that tag (header, metadata, note, task,
// version metadata, private data, inter-office record and collection); null for any other
// tag.
std::unique_ptr<vaulder_serialized_object> MakeDocumentClassObject(uint32_t class_tag);

}  // namespace vaulder_app

#endif  // APP_RECORDS_DOCUMENT_CLASSES_H
