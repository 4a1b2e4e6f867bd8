// The backup job's file step over real local files, the fake engine's documents and the
// recording backup state: a table of one-file jobs for each failure code (1 mode 000, 2
// missing, 3 a pipe, a file being written and a name no document can have, 4 not locked here,
// 5 not downloaded, 7 without permission bit 0x40: recorded, stored once, the report uploaded),
// a new document (one create action carrying the job), a new version (create-version with the
// current version as delta base and its upload in one group), every file failing in one step,
// an empty job, the upload-finished continuation and an engine that cannot answer.
#include "app/documents/create/backup_file_step.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/backup_state_port.h"
#include "app/documents/create/doc_import.h"
#include "app/documents/doc_interface.h"
#include "app/records/create_wiz_params.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_version_metadata.h"
#include "app/records/file_iterator.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/recording_backup_state.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_doc_import.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

// The expected folder name "Backup Job - Nightly [9]" further down spells this number out, so the
// two must change together.
constexpr uint64_t kJob = 9;

// The file system's checks as an ordinary user sees them (root reads a mode 000 file): the
// calling thread's file-system uid for the object's life.
class AsOrdinaryUser {
 public:
  // Only a root process is switched. Any other user already meets the file system's checks, and
  // the destructor then has nothing to put back.
  AsOrdinaryUser() : switched_(::geteuid() == 0) {
    // On Linux, moving the file-system uid from 0 to another value also drops the capabilities
    // that let root ignore file modes. The effective uid stays 0, which is what allows the
    // destructor to return to 0.
    if (switched_) ::setfsuid(65534);
  }
  ~AsOrdinaryUser() {
    if (switched_) ::setfsuid(0);
  }

 private:
  bool switched_;
};

