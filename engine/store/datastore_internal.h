// Names and limits shared by the record store's source files.
#ifndef ENGINE_STORE_DATASTORE_INTERNAL_H
#define ENGINE_STORE_DATASTORE_INTERNAL_H

#include <cstdint>

namespace vaulder::store_files {

inline constexpr const char* kIndexSuffix = ".dat_index";
inline constexpr const char* kTempIndexSuffix = ".dat_temp_index";
inline constexpr const char* kTransactionSuffix = ".dat_transaction";
inline constexpr const char* kCommitTransactionSuffix = ".dat_commit_transaction";
inline constexpr const char* kCompactSuffix = ".dat_compact";
inline constexpr const char* kCommitCompactSuffix = ".dat_commit_compact";
inline constexpr const char* kJournalSuffix = ".dat_journal";

inline constexpr uint64_t kMaxIndexFileSize = 0x7FFFFFFE;
// A log entry: offset:u64 header:u32, then the payload of a record entry.
inline constexpr uint32_t kLogEntryHeaderSize = 12;
// The log header: version:u32 checksum:u32 starting-size:u64.
inline constexpr uint32_t kLogHeaderSize = 16;
inline constexpr uint32_t kLogVersion = 2;
// A journal frame's header: version:u32 checksum:u32 starting-size:u64 frame-size:u64
// cycle:u64. Frames of an earlier release (version 3) lack the cycle.
inline constexpr uint32_t kFrameHeaderSize = 32;
inline constexpr uint32_t kFrameVersion = 4;
inline constexpr uint32_t kCycleFreeFrameHeaderSize = 24;
inline constexpr uint32_t kCycleFreeFrameVersion = 3;
// The modified-record mark of a record deleted in the open transaction.
inline constexpr uint64_t kDeletedMark = UINT64_MAX;

}  // namespace vaulder::store_files

#endif  // ENGINE_STORE_DATASTORE_INTERNAL_H
