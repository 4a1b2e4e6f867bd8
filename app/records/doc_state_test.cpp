// The document list state: its stored form against bytes composed from its layout (an entry
// in every table, the cached part, indexes of -1), round trips, damaged stored states that
// lose only the damaged entry (logged), the folder-independent file names, the storing rule
// and the table operations' edge cases; the work-file change check over the real checksum.
#include "app/records/doc_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "app/records/inter_office_documents.h"
#include "app/records/testing/document_bytes.h"
#include "platform/testing/temp_dir.h"
#include "security_tools/checksum/file_checksum.h"
#include "testing/support/log_capture.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

using strings = std::vector<std::string>;
using vaulder::test_support::log_capture;

// Checks CDocState from the outside, through its public calls, with a session that counts stores
// in place of the real one. The byte helpers compose a stored state by hand, and tests compare it
// with what the class writes or feed it, whole or damaged, to the reader. The remaining tests
// watch the store count and the returned values after table operations. The work-file test uses
// real files in a temporary folder and a checker that computes real checksums without a dialog.
constexpr char kRoot[] = "/data/u - o/";
constexpr char kTemp[] = "/data/u - o/temp/";
constexpr char kWork[] = "/data/u - o/work/";
constexpr char kCopy[] = "/data/u - o/copy/";

// Stands in for the session: it supplies the folders that file names are translated against and
// counts each store that gets through. The public members let a test move a folder or change the
// key answer between two calls.
class RecordingSession final : public DocStateSession {
 public:
  std::string GetUserRootFolder() override { return root; }
  std::string GetTempFolder() override { return temp; }
  std::string GetWorkingFolder() override { return work; }
  std::string GetCopyFolder() override { return copy; }
  bool CurrentUserHasNullKey(bool& out) override {
    out = null_key;
    // The answer and the success of asking are separate, so a test can make the question itself
    // fail.
    return question_works;
  }
  bool StoreDocumentState(CDocState& state) override {
    ++stores;
    last = written(state);
    return true;
  }
  std::string root = kRoot, temp = kTemp, work = kWork, copy = kCopy;
  bool null_key = false;
  bool question_works = true;
  int stores = 0;
  bytes last;
};

bytes empty_iterator_object() {
  // The compressed data starts after four bytes that stay zero, which leaves 124 - 4 = 120 bytes
  // of room for it.
  bytes block(124, 0);
  uLongf size = 120;
  // zlib takes size as the room available and overwrites it with the length used. The block is not
  // cut to that length, so its unused tail stays zero and all 124 bytes are part of the expected
  // form.
  EXPECT_EQ(compress(block.data() + 4, &size, Z_NULL, 0), Z_OK);
  return composer()
      .header(0x10011, 3)
      .int32(-1)
      .boolean(false)
      .text("")
      .int64(-1)
      .text("")
      .text("")
      .varint(0)
      .int32(-1)
      .varint(124)
      .raw(block)
      .get();
}

std::unique_ptr<CreateWizParams> sample_parameters() {
  // Values differ from the defaults where possible, so a member lost or swapped in storage shows
  // up in the byte comparison.
  auto p = std::make_unique<CreateWizParams>();
  p->name = "n";
  p->folder_path = {"Users"};
  p->status = "Draft";
  p->description = "desc";
  p->version_description = "v1";
  p->request_read_receipt = true;
  p->users_timestamp = 77;
  p->keep_locked = true;
  p->secure_delete = true;
  p->email_notification = true;  // not stored
  return p;
}

// The stored form of sample_parameters(), without an object header in front. A file iterator and a
// copy job both embed it, so a change of this layout affects the expected bytes in two places.
bytes sample_parameter_members() {
  return composer()
      .text("n")
      .texts({"Users"})
      .text("Draft")
      .text("desc")
      .text("v1")
      .boolean(true)
      .header(6, 2)
      .int32(0)
      .varint(0)
      .int64(77)
      .boolean(true)
      .boolean(false)
      .boolean(true)
      .get();
}

