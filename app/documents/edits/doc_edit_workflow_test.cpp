// The edits under lock over documents the fake engine describes and the recording pages: the
// versions page (the read-only offers as a table, the lock queued before the page, the changed
// metadata and the roll-back with the lock given up by the last request, Cancel unlocking only
// a lock taken for the edit, offline), the share lists (the mode prompt, folder runs, "not
// changed", a document open for editing keeping its lock, read-only viewing marking seen), the
// properties pages (Reader, Author and Manager per page, notes seen on Cancel, a viewing copy
// on disk, the access level of other masks) and the move (the reasons, continuing without some
// documents, a name clash, a folder move in runs).
#include "app/documents/edits/doc_edit_workflow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "app/core/action.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_private_data.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/edits/doc_edit_pages.h"
#include "app/documents/edits/doc_move.h"
#include "app/records/document.h"
#include "app/records/document_version_metadata.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_doc_command_host.h"
#include "app/testing/recording_doc_edit_pages.h"
#include "app/testing/recording_engine_port.h"
#include "engine/records/object_info.h"
#include "engine/records/object_version_info.h"
#include "engine/records/share_list.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

// Folders as paths with filter ids from 1100 on, and the fixed filters as sets; the tree's
// focus and selection as the test sets them.
class FolderFilters final : public DocumentFilters {
 public:
  // Indexing creates the filter's set on first use, so no filter has to be set up beforehand, and
  // adding an id twice changes nothing.
  void AddObjIDtoFilter(uint32_t filter, int64_t id) override { members[filter].insert(id); }
  void AddObjIDsToFilter(uint32_t filter, const std::vector<int64_t>& ids) override {
    members[filter].insert(ids.begin(), ids.end());
  }
  void RemoveObjIDfromFilter(uint32_t filter, int64_t id) override { members[filter].erase(id); }
  // The id is noted in `forgotten` even when no filter held it, so the list shows the calls in
  // their order, not their effect.
  void RemoveObjIDfromAllFilters(int64_t id, bool, const std::vector<uint32_t>*) override {
    for (auto& [filter, ids] : members) ids.erase(id);
    forgotten.push_back(id);
  }
  void RemoveAllObjIDsfromFilter(uint32_t filter) override { members[filter].clear(); }
  // A folder's recursive members are those of every folder below it, in folder order.
  void GetObjIDsInFilter(uint32_t filter, std::vector<int64_t>& ids, bool recursive) override {
    // Replaces what the caller's vector held. The folder's own documents come first, in ascending
    // id order, before those of its sub-folders.
    ids.assign(members[filter].begin(), members[filter].end());
    // Filters below 1100 are the fixed ones and have no path, so the lookup in `paths` would throw
    // for them.
    if (!recursive || filter < 1100) return;
    const std::vector<std::string>& path = paths.at(filter);
    for (const auto& [other, other_path] : paths) {
      // Keeps just the folders strictly below this one. The length is tested first so that the
      // comparison cannot run past the end of a shorter path. For {"Shared"}, the path {"Shared",
      // "A"} is longer and starts alike, so it counts; {"Archive", "A"} fails the comparison and
      // {"Shared"} itself fails the length test.
      if (other == filter || other_path.size() <= path.size() ||
          !std::equal(path.begin(), path.end(), other_path.begin())) {
        continue;
      }
      ids.insert(ids.end(), members[other].begin(), members[other].end());
    }
  }
  int GetNumObjIDsInFilter(uint32_t filter) override {
    return static_cast<int>(members[filter].size());
  }
  bool IsObjIDInFilter(int64_t id, uint32_t filter) override { return members[filter].count(id); }
  // Compares whole paths, with case. Zero for an unknown path cannot clash with a folder, since
  // folder ids start at 1100.
  uint32_t GetPathID(const std::vector<std::string>& path) override {
    for (const auto& [id, known] : paths) {
      if (known == path) return id;
    }
    return 0;
  }
  // Adding a known path gives its old id back. New ids count up from 1100, so the first folder is
  // 1100 and the second 1101; this stays unique because no folder is ever erased from `paths`.
  // Parents are not created: {"A", "B"} alone adds one entry.
  uint32_t AddFolder(const std::vector<std::string>& path) override {
    const uint32_t known = GetPathID(path);
    if (known != 0) return known;
    const uint32_t id = 1100 + static_cast<uint32_t>(paths.size());
    paths[id] = path;
    return id;
  }
  uint32_t AddPath(const std::vector<std::string>& path, int64_t id) override {
    const uint32_t folder = AddFolder(path);
    members[folder].insert(id);
    return folder;
  }
  bool FolderExists(uint32_t id) override { return paths.count(id) != 0; }
  bool IsFilterAvailable(uint32_t) override { return true; }
  void UpdateObjectCounts() override {}
  void SetUnreadDocumentsBold(bool) override {}
  void SetLockedByMeIcon(bool) override {}
  void SetFilter(uint32_t) override {}
  // One flag answers for focus, selection and a selected folder, so a test switches between a
  // command on the tree and one on the list rows with a single assignment.
  bool HasFocus() override { return focus; }
  bool HasSelection() override { return focus; }
  bool IsFolderSelected() override { return focus; }
  std::vector<std::vector<std::string>> GetFolderPaths() override {
    std::vector<std::vector<std::string>> out;
    for (const auto& [id, path] : paths) out.push_back(path);
    return out;
  }
  // An unknown path has the id 0 and is reported by the false result, so `ids` should be read
  // together with it.
  bool GetObjIDsInFolder(const std::vector<std::string>& path, std::vector<int64_t>& ids) override {
    const uint32_t id = GetPathID(path);
    ids.assign(members[id].begin(), members[id].end());
    return id != 0;
  }

