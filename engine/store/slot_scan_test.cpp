#include "engine/store/slot_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/testing/fake_file_system.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using bytes = std::vector<uint8_t>;

// A window seeded with bytes held in memory answers reads inside them without the file, and
// every other read from the file: here the held bytes differ from the file's, so each answer
// shows where it came from.
TEST(FileWindowTest, HeldBytesAnswerReadsInsideThemAndTheFileAllOthers) {
  platform::testing::FakeFileSystem fs;
  ASSERT_TRUE(fs.CreateDirectory("/d"));
  bytes in_file(64);
  for (size_t i = 0; i < in_file.size(); ++i) in_file[i] = static_cast<uint8_t>(i);
  fs.SetContents("/d/f", in_file);
  auto file = fs.Open("/d/f", platform::OpenMode::kReadExisting);
  ASSERT_NE(file, nullptr);
  const bytes held(16, 0xEE);  // stands for the file's [20, 36)
  ClearBuffer block;
  block.SetSize(32);
  ClearBuffer large;
  file_window window(*file, block, large, 20, held.data(), static_cast<uint32_t>(held.size()));

  struct read_case {
    uint64_t offset;
    uint32_t length;
    uint8_t first;  // the first byte answered
  };
  for (const read_case& c : {read_case{20, 16, 0xEE}, read_case{30, 6, 0xEE},
                             read_case{36, 0, 0xEE},  // an empty read at the held end
                             read_case{30, 8, 30}, read_case{4, 4, 4}, read_case{24, 4, 24}}) {
    SCOPED_TRACE(c.offset);
    const uint8_t* out = nullptr;
    ASSERT_EQ(window.read(c.offset, c.length, &out), file_window::result::kOk);
    if (c.length > 0) EXPECT_EQ(out[0], c.first);
  }
  // Beyond the file's end the window tells a short read, as without held bytes.
  const uint8_t* out = nullptr;
  EXPECT_EQ(window.read(60, 8, &out), file_window::result::kShort);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
