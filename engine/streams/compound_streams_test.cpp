// Compound file streams: the file list byte for byte, a folder document rebuilt with its
// empty and read-only files, name conflicts, and lists whose names or sizes must not be
// trusted.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/streams/compound_file_constructor_input_stream.h"
#include "engine/streams/compound_file_list.h"
#include "engine/streams/compound_file_output_stream.h"
#include "engine/streams/testing/stream_test_support.h"
#include "platform/testing/temp_dir.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using stream_testing::Bytes;
using stream_testing::ReadFile;
using stream_testing::WriteFile;

// Gives each test its own temporary folder and a delete queue that records the paths it receives,
// so tests can check which files a failed rebuild gave up.
class CompoundStreamsTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& relative) const { return (dir_ / relative).string(); }
  // Rebuilds `stream` with `list` under `base`; false when a step fails.
  bool Rebuild(const Bytes& stream, const Bytes& list, const std::string& base,
               std::string* error = nullptr) {
    auto* sink = new CompoundFileOutputStream(false, queue_, {}, base);
    // Must precede Drain, because the sink parses the list when the first data arrives.
    sink->SetMetadata(list.data(), static_cast<uint32_t>(list.size()));
    auto source = stream_testing::Memory(stream, 4);
    source->SetOutputStreams(stream_testing::Sinks({sink}));
    const bool done = stream_testing::Drain(*source);
    if (error != nullptr) *error = source->GetErrorText();
    return done;
  }
  size_t FilesUnder(const std::string& folder) const {
    size_t n = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      // Adds 1 for a regular file and 0 for a folder, so folders left by a failed rebuild don't
      // count.
      n += entry.is_regular_file();
    }
    return n;
  }

  platform::testing::TempDir dir_;
  stream_testing::recording_delete_queue queue_;
};

// Uses files of 3, 0 and 5 bytes, so an empty file sits between two others and a chunk crosses a
// file boundary.
TEST_F(CompoundStreamsTest, AFolderDocumentRoundTrips) {
  std::filesystem::create_directories(dir_ / "Docs" / "Sub");
  WriteFile(Path("Docs/a.txt"), {'a', 'b', 'c'});
  WriteFile(Path("Docs/Sub/empty"), {});
  WriteFile(Path("Docs/Sub/ro.bin"), {1, 2, 3, 4, 5});
  // Done after writing, since the file could not be opened for writing afterwards; it is what sets
  // the read-only byte to 1 in the list below.
  std::filesystem::permissions(Path("Docs/Sub/ro.bin"), std::filesystem::perms::owner_read);
  CompoundFileConstructorInputStream source(
      4, {}, nullptr, {Path("Docs/a.txt"), Path("Docs/Sub/empty"), Path("Docs/Sub/ro.bin")}, {},
      Path("Docs"));
  Bytes stream;
  std::vector<uint32_t> chunks;
  ASSERT_TRUE(stream_testing::Drain(source, &stream, &chunks));
  EXPECT_EQ(stream, (Bytes{'a', 'b', 'c', 1, 2, 3, 4, 5}));
  // The 8 bytes come as two full chunks, the first holding all of a.txt plus the first byte of
  // ro.bin: chunks don't stop at file ends.
  EXPECT_EQ(chunks, (std::vector<uint32_t>{4, 4}));
  const Bytes list(source.GetMetadata(), source.GetMetadata() + source.GetMetadataSize());
  // Type 2, version 0; per file: varint size, read-only byte, '\'-joined name, zero.
  const Bytes expected = {2,   0,   3,   0,    'a', '.', 't', 'x', 't', 0,   0, 0,
                          'S', 'u', 'b', '\\', 'e', 'm', 'p', 't', 'y', 0,   5, 1,
                          'S', 'u', 'b', '\\', 'r', 'o', '.', 'b', 'i', 'n', 0};
  EXPECT_EQ(list, expected);

  // Neither Out nor Out/Sub exists yet, so this also covers the sink creating folders.
  ASSERT_TRUE(Rebuild(stream, list, Path("Out")));
  EXPECT_EQ(ReadFile(Path("Out/a.txt")), (Bytes{'a', 'b', 'c'}));
  EXPECT_TRUE(std::filesystem::exists(Path("Out/Sub/empty")));
  EXPECT_EQ(std::filesystem::file_size(Path("Out/Sub/empty")), 0u);
  EXPECT_EQ(ReadFile(Path("Out/Sub/ro.bin")), (Bytes{1, 2, 3, 4, 5}));
  const auto perms = std::filesystem::status(Path("Out/Sub/ro.bin")).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
  // The counterpart to the check above: a file listed as writable must stay so, which shows the
  // state is applied per entry.
  EXPECT_NE(std::filesystem::status(Path("Out/a.txt")).permissions() &
                std::filesystem::perms::owner_write,
            std::filesystem::perms::none);
}

