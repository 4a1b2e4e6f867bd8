// Crash sweep on the fake file system: a scripted workload is cut (power lost, keeping only what
// was synced) or failed (the write or sync fails, the process stops) at each of its writes and
// syncs; the store reopened from what is left must hold every acknowledged commit, nothing of
// an aborted or unacknowledged one beyond the commit in flight, and an index equal to a scan.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <utility>

#include "engine/base/fatal_error.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/testing/serialization_test_support.h"
#include "engine/store/datastore.h"
#include "engine/store/datastore_index.h"
#include "engine/store/testing/store_test_support.h"
#include "platform/testing/fake_file_system.h"
#include "platform/testing/temp_dir.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace store_test;
using platform::testing::FakeFileSystem;
using platform::testing::FileSystemImage;
using open_result = vaulder_datastore::open_result;
using state = std::vector<bytes>;  // the payloads of a store, sorted

constexpr const char* kMain = "/db/vaulder.dat";

state state_of(vaulder_datastore& store) {
  state payloads = all_payloads(store);
  std::sort(payloads.begin(), payloads.end());
  return payloads;
}

// Byte i is id * 37 + i / 7: runs of seven equal bytes, filled a run at a time. Each payload
// is made once per process: the workload runs once for each cut and fault, and its 4 MiB
// record would otherwise be filled again at every run.
const bytes& pattern(uint32_t id, uint32_t size) {
  static std::map<std::pair<uint32_t, uint32_t>, bytes> made;
  bytes& out = made[{id, size}];
  if (out.size() == size) return out;
  out.resize(size);
  for (uint32_t start = 0; start < size; start += 7) {
    std::fill_n(out.data() + start, std::min<uint32_t>(7, size - start),
                static_cast<uint8_t>(id * 37 + start / 7));
  }
  return out;
}

// What the workload reports as it runs: each acknowledged commit's state and the operation
// count at that moment, and the state each commit will give before it starts.
struct progress {
  std::vector<std::pair<uint64_t, state>> acknowledged;
  std::vector<state> intended;
};

uint32_t nth_record(vaulder_datastore& store, int n) {
  uint64_t position = store.get_record_number_iterator();
  uint32_t number = store.get_next_record_number(position);
  while (n-- > 0) number = store.get_next_record_number(position);
  return number;
}

// Six transactions (small records, a rewrite in place, a move, a delete, a record larger than
// the buffers, an abort, a 4 MiB record whose deletion makes the commit compact) with a close
// and a reopen through the index file in the middle. `checkpoint_bytes` set low makes every
// commit end with a checkpoint, so each frame is written over retired ones. With `out` null the
// states are not recorded (reads are no operations of the file system, so the writes and syncs
// are the same either way).
void run_workload(FakeFileSystem& fs, progress* out, uint64_t checkpoint_bytes = 0x400000) {
  vaulder_datastore store(fs);
  store.set_checkpoint_bytes(checkpoint_bytes);
  ASSERT_EQ(store.create(kMain), open_result::kOpened);
  if (out != nullptr) out->acknowledged.push_back({fs.operations(), {}});
  uint32_t serial = 0;
  const auto write = [&](uint32_t number, uint32_t size) {
    const bytes& data = pattern(++serial, size);
    store.write_record(&number, size, data.data());
  };
  const auto commit = [&](state intended) {
    if (out != nullptr) {
      std::sort(intended.begin(), intended.end());
      out->intended.push_back(std::move(intended));
    }
    bool compacted = false;
    store.commit_transaction(&compacted);
    if (out != nullptr) out->acknowledged.push_back({fs.operations(), state_of(store)});
  };
  // After a power cut nothing more reaches the disk: the rest of the workload is skipped.
  const auto power_is_cut = [&] { return fs.PowerCutImage().has_value(); };
  const auto expect = [&](std::initializer_list<std::pair<uint32_t, uint32_t>> keep) {
    state s;
    if (out == nullptr) return s;
    for (const auto& [id, size] : keep) {
      const bytes& payload = pattern(id, size);
      s.push_back(copy_bytes(payload.data(), payload.size()));
    }
    return s;
  };

  store.begin_transaction();
  for (uint32_t size : {10u, 200u, 33u, 0u, 70u}) write(vaulder_datastore::kNoRecord, size);
  commit(expect({{1, 10}, {2, 200}, {3, 33}, {4, 0}, {5, 70}}));
  if (power_is_cut()) return;

  store.begin_transaction();
  write(nth_record(store, 0), 10);   // 6: in place
  write(nth_record(store, 1), 150);  // 7: moved
  store.delete_record(nth_record(store, 2));
  write(vaulder_datastore::kNoRecord, 0x30000);  // 8: larger than the buffers
  commit(expect({{6, 10}, {7, 150}, {4, 0}, {5, 70}, {8, 0x30000}}));
  if (power_is_cut()) return;

  store.begin_transaction();
  write(vaulder_datastore::kNoRecord, 40);  // 9: aborted
  store.delete_record(nth_record(store, 0));
  store.abort_transaction();

  ClearBuffer attached("attached");
  store.close_index(&attached);
  store.close_handles();
  std::unique_ptr<vaulder_serialized_object> back;
  ASSERT_EQ(store.open(kMain, true, &back), open_result::kOpened);

  store.begin_transaction();
  write(vaulder_datastore::kNoRecord, 0x400000);  // 10
  commit(expect({{6, 10}, {7, 150}, {4, 0}, {5, 70}, {8, 0x30000}, {10, 0x400000}}));
  if (power_is_cut()) return;

  store.begin_transaction();
  store.delete_record(nth_record(store, 5));  // the 4 MiB record: compacts
  write(vaulder_datastore::kNoRecord, 25);    // 11
  commit(expect({{6, 10}, {7, 150}, {4, 0}, {5, 70}, {8, 0x30000}, {11, 25}}));
  if (power_is_cut()) return;

  store.begin_transaction();
  write(vaulder_datastore::kNoRecord, 5);  // 12
  store.delete_record(nth_record(store, 0));
  commit(expect({{7, 150}, {4, 0}, {5, 70}, {8, 0x30000}, {11, 25}, {12, 5}}));
  if (power_is_cut()) return;
  store.close_index(nullptr);
  store.close_handles();
}

