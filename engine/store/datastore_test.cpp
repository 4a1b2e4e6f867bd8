/*
 * Checks the record store against a fake file system: the tests run transactions or lay out files
 * by hand, then compare the main file, the journal and the side files with bytes built by helpers.
 * A write goes to the journal while its transaction is open, a commit applies it to the main file,
 * a checkpoint makes the main file durable and retires the journal's frames, and a close writes
 * the index file that the next open loads and removes. Open also finishes committed work, drops
 * unfinished work, rebuilds an unusable index and refuses damaged files. In the main file a slot
 * is a 4-byte little-endian header, the payload size with the top bit set for a free block,
 * followed by the payload; the offsets in the tests count both parts.
 */
#include "engine/store/datastore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "engine/secure/clear_buffer.h"
#include "engine/serialization/testing/serialization_test_support.h"
#include "engine/store/datastore_index.h"
#include "engine/store/testing/store_test_support.h"
#include "platform/testing/fake_file_system.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace store_test;
using platform::testing::FakeFileSystem;
using open_result = vaulder_datastore::open_result;

constexpr const char* kMain = "/db/vaulder.dat";

// The suffix goes after the whole main path, not in place of its extension: ".dat_journal" gives
// "/db/vaulder.dat.dat_journal".
std::string side(const char* suffix) { return std::string(kMain) + suffix; }

// The helpers act on store_ at kMain and expect create() or open() to have succeeded; write() and
// commit() also need a transaction that the test itself has begun.
class DatastoreTest : public ::testing::Test {
 protected:
  DatastoreTest() { EXPECT_TRUE(fs_.CreateDirectory("/db")); }

  void create() { ASSERT_EQ(store_.create(kMain), open_result::kOpened); }
  // attached_ receives the owner's object when an index file is loaded. It stays null when the
  // index is rebuilt, which several tests use to tell the two paths apart.
  open_result open(bool use_index = true) { return store_.open(kMain, use_index, &attached_); }
  void close() {
    // The index is closed first, while the files are still open: this step aborts an open
    // transaction, retires the journal and writes the index file. close_handles alone does none of
    // the index work.
    store_.close_index(nullptr);
    store_.close_handles();
  }
  // The number goes both ways: kNoRecord asks the store for a new number, which is returned, while
  // an existing number rewrites that record and comes back unchanged.
  uint32_t write(const bytes& payload, uint32_t number = vaulder_datastore::kNoRecord) {
    store_.write_record(&number, static_cast<uint32_t>(payload.size()), payload.data());
    return number;
  }
  // Returns whether the commit also compacted the file. After a compaction the records have new
  // numbers, so numbers kept from before it must not be used.
  bool commit() {
    bool compacted = false;
    store_.commit_transaction(&compacted);
    return compacted;
  }
  // Copies the payload out, so the result can be kept and compared after later writes or commits.
  bytes read(uint32_t number) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    store_.read_record(number, &data, &size);
    return bytes(data, data + size);
  }
  // Whether the record reads `expected`, compared where the store keeps it (no copy of a
  // 64 MiB record).
  ::testing::AssertionResult reads(uint32_t number, const bytes& expected) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    store_.read_record(number, &data, &size);
    return same_bytes(data, size, expected);
  }
  bytes main_file() const { return fs_.Contents(kMain); }
  // The journal's committed frames (kept until the next checkpoint).
  bytes journal() const { return fs_.Contents(side(".dat_journal")); }

  vaulder::test_support::log_capture log_;
  // Declared before store_, which is built on it, so the file system exists first and is destroyed
  // after the store.
  FakeFileSystem fs_;
  vaulder_datastore store_{fs_};
  std::unique_ptr<vaulder_serialized_object> attached_;
};

TEST_F(DatastoreTest, AnEmptyCommitWritesAThirtyTwoByteFrameAndChangesNothing) {
  create();
  store_.begin_transaction();
  EXPECT_FALSE(commit());
  // With no entries the frame is its header alone, kFrameHeaderSize bytes.
  EXPECT_EQ(journal().size(), 32u);
  // The cycle is read back from the journal because the test does not choose it; the other fields
  // must match the expected frame exactly.
  EXPECT_EQ(journal(), journal_frame(0, {}, frame_cycle(journal())));
  EXPECT_TRUE(main_file().empty());
  // A commit goes through the journal only. These two names belong to separate log files, which
  // open still handles when it finds them.
  EXPECT_EQ(fs_.Stat(side(".dat_transaction")), platform::PathState::kMissing);
  EXPECT_EQ(fs_.Stat(side(".dat_commit_transaction")), platform::PathState::kMissing);
}

TEST_F(DatastoreTest, TheFirstRecordIsNumberTwoAtOffsetZeroThroughTheDocumentedLog) {
  create();
  store_.begin_transaction();
  // Numbering starts at 2, both here and when an index is rebuilt from the main file.
  EXPECT_EQ(write(text_bytes("hello")), 2u);
  commit();
  // The frame starts at main file size 0 and its one entry writes the record at offset 0. Applied
  // to the main file, this gives a 9-byte slot, 4 for the header and 5 for "hello".
  EXPECT_EQ(journal(),
            journal_frame(0, {{0, false, 0, text_bytes("hello")}}, frame_cycle(journal())));
  EXPECT_EQ(main_file(), record_slot(text_bytes("hello")));
  EXPECT_EQ(read(2), text_bytes("hello"));
}

