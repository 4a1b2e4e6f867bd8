/*
 * Translates command ids into internal command numbers from one table of id and number pairs. At
 * compile time the table is unpacked into an array indexed by id, which answers the dense stretch
 * of ids; the New submenu's range and a few high ids are tested for separately. Ids whose meaning
 * depends on the active area have no row, so the general lookup refuses them and the context
 * functions resolve them from the area's type.
 */
#include "app/core/internal_command.h"

#include <array>

namespace vaulder_app {
namespace {

// Ids are unique here but numbers are not: the six status ids share 5, and kIdNewOther and
// kIdFirstNewType share 15. A row whose id lies in the run below is indexed on its own; a row
// outside it also needs a branch in GetInternalCommand, or the listing and the lookup disagree.
constexpr CommandTableEntry kTable[] = {
    {kIdConnect, kNumberConnect},
    {kIdDisconnect, kNumberDisconnect},
    {kIdLockout, kNumberLockout},
    {kIdBack, kNumberBack},
    {kIdForward, kNumberForward},
    {kIdStatusOnline, kNumberChangeStatus},
    {kIdStatusBusy, kNumberChangeStatus},
    {kIdStatusAway, kNumberChangeStatus},
    {kIdStatusBeRightBack, kNumberChangeStatus},
    {kIdStatusOnThePhone, kNumberChangeStatus},
    {kIdStatusOutToLunch, kNumberChangeStatus},
    {kIdEditMyDetails, kNumberEditMyDetails},
    {kIdChangePassword, kNumberChangePassword},
    {kIdManageKeys, kNumberManageKeys},
    {kIdKeySigning, kNumberKeySigning},
    {kIdOptions, kNumberOptions},
    {kIdViewSecurityPolicy, kNumberViewSecurityPolicy},
    {kIdEditSecurityPolicy, kNumberEditSecurityPolicy},
    {kIdUserManager, kNumberUserManager},
    {kIdShareGroups, kNumberShareGroups},
    {kIdNewOther, kNumberNewDocument},
    {kIdFirstNewType, kNumberNewDocument},
    {kIdNewFolder, kNumberNewFolder},
    {kIdImport, kNumberImport},
    {kIdImportDirectory, kNumberImportDirectory},
    {kIdWorkWithLatestVersion, kNumberWorkWithLatestVersion},
    {kIdDetectNewWorkFiles, kNumberDetectNewWorkFiles},
    {kIdClearWorkFiles, kNumberClearWorkFiles},
    {kIdClearAllWorkFiles, kNumberClearAllWorkFiles},
    {kIdEditDocument, kNumberEditDocument},
    {kIdProperties, kNumberProperties},
    {kIdVersions, kNumberVersions},
    {kIdSharing, kNumberSharing},
    {kIdDocumentAudit, kNumberDocumentAudit},
    {kIdNotes, kNumberNotes},
    {kIdTasks, kNumberTasks},
    {kIdViewDocument, kNumberViewDocument},
    {kIdDocumentMarkAllAsRead, kNumberDocumentMarkAllAsRead},
    {kIdDocumentMarkAsRead, kNumberDocumentMarkAsRead},
    {kIdExport, kNumberExport},
    {kIdExportToOffice, kNumberExportToOffice},
    {kIdExportAllToOffice, kNumberExportAllToOffice},
    {kIdDocumentArchive, kNumberDocumentArchive},
    {kIdDownload, kNumberDownload},
    {kIdDownloadAll, kNumberDownloadAll},
    {kIdRemoveLocalCopy, kNumberRemoveLocalCopy},
    {kIdEditWith, kNumberEditWith},
    {kIdViewWith, kNumberViewWith},
    {kIdDocumentEmailNotification, kNumberDocumentEmailNotification},
    {kIdAutomaticEmailOn, kNumberAutomaticEmailOn},
    {kIdAutomaticEmailOff, kNumberAutomaticEmailOff},
    {kIdCheckOut, kNumberCheckOut},
    {kIdCheckIn, kNumberCheckIn},
    {kIdUndoCheckOut, kNumberUndoCheckOut},
    {kIdOverrideCheckOut, kNumberOverrideCheckOut},
    {kIdLockInformation, kNumberLockInformation},
    {kIdCheckInAll, kNumberCheckInAll},
    {kIdUndoCheckOutAll, kNumberUndoCheckOutAll},
    {kIdDocumentFlag, kNumberDocumentFlag},
    {kIdDocumentDelete, kNumberDocumentDelete},
    {kIdDocumentEmptyDeleted, kNumberDocumentEmptyDeleted},
    {kIdRestoreDeletedDocument, kNumberRestoreDeletedDocument},
    {kIdDocumentSelectAll, kNumberDocumentSelectAll},
    {kIdMove, kNumberMove},
    {kIdCopy, kNumberCopy},
    {kIdCompareChanges, kNumberCompareChanges},
    {kIdExploreWorkFolder, kNumberExploreWorkFolder},
    {kIdEmail, kNumberEmail},
    {kIdJumpToFolder, kNumberJumpToFolder},
    {kIdSearchDocuments, kNumberSearchDocuments},
    {kIdMessageDelete, kNumberMessageDelete},
    {kIdMessageSelectAll, kNumberMessageSelectAll},
    {kIdViewMessage, kNumberViewMessage},
    {kIdComposeNewMessage, kNumberComposeNewMessage},
    {kIdReply, kNumberReply},
    {kIdReplyAll, kNumberReplyAll},
    {kIdForwardMessage, kNumberForwardMessage},
    {kIdDownloadSelectedMessages, kNumberDownloadSelectedMessages},
    {kIdDownloadAllMessages, kNumberDownloadAllMessages},
    {kIdMessageRemoveLocalCopy, kNumberMessageRemoveLocalCopy},
    {kIdMessageMarkAsRead, kNumberMessageMarkAsRead},
    {kIdMessageMarkAllAsRead, kNumberMessageMarkAllAsRead},
    {kIdMessageFlag, kNumberMessageFlag},
    {kIdMessageAudit, kNumberMessageAudit},
    {kIdMessageEmptyDeleted, kNumberMessageEmptyDeleted},
    {kIdMessageEmailNotification, kNumberMessageEmailNotification},
    {kIdRestoreDeletedMessage, kNumberRestoreDeletedMessage},
    {kIdMessageArchive, kNumberMessageArchive},
    {kIdPrint, kNumberPrint},
    {kIdSearchMessages, kNumberSearchMessages},
    {kIdSelectAllBackupJobs, kNumberSelectAllBackupJobs},
    {kIdNewBackupJob, kNumberNewBackupJob},
    {kIdEditBackupJob, kNumberEditBackupJob},
    {kIdDeleteBackupJob, kNumberDeleteBackupJob},
    {kIdViewBackupReport, kNumberViewBackupReport},
    {kIdSignKey, kNumberSignKey},
    {kIdFingerprint, kNumberFingerprint},
    {kIdNewChatWithUsers, kNumberNewChatWithUsers},
    {kIdNewChat, kNumberNewChat},
    {kIdCoordinateResetPassword, kNumberCoordinateResetPassword},
    {kIdEnrollPasswordReset, kNumberEnrollPasswordReset},
    {kIdCoordinateAccountRecovery, kNumberCoordinateAccountRecovery},
    {kIdEnrollAccountRecovery, kNumberEnrollAccountRecovery},
    {kIdParticipateAccountRecovery, kNumberParticipateAccountRecovery},
};

// Most ids lie in one short run; a direct index answers those without a search, which keeps
// the update handler's lookup a load.
constexpr uint32_t kRunFirst = 32768;
// Exclusive bound: the run spans 144 ids, 32768 to 32911.
constexpr uint32_t kRunEnd = 32912;

// Builds the number for each id of the run, -1 where the table has no row. Connect has id 32773
// and number 0, so slot 5 holds 0.
constexpr std::array<int8_t, kRunEnd - kRunFirst> MakeRunIndex() {
  std::array<int8_t, kRunEnd - kRunFirst> index{};
  // Zero is a real number, kNumberConnect, so a gap left at the initial zero would read as
  // Connect.
  for (auto& entry : index) entry = -1;
  for (const auto& entry : kTable) {
    // Rows such as kIdPrint, 61213, lie past the run and would index outside the array.
    if (entry.id >= kRunFirst && entry.id < kRunEnd) {
      // An int8_t holds numbers up to 127, and the highest is 98; a larger one could turn negative
      // and read as a gap.
      index[entry.id - kRunFirst] = static_cast<int8_t>(entry.number);
    }
  }
  return index;
}
constexpr auto kRunIndex = MakeRunIndex();

}  // namespace

bool GetInternalCommand(uint32_t id, int32_t& number) {
  number = -1;
  // The run is settled here, gaps included: kIdDelete, 32789, finds -1 and returns false. No id of
  // the run reaches the tests below, so a case added there for one would have no effect.
  if (id >= kRunFirst && id < kRunEnd) {
    number = kRunIndex[id - kRunFirst];
    return number >= 0;
  }
  // Both ends belong to the range: 50500 gives 15 just as 50001 does, though the table lists only
  // the first id.
  if (id >= kIdFirstNewType && id <= kIdLastNewType) {
    number = kNumberNewDocument;
    return true;
  }
  switch (id) {
    case kIdAutomaticEmailOn:
      number = kNumberAutomaticEmailOn;
      return true;
    case kIdAutomaticEmailOff:
      number = kNumberAutomaticEmailOff;
      return true;
    case kIdPrint:
      number = kNumberPrint;
      return true;
    case kIdNewChatWithUsers:
      number = kNumberNewChatWithUsers;
      return true;
    default:
      return false;
  }
}

// Must name the same ids as the outer cases of ContextCommandNumber, whose -1 alone can't tell a
// context id without a number from an ordinary id.
bool IsContextCommand(uint32_t id) {
  return id == kIdDelete || id == kIdSelectAll || id == kIdSearch;
}

int32_t ContextCommandNumber(uint32_t id, int32_t active_type) {
  enum { kDocuments = 1, kMessages = 2, kBackupJobs = 3, kUsers = 4 };
  switch (id) {
    case kIdDelete:
      switch (active_type) {
        case kDocuments:
          return kNumberDocumentDelete;
        case kMessages:
          return kNumberMessageDelete;
        case kBackupJobs:
          return kNumberDeleteBackupJob;
        default:
          return -1;
      }
    case kIdSelectAll:
      switch (active_type) {
        case kDocuments:
          return kNumberDocumentSelectAll;
        case kMessages:
          return kNumberMessageSelectAll;
        case kBackupJobs:
          return kNumberSelectAllBackupJobs;
        // The one place that yields 89: no table row carries that number, so GetInternalCommand
        // can't return it.
        case kUsers:
          return kNumberSelectAllUsers;
        default:
          return -1;
      }
    case kIdSearch:
      // Search has no -1 case: with no active area, or with backup jobs or users, it falls back to
      // the document search, 63.
      return active_type == kMessages ? kNumberSearchMessages : kNumberSearchDocuments;
    default:
      return -1;
  }
}

// The pointer refers to static storage, so the caller must not free it. No end marker follows the
// last row; `count` is the only bound.
const CommandTableEntry* CommandTable(size_t& count) {
  count = sizeof(kTable) / sizeof(kTable[0]);
  return kTable;
}

}  // namespace vaulder_app