  std::map<uint32_t, std::set<int64_t>> members;
  std::map<uint32_t, std::vector<std::string>> paths;
  std::vector<int64_t> forgotten;
  bool focus = false;
};

// Joins the real document interface, read marks, edits and move to recorders for the engine, the
// queue, the pages and the prompts. Queued actions are recorded, not carried out, so a test plays
// the second pass itself: it sets the lock with `LockedHere` and calls the workflow again with the
// lock-before flags.
class DocEditWorkflowTest : public ::testing::Test {
 public:
  // The engine recorder stands in for several ports at once. `Clear()` is called here before
  // `cleared_` and `clear_works_` are constructed; that works because the function it returns
  // captures `this` and touches them when an edit calls it, not now.
  DocEditWorkflowTest()
      : central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        marks_(docs_, actions_, engine_),
        edits_(docs_, central_, filters_, list_, actions_, engine_, engine_, host_, pages_, &marks_,
               Clear(), nullptr),
        move_(docs_, central_, filters_, list_, actions_, engine_, engine_, host_, pages_, Clear(),
              nullptr) {
    // The registry and the scripted boxes are installed before the interface starts, so a question
    // asked from here on reaches the script instead of opening a window.
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    // The session's user is "u". `LockedBy(id, "u")` therefore means a lock of the same user held
    // elsewhere, and any other name a foreign lock.
    central_.user = "u";
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed
    // start is noted and the test goes on.
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  // The clear-work-files workflow as the edits see it: the ids noted, their entries gone.
  DocMove::ClearWorkFiles Clear() {
    return [this](const std::vector<uint64_t>& ids) {
      cleared_.insert(cleared_.end(), ids.begin(), ids.end());
      // Dropping the work entry matters for the flow: the document must no longer count as on disk
      // when the edit continues after the clearing.
      for (const uint64_t id : ids) docs_.GetStateObject().RemoveWork(id);
      return clear_works_;
    };
  }
  // The interface stops while the boxes and the registry are still installed. The global pointers
  // are then reset, because the objects behind them are members and are destroyed right after this
  // body.
  ~DocEditWorkflowTest() override {
    docs_.Stop();
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  // Describes a document to the engine and files it in its folder, which the filters create if
  // needed. The default name comes from the id, so 7 becomes "d7.doc". The reference returned is
  // the engine's own entry, so a test changes the facts after the call and the workflow sees them.
  DocFacts& Document(uint64_t id, const std::vector<std::string>& folders = {"Shared"},
                     const std::string& name = "") {
    DocFacts facts;
    facts.id = id;
    facts.name = name.empty() ? "d" + std::to_string(id) + ".doc" : name;
    facts.folders = folders;
    // By default "u" holds the Manager word 0xFFF and "B" the Author word 0x1F3, so a test can
    // raise B's rights and see a real change.
    facts.share_list = {{"u", 0xFFF}, {"B", 0x1F3}};
    engine_.Put(facts);
    filters_.AddPath(folders, static_cast<int64_t>(id));
    return engine_.objects[id];
  }
  // Both flags are needed: the workflow treats a lock that is set but not local as held elsewhere.
  void LockedHere(uint64_t id) {
    engine_.objects[id].locked = true;
    engine_.objects[id].locked_locally = true;
  }
  // Clears the local flag too, so the call also works on a document that was locked here before.
  void LockedBy(uint64_t id, const std::string& holder) {
    DocFacts& facts = engine_.objects[id];
    facts.locked = true;
    facts.locked_locally = false;
    facts.locked_remotely = true;
    facts.lock_holder = holder;
  }
  // The texts of all boxes since the start of the test, oldest first. The list is not emptied
  // between steps, so `back()` is the latest question.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& shown : boxes_.shown()) texts.push_back(shown.text.toStdString());
    return texts;
  }
  std::vector<int32_t> QueuedTypes() {
    std::vector<int32_t> types;
    for (const auto& action : actions_.queued) types.push_back(action->type);
    return types;
  }
  // The lock and the edit's own action of one new group, the lock continuing into the edit.
  void ExpectLockThen(int32_t type, const std::vector<uint64_t>& locked) {
    // A failed ASSERT leaves this helper but not the calling test. The exact count of two also
    // proves that no unlock or modify request slipped in, and the positions prove that the lock
    // goes first.
    ASSERT_EQ(actions_.queued.size(), 2u);
    const Action& lock = *actions_.queued[0];
    EXPECT_EQ(lock.type, kActionLockObjects);
    EXPECT_EQ(lock.object_ids, locked);
    EXPECT_TRUE(lock.continue_after_lock);
    EXPECT_EQ(actions_.queued[1]->type, type);
    // A zero id would mean that the two actions were queued without a group of their own.
    EXPECT_NE(lock.group_id, 0);
    EXPECT_EQ(actions_.queued[1]->group_id, lock.group_id);
    // The counter runs on through the test, so a test that expects a lock several times resets
    // `pumps` in between.
    EXPECT_EQ(actions_.pumps, 1);
  }

  RecordingDocumentsPort engine_;
  RecordingDocumentsCentral central_;
  FolderFilters filters_;
  RecordingDocumentList list_;
  CDocInterface docs_;
  RecordingDocumentActions actions_;
  DocPrivateData marks_;
  RecordingDocCommandHost host_;
  RecordingDocEditPages pages_;
  DocEditWorkflow edits_;
  DocMove move_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  std::vector<uint64_t> cleared_;
  // What the clearing function reports back; true tells the edit that the copies are gone and it
  // may go on.
  bool clear_works_ = true;
};

// ---- Versions -------------------------------------------------------------------------------

TEST_F(DocEditWorkflowTest, VersionsOfADocumentThatCannotBeLockedAreOfferedReadOnly) {
  struct Row {
    const char* name;
    // A plain function pointer: the lambdas of the table capture nothing and get the fixture as a
    // parameter instead.
    void (*setup)(DocEditWorkflowTest&, uint64_t);
    QMessageBox::StandardButton answer;
    const char* question;
    bool page;
  };
  const Row rows[] = {
      {"no lock right",
       [](DocEditWorkflowTest& t, uint64_t id) { t.engine_.objects[id].may_lock = false; },
       QMessageBox::Yes,
       "You cannot lock this document because you do not have sufficient permissions.", true},
      {"locked by B", [](DocEditWorkflowTest& t, uint64_t id) { t.LockedBy(id, "B"); },
       QMessageBox::Yes, "You cannot lock this document because it is locked by another user.",
       true},
      {"locked by u elsewhere", [](DocEditWorkflowTest& t, uint64_t id) { t.LockedBy(id, "u"); },
       QMessageBox::Yes, "You cannot lock this document because you have it locked non-locally.",
       true},
      {"locked by B, No", [](DocEditWorkflowTest& t, uint64_t id) { t.LockedBy(id, "B"); },
       QMessageBox::No, "You cannot lock this document because it is locked by another user.",
       false},
  };
  // Each row gets a document of its own, 11 to 14, so the lock state set by one row cannot affect
  // the next.
  uint64_t id = 10;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ++id;
    Document(id);
    row.setup(*this, id);
    // Boxes and pages add up over the rows, so each row compares with the counts taken before its
    // call.
    const size_t shown = boxes_.shown().size();
    const size_t opened = pages_.opened.size();
    boxes_.SetNextAnswer(row.answer);
    pages_.result = kPageOk;  // nothing changed on a read-only page
    edits_.EditDocumentVersions(id, false, nullptr);
    // Exactly one more box: after a Yes to the lock refusal the workflow is in read-only mode and
    // does not ask about the edit rights as well.
    ASSERT_EQ(boxes_.shown().size(), shown + 1);
    EXPECT_EQ(Texts().back(), std::string(row.question) +
                                  "\n\nDo you wish to view the versions in read-only mode?");
    // The last row answers No, which must leave the page count unchanged.
    ASSERT_EQ(pages_.opened.size(), opened + (row.page ? 1u : 0u));
    if (row.page) {
      EXPECT_TRUE(pages_.opened.back().read_only);
    }
    EXPECT_TRUE(actions_.queued.empty()) << "closing a read-only page queues nothing";
  }
}