// A commit syncs the journal alone: its frames pile up, each starting where the main file
// ended, until a checkpoint (here the close) syncs the main file and the journal goes.
TEST_F(DatastoreTest, ACommitSyncsOnlyTheJournalUntilACheckpoint) {
  create();
  std::vector<bytes> frames;
  for (uint64_t i = 0; i < 3; ++i) {
    const bytes payload = text_bytes("record " + std::to_string(i));
    store_.begin_transaction();
    write(payload);
    // Counted after the begin and the write, so that the difference below covers the commit alone.
    const uint64_t syncs = fs_.syncs();
    commit();
    EXPECT_EQ(fs_.syncs() - syncs, 1u) << i;
    // Each payload, such as "record 0", has 8 bytes and takes a 12-byte slot. Commit i therefore
    // finds the main file 12 * i bytes long and appends there: 0, 12, 24. With no checkpoint in
    // between, the frames share one cycle.
    frames.push_back(journal_frame(12 * i, {{12 * i, false, 0, payload}}, frame_cycle(journal())));
  }
  EXPECT_EQ(journal(), concat({frames[0], frames[1], frames[2]}));
  const bytes main = main_file();
  close();
  EXPECT_EQ(fs_.Stat(side(".dat_journal")), platform::PathState::kMissing);
  // What the close left is durable on its own.
  FakeFileSystem after_power_cut(fs_.DurableImage());
  EXPECT_EQ(after_power_cut.Contents(kMain), main);
}

// At open, the journal's whole frames are applied in order; the first frame whose commit never
// reached its sync ends the walk and is dropped with the rest, as does a frame of another cycle
// (retired at a checkpoint, the new cycle's frames written over its start) or a zeroed header
// (the checkpoint's mark), both without being called unfinished. Frames of an earlier release
// (version 3, without a cycle) are applied as before. A whole frame whose checksum holds but
// whose entry lies past the main file's end is damage.
TEST_F(DatastoreTest, OpenAppliesWholeJournalFramesAndDropsAnUnfinishedOne) {
  constexpr uint64_t kCycle = 0x1122334455667788u;
  for (const std::optional<uint64_t> cycle : {std::optional<uint64_t>(), std::optional(kCycle)}) {
    SCOPED_TRACE(cycle ? "version 4" : "version 3");
    // "one" and "two" each fill a 7-byte slot, so the frames start at 0 and 7 and a third one
    // would start at 14. An empty cycle builds a version 3 frame.
    const bytes one = journal_frame(0, {{0, false, 0, text_bytes("one")}}, cycle);
    const bytes two = journal_frame(7, {{7, false, 0, text_bytes("two")}}, cycle);
    const auto third = [&](std::optional<uint64_t> third_cycle) {
      return journal_frame(14, {{14, false, 0, text_bytes("three")}}, third_cycle);
    };
    bytes open_frame = third(cycle);
    // Bytes 16 to 23 hold the frame size in both versions, so zeroing them gives a frame whose
    // size was never filled in.
    std::fill(open_frame.begin() + 16, open_frame.begin() + 24, 0);
    bytes bad_checksum = third(cycle);
    // The last byte belongs to the payload. Flipping a bit there leaves the header and the length
    // intact, so only the checksum can tell.
    bad_checksum.back() ^= 1;
    bytes cut = third(cycle);
    // The header still states the full size, which now reaches 2 bytes past the end of the
    // journal.
    cut.resize(cut.size() - 2);
    struct row {
      const char* what;
      bytes tail;
      // Whether the log must mention an unfinished transaction. The main file ends the same either
      // way, since no tail may be applied.
      bool dropped;
    };
    std::vector<row> rows = {
        {"nothing after them", {}, false},
        {"an open frame", open_frame, true},
        {"a failing checksum", bad_checksum, true},
        {"a frame cut short", cut, true},
        {"a partial header", bytes{3, 0, 0}, true},
        {"a zeroed header before a whole frame", concat({bytes(32, 0), third(cycle)}), false},
    };
    // These two tails need a version 4 cycle before them. A whole frame of another cycle ends the
    // walk silently as retired, while a version 3 frame after version 4 ones is reported as
    // unfinished.
    if (cycle) {
      rows.push_back({"a whole frame of another cycle", third(kCycle + 1), false});
      rows.push_back({"a whole frame of an earlier release", third(std::nullopt), true});
    }
    for (const row& r : rows) {
      SCOPED_TRACE(r.what);
      FakeFileSystem fs;
      ASSERT_TRUE(fs.CreateDirectory("/db"));
      fs.SetContents(kMain, {});
      fs.SetContents(side(".dat_journal"), concat({one, two, r.tail}));
      log_.clear();
      vaulder_datastore store(fs);
      ASSERT_EQ(store.open(kMain, true, nullptr), open_result::kOpened);
      EXPECT_EQ(fs.Contents(kMain),
                concat({record_slot(text_bytes("one")), record_slot(text_bytes("two"))}));
      // The index is built from the recovered main file, so the records get 2 and 3 in file order.
      expect_store_matches(store, fs.Contents(kMain),
                           {{2, text_bytes("one")}, {3, text_bytes("two")}});
      EXPECT_TRUE(fs.Contents(side(".dat_journal")).empty());
      EXPECT_EQ(log_.contains("an unfinished transaction in the journal is dropped"), r.dropped);
      // Applied and emptied durably: a power cut now loses nothing.
      FakeFileSystem after(fs.DurableImage());
      EXPECT_EQ(after.Contents(kMain), fs.Contents(kMain));
    }

    FakeFileSystem fs;
    ASSERT_TRUE(fs.CreateDirectory("/db"));
    fs.SetContents(kMain, {});
    // The second frame is whole and starts at the right size, 7, but its entry writes at offset
    // 100, which would leave a gap. Such a frame was committed, so open refuses the store instead
    // of dropping it as unfinished.
    fs.SetContents(side(".dat_journal"),
                   concat({one, journal_frame(7, {{100, false, 0, text_bytes("far")}}, cycle)}));
    log_.clear();
    vaulder_datastore store(fs);
    EXPECT_EQ(store.open(kMain, true, nullptr), open_result::kDamaged);
    EXPECT_TRUE(log_.contains("recover_journal: invalid transaction file format"));
  }
}

