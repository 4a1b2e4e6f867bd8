/*
 * Puts the application's record classes into the table from which the front-end object builder
 * makes an object for a class tag.
 */
#include "app/shell/front_end_classes.h"

#include "app/core/front_end_object_builder.h"
#include "app/records/backup_job.h"
#include "app/records/backup_state.h"
#include "app/records/chat.h"
#include "app/records/chat_state.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_private_data.h"
#include "app/records/document_version_metadata.h"
#include "app/records/export_files.h"
#include "app/records/file_iterator.h"
#include "app/records/inter_office_documents.h"
#include "app/records/message.h"
#include "app/records/msg_state.h"
#include "app/records/office_options.h"
#include "app/records/options.h"

namespace vaulder_app {

// A stored object can only be read back when its class stands here: for an unregistered tag the
// builder returns null and logs the tag, and the engine's read refuses the whole object as
// malformed. A new serializable record therefore needs its own line before objects of it are read.
void RegisterFrontEndClasses() {
  // The lines need not follow the numeric order of the tags: COfficeOptions comes second though
  // its tag, 0x10014, lies above that of VaulderDocument, 0x10000.
  RegisterFrontEndClass<COptions>();
  RegisterFrontEndClass<COfficeOptions>();
  RegisterFrontEndClass<VaulderDocument>();
  RegisterFrontEndClass<VaulderDocumentMetadata>();
  RegisterFrontEndClass<CNote>();
  RegisterFrontEndClass<CTask>();
  RegisterFrontEndClass<VaulderDocumentVersionMetadata>();
  RegisterFrontEndClass<VaulderDocumentPrivateData>();
  RegisterFrontEndClass<VaulderInterOfficeDocument>();
  RegisterFrontEndClass<VaulderInterOfficeDocuments>();
  RegisterFrontEndClass<VaulderExportUser>();
  RegisterFrontEndClass<VaulderExportUsers>();
  RegisterFrontEndClass<VaulderExportShareGroup>();
  RegisterFrontEndClass<VaulderExportShareGroups>();
  RegisterFrontEndClass<VaulderMessage>();
  RegisterFrontEndClass<VaulderMessageMetadata>();
  RegisterFrontEndClass<VaulderMessageVersionMetadata>();
  RegisterFrontEndClass<VaulderMessagePrivateData>();
  RegisterFrontEndClass<CMsgState>();
  // The document list state (local persistent state kind 1) and its file iterators.
  RegisterFrontEndClass<CDocState>();
  RegisterFrontEndClass<VaulderFileIterator>();
  // The chat item (what the chat requests carry) and the chat state (kind 5).
  RegisterFrontEndClass<VaulderChat>();
  RegisterFrontEndClass<CChatState>();
  // The backup job object's classes and the backup state (kind 3).
  RegisterFrontEndClass<VaulderBackupJob>();
  RegisterFrontEndClass<VaulderBackupJobMetadata>();
  RegisterFrontEndClass<VaulderBackupJobRunMetadata>();
  RegisterFrontEndClass<VaulderBackupJobRunReport>();
  RegisterFrontEndClass<CBackupState>();
}

}  // namespace vaulder_app
