// The documents area's operations in the program's frame against the in-process test server
// with the documents office (one office and server for the suite; user02 holds the server as a
// second client): user01 logs in through a ProgramFrame as the program makes it, selects a row
// and runs Download, Mark as Read and Properties through the frame's command route. The download
// goes through the central interface's queue and pump to the engine and back through the result
// dispatch; the read mark is merged when the request is made and the server keeps it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/internal_command.h"
#include "app/documents/doc_downloads.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_private_data.h"
#include "app/documents/properties_basic_info.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_private_data.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/shell/shell_documents.h"
#include "app/shell/trees/host_tree_view.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/program_session.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "engine/records/object_private_data.h"
#include "engine/records/user.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/utilities/message_box.h"
#include "testing/server/client_records.h"

namespace vaulder_app::testing {
namespace {

namespace fs = std::filesystem;
using Ids = std::vector<uint64_t>;

// Upper limit of one minute for each single wait, not for a whole test; a wait returns as soon as
// its condition holds.
constexpr int kWaitMs = 60000;
// Serves both as the number of documents in the office and, in ShownDocumentIn, as the id of the
// last one.
constexpr int32_t kDocuments = 10;
constexpr uint32_t kAllDocuments = 102;

// The office, its server and the second client live for the whole suite, while each test gets a
// new program session and new message boxes. What one test changes on the server is still there
// for the next, so the tests pick their document by its present filter and not by a fixed id.
class DocOperationsServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    InitializeLogOnce();
    // The process id in the folder name keeps test runs that happen at the same time out of each
    // other's files.
    home_ = new FrameTestHome(fs::temp_directory_path() /
                              ("vaulder_doc_operations_test_" + std::to_string(getpid())));
    RegisterFrontEndClasses();
    LoggedInEngineOptions options;
    options.office.user_count = 2;
    options.office.object_count = kDocuments;
    // Must come before options is moved into the engine below, since it sets up the makers stored
    // inside options.
    vaulder::test_server::use_client_document_office(options.office.makers, 0);
    options.user = "user02";
    options.folder = "vaulder_doc_operations_b";
    options.callbacks = [](vaulder_client_callbacks& callbacks) {
      vaulder::test_server::use_client_records(callbacks);
    };
    b_ = new LoggedInEngine(std::move(options));
    ASSERT_EQ(b_->failure(), "");
  }
  static void TearDownTestSuite() {
    // Torn down in the reverse order of creation, and set to null so that no stale pointer is left
    // behind.
    delete b_;
    b_ = nullptr;
    delete home_;
    home_ = nullptr;
  }