// A checkpoint syncs the main file and retires the frames by zeroing the first header, keeping
// the journal's length; the next cycle's frames overwrite the old ones from the start, so a
// commit of no more bytes than the journal holds leaves its length alone. A power cut after
// the new commit brings back its record and none of the retired frames.
TEST_F(DatastoreTest, ACheckpointRetiresTheFramesAndTheNextOnesReuseTheJournal) {
  create();
  // Three commits under the default threshold leave three frames in the journal, all of the same
  // cycle.
  for (const char* text : {"first", "second", "third"}) {
    store_.begin_transaction();
    write(text_bytes(text));
    commit();
  }
  const bytes before = journal();
  const uint64_t old_cycle = frame_cycle(before);
  // With a threshold of one byte the next commit is certain to pass it. The checkpoint runs after
  // that commit, so its frame is appended first and retired with the others.
  store_.set_checkpoint_bytes(1);
  store_.begin_transaction();
  const uint32_t fourth = write(text_bytes("fourth"));
  commit();  // past the new threshold: the checkpoint follows the commit
  const bytes retired = journal();
  // The journal has grown by the fourth frame and was not cut. Only the first 32 bytes are zeroed,
  // which is enough to stop a walk from the start, and the older frames' remaining bytes are still
  // there.
  ASSERT_GT(retired.size(), before.size());
  EXPECT_EQ(bytes(retired.begin(), retired.begin() + 32), bytes(32, 0));
  EXPECT_EQ(bytes(retired.begin() + 32, retired.begin() + before.size()),
            bytes(before.begin() + 32, before.end()));

  // Raised to 4 MiB so that the next commit does not checkpoint and its frame stays in the journal
  // to be looked at.
  store_.set_checkpoint_bytes(0x400000);
  store_.begin_transaction();
  // The same 6 bytes in length under the same number, so the record is rewritten in place. By the
  // sizes of the frame and entry headers its frame takes 32 + 12 + 6 = 50 bytes, well within the
  // four retired frames, and the journal keeps its length.
  write(text_bytes("FOURTH"), fourth);
  commit();
  const bytes reused = journal();
  EXPECT_EQ(reused.size(), retired.size());
  // The new cycle is what separates this frame from the retired ones whose bytes still follow it.
  EXPECT_NE(frame_cycle(reused), old_cycle);
  const bytes main = main_file();
  FakeFileSystem after_power_cut(fs_.DurableImage());
  vaulder_datastore store(after_power_cut);
  // The durable image has the main file as of the checkpoint, with "fourth" in it, and the synced
  // new frame. Open must apply that frame to reach "FOURTH".
  ASSERT_EQ(store.open(kMain, false, nullptr), open_result::kOpened);
  EXPECT_EQ(after_power_cut.Contents(kMain), main);
  EXPECT_FALSE(log_.contains("an unfinished transaction in the journal is dropped"));
}

// Records a (1 byte) and free blocks of 10, 12 and 20 bytes between records b, c, d.
bytes placement_file() {
  // The slots start at 0 (a), 5 (free 10), 19 (b), 24 (free 12), 40 (c), 45 (free 20) and 69 (d),
  // and the file ends at 74.
  return concat({record_slot({'a'}), free_slot(10), record_slot({'b'}), free_slot(12),
                 record_slot({'c'}), free_slot(20), record_slot({'d'})});
}

TEST_F(DatastoreTest, BestFitPlacesExactFitsSplitsLargerBlocksAndAppendsOtherwise) {
  fs_.SetContents(kMain, placement_file());
  ASSERT_EQ(open(), open_result::kOpened);
  store_.begin_transaction();
  // A block larger than the payload is split only if it has room for another 4-byte header and at
  // least one byte after it. For 11 bytes the smallest block that fits, 12, fails this, and the
  // store appends at 74 without trying the 20-byte block. For 15 bytes the 20-byte block leaves 20
  // - 15 - 4 = 1.
  const bytes ten(10, 'T'), eleven(11, 'E'), fifteen(15, 'F');
  const uint32_t t = write(ten);      // takes the 10-byte block
  const uint32_t e = write(eleven);   // best fit 12 is neither exact nor > 15: appended
  const uint32_t f = write(fifteen);  // splits the 20-byte block: record + 1-byte free slot
  commit();
  // The rest of the split block gets a header of its own: size 1 in the low bytes and the free bit
  // in the top byte. Its single payload byte keeps the old filler, 0xEE, since freeing or
  // splitting does not clear payloads.
  const bytes free_rest = {0x01, 0x00, 0x00, 0x80};  // free header of 1 byte, payload kept
  bytes expected = concat({record_slot({'a'}), record_slot(ten), record_slot({'b'}), free_slot(12),
                           record_slot({'c'}), record_slot(fifteen), free_rest, bytes{0xEE},
                           record_slot({'d'}), record_slot(eleven)});
  EXPECT_EQ(main_file(), expected);
  expect_store_matches(
      store_, main_file(),
      {{2, {'a'}}, {3, {'b'}}, {4, {'c'}}, {5, {'d'}}, {t, ten}, {e, eleven}, {f, fifteen}});
}