TEST_F(DocEditWorkflowTest, OfflineVersionsAreReadOnlyAfterTheQuestion) {
  Document(5);
  // The offline branch reads neither rights nor locks, so the plain document is enough here; the
  // question alone decides.
  central_.state = kDocOffline;
  boxes_.SetNextAnswer(QMessageBox::Yes);
  edits_.EditDocumentVersions(5, false, nullptr);
  ASSERT_EQ(pages_.opened.size(), 1u);
  EXPECT_TRUE(pages_.opened[0].read_only);
  EXPECT_EQ(Texts().at(0),
            "You are currently in offline mode and so cannot edit the versions.\n\nIf you choose "
            "to continue, the versions will be read-only.\n\nDo you wish to continue?\n");
}

TEST_F(DocEditWorkflowTest, VersionChangesWithARollBackSendTheKeptMetadataThenTheRollBack) {
  DocFacts& facts = Document(7);
  // Five versions give the roll-back to 3 a changed version below it, 2, and one above it, 5.
  facts.version_ids = {1, 2, 3, 4, 5};
  // First pass: the lock, then action 42 with its lock-before byte clear.
  ASSERT_TRUE(edits_.EditDocumentVersions(7, false, nullptr));
  ExpectLockThen(kActionDocumentVersions, {7});
  EXPECT_EQ(actions_.queued[0]->progress_text, "Locking document...");
  EXPECT_EQ(actions_.queued[0]->completion_text, "Document locked");
  EXPECT_EQ(actions_.queued[1]->lock_before, std::vector<bool>{false});
  // The first pass is checked, so its two actions are removed; the counts below then cover the
  // second pass alone.
  actions_.queued.clear();

  // Second pass after the lock: descriptions of 2 and 5 changed, roll back to 3.
  LockedHere(7);
  // Runs in place of the user while the page is open. It writes to the same records that the
  // workflow reads once the page has closed.
  pages_.edit_versions = [](VersionsPageParams& params) {
    EXPECT_FALSE(params.read_only);
    EXPECT_TRUE(params.may_roll_back);
    auto& versions = params.info->get_versions();
    for (int32_t i = 0; i < static_cast<int32_t>(versions.GetSize()); ++i) {
      auto* metadata =
          dynamic_cast<VaulderDocumentVersionMetadata*>(versions.GetAt(i)->metadata_object.get());
      ASSERT_NE(metadata, nullptr);
      // All five descriptions are altered, but just 2 and 5 are reported as changed below. The
      // request must follow the reported list and not search for altered metadata.
      metadata->SetDescription("changed " + std::to_string(versions.GetAt(i)->version_id));
    }
    params.changed_versions = {2, 5};
    params.roll_back_to = 3;
  };
  // False says that the lock was taken for this edit, so the last request has to give it up.
  const bool locked_before = false;
  ASSERT_TRUE(edits_.EditDocumentVersions(7, false, &locked_before));
  // The order counts: the metadata must be sent while the lock is still held, and the roll-back
  // ends with its release.
  ASSERT_EQ(QueuedTypes(),
            (std::vector<int32_t>{kActionModifyVersionMetadata, kActionRollBackVersion}));
  const Action& modify = *actions_.queued[0];
  const Action& roll_back = *actions_.queued[1];
  EXPECT_EQ(modify.group_id, roll_back.group_id);
  EXPECT_EQ(modify.version_ids, std::vector<uint32_t>{2}) << "5 lies above the roll-back";
  // One metadata object for one version number; the two lists of the request run in parallel.
  ASSERT_EQ(modify.version_metadata_list.size(), 1u);
  EXPECT_EQ(dynamic_cast<VaulderDocumentVersionMetadata&>(*modify.version_metadata_list[0])
                .GetLeadingString(),
            "changed 2");
  EXPECT_TRUE(modify.keep_locked) << "the roll-back follows";
  EXPECT_EQ(modify.progress_text, "Updating version metadata...");
  EXPECT_EQ(roll_back.version_ids, std::vector<uint32_t>{3});
  EXPECT_FALSE(roll_back.keep_locked) << "the last request gives the lock up";
  EXPECT_EQ(roll_back.completion_text, "Version rollback complete");
  const std::vector<int32_t> types = QueuedTypes();
  // The roll-back releases the lock itself, so an unlock action would be one too many.
  EXPECT_EQ(std::count(types.begin(), types.end(), kActionUnlockObjects), 0);
}

