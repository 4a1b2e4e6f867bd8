// The fixed filters of the host tree, by id: the documents' 101 to 111, the messages' 201 to 207,
// the backup jobs' and the user list's; the documents' folders take the ids from
// kFirstFolderFilter up.
#ifndef APP_CORE_FIXED_FILTERS_H
#define APP_CORE_FIXED_FILTERS_H

#include <cstdint>

namespace vaulder_app {

enum FixedFilter : uint32_t {
  kFilterRecentDocuments = 101,
  kFilterAllDocuments = 102,
  kFilterSearchDocuments = 103,
  kFilterIncompleteTasks = 104,
  kFilterLockedByMe = 105,
  kFilterFlaggedDocuments = 106,
  kFilterUnreadDocuments = 107,
  kFilterDeletedDocuments = 108,
  kFilterDownloadDocuments = 109,  // hidden: the documents that need a download
  kFilterTransferDocuments = 110,
  kFilterTrulyUnreadDocuments = 111,  // hidden: the unread documents
  kFilterMessageInbox = 201,
  kFilterSentMessages = 202,
  kFilterDeletedMessages = 203,
  kFilterFlaggedMessages = 204,
  kFilterSearchMessages = 205,
  kFilterUnreadMessages = 206,
  kFilterDownloadMessages = 207,
  kFilterBackupJobs = 301,
  kFilterUsers = 401,
};
inline constexpr uint32_t kFirstFolderFilter = 1100;

// One of the documents' fixed filters or a folder (every id from kFirstFolderFilter up).
constexpr bool IsDocumentFilterId(int64_t filter_id) {
  return (filter_id >= kFilterRecentDocuments && filter_id <= kFilterTrulyUnreadDocuments) ||
         filter_id >= kFirstFolderFilter;
}

}  // namespace vaulder_app

#endif  // APP_CORE_FIXED_FILTERS_H
