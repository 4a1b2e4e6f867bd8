// The document responses over real files in a working folder and the real checksum dialog:
// lock responses on viewing copies as one table (unchanged and current: kept, moved when the
// document was renamed; unchanged and outdated: wiped; changed: Keep, Abort, and the All
// answers asked once), the property-change lock, the unlock (read-only again; an upload entry
// wipes its file), deletions by the user and by another member, and an overridden lock.
#include "app/documents/doc_responses.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/workflows/checksum_dialog.h"
#include "app/documents/workflows/working_files.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/prompt_answerer.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_engine_port.h"
#include "app/testing/recording_file_access.h"
#include "app/testing/recording_wipe_queue.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"
#include "security_tools/checksum/file_checksum.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

// Tests the owner write bit in the mode rather than trying to open the file, so the result is the
// same when the tests run as root. A path that stat cannot read counts as not writable.
bool IsWritable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 0200) != 0;
}

class DocResponsesTest : public ::testing::Test {
 protected:
  // The one recording engine_ fills three parameters of docs_, so whatever ViewingCopy puts into
  // it is what docs_ works from. The registry and the message boxes are installed through static
  // setters, which the destructor has to undo.
  DocResponsesTest()
      : central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        working_(central_, engine_, queue_),
        checker_(nullptr, &engine_),
        responses_(docs_, central_, files_, working_, checker_, nullptr) {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    // The root has to end in a slash, because WorkPath appends "work/" to it directly.
    central_.root = dir_.path().string() + "/";
    // The deletion test passes this same name to stand for the user's own deletion; any other name
    // there is another member.
    central_.user = "u";
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  // Members are destroyed only after this body has run, so docs_ is stopped and both global
  // pointers are cleared while the objects behind them still exist.
  ~DocResponsesTest() override {
    docs_.Stop();
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  // The folders match the path ViewingCopy gives each document, so a copy sits where its
  // document's folder path places it.
  std::string WorkPath(const std::string& name) {
    return central_.root + "work/Users/u's documents/" + name;
  }
  // A document whose viewing copy `file` was written from `version` (read-only, with its
  // checksums), then changed on disk when `changed`.
  std::string ViewingCopy(uint64_t id, const std::string& name, uint32_t newest,
                          const std::string& file, int32_t version, bool changed) {
    DocFacts facts;
    facts.id = id;
    facts.name = name;
    facts.folders = {"Users", "u's documents"};
    facts.last_complete_version = newest;
    engine_.Put(facts);
    const std::string path = WorkPath(file);
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the checksum is read.
    std::ofstream(path) << "copy of " << name;
    std::vector<uint32_t> checksum;
    bool ignored = false;
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_TRUE(vaulder::file_checksum(fd, &checksum, false, nullptr, nullptr, &ignored));
    ::close(fd);
    // Appended after the checksum was taken, so the stored checksum covers "copy of d.doc" while
    // the file reads "copy of d.doc edited". Doing this earlier would make the copy look
    // unchanged.
    if (changed) std::ofstream(path, std::ios::app) << " edited";
    // Must follow the edit, since an ordinary user could not append to a file with owner read
    // alone.
    fs::permissions(path, fs::perms::owner_read);
    docs_.GetStateObject().SetWorkInfo(id, version, false, path, checksum);
    return path;
  }
  // Returns whether the document has a work entry and fills the path and the lock flag from it;
  // the version is dropped.
  bool Entry(uint64_t id, std::string& file, bool& locked) {
    int32_t version = 0;
    return docs_.GetStateObject().GetWorkInfo(id, file, version, locked);
  }

  // The order of these members matters: they are built from top to bottom, so the doubles exist
  // before docs_, working_, checker_ and responses_ are given them, and they are destroyed in
  // reverse.
  platform::testing::TempDir dir_;
  RecordingDocumentsPort engine_;
  RecordingDocumentsCentral central_;
  SetDocumentFilters filters_;
  RecordingDocumentList list_;
  CDocInterface docs_;
  RecordingWipeQueue queue_;
  WorkingFiles working_;
  RecordingFileAccess files_;
  ChecksumDialogChecker checker_;
  DocResponses responses_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  // Answers the edit prompts as they come up.
  PromptAnswerer<CEditDocViewFileChangedDialog> answerer_;
};

// All five cases go through one call, so the test also shows that a prompt or a wipe for one
// document leaves the others' results alone.
TEST_F(DocResponsesTest, LockResponsesOnViewingCopies) {
  enum Outcome { kKeptHere, kMoved, kWiped };
  const struct {
    const char* what;
    // The file differs from the name only for the renamed document, whose copy still lies on disk
    // under the old name.
    std::string name, file;
    // A copy is outdated when its version is below the newest one, as with version 2 against
    // newest 3.
    uint32_t newest;
    int32_t version;
    bool changed;
    int answer;  // 0: no prompt
    Outcome outcome;
  } rows[] = {
      {"unchanged and current", "a.doc", "a.doc", 2, 2, false, 0, kKeptHere},
      {"unchanged, current, renamed by another member", "new name.doc", "old name.doc", 2, 2, false,
       0, kMoved},
      {"unchanged and outdated", "c.doc", "c.doc", 3, 2, false, 0, kWiped},
      {"changed, kept", "d.doc", "d.doc", 2, 2, true, kPromptKeep, kKeptHere},
      {"changed and outdated, aborted", "e.doc", "e.doc", 3, 2, true, kPromptAbort, kWiped},
  };
  std::vector<uint64_t> ids;
  std::vector<std::string> paths;
  uint64_t id = 10;
  for (const auto& row : rows) {
    // The id is raised before use, so the rows get ids 11 to 15 and ids[i] belongs to rows[i].
    paths.push_back(ViewingCopy(++id, row.name, row.newest, row.file, row.version, row.changed));
    ids.push_back(id);
    // Queued in row order before the call: Keep for d.doc, then Abort for e.doc. The test relies
    // on the prompts coming in the order of the ids.
    if (row.answer != 0) answerer_.answers.push_back(row.answer);
  }
  responses_.ServerResponseObjectsLocked(ids, false);
  EXPECT_EQ(answerer_.prompts, 2);
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    std::string file;
    bool locked = false;
    const bool entry = Entry(ids[i], file, locked);
    switch (row.outcome) {
      case kKeptHere:
        ASSERT_TRUE(entry) << row.what;
        EXPECT_EQ(file, paths[i]) << row.what;
        EXPECT_TRUE(locked) << row.what;
        EXPECT_TRUE(IsWritable(file)) << row.what;
        break;
      case kMoved:
        ASSERT_TRUE(entry) << row.what;
        EXPECT_EQ(file, WorkPath(row.name)) << row.what;
        EXPECT_TRUE(locked) << row.what;
        EXPECT_TRUE(IsWritable(file)) << row.what;
        // The old path must be gone, which tells a move from a copy under the new name.
        EXPECT_FALSE(fs::exists(paths[i])) << row.what;
        break;
      case kWiped:
        EXPECT_FALSE(entry) << row.what;
        EXPECT_FALSE(fs::exists(paths[i])) << row.what;
        // The file must have gone through the silent list; the check after the loop shows that
        // none went through the asked one.
        EXPECT_NE(std::find(files_.silent.begin(), files_.silent.end(), paths[i]),
                  files_.silent.end())
            << row.what;
        break;
    }
  }
  EXPECT_TRUE(files_.asked.empty());
}

TEST_F(DocResponsesTest, AnAllAnswerAnswersTheRestAndOneDocumentHasNoAllButtons) {
  const std::string a = ViewingCopy(1, "a.doc", 1, "a.doc", 1, true);
  const std::string b = ViewingCopy(2, "b.doc", 1, "b.doc", 1, true);
  // One answer for two changed copies: Keep All on the first prompt has to settle b.doc as well.
  answerer_.answers = {kPromptKeepAll};
  responses_.ServerResponseObjectsLocked({1, 2}, false);
  EXPECT_EQ(answerer_.prompts, 1);
  for (const uint64_t id : {1u, 2u}) {
    std::string file;
    bool locked = false;
    ASSERT_TRUE(Entry(id, file, locked));
    EXPECT_TRUE(locked);
  }
  // A single changed copy: the All buttons are disabled, so the test's All answer cannot be
  // given; Abort it.
  ViewingCopy(3, "c.doc", 1, "c.doc", 1, true);
  answerer_.answers = {kPromptAbort};
  responses_.ServerResponseObjectsLocked({3}, false);
  // The count runs on from the first call, 1 + 1 = 2, so the earlier Keep All did not carry over
  // to this one.
  EXPECT_EQ(answerer_.prompts, 2);
  std::string file;
  bool locked = false;
  EXPECT_FALSE(Entry(3, file, locked));
}

TEST_F(DocResponsesTest, APropertyChangeLockOnlyRefreshes) {
  const std::string path = ViewingCopy(1, "a.doc", 1, "a.doc", 1, true);
  // The copy is changed, which would raise a prompt under a plain lock; with true as the second
  // argument none may appear.
  responses_.ServerResponseObjectsLocked({1}, true);
  std::string file;
  // Starts as true so that the check below passes only if Entry really writes false.
  bool locked = true;
  ASSERT_TRUE(Entry(1, file, locked));
  EXPECT_FALSE(locked);
  EXPECT_FALSE(IsWritable(path));
  EXPECT_EQ(answerer_.prompts, 0);
}

TEST_F(DocResponsesTest, UnlockMakesTheCopyReadOnlyAndAnUploadWipesItsFile) {
  const std::string a = ViewingCopy(1, "a.doc", 1, "a.doc", 1, false);
  const std::string b = ViewingCopy(2, "b.doc", 1, "b.doc", 1, false);
  CDocState& state = docs_.GetStateObject();
  state.SetWorkLocked(1, true);
  state.SetWorkLocked(2, true);
  // The upload entry names the same file as the work entry of document 2.
  state.SetUploadInfo(2, 2, b, false, false, false, 0, 0, 0);
  Action unlock;
  // Document 3 has no entries at all and has to be passed over.
  unlock.InitUnlockObjects(0, kDocumentObjectType, {1, 2, 3});
  responses_.ServerResponseObjectsUnlocked(unlock);
  std::string file;
  bool locked = true;
  ASSERT_TRUE(Entry(1, file, locked));
  EXPECT_FALSE(locked);
  EXPECT_FALSE(IsWritable(a));
  EXPECT_FALSE(state.HasUpload(2));
  EXPECT_FALSE(state.HasWork(2));
  // Exactly one wipe, although both a work entry and an upload entry named this file.
  EXPECT_EQ(files_.silent, std::vector<std::string>{b});
}

TEST_F(DocResponsesTest, AnUndoCheckOutAndARollBackAskForFreshViewingCopies) {
  std::vector<std::vector<uint64_t>> asked;
  // Each call adds its own list of ids, so the test sees how often the hook ran as well as with
  // what.
  responses_.work_with = [&asked](const std::vector<uint64_t>& ids) { asked.push_back(ids); };
  Action unlock;
  unlock.InitUnlockObjects(0, kDocumentObjectType, {1, 2});
  responses_.ServerResponseObjectsUnlocked(unlock);
  EXPECT_TRUE(asked.empty()) << "nothing named to work with";
  // Both documents are unlocked, but only those named here are passed to the hook.
  unlock.work_with_ids = {2};
  responses_.ServerResponseObjectsUnlocked(unlock);
  EXPECT_EQ(asked, (std::vector<std::vector<uint64_t>>{{2}}));

  // A roll-back replaces a viewing copy the user does not hold open; one held open stays
  // without an entry and is not rewritten.
  const std::string free_copy = ViewingCopy(3, "c.doc", 2, "c.doc", 2, false);
  const std::string held_copy = ViewingCopy(4, "d.doc", 2, "d.doc", 2, false);
  files_.held.insert(held_copy);
  boxes_.SetNextAnswer(QMessageBox::No);  // not closed: no retry
  for (const uint64_t id : {3, 4}) {
    Action roll_back;
    roll_back.type = kActionRollBackVersion;
    roll_back.object_ids = {id};
    responses_.ServerResponseObjectsModified(roll_back);
    EXPECT_FALSE(docs_.GetStateObject().HasWork(id)) << id;
  }
  // Only document 3 adds a call; document 4 lost its entry but its held file stays on disk.
  EXPECT_EQ(asked, (std::vector<std::vector<uint64_t>>{{2}, {3}}));
  EXPECT_FALSE(fs::exists(free_copy));
  EXPECT_TRUE(fs::exists(held_copy));
}

TEST_F(DocResponsesTest, DeletionsByTheUserAndByAnotherMemberAndAnOverriddenLock) {
  const std::string mine = ViewingCopy(1, "a.doc", 1, "a.doc", 1, false);
  responses_.ServerNotificationObjectsDeleted({1}, "u");
  EXPECT_FALSE(docs_.GetStateObject().HasWork(1));
  EXPECT_EQ(files_.silent, std::vector<std::string>{mine}) << "the user's own: as the response";
  EXPECT_TRUE(boxes_.shown().empty());

  const std::string edited = ViewingCopy(2, "b.doc", 1, "b.doc", 1, false);
  const std::string viewed = ViewingCopy(3, "c.doc", 1, "c.doc", 1, false);
  // Only document 2 is locked, so one message is expected for the two deletions and it names b.doc
  // alone.
  docs_.GetStateObject().SetWorkLocked(2, true);
  responses_.ServerNotificationObjectsDeleted({2, 3}, "user02");
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(),
            "The following document, which you were editing, has been deleted:\n\nb.doc\n\nYour "
            "lock was overridden by the following user:\n\nuser02");
  // The file being edited goes through the asked list, the one merely viewed through the silent
  // list.
  EXPECT_EQ(files_.asked, std::vector<std::string>{edited});
  // The silent list still holds the file from the first deletion, so only its last item is
  // compared.
  EXPECT_EQ(files_.silent.back(), viewed);

