// The lock workflow over documents the fake engine describes, real work files in a working
// folder and the real checksum dialog: Check Out as a table (the refused count, the progress
// texts, documents already held, the caller's group), Undo Check Out as a table (unchanged,
// changed with Yes/No/Yes to All, incomplete versions with and without an older complete one,
// the file gone), Override as a table, Check In (a lone unchanged document only unlocked, Shift
// asking, the options' keep-locked and secure-delete, the queue order of two changed files in
// one group, a lock overridden while the options were open, a file gone before the queueing)
// and the resume of an interrupted upload.
#include "app/documents/lock/doc_lock_workflow.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "app/core/action.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/doc_responses.h"
#include "app/documents/workflows/checksum_dialog.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/document_version_metadata.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_doc_command_host.h"
#include "app/testing/recording_engine_port.h"
#include "app/testing/recording_wipe_queue.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"
#include "security_tools/checksum/file_checksum.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

// Stands in for the program's file access with real files on disk: a secure delete really removes
// the file, so the tests can ask the disk afterwards, and it also keeps a list of what was
// deleted.
class LockFileAccess final : public DocumentFileAccess {
 public:
  // The mode is ignored. A path in `held` is refused even though the file exists, and a missing
  // file gets the same false, so a caller has to tell the two cases apart by other means.
  bool CanOpenFile(Mode, const std::string& path) override {
    return held.count(path) == 0 && fs::exists(path);
  }
  // Paths are recorded in call order, which the tables compare exactly. A path already gone from
  // the disk is still recorded, because fs::remove only returns false for it.
  void SecureDeleteFiles(const std::vector<std::string>& files, bool) override {
    for (const std::string& file : files) {
      wiped.push_back(file);
      fs::remove(file);
    }
  }
  std::set<std::string> held;
  std::vector<std::string> wiped;
};