TEST_F(DocEditWorkflowTest, CancelUnlocksOnlyALockTakenForTheEdit) {
  DocFacts& facts = Document(8);
  facts.version_ids = {1, 2};
  LockedHere(8);
  // This result stays in force for the three calls up to the switch to OK further down.
  pages_.result = kPageCancel;
  // Taken for this edit (action 42's byte clear): unlocked.
  const bool taken = false;
  // True although the user cancelled, because the unlock was queued.
  EXPECT_TRUE(edits_.EditDocumentVersions(8, false, &taken));
  ASSERT_EQ(QueuedTypes(), std::vector<int32_t>{kActionUnlockObjects});
  EXPECT_EQ(actions_.queued[0]->progress_text, "Unlocking document...");
  EXPECT_EQ(actions_.queued[0]->completion_text, "Document unlocked");
  actions_.queued.clear();
  // Held before (checked out: the command passes no byte): kept.
  EXPECT_FALSE(edits_.EditDocumentVersions(8, false, nullptr));
  // With a null flag the edit cannot claim the lock as its own, so Cancel leaves the queue empty
  // and returns false.
  EXPECT_TRUE(actions_.queued.empty());
  // Open for editing: kept although this edit took it.
  docs_.GetStateObject().SetWorkInfo(8, 2, true, "/w/d8.doc", {});
  EXPECT_FALSE(edits_.EditDocumentVersions(8, false, &taken));
  EXPECT_TRUE(actions_.queued.empty());
  // OK with only metadata: the change itself gives the lock up, no unlock.
  docs_.GetStateObject().RemoveWork(8);
  pages_.result = kPageOk;
  // One changed version and no roll-back: the metadata request is the last of its group and so
  // carries the release.
  pages_.edit_versions = [](VersionsPageParams& params) { params.changed_versions = {1}; };
  EXPECT_TRUE(edits_.EditDocumentVersions(8, false, &taken));
  ASSERT_EQ(QueuedTypes(), std::vector<int32_t>{kActionModifyVersionMetadata});
  EXPECT_FALSE(actions_.queued[0]->keep_locked);
}

// ---- Share lists ----------------------------------------------------------------------------

TEST_F(DocEditWorkflowTest, SharingTwoDocumentsOneLockedByBAsksTheModeAndEditsTheRest) {
  Document(21);
  Document(22);
  LockedBy(22, "B");
  // Both rows are selected although just 21 can be locked; the prompt, answered with edit, decides
  // what happens to 22.
  list_.selected = {21, 22};
  host_.answers = {kPromptEdit};
  edits_.OnSharing();
  ASSERT_EQ(host_.prompts.size(), 1u);
  // The lock covers 21 alone. Asking for 22 as well would fail on the lock held by B.
  ExpectLockThen(kActionDocumentShareLists, {21});
  const Action& edit = *actions_.queued[1];
  EXPECT_EQ(edit.object_ids, std::vector<uint64_t>{21});
  // The mode stays 1, as for several documents, though a single one is left to edit.
  EXPECT_EQ(edit.sharing_mode, 1);
  EXPECT_EQ(edit.lock_before, std::vector<bool>{false});
  EXPECT_EQ(actions_.queued[0]->progress_text, "Locking 1 document for sharelist editing...");

  // View: both shown read-only.
  actions_.queued.clear();
  // The first command pumped the queue once; the counter starts again for the second.
  actions_.pumps = 0;
  host_.answers = {kPromptView};
  edits_.OnSharing();
  // One page in all: the edit above stopped at the queued lock and opened none.
  ASSERT_EQ(pages_.opened.size(), 1u);
  EXPECT_TRUE(pages_.opened[0].read_only);
  // Viewing needs no lock, so the document locked by B is shown too.
  EXPECT_EQ(pages_.opened[0].object_ids, (std::vector<uint64_t>{21, 22}));
}

