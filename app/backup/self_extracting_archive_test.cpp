// The archive builder, read back by the format's second implementation (OpenSSL and zlib):
// the embedded program in front, the descriptions, the user-interface block of the client's
// backgrounds, each file byte for byte under its name; a program of the wrong size, a random
// source that fails and a cancel leave no file and keep one already at the name.
#include "app/backup/self_extracting_archive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "app/testing/recording_engine_port.h"
#include "archive_format/file_archive.h"
#include "archive_format/testing/reference_archive.h"
#include "archive_format/testing/test_folder.h"
#include "archive_format/ui_data.h"
#include "engine/secure/obfuscated_string.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

namespace archive = vaulder::archive;
using vaulder::archive_testing::bytes;
using vaulder::archive_testing::file_exists;
using vaulder::archive_testing::read_file;
using vaulder::archive_testing::reference_archive;
using vaulder::archive_testing::reference_read;
using vaulder::archive_testing::test_folder;
using vaulder::archive_testing::write_file;

// Each test gets a folder of its own, a cancel flag and a list of the reported texts. The jobs
// made here point to the flag and the list, so they must not outlive the fixture.
class SelfExtractingArchiveTest : public ::testing::Test {
 protected:
  // A job over the embedded program and the drawn backgrounds, with a clock that makes each
  // key derivation stop at its 10,000th round.
  SelfExtractingArchiveJob Job(const std::string& name, const std::vector<std::string>& files,
                               const ObfuscatedString* phrase) {
    SelfExtractingArchiveJob job;
    job.output_path = folder_.file(name);
    job.user_name = "Ann Smith";
    job.files = files;
    job.phrase = phrase;
    job.cancel = &cancel_;
    job.random = [](uint8_t* data, std::size_t size) {
      return vaulder::archive_testing::fill_random(data, size);
    };
    job.extractor = LoadEmbeddedExtractor;
    job.main_background = ArchiveBackgroundFile(kArchiveMainBackground);
    job.password_background = ArchiveBackgroundFile(kArchivePasswordBackground);
    job.report = [this](const std::string& text) { reports_.push_back(text); };
    // The counter is shared because copies of a std::function each copy their captures; through
    // the pointer they all advance one clock. Each reading moves it on by kRoundMilliseconds, so
    // no real time is involved.
    auto tick = std::make_shared<uint64_t>(0);
    job.tick = [tick] { return *tick += archive::kRoundMilliseconds; };
    // A constant moment, so the test can work out the expected descriptions with the same value.
    job.now = [] { return std::time_t{1765800000}; };
    return job;
  }

  test_folder folder_;
  std::atomic<bool> cancel_{false};
  std::vector<std::string> reports_;
};

TEST_F(SelfExtractingArchiveTest, TheProgramThenEveryFileByteForByte) {
  struct source {
    std::string name;
    bytes data;
  };
  // Text, an empty file and noise of 8192 bytes, an exact multiple of 4096. The first name also
  // has a space and a second dot, which must come back unchanged.
  const std::vector<source> sources = {
      {"Board minutes.final.doc", vaulder::archive_testing::text_bytes(30000, 1)},
      {"empty.txt", {}},
      {"scan.pdf", vaulder::archive_testing::noise_bytes(2 * 4096, 2)},
  };
  std::vector<std::string> paths;
  for (const source& s : sources) {
    write_file(folder_.file(s.name), s.data);
    paths.push_back(folder_.file(s.name));
  }
  const ObfuscatedString phrase("sept \xc3\xa9toiles");  // UTF-8, as the secure edit keeps it
  ASSERT_TRUE(WriteSelfExtractingArchive(Job("out.archive", paths, &phrase)));
  EXPECT_TRUE(reports_.empty());

  const bytes file = read_file(folder_.file("out.archive"));
  std::vector<uint8_t> program;
  ASSERT_TRUE(LoadEmbeddedExtractor(program));
  // Must hold before the comparison below, which reads as many bytes of the archive as the program
  // has.
  ASSERT_GT(file.size(), program.size());
  EXPECT_TRUE(std::equal(program.begin(), program.end(), file.begin()));
  reference_archive read;
  // Reading starts right behind the program. An empty answer means success; anything else is shown
  // as the failure.
  ASSERT_EQ(reference_read(file, archive::kExtractorSize, "sept \xc3\xa9toiles", &read), "");
  // Equality also proves that the flag for a missing secret phrase is not set.
  EXPECT_EQ(read.flags, archive::kFlagUserInterface);
  EXPECT_GE(read.rounds1, archive::kMinimumRounds);
  // The expected value comes from the function that the builder itself uses, so this alone would
  // miss a wrong wording. The following lines therefore spell out the user, the count and the
  // start of the first text.
  EXPECT_EQ(read.descriptions, ArchiveDescriptions(1765800000, "Ann Smith", 3));
  EXPECT_EQ(read.descriptions[1], "by Ann Smith");
  EXPECT_EQ(read.descriptions[2], "3 files");
  EXPECT_EQ(read.descriptions[0].rfind("Created ", 0), 0u);
  ASSERT_EQ(read.files.size(), sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(sources[i].name);
    EXPECT_EQ(read.files[i].name, sources[i].name);
    EXPECT_EQ(read.files[i].text, "");
    // Compared inside EXPECT_TRUE so that a mismatch does not print both contents, up to 30000
    // bytes each.
    EXPECT_TRUE(read.entries[i].data == sources[i].data);
  }
  archive::ui_data_view view;
  std::string error;
  ASSERT_TRUE(archive::read_ui_data(read.ui.data(), read.ui.size(), &view, &error)) << error;
  EXPECT_TRUE(std::equal(std::begin(view.rectangles), std::end(view.rectangles),
                         std::begin(kArchiveUiRectangles)));
  // No file but the archive is left beside the sources.
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"Board minutes.final.doc", "empty.txt",
                                                       "out.archive", "scan.pdf"}));
}

