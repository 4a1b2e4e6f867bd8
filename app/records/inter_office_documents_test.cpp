// The inter-office records and "documents.dat": the file against bytes composed from its
// layout, version file names, the shapes a copy from elsewhere may take (each refused with a
// log line, never a stop), and the rewrite through a temporary file that a failed write or a
// power cut cannot leave half done.
#include "app/records/inter_office_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/records/testing/document_bytes.h"
#include "platform/testing/fake_file_system.h"
#include "platform/testing/temp_dir.h"
#include "testing/support/log_capture.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

using strings = std::vector<std::string>;
using vaulder::test_support::log_capture;

constexpr char kFolder[] = "/copy";
constexpr char kFile[] = "/copy/documents.dat";

// One record's parts as the golden file holds them.
struct record_values {
  std::string name;
  strings folders;
  // The three lists below run in parallel: entry k of filenames, deltas and descriptions belongs
  // to version k. make_record indexes the other two by the position in filenames, so they must be
  // at least as long; the deliberately unequal record is only ever passed to collection_file.
  strings filenames;
  std::vector<bool> deltas;
  strings descriptions;  // one version metadata each
};

// Only the name and the folders vary. The fixed values have to equal what the header built by
// make_record holds, so the description text here and the one set there must change together.
bytes header_of(const record_values& v) {
  return composer()
      .header(0x10000, 3)
      .text(v.name)
      .text("")
      .text("from the other office")
      .int32(0)
      .text("")
      .int32(0)
      .int64(0)
      .int32(0)
      .text("")
      .texts(v.folders)
      .boolean(false)
      .boolean(false)
      .get();
}

// One entry that gives the manager 0xFFF, the value the round-trip test reads back through
// get_permissions.
bytes share_list_of(const std::string& manager) {
  return composer()
      .header(6, 2)
      .int32(0)
      .objects(5, 2, {composer().text(manager).int32(0xFFF).get()})
      .get();
}

// The bytes of a default-constructed VaulderDocumentMetadata, which is what make_record puts into
// each record.
bytes empty_metadata() {
  return composer()
      .header(0x10001, 2)
      .int32(0)
      .text("")
      .int32(0)
      .text("")
      .varint(0)
      .varint(0)
      .get();
}

// The bytes of a default-constructed VaulderDocumentPrivateData. One of its numbers defaults to 1
// rather than 0, so a change to the defaults of that class shows up here as a byte difference.
bytes default_private_data() {
  return composer()
      .header(0x10005, 2)
      .int32(0)
      .int32(0)
      .text("")
      .int32(0)
      .int32(1)
      .int32(0)
      .int32(0)
      .int32(0)
      .int32(0)
      .boolean(false)
      .int32s({})
      .get();
}

// The order of the parts is the stored order of a record: header, share list, metadata, private
// data, then the three version lists. The lists are written independently of one another, which is
// how a test can compose a record whose lists differ in length.
bytes record_members(const record_values& v) {
  std::vector<bytes> versions;
  for (const std::string& d : v.descriptions) {
    // The 100 matches the FileSize that make_record sets on every version.
    versions.push_back(composer().text(d).int32(0).int64(100).get());
  }
  return composer()
      .raw(header_of(v))
      .raw(share_list_of("user01"))
      .raw(empty_metadata())
      .raw(default_private_data())
      .texts(v.filenames)
      .booleans(v.deltas)
      .objects(0x10004, 2, versions)
      .get();
}

// Composes a whole file without using the serializer under test, so an error made alike in its
// reading and its writing still shows as a difference. The envelope goes on last because its
// checksum covers the finished body.
bytes collection_file(const std::vector<record_values>& records) {
  std::vector<bytes> members;
  for (const record_values& r : records) members.push_back(record_members(r));
  return envelope(composer().header(0x10016, 2).objects(0x10015, 2, members).get());
}

// The object counterpart of record_members: for the same values, storing this record must give
// those bytes. The record takes ownership of each part as it is moved in.
std::unique_ptr<VaulderInterOfficeDocument> make_record(const record_values& v) {
  auto record = std::make_unique<VaulderInterOfficeDocument>();
  auto header = std::make_unique<VaulderDocument>();
  header->SetDocumentName(v.name);
  header->SetPathFolders(v.folders);
  header->SetDescription("from the other office");
  record->SetDocument(std::move(header));
  record->GetShareList().set_manager("user01");
  record->SetDocumentMetadata(std::make_unique<VaulderDocumentMetadata>());
  record->SetDocumentPrivateData(std::make_unique<VaulderDocumentPrivateData>());
  for (size_t i = 0; i < v.filenames.size(); ++i) {
    auto metadata = std::make_unique<VaulderDocumentVersionMetadata>();
    metadata->SetDescription(v.descriptions[i]);
    metadata->FileSize = 100;
    record->AddDocumentVersion(v.filenames[i], v.deltas[i], std::move(metadata));
  }
  return record;
}

