/*
 * Drives datastream_files through its public operations and checks the answer, the files left
 * behind and the start of the log line. Most tests use a fake file system that can inject failures
 * and show what a power cut would leave. The link test runs on real temporary folders instead,
 * because it needs real symbolic links.
 */
#include "engine/store/datastream_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/serialization/testing/serialization_test_support.h"
#include "platform/confined_file_system.h"
#include "platform/testing/fake_file_system.h"
#include "platform/testing/temp_dir.h"
#include "testing/support/log_capture.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using bytes = std::vector<uint8_t>;
using platform::testing::FakeFileSystem;
using vaulder::datastream_files;

constexpr const char* kFolder = "/data/alice/office";

// Each test gets a fresh log, file system and datastream_files. The database folder is made here,
// outermost first, while "datastreams" is left for the code under test to make.
class DatastreamFilesTest : public ::testing::Test {
 protected:
  DatastreamFilesTest() {
    for (const char* folder : {"/data", "/data/alice", kFolder}) {
      // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be
      // used in a constructor.
      EXPECT_TRUE(fs_.CreateDirectory(folder));
    }
  }
  // Compares only the start of each line, so a test can leave out the system's error text at the
  // end. It searches all lines captured since the test began, not just the last.
  bool logged(const std::string& line) const {
    const auto& lines = log_.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(line, 0) == 0; });
  }

  // The order matters: files_ keeps a reference to fs_ and so comes after it. files_ is also built
  // before the constructor's body makes the folders, which works because its own constructor
  // touches no disk.
  vaulder::test_support::log_capture log_;
  FakeFileSystem fs_;
  datastream_files files_{kFolder, fs_};
};

TEST_F(DatastreamFilesTest, PathsFollowTheObjectIdVersionAndKind) {
  std::filesystem::path path;
  // 1715004 is 0x1A2B3C, which gives folders 1A and 2B and the name padded to 001A2B3C.
  ASSERT_TRUE(files_.make_version_datastream_file_path(1715004, &path));
  EXPECT_EQ(path, "/data/alice/office/datastreams/1A/2B/001A2B3C.dat");
  EXPECT_TRUE(fs_.IsDirectory("/data/alice/office/datastreams/1A/2B"));
  ASSERT_TRUE(files_.make_cached_reconstructed_version_file_path(1715004, 3, &path));
  EXPECT_EQ(path, "/data/alice/office/datastreams/1A/2B/001A2B3C00000003.dat");
  // An id of 15 digits is printed whole, as 8 is only the least width. The folders still come from
  // bits 8-23, so they are AB and CD and not the leading digits.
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
  // One append and the file's whole contents after it. The rows run in order on the same file, so
  // each starts from the `after` of the row before.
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
  // Offset 5 meets the end of five bytes and extends them to seven. Offset 2 then writes X and
  // drops the four bytes behind it, leaving three. Offset 4 is past those three, so it fails and
  // changes nothing.
  for (const row& r : rows) {
    EXPECT_EQ(files_.append_version_datastream_chunk(
                  7, r.offset, static_cast<uint32_t>(r.data.size()), r.data.data()),
              r.ok)
        << r.offset;
    EXPECT_EQ(fs_.Contents(file), r.after) << r.offset;
  }
  EXPECT_TRUE(logged("vaulder_database::append_version_datastream_chunk: invalid file length - "));

  bytes buffer(2, 0);
  // The file now holds a, b, X, so two bytes from offset 1 end exactly at its end, the last range
  // that is allowed.
  EXPECT_TRUE(files_.fetch_version_datastream_chunk(7, 1, 2, buffer.data()));
  EXPECT_EQ(buffer, (bytes{'b', 'X'}));
  // Beyond the end (also by a length that would wrap): fails without reading.
  buffer.assign(2, 0);
  EXPECT_FALSE(files_.fetch_version_datastream_chunk(7, 2, 2, buffer.data()));
  // UINT64_MAX + 2 wraps to 1, which a check on the sum would accept as lying within three bytes.
  EXPECT_FALSE(files_.fetch_version_datastream_chunk(7, UINT64_MAX, 2, buffer.data()));
  EXPECT_EQ(buffer, bytes(2, 0));
  EXPECT_TRUE(logged("vaulder_database::fetch_version_datastream_chunk: invalid file length - "));
  // Object 8 was never written: its folders are there, so the failure comes from opening the file.
  EXPECT_FALSE(files_.fetch_version_datastream_chunk(8, 0, 1, buffer.data()));
  EXPECT_TRUE(logged("vaulder_database::fetch_version_datastream_chunk: open file failed - "));
}

