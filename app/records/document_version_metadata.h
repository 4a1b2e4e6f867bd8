// VaulderDocumentVersionMetadata: what a document's version says of itself.
//
// Serialized form (class tag 0x10004, versions 1..2), members in this order:
//   description string, read receipt requested varint32 (1: the creator asks its readers for
//   a receipt), file size in bytes varint64
#ifndef APP_RECORDS_DOCUMENT_VERSION_METADATA_H
#define APP_RECORDS_DOCUMENT_VERSION_METADATA_H

#include <cstdint>
#include <string>

#include "engine/serialization/serialized_class.h"

class VaulderDocumentVersionMetadata
    : public vaulder::serialized_class<VaulderDocumentVersionMetadata, 0x10004, 1, 2> {
 public:
  VaulderDocumentVersionMetadata() = default;
  VaulderDocumentVersionMetadata(const VaulderDocumentVersionMetadata&) = default;
  VaulderDocumentVersionMetadata& operator=(const VaulderDocumentVersionMetadata&) = default;
  ~VaulderDocumentVersionMetadata() override;

  void bufferize(vaulder_serializer& serializer) override;

  void SetDescription(const std::string& text) { description_ = text; }
  std::string GetLeadingString() const { return description_; }

  int32_t ReadReceiptRequested = 0;
  int64_t FileSize = 0;

 private:
  std::string description_;
};

#endif  // APP_RECORDS_DOCUMENT_VERSION_METADATA_H
