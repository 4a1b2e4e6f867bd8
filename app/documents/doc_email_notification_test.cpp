// E-mail notifications over documents the fake engine describes. Recipients as a table: the
// on-every-document mark, members being removed, the current user left out, nothing shared,
// a member the local database does not hold, only flagged documents. The automatic flag on and off
// in its two rounds: the first locks what the user does not hold and queues the follow-up with the
// was-locked flags; the second changes the flag (keeping exactly the locks held before or by a
// pending upload) or, after No, releases exactly the locks the command took; the reasons a document
// is left out.
#include "app/documents/doc_email_notification.h"

#include <gtest/gtest.h>

#include "app/core/action.h"
#include "app/documents/doc_interface.h"
#include "app/records/document.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_doc_command_host.h"
#include "app/testing/recording_engine_port.h"
#include "engine/records/share_list.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

constexpr uint32_t kManager = vaulder_object_share_list::kManager;
// Keeps the manager right next to the mark, so a row using it shows that the mark alone excludes
// the member.
constexpr uint32_t kRemoving =
    vaulder_object_share_list::kManager | vaulder_object_share_list::kRemovedMark;

// The same recording engine backs docs_ and both engine ports of email_, so an edit to
// engine_.objects is seen by all of them. The message boxes are scripted, which lets a test set an
// answer before the call and compare the texts afterwards.
class DocEmailNotificationTest : public ::testing::Test {
 protected:
  DocEmailNotificationTest()
      : central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        email_(docs_, central_, filters_, list_, actions_, engine_, engine_, host_, nullptr) {
    // Registers the address of a member, which is already constructed when the constructor body
    // runs. The destructor must take it back before boxes_ is destroyed.
    vaulder_gui::SetMessageBoxes(&boxes_);
    central_.user = "u";
    // Every member the rows name but "stranger", whom the local database does not hold.
    for (const char* name : {"u", "a", "b", "c", "gone"}) {
      engine_.members[name] = {std::string("Full ") + name, std::string(name) + "@example.org"};
    }
    // An EXPECT, because the fatal ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  ~DocEmailNotificationTest() override {
    docs_.Stop();
    vaulder_gui::SetMessageBoxes(nullptr);
  }
  // Returns the engine's own entry, not the local copy, so a test can write Document(1,
  // {}).automatic_email = true and change what the code reads. An empty member list is enough for
  // the flag tests, which do not look at sharing.
  DocFacts& Document(uint64_t id, std::vector<std::pair<std::string, uint32_t>> members) {
    DocFacts facts;
    facts.id = id;
    facts.name = "n" + std::to_string(id) + ".doc";
    facts.share_list = std::move(members);
    engine_.Put(facts);
    return engine_.objects[id];
  }
  // The texts in the order shown. Comparing the whole list also proves that no further box
  // appeared.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& shown : boxes_.shown()) texts.push_back(shown.text.toStdString());
    return texts;
  }

  // Members are constructed in this order and destroyed in reverse, so docs_ and email_ must stay
  // below the objects they hold references to.
  RecordingDocumentsPort engine_;
  RecordingDocumentsCentral central_;
  SetDocumentFilters filters_;
  RecordingDocumentList list_;
  CDocInterface docs_;
  RecordingDocumentActions actions_;
  RecordingDocCommandHost host_;
  DocEmailNotification email_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
};

