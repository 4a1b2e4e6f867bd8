// File sources and sinks: the container layout byte for byte, containers that do not parse,
// the sink's replacement of its target only at the end, and the secure permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine/streams/file_constructor_input_stream.h"
#include "engine/streams/file_output_stream.h"
#include "engine/streams/stream_path.h"
#include "engine/streams/testing/stream_test_support.h"
#include "platform/testing/temp_dir.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using stream_testing::Bytes;
using stream_testing::RandomBytes;
using stream_testing::ReadFile;
using stream_testing::WriteFile;

// Small enough for short inputs to span several chunks: 2500 bytes arrive as 1000, 1000 and 500.
constexpr uint32_t kChunk = 1000;

// Keeps just the permission bits and drops the file type, so results compare directly with values
// such as 0600.
mode_t Mode(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// Writes `data` in chunks of kChunk through a file sink, with `metadata` when given.
bool WriteThroughSink(const std::string& path, const Bytes& data, const Bytes* metadata,
                      bool secure, vaulder::SecureDeleteQueue& queue) {
  // The presence of the pointer selects the container format, so an empty metadata block still
  // yields a container.
  auto sink = new FileOutputStream(metadata != nullptr, path, secure, queue);
  // Has to happen before draining, because the sink writes the metadata along with the last chunk.
  if (metadata != nullptr)
    sink->SetMetadata(metadata->data(), static_cast<uint32_t>(metadata->size()));
  auto source = stream_testing::Memory(data, kChunk);
  source->SetOutputStreams(stream_testing::Sinks({sink}));
  return stream_testing::Drain(*source);
}

// The framework builds a new fixture for each test, so folders and queue records do not carry over
// between tests.
class FileStreamsTest : public ::testing::Test {
 protected:
  platform::testing::TempDir dir_;
  stream_testing::recording_delete_queue queue_;
};

TEST_F(FileStreamsTest, ContainerLayoutAndReadBack) {
  // The rows take different routes through the sink: a trailer written with the last of three
  // chunks, a trailer written by SetEndOfData because no chunk came, and a size field of 0 that
  // ends the file at 8 + 10 + 4 = 22 bytes.
  const struct {
    const char* name;
    Bytes data;
    Bytes metadata;
  } rows[] = {
      {"three chunks", RandomBytes(2500, 1), RandomBytes(20, 2)},
      {"empty version", {}, RandomBytes(20, 3)},
      {"no metadata", RandomBytes(10, 4), {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The name is the same for each row, so from the second row on the sink also has to replace an
    // existing file.
    const std::string path = dir_ / "container";
    ASSERT_TRUE(WriteThroughSink(path, r.data, &r.metadata, false, queue_));
    // u64 LE trailer offset (8 + n), the data, u32 LE metadata size, the metadata.
    Bytes expected(8);
    const uint64_t trailer = 8 + r.data.size();
    // Least significant byte first: 2508 is 0x09CC, stored as CC 09 and six zero bytes.
    for (int i = 0; i < 8; ++i) expected[i] = static_cast<uint8_t>(trailer >> (8 * i));
    expected.insert(expected.end(), r.data.begin(), r.data.end());
    for (int i = 0; i < 4; ++i)
      expected.push_back(static_cast<uint8_t>(r.metadata.size() >> (8 * i)));
    expected.insert(expected.end(), r.metadata.begin(), r.metadata.end());
    EXPECT_EQ(ReadFile(path), expected);

    // No sinks are attached; DistributeChunk still advances the total in that case, so the source
    // runs to its end and Drain collects the bytes.
    FileConstructorInputStream source(kChunk, {}, nullptr, path, kInvalidFileHandle, true);
    Bytes read;
    ASSERT_TRUE(stream_testing::Drain(source, &read));
    EXPECT_EQ(read, r.data);
    // The metadata was loaded at construction and outlives the drain; in this source a successful
    // run does not clear it.
    EXPECT_EQ(Bytes(source.GetMetadata(), source.GetMetadata() + source.GetMetadataSize()),
              r.metadata);
    // The total counts the data alone, without the 12 bytes of fields or the metadata.
    EXPECT_EQ(source.GetTotalSize(), r.data.size());
  }
}

TEST_F(FileStreamsTest, MalformedContainersFailTheFirstStep) {
  // Takes the trailer offset and size field separately from the contents, so that either can
  // contradict the bytes really present.
  auto container = [](uint64_t trailer, const Bytes& data, uint32_t size_field,
                      const Bytes& metadata) {
    Bytes file(8);
    for (int i = 0; i < 8; ++i) file[i] = static_cast<uint8_t>(trailer >> (8 * i));
    file.insert(file.end(), data.begin(), data.end());
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(size_field >> (8 * i)));
    file.insert(file.end(), metadata.begin(), metadata.end());
    return file;
  };
  const Bytes data(100, 1);
  // With 100 data bytes and 3 of metadata the file has 115 bytes and the right trailer offset is
  // 108. Offset 4 lies inside the 8-byte header and 1000 lies past the end. At 108, 115 - 108 - 4
  // = 3 bytes remain, so declared sizes of 4 and 2 both fail. The 3-byte file already fails at the
  // header read.
  const struct {
    const char* name;
    Bytes file;
    const char* reason;
  } rows[] = {
      {"shorter than the trailer offset field", {1, 2, 3}, "read file failed"},
      {"trailer offset inside the field", container(4, data, 3, {1, 2, 3}),
       "invalid trailer offset"},
      {"trailer offset past the end", container(1000, data, 3, {1, 2, 3}),
       "invalid trailer offset"},
      {"metadata size past the end", container(108, data, 4, {1, 2, 3}), "invalid metadata size"},
      {"metadata not ending the file", container(108, data, 2, {1, 2, 3}), "invalid metadata size"},
      {"metadata size beyond any message", container(108, data, 0xFFFFFFFF, {}),
       "invalid metadata size"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = dir_ / "bad";
    WriteFile(path, r.file);
    // The capture must exist before the source, since the message is logged during construction.
    stream_testing::log_capture log;
    FileConstructorInputStream source(kChunk, {}, nullptr, path, kInvalidFileHandle, true);
    // A constructor has no result to return, so the failure is seen here, through usable_ still
    // being false.
    EXPECT_FALSE(source.ProcessNextChunk());
    EXPECT_TRUE(log.contains(std::string("FileConstructorInputStream::ReadMetadata: ") + r.reason))
        << log.all();
  }
  stream_testing::log_capture log;
  FileConstructorInputStream missing(kChunk, {}, nullptr, dir_ / "missing", kInvalidFileHandle,
                                     false);
  EXPECT_FALSE(missing.ProcessNextChunk());
  EXPECT_TRUE(log.contains("FileConstructorInputStream::FCISInitialize: open file failed - "));
}

// Calls the sink directly rather than through a source, to look at the target between the
// individual steps.
TEST_F(FileStreamsTest, TheTargetIsReplacedOnlyAtTheEnd) {
  const std::string path = dir_ / "sub" / "folder" / "target";
  std::filesystem::create_directories(dir_ / "sub" / "folder");
  const Bytes old_contents = {'o', 'l', 'd'};
  WriteFile(path, old_contents);
  const Bytes data = RandomBytes(5000, 5);
  {
    FileOutputStream sink(false, path, false, queue_);
    ASSERT_TRUE(sink.AppendData(data.data(), 3000, false));
    EXPECT_EQ(ReadFile(path), old_contents);  // written beside it meanwhile
    ASSERT_TRUE(sink.AppendData(data.data() + 3000, 2000, true));
    // Even the chunk marked last leaves the target alone; the replacement waits for SetEndOfData.
    EXPECT_EQ(ReadFile(path), old_contents);
    ASSERT_TRUE(sink.SetEndOfData());
  }
  EXPECT_EQ(ReadFile(path), data);
  // The old contents went to the secure-delete queue, under a name beside the target.
  ASSERT_EQ(queue_.paths.size(), 1u);
  EXPECT_EQ(queue_.contents[0], old_contents);
  EXPECT_EQ(vaulder::GetPathFolder(queue_.paths[0]), (dir_ / "sub" / "folder").string());
  // One entry remains, the target itself: neither the temporary file nor the old one may be left
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "sub" / "folder"),
                          std::filesystem::directory_iterator()),
            1);
}

