/*
 * Runs SecureFileWipe on real files in a fresh temporary folder and checks result codes, messages,
 * written bytes and what remains on disk. The hooks double snapshots the file after each pass and
 * can inject growth, an abort or a file system type; the file system double logs no-replace
 * renames and can refuse deletion. Two generators seeded alike let a test predict the random
 * bytes, as long as the twin is drawn from in the same order and amounts as the wipe. The last
 * tests call the name and folder helpers directly.
 */
#include "security_tools/wipe/secure_file_wipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "security_tools/wipe/secure_wipe_prng.h"
#include "security_tools/wipe/wipe_file_name.h"

namespace {

namespace fs = std::filesystem;

// Reads through the descriptor it is given, because opening the file a second time would conflict
// with the write lease held during the wipe. pread leaves the descriptor's position alone.
std::string ReadAll(int fd) {
  struct stat info {};
  EXPECT_EQ(::fstat(fd, &info), 0);
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  return bytes;
}

// Reads the file through the wipe's own descriptor after every pass; may grow the file once or
// set the abort event; reports the file system type it is told to.
class RecordingHooks final : public platform::WipeFileHooks {
 public:
  // The snapshot is stored before the counters are compared, so the pass numbers count from 1 and
  // the default of -1 matches none. Growth writes through the wipe's own descriptor, just past the
  // content read.
  void AfterPass(int fd) override {
    passes.push_back(ReadAll(fd));
    if (grow_after_pass == static_cast<int>(passes.size())) {
      ASSERT_EQ(::pwrite(fd, "tail", 4, static_cast<off_t>(passes.back().size())), 4);
    }
    if (abort_after_pass == static_cast<int>(passes.size())) abort->Set();
  }
  bool FileSystemType(int fd, uint64_t* magic) override {
    // Zero means no override: the question goes to the base class.
    if (magic_ == 0) return WipeFileHooks::FileSystemType(fd, magic);
    *magic = magic_;
    return true;
  }
  std::vector<std::string> passes;
  int grow_after_pass = -1;
  int abort_after_pass = -1;
  platform::ManualResetEvent* abort = nullptr;
  uint64_t magic_ = 0;
};

// The Linux file system, recording renames and able to refuse deletions.
class RecordingFileSystem final : public platform::FileSystem {
 public:
  std::unique_ptr<platform::File> Open(const fs::path& p, platform::OpenMode m) override {
    return real().Open(p, m);
  }
  bool DeleteFile(const fs::path& p) override {
    // Sets errno as a failed system call would, since the wipe builds its message from it.
    if (refuse_delete) {
      errno = EPERM;
      return false;
    }
    return real().DeleteFile(p);
  }
  bool Rename(const fs::path& a, const fs::path& b) override { return real().Rename(a, b); }
  // Logs the target before trying, so failed attempts count too, as does the rename that gives a
  // file its original name back.
  bool RenameNoReplace(const fs::path& a, const fs::path& b) override {
    renames.push_back(b.string());
    return real().RenameNoReplace(a, b);
  }
  bool SyncDirectory(const fs::path& d) override { return real().SyncDirectory(d); }
  platform::PathState Stat(const fs::path& p) override { return real().Stat(p); }
  bool IsDirectory(const fs::path& p) override { return real().IsDirectory(p); }
  bool CreateDirectory(const fs::path& p) override { return real().CreateDirectory(p); }
  bool RemoveDirectory(const fs::path& p) override { return real().RemoveDirectory(p); }
  bool ListDirectory(const fs::path& p, std::vector<platform::DirectoryEntry>* e) override {
    return real().ListDirectory(p, e);
  }
  bool CopyFileNoReplace(const fs::path& a, const fs::path& b) override {
    return real().CopyFileNoReplace(a, b);
  }
  std::vector<std::string> renames;
  bool refuse_delete = false;