// Opens what is left and checks it against the states acknowledged before `operation` and the
// one commit after them.
void expect_recovers(const FileSystemImage& image, const progress& run, uint64_t operation,
                     const std::string& context) {
  size_t acknowledged = 0;
  while (acknowledged < run.acknowledged.size() &&
         run.acknowledged[acknowledged].first < operation) {
    ++acknowledged;
  }
  if (image.files.count(kMain) == 0) {
    EXPECT_EQ(acknowledged, 0u) << context << ": the store vanished after its creation";
    return;
  }
  std::vector<state> acceptable;
  if (acknowledged == 0) {
    acceptable.push_back({});
  } else {
    acceptable.push_back(run.acknowledged[acknowledged - 1].second);
  }
  // The commit in flight (intended[i] is what acknowledged[i + 1] reports).
  if (acknowledged >= 1 && acknowledged - 1 < run.intended.size()) {
    acceptable.push_back(run.intended[acknowledged - 1]);
  }
  FakeFileSystem fs(image);
  vaulder_datastore store(fs);
  ASSERT_EQ(store.open(kMain, true, nullptr), open_result::kOpened) << context;
  const std::span<const uint8_t> main = fs.View(kMain);
  EXPECT_TRUE(store.get_index()->is_consistent(main.size())) << context;
  EXPECT_EQ(index_slots(*store.get_index()), parse_slots(main)) << context;
  const state found = state_of(store);
  EXPECT_NE(std::find(acceptable.begin(), acceptable.end(), found), acceptable.end())
      << context << ": " << found.size() << " records after " << acknowledged
      << " acknowledged commits";
}

// The reference run of the workload, once for the suite (every case compares with it).
class DatastoreCrashTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const vaulder::test_support::log_capture quiet;
    FakeFileSystem fs;
    ASSERT_TRUE(fs.CreateDirectory("/db"));
    run_workload(fs, &reference_);
    ASSERT_FALSE(HasFatalFailure());
    writes_ = fs.writes();
    syncs_ = fs.syncs();
    // Each intended state is what the following acknowledgement saw.
    for (size_t i = 0; i < reference_.intended.size(); ++i) {
      ASSERT_EQ(reference_.intended[i], reference_.acknowledged[i + 1].second) << i;
    }
    reference_ready_ = true;
  }
  static void TearDownTestSuite() { reference_ = {}; }
  void SetUp() override { ASSERT_TRUE(reference_ready_) << "the reference run failed"; }

  vaulder::test_support::log_capture quiet_;
  static inline progress reference_;
  static inline uint64_t writes_ = 0;
  static inline uint64_t syncs_ = 0;
  static inline bool reference_ready_ = false;
};