class BackupFileStepTest : public ::testing::Test {
 public:  // the table rows' setups reach the fixture
  // Builds the whole chain over one temporary folder: the document interface on the fakes, then
  // the import and the backup step on that interface. The interface is started here and stopped in
  // the destructor, while the members it was built from still exist.
  BackupFileStepTest()
      : central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        import_(docs_, central_, actions_, files_, import_engine_, import_engine_, host_),
        step_(docs_, central_, actions_, files_, import_engine_, import_engine_, backup_) {
    central_.root = dir_.path().string() + "/";
    central_.user = "u";
    // Others may enter and list the folder, so that in the mode 000 row the file's own mode
    // decides and not the folder's. They may not write in it.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    // A fatal ASSERT cannot be used in a constructor, so a failed start is reported here and the
    // test body still runs.
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  ~BackupFileStepTest() override { docs_.Stop(); }

  // The name may contain subfolders, as in "job/sub/secret.txt", but they must exist already. The
  // stream is a temporary that closes at the end of its statement, so the content is on disk
  // before the path is returned.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (dir_.path() / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // A running job over `files` (listed as the job's own files, none opened at registration).
  uint64_t StartJob(const std::vector<std::string>& files) {
    // Builds the iterator field by field, so no folder is walked and the files need not exist. The
    // returned id is the only way back to it, because ownership moves into the state object.
    auto iterator = std::make_unique<VaulderFileIterator>();
    iterator->kind = kFileIteratorBackupJob;
    iterator->recursive = true;
    iterator->backup_job_id = static_cast<int64_t>(kJob);
    iterator->backup_job_name = "Nightly";
    iterator->target_path = "Users\\u's backups";
    iterator->files = files;
    // One size per file, in the same order. The zeros are not what a version gets: a test below
    // expects a size of 11 for a file listed here with 0.
    iterator->file_sizes.assign(files.size(), 0);
    const uint64_t id = docs_.GetStateObject().AddFileIteratorInfo(
        std::move(iterator), std::make_unique<CreateWizParams>());
    // The first list of the sources holds the job's folders and the second its own files. With no
    // folders, each file here is opened as the job's own, under the name given.
    backup_.AddJob(kJob, id, BackupSources{{}, files});
    return id;
  }
  // The id must still be registered, since the pointer is used without a check. The reference is
  // good only until RemoveFileIteratorInfo is called for that id.
  VaulderFileIterator& Iterator(uint64_t id) {
    VaulderFileIterator* iterator = nullptr;
    CreateWizParams* parameters = nullptr;
    docs_.GetStateObject().GetFileIteratorInfo(id, iterator, parameters);
    return *iterator;
  }
  // A document standing for file `index` of iterator `id`.
  DocFacts& DocumentFor(uint64_t iterator_id, int32_t index, uint64_t document) {
    // Works out the folders and name that the iterator gives this file, turns them into the unique
    // key and stores the document id under it in the import engine. The facts go into the other
    // fake engine under the same id, so looking up the key leads to these facts.
    std::vector<std::string> folders;
    std::string name;
    Iterator(iterator_id).GetFileVaulderPath(index, folders, name);
    std::vector<std::string> key;
    VaulderDocument::BuildUniqueID(name, folders, key);
    import_engine_.stored[FakeImportEngine::Key(key)] = document;
    DocFacts facts;
    facts.id = document;
    facts.name = name;
    facts.folders = folders;
    facts.locked = true;
    facts.locked_locally = true;
    // All twelve low bits are set, so no permission is missing unless a test clears one.
    facts.permissions = 0xFFF;
    facts.timestamp = 4242;
    // Equal numbers describe a document whose newest version is complete. The tests of an
    // incomplete version raise only the current version to 5 and leave 4 as the last complete one.
    facts.current_version = 4;
    facts.last_complete_version = 4;
    engine_.Put(facts);
    // The reference points at the stored object, so a caller can spoil one fact after the document
    // is in place, for instance by clearing locked_locally.
    return engine_.objects[document];
  }

  // Members are constructed in this order and destroyed in reverse. The interface, the import and
  // the step are built from members above them, so moving one of those below its user would hand
  // out a reference to an object not yet constructed.
  platform::testing::TempDir dir_;
  RecordingDocumentsPort engine_;
  RecordingDocumentsCentral central_;
  SetDocumentFilters filters_;
  RecordingDocumentList list_;
  CDocInterface docs_;
  RecordingDocumentActions actions_;
  RealFileAccess files_;
  FakeImportEngine import_engine_;
  RecordingImportHost host_;
  RecordingBackupState backup_;
  DocImport import_;
  BackupFileStep step_;
};

// Each row makes one file, starts a job over it, optionally gives it a document and runs one step.
// The fixture is shared by the rows, so they use different file names and document ids to keep an
// earlier row's document from being found.
TEST_F(BackupFileStepTest, EachFailureIsRecordedWithItsCodeAndTheRunEnds) {
  struct Row {
    const char* what;
    int32_t code;
    std::function<std::string(BackupFileStepTest&)> file;      // the file's path
    // Runs after the start because DocumentFor needs the iterator's id to work out the file's
    // folders. A null function means the file has no document.
    std::function<void(BackupFileStepTest&, uint64_t)> setup;  // after the job started
    bool ordinary_user = false;
  };
  const std::vector<Row> rows = {
      {"mode 000", kBackupFileLocked,
       [](BackupFileStepTest& t) {
         const std::string path = t.Write("closed.txt", "secret");
         fs::permissions(path, fs::perms::none);
         return path;
       },
       nullptr, true},
      {"missing", kBackupFileNotFound,
       [](BackupFileStepTest& t) { return (t.dir_.path() / "gone.txt").string(); }, nullptr},
      {"missing folder", kBackupFileNotFound,
       [](BackupFileStepTest& t) { return (t.dir_.path() / "nofolder/gone.txt").string(); },
       nullptr},
      {"a pipe", kBackupFileAccessFailed,
       [](BackupFileStepTest& t) {
         const std::string path = (t.dir_.path() / "pipe").string();
         // Nobody opens the other end, so an ordinary blocking open for reading would hang the
         // test here.
         EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
         return path;
       },
       nullptr},
      {"being written", kBackupFileAccessFailed,
       [](BackupFileStepTest& t) {
         const std::string path = t.Write("busy.txt", "half");
         // No real writer is needed: the path is entered in the held set of the file access
         // object. The entry stays for later rows, which use other names.
         t.files_.held.insert(path);
         return path;
       },
       nullptr},
      {"backslash in the name", kBackupFileAccessFailed,
       [](BackupFileStepTest& t) { return t.Write("a\\b.txt", "x"); }, nullptr},
      {"colon in the name", kBackupFileAccessFailed,
       [](BackupFileStepTest& t) { return t.Write("a:b.txt", "x"); }, nullptr},
      {"not locked here", kBackupDocumentNotLocked,
       [](BackupFileStepTest& t) { return t.Write("n.txt", "x"); },
       [](BackupFileStepTest& t, uint64_t it) { t.DocumentFor(it, 0, 50).locked_locally = false; }},
      {"not downloaded", kBackupDocumentNotDownloaded,
       [](BackupFileStepTest& t) { return t.Write("d.txt", "x"); },
       [](BackupFileStepTest& t, uint64_t it) { t.DocumentFor(it, 0, 51).unsynchronized = true; }},
      {"no permission 0x40", kBackupInsufficientPermissions,
       [](BackupFileStepTest& t) { return t.Write("p.txt", "x"); },
       [](BackupFileStepTest& t, uint64_t it) { t.DocumentFor(it, 0, 52).permissions = 0xFBF; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Assigning a fresh value empties the recorded jobs and calls but keeps the same object, the
    // one the step was constructed with.
    backup_ = RecordingBackupState();
    const std::string path = row.file(*this);
    const uint64_t iterator = StartJob({path});
    if (row.setup) row.setup(*this, iterator);
    {
      // The switch must end with this block. The next row writes its file into a folder where only
      // the owner may write, which would fail under the other uid.
      std::unique_ptr<AsOrdinaryUser> ordinary;
      if (row.ordinary_user) ordinary = std::make_unique<AsOrdinaryUser>();
      step_.BackupNextFile(kJob);
    }
    const RecordingBackupState::Job& job = backup_.jobs[kJob];
    // Fatal, because the checks below index the first entry.
    ASSERT_EQ(job.files.size(), 1u);
    EXPECT_EQ(job.files[0].path, path);
    EXPECT_FALSE(job.files[0].succeeded);
    EXPECT_EQ(job.files[0].value, row.code);
    // The whole list is compared, so an extra save, a second upload or a different order fails the
    // row too.
    EXPECT_EQ(backup_.calls,
              (std::vector<std::string>{"failure " + std::to_string(row.code) + " " + path, "save",
                                        "upload -1"}));
    EXPECT_TRUE(actions_.queued.empty());
    // One past the only file: the run has reached its end.
    EXPECT_EQ(Iterator(iterator).current_index, 1);
    // Done last, since Iterator above still needs the id. The next row registers its own iterator.
    docs_.GetStateObject().RemoveFileIteratorInfo(iterator);
  }
}

// The job's folder is listed, then a subfolder of it is swapped for a link to a folder outside
// before the run reads the file listed there: the file fails with code 3 and nothing is queued,
// so nothing outside the folder is read.
TEST_F(BackupFileStepTest, ASubfolderSwappedForALinkAfterTheListingIsNotFollowed) {
  const fs::path folder = dir_.path() / "job";
  fs::create_directories(folder / "sub");
  fs::create_directories(dir_.path() / "outside");
  const std::string listed_file = Write("job/sub/secret.txt", "inside");
  Write("outside/secret.txt", "outside");
  // This constructor walks the folder itself, unlike StartJob, and the file list is complete once
  // it returns. That fixes the listing before the swap below.
  auto listed = std::make_unique<VaulderFileIterator>(
      std::vector<std::string>{folder.string()}, static_cast<int64_t>(kJob), "Nightly",
      std::vector<std::string>{}, "Users\\u's backups");
  // Without this check the test could pass for the wrong reason, with a listing that never held
  // the file.
  ASSERT_EQ(listed->files, std::vector<std::string>{listed_file});
  const uint64_t iterator = docs_.GetStateObject().AddFileIteratorInfo(
      std::move(listed), std::make_unique<CreateWizParams>());
  // Here the job has a folder and no files of its own, so the file has to be opened from that
  // folder downwards.
  backup_.AddJob(kJob, iterator, BackupSources{{folder.string()}, {}});
  // After the rename and the link, the listed path leads to outside/secret.txt, which has the same
  // file name. An open that followed the link would therefore succeed, and the test would notice
  // it by a queued action.
  fs::rename(folder / "sub", folder / "sub.real");
  fs::create_directory_symlink(dir_.path() / "outside", folder / "sub");

  step_.BackupNextFile(kJob);
  EXPECT_EQ(backup_.calls,
            (std::vector<std::string>{"failure 3 " + listed_file, "save", "upload -1"}));
  EXPECT_TRUE(actions_.queued.empty());
}

// Where a run's file is opened from: the job's own file as named, a walked file from the
// longest of the job's folders that holds it (that folder as named), nothing through a link
// below it, nothing that is not the job's, and a pipe without waiting for a writer.
TEST(OpenBackupFileTest, AFileOpensOnlyWhereTheJobSays) {
  platform::testing::TempDir dir;
  const fs::path job = dir.path() / "job";
  fs::create_directories(job / "sub");
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directories(dir.path() / "outside");
  std::ofstream(dir.path() / "own.txt") << "own";
  std::ofstream(job / "sub" / "walked.txt") << "walked";
  std::ofstream(dir.path() / "elsewhere" / "chosen.txt") << "chosen";
  std::ofstream(dir.path() / "outside" / "secret.txt") << "secret";
  fs::create_directory_symlink(dir.path() / "elsewhere", job / "linked");
  fs::create_directory_symlink(dir.path() / "outside", job / "sub" / "to-outside");
  fs::create_symlink(dir.path() / "outside" / "secret.txt", job / "file-link");
  ASSERT_EQ(::mkfifo((job / "pipe").c_str(), 0600), 0);
  // The folder job/linked is itself a link, yet it is named as a source. Its file chosen.txt lies
  // below both sources. Taken from job it would pass through a link, while from the longer
  // job/linked the link is the starting folder and may be followed.
  const BackupSources sources{{job.string(), (job / "linked").string()},
                              {(dir.path() / "own.txt").string()}};
  // A refused row gives the exact errno, so being refused for a different reason also fails. The
  // row with ".." starts with the job folder's text but leaves it, and is refused like a path
  // outside the job.
  const struct {
    fs::path path;
    int64_t size;  // -1: refused with `error`
    int error;
  } rows[] = {
      {dir.path() / "own.txt", 3, 0},
      {job / "sub" / "walked.txt", 6, 0},
      {job / "linked" / "chosen.txt", 6, 0},  // a folder of the job's own, as named
      {job / "sub" / "to-outside" / "secret.txt", -1, ELOOP},
      {job / "file-link", -1, ELOOP},
      {job / "pipe", -1, EINVAL},
      {dir.path() / "outside" / "secret.txt", -1, EINVAL},
      {fs::path(job.string() + "/../outside/secret.txt"), -1, EINVAL},
      {job / "sub" / "missing.txt", -1, ENOENT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path.string());
    int64_t size = -1;
    // Cleared so that a value left by an earlier row cannot satisfy the comparison.
    errno = 0;
    const int fd = OpenBackupFile(row.path.string(), sources, size);
    if (row.size < 0) {
      EXPECT_LT(fd, 0);
      EXPECT_EQ(errno, row.error);
      // Reached only when a refusal was expected and the open succeeded; the descriptor is then
      // closed so that it does not leak into later rows.
      if (fd >= 0) ::close(fd);
      continue;
    }
    ASSERT_GE(fd, 0) << errno;
    EXPECT_EQ(size, row.size);
    // A pipe without a writer can be opened for reading without waiting only with O_NONBLOCK. That
    // flag stays on a descriptor until it is removed, hence the check that it is gone.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "made blocking for the upload";
    ::close(fd);
  }
}

TEST_F(BackupFileStepTest, AFileWithoutADocumentBecomesANewDocumentOfTheJob) {
  const std::string path = Write("report.txt", "report body");
  const uint64_t iterator = StartJob({path});
  // Taken after the setup, so only stores made by the step itself count.
  const int stores = engine_.stores;
  step_.BackupNextFile(kJob);
  EXPECT_TRUE(backup_.calls.empty()) << "nothing failed, the run goes on";
  EXPECT_GT(engine_.stores, stores) << "the position was stored";
  EXPECT_EQ(actions_.pumps, 1);
  ASSERT_EQ(actions_.queued.size(), 1u);
  const Action& create = *actions_.queued[0];
  EXPECT_EQ(create.type, kActionCreateObjects);
  EXPECT_EQ(create.backup_marker, kJob);
  EXPECT_EQ(create.file_iterator_id, iterator);
  EXPECT_TRUE(create.keep_locked);
  EXPECT_FALSE(create.secure_delete_source);
  EXPECT_TRUE(create.progress_text.empty());
  EXPECT_EQ(create.file_names, std::vector<std::string>{path});
  ASSERT_EQ(create.open_handles.size(), 1u);
  EXPECT_TRUE(create.open_handles[0].valid());
  // A new document starts at version 1; there is no earlier version to number from.
  EXPECT_EQ(create.version_ids, std::vector<uint32_t>{1});
  ASSERT_EQ(create.create_parameters->size(), 1u);
  const auto& p = (*create.create_parameters)[0];
  EXPECT_FALSE(p.skip_unique_id_check);
  EXPECT_TRUE(p.first_version);
  uint32_t permissions = 0;
  // "u" is the user the fixture gave to the central object, who gets all twelve permission bits on
  // the new document.
  EXPECT_TRUE(p.share_list.get_permissions("u", &permissions));
  EXPECT_EQ(permissions, 0xFFFu);
  const auto* header = dynamic_cast<const VaulderDocument*>(p.header.get());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->GetLeadingString(), "report.txt");
  std::vector<std::string> folders = {"Users", "u's backups", "Backup Job - Nightly [9]",
                                      "My Computer"};
  for (const auto& piece : dir_.path()) {
    // The root "/" is a piece of its own when a path is iterated and names no folder, so /tmp/x
    // adds only "tmp" and "x".
    if (piece != "/") folders.push_back(piece.string());
  }
  EXPECT_EQ(header->GetPathFolders(), folders);
  const auto* version =
      dynamic_cast<const VaulderDocumentVersionMetadata*>(p.first_version_metadata.get());
  ASSERT_NE(version, nullptr);
  // "report body" has 11 bytes, although the iterator was given a size of 0.
  EXPECT_EQ(version->FileSize, 11);
}

TEST_F(BackupFileStepTest, AFileWhoseDocumentIsLockedHereGetsANewVersionOnTheCurrentOne) {
  const std::string path = Write("ledger.bin", std::string(3000, 'L'));
  const uint64_t iterator = StartJob({path});
  // The document must exist before the step runs, otherwise the file would be taken as new and
  // queued as kActionCreateObjects.
  DocumentFor(iterator, 0, 60);
  step_.BackupNextFile(kJob);
  ASSERT_EQ(actions_.queued.size(), 2u);
  const Action& create = *actions_.queued[0];
  const Action& upload = *actions_.queued[1];
  EXPECT_EQ(create.type, kActionCreateVersion);
  EXPECT_EQ(create.object_ids, std::vector<uint64_t>{60});
  // The timestamp set by DocumentFor goes along with the request for the new version.
  EXPECT_EQ(create.expected_timestamps, std::vector<int64_t>{4242});
  EXPECT_EQ(create.base_version_id, 4) << "the current version is the delta base";
  EXPECT_EQ(create.create_version_value, 1);
  EXPECT_TRUE(create.takes_new_version_id);
  EXPECT_TRUE(create.keep_locked);
  EXPECT_EQ(create.file_path, path);
  EXPECT_EQ(create.backup_marker, kJob);
  EXPECT_EQ(create.file_iterator_id, iterator);
  const auto* version =
      dynamic_cast<const VaulderDocumentVersionMetadata*>(create.version_metadata.get());
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->FileSize, 3000);
  EXPECT_EQ(upload.type, kActionUploadVersion);
  EXPECT_EQ(upload.group_id, create.group_id);
  // The number of the new version is not known when the upload is queued. It carries 0 and the
  // flag checked next, whereas the repeated upload in the next test names version 5 and has the
  // flag off.
  EXPECT_EQ(upload.version_ids, std::vector<uint32_t>{0});
  EXPECT_TRUE(upload.takes_new_version_id);
  EXPECT_NE(upload.upload_stream, nullptr);
  EXPECT_EQ(upload.backup_marker, kJob);
  EXPECT_EQ(upload.file_iterator_id, iterator);
  EXPECT_EQ(actions_.pumps, 1);
}

// A run cut off by the end of a session left each document's newest version incomplete: no
// version may follow it, so that version is uploaded again from the file, with the upload
// entry that continues the run at its end; a file whose size has changed since cannot
// complete it and fails.
TEST_F(BackupFileStepTest, AVersionLeftIncompleteIsUploadedAgainFromTheFile) {
  const std::string grown = Write("grown.bin", std::string(4000, 'G'));
  const std::string same = Write("same.bin", std::string(3000, 'S'));
  const uint64_t iterator = StartJob({grown, same});
  for (const int32_t index : {0, 1}) {
    DocFacts& document = DocumentFor(iterator, index, 60 + static_cast<uint64_t>(index));
    document.incomplete_version = true;
    document.current_version = 5;
    // The incomplete version expects 3000 bytes. same.bin has 3000 and can complete it, while
    // grown.bin has 4000 and cannot.
    document.versions_size = 3000;
  }
  step_.BackupNextFile(kJob);
  // One call handles both files: the first is recorded as failed and the step goes straight on to
  // the second.
  ASSERT_EQ(backup_.jobs[kJob].files.size(), 1u);
  EXPECT_EQ(backup_.jobs[kJob].files[0].path, grown);
  EXPECT_EQ(backup_.jobs[kJob].files[0].value, kBackupFileAccessFailed);
  ASSERT_EQ(actions_.queued.size(), 1u) << "no new version";
  const Action& upload = *actions_.queued[0];
  EXPECT_EQ(upload.type, kActionUploadVersion);
  EXPECT_EQ(upload.object_ids, std::vector<uint64_t>{61});
  EXPECT_EQ(upload.version_ids, std::vector<uint32_t>{5});
  EXPECT_FALSE(upload.takes_new_version_id);
  EXPECT_NE(upload.upload_stream, nullptr);
  EXPECT_EQ(upload.backup_marker, kJob);
  EXPECT_EQ(upload.file_iterator_id, iterator);
  int32_t version = 0;
  std::string file;
  bool keep_locked = false, secure_delete = false, spare = false, active = false;
  uint64_t entry_iterator = 0, entry_job = 0, copy_job = 0;
  // The entry is looked up by document 61, the one of same.bin. It must carry the iterator and the
  // job, since these are what ContinueDocumentJob is given when an upload ends.
  ASSERT_TRUE(docs_.GetStateObject().GetUploadInfo(61, version, file, keep_locked, secure_delete,
                                                   spare, active, entry_iterator, entry_job,
                                                   copy_job));
  EXPECT_EQ(version, 5);
  EXPECT_EQ(file, same);
  EXPECT_TRUE(keep_locked);
  EXPECT_TRUE(active);
  EXPECT_EQ(entry_iterator, iterator);
  EXPECT_EQ(entry_job, kJob);
}

// What one file's document said must not carry over to the next file: a new file after a
// passed-over incomplete version becomes a new document, not an upload into nothing.
TEST_F(BackupFileStepTest, AFileAfterAPassedOverIncompleteVersionBecomesANewDocument) {
  const std::string grown = Write("grown.bin", std::string(4000, 'G'));
  const std::string fresh = Write("fresh.txt", "fresh body");
  const uint64_t iterator = StartJob({grown, fresh});
  DocFacts& document = DocumentFor(iterator, 0, 60);
  document.incomplete_version = true;
  document.current_version = 5;
  // grown.bin has 4000 bytes against these 3000, so the file is passed over and the step reaches
  // fresh.txt in the same call.
  document.versions_size = 3000;
  step_.BackupNextFile(kJob);
  ASSERT_EQ(backup_.jobs[kJob].files.size(), 1u);
  EXPECT_EQ(backup_.jobs[kJob].files[0].path, grown);
  ASSERT_EQ(actions_.queued.size(), 1u);
  EXPECT_EQ(actions_.queued[0]->type, kActionCreateObjects);
  EXPECT_EQ(actions_.queued[0]->file_names, std::vector<std::string>{fresh});
  EXPECT_EQ(actions_.queued[0]->version_ids, std::vector<uint32_t>{1});
}

TEST_F(BackupFileStepTest, EveryFileFailingEndsTheRunInOneStepWithOneStore) {
  const std::string missing = (dir_.path() / "gone").string();
  const std::string pipe = (dir_.path() / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string named = Write("x|y", "x");
  const uint64_t iterator = StartJob({missing, pipe, named});
  step_.BackupNextFile(kJob);
  // Three failures are followed by a single save and a single upload, so the cost of storing does
  // not grow with the number of files that fail.
  EXPECT_EQ(backup_.calls, (std::vector<std::string>{"failure 2 " + missing, "failure 3 " + pipe,
                                                     "failure 3 " + named, "save", "upload -1"}));
  EXPECT_EQ(Iterator(iterator).current_index, 3);
  EXPECT_TRUE(actions_.queued.empty());
}

TEST_F(BackupFileStepTest, AnEmptyJobUploadsItsReportAtOnce) {
  StartJob({});
  step_.BackupNextFile(kJob);
  // No save comes first, because no file was recorded.
  EXPECT_EQ(backup_.calls, std::vector<std::string>{"upload -1"});
  EXPECT_TRUE(actions_.queued.empty());
}

TEST_F(BackupFileStepTest, AFinishedUploadIsRecordedAndTheNextFileTaken) {
  const std::string first = Write("one.txt", "1");
  const std::string second = Write("two.txt", "22");
  const uint64_t iterator = StartJob({first, second});
  step_.BackupNextFile(kJob);
  ASSERT_EQ(actions_.queued.size(), 1u);
  // Empties the queue, so the next check of its size counts only what the finished upload set off.
  actions_.Take();

  // The upload of the first file ends: the job goes on before any import would.
  Action upload;
  upload.group_id = 3;
  upload.file_path = first;
  // On success the version number is what gets recorded: the value checked below is this 1. For a
  // failed file the same field holds the failure code.
  upload.version_ids = {1};
  EXPECT_TRUE(ContinueDocumentJob(step_, import_, iterator, kJob, 0, upload));
  // The calls end with "update" and not with an upload of the report, because a second file is
  // still to come.
  EXPECT_EQ(backup_.calls, (std::vector<std::string>{"success " + first, "save", "update"}));
  EXPECT_EQ(backup_.jobs[kJob].files[0].value, 1);
  ASSERT_EQ(actions_.queued.size(), 1u);
  EXPECT_EQ(actions_.queued[0]->file_names, std::vector<std::string>{second});
  actions_.Take();

  // The second file is the last one, so its finished upload ends the run and the report goes out.
  upload.file_path = second;
  EXPECT_TRUE(ContinueDocumentJob(step_, import_, iterator, kJob, 0, upload));
  EXPECT_EQ(backup_.calls.back(), "upload -1");
  // Without an iterator and a backup job the function must return false.
  EXPECT_FALSE(ContinueDocumentJob(step_, import_, 0, 0, 5, upload)) << "a copy job's own";
}

TEST_F(BackupFileStepTest, AnEngineThatCannotAnswerLeavesTheRunBeforeThatFile) {
  // The asterisk makes the name one that no document can have, so this file fails even while the
  // engine cannot answer.
  const std::string refused = Write("x*y", "x");
  const std::string file = Write("f.txt", "f");
  const uint64_t iterator = StartJob({refused, file});
  import_engine_.finds = false;
  step_.BackupNextFile(kJob);
  EXPECT_TRUE(actions_.queued.empty());
  EXPECT_EQ(Iterator(iterator).current_index, 0) << "the refused file is kept, f.txt retried";
  // The failure is saved, but there is no "upload -1": the run is interrupted and not finished, so
  // its report must wait.
  EXPECT_EQ(backup_.calls, (std::vector<std::string>{"failure 3 " + refused, "save"}));

  import_engine_.finds = true;
  // The same job is simply stepped again. Once the engine answers, the file left over is queued
  // without a new registration.
  step_.BackupNextFile(kJob);
  ASSERT_EQ(actions_.queued.size(), 1u);
  EXPECT_EQ(actions_.queued[0]->file_names, std::vector<std::string>{file});
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