TEST_F(DatastoreTest, RewritesKeepTheNumberAndTheOffsetOnlyForTheSameSize) {
  create();
  store_.begin_transaction();
  const uint32_t a = write(text_bytes("aaaa"));
  const uint32_t b = write(text_bytes("bbbb"));
  commit();
  store_.begin_transaction();
  // Four bytes over four: the record stays at offset 0 and the file does not grow.
  EXPECT_EQ(write(text_bytes("AAAA"), a), a);
  commit();
  EXPECT_EQ(main_file(),
            concat({record_slot(text_bytes("AAAA")), record_slot(text_bytes("bbbb"))}));
  store_.begin_transaction();
  // Twelve bytes do not fit the 4-byte slot, so the record moves to the end at offset 16 under the
  // same number. Its old slot becomes a free block that still holds "AAAA".
  EXPECT_EQ(write(text_bytes("a longer one"), a), a);
  commit();
  EXPECT_EQ(main_file(), concat({free_slot(4, 'A'), record_slot(text_bytes("bbbb")),
                                 record_slot(text_bytes("a longer one"))}));
  expect_store_matches(store_, main_file(),
                       {{a, text_bytes("a longer one")}, {b, text_bytes("bbbb")}});
}

TEST_F(DatastoreTest, DeletingThreeAdjacentRecordsInAnyOrderLeavesOneFreeBlock) {
  int order[] = {0, 1, 2};
  do {
    FakeFileSystem fs;
    ASSERT_TRUE(fs.CreateDirectory("/db"));
    vaulder_datastore store(fs);
    ASSERT_EQ(store.create(kMain), open_result::kOpened);
    store.begin_transaction();
    uint32_t numbers[3];
    for (int i = 0; i < 3; ++i) {
      numbers[i] = vaulder_datastore::kNoRecord;
      // The sizes 3, 4 and 5 differ, so the size of the merged block shows that each slot was
      // counted.
      const bytes payload(3 + i, static_cast<uint8_t>('x' + i));
      store.write_record(&numbers[i], static_cast<uint32_t>(payload.size()), payload.data());
    }
    bool compacted = false;
    store.commit_transaction(&compacted);
    store.begin_transaction();
    for (int i : order) store.delete_record(numbers[order[i]]);
    store.commit_transaction(&compacted);
    const bytes file = fs.Contents(kMain);
    // A merged block keeps one header and takes in the others as payload: 3, then 4 + 4, then 4 +
    // 5, which makes 20 bytes in a 24-byte file.
    EXPECT_EQ(parse_slots(file), (std::vector<parsed_slot>{{0, true, 3 + 4 + 4 + 4 + 5}}))
        << order[0] << order[1] << order[2];
    EXPECT_EQ(store.get_index()->get_freespace_count(), 1u);
    EXPECT_TRUE(store.get_index()->is_consistent(file.size()));
  } while (std::next_permutation(order, order + 3));
}

TEST_F(DatastoreTest, RecordsUpTo64MiBAreAcceptedAndLargerOnesStopTheProcess) {
  create();
  store_.begin_transaction();
  // The limit itself, 0x4000000 bytes, is still accepted; the write further down is one byte over
  // it.
  const bytes largest(vaulder_datastore::kMaxRecordSize, 0x5A);
  const uint32_t number = write(largest);
  EXPECT_TRUE(reads(number, largest));  // read back from the log before the commit
  commit();
  EXPECT_TRUE(reads(number, largest));
  store_.begin_transaction();
  EXPECT_VAULDER_FATAL(write(bytes(vaulder_datastore::kMaxRecordSize + 1)), "invalid size");
}

TEST_F(DatastoreTest, RecordsChangedInTheOpenTransactionReadTheirNewBytes) {
  create();
  store_.begin_transaction();
  const uint32_t a = write(text_bytes("first"));
  const uint32_t b = write(text_bytes("second"));
  commit();
  store_.begin_transaction();
  write(text_bytes("FIRST"), a);
  // A second write to the same record in one transaction. The first kept the 5-byte size, this one
  // needs 13 bytes and another slot, and reads must follow the latest.
  write(text_bytes("again, longer"), a);
  const uint32_t c = write(text_bytes("third"));
  EXPECT_EQ(read(a), text_bytes("again, longer"));
  EXPECT_EQ(read(b), text_bytes("second"));
  EXPECT_EQ(read(c), text_bytes("third"));
  store_.delete_record(b);
  // A record deleted in the open transaction can no longer be read, although the main file still
  // holds its bytes until the commit.
  EXPECT_VAULDER_FATAL(read(b), "lookup_record_data");
  commit();
  // The deleted record is absent and the record written twice appears once, with its last payload.
  expect_store_matches(store_, main_file(),
                       {{a, text_bytes("again, longer")}, {c, text_bytes("third")}});
}

