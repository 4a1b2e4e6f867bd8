// The record store against SQLite (WAL, synchronous=FULL, one row per record) on real files in
// a temporary folder: commits of one and of 100 records, point reads and full scans, at 10,000
// and 100,000 stored records of 100 bytes. The counter vs_sqlite is SQLite's time / ours.
//
// Both sides are timed by the wall clock, in turns: commits wait on the disk (fsync), which CPU
// time would not count. A commit of ours syncs once (its journal; the main file at checkpoints), as
// SQLite's does (its write-ahead log), so where the sync dominates the ratio comes near 1.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/store/datastore.h"
#include "engine/store/datastore_index.h"

namespace {

constexpr uint32_t kRecordSize = 100;

std::vector<uint8_t> payload_of(uint64_t id) {
  std::vector<uint8_t> out(kRecordSize, static_cast<uint8_t>(id));
  std::memcpy(out.data(), &id, sizeof id);
  return out;
}

class temp_folder {
 public:
  temp_folder() {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vaulder-bench-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~temp_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

// A SQLite database with `records` rows, in WAL mode with full syncs.
class sqlite_peer {
 public:
  sqlite_peer(const std::filesystem::path& file, uint64_t records) {
    check(sqlite3_open(file.c_str(), &db_), db_);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("CREATE TABLE r(id INTEGER PRIMARY KEY, data BLOB NOT NULL)");
    check(sqlite3_prepare_v2(db_, "INSERT INTO r(data) VALUES(?)", -1, &insert_, nullptr), db_);
    check(sqlite3_prepare_v2(db_, "SELECT data FROM r WHERE id=?", -1, &select_, nullptr), db_);
    check(sqlite3_prepare_v2(db_, "SELECT id, data FROM r", -1, &scan_, nullptr), db_);
    exec("BEGIN");
    for (uint64_t i = 1; i <= records; ++i) insert(i);
    exec("COMMIT");
    rows_ = records;
  }
  ~sqlite_peer() {
    sqlite3_finalize(insert_);
    sqlite3_finalize(select_);
    sqlite3_finalize(scan_);
    sqlite3_close(db_);
  }

  void exec(const char* sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), db_); }
  void insert(uint64_t id) {
    const std::vector<uint8_t> data = payload_of(id);
    sqlite3_bind_blob(insert_, 1, data.data(), kRecordSize, SQLITE_TRANSIENT);
    check(sqlite3_step(insert_), db_);
    sqlite3_reset(insert_);
  }
  void commit(int count) {
    exec("BEGIN");
    for (int i = 0; i < count; ++i) insert(++rows_);
    exec("COMMIT");
  }
  uint8_t read(uint64_t id) {
    sqlite3_bind_int64(select_, 1, static_cast<sqlite3_int64>(id));
    check(sqlite3_step(select_), db_);
    const uint8_t first = *static_cast<const uint8_t*>(sqlite3_column_blob(select_, 0));
    sqlite3_reset(select_);
    return first;
  }
  uint64_t scan() {
    uint64_t sum = 0;
    while (sqlite3_step(scan_) == SQLITE_ROW) {
      sum += static_cast<const uint8_t*>(sqlite3_column_blob(scan_, 1))[0];
      sum += static_cast<uint64_t>(sqlite3_column_bytes(scan_, 1));
    }
    sqlite3_reset(scan_);
    return sum;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* scan_ = nullptr;
  uint64_t rows_ = 0;
};

// Our store with `records` records.
class store_side {
 public:
  store_side(const std::filesystem::path& file, uint64_t records) {
    if (store_.create(file) != vaulder_datastore::open_result::kOpened) std::abort();
    store_.begin_transaction();
    for (uint64_t i = 1; i <= records; ++i) add(i);
    bool compacted = false;
    store_.commit_transaction(&compacted);
    for (uint64_t position = store_.get_record_number_iterator();
         position != vaulder_datastore::index::kEndPosition;) {
      numbers_.push_back(store_.get_next_record_number(position));
    }
  }
  void add(uint64_t id) {
    const std::vector<uint8_t> data = payload_of(id);
    uint32_t number = vaulder_datastore::kNoRecord;
    store_.write_record(&number, kRecordSize, data.data());
  }
  void commit(int count) {
    store_.begin_transaction();
    for (int i = 0; i < count; ++i) add(++added_);
    bool compacted = false;
    store_.commit_transaction(&compacted);
  }
  uint8_t read(uint64_t id) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    store_.read_record(numbers_[id - 1], &data, &size);
    return data[0];
  }
  uint64_t scan() {
    uint64_t sum = 0;
    for (uint64_t position = store_.get_record_number_iterator();
         position != vaulder_datastore::index::kEndPosition;) {
      const uint8_t* data = nullptr;
      uint32_t size = 0;
      store_.read_record(store_.get_next_record_number(position), &data, &size);
      sum += data[0] + uint64_t{size};
    }
    return sum;
  }