TEST_F(CompoundStreamsTest, RelativeNamesCompareBytewise) {
  // No paths are given, so no files are needed and only the name conversion is tested.
  CompoundFileConstructorInputStream source(4, {}, nullptr, {}, {}, "/data/Docs");
  EXPECT_EQ(source.MakeRelativeFilename("/data/Docs/Sub/a.txt"), "Sub\\a.txt");
  // The path differs from the base folder only in the case of one letter. The broken invariant
  // ends the process, hence a death test that expects exit code 255.
  EXPECT_EXIT(source.MakeRelativeFilename("/data/docs/Sub/a.txt"), ::testing::ExitedWithCode(255),
              "");
  CompoundFileConstructorInputStream no_base(4, {}, nullptr, {}, {}, "");
  EXPECT_EQ(no_base.MakeRelativeFilename("/data/Docs/a.txt"), "a.txt");
}

// The first file can be created and the second can't, so the test sees both the cleanup of a new
// file and the protection of an existing one.
TEST_F(CompoundStreamsTest, ATakenNameStopsTheRebuildAndWipesWhatItMade) {
  std::filesystem::create_directories(dir_ / "Out");
  WriteFile(Path("Out/second"), {'k', 'e', 'e', 'p'});
  ClearBuffer built;
  // The sizes add up to the 4 bytes of the stream, leaving the taken name as the only cause of
  // failure.
  vaulder::BuildCompoundFileList({{2, false, "first"}, {2, false, "second"}}, built);
  std::string error;
  EXPECT_FALSE(Rebuild({1, 2, 3, 4}, stream_testing::Of(built), Path("Out"), &error));
  // rfind with position 0 tests for a prefix. The system's own error text follows it and is not
  // compared, since its wording varies by platform.
  EXPECT_EQ(error.rfind("Unable to create the following file, probably because a conflicting file "
                        "is at the same location:\n\n" +
                            Path("Out/second") + "\n\nError message: ",
                        0),
            0u);
  EXPECT_NE(error.find("\n\nOperation aborted."), std::string::npos);
  // Exactly one path: queueing second as well would destroy a file the rebuild did not make.
  EXPECT_EQ(queue_.paths, std::vector<std::string>{Path("Out/first")});
  EXPECT_EQ(ReadFile(Path("Out/second")), (Bytes{'k', 'e', 'e', 'p'}));
}

TEST_F(CompoundStreamsTest, ListsFromOthersAreCheckedBeforeAnyFileIsMade) {
  // Uses the real builder, which doesn't check names, so bad ones reach the sink as they would
  // from a stored list.
  auto list = [](std::vector<vaulder::compound_file_entry> entries) {
    ClearBuffer built;
    vaulder::BuildCompoundFileList(entries, built);
    return stream_testing::Of(built);
  };
  // Rows with a bad name list 4 bytes in total, matching the stream, so only the name can fail.
  // Sizes 3 and 5 miss the 4-byte stream by one either way: the first fails while appending, the
  // second at the end of data. The last rows are raw bytes because the builder can't produce such
  // blocks.
  const struct {
    const char* name;
    Bytes list;
    const char* reason;
  } rows[] = {
      {"parent element", list({{2, false, "ok"}, {2, false, "..\\escape"}}),
       "file name with an invalid element"},
      {"inner parent", list({{4, false, "a\\..\\..\\b"}}), "file name with an invalid element"},
      {"leading backslash", list({{4, false, "\\etc\\x"}}), "file name with an invalid element"},
      {"drive prefix", list({{4, false, "C:\\x"}}), "file name with a drive prefix"},
      {"drive-relative", list({{4, false, "c:x"}}), "file name with a drive prefix"},
      {"slash", list({{4, false, "a/../../b"}}), "file name with an invalid element"},
      {"empty element", list({{4, false, "a\\\\b"}}), "file name with an invalid element"},
      {"dot", list({{4, false, "."}}), "file name with an invalid element"},
      {"control character", list({{4, false, "a\x01"}}), "file name with an invalid element"},
      {"empty name", list({{4, false, ""}}), "empty file name"},
      {"sizes short of the stream", list({{3, false, "a"}}),
       "the stream is longer than its file list"},
      {"sizes past the stream", list({{5, false, "a"}}),
       "the stream is shorter than its file list"},
      {"type", {3, 0}, "illegal metadata type"},
      {"version", {2, 1}, "illegal version"},
      {"too short", {2}, "illegal metadata size"},
      {"name without its end", {2, 0, 4, 0, 'a'}, "file list entry runs past the list"},
      {"size past the list", {2, 0, 0x84}, "file list entry runs past the list"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A new capture for each row, so that a reason logged by an earlier row can't satisfy this
    // one.
    stream_testing::log_capture log;
    std::filesystem::remove_all(dir_ / "Out");
    queue_.paths.clear();
    // The base lies one level below Out, so a name that climbs out with a single parent step would
    // land in Out, where the count below finds it.
    EXPECT_FALSE(Rebuild({1, 2, 3, 4}, r.list, Path("Out/base")));
    EXPECT_TRUE(log.contains(r.reason)) << log.all();
    // Nothing stays: not under the base folder, not beside it.
    if (std::filesystem::exists(dir_ / "Out")) EXPECT_EQ(FilesUnder(Path("Out")), 0u);
    // Widens the count to the whole temporary folder, to catch a file that ended up above Out.
    EXPECT_EQ(FilesUnder(dir_.path().string()), 0u);
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
