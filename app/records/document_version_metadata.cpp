/*
 * Reads and writes a version's metadata through a single member order, and wipes the values when
 * the object is destroyed.
 */
#include "app/records/document_version_metadata.h"

#include "app/records/wiping.h"
#include "engine/serialization/serializer.h"

VaulderDocumentVersionMetadata::~VaulderDocumentVersionMetadata() {
  vaulder_app::WipeString(description_);
  vaulder_app::WipeValue(ReadReceiptRequested);
  vaulder_app::WipeValue(FileSize);
}

void VaulderDocumentVersionMetadata::bufferize(vaulder_serializer& s) {
  s.bufferize(description_);
  s.bufferize(ReadReceiptRequested);
  s.bufferize(FileSize);
}