TEST_F(DocEmailNotificationTest, RecipientRows) {
  using Members = std::vector<std::pair<std::string, uint32_t>>;
  // An empty names list means that no wizard is expected; texts then tells the reported case from
  // the silent one.
  struct Row {
    const char* name;
    std::vector<Members> documents;  // ids 1, 2, ...
    std::vector<bool> flagged;
    bool only_flagged;
    std::vector<std::string> names;
    std::vector<std::string> recipients;  // "user everywhere-mark"
    std::vector<std::string> texts;
  };
  const std::string none = "None of the selected documents are shared with other users.";
  // Two rows are easy to misread. Where a is being removed from document 2, a is on both lists but
  // still ends as "a 0", and b, met there for the first time, as "b 0". In the flagged row
  // document 1 is skipped, so document 2 counts as the first and b keeps the mark.
  const std::vector<Row> rows = {
      {"a member of every document keeps the mark, one of some does not",
       {{{"u", kManager}, {"a", kManager}, {"b", kManager}}, {{"u", kManager}, {"a", kManager}}},
       {false, false},
       false,
       {"n1.doc", "n2.doc"},
       {"a 1", "b 0"},
       {}},
      {"a member joining at the second document is added without the mark",
       {{{"u", kManager}, {"a", kManager}}, {{"u", kManager}, {"a", kManager}, {"c", kManager}}},
       {false, false},
       false,
       {"n1.doc", "n2.doc"},
       {"a 1", "c 0"},
       {}},
      {"members being removed and the current user are left out",
       {{{"u", kManager}, {"a", kManager}, {"gone", kRemoving}}},
       {false},
       false,
       {"n1.doc"},
       {"a 1"},
       {}},
      {"a recipient being removed from a later document loses the mark",
       {{{"u", kManager}, {"a", kManager}}, {{"u", kManager}, {"a", kRemoving}, {"b", kManager}}},
       {false, false},
       false,
       {"n1.doc", "n2.doc"},
       {"a 0", "b 0"},
       {}},
      {"nothing shared: told", {{{"u", kManager}}, {}}, {false, false}, false, {}, {}, {none}},
      {"a member the local database does not hold: no wizard",
       {{{"u", kManager}, {"a", kManager}}, {{"u", kManager}, {"stranger", kManager}}},
       {false, false},
       false,
       {},
       {},
       {}},
      {"only flagged documents when asked",
       {{{"u", kManager}, {"a", kManager}}, {{"u", kManager}, {"b", kManager}}},
       {false, true},
       true,
       {"n2.doc"},
       {"b 1"},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    engine_.objects.clear();
    // Assigning a new object clears the shown boxes while the address registered in the
    // constructor stays valid.
    boxes_ = vaulder_gui::ScriptedMessageBoxes();
    host_.wizards.clear();
    // The fake wizard's answer differs from the 0 returned when no wizard runs, so the result
    // shows which path was taken.
    host_.email_result = 1;
    std::vector<uint64_t> ids;
    for (size_t i = 0; i < row.documents.size(); ++i) {
      // Ids start at 1 while the row's vectors start at 0.
      Document(i + 1, row.documents[i]).automatic_email = row.flagged[i];
      ids.push_back(i + 1);
    }
    const int result = email_.SendEmailNotification(ids, true, false, row.only_flagged);
    EXPECT_EQ(Texts(), row.texts);
    // Covers both the none-shared row and the row with an unreadable member; the texts compared
    // above are what separates them.
    if (row.names.empty()) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(host_.wizards.empty());
      continue;
    }
    EXPECT_EQ(result, 1);
    ASSERT_EQ(host_.wizards.size(), 1u);
    const EMAIL_NOTIFICATION_PARAMS& params = host_.wizards[0];
    EXPECT_EQ(params.names, row.names);
    std::vector<std::string> recipients;
    for (const auto& r : params.recipients) {
      // Rebuilds the row's notation, so one comparison checks the names, their order and the
      // marks.
      recipients.push_back(r.user_name + (r.on_every_share_list ? " 1" : " 0"));
      EXPECT_EQ(r.full_name, "Full " + r.user_name);
      EXPECT_EQ(r.email_address, r.user_name + "@example.org");
    }
    EXPECT_EQ(recipients, row.recipients);
    EXPECT_EQ(params.folders[0], "Users/u's documents");
  }
}

