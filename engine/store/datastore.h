// vaulder_datastore: numbered variable-length byte records in one main file that manages its
// own free space, changed only through transactions that are logged, committed by a rename
// and applied in two passes (verify, then write), with automatic compaction and recovery at
// open. Its one user is the local database; the store knows nothing of what a record holds.
//
// Main file: slots that tile the file from offset 0 to its end, no header, no gaps:
//   slot    = header:u32 LE payload
//   header  = bit 31: 1 free slot, 0 record; bits 0-30: payload size (a record's at most
//             0x4000000 bytes)
// Side files, named by appending a suffix to the full main file name:
//   ".dat_index"               the stored index (datastore_index.h), only while closed
//   ".dat_temp_index"          the index being written at close
//   ".dat_journal"             committed transactions not yet synced in the main file, and the
//                              open transaction's entries after them (datastore_transaction.cpp)
//   ".dat_transaction"         an open transaction's log of an earlier release of the store,
//                              dropped at open
//   ".dat_commit_transaction"  a committed log of an earlier release, applied at open
//   ".dat_compact"             a compacted copy being built (datastore_compaction.cpp)
//   ".dat_commit_compact"      a finished compacted copy being applied
// A commit is durable once its frame in the journal is synced: one sync per commit. The main
// file is written at once and synced at checkpoints (the journal past 4 MiB, before a
// compaction, at close), after which the journal's frames are retired and the next ones are
// written over them from its start, so a commit's sync rarely has to grow the file; the next
// open applies the journal's whole frames of the current cycle and drops an unfinished one. A
// compaction's rename into its commit name is its point of no return; side files are synced before
// their rename and the folder after it, so each step counts as done only once it survives a power
// cut.
//
// Record numbers exist only in the index: 0x80000000 means none; a rebuilt index (compaction,
// open without the index file) numbers the records afresh from 2 in file order. An abort keeps
// every number as it was before the transaction.
//
// Failures: file-system errors and misuse are broken invariants (the fatal stop, texts such as
// "write file failed - <system error>"). Damage found in the files at open (slots that do not
// tile the main file, a record over 64 MiB, a whole committed frame, a log or a compaction that
// fails its check) is logged and open answers kDamaged; an index file that does not decode or
// disagrees with the main file is logged and rebuilt.
//
// Concurrency: no lock of its own; the owner (the local database) serialises every call. While
// open, the main file holds an exclusive flock, so a second store on the same file, in this
// process or another, answers kLocked from create and open and touches nothing.
#ifndef ENGINE_STORE_DATASTORE_H
#define ENGINE_STORE_DATASTORE_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/secure/clear_buffer.h"
#include "engine/store/modified_records.h"
#include "platform/file_system_interface.h"

class vaulder_serialized_object;
namespace vaulder {
class file_window;
}

class vaulder_datastore {
 public:
  class index;

  static constexpr uint32_t kNoRecord = 0x80000000;
  static constexpr uint32_t kMaxRecordSize = 0x4000000;
  static constexpr uint32_t kBufferSize = 0x20000;

  enum class open_result {
    kOpened,
    kLocked,   // another store holds the main file; nothing was touched
    kDamaged,  // the files fail their checks; logged, nothing applied past the damage
  };

  // The file system is the caller's and must outlive the store.
  explicit vaulder_datastore(platform::FileSystem& file_system = platform::GetLinuxFileSystem());
  // Closes an open store as close_index(nullptr) followed by close_handles() do.
  ~vaulder_datastore();
  vaulder_datastore(const vaulder_datastore&) = delete;
  vaulder_datastore& operator=(const vaulder_datastore&) = delete;

  // Requires the store closed. Takes the lock on `file_name` (creating it when missing), then
  // deletes every side file and empties the main file. The main file is emptied rather than
  // deleted and made again so that the lock stays on the one file every opener locks.
  [[nodiscard]] open_result create(const std::filesystem::path& file_name);