// Cuts the power at every write and sync of the workload in turn.
void expect_every_power_cut_recovers(const progress& reference, uint64_t operations,
                                     uint64_t checkpoint_bytes) {
  ASSERT_GT(operations, 20u);
  for (uint64_t cut = 1; cut <= operations + 1 && !::testing::Test::HasFatalFailure(); ++cut) {
    FakeFileSystem fs;
    ASSERT_TRUE(fs.CreateDirectory("/db"));
    fs.CutPowerAt(cut);
    run_workload(fs, nullptr, checkpoint_bytes);
    const std::string context = "power cut at operation " + std::to_string(cut);
    if (fs.PowerCutImage()) {
      expect_recovers(*fs.PowerCutImage(), reference, cut, context);
    } else {
      expect_recovers(fs.DurableImage(), reference, cut, context);
    }
  }
}

TEST_F(DatastoreCrashTest, APowerCutAtAnyWriteOrSyncLosesNoAcknowledgedCommit) {
  expect_every_power_cut_recovers(reference_, writes_ + syncs_, 0x400000);
}

TEST_F(DatastoreCrashTest, APowerCutAmongCheckpointsAfterEveryCommitLosesNoAcknowledgedCommit) {
  FakeFileSystem fs;
  ASSERT_TRUE(fs.CreateDirectory("/db"));
  progress reference;
  run_workload(fs, &reference, 1);
  ASSERT_FALSE(HasFatalFailure());
  expect_every_power_cut_recovers(reference, fs.writes() + fs.syncs(), 1);
}

// Serialises an image for the parent: "F" path NUL size(8) bytes, "D" path NUL.
void save_image(const FileSystemImage& image, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& directory : image.directories) out << 'D' << directory << '\0';
  for (const auto& [name, contents] : image.files) {
    out << 'F' << name << '\0';
    const uint64_t size = contents.size();
    out.write(reinterpret_cast<const char*>(&size), 8);
    out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(size));
  }
}

FileSystemImage load_image(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  FileSystemImage image;
  char kind = 0;
  while (in.get(kind)) {
    std::string name;
    std::getline(in, name, '\0');
    if (kind == 'D') {
      image.directories.insert(name);
      continue;
    }
    uint64_t size = 0;
    in.read(reinterpret_cast<char*>(&size), 8);
    bytes contents(size);
    in.read(reinterpret_cast<char*>(contents.data()), static_cast<std::streamsize>(size));
    image.files[name] = std::move(contents);
  }
  return image;
}

// In the child: the fatal stop's display hands over what a crash of the process leaves (every
// byte written) and the fatal text, just before the process ends.
class image_on_fatal final : public FatalErrorDisplay {
 public:
  image_on_fatal(FakeFileSystem& fs, std::string folder) : fs_(fs), folder_(std::move(folder)) {}
  void display_fatal_error(const char* fatal_text) override {
    save_image(fs_.CurrentImage(), folder_ + "/image");
    std::ofstream(folder_ + "/text") << fatal_text;
  }

 private:
  FakeFileSystem& fs_;
  std::string folder_;
};

// The child's log, appended line by line to a file the parent reads.
std::string g_child_log_path;
void log_to_file(const char* line) {
  std::ofstream(g_child_log_path, std::ios::app) << line << '\n';
}

struct fault_outcome {
  int exit_code;
  std::string fatal_text;
  std::string log;
  FileSystemImage image;
  progress run;
};