// One entry in every table, the cached part present, a copy job not yet started.
void fill_sample(CDocState& state) {
  // The path lies in the working folder, so the entry must come out with the folder's token in
  // place of the real folder.
  state.SetWorkInfo(7, 3, true, std::string(kWork) + "Users/a.doc", {0, 5, 0x1234});
  // The upload refers to file iterator 1 before it exists. The upload table does not check the
  // reference, and the next call confirms that 1 is the id handed out.
  state.SetUploadInfo(9, 4, std::string(kTemp) + "up.doc", true, true, false, 1, 0, 0);
  EXPECT_EQ(state.AddFileIteratorInfo(std::make_unique<VaulderFileIterator>(), sample_parameters()),
            1u);
  EXPECT_EQ(state.AddDownloadIteratorInfo({11, 12}), 1u);
  auto cache = std::make_unique<CDocState::CachedFilters>();
  cache->session_identity[0] = 5;
  cache->session_identity[1] = 6;
  cache->folder_paths = {{"Users", "x"}};
  cache->folder_path_ids = {1100};
  cache->filters = {{101, {7}}};
  state.SetCachedFilters(std::move(cache));
  state.GetCachedCommandMasks().ids = {7};
  state.GetCachedCommandMasks().masks = {0x3F};
  // Marks the cache as valid, the state in which the cached part is written. The cache calls and
  // SetCurrentFilter cause no store of their own.
  state.SetCachedFiltersValid(true);
  EXPECT_EQ(state.AddCopyJob("/copy/job", std::make_unique<VaulderInterOfficeDocuments>(),
                             sample_parameters()),
            1u);
  state.SetCurrentFilter(105);
}

// The full stored state of fill_sample(), in table order. The flag selects between the form with
// the cached part and the one written once the cache is no longer valid.
bytes sample_bytes(bool cached_part) {
  composer c;
  c.header(0x10006, 6);
  c.varint(1).int64(7).int32(3).text("$*work*$\\Users/a.doc");
  // The five flags are keep_locked, secure_delete, spare_option, upload_active and locked. The
  // locked work entry therefore has only the last one set, while the active upload below has true,
  // true, false, true, false.
  c.boolean(false).boolean(false).boolean(false).boolean(false).boolean(true);
  c.varint(3).varint(0).varint(5).varint(0x1234).int64(0).int64(0).int64(0);
  c.varint(1).int64(9).int32(4).text("$*temp*$\\up.doc");
  c.boolean(true).boolean(true).boolean(false).boolean(true).boolean(false);
  c.varint(0).int64(1).int64(0).int64(0);
  c.int64(1);
  c.varint(1).int64(1).raw(empty_iterator_object()).raw(sample_parameter_members());
  c.int64(1);
  c.varint(1).int64(1).varint(2).int64(11).int64(12);
  // The flag is written in both forms; a reader needs it to know whether the cached part follows.
  c.boolean(cached_part);
  if (cached_part) {
    c.int64(5).int64(6);
    c.varint(1).texts({"Users", "x"});
    c.varint(1).varint(1100);
    c.varint(1).varint(101).varint(1).int64(7);
    c.varint(1).int64(7).varint(1).int64(0x3F);
  }
  // The copy folder is stored as given, without a folder token. The indexes of -1 and the document
  // id 0 are those of a job that has not started, and the master object has no bytes here.
  c.varint(1).int64(1).text("/copy/job").int32(-1).int32(-1).int64(0);
  c.raw(sample_parameter_members());
  c.int32(105);
  return envelope(c.get());
}

// Compares whole byte strings, so a change in member order, width or count fails even if reading
// back would still work.
TEST(DocStateTest, StoredFormMatchesComposedBytes) {
  RecordingSession session;
  CDocState state;
  state.SetSessionInfo(&session);
  fill_sample(state);
  EXPECT_EQ(written(state), sample_bytes(true));
  // Every table change stored once: work, upload, iterator, download, copy job.
  EXPECT_EQ(session.stores, 5);
}

