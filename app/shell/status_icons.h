// The status bar's small icons by resource number, drawn for the project (16 x 16).
#ifndef APP_SHELL_STATUS_ICONS_H
#define APP_SHELL_STATUS_ICONS_H

#include <QIcon>

namespace vaulder_app {

enum StatusIcon : int {
  kIconOnline = 14,
  kIconDisconnected = 15,
  kIconOffline = 16,
  kIconTransactionSecond = 25,
  kIconBytesSent = 33,
  kIconBytesReceived = 34,
  kIconTransaction = 36,
  kIconSecureDeleteWorking = 170,
  kIconSecureDeleteWorkingSecond = 172,
  kIconSecureDeleteIdle = 174,
  kIconSecureDeleteError = 176,
};

// The icon of that number; a null icon for a number that is none of the above.
QIcon DrawStatusIcon(int id);

}  // namespace vaulder_app

#endif  // APP_SHELL_STATUS_ICONS_H