// An abort leaves the main file and puts the index back exactly: a store that ran an aborted
// transaction closes to the same index file as one that never ran it, and its next write takes
// the same slot under the same number. The history numbers records out of file order and
// leaves free blocks of one size in an order of their own, which a rebuild would not keep.
TEST_F(DatastoreTest, AbortPutsBackTheIndexExactly) {
  // Runs the same steps on either store; with_abort only adds a transaction that is aborted. Any
  // difference in the resulting files then comes from what the abort left behind.
  const auto history = [](vaulder_datastore& store, bool with_abort) {
    ASSERT_EQ(store.create(kMain), open_result::kOpened);
    // Takes the number by value and returns what the store made of it, so the caller's list is not
    // changed by a rewrite.
    const auto put = [&store](const std::string& text, uint32_t number) {
      const bytes payload = text_bytes(text.c_str());
      store.write_record(&number, static_cast<uint32_t>(payload.size()), payload.data());
      return number;
    };
    store.begin_transaction();
    std::vector<uint32_t> numbers;
    for (const char* text : {"aa", "bb", "cc", "dd", "ee", "ff", "gg", "hh"}) {
      numbers.push_back(put(text, vaulder_datastore::kNoRecord));
    }
    bool compacted = false;
    store.commit_transaction(&compacted);
    // Free blocks of one size, none adjacent, in an order unlike the file's; hh moves to the
    // end under its number.
    store.begin_transaction();
    // The records are numbered 2 to 9 and lie in 6-byte slots. Freeing indexes 5, 1 and 3 gives
    // blocks at offsets 30, 6 and 18, in that order, each with a live record on both sides so that
    // none of them merge.
    for (const size_t gone : {5, 1, 3}) store.delete_record(numbers[gone]);
    put("hh, moved to the end", numbers[7]);
    store.commit_transaction(&compacted);
    if (with_abort) {
      store.begin_transaction();
      put("xx", vaulder_datastore::kNoRecord);  // takes a free block of its size
      store.delete_record(numbers[4]);          // joins the free blocks on either side
      put("cc, longer than before", numbers[2]);
      put("an appended record", vaulder_datastore::kNoRecord);
      store.abort_transaction();
    }
    store.begin_transaction();
    // The last number before was 9, so this must be 10. The aborted transaction handed out new
    // numbers too, and the abort has to take them back.
    EXPECT_EQ(put("zz", vaulder_datastore::kNoRecord), numbers.back() + 1);
    store.commit_transaction(&compacted);
    store.close_index(nullptr);
    store.close_handles();
  };
  FakeFileSystem plain_fs;
  ASSERT_TRUE(plain_fs.CreateDirectory("/db"));
  vaulder_datastore plain(plain_fs);
  history(plain, false);
  // The fixture's constructor has already made the folder, so an existing one is accepted as well.
  ASSERT_TRUE(fs_.CreateDirectory("/db") || fs_.IsDirectory("/db"));
  history(store_, true);
  EXPECT_EQ(main_file(), plain_fs.Contents(kMain));
  // Without this, two missing or empty index files would compare equal below and prove nothing.
  EXPECT_FALSE(plain_fs.Contents(side(".dat_index")).empty());
  EXPECT_EQ(fs_.Contents(side(".dat_index")), plain_fs.Contents(side(".dat_index")));
}

TEST_F(DatastoreTest, TheIndexFileKeepsNumbersAndTheAttachedObjectAcrossAClose) {
  create();
  store_.begin_transaction();
  for (const char* text : {"p", "q", "r", "s"}) write(text_bytes(text));
  // The record is written and deleted in the same transaction. Its slot becomes free, but number 3
  // is not given out again: the next record takes the slot and number 6.
  store_.delete_record(3);
  commit();
  store_.begin_transaction();
  write(text_bytes("t"));  // takes q's old slot, number 6
  commit();
  // Any serialized object can travel in the index file; the store hands it back at the next open
  // without using it for the records.
  ClearBuffer attached("owner's index");
  store_.close_index(&attached);
  store_.close_handles();
  EXPECT_EQ(fs_.Stat(side(".dat_index")), platform::PathState::kExists);
  EXPECT_EQ(fs_.Stat(side(".dat_temp_index")), platform::PathState::kMissing);

  ASSERT_EQ(open(), open_result::kOpened);
  // The index file is gone once loaded, because later commits would leave it out of step with the
  // main file.
  EXPECT_EQ(fs_.Stat(side(".dat_index")), platform::PathState::kMissing);
  ASSERT_NE(attached_, nullptr);
  EXPECT_EQ(*static_cast<ClearBuffer*>(attached_.get()), attached);
  // Number 3 is missing and 6 lies in the second slot, a numbering that only the index file can
  // preserve.
  expect_store_matches(
      store_, main_file(),
      {{2, text_bytes("p")}, {4, text_bytes("r")}, {5, text_bytes("s")}, {6, text_bytes("t")}});
  close();

  // Without the index file: renumbered from 2 in file order, no attached object.
  ASSERT_EQ(open(false), open_result::kOpened);
  EXPECT_EQ(attached_, nullptr);
  // The file order is p, t, r, s, so t changes from 6 to 3. Numbers are therefore not stable
  // across a rebuild.
  expect_store_matches(
      store_, main_file(),
      {{2, text_bytes("p")}, {3, text_bytes("t")}, {4, text_bytes("r")}, {5, text_bytes("s")}});
}

TEST_F(DatastoreTest, ClosingWithATransactionOpenAbortsItFirst) {
  create();
  store_.begin_transaction();
  write(text_bytes("kept"));
  commit();
  store_.begin_transaction();
  write(text_bytes("never committed"));
  close();
  {
    const std::vector<std::string> lines = log_.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "vaulder_datastore::close_index: the open transaction is aborted"),
              log_.lines().end());
  }
  ASSERT_EQ(open(), open_result::kOpened);
  // Only the committed record is left after the reopen, and the index still agrees with the main
  // file's length.
  EXPECT_EQ(all_payloads(store_), (std::vector<bytes>{text_bytes("kept")}));
  EXPECT_TRUE(store_.get_index()->is_consistent(main_file().size()));
}