TEST(DocStateTest, ReadBackKeepsEveryTableAndDropsTheCacheAtTheNextStore) {
  RecordingSession session;
  std::unique_ptr<CDocState> back = read<CDocState>(sample_bytes(true));
  ASSERT_NE(back, nullptr);
  // The session comes before any file name is asked for, because turning a token back into a path
  // needs its folders.
  back->SetSessionInfo(&session);
  std::string file;
  int32_t version = 0;
  bool locked = false;
  ASSERT_TRUE(back->GetWorkInfo(7, file, version, locked));
  EXPECT_EQ(file, std::string(kWork) + "Users/a.doc");
  EXPECT_EQ(version, 3);
  EXPECT_TRUE(locked);
  EXPECT_EQ(back->GetWorkChecksum(7), (std::vector<uint32_t>{0, 5, 0x1234}));
  double progress = 0;
  EXPECT_TRUE(back->GetUploadProgress(9, progress));
  // Upload progress is not part of the stored form, so an entry read back starts at -1.0.
  EXPECT_EQ(progress, -1.0);
  bool keep = false, secure = false, spare = true, active = false;
  uint64_t iterator_id = 0, backup_id = 9, copy_id = 9;
  ASSERT_TRUE(back->GetUploadInfo(9, version, file, keep, secure, spare, active, iterator_id,
                                  backup_id, copy_id));
  EXPECT_EQ(file, std::string(kTemp) + "up.doc");
  EXPECT_TRUE(keep && secure && active);
  EXPECT_FALSE(spare);
  EXPECT_EQ(iterator_id, 1u);
  VaulderFileIterator* iterator = nullptr;
  CreateWizParams* parameters = nullptr;
  back->GetFileIteratorInfo(1, iterator, parameters);
  EXPECT_EQ(parameters->status, "Draft");
  EXPECT_FALSE(parameters->email_notification);
  EXPECT_EQ(back->GetDownloadIteratorInfo(1), (std::vector<uint64_t>{11, 12}));
  std::string folder;
  VaulderInterOfficeDocuments* master = nullptr;
  int32_t document_index = 0, version_index = 0;
  uint64_t document_id = 1;
  back->GetCopyJobInfo(1, folder, master, parameters, document_index, version_index, document_id);
  EXPECT_EQ(folder, "/copy/job");
  // Only the copy folder is stored; the master object has to be loaded from it in a separate step.
  EXPECT_EQ(master, nullptr);
  EXPECT_EQ(document_index, -1);
  EXPECT_EQ(version_index, -1);
  EXPECT_EQ(back->GetCurrentFilter(), 105);
  EXPECT_TRUE(back->HasReadCachedPart());
  // The cached part was read and can be looked at, yet it does not count as valid until someone
  // declares it so. That is why the write below leaves it out.
  EXPECT_FALSE(back->IsCachedFiltersValid());
  EXPECT_EQ(back->GetCachedFilters().session_identity[1], 6u);
  EXPECT_EQ(back->GetCachedCommandMasks().masks, (std::vector<uint64_t>{0x3F}));
  // Stored again without a disconnect: no cached part.
  EXPECT_EQ(written(*back), sample_bytes(false));
}

