/*
 * Runs ConfinedFileSystem on a real temporary tree to check that symbolic links below its root are
 * not followed and that other calls behave as ordinary file calls do. The fixture builds root/a/b
 * beside an outside folder holding one secret file, and collects in links_ the links the file
 * system reports. The first test uses no links and expects none reported, the second drives a
 * table of calls at links and looks at the outside folder after each, and the third covers a root
 * that is a link and links outside the root.
 */
#include "platform/confined_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace platform {
namespace {

using testing::TempDir;

// A file that cannot be opened reads as an empty string, so a deleted secret also fails the
// comparison with "outside bytes".
std::string ContentsOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PutText(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a test looks at it.
  std::ofstream(path, std::ios::binary) << text;
}

class ConfinedFileSystemTest : public ::testing::Test {
 protected:
  // dir_ is declared before fs_ and so is built first, which this initializer relies on. The root
  // folder itself is created only in the body, after fs_ has been given its path.
  ConfinedFileSystemTest() : fs_(dir_ / "root") {
    std::filesystem::create_directories(dir_ / "root" / "a" / "b");
    std::filesystem::create_directories(dir_ / "outside");
    PutText(dir_ / "outside" / "secret", "outside bytes");
    fs_.SetLinkObserver([this](const std::filesystem::path& link) { links_.push_back(link); });
  }