TEST_F(DatastoreTest, StatisticsCountBlocksAndPayloadBytes) {
  create();
  // Set to 1 so that the call has to write each zero itself. In an empty store the percentages
  // must come out as 0 and not as a division of zero by zero.
  uint32_t records = 1, deleted = 1;
  double wasted_records = 1, wasted_space = 1;
  store_.get_compaction_statistics(&records, &deleted, &wasted_records, &wasted_space);
  EXPECT_EQ(records, 0u);
  EXPECT_EQ(deleted, 0u);
  EXPECT_EQ(wasted_records, 0.0);
  EXPECT_EQ(wasted_space, 0.0);
  store_.begin_transaction();
  write(bytes(30));
  const uint32_t gone = write(bytes(10));
  write(bytes(50));
  store_.delete_record(gone);
  commit();
  store_.get_compaction_statistics(&records, &deleted, &wasted_records, &wasted_space);
  EXPECT_EQ(records, 2u);
  EXPECT_EQ(deleted, 1u);
  EXPECT_DOUBLE_EQ(wasted_records, 100.0 / 3);
  // Space is counted in payload bytes without headers: 10 free out of 30 + 50 + 10.
  EXPECT_DOUBLE_EQ(wasted_space, 100.0 * 10 / 90);
}

TEST(DatastoreCompactionRuleTest, ThresholdsOnBytesAndOnBlocks) {
  struct row {
    uint64_t record_bytes, free_bytes;
    uint32_t records, free_blocks;
    bool due;
  };
  // A compaction is due when the free bytes reach 0x400000 and half the record bytes, or when the
  // free blocks reach 16384 and half the records. Halves round down: 32769 records give 16384,
  // which is due, while 32770 give 16385, which is not.
  const row rows[] = {
      {0, 0x3FFFFF, 0, 0, false},
      {0x800000, 0x400000, 10, 1, true},
      {0x800002, 0x400000, 10, 1, false},
      {0x800001, 0x400000, 10, 1, true},  // halved by a shift: 0x400000
      {0, 0x3FFFFF, 32768, 16384, true},
      {0, 0x3FFFFF, 32770, 16384, false},
      {0, 0, 32769, 16384, true},
      {0, 0, 0, 16383, false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(vaulder_datastore::is_compaction_due(r.record_bytes, r.free_bytes, r.records,
                                                   r.free_blocks),
              r.due)
        << r.record_bytes << " " << r.free_bytes << " " << r.records << " " << r.free_blocks;
  }
}

TEST_F(DatastoreTest, ACommitThatLeavesHalfTheBytesFreeCompactsTheFile) {
  create();
  store_.begin_transaction();
  std::vector<uint32_t> numbers;
  // 64 records of 128 KiB make 8 MiB. With nothing free yet, the first commit must not compact.
  for (int i = 0; i < 64; ++i) numbers.push_back(write(bytes(0x20000, static_cast<uint8_t>(i))));
  EXPECT_FALSE(commit());
  store_.begin_transaction();
  // Every other record goes, so the 32 free blocks cannot merge. Together they hold 32 * 0x20000 =
  // 0x400000 payload bytes, exactly the smallest amount that is due.
  for (int i = 0; i < 64; i += 2) store_.delete_record(numbers[i]);
  EXPECT_TRUE(commit());
  bytes expected;
  std::map<uint32_t, bytes> records;
  for (int i = 1; i < 64; i += 2) {
    const bytes payload(0x20000, static_cast<uint8_t>(i));
    expected = concat({expected, record_slot(payload)});
    // The survivors are renumbered from 2 in file order: i = 1 becomes 2, i = 3 becomes 3 and i =
    // 63 becomes 33, where its number was 65 before.
    records[static_cast<uint32_t>(2 + i / 2)] = payload;
  }
  EXPECT_EQ(main_file(), expected);
  expect_store_matches(store_, main_file(), records);
  EXPECT_EQ(fs_.Stat(side(".dat_commit_compact")), platform::PathState::kMissing);
  {
    const std::vector<std::string> lines = log_.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Automatic database compaction: 32 records (4096 KB), 32 deleted records "
                        "(4096 KB), 50.00% wasted records, 50.00% wasted space"),
              log_.lines().end());
  }
}

TEST_F(DatastoreTest, ACompactedCopyThatReadsBackWrongIsDroppedAndLogged) {
  create();
  store_.begin_transaction();
  std::vector<uint32_t> numbers;
  for (int i = 0; i < 64; ++i) numbers.push_back(write(bytes(0x20000, static_cast<uint8_t>(i))));
  commit();
  // The disk turns the copy's first record slot into a free one.
  fs_.SetWriteHook([](const std::string& path, uint8_t* data, size_t size) {
    // Byte 3 is the top byte of the little-endian slot header, so this sets the free bit. A
    // compacted copy holds records only, which is how the check can notice it.
    if (path == side(".dat_compact") && size >= 4) data[3] |= 0x80;
  });
  store_.begin_transaction();
  for (int i = 0; i < 64; i += 2) store_.delete_record(numbers[i]);
  // Enough is free to compact, but the result is false because the copy was given up. The
  // transaction itself is committed all the same.
  EXPECT_FALSE(commit());
  {
    const std::vector<std::string> lines = log_.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "vaulder_datastore::compact: the compacted copy fails its check and is "
                        "dropped"),
              log_.lines().end());
  }
  for (const char* gone : {".dat_compact", ".dat_commit_compact"}) {
    EXPECT_EQ(fs_.Stat(side(gone)), platform::PathState::kMissing) << gone;
  }
  std::map<uint32_t, bytes> records;
  // The original file stays in use, so the records keep the numbers they were written under,
  // unlike after a compaction that succeeds.
  for (int i = 1; i < 64; i += 2) records[numbers[i]] = bytes(0x20000, static_cast<uint8_t>(i));
  expect_store_matches(store_, main_file(), records);
}