// The damage one other member or a torn write can leave: each costs only its own entry.
TEST(DocStateTest, DamagedEntriesAreDroppedWithLogLines) {
  // A minimal entry with a plain path and no checksum, so that the id is the only thing that can
  // be wrong with it.
  const auto entry = [](composer& c, uint64_t id) {
    c.int64(id).int32(1).text("/x").boolean(false).boolean(false).boolean(false);
    c.boolean(false).boolean(false).varint(0).int64(0).int64(0).int64(0);
  };
  composer c;
  c.header(0x10006, 6);
  // Three work entries are announced: id 0 is dropped, the first 4 is kept and the second 4 is
  // dropped as repeated, which leaves one.
  c.varint(3);
  entry(c, 0);
  entry(c, 4);
  entry(c, 4);
  c.varint(0).int64(0);
  c.varint(2).int64(0).raw(empty_iterator_object()).raw(sample_parameter_members());
  // An iterator whose block is one byte short of its N's size.
  bytes short_iterator = empty_iterator_object();
  short_iterator.pop_back();
  // The block is the last part of the object, so its length byte stands just before it. After
  // pop_back that index is the new size minus 124. Setting it to 123 keeps the object readable to
  // its end, so the damage stays inside the block and the tables behind it are still found.
  short_iterator[short_iterator.size() - 124] = 123;  // the block's length varint
  c.int64(2).raw(short_iterator).raw(sample_parameter_members());
  // Two download iterators share id 3. The first stays, although its document list is empty, and
  // the second is dropped.
  c.int64(0).varint(2).int64(3).varint(0).int64(3).varint(0);
  // A cached part with two paths and one id.
  c.boolean(true).int64(1).int64(1).varint(2).texts({"a"}).texts({"b"}).varint(1).varint(1100);
  c.varint(0).varint(0).varint(0);
  // Placed after all the other damage: its log line also proves that the reader was still in step
  // when it got here.
  c.varint(1).int64(0).text("/c").int32(-1).int32(-1).int64(0).raw(sample_parameter_members());
  c.int32(101);

  // The capture must exist before the read, since the lines are written while the state is being
  // read.
  log_capture log;
  std::unique_ptr<CDocState> back = read<CDocState>(envelope(c.get()));
  ASSERT_NE(back, nullptr) << log_capture::all();
  EXPECT_EQ(back->WorkEntries().size(), 1u);
  EXPECT_TRUE(back->HasWork(4));
  std::vector<uint64_t> ids;
  back->GetFileIteratorIDs(ids);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(back->DownloadIterators().size(), 1u);
  back->GetCopyJobIDs(ids);
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(back->HasReadCachedPart());
  // A refused cached part leaves empty filters behind, not the half that was read before the
  // counts disagreed.
  EXPECT_TRUE(back->GetCachedFilters().folder_paths.empty());
  for (const char* line : {"CDocState::bufferize: work entry 0 dropped (id 0)",
                           "CDocState::bufferize: work entry 4 dropped (repeated id)",
                           "CDocState::bufferize: file iterator 0 dropped (id 0)",
                           "CDocState::bufferize: file iterator 2 dropped (damaged file list)",
                           "CDocState::bufferize: download iterator 3 dropped (repeated id)",
                           "CDocState::bufferize: cached filters ignored (counts disagree)",
                           "CDocState::bufferize: copy job 0 dropped (id 0)"}) {
    EXPECT_TRUE(log_capture::wait_for(line)) << line << "\n" << log_capture::all();
  }
}

