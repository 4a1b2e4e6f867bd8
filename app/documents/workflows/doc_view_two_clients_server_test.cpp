// View and Edit with two members A and B logged in to one in-process test server (one server
// and session pair for the suite). B (the documents' Manager) uploads the versions; A (an
// Author) views and edits them, so A's content always comes from the server. The actions A's
// workflows queue run as the pump, the request maker and the result dispatch run them: a
// download through A's engine port and then its follow-ups, a lock sent to the server and its
// answer handed to A's responses, a queued view, edit or work-with run again. Programs are
// never started: the process launcher records their argument vectors.
// A views B's document: a small download is not asked about, the view follows the download,
// and the read-only copy handed to the launcher is B's source byte for byte; B's second
// version makes A's next view rewrite it; View With skips the trust check; the untrusted
// prompt's Export exports instead. A edits: the lock goes to the server first and the
// writable file opens only after its answer. Auto-work level 1 writes the folder's other
// documents after their download, then opens the viewed one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/records/document.h"
#include "app/testing/documents_members.h"
#include "app/testing/prompt_answerer.h"
#include "app/testing/recording_file_access.h"
#include "app/testing/work_files_area.h"
#include "engine/records/object_info.h"
#include "engine/streams/testing/test_bytes.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using vaulder::client_testing::eventually;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The folder filter the auto-work rows name (the start files every document under another).
constexpr uint32_t kSharedFolder = 1201;
const std::vector<std::string> kSharedPath = {"Office", "Shared"};

class DocViewTwoClientsServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // B's documents, without versions, all in Office\Shared: B Manager, A Author.
    office_ = NewTwoMemberDocumentOffice("vaulder_doc_view_two", 1, 10, documents_);
  }
  static void TearDownTestSuite() {
    delete office_;
    office_ = nullptr;
  }

  DocViewTwoClientsServerTest()
      : a_(office_->member(0)),
        b_(office_->member(1)),
        launch_(dir_.path() / "data"),
        area_(*a_.port, files_, dir_.path().string() + "/a/", a_.name,
              DocViewEdit::TrustHost{[] { return false; }, [] { return true; },
                                     [](std::unique_ptr<COptions>) {}}) {
    EXPECT_TRUE(office_->failure().empty()) << office_->failure();
    EXPECT_TRUE(area_.started);
    // Download prompts are answered Download & View; the count says whether one was shown, and
    // a prompt no row expects fails the row instead of waiting for an answer.
    download_answers_.answers.assign(4, kPromptOk);
  }

  static uint64_t Take() {
    if (next_ >= documents_.size()) {
      ADD_FAILURE() << "documents used up";
      return 0;
    }
    return documents_[next_++];
  }
  // B uploads `content` as a new complete version of `id`; A's client comes to know it as the
  // newest, unlocked, without holding its content. Its id.
  uint32_t Publish(uint64_t id, const std::vector<uint8_t>& content) {
    uint32_t version = 0;
    EXPECT_TRUE(UploadVersion(*b_.port, *b_.recorder, id, content, &version)) << id;
    EXPECT_TRUE(eventually([&] {
      vaulder_object_info info;
      return a_.port->get_object_info(id, vaulder_object_info::kVersionSummary, info) &&
             info.get_last_complete_version_id() == version && LockStateOf(*a_.port, id) == 0;
    })) << "A never heard of version "
        << version << " of " << id;
    return version;
  }
  int32_t EntryVersion(uint64_t id) {
    std::string file;
    int32_t version = 0;
    bool locked = false;
    return docs_.GetStateObject().GetWorkInfo(id, file, version, locked) ? version : -1;
  }

  // Runs A's queued actions in order, at most `limit` of them, as the pump and the request
  // maker send them and the result dispatch answers them; the types run go to `ran_`. Mark
  // and receipt requests are dropped: no row looks at them.
  void Pump(int limit = 12) {
    for (int n = 0; n < limit && !actions_.queued.empty(); ++n) {
      std::unique_ptr<Action> action = actions_.Take();
      ran_.push_back(action->type);
      const uint64_t first = action->object_ids.empty() ? 0 : action->object_ids[0];
      int32_t request = 0;
      switch (action->type) {
        case kActionDownloadVersions:
          ASSERT_TRUE(FetchContent(*a_.port, *a_.recorder, first)) << first;
          downloads_.ServerResponseDownloadDequeue(*action);
          // Follow-ups left with the last download run next, before older queued work.
          for (auto it = action->follow_ups.rbegin(); it != action->follow_ups.rend(); ++it) {
            actions_.queued.push_front(std::move(*it));
          }
          break;
        case kActionLockObjects:
          ASSERT_TRUE(a_.port->request_lock_objects(action->object_ids, request));
          ASSERT_EQ(a_.recorder->completion(request), vaulder::kEventRequestSucceeded);
          responses_.ServerResponseObjectsLocked(action->object_ids, action->continue_after_lock);
          break;
        case kActionViewDocument:
          static_cast<void>(view_.ViewDocument(first, action->open_with, action->no_auto_work));
          break;
        case kActionEditDocument:
          static_cast<void>(view_.EditDocument(first, action->open_with, action->no_auto_work));
          break;
        case kActionWorkWithDocuments: {
          std::unique_ptr<Action> follow_up;
          if (!action->follow_ups.empty()) follow_up = std::move(action->follow_ups.front());
          bool taken = false;
          static_cast<void>(work_.WorkWithDocuments(action->object_ids, &follow_up, &taken));
          if (!taken && follow_up != nullptr) actions_.queued.push_front(std::move(follow_up));
          break;
        }
        default:
          break;
      }
    }
  }
  // The types of `ran_` that open or prepare files or fetch content, in order.
  std::vector<int32_t> WorkRun() const {
    std::vector<int32_t> work;
    for (const int32_t type : ran_) {
      if (type == kActionDownloadVersions || type == kActionLockObjects ||
          type == kActionViewDocument || type == kActionEditDocument ||
          type == kActionWorkWithDocuments) {
        work.push_back(type);
      }
    }
    return work;
  }
  std::vector<std::string> Opened(const std::string& path) const { return {"xdg-open", path}; }

  static LoggedInOffice* office_;
  static std::vector<uint64_t> documents_;
  static size_t next_;
  platform::testing::TempDir dir_;
  LoggedInMember& a_;
  LoggedInMember& b_;
  RecordingFileAccess files_;
  LaunchDoubles launch_;
  WorkFilesArea area_;
  RecordingDocumentsCentral& central_ = area_.central;
  SetDocumentFilters& filters_ = area_.filters;
  RecordingDocumentActions& actions_ = area_.actions;
  CDocInterface& docs_ = area_.docs;
  WorkingFiles& working_ = area_.working;
  DocResponses& responses_ = area_.responses;
  DocDownloads& downloads_ = area_.downloads;
  DocWorkLatest& work_ = area_.work;
  DocViewEdit& view_ = area_.view;
  vaulder_gui::ScriptedFileDialogs& file_dialogs_ = launch_.file_dialogs;
  vaulder_gui::RecordingProcessLauncher& launcher_ = launch_.launcher;
  vaulder_gui::ScriptedOpenWithChooser& chooser_ = launch_.chooser;
  std::vector<int32_t> ran_;
  PromptAnswerer<DownloadAndCommandPromptDialog> download_answers_;
  PromptAnswerer<UntrustedFileDialog> untrusted_answers_;
};
LoggedInOffice* DocViewTwoClientsServerTest::office_ = nullptr;
std::vector<uint64_t> DocViewTwoClientsServerTest::documents_;
size_t DocViewTwoClientsServerTest::next_ = 0;