TEST_F(DatastoreTest, OpenFinishesCommittedWorkAndDropsUnfinishedWork) {
  // The base is 17 bytes: a 7-byte record slot and a 10-byte free slot. The log overwrites the
  // first, fills the second exactly and appends an 8-byte slot at 17, so the applied file has 25
  // bytes.
  const bytes base = concat({record_slot(text_bytes("old")), free_slot(6)});
  const bytes log = transaction_log(base.size(), {{0, false, 0, text_bytes("new")},
                                                  {7, false, 0, text_bytes("fresh!")},
                                                  {17, false, 0, text_bytes("tail")}});
  const bytes applied = concat({record_slot(text_bytes("new")), record_slot(text_bytes("fresh!")),
                                record_slot(text_bytes("tail"))});
  // Fully unapplied, half applied and fully applied logs all end in the same file.
  for (const bytes& start :
       {base, concat({record_slot(text_bytes("new")), free_slot(6)}), applied}) {
    FakeFileSystem fs;
    ASSERT_TRUE(fs.CreateDirectory("/db"));
    fs.SetContents(kMain, start);
    fs.SetContents(side(".dat_commit_transaction"), log);
    // These side files were never committed. Their payload "no" would show up in the records if
    // open applied either of them.
    fs.SetContents(side(".dat_transaction"), transaction_log(0, {{0, false, 0, text_bytes("no")}}));
    fs.SetContents(side(".dat_compact"), record_slot(text_bytes("no")));
    fs.SetContents(side(".dat_temp_index"), bytes{1, 2, 3});
    vaulder_datastore store(fs);
    ASSERT_EQ(store.open(kMain, true, nullptr), open_result::kOpened);
    EXPECT_EQ(fs.Contents(kMain), applied);
    for (const char* gone :
         {".dat_commit_transaction", ".dat_transaction", ".dat_compact", ".dat_temp_index"}) {
      EXPECT_EQ(fs.Stat(side(gone)), platform::PathState::kMissing) << gone;
    }
    expect_store_matches(
        store, applied,
        {{2, text_bytes("new")}, {3, text_bytes("fresh!")}, {4, text_bytes("tail")}});
  }

  // A committed compaction is copied over the main file and the file is cut to its length.
  fs_.SetContents(kMain, concat({free_slot(40), record_slot(text_bytes("x")), free_slot(3)}));
  fs_.SetContents(side(".dat_commit_compact"), record_slot(text_bytes("x")));
  ASSERT_EQ(open(), open_result::kOpened);
  EXPECT_EQ(main_file(), record_slot(text_bytes("x")));
  EXPECT_EQ(fs_.Stat(side(".dat_commit_compact")), platform::PathState::kMissing);
  expect_store_matches(store_, main_file(), {{2, text_bytes("x")}});
}

TEST_F(DatastoreTest, DamagedFilesMakeOpenFailWithALoggedDamagedResult) {
  // 16 bytes in all, a 7-byte record slot and a 9-byte free slot; the log rows below state this as
  // their starting size.
  const bytes base = concat({record_slot(text_bytes("abc")), free_slot(5)});
  bytes flipped = transaction_log(base.size(), {{0, false, 0, text_bytes("xyz")}});
  flipped.back() ^= 0x01;
  bytes cut_log = transaction_log(base.size(), {{0, false, 0, text_bytes("xyz")}});
  // One byte short of the length in the entry's header, which is expected to be reported as a
  // format error, while the flipped byte above keeps the length and fails the checksum.
  cut_log.pop_back();
  bytes oversized_record = base;
  // Only a header, with no payload behind it. Its size, one byte over the limit, is expected to be
  // reported as invalid data and not as a slot running past the end.
  oversized_record.insert(oversized_record.end(), {0x01, 0x00, 0x00, 0x04});  // 0x4000001
  struct row {
    const char* name;
    bytes main;
    const char* side_suffix;
    bytes side_bytes;
    const char* logged;
  };
  // The logged text is the expected end of a log line. Among the main file cases, two trailing
  // bytes are too few for a header, and a header of 9 is followed by a single byte.
  const row rows[] = {
      {"trailing bytes", concat({base, bytes{1, 2}}), nullptr, {}, "slots do not tile the file"},
      {"slot past the end",
       concat({base, bytes{9, 0, 0, 0, 1}}),
       nullptr,
       {},
       "slots do not tile the file"},
      {"record over 64 MiB", oversized_record, nullptr, {}, "invalid data"},
      {"flipped log byte", base, ".dat_commit_transaction", flipped,
       "invalid transaction checksum"},
      {"log version", base, ".dat_commit_transaction", transaction_log(base.size(), {}, 3),
       "unexpected version number"},
      {"short log", base, ".dat_commit_transaction", bytes(10), "invalid transaction"},
      {"log starts past the file", base, ".dat_commit_transaction",
       transaction_log(base.size() + 1, {}), "unexpected file size"},
      {"entry far past the end", base, ".dat_commit_transaction",
       transaction_log(base.size(), {{uint64_t{1} << 40, false, 0, text_bytes("far")}}),
       "invalid transaction file format"},
      {"cut entry", base, ".dat_commit_transaction", cut_log, "invalid transaction file format"},
      {"free slot in compaction", base, ".dat_commit_compact", base,
       "free slot in the compaction file"},
  };
  for (const row& r : rows) {
    FakeFileSystem fs;
    ASSERT_TRUE(fs.CreateDirectory("/db"));
    const bytes& main = r.main;
    fs.SetContents(kMain, main);
    if (r.side_suffix != nullptr) fs.SetContents(side(r.side_suffix), r.side_bytes);
    log_.clear();
    vaulder_datastore store(fs);
    EXPECT_EQ(store.open(kMain, true, nullptr), open_result::kDamaged) << r.name;
    // A damaged store must stay closed with the main file and the side file as they were, so that
    // nothing is lost by trying to open it.
    EXPECT_FALSE(store.is_open()) << r.name;
    EXPECT_EQ(fs.Contents(kMain), main) << r.name;
    if (r.side_suffix != nullptr) {
      EXPECT_EQ(fs.Contents(side(r.side_suffix)), r.side_bytes) << r.name;
    }
    const auto& lines = log_.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "vaulder_datastore::open: /db/vaulder.dat is damaged"),
              lines.end())
        << r.name;
    if (r.logged != nullptr) {
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        // The size test comes first because the subtraction after it would wrap around for a line
        // shorter than the expected text.
        return line.size() >= std::string(r.logged).size() &&
               line.compare(line.size() - std::string(r.logged).size(), std::string::npos,
                            r.logged) == 0;
      })) << r.name;
    }
  }
}