// A rename acts on the link, not on the file it points to, so the linked file must keep its
// contents and nothing is queued for wiping.
TEST_F(FileStreamsTest, ALinkAtTheTargetIsReplacedNeverFollowed) {
  const std::string elsewhere = dir_ / "elsewhere";
  const std::string path = dir_ / "target";
  WriteFile(elsewhere, {'k', 'e', 'e', 'p'});
  std::filesystem::create_symlink(elsewhere, path);
  const Bytes data = RandomBytes(100, 7);
  ASSERT_TRUE(WriteThroughSink(path, data, nullptr, false, queue_));
  // Checked separately because reading through a surviving link could show the same data.
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(ReadFile(path), data);
  EXPECT_EQ(ReadFile(elsewhere), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_TRUE(queue_.paths.empty());
}

// Covers both ways out. Abort queues the temporary file and clears its name, so the destructor
// that follows adds nothing; without Abort the destructor queues it. Either way exactly one path
// is recorded.
TEST_F(FileStreamsTest, AnAbandonedRebuildLeavesTheTargetUntouched) {
  const Bytes old_contents = {'o', 'l', 'd'};
  for (const bool abort : {true, false}) {
    SCOPED_TRACE(abort ? "aborted" : "destroyed before the end");
    const std::string path = dir_ / "target";
    WriteFile(path, old_contents);
    // Both rounds share the fixture's queue, so the first round's entry would upset the count.
    queue_.paths.clear();
    {
      FileOutputStream sink(false, path, false, queue_);
      // One byte is enough: the temporary file is not created until the first append.
      ASSERT_TRUE(sink.AppendData(old_contents.data(), 1, false));
      if (abort) sink.Abort();
    }
    EXPECT_EQ(ReadFile(path), old_contents);
    ASSERT_EQ(queue_.paths.size(), 1u);  // the temporary file, wiped
    EXPECT_NE(queue_.paths[0], path);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              1);
  }
}

