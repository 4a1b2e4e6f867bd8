// Folder creation and read-only state on the file system.
#include "engine/base/folder_utilities.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/temp_dir.h"

namespace {
namespace VAULDER_UNITY_ID {

// Masks off the file type, so the result can be compared with plain values such as 0700.
mode_t Mode(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(FolderUtilitiesTest, DriveRootIsTheFileSystemRoot) {
  const struct {
    const char* path;
    bool root;
  } rows[] = {{"/", true}, {"//", true}, {"", false}, {"/x", false}, {"x", false}, {"/x/", false}};
  for (const auto& r : rows) EXPECT_EQ(vaulder::IsDriveRootPath(r.path), r.root) << r.path;
}

TEST(FolderUtilitiesTest, FoldersAreMadeWithTheirParents) {
  platform::testing::TempDir dir;
  // A fixed mask makes the expected modes independent of the environment: 0777 less 022 is 0755,
  // and 0700 is unaffected. The mask belongs to the whole process, so it is restored afterwards.
  const mode_t previous_mask = umask(022);
  const std::string secure = (dir / "s1" / "s2" / "s3").string();
  EXPECT_TRUE(vaulder::CreateNewDirectory(secure));
  EXPECT_TRUE(vaulder::CreateNewDirectory(secure + "/"));  // an existing folder counts as made
  // The parents must carry the private mode too, not just the last folder.
  for (const char* folder : {"s1", "s1/s2", "s1/s2/s3"}) {
    EXPECT_EQ(Mode((dir / folder).string()), 0700u) << folder;
  }
  const std::string plain = (dir / "p1" / "p2").string();
  EXPECT_TRUE(vaulder::EnsureDirectory(plain));
  EXPECT_EQ(Mode(plain), 0755u);
  umask(previous_mask);

  std::ofstream((dir / "file").string()) << "x";
  EXPECT_FALSE(vaulder::CreateNewDirectory((dir / "file").string()));
  // Here stat fails with ENOTDIR rather than ENOENT, so no creation is attempted below the file.
  EXPECT_FALSE(vaulder::CreateNewDirectory((dir / "file" / "below").string()));
  EXPECT_FALSE(vaulder::CreateNewDirectory("/"));
  // The root is refused for creation but passes this call, which merely confirms that it is there.
  EXPECT_TRUE(vaulder::EnsureDirectory("/"));
}

TEST(FolderUtilitiesTest, ReadOnlyIsTheAbsenceOfWriteBits) {
  platform::testing::TempDir dir;
  const std::string file = (dir / "file").string();
  std::ofstream(file) << "x";
  // Sets a known start, since the mode of a newly written file depends on the mask.
  chmod(file.c_str(), 0664);
  const struct {
    bool read_only;
    // The rows run in order on one file: 0664 loses its write bits, a repeat changes nothing, then
    // the owner's bit alone comes back, giving 0644, and the last repeat again changes nothing.
    mode_t after;
  } rows[] = {{true, 0444}, {true, 0444}, {false, 0644}, {false, 0644}};
  for (const auto& r : rows) {
    EXPECT_TRUE(vaulder::SetFileReadOnly(file, r.read_only));
    EXPECT_EQ(Mode(file), r.after);
  }
  EXPECT_FALSE(vaulder::SetFileReadOnly((dir / "missing").string(), true));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