TEST(DocStateTest, FileNamesAreStoredRelativeToTheSessionFolders) {
  RecordingSession session;
  // A path in the nested folder matches both folders. The case with temp/b.doc expects the temp
  // token, so the inner folder must win over the outer one.
  session.temp = std::string(kWork) + "temp/";  // the temp folder nested in the working folder
  CDocState state;
  state.SetSessionInfo(&session);
  const struct {
    std::string path;
    std::string stored;
  } cases[] = {
      {std::string(kWork) + "a.doc", "$*work*$\\a.doc"},
      {kWork, kWork},  // the folder itself is not inside it
      {std::string(kWork) + "temp/b.doc", "$*temp*$\\b.doc"},
      // Linux names are case-sensitive: another spelling is another folder.
      {"/DATA/u - o/work/a.doc", "/DATA/u - o/work/a.doc"},
      {"/elsewhere/c.doc", "/elsewhere/c.doc"},
  };
  for (const auto& c : cases) EXPECT_EQ(state.TranslatePath(c.path), c.stored) << c.path;
  EXPECT_TRUE(state.IsInWorkFolder(std::string(kWork) + "x"));
  EXPECT_FALSE(state.IsInWorkFolder(kWork));

  const struct {
    std::string stored;
    std::string handed_out;
  } back[] = {
      {"$*work*$\\a.doc", std::string(kWork) + "a.doc"},
      {"$*WORK*$\\a.doc", std::string(kWork) + "a.doc"},
      {"$*temp*$\\b.doc", session.temp + "b.doc"},
      {"$*work*$\\", "$*work*$\\"},
      {"/elsewhere/c.doc", "/elsewhere/c.doc"},
  };
  for (const auto& c : back) {
    std::string path = c.stored;
    const bool untranslated = state.UntranslatePath(path);
    // The return value must say whether the path was replaced, so it is compared with whether the
    // expected text differs from the stored one.
    EXPECT_EQ(untranslated, c.handed_out != c.stored) << c.stored;
    EXPECT_EQ(path, c.handed_out) << c.stored;
  }

  // A moved data directory: the same stored name is found under the new folders.
  state.SetWorkInfo(1, 1, false, std::string(kWork) + "Users/d.doc", {});
  RecordingSession moved;
  moved.root = "/new/u - o/";
  moved.work = "/new/u - o/work/";
  // Only the session changes; the entry is not touched. It holds the token form, so the same entry
  // now leads to the new folder.
  state.SetSessionInfo(&moved);
  std::string file;
  ASSERT_TRUE(state.GetWorkFilename(1, file));
  EXPECT_EQ(file, "/new/u - o/work/Users/d.doc");
}

TEST(DocStateTest, StoresFollowTheKeyAndTheSuspension) {
  RecordingSession session;
  CDocState state;
  state.SetSessionInfo(&session);
  state.SuspendStores();
  // Five changes under suspension leave only a pending mark, which ResumeStores turns into a
  // single store.
  for (uint64_t id = 1; id <= 5; ++id) state.SetWorkInfo(id, 1, false, "/f", {});
  EXPECT_EQ(session.stores, 0);
  EXPECT_TRUE(state.IsStorePending());
  state.ResumeStores();
  EXPECT_EQ(session.stores, 1);
  EXPECT_FALSE(state.IsStorePending());

  state.RemoveWorks({1, 2, 3});
  EXPECT_EQ(session.stores, 2);  // once for the three
  state.SuspendStores();
  // RemoveWorks suspends and restores on its own. Here it must not end the outer suspension, so
  // the store happens only at the caller's ResumeStores.
  state.RemoveWorks({4});
  EXPECT_TRUE(state.IsStorePending());  // the caller's suspension holds
  state.ResumeStores();
  EXPECT_EQ(session.stores, 3);

  // A null key and a failed key question both prevent the store. Nothing is left pending either,
  // so these changes are not stored later by themselves.
  session.null_key = true;
  state.SetWorkInfo(8, 1, false, "/f", {});
  session.null_key = false;
  session.question_works = false;
  state.SetWorkInfo(9, 1, false, "/f", {});
  EXPECT_EQ(session.stores, 3);
  EXPECT_FALSE(state.IsStorePending());
}