TEST_F(DatastreamFilesTest, RollbacksCutOrDeleteAndAcceptMissingFiles) {
  const bytes data(10, 'z');
  const std::string file = "/data/alice/office/datastreams/00/00/00000007.dat";
  EXPECT_TRUE(files_.rollback_version_datastream(7, 0));  // missing: deleted already
  ASSERT_TRUE(files_.append_version_datastream_chunk(7, 0, 10, data.data()));
  // 12 is more than the 10 bytes held, so the file stays as it is.
  EXPECT_TRUE(files_.rollback_version_datastream(7, 12));
  EXPECT_EQ(fs_.Contents(file).size(), 10u);
  EXPECT_TRUE(files_.rollback_version_datastream(7, 4));
  EXPECT_EQ(fs_.Contents(file), bytes(4, 'z'));
  EXPECT_TRUE(files_.rollback_version_datastream(7, 0));
  EXPECT_EQ(fs_.Stat(file), platform::PathState::kMissing);
  // The step before deleted the file, and keeping 3 bytes of a missing file is an error, unlike
  // rolling it back to 0.
  EXPECT_FALSE(files_.rollback_version_datastream(7, 3));
  EXPECT_TRUE(logged("vaulder_database::rollback_version_datastream: open file failed - "));

  ClearBuffer chunk("cached");
  // Version 1 of object 7 has its own file, so it can be written although the object's data file
  // is gone.
  ASSERT_TRUE(files_.append_cached_reconstructed_version_chunk(7, 1, 0, chunk));
  bytes back(6);
  ASSERT_TRUE(files_.fetch_cached_reconstructed_version_chunk(7, 1, 0, 6, back.data()));
  EXPECT_EQ(back, (bytes{'c', 'a', 'c', 'h', 'e', 'd'}));
  EXPECT_TRUE(files_.rollback_cached_reconstructed_version(7, 1));
  // The second call finds no file and still succeeds.
  EXPECT_TRUE(files_.rollback_cached_reconstructed_version(7, 1));
}

TEST_F(DatastreamFilesTest, StatesCommitWithoutReplacingAndReplaceInOneRename) {
  ClearBuffer first("first state");
  ASSERT_TRUE(files_.append_persistent_state_stream_chunk(2, 0, first));
  // The chunk is only in the transaction file, and by default the question is about the committed
  // one.
  EXPECT_FALSE(files_.persistent_state_stream_exists(2));
  ASSERT_TRUE(files_.commit_persistent_state_stream(2));
  EXPECT_TRUE(files_.persistent_state_stream_exists(2));
  // A power cut right after the commit keeps the state.
  const auto image = fs_.DurableImage();
  // The durable image holds the state under this name only if the file's bytes, the rename and the
  // folder entry were all synced.
  const auto state = image.files.find("/data/alice/office/datastreams/00000002.state");
  ASSERT_NE(state, image.files.end());
  EXPECT_EQ(state->second.size(), first.GetSize());

  ClearBuffer second("second");
  ASSERT_TRUE(files_.append_persistent_state_stream_chunk(2, 0, second));
  // The state file of the first commit is still there, so this commit must fail. It leaves the
  // transaction file in place, which the second chunk below extends.
  EXPECT_FALSE(files_.commit_persistent_state_stream(2));
  EXPECT_TRUE(logged("vaulder_database::commit_persistent_state_stream: move file failed - "));
  bytes read(first.GetSize());
  ASSERT_TRUE(files_.fetch_persistent_state_stream_chunk(2, 0, first.GetSize(), read.data()));
  EXPECT_EQ(read, bytes(first.GetData(), first.GetData() + first.GetSize()));

  // Replacing is one rename over the committed state: a power cut right after it finds the
  // new state whole (each of its chunks, none synced on its own), and no pending file.
  ClearBuffer tail(" state, second chunk");
  // Continues at offset 6, right after "second", and so also shows that the failed commit lost
  // nothing of the pending file.
  ASSERT_TRUE(files_.append_persistent_state_stream_chunk(2, second.GetSize(), tail));
  ASSERT_TRUE(files_.replace_persistent_state_stream(2));
  const auto replaced = fs_.DurableImage();
  const auto new_state = replaced.files.find("/data/alice/office/datastreams/00000002.state");
  ASSERT_NE(new_state, replaced.files.end());
  EXPECT_EQ(new_state->second.size(), second.GetSize() + tail.GetSize());
  // The same number of files as after the first commit: the state file was replaced, and the
  // transaction file's name is gone.
  EXPECT_EQ(replaced.files.size(), image.files.size());

  // No transaction file is left after the replace, so both aborts run on a missing file.
  EXPECT_TRUE(files_.abort_persistent_state_stream(2));
  EXPECT_TRUE(files_.abort_persistent_state_stream(2));
  EXPECT_TRUE(files_.delete_persistent_state_stream(2));
  EXPECT_FALSE(files_.persistent_state_stream_exists(2));
  EXPECT_TRUE(files_.delete_persistent_state_stream(2));
}

