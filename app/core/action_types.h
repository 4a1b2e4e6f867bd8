// The action types: every piece of queued user work carries one. Types 0 to 30 become one
// engine client request each; 31 to 64 are jobs the pump runs at once on the GUI thread.
#ifndef APP_CORE_ACTION_TYPES_H
#define APP_CORE_ACTION_TYPES_H

#include <cstdint>

namespace vaulder_app {

enum ActionType : int32_t {
  kActionNone = -1,
  kActionModifyCurrentUser = 0,
  kActionChangeUserStatus = 1,
  kActionModifyUserOptions = 2,
  kActionModifyOfficeOptions = 3,
  kActionModifyCurrentUserAndOfficeOptions = 4,
  kActionSetUserKeySignatures = 5,
  kActionManageUsers = 6,
  kActionSetShareGroups = 7,
  kActionSetPrivateData = 8,
  kActionCreateObjects = 9,
  kActionLockObjects = 10,
  kActionUnlockObjects = 11,
  kActionModifyMetadata = 12,
  kActionModifySharelists = 13,
  kActionDeleteObjects = 14,
  kActionUnshareObjects = 15,
  kActionCreateVersion = 16,
  kActionModifyVersionMetadata = 17,
  kActionRollBackVersion = 18,
  kActionUploadVersion = 19,
  kActionAbortUploadVersion = 20,
  kActionDownloadVersions = 21,
  kActionAbortDownloadVersions = 22,
  kActionOpenChat = 23,
  kActionSendChatMessage = 24,
  kActionLeaveChat = 25,
  kActionGetPasswordResetMaterial = 26,
  kActionGetAccountRecoveryMaterial = 27,
  kActionGetDisclosureMaterial = 28,
  kActionRecoverUserKeys = 29,
  kActionDiscloseRecoverySplit = 30,
  kLastRequestAction = 30,
  kActionPrepareDisconnect = 31,
  kActionDisconnect = 32,
  kActionNoJob33 = 33,
  kActionReopenUserManager = 34,
  kActionViewDocument = 35,
  kActionEditDocument = 36,
  kActionExportDocuments = 37,
  kActionArchiveDocuments = 38,
  kActionImportNextFiles = 39,
  kActionWorkWithDocuments = 40,
  kActionDocumentProperties = 41,
  kActionDocumentVersions = 42,
  kActionDocumentShareLists = 43,
  kActionNoJob44 = 44,
  kActionDocumentNotes = 45,
  kActionDocumentTasks = 46,
  kActionMoveDocuments = 47,
  kActionCopyDocuments = 48,
  kActionWelcomeDocument = 49,
  kActionCompareChanges = 50,
  kActionEmailDocuments = 51,
  kActionCopyNextFile = 52,
  kActionEmailNotificationOn = 53,
  kActionEmailNotificationOff = 54,
  kActionComposeMessage = 55,
  kActionViewMessage = 56,
  kActionNoJob57 = 57,
  kActionForwardMessage = 58,
  kActionNoJob59 = 59,
  kActionReserved60 = 60,
  kActionWelcomeMessage = 61,
  kActionKeyRecoveryCompletionMessages = 62,
  kActionKeyRecoveryMessages = 63,
  kActionDisclosureNotices = 64,
  kLastAction = 64,
};

// The object types an action works on (the same numbering as the active area 1 to 3).
enum ActionObjectType : uint64_t {
  kNoObjectType = 0,
  kDocumentObject = 1,
  kMessageObject = 2,
  kBackupJobObject = 3,
};

// Application message that runs the action pump; no parameters.
constexpr uint32_t kPumpActionsMessage = 2034;

constexpr bool IsRequestAction(int32_t type) { return type >= 0 && type <= kLastRequestAction; }

// The name of a request type (0 to 30) for "%s failed."; 26, 27 and 28 share one. Any other
// type is a broken invariant.
const char* ActionTypeToName(int32_t type);

}  // namespace vaulder_app

#endif  // APP_CORE_ACTION_TYPES_H
