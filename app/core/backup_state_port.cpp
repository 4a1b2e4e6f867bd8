#include "app/core/backup_state_port.h"

namespace vaulder_app {

const char* BackupFileStatusText(int32_t code) {
  // Code 7 has no text of its own in the report's table; the file step records it for a
  // document whose share list does not give the user the backup right.
  static constexpr const char* kTexts[] = {
      "Error: Unknown error",
      "Error: File locked",
      "Error: File not found",
      "Error: File access failed",
      "Error: Document object not locked",
      "Error: Document content not downloaded",
      "Error: Document object duplicate id",
      "Error: Insufficient permissions",
      "Error: Document object access failed",
  };
  if (code < 0 || code >= static_cast<int32_t>(sizeof(kTexts) / sizeof(kTexts[0]))) {
    return nullptr;
  }
  return kTexts[code];
}

}  // namespace vaulder_app