// A file where "datastreams" or an object folder goes: the operation fails, logged as damage
// with the path, and the damage stays for the database to report.
TEST_F(DatastreamFilesTest, AFileWhereAFolderGoesIsDamage) {
  const std::string streams = "/data/alice/office/datastreams";
  const std::string rows[] = {streams, streams + "/1A", streams + "/1A/2B"};
  for (const std::string& taken : rows) {
    SCOPED_TRACE(taken);
    // A fresh file system and a new datastream_files for each row, so that neither damage nor
    // remembered folders carry over.
    FakeFileSystem fs;
    for (const char* folder : {"/data", "/data/alice", kFolder}) {
      ASSERT_TRUE(fs.CreateDirectory(folder));
    }
    // Makes just the folders above the taken place, so the file put there is the first obstacle on
    // the way.
    if (taken != streams) ASSERT_TRUE(fs.CreateDirectory(streams));
    if (taken == streams + "/1A/2B") ASSERT_TRUE(fs.CreateDirectory(streams + "/1A"));
    ASSERT_NE(fs.Open(taken, platform::OpenMode::kCreateNew), nullptr);
    datastream_files files(kFolder, fs);
    // check_folder looks at "datastreams" alone, so it sees the first row's damage; the other two
    // show only when a write walks down to them.
    EXPECT_EQ(files.check_folder(), taken != streams);
    const bytes data(4, 1);
    EXPECT_FALSE(files.append_version_datastream_chunk(0x1A2B3C, 0, 4, data.data()));
    EXPECT_EQ(files.damage(), "not a folder: " + taken);
    // The log is shared by the rows, but each row's path is longer than the one before, so an
    // earlier row's line cannot match here.
    EXPECT_TRUE(logged(
        "vaulder_database::make_version_datastream_file_path: damaged: not a folder: " + taken));
    EXPECT_TRUE(
        logged("vaulder_database::make_version_datastream_file_path: create directory failed - Not "
               "a directory"));
  }
}

// Folders are made once: a folder removed behind the files' back is made again at the next
// write, and one replaced by a file is reported as damage, as at the first write.
TEST_F(DatastreamFilesTest, FoldersGoneSinceTheyWereMadeAreMadeAgain) {
  const std::string streams = "/data/alice/office/datastreams";
  const std::string file = streams + "/1A/2B/001A2B3C.dat";
  const bytes data = {1, 2, 3, 4};
  ASSERT_TRUE(files_.append_version_datastream_chunk(0x1A2B3C, 0, 4, data.data()));
  // Removes the file and then the folders from the inside out, leaving "datastreams". It works on
  // the file system directly, so files_ still remembers both folders as present.
  const auto remove_tree = [&] {
    ASSERT_TRUE(fs_.DeleteFile(file));
    ASSERT_TRUE(fs_.RemoveDirectory(streams + "/1A/2B"));
    ASSERT_TRUE(fs_.RemoveDirectory(streams + "/1A"));
  };
  remove_tree();
  bool created = false;
  // The path is built from the remembered folders without a look at the disk, both opens fail, and
  // only then are the folders made again. The file is new, so `created` must be true.
  ASSERT_TRUE(files_.write_version_datastream_chunk(0x1A2B3C, 0, 4, data.data(), &created));
  EXPECT_TRUE(created);
  EXPECT_EQ(fs_.Contents(file), data);

  remove_tree();
  // With a file in place of 1A, the repair finds damage instead of a missing folder.
  ASSERT_NE(fs_.Open(streams + "/1A", platform::OpenMode::kCreateNew), nullptr);
  EXPECT_FALSE(files_.append_version_datastream_chunk(0x1A2B3C, 0, 4, data.data()));
  EXPECT_EQ(files_.damage(), "not a folder: " + streams + "/1A");
  // The line carries the append's name, not the path builder's, because this time the damage is
  // found while opening the file.
  EXPECT_TRUE(logged("vaulder_database::append_version_datastream_chunk: damaged: not a folder: " +
                     streams + "/1A"));
}