TEST_F(SelfExtractingArchiveTest, OneFileWithoutAPhraseOpensWithoutAsking) {
  write_file(folder_.file("a.txt"), {'a'});
  const ObfuscatedString empty;
  ASSERT_TRUE(WriteSelfExtractingArchive(Job("a.archive", {folder_.file("a.txt")}, &empty)));
  reference_archive read;
  ASSERT_EQ(
      reference_read(read_file(folder_.file("a.archive")), archive::kExtractorSize, "", &read), "");
  // Without a phrase the extra flag is set and both round counts are 0, where the test above
  // demands at least kMinimumRounds.
  EXPECT_EQ(read.flags, archive::kFlagUserInterface | archive::kFlagNoSecretPhrase);
  EXPECT_EQ(read.rounds1, 0u);
  EXPECT_EQ(read.rounds2, 0u);
  EXPECT_EQ(read.descriptions[2], "1 file");
}

// Every row spoils one thing in a job that is otherwise complete, so the failure can be traced to
// that change.
TEST_F(SelfExtractingArchiveTest, FailuresLeaveNoFileAndKeepTheEarlierOne) {
  write_file(folder_.file("a.txt"), bytes(5000, 'a'));
  const ObfuscatedString phrase("pw");
  // This provider reports success and fills in zeros, so nothing but the length check can turn it
  // down. The rows ask for 118,783 and 118,785 bytes, one to either side of 0x1D000 = 118,784.
  const auto program_of = [](std::size_t size) -> ExtractorProvider {
    return [size](std::vector<uint8_t>& out) {
      out.assign(size, 0);
      return true;
    };
  };
  const struct {
    const char* what;
    std::function<void(SelfExtractingArchiveJob&)> change;
    // The exact texts expected, in order. The rows without random bytes and with a cancel expect
    // none, so a stray message fails them too.
    std::vector<std::string> reports;
  } rows[] = {
      {"a program one byte short",
       [&](SelfExtractingArchiveJob& job) { job.extractor = program_of(0x1D000 - 1); },
       {"Failed to load archive resource"}},
      {"a program one byte long",
       [&](SelfExtractingArchiveJob& job) { job.extractor = program_of(0x1D000 + 1); },
       {"Failed to load archive resource"}},
      {"no program",
       [](SelfExtractingArchiveJob& job) {
         // The provider is present but answers false, which is a different case from a job with no
         // provider.
         job.extractor = [](std::vector<uint8_t>&) { return false; };
       },
       {"Failed to load archive resource"}},
      {"no background",
       [](SelfExtractingArchiveJob& job) { job.password_background.clear(); },
       {"Failed to load archive resource"}},
      {"a file that is not there",
       [&](SelfExtractingArchiveJob& job) { job.files.push_back(folder_.file("gone.txt")); },
       {archive::archive_error_text(archive::kErrorOpenFile, ENOENT)}},
      {"no random bytes",
       [](SelfExtractingArchiveJob& job) { job.random = EngineRandomBytes(nullptr); },
       {}},
      {"cancelled", [&](SelfExtractingArchiveJob&) { cancel_ = true; }, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Written anew for each row, so a row that damaged the earlier archive cannot affect the next.
    write_file(folder_.file("keep.archive"), {'o', 'l', 'd'});
    reports_.clear();
    // The job holds a pointer to this flag, so a cancel left over from another row would stop this
    // one. It is cleared before the change runs, because the cancel row sets it there.
    cancel_ = false;
    SelfExtractingArchiveJob job = Job("keep.archive", {folder_.file("a.txt")}, &phrase);
    row.change(job);
    EXPECT_FALSE(WriteSelfExtractingArchive(job));
    EXPECT_EQ(reports_, row.reports);
    EXPECT_TRUE(read_file(folder_.file("keep.archive")) == bytes({'o', 'l', 'd'}));
    // Besides the source only the earlier archive remains, so a partly written new file would be
    // noticed under any name.
    EXPECT_EQ(folder_.names(), (std::vector<std::string>{"a.txt", "keep.archive"}));
  }
}

TEST_F(SelfExtractingArchiveTest, RandomBytesComeFromTheEnginePort) {
  testing::RecordingEnginePort port;
  uint8_t buffer[20] = {};
  // The recorded call carries the size of the buffer, 20, and the callback passes on the port's
  // own answer, as the refusal below shows.
  EXPECT_TRUE(EngineRandomBytes(&port)(buffer, sizeof buffer));
  EXPECT_EQ(port.Calls(), std::vector<std::string>{"make_pseudorandom_bytes(20)"});
  port.SetAnswer("make_pseudorandom_bytes", false);
  EXPECT_FALSE(EngineRandomBytes(&port)(buffer, sizeof buffer));
  // Without a port the callback can still be called; it answers false instead of using the null
  // pointer.
  EXPECT_FALSE(EngineRandomBytes(nullptr)(buffer, sizeof buffer));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