TEST_F(DocViewTwoClientsServerTest, AViewsBsDocumentAfterItsDownloadAndBsNewVersionRewritesIt) {
  // The download before the view: asked about only above the automatic limit (262,144 bytes).
  const struct {
    size_t size;
    int prompts;
  } rows[] = {{200000, 0}, {300000, 1}};
  std::vector<uint64_t> ids;
  std::vector<std::vector<uint8_t>> sources;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    const uint64_t id = Take();
    sources.push_back(vaulder::stream_testing::RandomBytes(row.size, id));
    const uint32_t version = Publish(id, sources.back());
    ids.push_back(id);
    const std::string path = WorkingPathOf(*a_.port, working_, id);
    download_answers_.prompts = 0;
    ran_.clear();
    EXPECT_TRUE(view_.ViewDocument(id, false, false)) << "the download was queued";
    EXPECT_EQ(download_answers_.prompts, row.prompts);
    EXPECT_TRUE(launcher_.launched.empty());
    EXPECT_FALSE(fs::exists(path)) << "nothing written before the download";
    ASSERT_EQ(actions_.queued.size(), 1u);
    ASSERT_EQ(actions_.queued[0]->type, kActionDownloadVersions);
    ASSERT_EQ(actions_.queued[0]->follow_ups.size(), 1u);
    EXPECT_EQ(actions_.queued[0]->follow_ups[0]->type, kActionViewDocument);
    EXPECT_EQ(actions_.queued[0]->follow_ups[0]->object_ids, std::vector<uint64_t>{id});
    ASSERT_NO_FATAL_FAILURE(Pump());
    EXPECT_EQ(WorkRun(), (std::vector<int32_t>{kActionDownloadVersions, kActionViewDocument}));
    ASSERT_EQ(launcher_.launched.size(), 1u);
    EXPECT_EQ(launcher_.launched[0], Opened(path));
    EXPECT_TRUE(ReadAll(path) == sources.back()) << "B's source byte for byte";
    EXPECT_EQ(ModeOf(path) & 0333, 0u) << "read-only and never executable";
    EXPECT_EQ(EntryVersion(id), static_cast<int32_t>(version));
    launcher_.launched.clear();
  }

  // B adds version 2: A's next view downloads it and rewrites the copy.
  const uint64_t id = ids[0];
  const std::string path = WorkingPathOf(*a_.port, working_, id);
  const std::vector<uint8_t> second = vaulder::stream_testing::RandomBytes(150000, 7);
  const uint32_t v2 = Publish(id, second);
  ran_.clear();
  download_answers_.prompts = 0;
  EXPECT_TRUE(view_.ViewDocument(id, false, false));
  EXPECT_EQ(download_answers_.prompts, 0);
  EXPECT_TRUE(ReadAll(path) == sources[0]) << "the old copy stands until the download";
  ASSERT_NO_FATAL_FAILURE(Pump());
  EXPECT_EQ(WorkRun(), (std::vector<int32_t>{kActionDownloadVersions, kActionViewDocument}));
  EXPECT_TRUE(ReadAll(path) == second) << "rewritten with version 2";
  EXPECT_EQ(EntryVersion(id), static_cast<int32_t>(v2));
  EXPECT_EQ(files_.silent, std::vector<std::string>{path}) << "the old copy wiped unasked";
  ASSERT_EQ(launcher_.launched.size(), 1u);
  EXPECT_EQ(launcher_.launched[0], Opened(path));

  // Untrusted type. View With: no trust prompt, the Open With chooser launches the copy.
  central_.options.TrustedExtensions = {"doc"};
  untrusted_answers_.answers = {kPromptCancel};  // spare: a prompt fails the row, not hangs it
  chooser_.SetNextAnswer(0);
  static_cast<void>(view_.ViewDocument(id, true, false));
  EXPECT_EQ(untrusted_answers_.prompts, 0);
  ASSERT_EQ(chooser_.offered.size(), 1u);
  ASSERT_EQ(launcher_.launched.size(), 2u);
  EXPECT_EQ(launcher_.launched[1], (std::vector<std::string>{"viewer", path}));

  // The untrusted prompt's Export: B's document goes through the save dialog, nothing opens.
  const std::string exported = dir_.path().string() + "/exported.txt";
  file_dialogs_.SetNextAnswer(QStringList{QString::fromStdString(exported)});
  untrusted_answers_.answers = {kPromptExport};
  static_cast<void>(view_.ViewDocument(ids[1], false, false));
  EXPECT_EQ(untrusted_answers_.prompts, 1);
  EXPECT_TRUE(ReadAll(exported) == sources[1]);
  EXPECT_EQ(launcher_.launched.size(), 2u);
}

