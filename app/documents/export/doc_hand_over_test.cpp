/*
 * Tests the hand-over on real folders in a temporary directory, mostly through
 * ReceiveInterOfficeExport. WriteCopy builds a sender's folder with a loadable documents.dat, its
 * version files and some files it does not name, while Fixture supplies a receiver whose callbacks
 * only record the folders they are given. One test follows a good copy across, one checks how the
 * path is decoded, and the others spoil the folder, its owner or the path and expect a logged
 * refusal with the sender's files left in place.
 */
#include "app/documents/export/doc_hand_over.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/records/inter_office_documents.h"
#include "platform/testing/temp_dir.h"
#include "testing/support/log_capture.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using vaulder::test_support::log_capture;

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Copies by iterator, so a zero inside `path` reaches the data, which the case with a zero inside
// depends on.
std::vector<uint8_t> Payload(const std::string& path, bool terminated = true) {
  std::vector<uint8_t> data(path.begin(), path.end());
  if (terminated) data.push_back(0);
  return data;
}

// "documents.dat"'s checksum: adler32 of everything after the first five bytes.
void FixChecksum(std::string& file) {
  uint32_t a = 1;
  uint32_t b = 0;
  for (size_t i = 5; i < file.size(); ++i) {
    a = (a + static_cast<unsigned char>(file[i])) % 65521;
    b = (b + a) % 65521;
  }
  const uint32_t sum = (b << 16) | a;
  for (int i = 0; i < 4; ++i) file[1 + static_cast<size_t>(i)] = static_cast<char>(sum >> (8 * i));
}

// The first two share a folder and the third has its own, so a move has to both reuse and create
// folders in the target.
const std::vector<std::string> kVersionFiles = {"00\\00\\00000001", "00\\00\\00000002",
                                                "00\\01\\00000100"};

// Turns the backslashes of a stored name into the slashes of a path on disk.
fs::path OnDisk(const fs::path& folder, std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return folder / name;
}

// A copy as the sending side leaves it: two documents with three version files, plus files
// the copy does not name.
void WriteCopy(const fs::path& folder) {
  VaulderInterOfficeDocuments collection;
  for (int d = 0; d < 2; ++d) {
    auto record = std::make_unique<VaulderInterOfficeDocument>();
    auto header = std::make_unique<VaulderDocument>();
    header->SetDocumentName(d == 0 ? "Budget.xls" : "Notes.txt");
    header->SetPathFolders({"Projects"});
    record->SetDocument(std::move(header));
    record->GetShareList().set_manager("user01");
    record->SetDocumentMetadata(std::make_unique<VaulderDocumentMetadata>());
    record->SetDocumentPrivateData(std::make_unique<VaulderDocumentPrivateData>());
    // The first document gets the version files 0 and 1, the second gets 2.
    const size_t first = d == 0 ? 0 : 2;
    const size_t last = d == 0 ? 2 : 3;
    for (size_t v = first; v < last; ++v) {
      auto metadata = std::make_unique<VaulderDocumentVersionMetadata>();
      // This does not match the 15 bytes written to each file below; MoveInterOfficeCopy does not
      // compare sizes.
      metadata->FileSize = 100;
      record->AddDocumentVersion(kVersionFiles[v], v == 1, std::move(metadata));
    }
    collection.Add(std::move(record));
  }
  fs::create_directories(folder);
  ASSERT_TRUE(collection.StoreToFile(folder.string()));
  for (size_t v = 0; v < kVersionFiles.size(); ++v) {
    WriteFile(OnDisk(folder, kVersionFiles[v]), "version " + std::to_string(v) + " bytes");
  }
  WriteFile(folder / "private.txt", "not part of the copy");
  WriteFile(folder / "sub" / "other.txt", "nor this");
}

// symlink_status looks at the entry itself, so a link to a regular file is not counted.
size_t RegularFilesBelow(const fs::path& folder) {
  size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.symlink_status().type() == fs::file_type::regular) ++count;
  }
  return count;
}

struct Fixture {
  // Has to stay ahead of `source` and `target`, whose initializers use it; members are initialized
  // in the order they are declared.
  platform::testing::TempDir temp;
  fs::path source = temp / "sender";
  fs::path target = temp / "copy" / "0001";
  std::vector<std::string> received;
  std::vector<std::string> discarded;
  HandOverReceiver receiver;

