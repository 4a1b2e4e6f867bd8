// Symbolic links planted in a database's folders on the real file system: each is refused
// with its reason (a link where a folder goes is "not a folder", a link at a file is refused
// and logged), and nothing outside the data folder is read or written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "engine/database/database.h"
#include "platform/testing/temp_dir.h"
#include "testing/support/log_capture.h"

namespace vaulder {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using open_result = vaulder_database::open_result;

constexpr char kLinkUser[] = "alice";
constexpr char kLinkOffice[] = "Orrinvale Office";

// Every entry below `folder` with the bytes of the regular files.
std::map<std::string, std::string> tree_bytes(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string& bytes = out[entry.path().string()];
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

class DatabaseLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_ / "data";
    outside_ = dir_ / "outside";
    fs::create_directories(root_);
    fs::create_directories(outside_);
    std::ofstream(outside_ / "target", std::ios::binary) << "bytes of another file";
    vaulder_database database;
    ASSERT_EQ(database.create_database(root_.string(), 1, kLinkOffice, kLinkUser),
              open_result::kOpened);
    const std::string state = "state bytes";
    ASSERT_TRUE(database.append_local_persistent_state_chunk(
        2, 0, static_cast<uint32_t>(state.size()), reinterpret_cast<const uint8_t*>(state.data())));
    ASSERT_TRUE(database.commit_local_persistent_state(2));
    database.close_database();
  }

  fs::path folder() const { return root_ / kLinkUser / kLinkOffice; }

  // Moves what stands at `path` outside and puts a link to it there.
  void replace_with_link(const fs::path& path) {
    const fs::path moved = outside_ / path.filename();
    fs::rename(path, moved);
    fs::create_symlink(moved, path);
  }

  bool logged(const std::string& text) const {
    const auto& lines = log_.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }

  platform::testing::TempDir dir_;
  fs::path root_;
  fs::path outside_;
  test_support::log_capture log_;
};

TEST_F(DatabaseLinksTest, LinksAtTheFoldersAndFilesAreRefusedWithTheirReason) {
  const std::string office = std::string(kLinkUser) + "/" + kLinkOffice;
  struct row {
    const char* what;
    std::string at;  // below the data folder
    open_result expected;
    const char* reason;  // in the failure reason, else in the log
  };
  const row rows[] = {
      {"the user folder", kLinkUser, open_result::kDamaged, "a symbolic link on the way"},
      {"the office folder", office, open_result::kDamaged, "not a folder"},
      {"the record file", office + "/vaulder.dat", open_result::kDamaged,
       "a symbolic link is refused"},
      {"the datastreams folder", office + "/datastreams", open_result::kDamaged, "not a folder"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove_all(root_);
    fs::remove_all(outside_);
    SetUp();
    replace_with_link(root_ / r.at);
    const auto before = tree_bytes(outside_);
    vaulder_database database;
    EXPECT_EQ(database.open_database(root_.string(), 1, kLinkOffice, kLinkUser, false), r.expected);
    EXPECT_TRUE(database.get_failure_reason().find(r.reason) != std::string::npos ||
                logged(r.reason))
        << database.get_failure_reason();
    database.close_database();
    EXPECT_EQ(tree_bytes(outside_), before);
  }
}

// The database opens; what goes through the link fails and is logged, the target unchanged.
TEST_F(DatabaseLinksTest, LinksAtTheIndexAndStateFilesAreNeverFollowed) {
  replace_with_link(folder() / "datastreams" / "00000002.state");
  // The index file the last close wrote, replaced by a link to another file.
  fs::remove(folder() / "vaulder.dat.dat_index");
  fs::create_symlink(outside_ / "target", folder() / "vaulder.dat.dat_index");
  const auto before = tree_bytes(outside_);
  vaulder_database database;
  ASSERT_EQ(database.open_database(root_.string(), 1, kLinkOffice, kLinkUser, false),
            open_result::kOpened);
  EXPECT_TRUE(logged("index file cannot be opened"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder() / "vaulder.dat.dat_index")));
  uint8_t buffer[4];
  EXPECT_FALSE(database.fetch_local_persistent_state_chunk(2, 0, sizeof buffer, buffer));
  EXPECT_TRUE(logged("a symbolic link is refused: " +
                     (folder() / "datastreams" / "00000002.state").string()));
  // The transaction file too, for writing.
  fs::create_symlink(outside_ / "target", folder() / "datastreams" / "00000003.state_transaction");
  const uint8_t byte = 1;
  EXPECT_FALSE(database.append_local_persistent_state_chunk(3, 0, 1, &byte));
  database.close_database();
  EXPECT_EQ(tree_bytes(outside_), before);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder
