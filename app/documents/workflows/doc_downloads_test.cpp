// Downloads and local-copy removal by the documents area over an engine client logged in to
// the in-process test server (one server for the suite): local copies removed and asked for
// by count; Download All asking by count; three documents downloaded one after the other with
// the second deleted by another member meanwhile (positions 1 of 3, then 3 of 3; follow-ups
// moving on and staying with the last); an iterator kept unchanged while the session is
// unusable and dropped once nothing in it needs a download; a long iterator walked without
// recursion.
#include "app/documents/workflows/doc_downloads.h"

#include <gtest/gtest.h>

#include "app/core/action.h"
#include "app/documents/doc_interface.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/documents_server.h"
#include "app/testing/recording_doc_actions.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

class DocDownloadsServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { session_ = StartWithDocuments("vaulder_doc_downloads", pool_, 8); }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  DocDownloadsServerTest()
      : engine_(session_->engine()),
        central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        downloads_(docs_, central_, filters_, actions_, session_->engine()) {
    vaulder_gui::SetMessageBoxes(&boxes_);
    central_.user = session_->user();
    docs_.SetActive(true);
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  ~DocDownloadsServerTest() override {
    docs_.Stop();
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // Documents with content held locally, then their local copies dropped.
  std::vector<uint64_t> DocumentsToDownload(int count) {
    std::vector<uint64_t> ids;
    for (int i = 0; i < count; ++i) {
      const uint64_t id = pool_.Take();
      uint32_t version = 0;
      EXPECT_TRUE(UploadDocument(*session_, id,
                                 vaulder::stream_testing::RandomBytes(4000 + i, 40 + i), version));
      ids.push_back(id);
    }
    boxes_.SetNextAnswer(QMessageBox::Yes);
    downloads_.RemoveLocalCopies(nullptr, ids);
    return ids;
  }

  // The request maker's part for a download action, then the completion's handler.
  void RunDownload(Action& action) {
    int32_t request = 0;
    ASSERT_TRUE(
        session_->engine().request_download_object_versions(action.object_ids.front(), request));
    ASSERT_TRUE(session_->recorder().wait_for_event(vaulder::kEventDownloadFinished, request));
    downloads_.ServerResponseDownloadDequeue(action);
  }

  static std::unique_ptr<Action> FollowUp() {
    auto action = std::make_unique<Action>();
    action->status_text = "follow-up";
    return action;
  }

  static LoggedInEngine* session_;
  static DocumentPool pool_;
  EnginePort& engine_;
  RecordingDocumentsCentral central_;
  SetDocumentFilters filters_;
  RecordingDocumentList list_;
  RecordingDocumentActions actions_;
  CDocInterface docs_;
  DocDownloads downloads_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
};
LoggedInEngine* DocDownloadsServerTest::session_ = nullptr;
DocumentPool DocDownloadsServerTest::pool_;

TEST_F(DocDownloadsServerTest, ThreeDownloadsWithTheSecondDeletedMeanwhile) {
  ASSERT_TRUE(session_->failure().empty()) << session_->failure();
  const std::vector<uint64_t> ids = DocumentsToDownload(3);
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(),
            "Are you sure want to remove the local copies of these 3 documents?");
  ASSERT_FALSE(central_.status_messages.empty());
  EXPECT_EQ(central_.status_messages.back(), "Local copy removal complete");
  std::vector<int64_t> needing;
  filters_.GetObjIDsInFilter(kFilterDownloadDocuments, needing, false);
  EXPECT_EQ(needing.size(), 3u) << "the refresh placed them in the download filter";

  // Download All asks by count; No queues nothing.
  boxes_.SetNextAnswer(QMessageBox::No);
  EXPECT_FALSE(downloads_.OnDownloadAll(nullptr));
  EXPECT_EQ(boxes_.shown().back().text.toStdString(),
            "If you choose to continue, the contents of 3 documents will be downloaded.\n\nDo "
            "you wish to continue?");
  EXPECT_TRUE(actions_.queued.empty());

  ActionList follow_ups;
  follow_ups.push_back(FollowUp());
  ASSERT_TRUE(downloads_.DownloadDocuments(nullptr, ids, false, false, &follow_ups));
  EXPECT_EQ(actions_.pumps, 1);
  ASSERT_EQ(actions_.queued.size(), 1u);
  std::unique_ptr<Action> first = actions_.Take();
  EXPECT_EQ(first->type, kActionDownloadVersions);
  EXPECT_EQ(first->object_ids, std::vector<uint64_t>{ids[0]});
  EXPECT_TRUE(first->progress_text.starts_with("Beginning document download (1 of 3): "))
      << first->progress_text;
  EXPECT_FALSE(first->last_of_batch);
  EXPECT_EQ(first->follow_ups.size(), 1u);

  ASSERT_TRUE(PushDeletion(*session_, ids[1], "user02"));
  ASSERT_NO_FATAL_FAILURE(RunDownload(*first));
  EXPECT_TRUE(first->follow_ups.empty()) << "the follow-ups moved on with the next download";
  ASSERT_EQ(actions_.queued.size(), 1u);
  std::unique_ptr<Action> last = actions_.Take();
  EXPECT_EQ(last->object_ids, std::vector<uint64_t>{ids[2]});
  EXPECT_TRUE(last->progress_text.starts_with("Beginning document download (3 of 3): "))
      << last->progress_text;
  EXPECT_TRUE(last->last_of_batch);
  ASSERT_EQ(last->follow_ups.size(), 1u);
  EXPECT_EQ(last->follow_ups[0]->status_text, "follow-up");

  ASSERT_NO_FATAL_FAILURE(RunDownload(*last));
  EXPECT_TRUE(actions_.queued.empty());
  EXPECT_EQ(last->follow_ups.size(), 1u) << "they run once, when the last download completes";
  EXPECT_TRUE(docs_.GetStateObject().DownloadIterators().empty());
  std::vector<uint64_t> still;
  docs_.SelectDownloadDocuments({ids[0], ids[2]}, still, true, false);
  EXPECT_TRUE(still.empty()) << "both documents are held locally again";
}

TEST_F(DocDownloadsServerTest, AnIteratorWaitsForAUsableSessionAndEndsWhenNothingIsLeft) {
  const std::vector<uint64_t> ids = DocumentsToDownload(2);
  CDocState& state = docs_.GetStateObject();
  const uint64_t iterator = state.AddDownloadIteratorInfo(ids);
  // The connection went: an aborted download leaves the iterator exactly as it was.
  central_.state = kDocDisconnected;
  EXPECT_FALSE(downloads_.DownloadNextDocument(iterator, 2, false, nullptr, true));
  EXPECT_EQ(state.GetDownloadIteratorInfo(iterator), ids);
  EXPECT_TRUE(actions_.queued.empty());
  // Back online, both fetched by other means meanwhile: the iterator goes, nothing queued.
  central_.state = kDocOnline;
  for (const uint64_t id : ids) {
    int32_t request = 0;
    ASSERT_TRUE(session_->engine().request_download_object_versions(id, request));
    ASSERT_TRUE(session_->recorder().wait_for_event(vaulder::kEventDownloadFinished, request));
  }
  EXPECT_FALSE(downloads_.DownloadNextDocument(iterator, 2, false, nullptr, false));
  EXPECT_TRUE(actions_.queued.empty());
  EXPECT_TRUE(state.DownloadIterators().empty());

  // A long iterator of documents that need nothing is walked in one loop.
  const uint64_t long_one = state.AddDownloadIteratorInfo(std::vector<uint64_t>(20000, ids[0]));
  EXPECT_FALSE(downloads_.DownloadNextDocument(long_one, 20000, false, nullptr, false));
  EXPECT_TRUE(state.DownloadIterators().empty());

  // Nothing held locally can be removed twice: the second removal asks nothing.
  const size_t boxes = boxes_.shown().size();
  downloads_.RemoveLocalCopies(nullptr, ids);
  downloads_.RemoveLocalCopies(nullptr, ids);
  EXPECT_EQ(boxes_.shown().size(), boxes + 1);
  EXPECT_EQ(boxes_.shown().back().text.toStdString(),
            "Are you sure want to remove the local copies of these 2 documents?");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
