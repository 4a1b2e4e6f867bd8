// The users area's dialogs keep their controls by the resource ids the tests and the gallery
// name them by.
#ifndef APP_USERS_DIALOG_CONTROLS_H
#define APP_USERS_DIALOG_CONTROLS_H

#include <utility>
#include <vector>

namespace vaulder_app {

// The controls of the users area's dialogs, by resource id (1 and 2 are OK and Cancel).
enum UsersDialogControl : int {
  kControlUsername = 1054,                     // Username
  kControlFullName = 1447,                     // Full name
  kControlOfficeName = 1003,                   // Office name
  kControlKeyNumber = 1158,                    // Key Number
  kControlKeyType = 1159,                      // Key Type
  kControlDateCreated = 1161,                  // Date Created
  kControlExpiryDate = 1162,                   // Expiry Date
  kControlFingerprint = 1163,                  // Fingerprint
  kControlSigningDate = 1165,                  // Signing Date
  kControlVerified = 1166,                     // Verified
  kControlNote = 1171,                         // Note
  kControlRemove = 1063,                       // &Remove
  kControlIgnore = 1181,                       // &Ignore
  kControlRemoveAll = 1240,                    // Remove &All
  kControlDetails = 32806,                     // &Details...
  kControlFingerprintButton = 32814,           // &Fingerprint...
  kControlSignKey = 32784,                     // &Sign Key...
  kControlHelp = 57670,                        // Help
  kControlNew = 1009,                          // &New...
  kControlEdit = 1276,                         // &Edit...
  kControlMove = 1277,                         // &Move...
  kControlDelete = 1020,                       // &Delete
  kControlExportAllUsers = 1396,               // &Export All... (users)
  kControlImportUsers = 1345,                  // &Import... (users)
  kControlNoNotification = 1116,               // Do not send notification email to new users
  kControlSendNotification = 1137,             // Send notification email to new users
  kControlSendNotificationAndPassword = 1167,  // Send notification email and temporary password
  kControlSetPermission = 1141,                // &Set Permission... / &Permission...
  kControlExportAllGroups = 1397,              // E&xport All... (share groups)
  kControlImportGroups = 1398,                 // &Import... (share groups)
  kControlVerify = 1552,                       // &Verify...
  kControlSelectAll = 1049,                    // Select &All
  kControlSelectNone = 1050,                   // Select &None
  kControlPublic = 1115,                       // Public
  kControlPrivate = 1124,                      // Private
  // The five password-reset question rows: the question's drop-down list and its answer.
  kControlQuestion1 = 1401,
  kControlQuestion2 = 1405,
  kControlQuestion3 = 1406,
  kControlQuestion4 = 1407,
  kControlQuestion5 = 1033,
  kControlAnswer1 = 1284,
  kControlAnswer2 = 1339,
  kControlAnswer3 = 1348,
  kControlAnswer4 = 1357,
  kControlAnswer5 = 1378,
};

template <class Control>
using ControlsById = std::vector<std::pair<int, Control*>>;

// The control of `id`, or null.
template <class Control>
Control* FindControl(const ControlsById<Control>& controls, int id) {
  for (const auto& [control_id, control] : controls) {
    if (control_id == id) return control;
  }
  return nullptr;
}

}  // namespace vaulder_app

#endif  // APP_USERS_DIALOG_CONTROLS_H
