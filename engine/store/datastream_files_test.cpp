#include "engine/store/datastream_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/serialization/testing/serialization_test_support.h"
#include "platform/testing/fake_file_system.h"

namespace vaulder {

namespace {

using bytes = std::vector<uint8_t>;
using platform::testing::FakeFileSystem;
using vaulder::datastream_files;

constexpr const char* kFolder = "/data/alice/office";

class DatastreamFilesTest : public ::testing::Test {
 protected:
  DatastreamFilesTest() {
    for (const char* folder : {"/data", "/data/alice", kFolder}) {
      EXPECT_TRUE(fs_.CreateDirectory(folder));
    }
  }
  bool logged(const std::string& line) const {
    const auto& lines = log_.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(line, 0) == 0; });
  }

  vaulder::test_support::log_capture log_;
  FakeFileSystem fs_;
  datastream_files files_{kFolder, fs_};
};

TEST_F(DatastreamFilesTest, PathsFollowTheObjectIdVersionAndKind) {
  std::filesystem::path path;
  ASSERT_TRUE(files_.make_version_datastream_file_path(1715004, &path));
  EXPECT_EQ(path, "/data/alice/office/datastreams/1A/2B/001A2B3C.dat");
  EXPECT_TRUE(fs_.IsDirectory("/data/alice/office/datastreams/1A/2B"));
  ASSERT_TRUE(files_.make_cached_reconstructed_version_file_path(1715004, 3, &path));
  EXPECT_EQ(path, "/data/alice/office/datastreams/1A/2B/001A2B3C00000003.dat");
  ASSERT_TRUE(files_.make_version_datastream_file_path(0x123456789ABCDEFULL, &path));
  EXPECT_EQ(path, "/data/alice/office/datastreams/AB/CD/123456789ABCDEF.dat");
  ASSERT_TRUE(files_.make_persistent_state_stream_file_path(2, false, &path));
  EXPECT_EQ(path, "/data/alice/office/datastreams/00000002.state");
  ASSERT_TRUE(files_.make_persistent_state_stream_file_path(2, true, &path));
  EXPECT_EQ(path, "/data/alice/office/datastreams/00000002.state_transaction");
}