TEST_F(FileStreamsTest, SecureSinksMakePrivateFoldersAndFiles) {
  // The mask applies to the whole process and is pinned so that the plain modes are predictable:
  // 0777 less 022 is 0755, and 0666 less 022 is 0644.
  const mode_t previous_mask = umask(022);
  const struct {
    bool secure;
    mode_t folder;
    mode_t file;
  } rows[] = {{true, 0700, 0600}, {false, 0755, 0644}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.secure);
    const std::string folder = dir_ / (r.secure ? "secure" : "plain");
    const std::string path = folder + "/new/file";
    ASSERT_TRUE(WriteThroughSink(path, RandomBytes(10, 6), nullptr, r.secure, queue_));
    // Neither folder exists beforehand, so this also checks the mode of the intermediate one.
    EXPECT_EQ(Mode(folder), r.folder);
    EXPECT_EQ(Mode(folder + "/new"), r.folder);
    EXPECT_EQ(Mode(path), r.file);
  }
  umask(previous_mask);
}

// No chunk ever arrives, so SetEndOfData has to create the file. Being plain, it gets no header or
// trailer and stays at 0 bytes.
TEST_F(FileStreamsTest, ASinkWithNoDataStillMakesItsFile) {
  const std::string path = dir_ / "empty";
  ASSERT_TRUE(WriteThroughSink(path, {}, nullptr, false, queue_));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