  // Requires the store closed. Opens the existing main file (a missing one is a broken
  // invariant) and takes its lock, drops unfinished work, applies committed work, then loads the
  // index file when `use_index_file` is set and it checks out, else scans. `attached` receives
  // the object stored with the index, or null (always null after a scan).
  [[nodiscard]] open_result open(const std::filesystem::path& file_name, bool use_index_file,
                                 std::unique_ptr<vaulder_serialized_object>* attached);

  // Writes the index with `attached` (may be null) to ".dat_index" through ".dat_temp_index"
  // and discards the index. An open transaction is aborted first (logged), so the file never
  // describes uncommitted changes, and the commits are made durable in the main file, whose
  // journal goes. Without an open main file it does nothing.
  void close_index(vaulder_serialized_object* attached);
  // Closes the main file and the journal; a journal left behind (no close_index) keeps its
  // committed frames for the next open, which applies them and drops an open transaction's.
  // Use after close_index.
  void close_handles();

  bool is_open() const { return main_ != nullptr; }
  bool in_transaction() const { return log_ != nullptr; }

  // The payload of an existing record. *data points into the store's buffers and stays valid
  // until the next call that reads or changes the store (a read, commit, abort, open or close).
  // A record written in the open transaction reads its new bytes back from the log.
  void read_record(uint32_t number, const uint8_t** data, uint32_t* size);
  // Writes a record inside the open transaction. *number = kNoRecord allocates a new number,
  // returned in *number; an existing number keeps its number. size <= kMaxRecordSize.
  void write_record(uint32_t* number, uint32_t size, const uint8_t* data);
  void delete_record(uint32_t number);

  // Ascending record numbers: a position from the first, then each call of the second answers
  // the number at the position and moves it on; index::kEndPosition is the end.
  uint64_t get_record_number_iterator() const;
  uint32_t get_next_record_number(uint64_t& position) const;

  // Records, free blocks, and the percentages of free blocks among all blocks and of free
  // payload bytes among all payload bytes (0.0 when there are none).
  void get_compaction_statistics(uint32_t* records, uint32_t* deleted_records,
                                 double* wasted_records, double* wasted_space) const;

  void begin_transaction();
  // Commits the open transaction; *compacted tells whether a compaction followed, after which
  // every record number the owner held is stale.
  void commit_transaction(bool* compacted);
  // Drops the open transaction; the index is again exactly what it was at the begin (record
  // numbers, free blocks and their order), as is the unchanged main file.
  void abort_transaction();

  // The journal size that ends a commit with a checkpoint (4 MiB unless set); tests lower it to
  // cross many checkpoints in a short workload.
  void set_checkpoint_bytes(uint64_t bytes) { checkpoint_bytes_ = bytes; }

  // The index while open (null when closed), for the owner's checks and for tests.
  const index* get_index() const { return index_.get(); }
  const std::filesystem::path& get_file_name() const { return file_name_; }

  // The compaction rule on the index's totals.
  static bool is_compaction_due(uint64_t record_bytes, uint64_t free_bytes, uint32_t records,
                                uint32_t free_blocks);

 private:
  enum class check_result { kGood, kDamaged };

  std::filesystem::path side_file(const char* suffix) const;
  // Deletes a side file; a missing one counts as deleted; other failures are fatal.
  void delete_side_file(const char* suffix, const char* function);
  void sync_folder(const char* function);
  void fail_open(open_result* result, open_result why);
  // Opens the main file and takes its lock; false with *result = kLocked when another store
  // holds it (nothing else touched).
  bool open_locked(const std::filesystem::path& file_name, platform::OpenMode mode,
                   const char* action, const char* function, open_result* result);