TEST_F(DocEditWorkflowTest, AFolderWithSubFoldersGivesOneModifyActionPerFolderRun) {
  // Creates the folders in the order Shared, A, B, with ids 1100 to 1102. The recursive list is
  // then 31, 32, 33, 34, and the neighbours 32 and 33 share a folder, which makes three runs.
  Document(31, {"Shared"});
  Document(32, {"Shared", "A"});
  Document(33, {"Shared", "A"});
  Document(34, {"Shared", "B"});
  for (uint64_t id : {31, 32, 33, 34}) LockedHere(id);
  // With the focus in the tree, the command works on the folder's documents and not on selected
  // rows.
  filters_.focus = true;
  docs_.SetFilter(filters_.GetPathID({"Shared"}), false, 101);
  boxes_.SetNextAnswer(QMessageBox::Yes);  // sub-folders too
  pages_.edit_sharing = [](SharingPageParams& params) {
    // Mode 3 is the folder with its sub-folders. The documents lie in three folders, and the page
    // gets no single path.
    EXPECT_EQ(params.mode, 3);
    EXPECT_TRUE(params.folder_path.empty());
    // Raises B from the default 0x1F3 to 0xFFF; without a real difference the edit would end as
    // "not changed".
    params.share_list->set_permissions("B", 0xFFF);
  };
  // All locked here before: the page opens at once and every lock is kept.
  edits_.OnSharing();
  ASSERT_EQ(pages_.opened.size(), 1u);
  ASSERT_EQ(QueuedTypes(), (std::vector<int32_t>{kActionModifySharelists, kActionModifySharelists,
                                                 kActionModifySharelists}));
  EXPECT_EQ(actions_.queued[0]->object_ids, std::vector<uint64_t>{31});
  EXPECT_EQ(actions_.queued[1]->object_ids, (std::vector<uint64_t>{32, 33}));
  EXPECT_EQ(actions_.queued[2]->object_ids, std::vector<uint64_t>{34});
  EXPECT_EQ(actions_.queued[1]->progress_text, "Updating sharelist for 2 documents...");
  // The completion text is left to the last request, so the group reports its end once and not per
  // folder.
  EXPECT_TRUE(actions_.queued[0]->completion_text.empty());
  EXPECT_EQ(actions_.queued[2]->completion_text, "Sharelist update complete");
  for (const auto& action : actions_.queued) {
    EXPECT_EQ(action->group_id, actions_.queued[0]->group_id);
    for (const auto& change : *action->sharelist_parameters) {
      EXPECT_TRUE(change.keep_lock) << "locks held before stay";
      uint32_t word = 0;
      EXPECT_TRUE(change.share_list.get_permissions("B", &word));
      EXPECT_EQ(word, 0xFFFu);
    }
  }
}

TEST_F(DocEditWorkflowTest, OkWithoutAChangeSaysSoAndUnlocksWhatTheEditLocked) {
  Document(41);
  Document(42);
  LockedHere(41);
  LockedHere(42);
  // 42 is open for editing: its lock stays although this edit took it.
  docs_.GetStateObject().SetWorkInfo(42, 1, true, "/w/d42.doc", {});
  // Both flags are false, so the flags alone would release both locks. The work entry of 42 is
  // what makes the difference.
  const std::vector<bool> before = {false, false};
  // The page is left without an edit, so the list comes back equal. The result is still true,
  // because an unlock was queued.
  EXPECT_TRUE(edits_.EditDocumentShareList({41, 42}, 1, false, &before));
  EXPECT_EQ(Texts().back(),
            "The share list was not changed. The selected documents will not be modified.");
  ASSERT_EQ(QueuedTypes(), std::vector<int32_t>{kActionUnlockObjects});
  EXPECT_EQ(actions_.queued[0]->object_ids, std::vector<uint64_t>{41});
  EXPECT_EQ(actions_.queued[0]->progress_text, "Unlocking 1 document...");
}

TEST_F(DocEditWorkflowTest, AChangedListReleasesOnlyTheLocksTakenForTheEdit) {
  Document(51);
  Document(52);
  LockedHere(51);
  LockedHere(52);
  docs_.GetStateObject().SetWorkInfo(52, 1, true, "/w/d52.doc", {});
  pages_.edit_sharing = [](SharingPageParams& params) {
    // C was not in the default list, so this adds a member instead of changing one.
    params.share_list->set_permissions("C", 1);
  };
  const std::vector<bool> before = {false, false};
  EXPECT_TRUE(edits_.EditDocumentShareList({51, 52}, 1, false, &before));
  ASSERT_EQ(QueuedTypes(), std::vector<int32_t>{kActionModifySharelists});
  const auto& changes = *actions_.queued[0]->sharelist_parameters;
  // One request for both documents, each with its own lock decision, so releasing 51 does not
  // touch 52.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_FALSE(changes[0].keep_lock) << "the request releases the lock taken for the edit";
  EXPECT_TRUE(changes[1].keep_lock) << "a document open for editing keeps its lock";
  EXPECT_TRUE(changes[0].share_list.is_shared_with("C"));
}

TEST_F(DocEditWorkflowTest, ReadOnlyViewingStillMarksTheShareListSeen) {
  DocFacts& facts = Document(61);
  // The list was last changed by someone other than "u", which gives the edit something to mark as
  // seen.
  facts.share_list_modifier = "B";
  facts.share_list_timestamp = 9;
  // True although nothing can be changed here: the queued mark counts as something queued.
  EXPECT_TRUE(edits_.EditDocumentShareList({61}, 0, true, nullptr));
  ASSERT_EQ(pages_.opened.size(), 1u);
  EXPECT_TRUE(pages_.opened[0].read_only);
  EXPECT_EQ(pages_.opened[0].folder_path, "Shared");
  // Just the mark is queued. A read-only view takes no lock and so has none to give back.
  ASSERT_EQ(QueuedTypes(), std::vector<int32_t>{kActionSetPrivateData});
  EXPECT_EQ(actions_.pumps, 1);
}