TEST_F(DocViewTwoClientsServerTest, AEditsBsDocumentOnlyAfterTheLockAnswer) {
  const uint64_t id = Take();
  const std::vector<uint8_t> source = vaulder::stream_testing::RandomBytes(50000, 11);
  const uint32_t version = Publish(id, source);
  ASSERT_TRUE(FetchContent(*a_.port, *a_.recorder, id));
  const std::string path = WorkingPathOf(*a_.port, working_, id);

  // The lock and the edit behind it are queued; nothing is written or opened yet.
  EXPECT_TRUE(view_.EditDocument(id, false, false));
  ASSERT_EQ(actions_.queued.size(), 2u);
  EXPECT_EQ(actions_.queued[0]->type, kActionLockObjects);
  EXPECT_EQ(actions_.queued[1]->type, kActionEditDocument);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(LockStateOf(*b_.port, id), 0);

  // The lock goes to the server and its answer to A: B sees A's lock, still nothing opened.
  ASSERT_NO_FATAL_FAILURE(Pump(1));
  EXPECT_EQ(LockStateOf(*a_.port, id), 1);
  EXPECT_TRUE(eventually([&] { return LockStateOf(*b_.port, id) == 2; })) << "B sees A's lock";
  EXPECT_TRUE(launcher_.launched.empty());
  EXPECT_FALSE(fs::exists(path));

  // The edit runs again: B's source written writable (never executable) and opened.
  ASSERT_NO_FATAL_FAILURE(Pump());
  ASSERT_EQ(launcher_.launched.size(), 1u);
  EXPECT_EQ(launcher_.launched[0], Opened(path));
  EXPECT_TRUE(ReadAll(path) == source);
  EXPECT_NE(ModeOf(path) & 0200, 0u) << "writable";
  EXPECT_EQ(ModeOf(path) & 0111, 0u) << "never executable";
  std::string file;
  int32_t entry = 0;
  bool locked = false;
  ASSERT_TRUE(docs_.GetStateObject().GetWorkInfo(id, file, entry, locked));
  EXPECT_TRUE(locked);
  EXPECT_EQ(entry, static_cast<int32_t>(version));
  EXPECT_EQ(area_.warnings, std::vector<int32_t>{0});
  ASSERT_TRUE(SetLock(*a_.port, *a_.recorder, id, false));
}

TEST_F(DocViewTwoClientsServerTest, AutoWorkLevelOneWritesTheOthersAfterTheirDownloadFirst) {
  // A holds the viewed document's content but not its two neighbours'.
  const uint64_t viewed = Take();
  const uint64_t left = Take();
  const uint64_t right = Take();
  std::vector<std::vector<uint8_t>> sources;
  for (const uint64_t id : {viewed, left, right}) {
    sources.push_back(vaulder::stream_testing::RandomBytes(20000 + id, id));
    Publish(id, sources.back());
  }
  ASSERT_TRUE(FetchContent(*a_.port, *a_.recorder, viewed));
  filters_.path_ids[kSharedPath] = kSharedFolder;
  filters_.members[kSharedFolder] = {static_cast<int64_t>(viewed), static_cast<int64_t>(left),
                                     static_cast<int64_t>(right)};
  central_.options.WorkWithOtherFiles = 1;

  // The view hands itself to Work with Latest Version, which queues the downloads first.
  EXPECT_TRUE(view_.ViewDocument(viewed, false, false));
  EXPECT_EQ(download_answers_.prompts, 0) << "under the automatic download limit";
  EXPECT_TRUE(launcher_.launched.empty());
  for (const uint64_t id : {viewed, left, right})
    EXPECT_FALSE(fs::exists(WorkingPathOf(*a_.port, working_, id))) << id;
  ASSERT_NO_FATAL_FAILURE(Pump());
  EXPECT_EQ(WorkRun(), (std::vector<int32_t>{kActionDownloadVersions, kActionDownloadVersions,
                                             kActionWorkWithDocuments, kActionViewDocument}));
  const uint64_t ids[] = {viewed, left, right};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(ReadAll(WorkingPathOf(*a_.port, working_, ids[i])) == sources[i]) << ids[i];
    EXPECT_EQ(ModeOf(WorkingPathOf(*a_.port, working_, ids[i])) & 0333, 0u) << ids[i];
    EXPECT_TRUE(docs_.GetStateObject().HasWork(ids[i])) << ids[i];
  }
  ASSERT_EQ(launcher_.launched.size(), 1u) << "only the viewed document opens";
  EXPECT_EQ(launcher_.launched[0], Opened(WorkingPathOf(*a_.port, working_, viewed)));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
