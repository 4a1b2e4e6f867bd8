// Power cuts at every stride of the operations of a workload that stores downloaded chunks and
// merges objects, on the fault-injecting file system: after reopening what the cut left, every
// byte a record counts as held reads back as stored.
#include "engine/database/database_crash_test_support.h"

namespace vaulder {

namespace database_test {
namespace {
namespace VAULDER_UNITY_ID {

using platform::testing::FakeFileSystem;
using platform::testing::FileSystemImage;

constexpr int kRounds = 2;
constexpr int32_t kBudget = 97;
constexpr int kMerged = 3;

class DatabaseCrashTest : public ::testing::Test {
 protected:
  records_testing::fast_hashing fast_;
  records_testing::fixture_office& office_ = records_testing::fixture_office::at_level(0);
  vaulder_crypto_manager& manager_ = office_.manager();
  platform::FakeClock clock_{kObjectsNow};
};

TEST_F(DatabaseCrashTest, EveryHeldByteReadsBackAfterAPowerCut) {
  const crash_history& history = crash_history::get();
  static_cast<void>(history);
  log_capture quiet;

  // The workload's length in file-system operations, counted once without a cut.
  uint64_t workload_operations = 0;
  {
    FakeFileSystem fs;
    vaulder_database database(fs, clock_);
    prepare_crash_database(database, manager_);
    const uint64_t before = fs.operations();
    run_crash_workload(database, manager_, kRounds, kBudget, kMerged, [](int) {});
    workload_operations = fs.operations() - before;
    EXPECT_EQ(check_held_bytes(database, manager_), 440u);
  }
  ASSERT_GT(workload_operations, 20u);

  const uint64_t stride = 1;
  int cuts = 0;
  uint64_t held_somewhere = 0;
  for (uint64_t cut = 1; cut <= workload_operations; cut += stride, ++cuts) {
    SCOPED_TRACE("cut before workload operation " + std::to_string(cut));
    FakeFileSystem fs;
    FileSystemImage image;
    {
      vaulder_database database(fs, clock_);
      prepare_crash_database(database, manager_);
      fs.CutPowerAt(fs.operations() + cut);
      run_crash_workload(database, manager_, kRounds, kBudget, kMerged, [](int) {});
      ASSERT_TRUE(fs.PowerCutImage().has_value());
      image = *fs.PowerCutImage();
    }
    FakeFileSystem after(image);
    vaulder_database reopened(after, clock_);
    ASSERT_EQ(reopened.open_database(kRoot, 1, kOffice, kUser, false), open_result::kOpened);
    reopened.set_current_local_user(kUser, manager_, office_.passphrase(kUser));
    held_somewhere += check_held_bytes(reopened, manager_);
    // The workload goes on from what survived.
    run_crash_workload(reopened, manager_, 1, kBudget, 1, [](int) {});
    EXPECT_EQ(check_held_bytes(reopened, manager_), 440u);
  }
  EXPECT_GT(held_somewhere, 0u);
  RecordProperty("cuts", cuts);
  RecordProperty("workload_operations", static_cast<int>(workload_operations));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace database_test

}  // namespace vaulder