  // Applies what was committed but not finished; *applied tells whether there was any.
  [[nodiscard]] check_result recover_at_open(bool* applied);
  // Applies the journal's whole committed frames in order, drops the rest and leaves the
  // journal open and empty; kDamaged (logged) for a frame whose checksum holds but whose
  // entries do not fit the main file.
  [[nodiscard]] check_result recover_journal(bool* applied);
  // Syncs the main file, then retires the journal's frames (the first frame's header zeroed and
  // synced, a new cycle chosen): every commit so far is then durable in the main file alone.
  void checkpoint(const char* function);
  // A fresh random cycle for the frames that follow: a retired frame further on in the journal
  // never carries it, so it cannot be taken for one of the new frames.
  void start_journal_cycle();
  // Opens (making it when missing) and empties the journal after a create.
  void open_empty_journal(const char* function);
  [[nodiscard]] check_result open_index(bool use_index_file,
                                        std::unique_ptr<vaulder_serialized_object>* attached);
  // Loads ".dat_index" when it decodes and agrees with the main file; logs and answers null
  // otherwise.
  std::unique_ptr<index> load_index_file(uint64_t main_size,
                                         std::unique_ptr<vaulder_serialized_object>* attached);
  // Scans the main file into a new index; kDamaged (logged) when the slots do not tile it or a
  // record is over the limit.
  [[nodiscard]] check_result build_index();
  void rebuild_index(const char* function);

  void mark_record_modified(uint32_t number, uint64_t log_payload_offset);
  void clear_modified_records() { modified_records_.clear(); }
  void free_slot(uint32_t number);
  void add_to_transaction_log(uint64_t offset, bool free_flag, const uint8_t* data, uint32_t size);
  void append_to_log(const uint8_t* bytes, uint32_t size);
  void flush_transaction_log(const char* function);
  // Applies a committed log: kDamaged (logged) when pass 1 refuses it, before any change.
  [[nodiscard]] check_result apply_transaction(platform::File& commit_file, bool at_open);
  // Pass 1 over the entries in [begin, end) of `window`'s file: each must lie inside the main
  // file as the entries grow it from `starting_size`; *checksum folds in their bytes. Answers
  // the text of the first fault, or null.
  const char* verify_entries(vaulder::file_window& window, uint64_t begin, uint64_t end,
                             uint64_t starting_size, uint32_t* checksum, const char* function);
  // Pass 2: writes the entries in [begin, end) to the main file in log order. A failure is
  // announced ("WARNING: INCOMPLETE TRANSACTION") and fatal; the committed work is applied
  // again at the next open.
  void write_entries(vaulder::file_window& window, uint64_t begin, uint64_t end,
                     const char* function);
  // Answers false when the compacted copy failed its check and was dropped (logged).
  bool compact();
  [[nodiscard]] check_result apply_compact(platform::File& commit_file);
  void invalidate_read_window();

  platform::FileSystem& file_system_;
  std::filesystem::path file_name_;
  std::unique_ptr<platform::File> main_;
  std::unique_ptr<platform::File> journal_;
  // The journal while a transaction is open, else null; its frame starts at frame_start_, after
  // the committed frames, which end at journal_end_.
  platform::File* log_ = nullptr;
  uint64_t frame_start_ = 0;
  uint64_t journal_end_ = 0;
  uint64_t journal_cycle_ = 0;
  // The journal's size past which a commit ends with a checkpoint. Larger spreads the main
  // file's sync over more commits; smaller bounds what an open replays after a crash.
  uint64_t checkpoint_bytes_ = 0x400000;
  uint32_t log_checksum_ = 1;
  // Bytes of the open frame so far (file plus pending), bytes already in the file, and the
  // entries not yet written (the first log_pending_size_ bytes of log_pending_); offsets from
  // frame_start_.
  uint64_t log_size_ = 0;
  uint64_t log_written_ = 0;
  ClearBuffer log_pending_;
  uint32_t log_pending_size_ = 0;
  // Record numbers written or deleted in the open transaction, each with the frame offset of
  // its newest payload (kDeletedMark for a deletion).
  vaulder::modified_records modified_records_;
  ClearBuffer read_buffer_;
  ClearBuffer large_read_buffer_;
  ClearBuffer copy_buffer_;
  // The main-file bytes held in read_buffer_: [window_offset_, window_offset_ + window_size_).
  uint64_t window_offset_ = 0;
  uint32_t window_size_ = 0;
  uint64_t last_read_end_ = UINT64_MAX;
  std::unique_ptr<index> index_;
};

#endif  // ENGINE_STORE_DATASTORE_H