// ---- Properties, notes, tasks -----------------------------------------------------------------

TEST_F(DocEditWorkflowTest, ReaderAuthorAndManagerPerPage) {
  struct Row {
    const char* name;
    uint32_t permissions;
    int32_t mode;
    bool offered_read_only;
  };
  const Row rows[] = {
      {"Reader, notes", 0x001, PropertiesPageParams::kNotes, true},
      {"Reader, basic", 0x001, PropertiesPageParams::kBasicInformation, true},
      {"Author, notes", 0x1F3, PropertiesPageParams::kNotes, false},
      {"Author, tasks", 0x1F3, PropertiesPageParams::kTasks, false},
      {"Author, basic", 0x1F3, PropertiesPageParams::kBasicInformation, true},
      {"Manager, basic", 0xFFF, PropertiesPageParams::kBasicInformation, false},
  };
  uint64_t id = 70;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DocFacts& facts = Document(++id);
    facts.permissions = row.permissions;
    // The three facts follow from the bits of the word. 0x001 has none of them. 0x1F3 has 0x2 and
    // both bits of 0x30 but not 0x8, so an Author may lock and write notes but not change the
    // basic information. 0xFFF has them all.
    facts.may_lock = (row.permissions & 0x2) != 0;
    facts.share_bit_8 = (row.permissions & 0x8) != 0;
    facts.notes_bits = (row.permissions & 0x30) == 0x30;
    actions_.queued.clear();
    const size_t shown = boxes_.shown().size();
    const size_t opened = pages_.opened.size();
    // Set for every row, also where no question is expected; the box count below shows whether one
    // was asked.
    boxes_.SetNextAnswer(QMessageBox::Yes);
    pages_.result = kPageCancel;
    edits_.EditDocumentProperties(id, row.mode, "", false, nullptr);
    if (row.offered_read_only) {
      ASSERT_EQ(boxes_.shown().size(), shown + 1);
      EXPECT_EQ(Texts().back(),
                "You do not have sufficient permissions for this operation on the selected "
                "document.\n\nDo you wish to view it in read-only mode?");
      ASSERT_EQ(pages_.opened.size(), opened + 1);
      EXPECT_TRUE(pages_.opened.back().read_only);
      EXPECT_EQ(pages_.opened.back().mode, row.mode);
      // The rows offered read-only hold either 0x001 or 0x1F3, so Reader 0 and Author 1 are the
      // two levels possible here.
      EXPECT_EQ(pages_.opened.back().access_level, row.permissions == 1 ? 0 : 1);
    } else {
      // With enough rights no question is asked, and the first pass ends with the lock and the
      // edit's own action.
      EXPECT_EQ(boxes_.shown().size(), shown);
      ExpectLockThen(DocEditWorkflow::ConvertPropertiesModeToActionType(row.mode),
                     {static_cast<uint64_t>(id)});
    }
    // Reset per row, since the lock check expects exactly one pump.
    actions_.pumps = 0;
  }
}

TEST_F(DocEditWorkflowTest, NotesAreMarkedSeenOnCancelAndSentWithTheChangeOnOk) {
  DocFacts& facts = Document(81);
  facts.note_counter = 3;
  // The newest note is by B, so "u" has notes not yet seen.
  facts.note_modifier = "B";
  LockedHere(81);
  pages_.result = kPageCancel;
  EXPECT_TRUE(edits_.EditDocumentProperties(81, PropertiesPageParams::kNotes, "", false, nullptr));
  // Cancel still records the notes as seen. No unlock follows, because the null flag says the lock
  // was held before.
  ASSERT_EQ(QueuedTypes(), std::vector<int32_t>{kActionSetPrivateData});
  actions_.queued.clear();

  pages_.result = kPageOk;
  EXPECT_TRUE(edits_.EditDocumentProperties(81, PropertiesPageParams::kNotes, "", false, nullptr));
  // A single action this time: the seen mark travels inside the change instead of being queued
  // beside it.
  ASSERT_EQ(QueuedTypes(), std::vector<int32_t>{kActionModifyMetadata});
  const auto& change = actions_.queued[0]->metadata_parameters->at(0);
  EXPECT_TRUE(change.keep_lock) << "held before the edit";
  ASSERT_NE(change.private_data, nullptr) << "the notes marked seen go with the change";
  EXPECT_NE(change.header, nullptr);
  EXPECT_EQ(actions_.queued[0]->progress_text, "Updating document...");
}

TEST_F(DocEditWorkflowTest, AManagerPressingOkWithoutChangesStillQueuesTheMetadataChange) {
  Document(85, {"Shared"}, "plan.doc");
  LockedHere(85);
  const bool taken = false;
  EXPECT_TRUE(edits_.EditDocumentProperties(85, PropertiesPageParams::kBasicInformation, "new",
                                            false, &taken));
  ASSERT_EQ(pages_.opened.size(), 1u);
  EXPECT_EQ(pages_.opened[0].start_text, "new");
  EXPECT_EQ(pages_.opened[0].access_level, PropertiesPageParams::kManager);
  // The page changed nothing, yet a request is queued; with the false flag above it is also what
  // releases the lock.
  ASSERT_EQ(QueuedTypes(), std::vector<int32_t>{kActionModifyMetadata});
  EXPECT_FALSE(actions_.queued[0]->metadata_parameters->at(0).keep_lock);
  ASSERT_FALSE(engine_.unique_id_texts.empty());
  // The texts for the unique id hold the name as given and the folder "Shared" in lower case.
  EXPECT_EQ(engine_.unique_id_texts.back(), (std::vector<std::string>{"plan.doc", "shared"}));
}