class DocLockWorkflowTest : public ::testing::Test {
 public:  // the table rows' setups reach the fixture
  // `engine_` is passed in several places because it plays each of the ports that the interface
  // and the workflow ask for. The widget parents are null, so nothing here needs a main window.
  DocLockWorkflowTest()
      : central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        working_(central_, engine_, queue_),
        checker_(nullptr, &engine_),
        responses_(docs_, central_, files_, working_, checker_, nullptr),
        flow_(docs_, central_, filters_, list_, actions_, files_, responses_, checker_, engine_,
              engine_, host_, nullptr) {
    // The registry and the message boxes are reached through global pointers to members of this
    // fixture, so the destructor has to reset both or they would dangle into the next test.
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    // The address of `boxes_` is what gets registered. Tests may therefore assign a fresh
    // ScriptedMessageBoxes to the member between rows without registering it again.
    vaulder_gui::SetMessageBoxes(&boxes_);
    // The trailing slash matters: the tests build paths by plain concatenation, such as root +
    // "work/" + name.
    central_.root = dir_.path().string() + "/";
    central_.user = "u";
    // With this off, the options dialog comes up only for Shift. A test that wants it without
    // Shift turns the option on itself.
    central_.options.ShowCheckInOptions = false;
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  ~DocLockWorkflowTest() override {
    // Stopped first, while the popup registry and the scripted boxes are still registered and
    // every member the interface refers to still exists.
    docs_.Stop();
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  // A document of `name` (locked by this user here when `mine`).
  DocFacts& Document(uint64_t id, const std::string& name, bool mine) {
    DocFacts facts;
    facts.id = id;
    facts.name = name;
    // `mine` sets both flags, since a lock counts as the user's own here only when it is also
    // local. A document locked elsewhere is made by calling LockedByOther afterwards.
    facts.locked = mine;
    facts.locked_locally = mine;
    engine_.Put(facts);
    // The reference is to the engine's own entry, not to the local copy, so a test can go on
    // setting facts such as `incomplete_version` after the call and the workflow sees them.
    return engine_.objects[id];
  }
  // Changes only the lock fields, so a name, a version or a permission set before the call stays.
  // It clears `locked_locally` too, which turns a lock of the user's own into an overridden one.
  void LockedByOther(uint64_t id) {
    DocFacts& facts = engine_.objects[id];
    facts.locked = true;
    facts.locked_locally = false;
    facts.locked_remotely = true;
    facts.lock_holder = "B";
  }
  // A checked-out work file written with `text`, then changed on disk when `changed`.
  std::string WorkFile(uint64_t id, const std::string& name, bool changed) {
    const std::string path = central_.root + "work/" + name;
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // checksum reads it. Opening also truncates, so a file left by an earlier table row starts
    // afresh.
    std::ofstream(path) << "content of " << name;
    std::vector<uint32_t> checksum;
    bool ignored = false;
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_TRUE(vaulder::file_checksum(fd, &checksum, false, nullptr, nullptr, &ignored));
    ::close(fd);
    // Must come after the checksum is taken. The recorded checksum then describes the text without
    // " edited", and the change test finds a difference; appended any earlier, the file would
    // count as unchanged.
    if (changed) std::ofstream(path, std::ios::app) << " edited";
    // The entry gets the checksum of the unedited text in both cases. That entry, compared with
    // the disk, is what makes a document changed or unchanged in these tests.
    docs_.GetStateObject().SetWorkInfo(id, 1, true, path, checksum);
    return path;
  }
  // The texts of the message boxes in the order shown. Prompts that go through the command host
  // are not among them; those are in `host_.prompts`.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& shown : boxes_.shown()) texts.push_back(shown.text.toStdString());
    return texts;
  }
  // Sets what the On... commands find as their targets. The methods that take ids, such as CheckIn
  // and Override, are called without it.
  void Select(const std::vector<int64_t>& ids) { list_.selected = ids; }

  // Members are built in this order and destroyed in reverse, so whatever is passed by reference
  // must stand above its user: `docs_` needs the central, the filters, the list and the engine,
  // and `flow_` needs nearly everything. Moving a member up or down can hand out a reference to
  // something not yet built.
  platform::testing::TempDir dir_;
  RecordingDocumentsPort engine_;
  RecordingDocumentsCentral central_;
  SetDocumentFilters filters_;
  RecordingDocumentList list_;
  CDocInterface docs_;
  RecordingWipeQueue queue_;
  WorkingFiles working_;
  LockFileAccess files_;
  ChecksumDialogChecker checker_;
  DocResponses responses_;
  RecordingDocumentActions actions_;
  RecordingDocCommandHost host_;
  DocLockWorkflow flow_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
};

// ---- Check out ------------------------------------------------------------------------------

TEST_F(DocLockWorkflowTest, CheckOutRows) {
  struct Row {
    const char* name;
    std::function<void(DocLockWorkflowTest&)> setup;  // documents 1, 2, 3 exist, unlocked
    // Answers to message boxes, used in order. A row that expects no box leaves this empty.
    std::vector<QMessageBox::StandardButton> answers;
    int32_t group;
    bool direct;  // CheckOut itself, not the command
    bool result;
    std::vector<std::string> texts;
    // The ids expected in the single lock action, in order. Empty means that no action at all may
    // be queued, and the remaining checks are then skipped.
    std::vector<uint64_t> locked;
    std::string progress;
    int pumps;
  };
  const std::string refused_one =
      "You cannot check out 1 of the selected documents.\nThis is because either you do not "
      "have sufficient permissions,\nor because they are currently locked by other users.\n\nDo "
      "you wish to continue without these documents?";
  // Each row starts from documents 1, 2 and 3 selected and unlocked. The rows separate three
  // outcomes: some refused (a question with the count), all refused (a message and no question),
  // and those already held by the user, which are left out silently and not counted as refused.
  const std::vector<Row> rows = {
      {"one of three locked by B: the question names 1, then two are locked",
       [](DocLockWorkflowTest& t) { t.LockedByOther(2); },
       {QMessageBox::Ok},
       0,
       false,
       true,
       {refused_one},
       {1, 3},
       "Locking 2 documents...",
       1},
      {"Cancel on the question queues nothing",
       [](DocLockWorkflowTest& t) { t.LockedByOther(2); },
       {QMessageBox::Cancel},
       0,
       false,
       false,
       {refused_one},
       {},
       "",
       0},
      {"all locked by others or not lockable: refused at once",
       [](DocLockWorkflowTest& t) {
         t.LockedByOther(1);
         t.LockedByOther(2);
         // The third document fails for lack of permission and the other two for B's lock. Both
         // reasons count alike, so 3 of 3 are refused and there is nothing left to ask about.
         t.engine_.objects[3].may_lock = false;
       },
       {},
       0,
       false,
       false,
       {"You cannot check out any of the selected documents because either\nyou do not have "
        "sufficient permissions or because they are\ncurrently locked by other users.\n\n"},
       {},
       "",
       0},
      {"documents already held by the user need no lock; the rest is one document",
       [](DocLockWorkflowTest& t) {
         // Documents 1 and 3 drop out as already held, which leaves 3 - 2 = 1 to lock and so the
         // singular "Locking 1 document...".
         t.engine_.objects[1].locked = t.engine_.objects[1].locked_locally = true;
         t.engine_.objects[3].locked = t.engine_.objects[3].locked_locally = true;
       },
       {},
       0,
       false,
       true,
       {},
       {2},
       "Locking 1 document...",
       1},
      {"all held already: false without a message",
       [](DocLockWorkflowTest& t) {
         // Nothing is refused and nothing is left to lock, so the command returns false although
         // no error is shown. A caller cannot take false to mean that the user was told something.
         for (uint64_t id : {1, 2, 3}) {
           t.engine_.objects[id].locked = t.engine_.objects[id].locked_locally = true;
         }
       },
       {},
       0,
       false,
       false,
       {},
       {},
       "",
       0},
      {"a caller's group: queued into it, no pump",
       [](DocLockWorkflowTest&) {},
       {},
       7,
       false,
       true,
       {},
       {1, 2, 3},
       "Locking 3 documents...",
       0},
      {"locked by another between question and check-out: refused, nothing queued",
       [](DocLockWorkflowTest& t) { t.LockedByOther(3); },
       {},
       0,
       true,
       false,
       {"In order to complete this action, you must be able to obtain locks on all of the "
        "selected documents.\n\nCurrently one or more of the selected documents is checked out "
        "by someone else.\n\nPlease try again when the documents are unlocked."},
       {},
       "",
       0},
      {"no lock permission: refused, nothing queued",
       [](DocLockWorkflowTest& t) { t.engine_.objects[2].may_lock = false; },
       {},
       0,
       true,
       false,
       {"In order to check out a document, you must have at least lock permission (Author "
        "access).\n\nPlease try again, selecting only documents for which you have the "
        "required access."},
       {},
       "",
       0},
  };
  // All rows share one fixture, so the facts, the boxes, the queue and the pump count are reset
  // each time. Without that, a row would see the texts and actions of the one before.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    engine_.objects.clear();
    for (uint64_t id : {1, 2, 3}) Document(id, "d" + std::to_string(id) + ".doc", false);
    row.setup(*this);
    boxes_ = vaulder_gui::ScriptedMessageBoxes();
    for (const auto answer : row.answers) boxes_.SetNextAnswer(answer);
    actions_.queued.clear();
    actions_.pumps = 0;
    Select({1, 2, 3});
    // The direct rows reach the checks inside CheckOut itself. With document 3 locked by B the
    // command would first offer to go on without it, as in the first row, whereas CheckOut refuses
    // the whole set.
    const bool result =
        row.direct ? flow_.CheckOut({1, 2, 3}, row.group) : flow_.OnCheckOut(row.group);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(Texts(), row.texts);
    EXPECT_EQ(actions_.pumps, row.pumps);
    if (row.locked.empty()) {
      EXPECT_TRUE(actions_.queued.empty());
      continue;
    }
    ASSERT_EQ(actions_.queued.size(), 1u);
    const Action& lock = *actions_.queued.front();
    EXPECT_EQ(lock.type, kActionLockObjects);
    EXPECT_EQ(lock.object_ids, row.locked);
    EXPECT_EQ(lock.progress_text, row.progress);
    EXPECT_EQ(lock.completion_text, "Check-out complete");
    // The number is compared only when the caller gave one. For group 0 the row pins down just the
    // single pump that follows the queueing.
    if (row.group != 0) EXPECT_EQ(lock.group_id, row.group);
  }
}

