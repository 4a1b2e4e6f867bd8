// The main frame's command ids and the internal command numbers they map to. Every item of the
// main menu, the frame's toolbar, its accelerators and the host lists' context menus carries a
// command id; the enabling rules and the handlers work with the number (0 to 98), which also
// tells which area answers for the command: 0 to 14 and 94 to 98 the session, 15 to 63 the
// documents, 64 to 83 the messages, 84 to 88 the backup jobs, 89 to 92 the user list and 93
// the chat.
#ifndef APP_CORE_INTERNAL_COMMAND_H
#define APP_CORE_INTERNAL_COMMAND_H

#include <cstddef>
#include <cstdint>

namespace vaulder_app {

enum CommandId : uint32_t {
  // System menu.
  kIdConnect = 32773,
  kIdDisconnect = 32774,
  kIdLockout = 32860,
  kIdBack = 32872,
  kIdForward = 32779,
  kIdStatusOnline = 32875,
  kIdStatusBusy = 32876,
  kIdStatusAway = 32877,
  kIdStatusBeRightBack = 32878,
  kIdStatusOnThePhone = 32879,
  kIdStatusOutToLunch = 32880,
  kIdEditMyDetails = 32863,
  kIdChangePassword = 32775,
  kIdManageKeys = 32813,
  kIdKeySigning = 32848,
  kIdOptions = 32798,
  kIdViewSecurityPolicy = 32887,
  kIdEditSecurityPolicy = 32888,
  kIdUserManager = 32793,
  kIdShareGroups = 32796,
  kIdCoordinateResetPassword = 32891,
  kIdEnrollPasswordReset = 32890,
  kIdCoordinateAccountRecovery = 32893,
  kIdEnrollAccountRecovery = 32892,
  kIdParticipateAccountRecovery = 32894,
  kIdAppExit = 57665,
  // Documents menu and the document and folder list menus.
  kIdNewOther = 32797,
  kIdNewFolder = 32778,
  kIdImport = 32794,
  kIdImportDirectory = 32841,
  kIdWorkWithLatestVersion = 32802,
  kIdDetectNewWorkFiles = 32849,
  kIdClearWorkFiles = 32850,
  kIdClearAllWorkFiles = 32851,
  kIdEditDocument = 32788,
  kIdProperties = 32795,
  kIdVersions = 32824,
  kIdSharing = 32822,
  kIdDocumentAudit = 32823,
  kIdNotes = 32825,
  kIdTasks = 32826,
  kIdViewDocument = 32785,
  kIdDocumentMarkAllAsRead = 32804,
  kIdDocumentMarkAsRead = 32805,
  kIdExport = 32807,
  kIdExportToOffice = 32777,
  kIdExportAllToOffice = 32895,
  kIdDocumentArchive = 32808,
  kIdDownload = 32809,
  kIdDownloadAll = 32810,
  kIdRemoveLocalCopy = 32867,
  kIdEditWith = 32811,
  kIdViewWith = 32812,
  kIdDocumentEmailNotification = 32815,
  kIdAutomaticEmailOn = 61219,
  kIdAutomaticEmailOff = 61220,
  kIdCheckOut = 32790,
  kIdCheckIn = 32791,
  kIdUndoCheckOut = 32787,
  kIdOverrideCheckOut = 32865,
  kIdLockInformation = 32828,
  kIdCheckInAll = 32816,
  kIdUndoCheckOutAll = 32817,
  kIdDocumentFlag = 32839,
  kIdDocumentDelete = 32852,
  kIdDocumentEmptyDeleted = 32847,
  kIdRestoreDeletedDocument = 32897,
  kIdDocumentSelectAll = 32856,
  kIdMove = 32776,
  kIdCopy = 32889,
  kIdCompareChanges = 32909,
  kIdExploreWorkFolder = 32871,
  kIdEmail = 32781,
  kIdJumpToFolder = 32873,
  kIdSearchDocuments = 32899,
  // The document types of the New submenu, in the order they were added.
  kIdFirstNewType = 50001,
  kIdLastNewType = 51001,
  // Messages menu and the message list menu.
  kIdMessageDelete = 32827,
  kIdMessageSelectAll = 32857,
  kIdViewMessage = 32818,
  kIdComposeNewMessage = 32819,
  kIdReply = 32820,
  kIdReplyAll = 32835,
  kIdForwardMessage = 32821,
  kIdDownloadSelectedMessages = 32830,
  kIdDownloadAllMessages = 32831,
  kIdMessageRemoveLocalCopy = 32866,
  kIdMessageMarkAsRead = 32832,
  kIdMessageMarkAllAsRead = 32833,
  kIdMessageFlag = 32834,
  kIdMessageAudit = 32843,
  kIdMessageEmptyDeleted = 32846,
  kIdMessageEmailNotification = 32859,
  kIdRestoreDeletedMessage = 32896,
  kIdMessageArchive = 32782,
  kIdPrint = 61213,
  kIdSearchMessages = 32898,
  // The backup list's commands.
  kIdSelectAllBackupJobs = 32870,
  kIdNewBackupJob = 32868,
  kIdEditBackupJob = 32829,
  kIdDeleteBackupJob = 32869,
  kIdViewBackupReport = 32772,
  // The user list's and the chat's commands.
  kIdSignKey = 32861,
  kIdFingerprint = 32862,
  kIdNewChatWithUsers = 61214,
  kIdNewChat = 32780,
  // Ids whose number depends on the active area.
  kIdDelete = 32789,     // Delete and Shift+Delete
  kIdSelectAll = 32786,  // Ctrl+A
  kIdSearch = 32900,     // the toolbar's Search
  // View and Help menus.
  kIdStatusWindow = 32858,
  kIdErrorLog = 32792,
  kIdUsersGuide = 32902,
  kIdAbout = 57664,
};

// The internal command numbers, each under its command's name, with the bounds of each area's
// range.
enum InternalCommand : int32_t {
  kNumberConnect = 0,
  kNumberDisconnect = 1,
  kNumberLockout = 2,
  kNumberBack = 3,
  kNumberForward = 4,
  kNumberChangeStatus = 5,
  kNumberEditMyDetails = 6,
  kNumberChangePassword = 7,
  kNumberManageKeys = 8,
  kNumberKeySigning = 9,
  kNumberOptions = 10,
  kNumberViewSecurityPolicy = 11,
  kNumberEditSecurityPolicy = 12,
  kNumberUserManager = 13,
  kNumberShareGroups = 14,
  kNumberFirstDocument = 15,
  kNumberNewDocument = 15,
  kNumberNewFolder = 16,
  kNumberImport = 17,
  kNumberImportDirectory = 18,
  kNumberWorkWithLatestVersion = 19,
  kNumberDetectNewWorkFiles = 20,
  kNumberClearWorkFiles = 21,
  kNumberClearAllWorkFiles = 22,
  kNumberEditDocument = 23,
  kNumberProperties = 24,
  kNumberVersions = 25,
  kNumberSharing = 26,
  kNumberDocumentAudit = 27,
  kNumberNotes = 28,
  kNumberTasks = 29,
  kNumberViewDocument = 30,
  kNumberDocumentMarkAllAsRead = 31,
  kNumberDocumentMarkAsRead = 32,
  kNumberExport = 33,
  kNumberExportToOffice = 34,
  kNumberExportAllToOffice = 35,
  kNumberDocumentArchive = 36,
  kNumberDownload = 37,
  kNumberDownloadAll = 38,
  kNumberRemoveLocalCopy = 39,
  kNumberEditWith = 40,
  kNumberViewWith = 41,
  kNumberDocumentEmailNotification = 42,
  kNumberAutomaticEmailOn = 43,
  kNumberAutomaticEmailOff = 44,
  kNumberCheckOut = 45,
  kNumberCheckIn = 46,
  kNumberUndoCheckOut = 47,
  kNumberOverrideCheckOut = 48,
  kNumberLockInformation = 49,
  kNumberCheckInAll = 50,
  kNumberUndoCheckOutAll = 51,
  kNumberDocumentFlag = 52,
  kNumberDocumentDelete = 53,
  kNumberDocumentEmptyDeleted = 54,
  kNumberRestoreDeletedDocument = 55,
  kNumberDocumentSelectAll = 56,
  kNumberMove = 57,
  kNumberCopy = 58,
  kNumberCompareChanges = 59,
  kNumberExploreWorkFolder = 60,
  kNumberEmail = 61,
  kNumberJumpToFolder = 62,
  kNumberSearchDocuments = 63,
  kNumberLastDocument = 63,
  kNumberFirstMessage = 64,
  kNumberMessageDelete = 64,
  kNumberMessageSelectAll = 65,
  kNumberViewMessage = 66,
  kNumberComposeNewMessage = 67,
  kNumberReply = 68,
  kNumberReplyAll = 69,
  kNumberForwardMessage = 70,
  kNumberDownloadSelectedMessages = 71,
  kNumberDownloadAllMessages = 72,
  kNumberMessageRemoveLocalCopy = 73,
  kNumberMessageMarkAsRead = 74,
  kNumberMessageMarkAllAsRead = 75,
  kNumberMessageFlag = 76,
  kNumberMessageAudit = 77,
  kNumberMessageEmptyDeleted = 78,
  kNumberMessageEmailNotification = 79,
  kNumberRestoreDeletedMessage = 80,
  kNumberMessageArchive = 81,
  kNumberPrint = 82,
  kNumberSearchMessages = 83,
  kNumberLastMessage = 83,
  kNumberFirstBackup = 84,
  kNumberSelectAllBackupJobs = 84,
  kNumberNewBackupJob = 85,
  kNumberEditBackupJob = 86,
  kNumberDeleteBackupJob = 87,
  kNumberViewBackupReport = 88,
  kNumberLastBackup = 88,
  kNumberSelectAllUsers = 89,
  kNumberSignKey = 90,
  kNumberFingerprint = 91,
  kNumberNewChatWithUsers = 92,
  kNumberNewChat = 93,
  kNumberCoordinateResetPassword = 94,
  kNumberEnrollPasswordReset = 95,
  kNumberCoordinateAccountRecovery = 96,
  kNumberEnrollAccountRecovery = 97,
  kNumberParticipateAccountRecovery = 98,
  kNumberCount = 99,
};

// The number of command id `id`: true with `number` set when the id is in the table (the New
// submenu's range included); false, `number` -1, for the context ids and every other id.
bool GetInternalCommand(uint32_t id, int32_t& number);

// The number of a context id (kIdDelete, kIdSelectAll, kIdSearch) for the active area (the
// central interface's ActiveType: 1 documents, 2 messages, 3 backup jobs, 4 users); -1 when
// the area gives the id no number or the id is no context id.
int32_t ContextCommandNumber(uint32_t id, int32_t active_type);
bool IsContextCommand(uint32_t id);
// One of the six "Change Status" commands, kIdStatusOnline to kIdStatusOutToLunch.
constexpr bool IsStatusCommand(int64_t id) {
  return id >= kIdStatusOnline && id <= kIdStatusOutToLunch;
}

// Every id of the table with its number, in table order (the New submenu's range as its first
// id), for the tests and the menus.
struct CommandTableEntry {
  uint32_t id;
  int32_t number;
};
const CommandTableEntry* CommandTable(size_t& count);

}  // namespace vaulder_app

#endif  // APP_CORE_INTERNAL_COMMAND_H