TEST_F(DocEmailNotificationTest, AutomaticOnTakesTheLocksFirstAndTheChangeKeepsOnlyEarlierOnes) {
  Document(1, {});  // held by the user before the command
  Document(2, {});
  Document(3, {});  // not held, but with a pending upload
  engine_.objects[1].locked = engine_.objects[1].locked_locally = true;
  // Null flags start the first round. Document 1 is already held, so the lock covers 2 and 3.
  ASSERT_TRUE(email_.AutomaticEmailNotification({1, 2, 3}, true, nullptr));
  ASSERT_EQ(actions_.queued.size(), 2u);
  const Action& lock = *actions_.queued[0];
  const Action& follow = *actions_.queued[1];
  EXPECT_EQ(lock.type, kActionLockObjects);
  EXPECT_EQ(lock.object_ids, (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(lock.progress_text, "Locking 2 documents...");
  EXPECT_TRUE(lock.continue_after_lock) << "a lock for a property change";
  EXPECT_EQ(follow.type, kActionEmailNotificationOn);
  // The shared group id ties the follow-up to its lock.
  EXPECT_EQ(follow.group_id, lock.group_id);
  EXPECT_EQ(follow.object_ids, (std::vector<uint64_t>{1, 2, 3}));
  // One flag for each id of the follow-up, in the same order, not just for the two being locked.
  EXPECT_EQ(follow.lock_before, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(actions_.pumps, 1);

  // The second round, the locks held: Yes changes the flag.
  for (uint64_t id : {2, 3}) engine_.objects[id].locked = engine_.objects[id].locked_locally = true;
  // The upload is recorded only after the flags were taken, so document 3 still has false there.
  // Its lock must be kept because of the upload lookup alone.
  docs_.GetStateObject().SetUploadInfo(3, 1, "/x", false, false, false, 0, 0, 0);
  // A copy, because follow refers to an action in the queue that is cleared next.
  const std::vector<bool> flags = follow.lock_before;
  actions_.queued.clear();
  boxes_.SetNextAnswer(QMessageBox::Yes);
  ASSERT_TRUE(email_.AutomaticEmailNotification({1, 2, 3}, true, &flags));
  // The list holds the texts of both rounds, so this also shows that the first round asked
  // nothing.
  EXPECT_EQ(Texts(), std::vector<std::string>{"Do you wish to turn automatic email notification "
                                              "on for the 3 documents selected?"});
  ASSERT_EQ(actions_.queued.size(), 1u);
  const Action& modify = *actions_.queued[0];
  EXPECT_EQ(modify.type, kActionModifyMetadata);
  EXPECT_EQ(modify.progress_text, "Updating properties for 3 documents...");
  ASSERT_NE(modify.metadata_parameters, nullptr);
  const auto& parameters = *modify.metadata_parameters;
  ASSERT_EQ(parameters.size(), 3u);
  std::vector<bool> keep;
  for (const auto& entry : parameters) {
    keep.push_back(entry.keep_lock);
    const auto* header = dynamic_cast<const VaulderDocument*>(entry.header.get());
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->AutomaticEmailNotification);
  }
  // Document 1 was held before and 3 has an upload, so only the lock on 2 is released with the
  // change.
  EXPECT_EQ(keep, (std::vector<bool>{true, false, true}));
}

TEST_F(DocEmailNotificationTest, NoReleasesExactlyTheLocksTheCommandTook) {
  for (uint64_t id : {1, 2, 3}) {
    // The flag starts as on; otherwise turning it off would drop the documents as already off
    // before the question.
    Document(id, {}).automatic_email = true;
    // Already locked locally, as after a finished lock round, so the call reaches the question
    // directly.
    engine_.objects[id].locked = engine_.objects[id].locked_locally = true;
  }
  docs_.GetStateObject().SetUploadInfo(3, 1, "/x", false, false, false, 0, 0, 0);
  const std::vector<bool> flags = {true, false, false};
  boxes_.SetNextAnswer(QMessageBox::No);
  // True after No, because an unlock was queued.
  ASSERT_TRUE(email_.AutomaticEmailNotification({1, 2, 3}, false, &flags));
  ASSERT_EQ(actions_.queued.size(), 1u);
  EXPECT_EQ(actions_.queued[0]->type, kActionUnlockObjects);
  EXPECT_EQ(actions_.queued[0]->object_ids, std::vector<uint64_t>{2})
      << "not the one held before, not the one with a pending upload";

  // From the command (no flags) nothing was locked by it, so No releases nothing.
  actions_.queued.clear();
  boxes_.SetNextAnswer(QMessageBox::No);
  // The same locks and the same answer as above; only the missing flags differ, and they make the
  // result false.
  EXPECT_FALSE(email_.AutomaticEmailNotification({1, 2, 3}, false, nullptr));
  EXPECT_TRUE(actions_.queued.empty());
}

TEST_F(DocEmailNotificationTest, TheReasonsADocumentIsLeftOut) {
  for (uint64_t id : {1, 2, 3}) Document(id, {});
  for (uint64_t id : {1, 2, 3}) engine_.objects[id].automatic_email = true;
  // With no document left there is nothing to continue with, so the box only explains and no
  // answer needs scripting.
  EXPECT_FALSE(email_.AutomaticEmailNotification({1, 2, 3}, true, nullptr));
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         "You cannot turn on automatic email notification for any of these "
                         "documents because:\n  - they already have automatic email notification "
                         "turned on\n"});
  EXPECT_TRUE(actions_.queued.empty());

  boxes_ = vaulder_gui::ScriptedMessageBoxes();
  engine_.objects[1].automatic_email = false;
  engine_.objects[3].automatic_email = false;
  engine_.objects[2].automatic_email = false;
  // Document 2 is now dropped for its remote lock alone, as its flag was cleared just above.
  engine_.objects[2].locked = engine_.objects[2].locked_remotely = true;
  boxes_.SetNextAnswer(QMessageBox::Ok);
  ASSERT_TRUE(email_.AutomaticEmailNotification({1, 2, 3}, true, nullptr));
  // One document is dropped, yet the text says "they are", since the wording follows the three
  // that were chosen.
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         "You cannot change automatic email notification state of 1 of these "
                         "documents because:\n  - they are locked by other users (or locked by "
                         "you non-locally)\n\nDo you wish to continue without these documents?"});
  ASSERT_FALSE(actions_.queued.empty());
  // Neither 1 nor 3 is locked, so the first queued action is the lock, and it leaves out 2.
  EXPECT_EQ(actions_.queued[0]->object_ids, (std::vector<uint64_t>{1, 3}));

  central_.state = kDocOffline;
  boxes_ = vaulder_gui::ScriptedMessageBoxes();
  // Document 1 could still be changed, but the session test comes before the selection, so the
  // online message is the only one.
  EXPECT_FALSE(email_.AutomaticEmailNotification({1}, true, nullptr));
  EXPECT_EQ(Texts(), std::vector<std::string>{"This action requires you to be online."});
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