 protected:
  void SetUp() override {
    // Installed before the session starts so that boxes raised during the login are recorded too,
    // and no real box waits for a click.
    vaulder_gui::SetMessageBoxes(&boxes_);
    session_ = std::make_unique<ProgramSession>(*home_, *b_, "user01", home_->root() / "data");
    program_ = &session_->Program();
    // A fatal failure here skips the test body, but TearDown still runs; session_ is already set
    // by then. The recorded box texts are printed to show what stopped the login.
    ASSERT_TRUE(session_->WaitForLogin(kWaitMs)) << ::testing::PrintToString(Boxes());
    ASSERT_TRUE(Docs().IsStarted());
    // ShownDocumentIn and Select read rows of the visible list, so the list has to show all
    // documents before a test starts.
    program_->Frame().Central()->SetFilter(kAllDocuments);
  }
  void TearDown() override {
    // A non-fatal check on purpose: the session must still be released and the message boxes
    // unhooked when the program does not end in time.
    EXPECT_TRUE(session_->End(kWaitMs));
    session_.reset();
    // boxes_ is a member of the fixture and dies with it, so the global pointer must be cleared
    // first.
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // qWaitFor handles Qt events between its checks, which lets the queue and the replies move on. A
  // plain sleep would block them. The condition runs many times and should have no side effects.
  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }
  CDocInterface& Docs() { return program_->Documents().Interface(); }
  // Reads the ids from the host tree at each call, without sub-folders, so calling it inside a
  // wait sees the current state.
  Ids Filter(uint32_t filter_id) {
    std::vector<int64_t> found;
    program_->Frame().HostView()->TreePane().GetObjIDsInFilter(filter_id, found, false);
    return Ids(found.begin(), found.end());
  }
  static bool Holds(const Ids& ids, uint64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
  // A row of the All Documents list that is in `filter_id` (0 when none is); the last document,
  // whose newest version is not uploaded, is left out.
  uint64_t ShownDocumentIn(uint32_t filter_id) {
    // For example, with rows 10, 9, 8 and a filter holding {8, 10}, row 10 is passed over as the
    // last document, 9 is not in the filter, and 8 is returned.
    vaulder_gui::CCipherListCtrl& list = *program_->Documents().List().List();
    const Ids members = Filter(filter_id);
    for (int32_t row = 0; row < program_->Documents().List().RowCount(); ++row) {
      const auto id = static_cast<uint64_t>(list.Cells().GetRowUserData(row));
      if (id != kDocuments && Holds(members, id)) return id;
    }
    return 0;
  }
  // Selects only the row of `id`.
  void Select(uint64_t id) {
    // The assertions here only leave this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    vaulder_gui::CCipherListCtrl& list = *program_->Documents().List().List();
    const int32_t row = list.Cells().FindRowByUserData(static_cast<int64_t>(id));
    ASSERT_GE(row, 0) << id;
    list.selectionModel()->select(list.Cells().index(row, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Confirms that the list itself reports exactly this one row, since the commands take their
    // targets from it.
    ASSERT_EQ(program_->Documents().List().GetSelectedIds(),
              std::vector<int64_t>{static_cast<int64_t>(id)});
  }
  // What the server holds of user01's private data of `id`, decoded.
  static std::unique_ptr<VaulderDocumentPrivateData> ServerPrivateData(uint64_t id) {
    // Reads straight from the office in this process, past the program under test. A missing
    // record and one that cannot be decoded both give nullptr, so callers check the result before
    // using it.
    auto record = b_->office().object_private_data("user01", id);
    if (record == nullptr) return nullptr;
    std::unique_ptr<vaulder_user> owner = b_->office().find_user("user01");
    std::unique_ptr<vaulder_serialized_object> object;
    if (!record->get_private_data(b_->office().manager(), *owner,
                                  vaulder::test_server::client_records_builder, 0x10005, object)) {
      return nullptr;
    }
    return std::unique_ptr<VaulderDocumentPrivateData>(
        dynamic_cast<VaulderDocumentPrivateData*>(object.release()));
  }
  // Texts of the boxes shown so far in this test. They explain a failed wait, and an empty list at
  // the end shows that a command ran without a warning.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& shown : boxes_.shown()) out.push_back(shown.text.toStdString());
    return out;
  }

  static FrameTestHome* home_;
  static LoggedInEngine* b_;
  // Declared before session_, so it is destroyed after it and the session never outlives the boxes
  // it may use.
  vaulder_gui::ScriptedMessageBoxes boxes_;
  std::unique_ptr<ProgramSession> session_;
  // Points into session_ and is valid only until TearDown resets it.
  ProgramFrame* program_ = nullptr;
};
FrameTestHome* DocOperationsServerTest::home_ = nullptr;
LoggedInEngine* DocOperationsServerTest::b_ = nullptr;

TEST_F(DocOperationsServerTest, DownloadThroughTheFrameFetchesTheContentAndLeavesTheFilter) {
  ShellDocuments& documents = program_->Documents();
  const uint64_t id = ShownDocumentIn(kFilterNeedsDownload);
  ASSERT_NE(id, 0u) << "the office's content is not held after the login";
  ASSERT_NO_FATAL_FAILURE(Select(id));
  EXPECT_TRUE(documents.IsCommandEnabled(kNumberDownload));
  // Goes through the frame's command route, as a menu choice does, and not directly to OnDownload.
  program_->Frame().Commands()->OnCommand(kIdDownload, false);
  // Leaving the filter is not enough by itself: the wait also needs the iterators and the queue
  // empty and no server request open, so the checks below see a finished download.
  ASSERT_TRUE(WaitFor([&] {
    return !Holds(Filter(kFilterNeedsDownload), id) &&
           Docs().GetStateObject().DownloadIterators().empty() &&
           program_->Frame().Central()->Queue().IsEmpty() &&
           !program_->Frame().IsWaitingForServer();
  })) << ::testing::PrintToString(Boxes());
  Ids still;
  // Asks which of the given documents still need a download; nothing may come back for this id.
  Docs().SelectDownloadDocuments({id}, still, true, false);
  EXPECT_TRUE(still.empty()) << "the engine holds every version's content";
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(DocOperationsServerTest, MarkAsReadThroughTheFrameReachesTheServer) {
  const uint64_t id = ShownDocumentIn(kFilterTrulyUnread);
  ASSERT_NE(id, 0u) << "the office leaves documents unread";
  // Takes the last entry of the version list as the newest, which relies on the versions being
  // kept in ascending order.
  const int32_t newest =
      static_cast<int32_t>(b_->office().object_copy(id)->get_versions().back()->get_version_id());
  std::unique_ptr<VaulderDocumentPrivateData> before = ServerPrivateData(id);
  ASSERT_NE(before, nullptr);
  // There must be something left to mark. With newest at 3, a last read version of 2 passes; 3
  // would let the wait below succeed without the command having done anything.
  ASSERT_LT(before->LastReadVersionId, newest);
  ASSERT_NO_FATAL_FAILURE(Select(id));
  EXPECT_TRUE(program_->Documents().IsCommandEnabled(32));
  program_->Frame().Commands()->OnCommand(kIdDocumentMarkAsRead, false);
  // Checks both ends: the server's record, fetched and decoded anew on each pass, and the
  // program's own filter and queue.
  ASSERT_TRUE(WaitFor([&] {
    std::unique_ptr<VaulderDocumentPrivateData> held = ServerPrivateData(id);
    return held != nullptr && held->LastReadVersionId == newest &&
           !Holds(Filter(kFilterTrulyUnread), id) && program_->Frame().Central()->Queue().IsEmpty();
  })) << ::testing::PrintToString(Boxes());
  std::unique_ptr<VaulderDocumentPrivateData> after = ServerPrivateData(id);
  EXPECT_EQ(after->FlagValue, before->FlagValue) << "the merge keeps what the mark leaves alone";
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(DocOperationsServerTest, PropertiesThroughTheFrameOpensTheBasicInformationPage) {
  ShellDocuments& documents = program_->Documents();
  const uint64_t id = ShownDocumentIn(kAllDocuments);
  ASSERT_NE(id, 0u);
  vaulder_object_info info;
  ASSERT_TRUE(Docs().GetObjectInfo(info, id, vaulder_object_info::kHeader, false));
  // header is a plain pointer to an object obtained from info and is read again at the end, so
  // info has to stay in scope until then.
  const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
  ASSERT_NE(header, nullptr);
  ASSERT_NO_FATAL_FAILURE(Select(id));
  // The pages are plugged in: the commands that open them run; Move waits for its dialog.
  for (const int32_t number : {24, 25, 26, 27, 28, 29}) {
    EXPECT_TRUE(documents.IsCommandEnabled(number)) << number;
  }
  EXPECT_FALSE(documents.IsCommandEnabled(57));
  // The page is read as it shows and cancelled, which leaves the document as it was.
  std::string shown_name;
  std::string shown_creator;
  int pages = 0;
  QTimer answer;
  // Started before the command because OnCommand may not return while the page is open; the timer
  // can still fire in the page's event loop and close it.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* page = dynamic_cast<CDocBasicInfoDlg*>(widget);
      // Skips other windows and a page that is already closed but not yet deleted, which would
      // otherwise be counted twice.
      if (page == nullptr || !page->isVisible()) continue;
      ++pages;
      // The texts are copied before the click, since the page may be gone after Cancel.
      shown_name = page->NameEdit()->text().toStdString();
      shown_creator = page->Creator()->text().toStdString();
      page->CancelButton()->click();
    }
  });
  answer.start(10);
  program_->Frame().Commands()->OnCommand(kIdProperties, false);
  ASSERT_TRUE(WaitFor([&] {
    return pages > 0 && program_->Frame().Central()->Queue().IsEmpty() &&
           !program_->Frame().IsWaitingForServer();
  })) << ::testing::PrintToString(Boxes());
  answer.stop();
  // A higher count would mean that the page opened again after being cancelled.
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(shown_name, header->GetLeadingString());
  EXPECT_FALSE(shown_creator.empty());
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

}  // namespace
}  // namespace vaulder_app::testing
