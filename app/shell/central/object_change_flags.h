// The change flags of another member's "objects modified" notice: one bit per kind of audit the
// change added to the object (the engine's vaulder_object::get_modify_flags), one flag word per
// object in the notice's numbers.
#ifndef APP_SHELL_CENTRAL_OBJECT_CHANGE_FLAGS_H
#define APP_SHELL_CENTRAL_OBJECT_CHANGE_FLAGS_H

#include <cstdint>

namespace vaulder_app {

enum ObjectChangeFlag : uint32_t {
  kChangeLock = 0x1,
  kChangeUnlock = 0x2,  // or a lock withdrawn
  kChangeOverrideLock = 0x4,
  kChangeMetadata = 0x8,
  kChangeShareList = 0x10,
  kChangeUnshareList = 0x20,
  kChangeCreateVersion = 0x40,
  kChangeUploadVersion = 0x80,  // the upload's progress, read from the object's summary
  kChangeVersionMetadata = 0x100,
  kChangeRollbackVersion = 0x200,  // how an unfinished upload leaves the record
};

// The changes a member is told of as "Document modified by".
inline constexpr uint32_t kChangesShownAsModified =
    kChangeMetadata | kChangeShareList | kChangeCreateVersion;

}  // namespace vaulder_app

#endif  // APP_SHELL_CENTRAL_OBJECT_CHANGE_FLAGS_H