// On the real file system confined below the data folder: a link at each folder and file of
// the datastream tree is refused, by the folder check ("not a folder") or by the walk (a link
// refused, ELOOP), and the link's target keeps its bytes.
TEST(DatastreamFilesLinkTest, LinksAtEachFolderAndFileAreRefused) {
  namespace fs = std::filesystem;
  // Places below "datastreams" where the link goes; the empty one is "datastreams" itself.
  const std::string rows[] = {"",
                              "1A",
                              "1A/2B",
                              "1A/2B/001A2B3C.dat",
                              "1A/2B/001A2B3C00000003.dat",
                              "00000002.state",
                              "00000002.state_transaction"};
  for (const std::string& at : rows) {
    SCOPED_TRACE(at.empty() ? "datastreams" : at);
    vaulder::test_support::log_capture log;
    platform::testing::TempDir dir;
    const fs::path folder = dir / "data/alice/office";
    const fs::path streams = folder / "datastreams";
    fs::create_directories(streams / "1A" / "2B");
    fs::create_directories(dir / "outside");
    const fs::path target = dir / "outside" / "target";
    std::ofstream(target, std::ios::binary) << "outside";
    const fs::path link = at.empty() ? streams : streams / at;
    // A link cannot be made over an existing name, so whatever the tree holds there goes first.
    // For the file rows there is nothing to remove.
    fs::remove_all(link);
    // Only the file names contain a dot. Folder rows link to a folder and file rows to a file, so
    // each link would lead somewhere valid if it were followed.
    if (at.find(".") == std::string::npos) {
      fs::create_directory_symlink(dir / "outside", link);
    } else {
      fs::create_symlink(target, link);
    }
    // Confined to "data", with "outside" beside it, so each link points out of the allowed tree.
    platform::ConfinedFileSystem confined(dir / "data");
    std::vector<fs::path> refused;
    confined.SetLinkObserver([&](const fs::path& path) { refused.push_back(path); });
    datastream_files files(folder, confined);
    const uint8_t data[4] = {1, 2, 3, 4};
    uint8_t back[4] = {};
    bool any_failed = false;
    // The elements of a braced list are evaluated in order and all of them before the loop starts,
    // so a failed operation does not keep the later ones from running.
    for (const bool ok :
         {files.append_version_datastream_chunk(0x1A2B3C, 0, 4, data),
          files.fetch_version_datastream_chunk(0x1A2B3C, 0, 4, back),
          files.append_cached_reconstructed_version_chunk(0x1A2B3C, 3, 0, ClearBuffer("copy")),
          files.fetch_cached_reconstructed_version_chunk(0x1A2B3C, 3, 0, 4, back),
          files.append_persistent_state_stream_chunk(2, 0, ClearBuffer("state")),
          files.fetch_persistent_state_stream_chunk(2, 0, 4, back)}) {
      any_failed = any_failed || !ok;
    }
    // One failure is enough, as a link need not lie on every operation's path: the one at
    // 00000002.state is met only by the last read.
    EXPECT_TRUE(any_failed);
    EXPECT_TRUE(!refused.empty() || files.damage() == "not a folder: " + link.string())
        << files.damage();
    // Still just "target" in there: no folder or file was made through a folder link.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "outside"), fs::directory_iterator()), 1);
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "outside");
  }
}

TEST_F(DatastreamFilesTest, FileSystemFailuresAreLoggedAndAnswerFalse) {
  const bytes data(4, 1);
  // The injected error must come through errno into the log line, which is why the expected text
  // goes on to "No space left".
  fs_.FailWrite(1, 2, ENOSPC);
  EXPECT_FALSE(files_.append_version_datastream_chunk(9, 0, 4, data.data()));
  EXPECT_TRUE(logged(
      "vaulder_database::append_version_datastream_chunk: write file failed - No space left"));
  // A protected file makes the delete fail with something other than a missing file, the one error
  // that counts as success.
  fs_.ProtectPath("/data/alice/office/datastreams/00/00/00000009.dat");
  EXPECT_FALSE(files_.rollback_version_datastream(9, 0));
  // This operation says "failed to delete file" where the other deletes say "delete file failed";
  // the difference is part of the expected text.
  EXPECT_TRUE(logged("vaulder_database::rollback_version_datastream: failed to delete file - "));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
