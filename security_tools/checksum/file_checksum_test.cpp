/*
 * Compares the checksum lists with an independent, slower calculation, and checks progress
 * messages, change detection and the ways a run can fail. Random contents go into a temporary file
 * whose descriptor is passed to the function, while a recording target collects what is posted.
 * The random generators have fixed seeds, so a failing size can be reproduced.
 */
#include "security_tools/checksum/file_checksum.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

namespace {

// RFC 1950 section 8.2, written out plainly.
uint32_t Adler32(const std::string& bytes, size_t length) {
  uint32_t s1 = 1, s2 = 0;
  for (size_t i = 0; i < length; ++i) {
    s1 = (s1 + static_cast<uint8_t>(bytes[i])) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  return (s2 << 16) | s1;
}

// The list from its definition: size high and low, then the checksum of every prefix that
// ends on a MiB boundary or at the end of the file (when the file is not empty).
std::vector<uint32_t> ExpectedList(const std::string& bytes) {
  const uint64_t size = bytes.size();
  std::vector<uint32_t> list = {static_cast<uint32_t>(size >> 32), static_cast<uint32_t>(size)};
  // The strict comparison leaves an end that falls exactly on a MiB boundary to the next line, so
  // it is not listed twice. A size of 2 MiB + 3 gives entries at 1 MiB, 2 MiB and the end.
  for (size_t end = 1048576; end < size; end += 1048576) list.push_back(Adler32(bytes, end));
  if (size != 0) list.push_back(Adler32(bytes, size));
  return list;
}

class TempFile {
 public:
  explicit TempFile(const std::string& bytes) {
    char name[] = "/tmp/vaulder_checksum_XXXXXX";
    fd_ = ::mkstemp(name);
    ::unlink(name);
    // Writing leaves the position at the end of the file, so the tests also depend on the function
    // rewinding before it reads.
    EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ~TempFile() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

class RecordingTarget final : public platform::MessageTarget {
 public:
  bool Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    EXPECT_EQ(message, vaulder::kChecksumProgressMessage);
    // The cast back to a signed type turns the closing message's all-ones value into -1.
    posts.emplace_back(static_cast<intptr_t>(wparam), lparam);
    return true;
  }
  std::vector<std::pair<intptr_t, intptr_t>> posts;
};

std::string RandomBytes(size_t n, std::mt19937& random) {
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(FileChecksumTest, ListsMatchTheDefinitionAroundTheBlockAndEntryBounds) {
  std::mt19937 random(30);
  std::vector<size_t> sizes = {0,      1,       262143,  262144,  262145,
                               524288, 1048575, 1048576, 1048577, 2 * 1048576 + 3};
  for (int i = 0; i < 4; ++i) {
    // Picks sizes from 32 bytes below the block bound to 31 above it; the next line does the same
    // around 1 or 2 MiB.
    sizes.push_back(262144 + random() % 64 - 32);
    sizes.push_back(1048576 * (1 + random() % 2) + random() % 64 - 32);
  }
  for (size_t size : sizes) {
    const std::string bytes = RandomBytes(size, random);
    TempFile file(bytes);
    std::vector<uint32_t> list;
    // Starts as true to show that the call itself clears it.
    bool changed = true;
    RecordingTarget progress;
    ASSERT_TRUE(vaulder::file_checksum(file.fd(), &list, false, &progress, nullptr, &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(list, ExpectedList(bytes)) << size;
    EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR), 0);
    const intptr_t blocks = static_cast<intptr_t>((size + 262143) / 262144);
    // One message per block plus the closing one, so an empty file still produces a single
    // message.
    ASSERT_EQ(progress.posts.size(), static_cast<size_t>(blocks) + 1) << size;
    if (blocks > 0) EXPECT_EQ(progress.posts[blocks - 1], std::make_pair(blocks - 1, blocks));
    EXPECT_EQ(progress.posts.back(), std::make_pair(intptr_t{-1}, intptr_t{-1}));

    // The same file verifies unchanged, an empty one included.
    ASSERT_TRUE(vaulder::file_checksum(file.fd(), &list, true, nullptr, nullptr, &changed));
    EXPECT_FALSE(changed) << size;
  }
}

TEST(FileChecksumTest, VerifyReportsDifferences) {
  std::mt19937 random(31);
  const std::string bytes = RandomBytes(3 * 1048576 + 17, random);
  TempFile file(bytes);
  const std::vector<uint32_t> good = ExpectedList(bytes);
  struct Case {
    const char* what;
    std::vector<uint32_t> list;
    size_t blocks_posted;  // a difference stops before its block is reported
  };
  std::vector<uint32_t> other_size = good, second_entry = good, short_list = good;
  other_size[1] += 1;
  second_entry[3] ^= 1;
  short_list.pop_back();
  // The file has 13 blocks. Entry 3 covers the first 2 MiB and is checked after the eighth block,
  // when seven have been posted. The missing last entry shows up at the thirteenth, after twelve.
  // The first two cases fail on the list's size entries or length, before any block is read.
  const Case cases[] = {
      {"size", other_size, 0},
      {"two entries", {good[0], good[1]}, 0},
      {"second MiB", second_entry, 7},
      {"missing last", short_list, 12},
  };
  for (const Case& c : cases) {
    // Verify mode takes the list through a non-const pointer, so each case passes its own copy.
    std::vector<uint32_t> list = c.list;
    bool changed = false;
    RecordingTarget progress;
    ASSERT_TRUE(vaulder::file_checksum(file.fd(), &list, true, &progress, nullptr, &changed));
    EXPECT_TRUE(changed) << c.what;
    EXPECT_EQ(progress.posts.size(), c.blocks_posted + 1) << c.what;
  }
}

TEST(FileChecksumTest, StopFlagEndsWithoutAChange) {
  TempFile file(std::string(600000, 'a'));
  // The flag is already set, so the run ends before its first block.
  std::atomic<bool> stop{true};
  std::vector<uint32_t> list;
  bool changed = true;
  EXPECT_FALSE(vaulder::file_checksum(file.fd(), &list, false, nullptr, &stop, &changed));
  EXPECT_FALSE(changed);
}

TEST(FileChecksumTest, ReadErrorIsAFailure) {
  // A pipe cannot be repositioned, so the run fails at its opening rewind and does not wait for
  // data that never comes.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  std::vector<uint32_t> list;
  bool changed = true;
  EXPECT_FALSE(vaulder::file_checksum(pipe_ends[0], &list, false, nullptr, nullptr, &changed));
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

TEST(FileChecksumDeathTest, ComputingIntoAFilledListIsABrokenInvariant) {
  TempFile file("x");
  // The fatal check ends the process, so the call runs in a child whose exit code is examined.
  EXPECT_EXIT(
      {
        std::vector<uint32_t> list = {0};
        bool changed = false;
        static_cast<void>(
            vaulder::file_checksum(file.fd(), &list, false, nullptr, nullptr, &changed));
      },
      ::testing::ExitedWithCode(255), "");
}

}  // namespace
