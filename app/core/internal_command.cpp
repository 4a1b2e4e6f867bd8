#include "app/core/internal_command.h"

#include <array>

namespace vaulder_app {
namespace {

constexpr CommandTableEntry kTable[] = {
    {kIdConnect, 0},
    {kIdDisconnect, 1},
    {kIdLockout, 2},
    {kIdBack, 3},
    {kIdForward, 4},
    {kIdStatusOnline, 5},
    {kIdStatusBusy, 5},
    {kIdStatusAway, 5},
    {kIdStatusBeRightBack, 5},
    {kIdStatusOnThePhone, 5},
    {kIdStatusOutToLunch, 5},
    {kIdEditMyDetails, 6},
    {kIdChangePassword, 7},
    {kIdManageKeys, 8},
    {kIdKeySigning, 9},
    {kIdOptions, 10},
    {kIdViewSecurityPolicy, 11},
    {kIdEditSecurityPolicy, 12},
    {kIdUserManager, 13},
    {kIdShareGroups, 14},
    {kIdNewOther, 15},
    {kIdFirstNewType, 15},
    {kIdNewFolder, 16},
    {kIdImport, 17},
    {kIdImportDirectory, 18},
    {kIdWorkWithLatestVersion, 19},
    {kIdDetectNewWorkFiles, 20},
    {kIdClearWorkFiles, 21},
    {kIdClearAllWorkFiles, 22},
    {kIdEditDocument, 23},
    {kIdProperties, 24},
    {kIdVersions, 25},
    {kIdSharing, 26},
    {kIdDocumentAudit, 27},
    {kIdNotes, 28},
    {kIdTasks, 29},
    {kIdViewDocument, 30},
    {kIdDocumentMarkAllAsRead, 31},
    {kIdDocumentMarkAsRead, 32},
    {kIdExport, 33},
    {kIdExportToOffice, 34},
    {kIdExportAllToOffice, 35},
    {kIdDocumentArchive, 36},
    {kIdDownload, 37},
    {kIdDownloadAll, 38},
    {kIdRemoveLocalCopy, 39},
    {kIdEditWith, 40},
    {kIdViewWith, 41},
    {kIdDocumentEmailNotification, 42},
    {kIdAutomaticEmailOn, 43},
    {kIdAutomaticEmailOff, 44},
    {kIdCheckOut, 45},
    {kIdCheckIn, 46},
    {kIdUndoCheckOut, 47},
    {kIdOverrideCheckOut, 48},
    {kIdLockInformation, 49},
    {kIdCheckInAll, 50},
    {kIdUndoCheckOutAll, 51},
    {kIdDocumentFlag, 52},
    {kIdDocumentDelete, 53},
    {kIdDocumentEmptyDeleted, 54},
    {kIdRestoreDeletedDocument, 55},
    {kIdDocumentSelectAll, 56},
    {kIdMove, 57},
    {kIdCopy, 58},
    {kIdCompareChanges, 59},
    {kIdExploreWorkFolder, 60},
    {kIdEmail, 61},
    {kIdJumpToFolder, 62},
    {kIdSearchDocuments, 63},
    {kIdMessageDelete, 64},
    {kIdMessageSelectAll, 65},
    {kIdViewMessage, 66},
    {kIdComposeNewMessage, 67},
    {kIdReply, 68},
    {kIdReplyAll, 69},
    {kIdForwardMessage, 70},
    {kIdDownloadSelectedMessages, 71},
    {kIdDownloadAllMessages, 72},
    {kIdMessageRemoveLocalCopy, 73},
    {kIdMessageMarkAsRead, 74},
    {kIdMessageMarkAllAsRead, 75},
    {kIdMessageFlag, 76},
    {kIdMessageAudit, 77},
    {kIdMessageEmptyDeleted, 78},
    {kIdMessageEmailNotification, 79},
    {kIdRestoreDeletedMessage, 80},
    {kIdMessageArchive, 81},
    {kIdPrint, 82},
    {kIdSearchMessages, 83},
    {kIdSelectAllBackupJobs, 84},
    {kIdNewBackupJob, 85},
    {kIdEditBackupJob, 86},
    {kIdDeleteBackupJob, 87},
    {kIdViewBackupReport, 88},
    {kIdSignKey, 90},
    {kIdFingerprint, 91},
    {kIdNewChatWithUsers, 92},
    {kIdNewChat, 93},
    {kIdCoordinateResetPassword, 94},
    {kIdEnrollPasswordReset, 95},
    {kIdCoordinateAccountRecovery, 96},
    {kIdEnrollAccountRecovery, 97},
    {kIdParticipateAccountRecovery, 98},
};

// Most ids lie in one short run; a direct index answers those without a search, which keeps
// the update handler's lookup a load.
constexpr uint32_t kRunFirst = 32768;
constexpr uint32_t kRunEnd = 32912;

constexpr std::array<int8_t, kRunEnd - kRunFirst> MakeRunIndex() {
  std::array<int8_t, kRunEnd - kRunFirst> index{};
  for (auto& entry : index) entry = -1;
  for (const auto& entry : kTable) {
    if (entry.id >= kRunFirst && entry.id < kRunEnd) {
      index[entry.id - kRunFirst] = static_cast<int8_t>(entry.number);
    }
  }
  return index;
}
constexpr auto kRunIndex = MakeRunIndex();

}  // namespace

bool GetInternalCommand(uint32_t id, int32_t& number) {
  number = -1;
  if (id >= kRunFirst && id < kRunEnd) {
    number = kRunIndex[id - kRunFirst];
    return number >= 0;
  }
  if (id >= kIdFirstNewType && id <= kIdLastNewType) {
    number = kNumberNewDocument;
    return true;
  }
  switch (id) {
    case kIdAutomaticEmailOn:
      number = 43;
      return true;
    case kIdAutomaticEmailOff:
      number = 44;
      return true;
    case kIdPrint:
      number = 82;
      return true;
    case kIdNewChatWithUsers:
      number = 92;
      return true;
    default:
      return false;
  }
}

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
        case kUsers:
          return kNumberSelectAllUsers;
        default:
          return -1;
      }
    case kIdSearch:
      return active_type == kMessages ? kNumberSearchMessages : kNumberSearchDocuments;
    default:
      return -1;
  }
}

const CommandTableEntry* CommandTable(size_t& count) {
  count = sizeof(kTable) / sizeof(kTable[0]);
  return kTable;
}

}  // namespace vaulder_app