TEST_F(DocEditWorkflowTest, PropertiesOfADocumentOnDiskForViewingYesRemovesTheCopyNoIsReadOnly) {
  Document(91);
  list_.selected = {91};
  // The false marks the copy as one for viewing; true further down marks it as open for editing.
  docs_.GetStateObject().SetWorkInfo(91, 1, false, "/w/d91.doc", {});
  // No: the page read-only, no lock.
  pages_.result = kPageCancel;
  boxes_.SetNextAnswer(QMessageBox::No);
  edits_.OnProperties("");
  ASSERT_EQ(pages_.opened.size(), 1u);
  EXPECT_TRUE(pages_.opened[0].read_only);
  EXPECT_TRUE(actions_.queued.empty());
  EXPECT_TRUE(cleared_.empty());
  // Yes: the copy is removed and the lock is taken as usual.
  boxes_.SetNextAnswer(QMessageBox::Yes);
  edits_.OnProperties("");
  // The id appears once: the No above removed nothing, and the Yes removed the copy before the
  // lock was queued.
  EXPECT_EQ(cleared_, std::vector<uint64_t>{91});
  ExpectLockThen(kActionDocumentProperties, {91});
  // Open for editing: the information first, then the page.
  actions_.queued.clear();
  LockedHere(91);
  docs_.GetStateObject().SetWorkInfo(91, 1, true, "/w/d91.doc", {});
  edits_.OnProperties("");
  EXPECT_EQ(Texts().back(),
            "This document is currently being edited, and so you will not be able to change the "
            "name or path at this time.");
  // Two pages in all: the read-only one after No and this one. The Yes in between stopped at the
  // lock, and here the lock is already held locally, so the page opens at once.
  EXPECT_EQ(pages_.opened.size(), 2u);
}

TEST_F(DocEditWorkflowTest, AMaskOtherThanTheThreeLevelsTakesTheLargestLevelItHolds) {
  EXPECT_EQ(DocEditWorkflow::AccessLevel(0x001), PropertiesPageParams::kReader);
  EXPECT_EQ(DocEditWorkflow::AccessLevel(0x1F3), PropertiesPageParams::kAuthor);
  EXPECT_EQ(DocEditWorkflow::AccessLevel(0xFFF), PropertiesPageParams::kManager);
  // 0x1F3 | 0x800 is 0x9F3. It holds every Author bit but not all of 0xFFF, so the extra bit does
  // not make a Manager.
  EXPECT_EQ(DocEditWorkflow::AccessLevel(0x1F3 | 0x800), PropertiesPageParams::kAuthor);
  // 0x003 holds the Reader bit 0x001 but lacks most of 0x1F3. A word of zero holds no level and
  // takes the lowest one.
  EXPECT_EQ(DocEditWorkflow::AccessLevel(0x003), PropertiesPageParams::kReader);
  EXPECT_EQ(DocEditWorkflow::AccessLevel(0x000), PropertiesPageParams::kReader);
  // There and back for each mode: 0 goes through 41, 1 through 46 and 2 through 45. Swapping 45
  // and 46 in one direction alone would show here.
  for (int32_t mode : {0, 1, 2}) {
    EXPECT_EQ(DocEditWorkflow::ConvertActionTypeToPropertiesMode(
                  DocEditWorkflow::ConvertPropertiesModeToActionType(mode)),
              mode);
  }
}

// ---- Move -----------------------------------------------------------------------------------

TEST_F(DocEditWorkflowTest, MovingAnUnmovableDocumentGivesTheReasonsAndQueuesNothing) {
  struct Row {
    const char* name;
    void (*setup)(DocEditWorkflowTest&, uint64_t);
    const char* reason;
  };
  const Row rows[] = {
      {"locked by B", [](DocEditWorkflowTest& t, uint64_t id) { t.LockedBy(id, "B"); },
       "  - it is locked by other users (or locked by you non-locally)\n"},
      {"being edited",
       [](DocEditWorkflowTest& t, uint64_t id) {
         // The lock is held locally so that the copy open for editing is the sole reason; a lock
         // held elsewhere would add the first one.
         t.LockedHere(id);
         t.docs_.GetStateObject().SetWorkInfo(id, 1, true, "/w/e.doc", {});
       },
       "  - it is currently on disk for editing\n"},
      {"no right",
       [](DocEditWorkflowTest& t, uint64_t id) { t.engine_.objects[id].share_bit_8 = false; },
       "  - you do not have sufficient permissions to move it\n"},
  };
  uint64_t id = 100;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Document(++id);
    row.setup(*this, id);
    // A single document leaves nothing to continue with, so the move ends with the reasons and
    // does not ask.
    EXPECT_FALSE(move_.MoveDocuments({id}, nullptr, {}, {}));
    EXPECT_EQ(Texts().back(), std::string("You cannot move this document because:\n") + row.reason);
    EXPECT_TRUE(actions_.queued.empty());
  }
}