TEST(DocStateTest, TableOperationEdgeCases) {
  RecordingSession session;
  CDocState state;
  state.SetSessionInfo(&session);
  // Iterator and download ids restart at 1 once their table is empty; copy jobs continue.
  EXPECT_EQ(state.AddFileIteratorInfo(std::make_unique<VaulderFileIterator>(), nullptr), 1u);
  EXPECT_EQ(state.AddFileIteratorInfo(std::make_unique<VaulderFileIterator>(), nullptr), 2u);
  // Removing 1 while 2 is still there must not restart the numbering, so the next id is 3.
  state.RemoveFileIteratorInfo(1);
  EXPECT_EQ(state.AddFileIteratorInfo(std::make_unique<VaulderFileIterator>(), nullptr), 3u);
  state.RemoveFileIteratorInfo(2);
  state.RemoveFileIteratorInfo(3);
  EXPECT_EQ(state.AddFileIteratorInfo(std::make_unique<VaulderFileIterator>(), nullptr), 1u);
  EXPECT_EQ(state.AddDownloadIteratorInfo({1}), 1u);
  EXPECT_EQ(state.AddDownloadIteratorInfo({2}), 2u);
  state.RemoveDownloadIteratorInfo(1);
  state.RemoveDownloadIteratorInfo(2);
  EXPECT_EQ(state.AddDownloadIteratorInfo({3}), 1u);
  // Builds a fresh master and parameters each time, because AddCopyJob takes ownership and refuses
  // null for both.
  auto job = [&state] {
    return state.AddCopyJob("/c", std::make_unique<VaulderInterOfficeDocuments>(),
                            std::make_unique<CreateWizParams>());
  };
  EXPECT_EQ(job(), 1u);
  EXPECT_EQ(job(), 2u);
  // Job 2 is still the largest id, so the next job gets 3 and the gap at 1 is not filled.
  state.RemoveCopyJob(1);
  EXPECT_EQ(job(), 3u);

  state.SetWorkInfo(5, 2, false, "/w", {});
  const int stores = session.stores;
  // The same version again must not count as a change; the different one after it must add exactly
  // one store.
  state.SetWorkVersionID(5, 2);
  EXPECT_EQ(session.stores, stores);
  state.SetWorkVersionID(5, 3);
  EXPECT_EQ(session.stores, stores + 1);

  state.SetUploadInfo(6, 1, "/u", false, false, false, 0, 0, 0);
  state.SetUploadActive(6, false);
  // A second SetUploadInfo for the same id replaces the details and turns the inactive upload
  // active again.
  state.SetUploadInfo(6, 2, "/v", true, false, false, 0, 0, 0);
  int32_t version = 0;
  std::string file;
  bool keep = false, secure = false, spare = false, active = false;
  uint64_t a = 0, b = 0, c = 0;
  ASSERT_TRUE(state.GetUploadInfo(6, version, file, keep, secure, spare, active, a, b, c));
  EXPECT_EQ(version, 2);
  EXPECT_EQ(file, "/v");
  EXPECT_TRUE(active);

  state.AddDownloadIteratorInfo({20, 21});
  EXPECT_TRUE(state.IsDownloading(21, false));
  EXPECT_FALSE(state.IsDownloading(21, true));
  EXPECT_TRUE(state.IsDownloading(20, true));

  const int before = session.stores;
  // Unknown ids are allowed here and, with nothing erased, cause no store.
  state.RemoveFromAllStates({100, 101});
  EXPECT_EQ(session.stores, before);
  // Id 5 is only a work entry and id 6 only an upload. Both go in one call with one store, which
  // also shows that the first erase does not keep the second from running.
  state.RemoveFromAllStates({5, 6});
  EXPECT_EQ(session.stores, before + 1);
  EXPECT_FALSE(state.HasWork(5));
  EXPECT_FALSE(state.HasUpload(6));
  double progress = 0;
  EXPECT_FALSE(state.GetUploadProgress(6, progress));
  EXPECT_EQ(progress, -1.0);
}

TEST(DocStateDeathTest, MissingIdsAreBrokenInvariants) {
  // No session is set: each of these calls must stop at the missing id before it gets as far as
  // storing.
  CDocState state;
  EXPECT_VAULDER_FATAL(state.SetWorkLocked(1, true), "CDocState::SetWorkLocked");
  EXPECT_VAULDER_FATAL(state.RemoveUpload(1), "CDocState::RemoveUpload");
  EXPECT_VAULDER_FATAL(state.GetDownloadIteratorInfo(1), "CDocState::GetDownloadIteratorInfo");
}