 private:
  vaulder_datastore store_;
  std::vector<uint32_t> numbers_;
  uint64_t added_ = 1u << 30;
};

// ours() and theirs() take turns, once each per iteration, each timed by the wall clock: on a
// disk that other processes share, sync latency drifts over seconds, and turns give both sides
// the same conditions where two runs one after the other would not. The reported time is ours.
template <class Ours, class Theirs>
void compare_with_sqlite(benchmark::State& state, Ours ours, Theirs theirs) {
  using clock = std::chrono::steady_clock;
  ours();
  theirs();
  std::chrono::duration<double> ours_time{0};
  std::chrono::duration<double> theirs_time{0};
  for (auto _ : state) {
    const auto start = clock::now();
    ours();
    const auto middle = clock::now();
    theirs();
    const auto end = clock::now();
    const std::chrono::duration<double> ours_turn = middle - start;
    ours_time += ours_turn;
    theirs_time += end - middle;
    state.SetIterationTime(ours_turn.count());
  }
  state.counters["vs_sqlite"] = theirs_time.count() / ours_time.count();
}

struct sides {
  temp_folder folder;
  store_side ours;
  sqlite_peer theirs;
  explicit sides(uint64_t records)
      : ours(folder.path() / "vaulder.dat", records),
        theirs(folder.path() / "peer.sqlite", records) {}
};

void BM_RecordStore_CommitOne(benchmark::State& state) {
  sides s(static_cast<uint64_t>(state.range(0)));
  compare_with_sqlite(
      state, [&] { s.ours.commit(1); }, [&] { s.theirs.commit(1); });
}

void BM_RecordStore_Batch100(benchmark::State& state) {
  sides s(static_cast<uint64_t>(state.range(0)));
  compare_with_sqlite(
      state, [&] { s.ours.commit(100); }, [&] { s.theirs.commit(100); });
  state.SetItemsProcessed(state.iterations() * 100);
}

void BM_RecordStore_ReadPoint(benchmark::State& state) {
  const uint64_t records = static_cast<uint64_t>(state.range(0));
  sides s(records);
  std::mt19937_64 ours_random(1);
  std::mt19937_64 theirs_random(1);
  uint64_t sink = 0;
  compare_with_sqlite(
      state, [&] { sink += s.ours.read(1 + ours_random() % records); },
      [&] { sink += s.theirs.read(1 + theirs_random() % records); });
  benchmark::DoNotOptimize(sink);
}

void BM_RecordStore_ScanAll(benchmark::State& state) {
  sides s(static_cast<uint64_t>(state.range(0)));
  uint64_t sink = 0;
  compare_with_sqlite(
      state, [&] { sink += s.ours.scan(); }, [&] { sink += s.theirs.scan(); });
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_RecordStore_CommitOne)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_RecordStore_Batch100)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_RecordStore_ReadPoint)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK(BM_RecordStore_ScanAll)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