// ---- Undo check out -------------------------------------------------------------------------

TEST_F(DocLockWorkflowTest, UndoCheckOutRows) {
  // kNone has no work entry at all, while kGone has an entry whose file was removed. Only the
  // second brings the message about a file not found on disk.
  enum File { kNone, kUnchanged, kChanged, kGone };
  struct Doc {
    File file;
    bool incomplete;
    // 0 stands for no complete version: undoing the check-out then deletes the document, where any
    // other value lets it fall back to that version and be unlocked.
    uint32_t last_complete;
  };
  struct Row {
    const char* name;
    std::vector<Doc> docs;  // ids 1, 2, ...; all locked by the user here
    // Answers for the prompts that go through the host, not for message boxes. The row must use up
    // all of them, so a question asked too seldom fails the test.
    std::deque<int> answers;
    std::vector<uint64_t> unlocked;
    std::vector<uint64_t> work_with;  // rewritten read-only after the unlock
    std::vector<uint64_t> deleted;
    std::vector<uint64_t> wiped;  // work files securely deleted at once
    // "@1" stands for the path of document 1's work file, which is known only once the temporary
    // folder exists. It is replaced before the comparison.
    std::vector<std::string> texts;
  };
  const std::string none =
      "You cannot undo check out for any of these documents (probably because they are not "
      "locked by you).";
  // No and Cancel differ when nothing is left over: after No the user is told that no check-out
  // can be undone, while Cancel ends the command silently. No to All covers only the question it
  // answered, so in the row with three documents the unchanged third one is still unlocked.
  const std::vector<Row> rows = {
      {"unchanged: no question, unlocked, the file kept",
       {{kUnchanged, false, 1}},
       {},
       {1},
       {},
       {},
       {},
       {}},
      {"changed, Yes: wiped at once and rewritten after the unlock",
       {{kChanged, false, 1}},
       {kPromptOk},
       {1},
       {1},
       {},
       {1},
       {}},
      {"changed, No: stays checked out",
       {{kChanged, false, 1}},
       {kPromptNo},
       {},
       {},
       {},
       {},
       {none}},
      {"two changed, Yes to All: asked once",
       {{kChanged, false, 1}, {kChanged, false, 1}},
       {kPromptYesToAll},
       {1, 2},
       {1, 2},
       {},
       {1, 2},
       {}},
      {"changed, Cancel: nothing",
       {{kChanged, false, 1}, {kUnchanged, false, 1}},
       {kPromptCancel},
       {},
       {},
       {},
       {},
       {}},
      {"incomplete with an older complete version: unlocked (rolled back)",
       {{kNone, true, 1}},
       {kPromptOk},
       {1},
       {},
       {},
       {},
       {}},
      {"incomplete without a complete version: deleted",
       {{kNone, true, 0}},
       {kPromptOk},
       {},
       {},
       {1},
       {},
       {}},
      {"incomplete, No to All passes every later one",
       {{kNone, true, 1}, {kNone, true, 0}, {kUnchanged, false, 1}},
       {kPromptNoToAll},
       {3},
       {},
       {},
       {},
       {}},
      {"incomplete, Yes to All takes every later one",
       {{kNone, true, 1}, {kNone, true, 0}},
       {kPromptYesToAll},
       {1},
       {},
       {2},
       {},
       {}},
      {"the file gone: told, unlocked, nothing wiped",
       {{kGone, false, 1}},
       {},
       {1},
       {},
       {},
       {},
       {"The following file was not found on disk:\n\n@1\n\nThe document will be unlocked, but "
        "the file will not be securely deleted."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    engine_.objects.clear();
    // The work entries live in the state object and outlast engine_.objects.clear(). An entry left
    // from an earlier row would give a kNone document a work file it should not have.
    for (uint64_t id : {1, 2, 3}) {
      if (docs_.GetStateObject().HasWork(id)) docs_.GetStateObject().RemoveWork(id);
    }
    boxes_ = vaulder_gui::ScriptedMessageBoxes();
    actions_.queued.clear();
    files_.wiped.clear();
    host_.answers = row.answers;
    std::map<uint64_t, std::string> paths;
    std::vector<uint64_t> ids;
    for (size_t i = 0; i < row.docs.size(); ++i) {
      const uint64_t id = i + 1;
      ids.push_back(id);
      DocFacts& facts = Document(id, "u" + std::to_string(id) + ".doc", true);
      facts.incomplete_version = row.docs[i].incomplete;
      facts.last_complete_version = row.docs[i].last_complete;
      if (row.docs[i].file != kNone) {
        paths[id] = WorkFile(id, facts.name, row.docs[i].file == kChanged);
        // Removed only after WorkFile has recorded it, so the state still names a path where
        // nothing is found.
        if (row.docs[i].file == kGone) fs::remove(paths[id]);
      }
    }
    flow_.UndoCheckOut(ids, 0);
    EXPECT_TRUE(host_.answers.empty()) << "every scripted prompt was asked";
    std::vector<std::string> texts = row.texts;
    for (auto& text : texts) {
      const size_t at = text.find("@1");
      if (at != std::string::npos) text.replace(at, 2, paths[1]);
    }
    EXPECT_EQ(Texts(), texts);
    // These stay empty when no action of the kind was queued, so one comparison covers both the
    // expected ids and the expected absence of an action.
    std::vector<uint64_t> unlocked, work_with, deleted;
    for (const auto& action : actions_.queued) {
      if (action->type == kActionUnlockObjects) {
        unlocked = action->object_ids;
        work_with = action->work_with_ids;
        EXPECT_EQ(action->progress_text, "Unlocking " + std::to_string(unlocked.size()) +
                                             " document" + (unlocked.size() > 1 ? "s" : "") +
                                             "...");
      }
      if (action->type == kActionDeleteObjects) deleted = action->object_ids;
    }
    EXPECT_EQ(unlocked, row.unlocked);
    // The ids whose read-only copy is to be written once the unlock has succeeded. Only wiped
    // documents are listed; an unchanged file is still in place and needs no rewrite.
    EXPECT_EQ(work_with, row.work_with);
    EXPECT_EQ(deleted, row.deleted);
    std::vector<std::string> wiped;
    for (const uint64_t id : row.wiped) wiped.push_back(paths[id]);
    EXPECT_EQ(files_.wiped, wiped);
    // The wipe has to drop the entry along with the file, or the state would go on naming a work
    // file that no longer exists.
    for (const uint64_t id : row.wiped) EXPECT_FALSE(docs_.GetStateObject().HasWork(id));
    // A wiped file is expected to be missing here even though it is in `work_with`, because the
    // unlock action is only queued and its response, which would write the copy again, does not
    // run. Ids start at 1, hence docs[id - 1].
    for (const auto& [id, path] : paths) {
      const bool gone = std::find(row.wiped.begin(), row.wiped.end(), id) != row.wiped.end() ||
                        row.docs[id - 1].file == kGone;
      EXPECT_EQ(fs::exists(path), !gone) << path;
    }
  }
}

// ---- Override -------------------------------------------------------------------------------

TEST_F(DocLockWorkflowTest, OverrideRows) {
  struct Row {
    const char* name;
    std::vector<uint32_t> last_complete;  // ids 1, 2, ...: locked by B, overridable
    // Two channels are scripted: the host prompt asks whether to override a lock, and the message
    // box then asks about deleting a document that has no complete version. A row fills `boxes`
    // only for the second question.
    std::deque<int> prompts;
    std::vector<QMessageBox::StandardButton> boxes;
    int32_t group;
    bool locked_out;
    // In the order the workflow handles the documents, which is from the last to the first: ids
    // {1, 2} give {2, 1}.
    std::vector<uint64_t> unlocked;
    std::vector<uint64_t> deleted;
    int pumps;
    std::vector<std::string> texts;
  };
  const std::string none = "You cannot override the lock on any of these documents.";
  const auto NoVersionText = [](const std::string& name) {
    return "Because this document does not have a complete version, it will be deleted if "
           "unlocked:\n\n" +
           name + "\n\nDo you wish to override the lock and delete this document?";
  };
  const std::string no_version = NoVersionText("b1.doc");
  // The message that nothing can be overridden appears when the answers leave neither an unlock
  // nor a delete. In the Yes, then No row, b2 is asked first and deleted and b1 stays locked, so
  // no such message comes. Cancel throws away what was already agreed: with {1, 0, 0}, b3 had its
  // Yes and document 1 needed no second question, yet nothing is queued.
  const std::vector<Row> rows = {
      {"one, Yes: one override with group 0 and the pump",
       {1},
       {kPromptOk},
       {},
       0,
       false,
       {1},
       {},
       1,
       {}},
      {"a caller's group: no pump", {1, 1}, {kPromptYesToAll}, {}, 9, false, {2, 1}, {}, 0, {}},
      {"No on the only one: nothing to override",
       {1},
       {kPromptNo},
       {},
       0,
       false,
       {},
       {},
       0,
       {none}},
      {"without a complete version, alone: Yes/No, No leaves nothing",
       {0},
       {kPromptOk},
       {QMessageBox::No},
       0,
       false,
       {},
       {},
       0,
       {no_version, none}},
      {"without a complete version, Yes: deleted",
       {0},
       {kPromptOk},
       {QMessageBox::Yes},
       0,
       false,
       {},
       {1},
       1,
       {no_version}},
      // Among several the question has Cancel too; it is asked last document first.
      {"several without a complete version: Yes, then No",
       {0, 0},
       {kPromptYesToAll},
       {QMessageBox::Yes, QMessageBox::No},
       0,
       false,
       {},
       {2},
       1,
       {NoVersionText("b2.doc"), NoVersionText("b1.doc")}},
      {"several without a complete version: Cancel ends the override with nothing queued",
       {1, 0, 0},
       {kPromptYesToAll},
       {QMessageBox::Yes, QMessageBox::Cancel},
       0,
       false,
       {},
       {},
       0,
       {NoVersionText("b3.doc"), NoVersionText("b2.doc")}},
      {"locked out: nothing", {1}, {}, {}, 0, true, {}, {}, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    engine_.objects.clear();
    boxes_ = vaulder_gui::ScriptedMessageBoxes();
    for (const auto answer : row.boxes) boxes_.SetNextAnswer(answer);
    actions_.queued.clear();
    actions_.pumps = 0;
    host_.answers = row.prompts;
    // Cleared for each row because the check below reads prompts[0], which would otherwise be the
    // first prompt of an earlier row.
    host_.prompts.clear();
    host_.locked_out = row.locked_out;
    std::vector<uint64_t> ids;
    for (size_t i = 0; i < row.last_complete.size(); ++i) {
      const uint64_t id = i + 1;
      ids.push_back(id);
      DocFacts& facts = Document(id, "b" + std::to_string(id) + ".doc", false);
      facts.last_complete_version = row.last_complete[i];
      facts.may_override = true;
      // Called last, after the permission and the version are set, since it touches only the lock
      // fields. Its holder "B" is the name expected in the prompt text.
      LockedByOther(id);
    }
    flow_.Override(ids, row.group);
    EXPECT_TRUE(host_.answers.empty());
    if (!row.prompts.empty()) {
      ASSERT_FALSE(host_.prompts.empty());
      EXPECT_EQ(host_.prompts[0].texts[0], "This document is currently checked out by B:");
    }
    EXPECT_EQ(Texts(), row.texts);
    EXPECT_EQ(actions_.pumps, row.pumps);
    std::vector<uint64_t> unlocked, deleted;
    for (const auto& action : actions_.queued) {
      // Checked for deletes as well as unlocks, so both kinds of action must carry the caller's
      // group.
      EXPECT_EQ(action->group_id, row.group);
      if (action->type == kActionUnlockObjects) {
        unlocked = action->object_ids;
        EXPECT_EQ(action->progress_text, "Overriding " + std::to_string(unlocked.size()) +
                                             " document lock" + (unlocked.size() > 1 ? "s" : "") +
                                             "...");
      }
      if (action->type == kActionDeleteObjects) deleted = action->object_ids;
    }
    EXPECT_EQ(unlocked, row.unlocked);
    EXPECT_EQ(deleted, row.deleted);
  }
}

// ---- Check in -------------------------------------------------------------------------------

TEST_F(DocLockWorkflowTest, ALoneUnchangedDocumentIsOnlyUnlockedAndShiftAsksFirst) {
  Document(1, "a.doc", true);
  // The file matches its recorded checksum, so there is no new content to upload: the check-in
  // shrinks to an unlock and the options dialog has no purpose.
  WorkFile(1, "a.doc", false);
  Select({1});
  EXPECT_TRUE(flow_.OnCheckIn(0));
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_TRUE(host_.option_requests.empty());
  ASSERT_EQ(actions_.queued.size(), 1u);
  EXPECT_EQ(actions_.queued[0]->type, kActionUnlockObjects);
  EXPECT_EQ(actions_.queued[0]->progress_text, "Unlocking 1 document...");
  EXPECT_EQ(actions_.pumps, 1);

  // The unlock above was only recorded, so the document still counts as locked by the user and the
  // same command can run again, this time with Shift.
  actions_.queued.clear();
  host_.shift = true;
  boxes_.SetNextAnswer(QMessageBox::No);
  EXPECT_FALSE(flow_.OnCheckIn(0));
  EXPECT_EQ(Texts(), std::vector<std::string>{"The selected document has not been changed and "
                                              "so will simply be unlocked.\n\nDo you wish to "
                                              "continue?"});
  EXPECT_TRUE(actions_.queued.empty());
}

// Two changed files and one unchanged one, with the dialog brought up by the user option and not
// by Shift. The test fixes the whole queue, because the upload of a file depends on the version
// made just before it.
TEST_F(DocLockWorkflowTest, CheckInQueuesUnlockThenVersionAndUploadPerChangedFileInOneGroup) {
  Document(1, "one.doc", true);
  Document(2, "two.doc", true);
  Document(3, "same.doc", true);
  // Version 4 is both the current and the last complete one; it is the number the create action
  // must name as its base.
  engine_.objects[1].current_version = engine_.objects[1].last_complete_version = 4;
  const std::string one = WorkFile(1, "one.doc", true);
  const std::string two = WorkFile(2, "two.doc", true);
  const std::string same = WorkFile(3, "same.doc", false);
  engine_.delta_small = true;
  central_.options.ShowCheckInOptions = true;
  host_.options.description = "second draft";
  host_.options.read_receipt = true;
  host_.options.only_with_shift = true;  // the user ticks "only with Shift"
  host_.options.email = CheckInOptions::kEmailNone;
  ASSERT_TRUE(flow_.CheckIn({1, 2, 3}, false, 0));
  ASSERT_EQ(host_.option_requests.size(), 1u);
  EXPECT_TRUE(host_.option_requests[0].plural);
  // The box is the reverse of ShowCheckInOptions: the option is on, so the box starts unticked.
  // The user ticks it, and the options are stored with ShowCheckInOptions off.
  EXPECT_FALSE(host_.option_requests[0].only_with_shift);
  ASSERT_EQ(host_.updated.size(), 1u);
  EXPECT_FALSE(host_.updated[0].ShowCheckInOptions);
  EXPECT_TRUE(host_.notified.empty()) << "the e-mail box was cleared";
  // One unlock for the unchanged document plus a create and an upload for each of the two changed
  // ones: 1 + 2 * 2 = 5.
  ASSERT_EQ(actions_.queued.size(), 5u);
  const int32_t group = actions_.queued[0]->group_id;
  const std::vector<int32_t> types = {kActionUnlockObjects, kActionCreateVersion,
                                      kActionUploadVersion, kActionCreateVersion,
                                      kActionUploadVersion};
  for (size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(actions_.queued[i]->type, types[i]) << i;
    EXPECT_EQ(actions_.queued[i]->group_id, group) << i;
  }
  EXPECT_EQ(actions_.queued[0]->object_ids, std::vector<uint64_t>{3});
  const Action& create = *actions_.queued[1];
  EXPECT_EQ(create.object_ids, std::vector<uint64_t>{1});
  EXPECT_EQ(create.base_version_id, 4) << "a delta candidate takes its current version";
  // The count covers only the files that get a new version, so it says 2 although three documents
  // were checked in.
  EXPECT_EQ(create.progress_text, "Beginning document check-in (1 of 2): one.doc...");
  EXPECT_TRUE(create.takes_new_version_id);
  const auto* metadata =
      dynamic_cast<const VaulderDocumentVersionMetadata*>(create.version_metadata.get());
  // The cast gives null for metadata of another class, so the test must stop here before it reads
  // the fields.
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(metadata->GetLeadingString(), "second draft");
  EXPECT_EQ(metadata->ReadReceiptRequested, 1);
  // The size is that of the edited file: "content of one.doc" has 18 bytes and " edited" adds 7,
  // which makes 25.
  EXPECT_EQ(metadata->FileSize, static_cast<int64_t>(fs::file_size(one)));
  const Action& upload = *actions_.queued[2];
  // The version does not exist yet when the upload is queued, so its id is 0 for now. The flag
  // marks the upload to receive the id that the create action before it obtains, which is why the
  // pair must stay in this order.
  EXPECT_EQ(upload.version_ids, std::vector<uint32_t>{0});
  EXPECT_TRUE(upload.takes_new_version_id);
  EXPECT_EQ(upload.file_path, one);
  EXPECT_EQ(upload.completion_text, "Document check-in complete: one.doc");
  EXPECT_NE(upload.upload_stream, nullptr);
  EXPECT_EQ(actions_.queued[4]->file_path, two);
  // The pump is posted once for the whole group, not once per action.
  EXPECT_EQ(actions_.pumps, 1);
  EXPECT_TRUE(fs::exists(same));
}

// Secure delete takes two routes: the unchanged file is wiped during the command, while the
// changed one is still needed as the source of the upload and is only marked for deletion
// afterwards.
TEST_F(DocLockWorkflowTest, KeepLockedAndSecureDeleteOfTheUnchangedFiles) {
  Document(1, "changed.doc", true);
  Document(2, "same.doc", true);
  WorkFile(1, "changed.doc", true);
  const std::string same = WorkFile(2, "same.doc", false);
  host_.shift = true;  // Shift shows the options although the user option is off
  host_.options.keep_locked = true;
  host_.options.secure_delete = true;
  // The user option is off, so the box comes up ticked. Leaving it ticked means no change, and the
  // options must not be stored again.
  host_.options.only_with_shift = true;
  Select({1, 2});
  ASSERT_TRUE(flow_.OnCheckIn(0));
  ASSERT_EQ(host_.option_requests.size(), 1u);
  EXPECT_TRUE(host_.option_requests[0].only_with_shift);
  EXPECT_TRUE(host_.updated.empty()) << "the box was left as it was";
  EXPECT_EQ(files_.wiped, std::vector<std::string>{same});
  EXPECT_FALSE(docs_.GetStateObject().HasWork(2));
  ASSERT_EQ(actions_.queued.size(), 2u) << "kept locked: no unlock action";
  EXPECT_EQ(actions_.queued[0]->type, kActionCreateVersion);
  EXPECT_TRUE(actions_.queued[0]->keep_locked);
  EXPECT_TRUE(actions_.queued[1]->secure_delete_source);
}

// The dialog lets other events through, so a lock checked before it may be gone after it. The
// check-in has to look again, drop just the lost document and go on with the rest.
TEST_F(DocLockWorkflowTest, ALockOverriddenWhileTheOptionsWereOpenLeavesOnlyThatDocument) {
  Document(1, "first.doc", true);
  Document(2, "second.doc", true);
  WorkFile(1, "first.doc", true);
  const std::string second = WorkFile(2, "second.doc", true);
  host_.shift = true;
  host_.options.email = CheckInOptions::kEmailNone;
  // B overrides the lock on the second and starts a version while the dialog is open.
  bool changed = false;
  host_.on_options = [&] {
    changed = true;
    engine_.objects[2].locked_locally = false;
    engine_.objects[2].locked_remotely = true;
    engine_.objects[2].incomplete_version = true;
  };
  ASSERT_TRUE(flow_.CheckIn({1, 2}, true, 0));
  EXPECT_TRUE(changed);
  // One message, naming the work file by its full path, since the entry still exists and the user
  // may want to rescue the edits.
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_NE(boxes_.shown()[0].text.toStdString().find(second), std::string::npos);
  ASSERT_EQ(actions_.queued.size(), 2u);
  EXPECT_EQ(actions_.queued[0]->object_ids, std::vector<uint64_t>{1});
  EXPECT_TRUE(fs::exists(second)) << "its work file is kept";
  EXPECT_TRUE(docs_.GetStateObject().HasWork(2));
}

// Differs from the test before in that the work entry has vanished too, so the path can no longer
// be looked up and the message has to fall back on the document's name.
TEST_F(DocLockWorkflowTest, AnOverrideNoticeHandledWhileTheOptionsWereOpenStillNamesTheDocument) {
  Document(1, "first.doc", true);
  Document(2, "second.doc", true);
  WorkFile(1, "first.doc", true);
  WorkFile(2, "second.doc", true);
  host_.shift = true;
  host_.options.email = CheckInOptions::kEmailNone;
  // The notice of B's override arrives while the dialog is open: the work entry goes with it.
  host_.on_options = [&] {
    engine_.objects[2].locked_locally = false;
    engine_.objects[2].locked_remotely = true;
    docs_.GetStateObject().RemoveWork(2);
  };
  ASSERT_TRUE(flow_.CheckIn({1, 2}, true, 0));
  ASSERT_EQ(Texts().size(), 1u);
  // The blank line directly before the name shows that the bare name is printed; a full path would
  // have its folder in between and not match.
  EXPECT_NE(Texts()[0].find("\n\nsecond.doc"), std::string::npos) << Texts()[0];
  EXPECT_EQ(Texts()[0].find("work file is kept"), std::string::npos)
      << "the notice removed the work file: the message must not promise it";
  ASSERT_EQ(actions_.queued.size(), 2u);
  EXPECT_EQ(actions_.queued[0]->object_ids, std::vector<uint64_t>{1});
}

// A work file gone, or swapped for a named pipe that no one writes to, while the options were
// open: the check-in refuses it at once (the open of a pipe must not wait for a writer).
class DocLockWorkflowSwapTest : public DocLockWorkflowTest,
                                public ::testing::WithParamInterface<bool> {};

// The first file is fine and may already have its actions in the queue when the second one fails,
// so the whole group is removed. Otherwise half of the check-in would run.
TEST_P(DocLockWorkflowSwapTest, AFileGoneOrSwappedForAPipeBeforeQueueingDropsTheGroup) {
  Document(1, "first.doc", true);
  Document(2, "second.doc", true);
  WorkFile(1, "first.doc", true);
  const std::string second = WorkFile(2, "second.doc", true);
  host_.shift = true;
  host_.on_options = [&] {
    // The removal has to come first in both cases, because mkfifo fails on a path that already
    // exists.
    fs::remove(second);
    if (GetParam()) ASSERT_EQ(::mkfifo(second.c_str(), 0600), 0);
  };
  EXPECT_FALSE(flow_.CheckIn({1, 2}, true, 0));
  EXPECT_TRUE(actions_.queued.empty());
  ASSERT_EQ(actions_.removed_groups.size(), 1u);
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         "The following file could not be opened for checking in:\n\n" + second});
}

// False runs the case of the missing file and true the case of the pipe. Both must end in the same
// message.
INSTANTIATE_TEST_SUITE_P(GoneOrPipe, DocLockWorkflowSwapTest, ::testing::Bool());

// A lock is the precondition of a check-in: a document that is simply unlocked is turned away with
// a message, before any work file or option matters.
TEST_F(DocLockWorkflowTest, NothingLockedByTheUserCannotBeCheckedIn) {
  Document(1, "a.doc", false);
  EXPECT_FALSE(flow_.CheckIn({1}, false, 0));
  EXPECT_EQ(Texts(), std::vector<std::string>{"These documents cannot be checked in (probably "
                                              "because they are not locked by you)."});
}

// ---- Resume ---------------------------------------------------------------------------------

TEST_F(DocLockWorkflowTest, AnInterruptedUploadResumesInsteadOfANewVersion) {
  DocFacts& facts = Document(1, "big.doc", true);
  facts.incomplete_version = true;
  facts.current_version = 5;
  const std::string file = WorkFile(1, "big.doc", true);
  // Set to the size on disk so that the resume accepts the file. The upload is tied to the size
  // recorded for the version, and another size is refused, as the next test shows.
  facts.versions_size = fs::file_size(file);
  docs_.GetStateObject().SetUploadInfo(1, 5, file, false, false, false, 0, 0, 0);
  // Nothing is left to check in; the resume queued its own group.
  EXPECT_FALSE(flow_.CheckIn({1}, false, 0));
  EXPECT_EQ(actions_.pumps, 1);
  ASSERT_EQ(actions_.queued.size(), 1u);
  const Action& upload = *actions_.queued[0];
  EXPECT_EQ(upload.type, kActionUploadVersion);
  // The interrupted version already exists, so the upload names it directly and takes no new id. A
  // fresh check-in queues 0 here with the flag set.
  EXPECT_EQ(upload.version_ids, std::vector<uint32_t>{5});
  EXPECT_FALSE(upload.takes_new_version_id);
  EXPECT_EQ(upload.progress_text, "Beginning document upload (1 of 1): big.doc...");
  EXPECT_EQ(upload.completion_text, "Document upload complete: big.doc");
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(DocLockWorkflowTest, AMovedFileBringsTheChooserAndAnotherSizeCancels) {
  DocFacts& facts = Document(1, "big.doc", true);
  facts.incomplete_version = true;
  // The version is recorded with 1000 bytes, while the file chosen below holds the 12 bytes of
  // "twelve bytes", so the size check must refuse it.
  facts.versions_size = 1000;
  docs_.GetStateObject().SetUploadInfo(1, 1, central_.root + "gone.doc", false, false, false, 0, 0,
                                       0);
  const std::string other = central_.root + "other.doc";
  std::ofstream(other) << "twelve bytes";
  host_.resume_file = other;
  bool cancelled = false;
  EXPECT_FALSE(flow_.ResumeUploads({1}, cancelled, 0));
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(host_.chooser_titles,
            std::vector<std::string>{"Select the resume file for: big.doc|big.doc"});
  // Two boxes in this order: first the news that the original file is missing, which leads to the
  // chooser, then the refusal of the file chosen there.
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "The file from which this document was originally uploading is not in "
                         "its original location:\n\nbig.doc",
                         "File size does not match size of original file."}));
  EXPECT_TRUE(actions_.queued.empty());
  // The group is removed even though nothing had been queued in it, so a failed resume ends the
  // same way however far it got.
  EXPECT_EQ(actions_.removed_groups.size(), 1u);
}

TEST_F(DocLockWorkflowTest, AnOverriddenDocumentLosesItsUploadEntry) {
  DocFacts& facts = Document(1, "big.doc", false);
  facts.incomplete_version = true;
  LockedByOther(1);
  docs_.GetStateObject().SetUploadInfo(1, 1, central_.root + "x.doc", false, false, false, 0, 0, 0);
  bool cancelled = false;
  // False with `cancelled` still false means that there was nothing to resume, not that the user
  // stopped it, so a caller may carry on with the rest of its work.
  EXPECT_FALSE(flow_.ResumeUploads({1}, cancelled, 0));
  EXPECT_FALSE(cancelled);
  // The lock is lost, so the upload can no longer be finished. With the entry dropped, later
  // check-ins do not try to resume it again.
  EXPECT_FALSE(docs_.GetStateObject().HasUpload(1));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