// The checksum dialog's work without the dialog: the real file checksum, in order.
class ChecksumChecker final : public WorkFileChecker {
 public:
  void Run(WorkFileCheck& check) override {
    ++runs;
    check.succeeded = true;
    for (size_t i = 0; i < check.ids.size(); ++i) {
      // Works on a copy, so the checksum in the table can change only through the code under test.
      std::vector<uint32_t> stored = *check.checksums[i];
      bool changed = false;
      if (!vaulder::file_checksum(check.files[i], &stored, true, nullptr, nullptr, &changed)) {
        check.succeeded = false;
      }
      check.changed.push_back(changed);
      // Repeats the changed answer, so the test can see that both lists are put back at the right
      // positions.
      check.delta_candidates.push_back(changed);
    }
  }
  int runs = 0;
};

std::vector<uint32_t> checksum_of(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<uint32_t> list;
  bool changed = false;
  // With false the call fills the empty list from the file; the checker passes true to compare
  // against a stored list.
  EXPECT_TRUE(vaulder::file_checksum(fd, &list, false, nullptr, nullptr, &changed));
  ::close(fd);
  return list;
}

TEST(DocStateTest, WorkFileChangeCheck) {
  platform::testing::TempDir dir;
  RecordingSession session;
  // Joining with an empty name adds the trailing slash that the session's folders carry.
  session.work = (dir.path() / "").string();
  CDocState state;
  state.SetSessionInfo(&session);
  const std::string same = (dir / "same.doc").string();
  const std::string edited = (dir / "edited.doc").string();
  const std::string gone = (dir / "gone.doc").string();
  // Each stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the checksums are taken.
  for (const std::string& path : {same, edited, gone}) std::ofstream(path) << "original";
  state.SetWorkInfo(1, 1, true, same, checksum_of(same));
  state.SetWorkInfo(2, 1, true, edited, checksum_of(edited));
  state.SetWorkInfo(3, 1, true, gone, checksum_of(gone));
  std::ofstream(edited) << "changed by the editor";
  std::filesystem::remove(gone);

  ChecksumChecker checker;
  std::vector<bool> changed;
  std::vector<bool> delta;
  // Starts as true to show that the check resets it even when the checker never runs.
  bool cancelled = true;
  // An id without an entry shows nothing.
  state.IsWorkFilesChanged({99}, checker, changed, cancelled, &delta);
  EXPECT_EQ(checker.runs, 0);
  EXPECT_EQ(changed, std::vector<bool>{false});
  EXPECT_FALSE(cancelled);

  log_capture log;
  const int stores = session.stores;
  // Files 1 and 2 reach the checker and their answers go to positions 0 and 2. Id 99 stays false
  // for lack of an entry, and 3 stays true because its file can't be opened.
  state.IsWorkFilesChanged({1, 99, 2, 3}, checker, changed, cancelled, &delta);
  EXPECT_EQ(changed, (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(delta, (std::vector<bool>{false, false, true, true}));
  EXPECT_TRUE(log_capture::wait_for("CDocState::IsWorkFilesChanged: open file failed"));
  EXPECT_TRUE(state.GetWorkChecksum(2).empty());
  EXPECT_FALSE(state.GetWorkChecksum(3).empty());  // not read: kept
  // Only the checksum of 2 was emptied, so the whole check costs one store.
  EXPECT_EQ(session.stores, stores + 1);

  // Found changed once: changed again, though the file now holds its original bytes.
  std::ofstream(edited) << "original";
  // The emptied checksum decides, not the content. File 1, whose checksum was kept, is still found
  // unchanged by the same checker.
  EXPECT_TRUE(state.IsWorkFileChanged(2, checker, cancelled));
  EXPECT_FALSE(state.IsWorkFileChanged(1, checker, cancelled));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