TEST_F(DatastoreTest, IndexFilesThatDoNotDecodeOrDisagreeAreRebuilt) {
  create();
  store_.begin_transaction();
  write(text_bytes("one"));
  write(text_bytes("two"));
  commit();
  ClearBuffer attached("attached");
  store_.close_index(&attached);
  store_.close_handles();
  // A valid index for the 14-byte main file, with an attached object in it. If open used it,
  // attached_ would be set, so a null attached_ below means the index was rebuilt.
  const bytes good_index = fs_.Contents(side(".dat_index"));
  bytes flipped = good_index;
  flipped[7] ^= 0x40;
  bytes stale_main = main_file();
  struct row {
    const char* name;
    bytes index_file;
    bytes main;
  };
  // The rows copy the main file now, before the log case below changes it. In the last row the
  // index decodes well but describes 14 bytes, while the main file has 19.
  const row rows[] = {
      {"garbage", bytes{0xDE, 0xAD, 0xBE, 0xEF}, main_file()},
      {"flipped byte", flipped, main_file()},
      {"empty", bytes{}, main_file()},
      {"main file grew", good_index, concat({stale_main, record_slot(text_bytes("3"))})},
  };
  // A matching index file beside a committed log written after it: the log wins.
  const bytes log = transaction_log(stale_main.size(), {{0, false, 0, text_bytes("ONE")}});
  fs_.SetContents(side(".dat_commit_transaction"), log);
  fs_.SetContents(side(".dat_index"), good_index);
  ASSERT_EQ(open(), open_result::kOpened);
  EXPECT_EQ(attached_, nullptr);
  EXPECT_EQ(all_payloads(store_), (std::vector<bytes>{text_bytes("ONE"), text_bytes("two")}));
  // Only the handles are closed, since the main file and the index file are replaced by hand
  // before the next open.
  store_.close_handles();
  fs_.SetContents(kMain, stale_main);

  for (const row& r : rows) {
    fs_.SetContents(kMain, r.main);
    fs_.SetContents(side(".dat_index"), r.index_file);
    log_.clear();
    ASSERT_EQ(open(), open_result::kOpened) << r.name;
    EXPECT_EQ(attached_, nullptr) << r.name;
    EXPECT_EQ(fs_.Stat(side(".dat_index")), platform::PathState::kMissing) << r.name;
    {
      const std::vector<std::string> lines = log_.lines();
      // The reason in the middle of the message differs between the rows, so only its start and
      // the rebuilding part are matched.
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("vaulder_datastore::open_index:") == 0 &&
               l.find("rebuilding the index") != std::string::npos;
      })) << r.name;
    }
    EXPECT_TRUE(store_.get_index()->is_consistent(r.main.size())) << r.name;
    store_.close_handles();
  }
}

TEST_F(DatastoreTest, ASecondStoreOnTheSameFileIsLockedAndTouchesNothing) {
  create();
  // The transaction is left open on purpose, so the second store meets a locked file with
  // uncommitted work in the journal.
  store_.begin_transaction();
  write(text_bytes("mine"));
  const bytes main = main_file();
  vaulder_datastore second(fs_);
  EXPECT_EQ(second.create(kMain), open_result::kLocked);
  EXPECT_EQ(second.open(kMain, true, nullptr), open_result::kLocked);
  EXPECT_FALSE(second.is_open());
  EXPECT_EQ(main_file(), main);
  // The uncommitted record is in the journal and not yet in the main file. A create or open that
  // cleared the side files before finding the lock would have lost it, and the commit below
  // depends on it.
  EXPECT_EQ(fs_.Stat(side(".dat_journal")), platform::PathState::kExists);
  commit();
  close();
  // The object that was refused twice can open the file once the first store has closed, so a
  // failed attempt leaves it usable.
  EXPECT_EQ(second.open(kMain, true, nullptr), open_result::kOpened);
  EXPECT_EQ(all_payloads(second), (std::vector<bytes>{text_bytes("mine")}));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
