// Delete, Restore and Empty Deleted over documents the fake engine describes, as one table:
// marking (with and without the prompt, a document the user has locked), Shift going straight
// to the confirmations, a Manager deleting for everyone and others unsharing, Yes to All
// counted per kind, unsharing a document another member has locked refused, restoring, the
// work file wiped by a mark, and Empty Deleted keeping only what can go.
#include "app/documents/doc_delete.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/core/action.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/records/document_private_data.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_doc_command_host.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

// Records the paths it is asked to wipe and leaves the disk alone, so a test can name work files
// that do not exist.
class WipingFileAccess final : public DocumentFileAccess {
 public:
  bool CanOpenFile(Mode, const std::string&) override { return true; }
  void SecureDeleteFiles(const std::vector<std::string>& files, bool) override {
    wiped.insert(wiped.end(), files.begin(), files.end());
  }
  std::vector<std::string> wiped;
};

// "<type> <ids> <progress>" of each queued action, and its per-document lines.
std::vector<std::string> Describe(const std::deque<std::unique_ptr<Action>>& queued) {
  // The ids keep the order in which the action holds them, so the table also pins the order in
  // which DocDelete walked the documents.
  std::vector<std::string> out;
  for (const auto& action : queued) {
    std::string text = std::to_string(action->type);
    for (const uint64_t id : action->object_ids) text += " " + std::to_string(id);
    text += " " + action->progress_text;
    for (const auto& line : action->progress_lines) text += " | " + line;
    if (action->type == kActionSetPrivateData) {
      // The marks follow the progress text, one per change, in list order. Two marked documents
      // therefore end in "mask 4 hide mask 4 hide", and a missing change would show.
      for (const auto& change : action->private_data_changes) {
        const auto* c = dynamic_cast<const VaulderDocumentPrivateDataChanges*>(change.get());
        if (c == nullptr) continue;
        text += std::string(" mask ") + std::to_string(c->Mask) + (c->Hidden ? " hide" : " show");
      }
    }
    out.push_back(text);
  }
  return out;
}