  Fixture() {
    fs::create_directories(target);
    fs::permissions(target, fs::perms::owner_all);
    // The callbacks capture `this`, so a Fixture has to stay where it was constructed.
    receiver.make_copy_subdir = [this] { return target.string() + "/"; };
    receiver.receive_copy = [this](const std::string& folder) { received.push_back(folder); };
    // Deletes nothing, so whatever a failed move leaves in the target is still there for the test
    // to count.
    receiver.discard_folder = [this](const std::string& folder) { discarded.push_back(folder); };
  }
};

TEST(DocHandOverTest, TheCopyMovesWholeAndNothingItDoesNotName) {
  Fixture f;
  WriteCopy(f.source);
  // Read before the call, because a successful move takes these files away from the source.
  const std::string collection = ReadFile(f.source / "documents.dat");
  std::vector<std::string> versions;
  for (const std::string& name : kVersionFiles)
    versions.push_back(ReadFile(OnDisk(f.source, name)));

  ASSERT_TRUE(ReceiveInterOfficeExport("pid 7", Payload(f.source.string()), f.receiver));

  EXPECT_EQ(f.received, std::vector<std::string>{f.target.string() + "/"});
  EXPECT_EQ(ReadFile(f.target / "documents.dat"), collection);
  for (size_t v = 0; v < kVersionFiles.size(); ++v) {
    EXPECT_EQ(ReadFile(OnDisk(f.target, kVersionFiles[v])), versions[v]);
    EXPECT_FALSE(fs::exists(OnDisk(f.source, kVersionFiles[v])));
  }
  // documents.dat and the three version files; private.txt and sub/other.txt would raise the
  // count.
  EXPECT_EQ(RegularFilesBelow(f.target), 4u);
  // What the copy does not name stays where the sender put it.
  EXPECT_TRUE(fs::exists(f.source / "private.txt"));
  EXPECT_TRUE(fs::exists(f.source / "sub" / "other.txt"));
  EXPECT_FALSE(fs::exists(f.source / "documents.dat"));
  // The moved folders are the receiver's own.
  EXPECT_EQ(fs::status(f.target / "00").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(DocHandOverTest, ThePayloadNamesOneAbsoluteFolder) {
  EXPECT_EQ(HandOverFolderPath(Payload("/a/b")), "/a/b");
  EXPECT_EQ(HandOverFolderPath(Payload("/a/b", false)), "/a/b");
  EXPECT_EQ(HandOverFolderPath(Payload("a/b")), "");
  // This payload is a single zero byte, while the next one has no bytes at all; both lead to an
  // empty path.
  EXPECT_EQ(HandOverFolderPath(Payload("")), "");
  EXPECT_EQ(HandOverFolderPath({}), "");
  // The bytes are "/a", a zero and "b". The last byte is not zero, so nothing is cut off and the
  // zero counts as an inner one.
  std::vector<uint8_t> inner_zero = Payload("/a");
  inner_zero.push_back('b');
  EXPECT_EQ(HandOverFolderPath(inner_zero), "");
}

TEST(DocHandOverTest, HostileHandOversAreRefusedLoggedAndMoveNothing) {
  struct Case {
    const char* what;
    // Spoils the sender's folder; returns the path to hand over.
    std::function<std::string(const fs::path& source, const fs::path& temp)> spoil;
    // A part of the expected log line, which shows that the case was refused for its own reason
    // and not by some other check.
    const char* logged;
  };
  // Both uses swap in text of the same length, so the rest of the file keeps its offsets. The
  // lambda returns nothing because ASSERT_NE can only be used in a function returning void.
  const auto replace = [](const fs::path& file, const std::string& from, const std::string& to,
                          bool fix) {
    std::string bytes = ReadFile(file);
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, from.size(), to);
    if (fix) FixChecksum(bytes);
    fs::remove(file);
    WriteFile(file, bytes);
  };
  const std::vector<Case> cases = {
      {"a relative path", [](const fs::path&, const fs::path&) { return std::string("sender"); },
       "names no absolute folder"},
      {"a path with a zero inside",
       [](const fs::path& source, const fs::path&) { return source.string() + '\0' + "x"; },
       "names no absolute folder"},
      {"a linked folder",
       [](const fs::path& source, const fs::path& temp) {
         // The sender's folder itself stays intact; only the path handed over is a link.
         fs::create_directory_symlink(source, temp / "link");
         return (temp / "link").string();
       },
       "cannot be opened as a folder"},
      {"the home folder's kind: no documents.dat",
       [](const fs::path& source, const fs::path&) {
         fs::remove(source / "documents.dat");
         return source.string();
       },
       "a file of the copy is missing: documents.dat"},
      {"a documents.dat naming \"..\"",
       [&replace](const fs::path& source, const fs::path&) {
         // The checksum is recomputed, so it cannot be the cause of the refusal. The expected
         // message shows that loading already fails, before MoveInterOfficeCopy looks at the names
         // itself.
         replace(source / "documents.dat", "00\\00\\00000001", "..\\..\\00000001", true);
         return source.string();
       },
       "documents.dat does not load"},
      {"a link as a version file",
       [](const fs::path& source, const fs::path&) {
         const fs::path file = OnDisk(source, kVersionFiles[1]);
         // The real file stays in the sender's folder, so the link leads to a regular file of the
         // same user and is refused for being a link.
         fs::rename(file, source / "elsewhere");
         fs::create_symlink(source / "elsewhere", file);
         return source.string();
       },
       "a link stands for a file of the copy"},
      {"a version file with a second link",
       [](const fs::path& source, const fs::path&) {
         // Raises the link count of the version file to 2, although the other name is in the
         // sender's folder too.
         fs::create_hard_link(OnDisk(source, kVersionFiles[2]), source / "second");
         return source.string();
       },
       "more than one link"},
      {"a link as documents.dat",
       [](const fs::path& source, const fs::path&) {
         fs::rename(source / "documents.dat", source / "real.dat");
         fs::create_symlink(source / "real.dat", source / "documents.dat");
         return source.string();
       },
       "a link stands for a file of the copy: documents.dat"},
      {"a flipped documents.dat",
       [&replace](const fs::path& source, const fs::path&) {
         // The checksum is left as it was, so it no longer matches the changed letter.
         replace(source / "documents.dat", "Budget", "Budgex", false);
         return source.string();
       },
       "documents.dat does not load"},
      {"a missing version file",
       [](const fs::path& source, const fs::path&) {
         // This is the last file to be checked. The first two have passed by then, yet they must
         // still be in place, since moving starts only after the whole check.
         fs::remove(OnDisk(source, kVersionFiles[2]));
         return source.string();
       },
       "a file of the copy is missing: 00\\01\\00000100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case spoils a fresh copy, so none sees the changes of another.
    Fixture f;
    WriteCopy(f.source);
    const std::string path = c.spoil(f.source, f.temp.path());
    // Counted after spoiling, because some cases add or remove files themselves.
    const size_t before = RegularFilesBelow(f.source);
    log_capture log;
    EXPECT_FALSE(ReceiveInterOfficeExport("pid 9", Payload(path), f.receiver));
    EXPECT_TRUE(log_capture::contains(c.logged)) << log_capture::all();
    EXPECT_TRUE(f.received.empty());
    EXPECT_EQ(RegularFilesBelow(f.source), before);
    // documents.dat has been copied here by the time a version file is refused, so this also
    // checks that MoveInterOfficeCopy removes it again.
    EXPECT_EQ(RegularFilesBelow(f.target), 0u);
  }
}

TEST(DocHandOverTest, AFolderOfAnotherUserIsRefused) {
  // Only root may give a folder away, so other users skip this test.
  if (getuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
  Fixture f;
  WriteCopy(f.source);
  // Only the folder changes hands; the files in it keep their owner, so the refusal has to come
  // from the check on the folder itself.
  ASSERT_EQ(chown(f.source.c_str(), 65534, 65534), 0);
  log_capture log;
  EXPECT_FALSE(ReceiveInterOfficeExport("pid 9", Payload(f.source.string()), f.receiver));
  EXPECT_TRUE(log_capture::contains("the folder is not the user's")) << log_capture::all();
  EXPECT_EQ(RegularFilesBelow(f.target), 0u);
  EXPECT_TRUE(fs::exists(OnDisk(f.source, kVersionFiles[0])));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