const record_values kBudget{"Budget.xls",
                            {"Projects", "Plans"},
                            {"00\\00\\00000001", "00\\00\\00000002"},
                            {false, true},
                            {"first", "second"}};
const record_values kNotes{"Notes.txt", {"Users"}, {"00\\00\\00000003"}, {false}, {"only"}};

// The first row is a collection without records, which must still give a complete file with a list
// of length zero that loads as a collection of count 0, not as a failure.
TEST(InterOfficeDocumentsTest, EmptyAndTwoRecordFilesMatchTheLayoutBothWays) {
  const struct { std::vector<record_values> records; } rows[] = {{{}}, {{kBudget, kNotes}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.records.size());
    platform::testing::FakeFileSystem files;
    ASSERT_TRUE(files.CreateDirectory(kFolder));
    VaulderInterOfficeDocuments collection;
    for (const record_values& r : row.records) collection.Add(make_record(r));
    ASSERT_TRUE(collection.StoreToFile(kFolder, files));
    // Composed from the values alone, never from the collection, so the comparison checks the
    // layout itself and not merely that reading undoes writing.
    const bytes golden = collection_file(row.records);
    EXPECT_EQ(files.Contents(kFile), golden);

    std::unique_ptr<VaulderInterOfficeDocuments> loaded;
    ASSERT_TRUE(VaulderInterOfficeDocuments::LoadFromFile(kFolder, loaded, files));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetCount(), static_cast<int32_t>(row.records.size()));
    for (int32_t i = 0; i < loaded->GetCount(); ++i) {
      const record_values& v = row.records[static_cast<size_t>(i)];
      VaulderInterOfficeDocument& record = loaded->Get(i);
      EXPECT_EQ(record.GetDocument().GetLeadingString(), v.name);
      EXPECT_EQ(record.GetDocumentVersionCount(), static_cast<int32_t>(v.filenames.size()));
      for (int32_t k = 0; k < record.GetDocumentVersionCount(); ++k) {
        EXPECT_EQ(record.GetDocumentVersionFilename(k), v.filenames[static_cast<size_t>(k)]);
        EXPECT_EQ(record.GetDocumentVersionDelta(k), v.deltas[static_cast<size_t>(k)]);
      }
      uint32_t permissions = 0;
      EXPECT_TRUE(record.GetShareList().get_permissions("user01", &permissions));
      EXPECT_EQ(permissions, 0xFFFu);
    }
    // Written back, the loaded collection gives the same file.
    ASSERT_TRUE(loaded->StoreToFile(kFolder, files));
    // The accessor checks above look at a few members only. Comparing the rewritten bytes also
    // catches a member that was read wrongly or dropped and has no check of its own.
    EXPECT_EQ(files.Contents(kFile), golden);
  }
}