// DocDelete runs here with a real CDocInterface, while the engine, lists, queue, file access and
// prompts around it are test doubles that the tests fill beforehand and read afterwards.
class DocDeleteTest : public ::testing::Test {
 public:  // the table rows' setups reach the fixture
  // engine_ stands in for several ports of docs_ and for the objects port of delete_, so a
  // permission or lock set on one fake object is seen by both. The members delete_ refers to are
  // declared above it.
  DocDeleteTest()
      : central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        delete_(docs_, central_, filters_, list_, actions_, files_, engine_, host_, nullptr) {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    central_.root = dir_.path().string() + "/";
    // A constructor cannot use ASSERT, so a failed start is recorded and the test body still runs.
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  ~DocDeleteTest() override {
    // docs_ stops first, while the globals it may use are still set. They are cleared before the
    // members they point to are destroyed.
    docs_.Stop();
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  platform::testing::TempDir dir_;
  RecordingDocumentsPort engine_;
  RecordingDocumentsCentral central_;
  SetDocumentFilters filters_;
  RecordingDocumentList list_;
  CDocInterface docs_;
  RecordingDocumentActions actions_;
  WipingFileAccess files_;
  RecordingDocCommandHost host_;
  DocDelete delete_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
};

// Each row sets up the documents, runs one command, and compares the queued actions, the message
// box texts and the number of prompts.
TEST_F(DocDeleteTest, Rows) {
  using Setup = std::function<void(DocDeleteTest&)>;
  enum Command { kDelete, kShiftDelete, kRestore, kEmpty };
  struct Row {
    const char* name;
    Setup setup;  // documents 1, 2, 3 exist: unmarked, not locked, the user a Manager
    Command command;
    std::vector<int64_t> selected;
    // Answers are scripted in the order of the questions, and DocDelete asks about the last
    // document first. In the row with {kPromptNo, kPromptOk} over {1, 2}, the No therefore belongs
    // to 2 and only 1 is marked.
    std::deque<int> prompts;
    std::vector<QMessageBox::StandardButton> boxes;
    std::vector<std::string> queued;
    std::vector<std::string> texts;
    size_t prompt_count;
  };
  const auto hidden = [](std::vector<uint64_t> ids) {
    // The ids are captured by copy because the parameter is gone by the time the row's setup runs.
    return [ids](DocDeleteTest& t) {
      for (const uint64_t id : ids) t.engine_.objects[id].hidden = true;
    };
  };
  // The action type is taken from the constants, so the expected strings follow if their values
  // change.
  const std::string d = std::to_string(kActionDeleteObjects) + " ";
  const std::string u = std::to_string(kActionUnshareObjects) + " ";
  const std::string p = std::to_string(kActionSetPrivateData) + " ";
  // In the first row document 1 is already marked, so OnDelete sends 2 to marking and 1 to
  // removal. That gives one prompt for each and two actions, the mark queued first.
  const std::vector<Row> rows = {
      {"marked and unmarked: one mark and one delete in one group",
       hidden({1}),
       kDelete,
       {1, 2},
       {kPromptOk, kPromptOk},
       {},
       {p + "2 Marking 1 document for delete... mask 4 hide",
        d + "1 Deleting 1 document... | Deleting d1.doc..."},
       {},
       2},
      {"Shift: straight to the confirmations, Yes to All once",
       {},
       kShiftDelete,
       {1, 2},
       {kPromptYesToAll},
       {},
       {d + "2 1 Deleting 2 documents... | Deleting d2.doc... | Deleting d1.doc..."},
       {},
       1},
      {"not a Manager: unshared",
       [](DocDeleteTest& t) { t.engine_.objects[1].may_delete = false; },
       kShiftDelete,
       {1},
       {kPromptOk},
       {},
       {u + "1 Unsharing 1 document... | Unsharing d1.doc..."},
       {},
       1},
      {"Yes to All for deletes still asks the first unshare",
       [](DocDeleteTest& t) { t.engine_.objects[2].may_delete = false; },
       kShiftDelete,
       {1, 2, 3},
       {kPromptYesToAll, kPromptOk},
       {},
       {d + "3 1 Deleting 2 documents... | Deleting d3.doc... | Deleting d1.doc...",
        u + "2 Unsharing 1 document... | Unsharing d2.doc..."},
       {},
       2},
      {"unsharing a document B has locked is refused before any question",
       [](DocDeleteTest& t) {
         // The missing delete permission is what makes the lock count: with it, the document would
         // be deleted for everyone and the remote lock not even looked up.
         t.engine_.objects[1].may_delete = false;
         t.engine_.objects[1].locked = t.engine_.objects[1].locked_remotely = true;
       },
       kShiftDelete,
       {1},
       {},
       {},
       {},
       {"This document is locked by another user and so cannot be unshared at this time."},
       0},
      {"the prompt turned off: marked without asking",
       [](DocDeleteTest& t) { t.central_.options.ShowDocumentDeletionPrompt = false; },
       kDelete,
       {1, 2},
       {},
       {},
       {p + "1 2 Marking 2 documents for delete... mask 4 hide mask 4 hide"},
       {},
       0},
      {"a document the user has locked is not marked",
       [](DocDeleteTest& t) {
         // Document 2 brings up the warning box instead of a prompt. Its scripted Ok lets the loop
         // go on to 1, which accounts for the single prompt.
         t.engine_.objects[2].locked = t.engine_.objects[2].locked_locally = true;
       },
       kDelete,
       {1, 2},
       {kPromptOk},
       {QMessageBox::Ok},
       {p + "1 Marking 1 document for delete... mask 4 hide"},
       {"You cannot mark documents for deletion which you have locked."},
       1},
      {"No to the mark prompt drops that document",
       {},
       kDelete,
       {1, 2},
       {kPromptNo, kPromptOk},
       {},
       {p + "1 Marking 1 document for delete... mask 4 hide"},
       {},
       2},
      {"restore: only the marked ones",
       hidden({1}),
       kRestore,
       {1, 2},
       {},
       {},
       {p + "1 Restoring 1 deleted document... mask 4 show"},
       {},
       0},
      {"restore of unmarked documents queues nothing", {}, kRestore, {1, 2}, {}, {}, {}, {}, 0},
      {"Empty Deleted: what can go goes, after the confirmation",
       [](DocDeleteTest& t) {
         for (uint64_t id : {1, 2}) {
           t.engine_.objects[id].hidden = true;
           // The filter only supplies the candidates. The hidden mark is checked again for each
           // document, so the setup needs both.
           t.filters_.AddObjIDtoFilter(kFilterDeletedDocuments, static_cast<int64_t>(id));
         }
         // Without the permission and locked by someone else, document 2 is sorted out before
         // DeleteDocuments is called. Otherwise its lock would refuse document 1 as well and
         // nothing would be queued.
         t.engine_.objects[2].may_delete = false;
         t.engine_.objects[2].locked = t.engine_.objects[2].locked_remotely = true;
       },
       kEmpty,
       {},
       {kPromptOk},
       {},
       {d + "1 Deleting 1 document... | Deleting d1.doc..."},
       {},
       1},
      {"Empty Deleted with only documents others hold",
       [](DocDeleteTest& t) {
         // The only candidate is sorted out, so the command ends with the information box and
         // never gets to the confirmation prompt.
         t.engine_.objects[2].hidden = true;
         t.filters_.AddObjIDtoFilter(kFilterDeletedDocuments, 2);
         t.engine_.objects[2].may_delete = false;
         t.engine_.objects[2].locked = t.engine_.objects[2].locked_remotely = true;
       },
       kEmpty,
       {},
       {},
       {},
       {},
       {"There are no documents that can be permanently destroyed at this time."},
       0},
  };
  // All rows share one fixture, so whatever a row reads or changes is reset here first. A new
  // field that a setup modifies needs its reset here as well.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    engine_.objects.clear();
    filters_.members.clear();
    central_.options.ShowDocumentDeletionPrompt = true;
    for (uint64_t id : {1, 2, 3}) {
      DocFacts facts;
      facts.id = id;
      facts.name = "d" + std::to_string(id) + ".doc";
      engine_.Put(facts);
    }
    // The setup runs after the three documents exist and the option is back on, so that it only
    // has to state how its row differs.
    if (row.setup) row.setup(*this);
    // Assigning a fresh object clears the shown boxes and the answers while its address stays the
    // one registered in the constructor.
    boxes_ = vaulder_gui::ScriptedMessageBoxes();
    for (const auto answer : row.boxes) boxes_.SetNextAnswer(answer);
    host_.answers = row.prompts;
    host_.prompts.clear();
    actions_.queued.clear();
    list_.selected = row.selected;
    switch (row.command) {
      case kDelete:
      case kShiftDelete:
        delete_.OnDelete(row.command == kShiftDelete);
        break;
      case kRestore:
        delete_.OnRestoreDeletedDocument();
        break;
      case kEmpty:
        delete_.OnEmptyDeletedFilter();
        break;
    }
    EXPECT_EQ(Describe(actions_.queued), row.queued);
    std::vector<std::string> texts;
    for (const auto& shown : boxes_.shown()) texts.push_back(shown.text.toStdString());
    EXPECT_EQ(texts, row.texts);
    EXPECT_EQ(host_.prompts.size(), row.prompt_count);
    // An answer left over would mean that fewer questions were asked than the row scripts.
    EXPECT_TRUE(host_.answers.empty());
    // Two actions come from a mark with a delete or from a delete with an unshare. Either way they
    // must share a group.
    if (actions_.queued.size() > 1) {
      EXPECT_EQ(actions_.queued[0]->group_id, actions_.queued[1]->group_id);
    }
  }
}

TEST_F(DocDeleteTest, AManagerIsToldEveryoneLosesItAndMarkingWipesTheWorkFile) {
  for (uint64_t id : {1, 2}) {
    DocFacts facts;
    facts.id = id;
    facts.name = "w" + std::to_string(id) + ".doc";
    // Only document 1 may be deleted for everyone, so a single call has to produce both kinds of
    // confirmation.
    facts.may_delete = id == 1;
    engine_.Put(facts);
  }
  host_.answers = {kPromptOk, kPromptOk};
  EXPECT_TRUE(delete_.DeleteDocuments({1, 2}, 0));
  ASSERT_EQ(host_.prompts.size(), 2u);
  // The first prompt belongs to document 2, because the list is walked from its end.
  EXPECT_EQ(host_.prompts[0].texts.back(),
            "You do not have Manager permissions for this document, so it will only be deleted "
            "for you.");
  EXPECT_EQ(host_.prompts[1].texts.back(),
            "You have Manager permissions for this document, so it will be deleted for everyone.");
  // One delete and one unshare were queued, yet the pump is posted once for the whole group.
  EXPECT_EQ(actions_.pumps, 1);

  const std::string file = central_.root + "work/w1.doc";
  // The work entry is made directly in the state object. Its path is all that marking needs, since
  // the file access only records it.
  docs_.GetStateObject().SetWorkInfo(1, 1, false, file, {});
  host_.answers = {kPromptOk};
  EXPECT_TRUE(delete_.SetHiddenStatus(true, {1}, 0));
  // The wipe is expected as soon as the call returns, without the queued action having run.
  EXPECT_EQ(files_.wiped, std::vector<std::string>{file});
  // The work entry must go together with the file, or the state would still point to a wiped path.
  EXPECT_FALSE(docs_.GetStateObject().HasWork(1));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