 private:
  static platform::FileSystem& real() { return platform::GetLinuxFileSystem(); }
};

class RecordingTarget final : public platform::MessageTarget {
 public:
  // Keeps the values in order of arrival, so the last element is the final progress reported.
  bool Post(uint32_t message, uintptr_t wparam, intptr_t) override {
    EXPECT_EQ(message, kWipeProgressMessage);
    values.push_back(wparam);
    return true;
  }
  std::vector<uintptr_t> values;
};

// Holds a wipe wired to the doubles, with its default method DoD and one repetition unless a test
// changes them. GoogleTest builds a new fixture for each test, so snapshots, renames and generator
// state do not carry over.
class SecureFileWipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vaulder_wipe_XXXXXX";
    // mkdtemp writes the chosen name into its argument, which therefore has to be a writable
    // array.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "outside");
    // A fixed seed makes the random passes repeatable, and giving it to both generators keeps them
    // in step.
    uint8_t seed[SecureWipePRNG::kSeedSize];
    for (size_t i = 0; i < sizeof(seed); ++i) seed[i] = static_cast<uint8_t>(i * 13 + 5);
    prng_.Seed(seed);
    twin_.Seed(seed);
    wipe_.generator = &prng_;
    wipe_.hooks = &hooks_;
    wipe_.file_system = &file_system_;
    wipe_.abort_event = &abort_;
    hooks_.abort = &abort_;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Make(const std::string& relative, const std::string& content) {
    const fs::path path = root_ / relative;
    // The temporary stream closes at the end of the statement. A descriptor left open here would
    // make the wipe refuse the file as being in use.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  // Every entry below the root: kind, mode and content (the target of a link).
  std::map<std::string, std::string> Digest() {
    // The mode and link count are part of each value, so a permission left changed shows up as a
    // difference. The map orders entries by path, which makes two digests comparable whatever
    // order the directory is listed in. A FIFO contributes only its mode and count, since opening
    // it for reading would block.
    std::map<std::string, std::string> digest;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      struct stat info {};
      ::lstat(entry.path().c_str(), &info);
      std::string value = std::to_string(info.st_mode) + ":" + std::to_string(info.st_nlink) + ":";
      if (S_ISLNK(info.st_mode)) {
        value += fs::read_symlink(entry.path()).string();
      } else if (S_ISREG(info.st_mode)) {
        std::ifstream in(entry.path(), std::ios::binary);
        value.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      digest[fs::relative(entry.path(), root_).string()] = value;
    }
    return digest;
  }

  // Each call advances the twin, so it must be made once for each random pass, with that pass's
  // length.
  std::string TwinRandom(size_t n) {
    std::string bytes(n, '\0');
    twin_.FillBuffer(bytes.data(), n);
    return bytes;
  }

  fs::path root_;
  SecureWipePRNG prng_, twin_;
  RecordingHooks hooks_;
  RecordingFileSystem file_system_;
  platform::ManualResetEvent abort_;
  SecureFileWipe wipe_;
};

// Traces the full write order on five bytes. The first snapshots are "HELL" followed by 0x55, by
// 0xAA and by a random byte; after the second repetition the last byte keeps its random value
// while the first four go through the same scheme. That makes 2 ranges * 2 repetitions * 3 passes
// = 12 snapshots.
TEST_F(SecureFileWipeTest, DoDTwiceOverwritesTheLastByteFirstThenTheRestAndDeletes) {
  const std::string file = Make("work/secret.txt", "HELLO");
  wipe_.method = kWipeMethodDoD;
  wipe_.repetitions = 2;
  ASSERT_EQ(wipe_.WipeFile(file), kWipeSucceeded) << wipe_.message_text;
  EXPECT_EQ(wipe_.message_text, "Secure Delete successful.");

  // Six passes over the last byte, then six over the four before it, in the order 0x55, 0xAA,
  // random; the random bytes are the generator's next ones.
  std::vector<std::string> expected;
  std::string content = "HELLO";
  for (const auto& [offset, length] : {std::pair<size_t, size_t>{4, 1}, {0, 4}}) {
    for (int repetition = 0; repetition < 2; ++repetition) {
      for (int pass = 0; pass < 3; ++pass) {
        // Only the chosen branch of the conditional is evaluated, so the twin is drawn from in
        // random passes alone, for 1, 1, 4 and 4 bytes.
        const std::string bytes = pass == 0   ? std::string(length, '\x55')
                                  : pass == 1 ? std::string(length, '\xAA')
                                              : TwinRandom(length);
        content.replace(offset, length, bytes);
        expected.push_back(content);
      }
    }
  }
  EXPECT_EQ(hooks_.passes, expected);

  // "secret.txt" has ten characters, so the random names take the minimum length of sixteen.
  ASSERT_EQ(file_system_.renames.size(), 3u);
  for (const auto& name : file_system_.renames) {
    const std::string last = fs::path(name).filename().string();
    EXPECT_EQ(last.size(), 16u);
    EXPECT_EQ(last.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  }
  EXPECT_TRUE(fs::is_empty(root_ / "work"));
}

// With 5001 bytes, two repetitions and three passes, a tick is 600 bytes and the 30006 bytes
// written give 50 ticks. Together with the initial zero that is at most 51 posts, within the limit
// of 52.
TEST_F(SecureFileWipeTest, ProgressRunsToAThousandInStepsOfTwenty) {
  const std::string file = Make("work/larger", std::string(5001, 'd'));
  wipe_.repetitions = 2;
  RecordingTarget progress;
  wipe_.progress_window = &progress;
  ASSERT_EQ(wipe_.WipeFile(file), kWipeSucceeded) << wipe_.message_text;
  ASSERT_FALSE(progress.values.empty());
  EXPECT_EQ(progress.values.back(), 1000u);
  EXPECT_LE(progress.values.size(), 52u);
  for (uintptr_t value : progress.values) EXPECT_EQ(value % 20, 0u);
}

// An empty file has nothing to overwrite but is still renamed three times and deleted. A one-byte
// file consists only of its last byte, so it gets the scheme once: one pass for pseudorandom,
// three for DoD.
TEST_F(SecureFileWipeTest, SmallFilesTableEmptyAndOneByte) {
  struct Case {
    const char* content;
    int32_t method;
    size_t passes;
  };
  for (const Case& c : {Case{"", kWipeMethodDoD, 0}, Case{"x", kWipeMethodPseudorandom, 1},
                        Case{"x", kWipeMethodDoD, 3}}) {
    // The doubles accumulate across wipes, so they are emptied before each case.
    hooks_.passes.clear();
    file_system_.renames.clear();
    wipe_.method = c.method;
    const std::string file = Make("work/small", c.content);
    EXPECT_EQ(wipe_.WipeFile(file), kWipeSucceeded) << wipe_.message_text;
    EXPECT_EQ(hooks_.passes.size(), c.passes) << c.method;
    EXPECT_EQ(file_system_.renames.size(), 3u);
    EXPECT_TRUE(fs::is_empty(root_ / "work"));
  }
}

TEST_F(SecureFileWipeTest, ReadOnlyFileIsWiped) {
  const std::string file = Make("work/read_only", "data");
  // Without owner write permission the file takes the path that changes its mode before it is
  // opened for writing.
  ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
  EXPECT_EQ(wipe_.WipeFile(file), kWipeSucceeded) << wipe_.message_text;
  EXPECT_TRUE(fs::is_empty(root_ / "work"));
}

TEST_F(SecureFileWipeTest, AbortStopsAtTheNextWriteAndKeepsTheName) {
  const std::string file = Make("work/aborted", "content");
  // The first pass covers only the last byte. The event is set after it, and the second pass sees
  // the event before writing, so one byte has changed when the wipe stops.
  hooks_.abort_after_pass = 1;
  EXPECT_EQ(wipe_.WipeFile(file), kWipeAborted);
  EXPECT_EQ(wipe_.message_text, "Secure delete aborted.");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(file_system_.renames.empty());
}

TEST_F(SecureFileWipeTest, CopyOnWriteFileSystemReportsThree) {
  const std::string file = Make("work/cow", "content");
  // Forces the reported type, so the outcome does not depend on the file system that holds the
  // temporary folder.
  hooks_.magic_ = platform::kBtrfsMagic;
  std::vector<std::string> boxes;
  wipe_.show_errors = true;
  wipe_.owner_window = [&](const std::string& title, const std::string& text) {
    boxes.push_back(title + "|" + text);
  };
  EXPECT_EQ(wipe_.WipeFile(file), kWipeCopyOnWrite);
  // rfind with position 0 can match only at the start, so a result of 0 means the text begins with
  // this prefix.
  EXPECT_EQ(wipe_.message_text.rfind("File was not securely deleted.\nIt was deleted", 0), 0u);
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Vaulder Secure Delete|Error: File was not securely deleted.", 0), 0u);
  EXPECT_FALSE(vaulder::CanSecureDeleteIfCompressed(Make("work/other", "x"), hooks_));
  hooks_.magic_ = 0xEF53;  // ext4
  EXPECT_TRUE(vaulder::CanSecureDeleteIfCompressed(Make("work/other", "x"), hooks_));
}

// Here the random renames succeed, the deletion is refused and the rename back works. The words
// "DeleteFile failed" appear only when the original name could be restored; the other branch
// reports the random name instead.
TEST_F(SecureFileWipeTest, RefusedDeletionGivesTheOriginalNameBack) {
  const std::string file = Make("work/kept", "content");
  file_system_.refuse_delete = true;
  EXPECT_EQ(wipe_.WipeFile(file), kWipeFailed);
  EXPECT_EQ(wipe_.message_text.rfind("Unable to delete file: DeleteFile failed: ", 0), 0u);
  EXPECT_TRUE(fs::exists(file));
}

// Each refused file leaves the whole tree as it was.
TEST_F(SecureFileWipeTest, FailuresChangeNothing) {
  Make("outside/target", "not ours");
  fs::create_symlink(root_ / "outside/target", root_ / "work/link_out");
  ASSERT_EQ(::mkfifo((root_ / "work/fifo").c_str(), 0600), 0);
  Make("work/linked", "two names");
  // The second name raises the link count to 2, which is what the wipe refuses.
  fs::create_hard_link(root_ / "work/linked", root_ / "outside/second_name");
  const std::string held = Make("work/held_open", "in use");
  fs::create_directory(root_ / "work/folder");
  const std::string read_only_held = Make("work/read_only_held", "in use");
  // This file is made writable before the refusal, so the unchanged digest also proves that mode
  // 0400 was put back.
  ASSERT_EQ(::chmod(read_only_held.c_str(), 0400), 0);
  // Even a read-only descriptor in the same process is enough to prevent a write lease.
  const int other_open = ::open(held.c_str(), O_RDONLY);
  const int other_open2 = ::open(read_only_held.c_str(), O_RDONLY);
  ASSERT_GE(other_open, 0);

  struct Case {
    const char* name;
    int32_t result;
    const char* text;
  };
  const Case cases[] = {
      {"work/missing", kWipeNotFound, "File to be deleted could not be found: "},
      {"work/folder", kWipeIsFolder, "Specified file is a directory\n"},
      {"work/link_out", kWipeFailed, "Specified file is not a regular file"},
      {"work/fifo", kWipeFailed, "Specified file is not a regular file"},
      {"work/linked", kWipeFailed, "Specified file has other hard links"},
      {"work/held_open", kWipeFailed, "Error opening file for delete: "},
      {"work/read_only_held", kWipeFailed, "Error opening file for delete: "},
  };
  const auto before = Digest();
  // The digest is compared after each case, so a change is reported against the case that caused
  // it.
  for (const Case& c : cases) {
    EXPECT_EQ(wipe_.WipeFile((root_ / c.name).string()), c.result) << c.name;
    EXPECT_EQ(wipe_.message_text.rfind(c.text, 0), 0u) << c.name << ": " << wipe_.message_text;
    EXPECT_EQ(Digest(), before) << c.name;
  }
  // message_text still holds the result of the last case, so this check relies on a file held open
  // being last in the table.
  EXPECT_NE(wipe_.message_text.find("The file may be open in native application."),
            std::string::npos);
  EXPECT_TRUE(hooks_.passes.empty());
  EXPECT_TRUE(file_system_.renames.empty());
  ::close(other_open);
  ::close(other_open2);
}

// The wipe goes on over the seven bytes it measured at the start, although the hook has added four
// after the first pass. The final check then finds 11 bytes instead of 7 and keeps the file, whose
// original part is already overwritten.
TEST_F(SecureFileWipeTest, FileGrowingMidWipeIsKept) {
  const std::string file = Make("work/growing", "content");
  Make("work/bystander", "unchanged");
  hooks_.grow_after_pass = 1;
  EXPECT_EQ(wipe_.WipeFile(file), kWipeFailed);
  EXPECT_EQ(wipe_.message_text, "File changed while it was overwritten.\nFile not deleted.");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(file_system_.renames.empty());
  std::ifstream in(root_ / "work/bystander");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "unchanged");
}

// A five-character name is raised to sixteen and a name of forty keeps its length; the folder part
// is not counted.
TEST_F(SecureFileWipeTest, RandomNamesKeepTheLengthOfAtLeastSixteen) {
  EXPECT_EQ(vaulder::GetSecureRandomFileName(prng_, "/a/b/abcde").size(), 16u);
  const std::string forty(40, 'n');
  const std::string name = vaulder::GetSecureRandomFileName(prng_, "/a/" + forty);
  EXPECT_EQ(name.size(), 40u);
  EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST_F(SecureFileWipeTest, FolderRemovalRefusesAFolderThatHoldsAFile) {
  fs::create_directories(root_ / "work/tree/inner/deeper");
  // Nested empty folders go in one call, and the trailing slash is accepted.
  EXPECT_TRUE(vaulder::SecureRemoveDirectory(prng_, (root_ / "work/tree/").string()));
  EXPECT_TRUE(fs::is_empty(root_ / "work"));

  fs::create_directories(root_ / "work/full/inner");
  // The file sits beside an empty folder, so the equal digests show that a refusal leaves that
  // folder in place and unrenamed too.
  Make("work/full/file", "x");
  const auto before = Digest();
  EXPECT_FALSE(vaulder::SecureRemoveDirectory(prng_, (root_ / "work/full").string()));
  EXPECT_EQ(Digest(), before);
}

}  // namespace