TEST_F(DocEditWorkflowTest, MovingThreeOfWhichOneIsEditedContinuesWithTheOtherTwo) {
  Document(111);
  Document(112);
  Document(113);
  LockedHere(112);
  docs_.GetStateObject().SetWorkInfo(112, 1, true, "/w/e.doc", {});
  boxes_.SetNextAnswer(QMessageBox::Ok);
  EXPECT_TRUE(move_.MoveDocuments({111, 112, 113}, nullptr, {}, {}));
  // The text counts the documents left out, here 1 of 3, and uses the plural form in the reason
  // even for one.
  EXPECT_EQ(Texts().back(),
            "You cannot move 1 of these documents because:\n  - they are currently on disk for "
            "editing\n\nDo you wish to continue without these documents?");
  // The two remaining documents keep their order, which the lock-before flags rely on, one flag
  // for each id.
  ExpectLockThen(kActionMoveDocuments, {111, 113});
  const Action& move = *actions_.queued[1];
  EXPECT_EQ(move.object_ids, (std::vector<uint64_t>{111, 113}));
  EXPECT_EQ(move.lock_before, (std::vector<bool>{false, false}));

  // The second pass: the dialog, then one request for both with the new folder.
  LockedHere(111);
  LockedHere(113);
  actions_.queued.clear();
  pages_.move_to = {"Archive"};
  const std::vector<bool> before = {false, false};
  EXPECT_TRUE(move_.MoveDocuments({111, 113}, &before, {}, {}));
  // Both come from the same folder and go to the same one, so one request carries them.
  ASSERT_EQ(QueuedTypes(), std::vector<int32_t>{kActionModifyMetadata});
  const Action& modify = *actions_.queued[0];
  EXPECT_EQ(modify.progress_text, "Updating properties for 2 documents...");
  EXPECT_EQ(modify.completion_text, "Properties update complete");
  for (const auto& change : *modify.metadata_parameters) {
    // The flags passed in are false, so the move took both locks and its request gives them up.
    EXPECT_FALSE(change.keep_lock);
    EXPECT_EQ(dynamic_cast<VaulderDocument&>(*change.header).GetPathFolders(),
              std::vector<std::string>{"Archive"});
  }
}

TEST_F(DocEditWorkflowTest, TwoDocumentsOfTheSameNameMovedIntoOneFolderSendNothing) {
  Document(121, {"A"}, "same.doc");
  // The names differ in case alone and still clash. Folders A and B kept the two apart until now.
  Document(122, {"B"}, "Same.doc");
  LockedHere(121);
  LockedHere(122);
  pages_.move_to = {"C"};
  // The null flags with local locks skip the lock pass, so the dialog's target is checked in this
  // very call, before anything is queued.
  EXPECT_FALSE(move_.MoveDocuments({121, 122}, nullptr, {}, {}));
  EXPECT_TRUE(actions_.queued.empty());
  EXPECT_EQ(Texts().back(),
            "The changes you have attempted to make will result in multiple\ndocuments with the "
            "same folder and name. This is not allowed.\n\nYou will have to resolve this "
            "conflict before moving these documents.");
}

TEST_F(DocEditWorkflowTest, AFolderMoveGivesEachRunOfOneFolderItsOwnRequest) {
  Document(131, {"A"});
  Document(132, {"A", "B"});
  Document(133, {"A", "B"});
  for (uint64_t id : {131, 132, 133}) LockedHere(id);
  pages_.move_to = {"C"};
  // The first path, the target, is left empty, so the dialog supplies it from `move_to`; the
  // second is the folder to move.
  EXPECT_TRUE(move_.MoveFolderToFolder({}, {"A"}));
  ASSERT_EQ(pages_.opened.size(), 1u);
  EXPECT_TRUE(pages_.opened[0].folder_move);
  EXPECT_EQ(pages_.opened[0].path, std::vector<std::string>{"A"}) << "the dialog starts there";
  ASSERT_EQ(QueuedTypes(), (std::vector<int32_t>{kActionModifyMetadata, kActionModifyMetadata}));
  const auto folders_of = [](const Action& action) {
    std::vector<std::vector<std::string>> out;
    for (const auto& change : *action.metadata_parameters) {
      // The cast to a reference throws when the header is not a document, so a wrong type fails
      // the test instead of being passed over.
      out.push_back(dynamic_cast<VaulderDocument&>(*change.header).GetPathFolders());
    }
    return out;
  };
  // The moved folder's own path is replaced and the rest kept: {"A"} becomes {"C"}, and {"A", "B"}
  // becomes {"C", "B"}. The different results are why 131 needs a request apart from 132 and 133.
  EXPECT_EQ(folders_of(*actions_.queued[0]), (std::vector<std::vector<std::string>>{{"C"}}));
  EXPECT_EQ(folders_of(*actions_.queued[1]),
            (std::vector<std::vector<std::string>>{{"C", "B"}, {"C", "B"}}));
  EXPECT_TRUE(actions_.queued[0]->completion_text.empty());
  EXPECT_EQ(actions_.queued[1]->completion_text, "Properties update complete");
  EXPECT_EQ(actions_.queued[0]->group_id, actions_.queued[1]->group_id);
}

TEST_F(DocEditWorkflowTest, MovingADocumentOnDiskForViewingAsksToRemoveTheCopy) {
  Document(141);
  docs_.GetStateObject().SetWorkInfo(141, 1, false, "/w/v.doc", {});
  boxes_.SetNextAnswer(QMessageBox::Yes);
  EXPECT_TRUE(move_.MoveDocuments({141}, nullptr, {}, {}));
  EXPECT_EQ(Texts().back(),
            "This document is currently on disk for viewing.\nIt must be removed from disk "
            "before it can be moved.\n\nDo you wish to remove this document from disk?");
  EXPECT_EQ(cleared_, std::vector<uint64_t>{141});
  // The copy is removed first and the lock queued after it, in the same call; the move itself
  // waits for the second pass.
  ExpectLockThen(kActionMoveDocuments, {141});
}

TEST_F(DocEditWorkflowTest, MovingWhileOfflineIsRefused) {
  Document(151);
  central_.state = kDocOffline;
  // Unlike the versions page, a move has no read-only form to offer, so being offline ends it with
  // a message.
  EXPECT_FALSE(move_.MoveDocuments({151}, nullptr, {}, {}));
  EXPECT_EQ(Texts().back(), "This action requires you to be online.");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
