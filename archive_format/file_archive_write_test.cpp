// The writer's archives, taken apart by the reference reader on OpenSSL and zlib
// (testing/reference_archive.h), and its failures through the failing file system.
#include <gtest/gtest.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <vector>

#include "archive_format/file_archive.h"
#include "archive_format/testing/failing_file_system.h"
#include "archive_format/testing/reference_archive.h"
#include "archive_format/testing/test_folder.h"

namespace vaulder::archive {
namespace {
namespace VAULDER_UNITY_ID {

using archive_testing::bytes;
using archive_testing::failing_file_system;
using archive_testing::file_call;
using archive_testing::read_file;
using archive_testing::reference_archive;
using archive_testing::reference_read;
using archive_testing::test_folder;
using archive_testing::write_file;

bool openssl_random(uint8_t* data, std::size_t size) {
  return archive_testing::fill_random(data, size);
}

// A tick that moves a whole second at every reading: the derivation stops at its minimum.
tick_callback fast_tick() {
  // Copies of a std::function copy its lambda, so the count sits behind a shared_ptr and the
  // copies go on from one value. The readings are 1000, 2000 and so on: the start reads 1000, the
  // check after round 10,000 reads 2000, and the difference ends the rounds.
  auto now = std::make_shared<uint64_t>(0);
  return [now] { return *now += kRoundMilliseconds; };
}

// The bytes follow from their index alone, 0x5a, 0x5b, 0x58 and so on, repeating every 256, so a
// test can build the program again and compare it with the start of an archive.
bytes extractor_bytes() {
  bytes program(kExtractorSize);
  for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<uint8_t>(i ^ 0x5a);
  return program;
}

struct reported_error {
  int kind;
  std::string text;
};

class ArchiveWriterTest : public ::testing::Test {
 protected:
  archive_callbacks callbacks() {
    archive_callbacks c;
    c.error = [this](int kind, const std::string& text) { errors_.push_back({kind, text}); };
    c.random = openssl_random;
    c.tick = fast_tick();
    return c;
  }

  // Writes the archive of `files` (name, contents) into "out.archive".
  bool write(archive_file_system& files, archive_callbacks c,
             const std::vector<std::pair<std::string, bytes>>& sources,
             const std::vector<std::string>& descriptions, const std::string& phrase,
             const bytes* ui, const std::atomic<bool>* cancel = nullptr) {
    file_archive archive(files, std::move(c));
    for (const auto& d : descriptions) archive.add_description(d);
    for (const auto& [name, data] : sources) {
      // The sources go to disk without passing through `files`, so arranged failures and call
      // counts concern only the writer's own calls.
      write_file(source_.file(name), data);
      archive.add_file(source_.file(name), "");
    }
    const bytes program = extractor_bytes();
    // A null `ui` becomes a null pointer, size 0 and a false flag together. plain_phrase only
    // views `phrase`, which outlives the call.
    return archive.write_archive(output(), program.data(), program.size(),
                                 ui != nullptr ? ui->data() : nullptr,
                                 ui != nullptr ? ui->size() : 0, ui != nullptr, phrase.empty(),
                                 plain_phrase(phrase), cancel);
  }

  std::string output() const { return out_.file("out.archive"); }

