// The sets of object information parts the application asks the engine for, each named once and
// built from the parts' own names (vaulder_object_info::kHeader...). A reader of one object
// names the set it needs; the engine fills those parts and leaves the others empty.
#ifndef APP_CORE_OBJECT_INFO_PARTS_H
#define APP_CORE_OBJECT_INFO_PARTS_H

#include <cstdint>

#include "engine/records/object_info.h"

namespace vaulder_app {

// ---- Documents ----
// A document list row: creation, modification, lock, permissions, share list summary, header,
// version summary, private data.
inline constexpr uint32_t kPartsRow =
    vaulder_object_info::kCreation | vaulder_object_info::kModification |
    vaulder_object_info::kLock | vaulder_object_info::kPermissions |
    vaulder_object_info::kShareListSummary | vaulder_object_info::kHeader |
    vaulder_object_info::kVersionSummary | vaulder_object_info::kPrivateData;
// The list's first fill: a row without the permissions.
inline constexpr uint32_t kPartsFirstFill = kPartsRow & ~vaulder_object_info::kPermissions;
// The Recent filter's check: header and private data.
inline constexpr uint32_t kPartsRecent =
    vaulder_object_info::kHeader | vaulder_object_info::kPrivateData;
// The unread filter's recheck: share list summary, header, version summary, private data.
inline constexpr uint32_t kPartsUnreadRecheck =
    vaulder_object_info::kShareListSummary | vaulder_object_info::kHeader |
    vaulder_object_info::kVersionSummary | vaulder_object_info::kPrivateData;
// The default command of a row: lock and version summary.
inline constexpr uint32_t kPartsDefaultCommand =
    vaulder_object_info::kLock | vaulder_object_info::kVersionSummary;
inline constexpr uint32_t kPartsLock = vaulder_object_info::kLock;
// The workflows: lock, header and version summary.
inline constexpr uint32_t kPartsWorkflow = vaulder_object_info::kLock |
                                           vaulder_object_info::kHeader |
                                           vaulder_object_info::kVersionSummary;
// The properties' basic information page: creation, modification, permissions, unique id,
// header, metadata.
inline constexpr uint32_t kPartsBasicInformation =
    vaulder_object_info::kCreation | vaulder_object_info::kModification |
    vaulder_object_info::kPermissions | vaulder_object_info::kUniqueId |
    vaulder_object_info::kHeader | vaulder_object_info::kMetadata;
// The notes and tasks pages: permissions, share list, header, metadata, private data.
inline constexpr uint32_t kPartsNotesTasks =
    vaulder_object_info::kPermissions | vaulder_object_info::kShareList |
    vaulder_object_info::kHeader | vaulder_object_info::kMetadata |
    vaulder_object_info::kPrivateData;
// The versions page: permissions, header, versions with their metadata, version summary.
inline constexpr uint32_t kPartsVersionsPage =
    vaulder_object_info::kPermissions | vaulder_object_info::kHeader |
    vaulder_object_info::kVersions | vaulder_object_info::kVersionMetadata |
    vaulder_object_info::kVersionSummary;

// ---- Documents and messages ----
// The audit page: share list, header signature, audits with their signatures, versions with
// their signatures.
inline constexpr uint32_t kPartsAudit =
    vaulder_object_info::kShareList | vaulder_object_info::kShareListSignature |
    vaulder_object_info::kHeaderSignature | vaulder_object_info::kAudits |
    vaulder_object_info::kAuditSignatures | vaulder_object_info::kVersions |
    vaulder_object_info::kVersionSignatures;

// ---- Messages ----
// A message list row: creation, header, version summary, private data.
inline constexpr uint32_t kPartsMessageRow =
    vaulder_object_info::kCreation | vaulder_object_info::kHeader |
    vaulder_object_info::kVersionSummary | vaulder_object_info::kPrivateData;
// A row with its lock, as an update or a filter refill reads it.
inline constexpr uint32_t kPartsMessageUpdate = kPartsMessageRow | vaulder_object_info::kLock;
inline constexpr uint32_t kPartsMessageRefill =
    kPartsMessageUpdate & ~vaulder_object_info::kCreation;
// The read receipt: header, metadata, private data.
inline constexpr uint32_t kPartsMessageReceipt = vaulder_object_info::kHeader |
                                                 vaulder_object_info::kMetadata |
                                                 vaulder_object_info::kPrivateData;
// A reply or a forward: creation, header, metadata.
inline constexpr uint32_t kPartsMessageAnswer =
    vaulder_object_info::kCreation | vaulder_object_info::kHeader | vaulder_object_info::kMetadata;
// The message window: an answer's parts and the version summary.
inline constexpr uint32_t kPartsMessageView =
    kPartsMessageAnswer | vaulder_object_info::kVersionSummary;

}  // namespace vaulder_app

#endif  // APP_CORE_OBJECT_INFO_PARTS_H