TEST_F(DatastreamFilesTest, AppendsExtendReplaceTheTailOrFailPastTheEnd) {
  const bytes abc = {'a', 'b', 'c', 'd', 'e'};
  const std::string file = "/data/alice/office/datastreams/00/00/00000007.dat";
  struct row {
    uint64_t offset;
    bytes data;
    bool ok;
    bytes after;
  };
  const row rows[] = {
      {0, abc, true, abc},
      {5, {'f', 'g'}, true, {'a', 'b', 'c', 'd', 'e', 'f', 'g'}},
      {2, {'X'}, true, {'a', 'b', 'X'}},
      {4, {'Y'}, false, {'a', 'b', 'X'}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(files_.append_version_datastream_chunk(
                  7, r.offset, static_cast<uint32_t>(r.data.size()), r.data.data()),
              r.ok)
        << r.offset;
    EXPECT_EQ(fs_.Contents(file), r.after) << r.offset;
  }
  EXPECT_TRUE(logged("vaulder_database::append_version_datastream_chunk: invalid file length - "));

  bytes buffer(2, 0);
  EXPECT_TRUE(files_.fetch_version_datastream_chunk(7, 1, 2, buffer.data()));
  EXPECT_EQ(buffer, (bytes{'b', 'X'}));
  // Beyond the end (also by a length that would wrap): fails without reading.
  buffer.assign(2, 0);
  EXPECT_FALSE(files_.fetch_version_datastream_chunk(7, 2, 2, buffer.data()));
  EXPECT_FALSE(files_.fetch_version_datastream_chunk(7, UINT64_MAX, 2, buffer.data()));
  EXPECT_EQ(buffer, bytes(2, 0));
  EXPECT_TRUE(logged("vaulder_database::fetch_version_datastream_chunk: invalid file length - "));
  EXPECT_FALSE(files_.fetch_version_datastream_chunk(8, 0, 1, buffer.data()));
  EXPECT_TRUE(logged("vaulder_database::fetch_version_datastream_chunk: open file failed - "));
}

TEST_F(DatastreamFilesTest, RollbacksCutOrDeleteAndAcceptMissingFiles) {
  const bytes data(10, 'z');
  const std::string file = "/data/alice/office/datastreams/00/00/00000007.dat";
  EXPECT_TRUE(files_.rollback_version_datastream(7, 0));  // missing: deleted already
  ASSERT_TRUE(files_.append_version_datastream_chunk(7, 0, 10, data.data()));
  EXPECT_TRUE(files_.rollback_version_datastream(7, 12));
  EXPECT_EQ(fs_.Contents(file).size(), 10u);
  EXPECT_TRUE(files_.rollback_version_datastream(7, 4));
  EXPECT_EQ(fs_.Contents(file), bytes(4, 'z'));
  EXPECT_TRUE(files_.rollback_version_datastream(7, 0));
  EXPECT_EQ(fs_.Stat(file), platform::PathState::kMissing);
  EXPECT_FALSE(files_.rollback_version_datastream(7, 3));
  EXPECT_TRUE(logged("vaulder_database::rollback_version_datastream: open file failed - "));

  ClearBuffer chunk("cached");
  ASSERT_TRUE(files_.append_cached_reconstructed_version_chunk(7, 1, 0, chunk));
  bytes back(6);
  ASSERT_TRUE(files_.fetch_cached_reconstructed_version_chunk(7, 1, 0, 6, back.data()));
  EXPECT_EQ(back, (bytes{'c', 'a', 'c', 'h', 'e', 'd'}));
  EXPECT_TRUE(files_.rollback_cached_reconstructed_version(7, 1));
  EXPECT_TRUE(files_.rollback_cached_reconstructed_version(7, 1));
}

TEST_F(DatastreamFilesTest, StatesCommitWithoutReplacingAndReplaceInOneRename) {
  ClearBuffer first("first state");
  ASSERT_TRUE(files_.append_persistent_state_stream_chunk(2, 0, first));
  EXPECT_FALSE(files_.persistent_state_stream_exists(2));
  ASSERT_TRUE(files_.commit_persistent_state_stream(2));
  EXPECT_TRUE(files_.persistent_state_stream_exists(2));
  // A power cut right after the commit keeps the state.
  const auto image = fs_.DurableImage();
  const auto state = image.files.find("/data/alice/office/datastreams/00000002.state");
  ASSERT_NE(state, image.files.end());
  EXPECT_EQ(state->second.size(), first.GetSize());

  ClearBuffer second("second");
  ASSERT_TRUE(files_.append_persistent_state_stream_chunk(2, 0, second));
  EXPECT_FALSE(files_.commit_persistent_state_stream(2));
  EXPECT_TRUE(logged("vaulder_database::commit_persistent_state_stream: move file failed - "));
  bytes read(first.GetSize());
  ASSERT_TRUE(files_.fetch_persistent_state_stream_chunk(2, 0, first.GetSize(), read.data()));
  EXPECT_EQ(read, bytes(first.GetData(), first.GetData() + first.GetSize()));

  // Replacing is one rename over the committed state: a power cut right after it finds the
  // new state whole, and no pending file.
  ASSERT_TRUE(files_.replace_persistent_state_stream(2));
  const auto replaced = fs_.DurableImage();
  const auto new_state = replaced.files.find("/data/alice/office/datastreams/00000002.state");
  ASSERT_NE(new_state, replaced.files.end());
  EXPECT_EQ(new_state->second.size(), second.GetSize());
  EXPECT_EQ(replaced.files.size(), image.files.size());

  EXPECT_TRUE(files_.abort_persistent_state_stream(2));
  EXPECT_TRUE(files_.abort_persistent_state_stream(2));
  EXPECT_TRUE(files_.delete_persistent_state_stream(2));
  EXPECT_FALSE(files_.persistent_state_stream_exists(2));
  EXPECT_TRUE(files_.delete_persistent_state_stream(2));
}

TEST_F(DatastreamFilesTest, FileSystemFailuresAreLoggedAndAnswerFalse) {
  const bytes data(4, 1);
  fs_.FailWrite(1, 2, ENOSPC);
  EXPECT_FALSE(files_.append_version_datastream_chunk(9, 0, 4, data.data()));
  EXPECT_TRUE(logged(
      "vaulder_database::append_version_datastream_chunk: write file failed - No space left"));
  fs_.ProtectPath("/data/alice/office/datastreams/00/00/00000009.dat");
  EXPECT_FALSE(files_.rollback_version_datastream(9, 0));
  EXPECT_TRUE(logged("vaulder_database::rollback_version_datastream: failed to delete file - "));
}

}  // namespace

}  // namespace vaulder
