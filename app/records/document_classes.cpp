/*
 * Picks the concrete class from a tag, so that a reader can fill an object whose type it learns
 * only from the data. The switch is the whole list: a class without a case here cannot be built by
 * its tag.
 */
#include "app/records/document_classes.h"

#include "app/records/inter_office_documents.h"

namespace vaulder_app {

std::unique_ptr<vaulder_serialized_object> MakeDocumentClassObject(uint32_t class_tag) {
  switch (class_tag) {
    case VaulderDocument::kClassTag:
      return VaulderDocument::build();
    case VaulderDocumentMetadata::kClassTag:
      return VaulderDocumentMetadata::build();
    case CNote::kClassTag:
      return CNote::build();
    case CTask::kClassTag:
      return CTask::build();
    case VaulderDocumentVersionMetadata::kClassTag:
      return VaulderDocumentVersionMetadata::build();
    case VaulderDocumentPrivateData::kClassTag:
      return VaulderDocumentPrivateData::build();
    case VaulderInterOfficeDocument::kClassTag:
      return VaulderInterOfficeDocument::build();
    case VaulderInterOfficeDocuments::kClassTag:
      return VaulderInterOfficeDocuments::build();
    default:
      // Leaves the refusal to the caller.
      return nullptr;
  }
}

}  // namespace vaulder_app
