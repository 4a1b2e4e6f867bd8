// The reader on archives of the reference writer (OpenSSL and zlib,
// testing/reference_archive.h), whose every field a case can set, and on the library's own
// writer: the limits, the phrase, damage, a stream ending early, cancel and kill, and that a
// failed extraction leaves nothing and keeps what was there.
#include <gtest/gtest.h>
#include <openssl/rand.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <optional>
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
using archive_testing::read_file;
using archive_testing::reference_file;
using archive_testing::reference_options;
using archive_testing::reference_write;
using archive_testing::test_folder;
using archive_testing::write_file;

// One call of the error callback, as the reader made it. Cases compare the kind, and the text too
// where its exact wording matters.
struct reported_error {
  int kind;
  std::string text;
};

// Each test gets a folder of its own and goes through load, open and extract in that order.
// errors_ and progress_ only grow, so a test that runs several cases clears what it is going to
// check before the next one.
class ArchiveReaderTest : public ::testing::Test {
 protected:
  // The error and progress callbacks write into the fixture through this, so a file_archive made
  // with them must not be used after the fixture is gone.
  archive_callbacks callbacks() {
    archive_callbacks c;
    c.error = [this](int kind, const std::string& text) { errors_.push_back({kind, text}); };
    c.random = archive_testing::fill_random;
    // A clock that moves on by kRoundMilliseconds at each call and never reads real time, so
    // results do not depend on the machine's speed. The counter is shared, so copies of the
    // callback continue one sequence instead of each starting again at 0.
    auto now = std::make_shared<uint64_t>(0);
    c.tick = [now] { return *now += kRoundMilliseconds; };
    c.progress = [this](const std::string& name, int show, double done) {
      progress_.push_back(done);
      EXPECT_EQ(show, 1);
      EXPECT_FALSE(name.empty());
      // Cancels from inside the progress call, so the moment is exact: with cancel_after_ at 2 the
      // second call sets the flag. 0 turns this off.
      if (cancel_after_ > 0 && progress_.size() >= cancel_after_) cancel_ = true;
    };
    return c;
  }

  std::string archive_path() const { return folder_.file("archive"); }
  // In the same folder as the archive, so that expect_only also sees a temporary file left beside
  // the target.
  std::string target() const { return folder_.file("target"); }

  // Writes `file` as the archive and reads its header; the reader stays in reader_.
  bool load(const bytes& file) {
    write_file(archive_path(), file);
    // A new reader for each archive, so no keys or entries of an earlier case carry over. It
    // replaces the one before it.
    reader_ = std::make_unique<file_archive>(posix_file_system(), callbacks());
    return reader_->read_header(archive_path(), kExtractorSize, &header_);
  }
  // Needs a load that succeeded, since it works on the archive whose header reader_ has read.
  bool open(const std::string& phrase) { return reader_->open(plain_phrase(phrase)); }
  // Passes the fixture's own cancel flag, so a cancel_ left true by an earlier extraction would
  // reach this one too.
  bool extract(std::size_t index) { return reader_->extract_entry(&cancel_, index, target()); }

  // The one reported error's kind, or -1 when none was reported; fails on more than one.
  int only_error() {
    // This expectation does not end the test, and the last kind is still returned. Errors of an
    // earlier case count as well unless errors_ was cleared.
    EXPECT_LE(errors_.size(), 1u);
    return errors_.empty() ? -1 : errors_.back().kind;
  }

  // The folder holds the archive and, when given, the target with these bytes: nothing else.
  void expect_only(const std::optional<bytes>& target_bytes) {
    std::vector<std::string> expected = {"archive"};
    if (target_bytes) expected.push_back("target");
    // Compares whole lists in order, so a leftover temporary file fails the check just as a
    // missing target does.
    EXPECT_EQ(folder_.names(), expected);
    if (target_bytes) EXPECT_EQ(read_file(target()), *target_bytes);
  }

  // Declared before reader_ and so destroyed after it: the folder outlasts the reader that works
  // in it.
  test_folder folder_;
  std::unique_ptr<file_archive> reader_;
  archive_header_info header_;
  std::vector<reported_error> errors_;
  std::vector<double> progress_;
  // The number of progress calls after which cancel_ is set; 0 means no cancel.
  std::size_t cancel_after_ = 0;
  std::atomic<bool> cancel_{false};
};