  // Sources and output have separate folders, so out_.names() shows just what the writer leaves
  // beside the archive.
  test_folder source_;
  test_folder out_;
  std::vector<reported_error> errors_;
};

// The size of noise whose zlib stream is exactly `target` bytes long.
std::size_t noise_size_compressing_to(std::size_t target) {
  const bytes noise = archive_testing::noise_bytes(target, 7);
  // zlib adds a few bytes to noise it can't shrink, so the size sought lies a little under
  // `target`; the scan starts 64 below, which needs a `target` of at least 64. A result of 0 means
  // no prefix gave the exact length.
  for (std::size_t size = target - 64; size <= target; ++size) {
    if (archive_testing::zlib_compress(bytes(noise.begin(), noise.begin() + size)).size() ==
        target) {
      return size;
    }
  }
  return 0;
}

TEST_F(ArchiveWriterTest, EveryFieldOfAnArchiveWithAPhraseAndThreeDescriptions) {
  const std::size_t exact_chunks = noise_size_compressing_to(3 * kArchiveBlockSize);
  ASSERT_NE(exact_chunks, 0u);
  // Must be the same noise_bytes call as in the search, size and seed alike, cut only afterwards:
  // the size found holds for a prefix of those bytes and no others.
  bytes noise = archive_testing::noise_bytes(3 * kArchiveBlockSize, 7);
  noise.resize(exact_chunks);
  const std::vector<std::pair<std::string, bytes>> sources = {
      {"empty.txt", {}},
      {"four.doc", archive_testing::text_bytes(4 * kArchiveBlockSize, 1)},
      {"three-chunks.bin", noise},
      {"odd.bin", archive_testing::noise_bytes(2 * kArchiveBlockSize + 13, 3)},
      {"a.pdf", archive_testing::text_bytes(1, 2)},
  };
  const std::vector<std::string> descriptions = {"Created 12/14/26 - 23:50:00", "by Ann Smith",
                                                 "5 files"};
  const bytes ui = archive_testing::text_bytes(5000, 9);
  ASSERT_TRUE(write(posix_file_system(), callbacks(), sources, descriptions, "open sesame", &ui));
  EXPECT_TRUE(errors_.empty());

  const bytes file = read_file(output());
  EXPECT_EQ(bytes(file.begin(), file.begin() + kExtractorSize), extractor_bytes());
  reference_archive a;
  ASSERT_EQ(reference_read(file, kExtractorSize, "open sesame", &a), "");
  EXPECT_EQ(a.flags, kFlagUserInterface);
  EXPECT_EQ(a.ui, ui);
  EXPECT_EQ(a.ui_compressed_size, archive_testing::zlib_compress(ui).size());
  // Between the program and the compressed user interface lie 12 bytes; without an interface the
  // key header follows them directly, as the empty-phrase test checks.
  EXPECT_EQ(a.key_header_offset, kExtractorSize + 12 + a.ui_compressed_size);
  EXPECT_EQ(a.rounds1, kMinimumRounds);
  EXPECT_EQ(a.rounds2, kMinimumRounds);
  EXPECT_NE(a.salt1, a.salt2);
  EXPECT_NE(a.archive_key, a.archive_mac_key);

  EXPECT_EQ(a.descriptions, descriptions);
  // The directory's size before compression, field by field: two fixed 4-byte fields, then 4 plus
  // the length of each description, then 24 plus the name's length for each file. Here that is 8 +
  // (12 + 46) + (120 + 45) = 231.
  uint32_t expected_u = 4 + 4;
  for (const auto& d : descriptions) expected_u += 4 + static_cast<uint32_t>(d.size());
  ASSERT_EQ(a.files.size(), sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(sources[i].first);
    const auto& e = a.entries[i];
    EXPECT_EQ(a.files[i].name, sources[i].first);
    EXPECT_EQ(a.files[i].text, "");
    EXPECT_EQ(a.files[i].file_size, sources[i].second.size());
    EXPECT_EQ(e.data, sources[i].second);
    // One deflate stream at the default level, window and memory level: as zlib makes it in
    // one call, however the writer fed it.
    if (sources[i].second.empty()) {
      // zlib would make 8 bytes even of empty input; the writer stores none, so the entry ends
      // right after its header.
      EXPECT_EQ(e.compressed_size, 0u);
      EXPECT_TRUE(e.zlib.empty());
      EXPECT_EQ(e.end, e.offset + kEntryHeaderSize);
    } else {
      EXPECT_EQ(e.zlib, archive_testing::zlib_compress(sources[i].second));
    }
    // Pads to a multiple of 8: 13 compressed bytes take 3 more, 16 take none. The outer % 8 turns
    // a full 8 into 0.
    EXPECT_EQ(e.padding.size(), (8 - e.compressed_size % 8) % 8);
    EXPECT_NE(e.entry_key, e.entry_mac_key);
    expected_u += 4 + static_cast<uint32_t>(sources[i].first.size()) + 4 + 0 + 16;
  }
  // The stream of exactly three chunks is written unpadded.
  EXPECT_EQ(a.entries[2].compressed_size, 3 * kArchiveBlockSize);
  EXPECT_TRUE(a.entries[2].padding.empty());
  EXPECT_EQ(a.directory_size, expected_u);
  // The five-character name of the edge case: U = 4 + 3 x 4 + descriptions + 4 + 4 + 5 + 4
  // + 0 + 16 for that file alone.
  EXPECT_EQ(a.files[4].name.size(), 5u);
  // The padded part starts after the first 12 bytes. With 101 compressed bytes, 28 + 101 = 129
  // rounds up to 136, so the block is 148 bytes with 7 of padding.
  EXPECT_EQ(a.directory_block_size, 12 + (28 + a.directory_compressed_size + 7) / 8 * 8);
  EXPECT_EQ(a.directory_padding.size(), (8 - (28 + a.directory_compressed_size) % 8) % 8);

  // The program's mode bits: an archive is a program (the umask decides the rest).
  struct stat st {};
  ASSERT_EQ(stat(output().c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(out_.names(), std::vector<std::string>{"out.archive"});
}

TEST_F(ArchiveWriterTest, EmptyPhraseGivesFlagAndNoRoundsAndOpensWithoutAPhrase) {
  ASSERT_TRUE(write(posix_file_system(), callbacks(),
                    {{"report.doc", archive_testing::text_bytes(10000, 4)}}, {"one"}, "", nullptr));
  const bytes file = read_file(output());
  reference_archive a;
  // The reference derives from the salts alone: SHA-1(salt), no re-hashing.
  ASSERT_EQ(reference_read(file, kExtractorSize, "", &a), "");
  EXPECT_EQ(a.flags, kFlagNoSecretPhrase);
  EXPECT_EQ(a.ui_compressed_size, 0u);
  EXPECT_EQ(a.ui_size, 0u);
  EXPECT_EQ(a.key_header_offset, kExtractorSize + 12);
  EXPECT_EQ(a.rounds1, 0u);
  EXPECT_EQ(a.rounds2, 0u);
}

TEST_F(ArchiveWriterTest, AddFileNamesTheLastElementOfThePath) {
  file_archive archive(posix_file_system(), callbacks());
  // Only '/' separates elements, so a backslash stays in the name. A path ending in '/' has an
  // empty last element and keeps its whole text as the name.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/ann/docs/report.final.doc", "report.final.doc"},
      {"report.doc", "report.doc"},
      {"/home/ann/docs/", "/home/ann/docs/"},
      {"C:\\docs\\a.doc", "C:\\docs\\a.doc"},
  };
  for (const auto& [path, name] : cases) archive.add_file(path, "");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(archive.get_entry(i).name, cases[i].second) << cases[i].first;
  }
}

struct failure_case {
  const char* name;
  // Null in rows that fail through the random source or by cancelling; the loop checks before it
  // calls.
  std::function<void(failing_file_system&)> arrange;
  int random_failing_call;  // 0: the random bytes never fail; -1: the last call fails
  bool cancel_in_last_file;
  int kind;  // -1: no message
  const char* text;
};

TEST_F(ArchiveWriterTest, FailuresLeaveNoOutputAndKeepAnEarlierFile) {
  // Rows that name the n-th call of a kind depend on the order and number of the writer's calls:
  // one more seek before the key header would make the "seek back to the key header" row hit
  // another step under the same message.
  const failure_case cases[] = {
      {"create", [](failing_file_system& f) { f.fail_call(file_call::create_beside, 1, EACCES); },
       0, false, kErrorCreateFile, "Error: failed to create file:\nPermission denied"},
      {"write after 100 bytes of the archive",
       [](failing_file_system& f) { f.fail_writes_after(kExtractorSize + 100); }, 0, false,
       kErrorWriteFile, "Error: failed to write to file:\nNo space left on device"},
      {"write in an entry's data",
       [](failing_file_system& f) { f.fail_writes_after(kExtractorSize + 12 + 120 + 104 * 3); }, 0,
       false, kErrorWriteFile, "Error: failed to write to file:\nNo space left on device"},
      {"source read", [](failing_file_system& f) { f.fail_call(file_call::read, 2, EIO); }, 0,
       false, kErrorReadFile, "Error: failed to read from file:\nInput/output error"},
      {"source open", [](failing_file_system& f) { f.fail_call(file_call::open_read, 2, ENOENT); },
       0, false, kErrorOpenFile, "Error: failed to open file:\nNo such file or directory"},
      {"source size", [](failing_file_system& f) { f.fail_call(file_call::size, 1, EIO); }, 0,
       false, kErrorFileSize, "Error: failed to get size for file:\nInput/output error"},
      {"seek back to the key header",
       [](failing_file_system& f) { f.fail_call(file_call::seek, 7, ESPIPE); }, 0, false,
       kErrorSeekFile, "Error: failed to seek in file:\nIllegal seek"},
      {"sync", [](failing_file_system& f) { f.fail_call(file_call::sync, 1, EIO); }, 0, false,
       kErrorWriteFile, "Error: failed to write to file:\nInput/output error"},
      {"rename", [](failing_file_system& f) { f.fail_call(file_call::rename, 1, EXDEV); }, 0, false,
       kErrorCreateFile, "Error: failed to create file:\nInvalid cross-device link"},
      {"random source for the salt", nullptr, 1, false, -1, ""},
      {"random source for the first entry", nullptr, 7, false, -1, ""},
      {"random source for the second key header", nullptr, -1, false, -1, ""},
      {"cancel during the last file", nullptr, 0, true, -1, ""},
  };
  const std::vector<std::pair<std::string, bytes>> sources = {
      {"a.txt", archive_testing::text_bytes(3000, 1)},
      {"b.txt", {}},
      {"c.txt", archive_testing::text_bytes(20000, 2)}};
  // A first run without failures counts the random calls. The later runs have the same sources,
  // description and phrase, so this total is also the number of their last call, which is what -1
  // selects.
  int random_total = 0;
  {
    archive_callbacks cb = callbacks();
    cb.random = [&random_total](uint8_t* data, std::size_t size) {
      ++random_total;
      return openssl_random(data, size);
    };
    ASSERT_TRUE(write(posix_file_system(), std::move(cb), sources, {"d"}, "phrase", nullptr));
  }
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.clear();
    const bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    // Put back before each case: a failed write must leave this file byte for byte, and no second
    // name in the folder.
    write_file(output(), earlier);
    failing_file_system files;
    if (c.arrange) c.arrange(files);
    archive_callbacks cb = callbacks();
    auto random_calls = std::make_shared<int>(0);
    const int failing_call = c.random_failing_call < 0 ? random_total : c.random_failing_call;
    if (failing_call != 0) {
      cb.random = [random_calls, n = failing_call](uint8_t* data, std::size_t size) {
        // The n-th call returns false without filling `data`. The count is shared with the test,
        // which reads it after the callbacks were moved away.
        return ++*random_calls != n && openssl_random(data, size);
      };
    }
    std::atomic<bool> cancel{false};
    if (c.cancel_in_last_file) {
      // The flag is raised from inside the write, at the first progress report for c.txt, the last
      // source; the name here must match that list.
      cb.progress = [&cancel](const std::string& name, int, double) {
        if (name == "c.txt") cancel = true;
      };
    }
    EXPECT_FALSE(write(files, std::move(cb), sources, {"d"}, "phrase", nullptr, &cancel));
    // Equality shows that the writer asked for no more random bytes once a call had failed.
    if (failing_call != 0) EXPECT_EQ(*random_calls, failing_call);
    EXPECT_EQ(read_file(output()), earlier);
    EXPECT_EQ(out_.names(), std::vector<std::string>{"out.archive"});
    if (c.kind < 0) {
      EXPECT_TRUE(errors_.empty());
    } else {
      ASSERT_EQ(errors_.size(), 1u);
      EXPECT_EQ(errors_[0].kind, c.kind);
      EXPECT_EQ(errors_[0].text, c.text);
    }
  }
}

// Every file call of a whole write fails in turn: the write fails and leaves nothing behind,
// or the failed call was one whose failure changes nothing (closing a source) and the archive
// is whole.
TEST_F(ArchiveWriterTest, EachFileCallFailingInTurnLeavesNoPartialArchive) {
  const std::vector<std::pair<std::string, bytes>> sources = {
      {"a.txt", archive_testing::text_bytes(9000, 1)}, {"b.txt", {}}};
  failing_file_system counting;
  // A run with nothing arranged to fail records the calls in order. The later runs repeat the same
  // input, so calls[n - 1] tells which call is made to fail as the n-th.
  ASSERT_TRUE(write(counting, callbacks(), sources, {"d"}, "", nullptr));
  const std::vector<file_call> calls = counting.calls();
  // Guards against a short or empty recording, with which the loop would prove little or nothing.
  ASSERT_GT(calls.size(), 20u);
  for (std::size_t n = 1; n <= calls.size(); ++n) {
    SCOPED_TRACE(std::to_string(n) + ": " + archive_testing::file_call_name(calls[n - 1]));
    // Needs a file at the output path in every round: the recording run leaves the first, and each
    // round leaves either a whole archive or the empty file written below.
    ASSERT_EQ(0, ::remove(output().c_str()));
    errors_.clear();
    failing_file_system files;
    files.fail_any_call(static_cast<int>(n));
    const bool ok = write(files, callbacks(), sources, {"d"}, "", nullptr);
    if (ok) {
      EXPECT_EQ(calls[n - 1], file_call::close);
      reference_archive a;
      EXPECT_EQ(reference_read(read_file(output()), kExtractorSize, "", &a), "");
    } else {
      EXPECT_EQ(out_.names(), std::vector<std::string>{});
      EXPECT_EQ(errors_.size(), 1u);
      write_file(output(), {});
    }
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::archive