  TempDir dir_;
  ConfinedFileSystem fs_;
  std::vector<std::filesystem::path> links_;
};

TEST_F(ConfinedFileSystemTest, WorksBelowTheRootLikeTheLinuxFileSystem) {
  const std::filesystem::path root = dir_ / "root";
  ASSERT_TRUE(fs_.CreateDirectory(root / "a" / "b" / "c"));
  EXPECT_FALSE(fs_.CreateDirectory(root / "a" / "b" / "c"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(fs_.IsDirectory(root / "a" / "b" / "c"));
  auto file = fs_.Open(root / "a" / "b" / "c" / "f", OpenMode::kCreateNew);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->WriteAt(0, "hello", 5));
  ASSERT_TRUE(file->Sync());
  ASSERT_TRUE(file->Close());
  EXPECT_EQ(ContentsOf(root / "a" / "b" / "c" / "f"), "hello");
  EXPECT_EQ(fs_.Stat(root / "a" / "b" / "c" / "f"), PathState::kExists);
  EXPECT_EQ(fs_.Stat(root / "a" / "missing" / "f"), PathState::kMissing);
  ASSERT_TRUE(fs_.SyncDirectory(root / "a" / "b" / "c"));
  ASSERT_TRUE(fs_.RenameNoReplace(root / "a" / "b" / "c" / "f", root / "a" / "g"));
  ASSERT_TRUE(fs_.CopyFileNoReplace(root / "a" / "g", root / "a" / "b" / "h"));
  // g and h both exist here. The refusal must leave g in place, because the plain Rename below
  // still moves it, this time replacing h.
  EXPECT_FALSE(fs_.RenameNoReplace(root / "a" / "g", root / "a" / "b" / "h"));
  EXPECT_EQ(errno, EEXIST);
  ASSERT_TRUE(fs_.Rename(root / "a" / "g", root / "a" / "b" / "h"));
  std::vector<DirectoryEntry> entries;
  ASSERT_TRUE(fs_.ListDirectory(root / "a" / "b", &entries));
  EXPECT_EQ(entries.size(), 2u);  // c and h
  ASSERT_TRUE(fs_.DeleteFile(root / "a" / "b" / "h"));
  ASSERT_TRUE(fs_.RemoveDirectory(root / "a" / "b" / "c"));
  ASSERT_TRUE(fs_.ListDirectory(root / "a" / "b", &entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_TRUE(links_.empty());
}

// A link at a folder on the way or at the last element: every call through it is refused
// (reported, ELOOP or no folder), nothing outside is read or written.
TEST_F(ConfinedFileSystemTest, LinksBelowTheRootAreNeverFollowed) {
  const std::filesystem::path root = dir_ / "root";
  const std::filesystem::path outside = dir_ / "outside";
  std::filesystem::create_directory_symlink(outside, root / "a" / "folder_link");
  std::filesystem::create_symlink(outside / "secret", root / "a" / "file_link");
  const std::filesystem::path through = root / "a" / "folder_link" / "secret";
  const std::filesystem::path at = root / "a" / "file_link";
  struct row {
    const char* what;
    std::filesystem::path path;
    std::function<bool(const std::filesystem::path&)> call;
  };
  // Each call returns true when it got through the link, so the ones that open a file compare the
  // pointer with nullptr to fit the bool.
  const std::vector<row> rows = {
      {"open for reading through a folder link", through,
       [&](const auto& p) { return fs_.Open(p, OpenMode::kReadExisting) != nullptr; }},
      {"open for writing through a folder link", through,
       [&](const auto& p) { return fs_.Open(p, OpenMode::kOpenOrCreate) != nullptr; }},
      {"create through a folder link", root / "a" / "folder_link" / "new",
       [&](const auto& p) { return fs_.Open(p, OpenMode::kCreateNew) != nullptr; }},
      {"delete through a folder link", through, [&](const auto& p) { return fs_.DeleteFile(p); }},
      {"make a folder through a folder link", root / "a" / "folder_link" / "d",
       [&](const auto& p) { return fs_.CreateDirectory(p); }},
      {"rename through a folder link", through,
       [&](const auto& p) { return fs_.Rename(p, root / "a" / "stolen"); }},
      {"rename into a folder link", root / "a" / "b",
       [&](const auto& p) { return fs_.RenameNoReplace(p, root / "a" / "folder_link" / "b"); }},
      {"list through a folder link", root / "a" / "folder_link",
       [&](const auto& p) {
         std::vector<DirectoryEntry> entries;
         return fs_.ListDirectory(p, &entries);
       }},
      {"sync a folder link", root / "a" / "folder_link",
       [&](const auto& p) { return fs_.SyncDirectory(p); }},
      {"copy through a folder link", through,
       [&](const auto& p) { return fs_.CopyFileNoReplace(p, root / "copy"); }},
      {"open a file link for reading", at,
       [&](const auto& p) { return fs_.Open(p, OpenMode::kReadExisting) != nullptr; }},
      {"open a file link for writing", at,
       [&](const auto& p) { return fs_.Open(p, OpenMode::kOpenOrCreate) != nullptr; }},
      {"copy a file link", at, [&](const auto& p) { return fs_.CopyFileNoReplace(p, root / "c"); }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Emptied for each row, so that the check below shows a report made by this call and not by an
    // earlier one.
    links_.clear();
    EXPECT_FALSE(r.call(r.path));
    // errno is read before the file checks below, which could overwrite it. ENOTDIR is accepted
    // too, as Linux gives it when a link is opened with both O_DIRECTORY and O_NOFOLLOW.
    EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
    EXPECT_FALSE(links_.empty());
    EXPECT_EQ(ContentsOf(outside / "secret"), "outside bytes");
    // The folder starts with one entry, secret. A file, folder or rename that got through would
    // make the count 2, a deletion 0.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside),
                            std::filesystem::directory_iterator()),
              1);
  }
  EXPECT_FALSE(fs_.IsDirectory(root / "a" / "folder_link"));
  // A refused link answers kError, which keeps it apart from kMissing, the answer for a path that
  // is not there.
  EXPECT_EQ(fs_.Stat(through), PathState::kError);
  // Deleting a link removes the link, never its target.
  EXPECT_TRUE(fs_.DeleteFile(at));
  EXPECT_EQ(ContentsOf(outside / "secret"), "outside bytes");
}

// The root is the user's choice and may itself be a link; paths outside it are served as the
// Linux file system serves them.
TEST_F(ConfinedFileSystemTest, TheRootAndPathsOutsideItMayBeLinks) {
  std::filesystem::create_directory_symlink(dir_ / "root", dir_ / "root_link");
  ConfinedFileSystem through_link(dir_ / "root_link");
  auto file = through_link.Open(dir_ / "root_link" / "a" / "f", OpenMode::kCreateNew);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->Close());
  // Looking through fs_, whose root is the real folder, shows that the file made by way of
  // root_link landed in the same place.
  EXPECT_EQ(fs_.Stat(dir_ / "root" / "a" / "f"), PathState::kExists);
  std::filesystem::create_directory_symlink(dir_ / "outside", dir_ / "outside_link");
  EXPECT_NE(fs_.Open(dir_ / "outside_link" / "secret", OpenMode::kReadExisting), nullptr);
  // This path begins with the root's name but leaves it again through "..", so it counts as
  // outside and its link is followed.
  EXPECT_NE(fs_.Open(dir_ / "root" / ".." / "outside_link" / "secret", OpenMode::kReadExisting),
            nullptr);
}

}  // namespace
}  // namespace platform