// The base that most cases start from: one entry with an empty text, everything else at the
// options' defaults. Tests that set no phrase open it with the empty one.
reference_options one_file(bytes data) {
  reference_options o;
  o.files.push_back(archive_testing::file_entry("a.txt", "", std::move(data)));
  return o;
}

// Runs one set of checks over two archives of the same files, so the reader is held to the
// reference format and to the library's own writer alike.
TEST_F(ArchiveReaderTest, ExtractsWhatEitherWriterWroteByteForByte) {
  // The sizes cover the block arithmetic: no block, one short block, exactly five full blocks, and
  // three full blocks with 5 bytes over.
  const std::vector<std::pair<std::string, bytes>> files = {
      {"empty", {}},
      {"one", {'x'}},
      {"text.doc", archive_testing::text_bytes(5 * kArchiveBlockSize, 1)},
      {"noise.bin", archive_testing::noise_bytes(3 * kArchiveBlockSize + 5, 2)},
  };
  const bytes ui = archive_testing::text_bytes(700, 3);

  reference_options o;
  o.phrase = "secret";
  // The two counts differ, so a reader that took one for the other would derive wrong keys and
  // fail to open.
  o.rounds1 = 17;
  o.rounds2 = 3;
  o.ui = ui;
  o.descriptions = {"Created today", "by me", "4 files"};
  for (const auto& [name, data] : files)
    o.files.push_back(archive_testing::file_entry(name, "note " + name, data));
  const bytes by_reference = reference_write(o);

  // The inputs lie in a second folder because expect_only accepts nothing but the archive and the
  // target in folder_.
  test_folder sources;
  // The writer shares the fixture's callbacks, so its progress lands in progress_ and an error of
  // its own would show in the check of errors_ at the end.
  file_archive writer(posix_file_system(), callbacks());
  for (const auto& d : o.descriptions) writer.add_description(d);
  for (const auto& [name, data] : files) {
    write_file(sources.file(name), data);
    writer.add_file(sources.file(name), "");
  }
  // Only the length matters: load looks for the archive header right after kExtractorSize bytes.
  const bytes program(kExtractorSize, 0x90);
  ASSERT_TRUE(writer.write_archive(sources.file("ours"), program.data(), program.size(), ui.data(),
                                   ui.size(), true, false, plain_phrase("secret"), nullptr));
  const bytes by_library = read_file(sources.file("ours"));

  for (const bytes* file : {&by_reference, &by_library}) {
    SCOPED_TRACE(file == &by_reference ? "reference writer" : "library writer");
    ASSERT_TRUE(load(*file));
    EXPECT_FALSE(header_.no_secret_phrase);
    ASSERT_TRUE(header_.has_user_interface);
    EXPECT_EQ(bytes(header_.user_interface.data(), header_.user_interface.data() + ui.size()), ui);
    EXPECT_EQ(header_.user_interface.size(), ui.size());
    ASSERT_TRUE(open("secret"));
    ASSERT_EQ(reader_->get_description_count(), 3u);
    EXPECT_EQ(reader_->get_description(1), "by me");
    ASSERT_EQ(reader_->get_entry_count(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i].first);
      const archive_entry& e = reader_->get_entry(i);
      EXPECT_EQ(e.name, files[i].first);
      // The library's writer was given an empty text for each file, the reference writer a note,
      // so the expected text depends on the archive.
      EXPECT_EQ(e.text, file == &by_reference ? "note " + files[i].first : "");
      EXPECT_EQ(e.file_size, files[i].second.size());
      // Drops the calls made while writing and for the entry before, so that back() below belongs
      // to this extraction.
      progress_.clear();
      // From the second extraction on the target already exists with other contents, which makes
      // this a test of replacing it as well.
      ASSERT_TRUE(extract(i));
      expect_only(files[i].second);
      // An empty file has no block to report, so no progress call is asked of it. For the others
      // the last call must be exactly 1.0.
      if (!files[i].second.empty()) {
        ASSERT_FALSE(progress_.empty());
        EXPECT_EQ(progress_.back(), 1.0);
      }
      // The target is replaced, and readable by its owner alone.
      struct stat st {};
      ASSERT_EQ(stat(target().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(errors_.empty());
  }
}

TEST_F(ArchiveReaderTest, WrongPhraseThenTheRightOne) {
  reference_options o = one_file(archive_testing::text_bytes(100, 1));
  o.phrase = "right";
  o.rounds1 = 1000;
  o.rounds2 = 10;
  ASSERT_TRUE(load(reference_write(o)));
  // A refused phrase must leave the reader without entries and yet usable: the right phrase is
  // tried below on the same reader, without reading the header again.
  EXPECT_FALSE(open("wrong"));
  ASSERT_EQ(only_error(), kErrorIncorrectPassword);
  EXPECT_EQ(errors_[0].text, "Error: incorrect password");
  EXPECT_EQ(reader_->get_entry_count(), 0u);
  // Cleared so that the last check speaks for the second attempt alone.
  errors_.clear();
  ASSERT_TRUE(open("right"));
  EXPECT_EQ(reader_->get_entry_count(), 1u);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ArchiveReaderTest, EmptyPhraseArchiveOpensWithTheEmptyPhrase) {
  reference_options o = one_file({1, 2, 3});
  ASSERT_TRUE(load(reference_write(o)));
  // The header alone already says that no phrase is needed and that there is no user interface,
  // before anything is opened.
  EXPECT_TRUE(header_.no_secret_phrase);
  EXPECT_FALSE(header_.has_user_interface);
  EXPECT_TRUE(header_.user_interface.empty());
  ASSERT_TRUE(open(""));
  ASSERT_TRUE(extract(0));
  expect_only(bytes{1, 2, 3});
}

// The three steps of reading, in their order. The limit test runs a case as far as its stage and
// no further.
enum class stage { header, open, extract };

struct limit_case {
  const char* name;
  // Changes the options of a sound archive with one file before it is written, so each case
  // differs from a good archive in one respect.
  std::function<void(reference_options&)> arrange;
  stage refused_at;  // where an invalid value is refused
  // An accepted case must pass its stage with no error reported; a refused one must fail there
  // with kErrorInvalidData.
  bool accepted;
};

std::string of_length(std::size_t n) { return std::string(n, 'n'); }

// The directory of exactly 10,000,000 bytes: 999 descriptions of 10,000 bytes and one of
// 5,992, their counts, and no files.
std::vector<std::string> descriptions_filling_ten_million() {
  // Each text has a length field of 4 bytes: 999 times 10,004 is 9,993,996, the last one adds
  // 5,996, and the two counts of 4 bytes bring the sum to 10,000,000. That is 1,000 descriptions,
  // well within their own limit.
  std::vector<std::string> d(999, std::string(10000, 'd'));
  d.push_back(std::string(5992, 'd'));
  return d;
}

// Sets the file count of a plain directory without descriptions.
void set_file_count(bytes& directory, uint32_t count) {
  // Without descriptions the file count follows the 4 bytes of the description count, hence offset
  // 4, lowest byte first. 1,000,001 is stored as 41 42 0f 00 in hexadecimal.
  for (int i = 0; i < 4; ++i) directory[4 + i] = static_cast<uint8_t>(count >> (8 * i));
}

// The directory's entry offset set to the archive's size plus `past`. The offset's value
// changes how the directory compresses, so the size is found by writing until it stays.
void offset_at_end(reference_options& o, uint64_t past) {
  // The first pass cannot match, since no archive has size 0. When two passes agree, the options
  // already hold the offset that fits the size, and the caller can write the archive from them
  // again.
  uint64_t size = 0;
  for (int pass = 0; pass < 8; ++pass) {
    o.files[0].directory_offset = size + past;
    const uint64_t written = reference_write(o).size();
    if (written == size) return;
    size = written;
  }
  // Returns from this helper only; the failure is recorded and the calling test goes on.
  FAIL() << "archive size does not settle";
}

// The entry last in the archive (the directory before it), its stream made whole cipher
// blocks so that it ends exactly at the end of the file; its compressed size field then the
// bytes left plus `past`.
void entry_at_end(reference_options& o, int64_t past) {
  o.directory_first = true;
  // Rounds up to a multiple of 8 with zeros: 13 bytes become 16, and 16 stay 16. With no cipher
  // padding behind the stream, a size field one higher already points past the end of the file
  // instead of into padding.
  o.files[0].edit_zlib = [](bytes& z) { z.resize((z.size() + 7) / 8 * 8, 0); };
  o.files[0].header_compressed_size_change = past;
}

TEST_F(ArchiveReaderTest, EachLimitAtItsBoundAndOnePast) {
  const limit_case cases[] = {
      {"block size 10,000,000", [](reference_options& o) { o.ui = bytes(10000000, 'u'); },
       stage::header, true},
      {"block size 10,000,001",
       [](reference_options& o) {
         o.ui = bytes(100, 'u');
         // Only the size field is out of range; the block behind it is a small, valid one. The
         // same is done with the compressed size below.
         o.ui_size = 10000001;
       },
       stage::header, false},
      {"compressed block 10,000,000",
       [](reference_options& o) {
         o.ui = bytes(100, 'u');
         // The trailer makes up the difference between the real stream and the limit, so the
         // compressed block is exactly 10,000,000 bytes long.
         o.ui_zlib_trailer = bytes(10000000 - archive_testing::zlib_compress(*o.ui).size(), 0);
       },
       stage::header, true},
      {"compressed block 10,000,001",
       [](reference_options& o) {
         o.ui = bytes(100, 'u');
         o.ui_compressed_size = 10000001;
       },
       stage::header, false},
      {"both counts 1,000,000",
       [](reference_options& o) {
         o.phrase = "p";
         o.rounds1 = o.rounds2 = kMaximumRounds;
       },
       stage::open, true},
      {"count 1 1,000,001",
       [](reference_options& o) {
         o.phrase = "p";
         o.rounds1 = kMaximumRounds + 1;
       },
       stage::open, false},
      {"count 2 1,000,001",
       [](reference_options& o) {
         o.phrase = "p";
         o.rounds2 = kMaximumRounds + 1;
       },
       stage::open, false},
      {"directory block 9,999,996 (the largest of whole cipher blocks)",
       [](reference_options& o) { o.directory_block_size = 9999996; }, stage::open, true},
      {"directory block 10,000,004",
       [](reference_options& o) { o.directory_block_size = 10000004; }, stage::open, false},
      {"directory 10,000,000",
       [](reference_options& o) {
         o.files.clear();
         o.descriptions = descriptions_filling_ten_million();
       },
       stage::open, true},
      {"directory 10,000,001", [](reference_options& o) { o.directory_size_field = 10000001; },
       stage::open, false},
      {"compressed directory S - 40", [](reference_options& o) { o.directory_unpadded = true; },
       stage::open, true},
      {"compressed directory S - 39",
       [](reference_options& o) {
         o.directory_unpadded = true;
         o.directory_compressed_size_change = 1;
       },
       stage::open, false},
      {"description 10,000", [](reference_options& o) { o.descriptions = {of_length(10000)}; },
       stage::open, true},
      {"description 10,001", [](reference_options& o) { o.descriptions = {of_length(10001)}; },
       stage::open, false},
      {"name 10,000", [](reference_options& o) { o.files[0].name = of_length(10000); }, stage::open,
       true},
      {"name 10,001", [](reference_options& o) { o.files[0].name = of_length(10001); }, stage::open,
       false},
      {"text 10,000", [](reference_options& o) { o.files[0].text = of_length(10000); }, stage::open,
       true},
      {"text 10,001", [](reference_options& o) { o.files[0].text = of_length(10001); }, stage::open,
       false},
      {"10,000 descriptions",
       [](reference_options& o) { o.descriptions = std::vector<std::string>(10000, "d"); },
       stage::open, true},
      {"10,001 descriptions",
       [](reference_options& o) { o.descriptions = std::vector<std::string>(10001, "d"); },
       stage::open, false},
      {"1,000,001 files",
       [](reference_options& o) {
         o.files.clear();
         // Only the count is changed, so the case does not have to build a million entries.
         o.edit_directory = [](bytes& d) { set_file_count(d, kMaximumFileCount + 1); };
       },
       stage::open, false},
      {"a file field beyond the directory",
       [](reference_options& o) { o.edit_directory = [](bytes& d) { d.pop_back(); }; }, stage::open,
       false},
      {"entry offset at the archive's size", [](reference_options& o) { offset_at_end(o, 0); },
       stage::open, true},
      {"entry offset one past the archive's size",
       [](reference_options& o) { offset_at_end(o, 1); }, stage::open, false},
      {"compressed size file size + 19 (an empty file)",
       [](reference_options& o) {
         o.files[0].data.clear();
         o.files[0].edit_zlib = [](bytes& z) {
           z = archive_testing::zlib_compress({});
           // The stream of an empty file is shorter than 19 bytes. The zeros behind its end bring
           // the compressed size to the bound without adding output.
           z.resize(19, 0);
         };
       },
       stage::extract, true},
      {"compressed size file size + 20 (an empty file)",
       [](reference_options& o) {
         o.files[0].data.clear();
         o.files[0].header_compressed_size_change = 20;
       },
       stage::extract, false},
      {"compressed size the bytes left in the archive",
       [](reference_options& o) { entry_at_end(o, 0); }, stage::extract, true},
      {"compressed size one more than the bytes left",
       [](reference_options& o) { entry_at_end(o, 1); }, stage::extract, false},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.clear();
    reference_options o = one_file(archive_testing::text_bytes(3000, 5));
    c.arrange(o);
    const bytes file = reference_write(o);
    const bool header_ok = load(file);
    // What comes after the stage under test is not run: a refused header leaves nothing to open,
    // and an accepted one has shown what the case is for.
    if (c.refused_at == stage::header) {
      EXPECT_EQ(header_ok, c.accepted);
      EXPECT_EQ(only_error(), c.accepted ? -1 : kErrorInvalidData);
      continue;
    }
    ASSERT_TRUE(header_ok);
    const bool open_ok = open(o.phrase);
    if (c.refused_at == stage::open) {
      EXPECT_EQ(open_ok, c.accepted);
      EXPECT_EQ(only_error(), c.accepted ? -1 : kErrorInvalidData);
      if (!c.accepted) EXPECT_EQ(errors_[0].text, "Error: invalid data");
      continue;
    }
    ASSERT_TRUE(open_ok);
    EXPECT_EQ(extract(0), c.accepted);
    EXPECT_EQ(only_error(), c.accepted ? -1 : kErrorInvalidData);
    if (c.accepted) {
      // Compares with the options and not with the 3,000 bytes set above, since a case may have
      // emptied the file.
      expect_only(o.files[0].data);
      // The target has to go before the next case, because a refused extraction is checked by the
      // folder holding the archive alone.
      ASSERT_EQ(0, ::remove(target().c_str()));
    } else {
      expect_only(std::nullopt);
    }
  }
}

// Where the reference reader finds the parts of an archive.
archive_testing::reference_archive parts_of(const bytes& file, const std::string& phrase) {
  archive_testing::reference_archive a;
  // The reference reader returns an error text, empty on success. Taking offsets from it keeps the
  // damage tests independent of the reader they test.
  EXPECT_EQ(archive_testing::reference_read(file, kExtractorSize, phrase, &a), "");
  return a;
}

TEST_F(ArchiveReaderTest, AChangedByteInTheDirectoryIsAnIncorrectMac) {
  reference_options o = one_file(archive_testing::text_bytes(5000, 1));
  bytes file = reference_write(o);
  const auto a = parts_of(file, "");
  // Bytes of the MAC, of U and C, of the stream, of the padding's block.
  for (const uint64_t at :
       {uint64_t{12}, uint64_t{33}, uint64_t{45}, uint64_t{a.directory_block_size - 1}}) {
    SCOPED_TRACE(at);
    errors_.clear();
    bytes damaged = file;
    damaged[a.directory_offset + at] ^= 0x04;
    ASSERT_TRUE(load(damaged));
    EXPECT_FALSE(open(""));
    // A damaged U or C may also be out of its limits before the MAC is reached.
    const int kind = only_error();
    EXPECT_TRUE(kind == kErrorHmacIncorrect || kind == kErrorInvalidData) << kind;
    EXPECT_EQ(reader_->get_entry_count(), 0u);
  }
  errors_.clear();
  bytes damaged = file;
  // In the cipher block of stream bytes 12 to 19, clear of U and C.
  ASSERT_GE(a.directory_compressed_size, 28u);
  damaged[a.directory_offset + 52] ^= 0x80;
  ASSERT_TRUE(load(damaged));
  EXPECT_FALSE(open(""));
  ASSERT_EQ(only_error(), kErrorHmacIncorrect);
  EXPECT_EQ(errors_[0].text, "Error: HMAC incorrect");
}

TEST_F(ArchiveReaderTest, DamagedEntriesLeaveNoOutputAndKeepTheTarget) {
  // Noise hardly compresses, so the stream is about as long as the data and the offsets below
  // really fall into the chunks they are named for.
  const bytes data = archive_testing::noise_bytes(6 * kArchiveBlockSize, 4);
  const bytes file = reference_write(one_file(data));
  const auto a = parts_of(file, "");
  const uint64_t header = a.entries[0].offset;
  struct damage {
    const char* name;
    uint64_t at;
  };
  const damage cases[] = {
      {"entry header", header + 30},
      {"first chunk", header + kEntryHeaderSize + 100},
      {"middle chunk", header + kEntryHeaderSize + 3 * kArchiveBlockSize + 17},
      {"last byte", a.entries[0].end - 1},
  };
  const bytes earlier = {'k', 'e', 'e', 'p'};
  for (const damage& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.clear();
    bytes damaged = file;
    damaged[c.at] ^= 0x10;
    ASSERT_TRUE(load(damaged));
    // Opening still succeeds, as the directory is untouched; damage in an entry shows only when
    // that entry is extracted.
    ASSERT_TRUE(open(""));
    // Written anew for each case, so that a target lost or changed by the extraction cannot go
    // unnoticed.
    write_file(target(), earlier);
    EXPECT_FALSE(extract(0));
    const int kind = only_error();
    // Stored noise inflates whatever its bytes are, so the MAC finds the damage; a damaged
    // header may also show as a size out of its limits.
    EXPECT_TRUE(kind == kErrorHmacIncorrect || kind == kErrorDecompression ||
                kind == kErrorInvalidData)
        << kind;
    expect_only(earlier);
  }
}

TEST_F(ArchiveReaderTest, AStreamEndingEarlyIsADecompressionFailure) {
  struct early_case {
    const char* name;
    std::function<void(bytes&)> edit;
    const char* text;
  };
  const early_case cases[] = {
      {"cut in the last chunk", [](bytes& z) { z.resize(z.size() - 6); },
       "Error: decompression failed:\nbuffer error"},
      {"ended before the last chunk",
       [](bytes& z) { z.resize(z.size() + 2 * kArchiveBlockSize, 0); },
       "Error: decompression failed:\nstream end"},
  };
  for (const early_case& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.clear();
    reference_options o = one_file(archive_testing::text_bytes(40000, 6));
    o.files[0].edit_zlib = c.edit;
    ASSERT_TRUE(load(reference_write(o)));
    ASSERT_TRUE(open(""));
    EXPECT_FALSE(extract(0));
    ASSERT_EQ(only_error(), kErrorDecompression);
    EXPECT_EQ(errors_[0].text, c.text);
    expect_only(std::nullopt);
  }
}

// An author's stream that inflates past the size the archive lists writes no more than that
// size and is refused; so is one that gives less, and a header and directory that list
// different sizes. The file being written never grows past the listed size.
TEST_F(ArchiveReaderTest, AnEntryWritesAtMostItsListedSize) {
  constexpr uint64_t kListed = 100 * 1024;
  struct size_case {
    const char* name;
    std::size_t data_size;
    // When set, these replace the true size in the entry's header and in the directory, so the two
    // can disagree with the data and with each other.
    std::optional<uint64_t> header_size;
    std::optional<uint64_t> directory_size;
  };
  const size_case cases[] = {
      {"inflating to 40 times the listed size", 4 * 1024 * 1024, kListed, kListed},
      {"inflating one byte past it", kListed + 1, kListed, kListed},
      {"giving less than listed", kListed - 1, kListed, kListed},
      {"the directory listing less than the header", kListed, kListed, kListed - 1},
      {"the header listing less than the directory", kListed, kListed - 1, kListed},
  };
  for (const size_case& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.clear();
    reference_options o = one_file(bytes(c.data_size, 0));
    // Zeros compress so well that a small archive can inflate to 4 MiB, against a listed size of
    // 100 KiB.
    o.files[0].header_file_size = c.header_size;
    o.files[0].directory_file_size = c.directory_size;
    write_file(archive_path(), reference_write(o));
    // Used here only to count the bytes written. load would make a reader on the real file system,
    // so its steps are repeated by hand.
    archive_testing::failing_file_system counting;
    reader_ = std::make_unique<file_archive>(counting, callbacks());
    ASSERT_TRUE(reader_->read_header(archive_path(), kExtractorSize, &header_));
    ASSERT_TRUE(open(""));
    EXPECT_FALSE(extract(0));
    EXPECT_EQ(only_error(), kErrorInvalidData);
    // The bound is the directory's size, also where the header lists more. Every case sets it, so
    // there is always a value to read.
    EXPECT_LE(counting.bytes_written(), *c.directory_size);
    expect_only(std::nullopt);
    reader_.reset();  // before the file system it uses
  }
}

TEST_F(ArchiveReaderTest, CancelLeavesNoOutputShowsNothingAndKeepsTheTarget) {
  const bytes data = archive_testing::noise_bytes(5 * kArchiveBlockSize, 8);
  ASSERT_TRUE(load(reference_write(one_file(data))));
  ASSERT_TRUE(open(""));
  const bytes earlier = {'o', 'l', 'd'};
  write_file(target(), earlier);
  cancel_after_ = 2;
  EXPECT_FALSE(extract(0));
  // Exactly two calls: the flag set in the second one must be seen before a third block is
  // reported. Five blocks of data leave room for more calls if it were not.
  EXPECT_EQ(progress_.size(), 2u);
  EXPECT_TRUE(errors_.empty());
  expect_only(earlier);
  // The reader is still good for the next extraction.
  cancel_after_ = 0;
  // Both have to be reset. progress_ still holds two entries, so with cancel_after_ at 2 the first
  // call of the next extraction would cancel again.
  cancel_ = false;
  ASSERT_TRUE(extract(0));
  expect_only(data);
}

TEST_F(ArchiveReaderTest, AKilledExtractionLeavesOnlyItsTemporaryFile) {
  const bytes data = archive_testing::noise_bytes(8 * kArchiveBlockSize, 9);
  ASSERT_TRUE(load(reference_write(one_file(data))));
  ASSERT_TRUE(open(""));
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  // The child uses its own reader and no test macros, since a failure recorded in its copy of
  // memory would not reach the parent.
  if (child == 0) {
    archive_callbacks c;
    c.progress = [](const std::string&, int, double done) {
      // SIGKILL cannot be caught, so no destructor or other cleanup runs. It comes at the first
      // progress call beyond half, with the output partly written.
      if (done > 0.5) raise(SIGKILL);
    };
    file_archive reader(posix_file_system(), std::move(c));
    archive_header_info header;
    if (reader.read_header(archive_path(), kExtractorSize, &header) &&
        reader.open(plain_phrase(""))) {
      (void)reader.extract_entry(nullptr, 0, target());
    }
    // Reached only if the kill did not happen, and then the parent's WIFSIGNALED check fails.
    // _exit keeps the child from running destructors and the remaining tests.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  const auto names = folder_.names();
  ASSERT_EQ(names.size(), 2u);
  // rfind with position 0 tests for a prefix: the temporary file's name starts with a dot and the
  // target's name, followed by a part that is not fixed.
  EXPECT_EQ(names[0].rfind(".target.", 0), 0u) << names[0];
  EXPECT_EQ(names[1], "archive");
  EXPECT_FALSE(archive_testing::file_exists(target()));
}

TEST_F(ArchiveReaderTest, NoArchiveAfterTheProgramIsAReadFailure) {
  // Only 5 bytes follow the program, fewer than the archive header needs, so the read comes up
  // short.
  ASSERT_FALSE(load(bytes(kExtractorSize + 5, 0)));
  ASSERT_EQ(only_error(), kErrorReadFile);
  errors_.clear();
  reader_ = std::make_unique<file_archive>(posix_file_system(), callbacks());
  // A file that does not exist is a failure to open, told apart from one that is too short, and
  // the system's reason is part of the text.
  EXPECT_FALSE(reader_->read_header(folder_.file("missing"), kExtractorSize, &header_));
  ASSERT_EQ(only_error(), kErrorOpenFile);
  EXPECT_EQ(errors_[0].text, "Error: failed to open file:\nNo such file or directory");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::archive