  const std::string uploading = ViewingCopy(4, "d.doc", 1, "d.doc", 1, false);
  docs_.GetStateObject().SetWorkLocked(4, true);
  // With an upload entry present the message says "uploading" where the deletion above said
  // "editing".
  docs_.GetStateObject().SetUploadInfo(4, 2, uploading, false, false, false, 0, 0, 0);
  responses_.ServerNotificationLockOverridden(4, "user03");
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown()[1].text.toStdString(),
            "The lock on the following document, which you were uploading, has been "
            "overridden:\n\nd.doc\n\nYour lock was overridden by the following user:\n\nuser03");
  EXPECT_FALSE(docs_.GetStateObject().HasUpload(4));
  EXPECT_FALSE(docs_.GetStateObject().HasWork(4));
  EXPECT_EQ(files_.asked.back(), uploading);
}

// Comparison ignores case beyond ASCII too: "draft" is dropped against "Draft" and "été" against
// "ÉTÉ". The first spelling stays, in order of arrival.
TEST(AddUniqueStringTest, EmptyAndRepeatedTextsStayOut) {
  std::vector<std::string> list;
  for (const char* text : {"Draft", "", "draft", "Final", "ÉTÉ", "été"})
    AddUniqueString(text, list);
  EXPECT_EQ(list, (std::vector<std::string>{"Draft", "Final", "ÉTÉ"}));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