// The file part is the number as eight upper-case hex digits, and the two folders repeat its third
// and second lowest bytes. 0x123456 gives folders 12 and 34 and the file 00123456; 256 is 0x100
// and gives 00, 01 and 00000100. The highest byte appears in the file part only, as the 0xFFFFFFFF
// row shows.
TEST(InterOfficeDocumentsTest, VersionFileNames) {
  const struct {
    uint32_t n;
    const char* name;
  } rows[] = {
      {1, "00\\00\\00000001"},        {100, "00\\00\\00000064"},        {256, "00\\01\\00000100"},
      {0x123456, "12\\34\\00123456"}, {0xFFFFFFFF, "FF\\FF\\FFFFFFFF"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(VaulderInterOfficeDocument::MakeVersionFilename(row.n), row.name);
    EXPECT_TRUE(VaulderInterOfficeDocument::IsVersionFilename(row.name)) << row.name;
  }
  // Each name breaks the strict shape in its own way: parent folders, an absolute path, a
  // lower-case digit, forward slashes, seven digits, nine digits, nothing at all, a letter beyond
  // F, and a good start followed by a climb. A check of the beginning alone would let the last one
  // through.
  for (const char* name :
       {"..\\..\\passwd", "/etc/passwd", "00\\0a\\00000100", "00/00/00000001", "00\\00\\0000001",
        "00\\00\\000000010", "", "00\\00\\0000000G", "00\\00\\..\\..\\..\\a"}) {
    EXPECT_FALSE(VaulderInterOfficeDocument::IsVersionFilename(name)) << name;
  }
}

// Each row damages one thing and expects the log line of the check meant for it, so a file refused
// for some other reason fails the test.
TEST(InterOfficeDocumentsTest, ACopyFromElsewhereThatReadersCannotUseFailsTheLoad) {
  record_values unequal = kBudget;
  // Two names and two descriptions now stand against one delta flag. The row puts this record
  // after a good one, so a single bad record has to fail the whole load.
  unequal.deltas = {false};
  record_values traversal = kNotes;
  traversal.filenames = {"..\\..\\..\\etc\\passwd"};
  record_values absolute = kNotes;
  absolute.filenames = {"/etc/passwd"};
  // MakeVersionFilename writes upper-case digits, so 10 would be 0000000A; the same number in
  // lower case is not accepted as another spelling.
  record_values lower = kNotes;
  lower.filenames = {"00\\00\\0000000a"};
  record_values nameless = kNotes;
  nameless.name = "";
  record_values folderless = kNotes;
  folderless.folders = {};
  // Entries out of byte-wise order.
  bytes unordered = collection_file({kNotes});
  {
    // The composer has no way to put a different share list into a record, so the known bytes of
    // the good list are found in the finished file and replaced.
    const bytes in_order = share_list_of("user01");
    const bytes swapped = composer()
                              .header(6, 2)
                              .int32(0)
                              .objects(5, 2,
                                       {composer().text("user02").int32(1).get(),
                                        composer().text("user01").int32(0xFFF).get()})
                              .get();
    const auto at =
        std::search(unordered.begin(), unordered.end(), in_order.begin(), in_order.end());
    ASSERT_NE(at, unordered.end());
    // Erasing and inserting invalidate iterators into the vector, so the place is kept as an
    // offset and the iterators are formed anew for each step.
    const size_t offset = static_cast<size_t>(at - unordered.begin());
    unordered.erase(unordered.begin() + offset, unordered.begin() + offset + in_order.size());
    unordered.insert(unordered.begin() + offset, swapped.begin(), swapped.end());
    // The five leading bytes are the old envelope. They are cut off and a new envelope is made for
    // the changed body; without that the load would end at the checksum and never reach the share
    // list.
    unordered = envelope(bytes(unordered.begin() + 5, unordered.end()));
  }
  bytes checksum = collection_file({kNotes});
  // Here the envelope is left as it was, so the flipped bit no longer agrees with the stored
  // checksum.
  checksum[20] ^= 0x01;
  // The tag is that of a record, 0x10015, where a collection, 0x10016, belongs. The envelope is
  // made for these bytes, so the checksum holds and the tag check is what refuses them.
  const bytes wrong_tag = envelope(composer().header(0x10015, 2).varint(0).get());
  const struct {
    const char* shape;
    bytes file;
    const char* logged;
  } rows[] = {
      {"unequal version lists", collection_file({kNotes, unequal}),
       "version lists of unequal length"},
      {"a name climbing out of the folder", collection_file({traversal}),
       "invalid version file name"},
      {"an absolute name", collection_file({absolute}), "invalid version file name"},
      {"lower-case hex", collection_file({lower}), "invalid version file name"},
      {"a header without a name", collection_file({nameless}), "document without a name"},
      {"a header without folders", collection_file({folderless}), "document without folders"},
      {"a share list out of order", unordered, "invalid share list"},
      {"a byte changed after the fifth", checksum, "invalid checksum"},
      {"another class", wrong_tag, "invalid class tag"},
      {"an empty file", {}, "buffer underflow"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shape);
    platform::testing::FakeFileSystem files;
    ASSERT_TRUE(files.CreateDirectory(kFolder));
    files.SetContents(kFile, row.file);
    log_capture log;
    // The output starts out holding an object, so the null expected below proves that a failed
    // load clears it instead of leaving the caller with an earlier collection.
    std::unique_ptr<VaulderInterOfficeDocuments> loaded =
        std::make_unique<VaulderInterOfficeDocuments>();
    EXPECT_FALSE(VaulderInterOfficeDocuments::LoadFromFile(kFolder, loaded, files));
    EXPECT_EQ(loaded, nullptr);
    EXPECT_TRUE(log_capture::contains(row.logged)) << log_capture::all();
  }
  // Neither the folder nor the file exists in this file system, so the load must end at opening,
  // with the system's error text in the log line.
  platform::testing::FakeFileSystem files;
  log_capture log;
  std::unique_ptr<VaulderInterOfficeDocuments> loaded;
  EXPECT_FALSE(VaulderInterOfficeDocuments::LoadFromFile(kFolder, loaded, files));
  EXPECT_TRUE(log_capture::contains(
      "VaulderInterOfficeDocuments::LoadFromFile: open file failed - No such file or directory"));
}

TEST(InterOfficeDocumentsTest, AFileOfTwoGigabytesOrMoreIsRefusedBeforeItIsRead) {
  platform::testing::TempDir folder;
  // 0x7FFFFFFF is 2147483647, the largest signed 32-bit value and the smallest size tried here.
  // 0x100000010 would become 16 if cut to 32 bits, so it passes only if the size is compared in 64
  // bits. This test uses a real temporary folder, and the file has to exist before resize_file can
  // stretch it.
  for (const uint64_t size : {uint64_t{0x7FFFFFFF}, uint64_t{0x100000010}}) {
    { std::ofstream create(folder / "documents.dat", std::ios::binary); }
    // Sparse: nothing of it is on the disk.
    std::filesystem::resize_file(folder / "documents.dat", size);
    log_capture log;
    std::unique_ptr<VaulderInterOfficeDocuments> loaded;
    EXPECT_FALSE(VaulderInterOfficeDocuments::LoadFromFile(folder.path().string(), loaded));
    EXPECT_EQ(loaded, nullptr);
    EXPECT_TRUE(
        log_capture::contains("VaulderInterOfficeDocuments::LoadFromFile: file too large - " +
                              std::to_string(size) + " bytes"));
  }
}

TEST(InterOfficeDocumentsTest, AFailedRewriteLeavesTheCollectionAsItWas) {
  // The old file holds another record than the collection being stored, so old and new contents
  // cannot be mistaken for each other.
  const bytes old_file = collection_file({kNotes});
  const struct {
    const char* fault;
    std::function<void(platform::testing::FakeFileSystem&)> arm;
    const char* logged;
  } rows[] = {
      {"write", [](auto& f) { f.FailWrite(1, 10, ENOSPC); }, "write file failed - No space"},
      {"sync", [](auto& f) { f.FailSync(1); }, "sync file failed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    platform::testing::FakeFileSystem files;
    ASSERT_TRUE(files.CreateDirectory(kFolder));
    files.SetContents(kFile, old_file);
    // The fault is armed once the old file is in place, so it strikes the rewrite.
    row.arm(files);
    VaulderInterOfficeDocuments collection;
    collection.Add(make_record(kBudget));
    log_capture log;
    EXPECT_FALSE(collection.StoreToFile(kFolder, files));
    EXPECT_TRUE(log_capture::contains(row.logged)) << log_capture::all();
    EXPECT_EQ(files.Contents(kFile), old_file);
    // A failed rewrite also has to remove its temporary file, not just leave the target alone.
    EXPECT_EQ(files.Stat("/copy/documents.dat.tmp"), platform::PathState::kMissing);
  }
}

TEST(InterOfficeDocumentsTest, AStoredCollectionSurvivesAPowerCutWhole) {
  // A power cut before each write and sync of the rewrite leaves the old file or the new
  // one, never a part; after the last step the new one.
  const bytes old_file = collection_file({kNotes});
  const bytes new_file = collection_file({kBudget});
  // Each round starts with a new file system and moves the cut one step later. The loop has no end
  // condition of its own; it stops when the cut lies beyond the last step.
  for (uint64_t cut = 1;; ++cut) {
    SCOPED_TRACE(cut);
    platform::testing::FakeFileSystem files;
    ASSERT_TRUE(files.CreateDirectory(kFolder));
    files.SetContents(kFile, old_file);
    files.CutPowerAt(cut);
    VaulderInterOfficeDocuments collection;
    collection.Add(make_record(kBudget));
    // The store succeeds even with a cut set: the fake lets the calls run on and keeps the state
    // at the cut as an image to look at afterwards.
    ASSERT_TRUE(collection.StoreToFile(kFolder, files));
    if (!files.PowerCutImage().has_value()) {
      EXPECT_EQ(files.DurableImage().files.at(kFile), new_file);
      // Cuts 1, 2 and 3 must each have produced an image, so the loop can end at 4 at the
      // earliest. Ending sooner would mean that one of the three steps was not made.
      EXPECT_GE(cut, 4u);  // the write, the file's sync and the folder's sync were cut
      break;
    }
    // The file must be present in every image: at() throws if the name is gone, so a moment
    // without any file fails the test too.
    const bytes left = files.PowerCutImage()->files.at(kFile);
    EXPECT_TRUE(left == old_file || left == new_file);
    // Bounds the loop in case every cut keeps producing an image.
    ASSERT_LT(cut, 10u);
  }
}

// An empty folder gives the bare file name, with no separator in front that would turn it into a
// path from the root. The store and the load then use the two spellings on one file.
TEST(InterOfficeDocumentsTest, AFolderWithOrWithoutItsTrailingSeparatorNamesTheSameFile) {
  EXPECT_EQ(VaulderInterOfficeDocuments::GetFilePath("/copy/"), kFile);
  EXPECT_EQ(VaulderInterOfficeDocuments::GetFilePath("/copy"), kFile);
  EXPECT_EQ(VaulderInterOfficeDocuments::GetFilePath(""), "documents.dat");
  platform::testing::FakeFileSystem files;
  ASSERT_TRUE(files.CreateDirectory(kFolder));
  VaulderInterOfficeDocuments collection;
  collection.Add(make_record(kNotes));
  ASSERT_TRUE(collection.StoreToFile("/copy/", files));
  std::unique_ptr<VaulderInterOfficeDocuments> loaded;
  ASSERT_TRUE(VaulderInterOfficeDocuments::LoadFromFile(kFolder, loaded, files));
  EXPECT_EQ(loaded->GetCount(), 1);
}

TEST(InterOfficeDocumentsTest, TakenObjectsLeaveTheirPlacesEmpty) {
  auto record = make_record(kBudget);
  std::unique_ptr<VaulderDocumentVersionMetadata> first = record->TakeDocumentVersion(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetLeadingString(), "first");
  // Taking a version empties its place but does not close the gap, so the count stays 2 and index
  // 1 still means the second version.
  EXPECT_EQ(record->GetDocumentVersionCount(), 2);
  // An index past the end throws here, whereas taking the same version twice or asking for the
  // file name of version 2 stops the program, as the next test shows.
  EXPECT_THROW(record->TakeDocumentVersion(2), std::invalid_argument);
  EXPECT_EQ(record->TakeDocument()->GetLeadingString(), "Budget.xls");
  EXPECT_NE(record->TakeDocumentMetadata(), nullptr);
  EXPECT_NE(record->TakeDocumentPrivateData(), nullptr);
}

// The suite name ends in DeathTest because GoogleTest runs such suites ahead of the others, before
// other tests may have started threads.
TEST(InterOfficeDocumentsDeathTest, BrokenInvariantsOfTheSenderStop) {
  auto record = make_record(kBudget);
  // The first take is allowed and its result is dropped at once; only the second take of the same
  // version is fatal.
  static_cast<void>(record->TakeDocumentVersion(0));
  EXPECT_VAULDER_FATAL(record->TakeDocumentVersion(0), "TakeDocumentVersion");
  // make_record has already set the header, and a set field cannot be replaced, not even by an
  // empty document.
  EXPECT_VAULDER_FATAL(record->SetDocument(std::make_unique<VaulderDocument>()),
                       "field already set");
  EXPECT_VAULDER_FATAL(record->GetDocumentVersionFilename(2), "index outside the versions");
  VaulderInterOfficeDocuments collection;
  EXPECT_VAULDER_FATAL(collection.Get(0), "index outside the records");
  // A record whose private data was taken cannot be stored.
  auto taken = make_record(kNotes);
  static_cast<void>(taken->TakeDocumentPrivateData());
  EXPECT_VAULDER_FATAL(taken->GetDocumentPrivateData(), "empty field");
  // Add accepts the incomplete record; the empty field is noticed only when the store serializes
  // it.
  collection.Add(std::move(taken));
  platform::testing::FakeFileSystem files;
  EXPECT_VAULDER_FATAL(static_cast<void>(collection.StoreToFile("/", files)),
                       "vaulder_serializer::bufferize");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