// Runs the workload in a child with `arm` applied to its file system; the child stops at the
// fault through the fatal stop (exit 255) or runs to the end (exit 0).
fault_outcome run_faulted(const std::function<void(FakeFileSystem&)>& arm) {
  platform::testing::TempDir folder;
  fault_outcome outcome{};
  const pid_t child = fork();
  if (child == 0) {
    FakeFileSystem fs;
    if (!fs.CreateDirectory("/db")) _exit(3);
    arm(fs);
    image_on_fatal display(fs, folder.path().string());
    SetFatalErrorEngineClient(&display);
    g_child_log_path = folder.path().string() + "/log";
    SetLogSink(&log_to_file);
    SetEngineWipeForTesting([]() -> int32_t { return 0; });
    run_workload(fs, nullptr);
    save_image(fs.CurrentImage(), folder.path().string() + "/image");
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream text(folder / "text");
  outcome.fatal_text.assign(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());
  outcome.image = load_image((folder / "image").string());
  std::ifstream log(folder / "log");
  outcome.log.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
  return outcome;
}

// The operation numbers at which a failing write or sync stops the child: element n - 1 of
// `writes` (`syncs`) is the n-th write (sync) of the reference run, counted among all
// operations.
struct operation_numbers {
  std::vector<uint64_t> writes;
  std::vector<uint64_t> syncs;
};

operation_numbers operations_of_the_workload() {
  FakeFileSystem fs;
  EXPECT_TRUE(fs.CreateDirectory("/db"));
  operation_numbers found;
  fs.SetOperationObserver([&](uint64_t operation) {
    if (fs.writes() > found.writes.size()) found.writes.push_back(operation);
    if (fs.syncs() > found.syncs.size()) found.syncs.push_back(operation);
  });
  run_workload(fs, nullptr);
  return found;
}

TEST_F(DatastoreCrashTest, AFailedWriteOrSyncStopsTheProcessAndTheStoreRecovers) {
  struct fault {
    bool sync;
    uint64_t n;
    size_t keep;
  };
  std::vector<fault> faults;
  for (uint64_t n = 1; n <= writes_; ++n) faults.push_back({false, n, n % 2 == 0 ? 0u : 7u});
  for (uint64_t n = 1; n <= syncs_; ++n) faults.push_back({true, n, 0});
  const operation_numbers operations = operations_of_the_workload();
  ASSERT_EQ(operations.writes.size(), writes_);
  ASSERT_EQ(operations.syncs.size(), syncs_);
  int in_second_pass = 0;
  for (const fault& f : faults) {
    const std::string context = std::string(f.sync ? "sync " : "write ") + std::to_string(f.n);
    const fault_outcome outcome = run_faulted([&](FakeFileSystem& fs) {
      if (f.sync) {
        fs.FailSync(f.n);
      } else {
        fs.FailWrite(f.n, f.keep, EIO);
      }
    });
    ASSERT_EQ(outcome.exit_code, 255) << context;
    // A failed sync is the fatal stop, never taken for success.
    const char* expected = f.sync ? "flush file failed - " : "write file failed - ";
    EXPECT_NE(outcome.fatal_text.find(expected), std::string::npos)
        << context << ": " << outcome.fatal_text;
    // A failure while the committed log is applied is announced before the stop.
    if (outcome.fatal_text.find("apply_transaction") != std::string::npos) {
      ++in_second_pass;
      EXPECT_NE(outcome.log.find("WARNING: INCOMPLETE TRANSACTION"), std::string::npos) << context;
    }
    const uint64_t operation = (f.sync ? operations.syncs : operations.writes)[f.n - 1];
    expect_recovers(outcome.image, reference_, operation + 1, context);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(in_second_pass, 0);
}

TEST_F(DatastoreCrashTest, AFullDiskStopsACommitBeforeItsPointOfNoReturn) {
  // Capacities from too small for the first log to enough for all but the 4 MiB record.
  for (uint64_t capacity : {uint64_t{20}, uint64_t{700}, uint64_t{0x40000}, uint64_t{0x300000}}) {
    const std::string context = "capacity " + std::to_string(capacity);
    const fault_outcome outcome =
        run_faulted([capacity](FakeFileSystem& fs) { fs.SetCapacity(capacity); });
    ASSERT_EQ(outcome.exit_code, 255) << context;
    EXPECT_NE(outcome.fatal_text.find("No space left on device"), std::string::npos) << context;
    // Stopped while logging or committing, before the rename: never while applying.
    EXPECT_TRUE(
        outcome.fatal_text.find("vaulder_datastore::commit_transaction") != std::string::npos ||
        outcome.fatal_text.find("vaulder_datastore::add_to_transaction_log") != std::string::npos)
        << context << ": " << outcome.fatal_text;
    // Nothing committed was lost and the failed commit left no trace.
    FakeFileSystem fs(outcome.image);
    vaulder_datastore store(fs);
    ASSERT_EQ(store.open(kMain, true, nullptr), open_result::kOpened) << context;
    const state found = state_of(store);
    bool acknowledged = false;
    for (const auto& [operation, s] : reference_.acknowledged) acknowledged |= s == found;
    EXPECT_TRUE(acknowledged) << context;
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
