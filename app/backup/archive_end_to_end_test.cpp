// The Archive command end to end, as the document area will run it: three documents of the
// in-process test server (one empty) are uploaded by their owner, dropped from the local copy
// and fetched again through the engine port, rebuilt into a temporary folder and handed to the
// archive wizard, whose random bytes come from the same engine. The format's second
// implementation (OpenSSL and zlib) reads every file back byte for byte; the real archive
// program, under a private Xvfb and driven with xdotool, takes the phrase, extracts a chosen
// file through its save dialog and ends with 0 after Quit (skipped without Xvfb or xdotool).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/backup/archive_wizard.h"
#include "app/core/engine_port.h"
#include "app/testing/recording_archive_documents.h"
#include "archive_extractor/testing/xvfb_program.h"
#include "archive_format/file_archive.h"
#include "archive_format/testing/reference_archive.h"
#include "archive_format/testing/test_folder.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "engine/streams/testing/stream_test_support.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/testing/scripted_file_dialogs.h"
#include "gui_components/utilities/message_box.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using vaulder::client_testing::callback_state;
using vaulder::client_testing::callbacks_state;
using vaulder::client_testing::event_recorder;
using vaulder::client_testing::eventually;
using vaulder::client_testing::test_callbacks;
using vaulder::extractor_testing::XvfbDisplay;
using vaulder::stream_testing::Bytes;
using vaulder::test_peer::office;
using vaulder::test_peer::office_options;

// Owner of the three documents and the user the port signs in as, so the passphrase, the locks and
// the archive's "by" line belong to one person.
const std::string kUser1 = office::user_name(0);
// Upload and read settings both take this size: 70000 bytes of content make four full chunks
// (65536) and a rest of 4464, and 3 * kChunk + 17 = 49169 bytes make three full ones and a tail of
// 17.
constexpr uint32_t kChunk = 16384;
// Set in the wizard, given to the reference reader and typed as keys into the real program, so one
// phrase has to open the archive on both paths.
const char kPhrase[] = "seven stars 7";

// One document on its whole way. Name and content are fixed in SetUpTestSuite, which also fills in
// id; version_id stays 0 until Upload reads back the version just made. Rebuild needs both
// numbers.
struct ServerDocument {
  std::string name;
  Bytes content;
  uint64_t id = 0;
  uint32_t version_id = 0;
};

// The tests share one office, server, port and archive through static members, because making the
// archive takes a full upload, download and save. SetUpTestSuite builds the pieces and MakeArchive
// does the work at its first call, so either test can run alone or first.
class ArchiveEndToEndTest : public ::testing::Test {
 public:
  // The callback state is shared, so it is reset before the new settings go in. The documents get
  // their ids from the office before the server is made over it, and the port gets its callbacks
  // before Synchronise opens it.
  static void SetUpTestSuite() {
    callbacks_state() = callback_state{};
    vaulder::streaming_settings& settings = callbacks_state().settings;
    settings.upload_chunk_size = kChunk;
    settings.read_chunk_size = kChunk;
    settings.delta_window = 32768;
    // 49152 bytes, less than the content of two of the documents (70000 and 49169 bytes).
    settings.download_request_byte_limit = 3 * kChunk;
    office_options options;
    options.user_count = 2;
    office_ = new office(options);
    // Each document is a case of its own: a name with two dots, a content of no bytes, and random
    // bytes that end 17 past a chunk boundary.
    documents_ = new std::vector<ServerDocument>{
        {"Board minutes.final.doc", vaulder::archive_testing::text_bytes(70000, 5)},
        {"empty.txt", {}},
        {"site plan.pdf", vaulder::stream_testing::RandomBytes(3 * kChunk + 17, 9)},
    };
    for (ServerDocument& document : *documents_) document.id = office_->create_document(kUser1);
    server_ = new vaulder::test_server::server(*office_, {});
    folder_ = new vaulder::archive_testing::test_folder;
    std::filesystem::create_directory(folder_->file("data"));
    recorder_ = new event_recorder;
    // The static members are plain owning pointers: release() hands the port over, and
    // TearDownTestSuite deletes it.
    port_ = MakeEnginePort().release();
    // The port reports into recorder_ from here on, so the recorder has to live longer than the
    // port.
    port_->set_callbacks(test_callbacks(recorder_));
    passphrase_ = new ObfuscatedString(office_->passphrase(kUser1));
  }
  // Takes things down in order of dependence. A session that is online is stopped and waited for
  // until the port says kEngineClosed; then the port goes before the recorder its callbacks use,
  // and the server before the office it was made over. If no test got as far as start_online there
  // is no session to stop.
  static void TearDownTestSuite() {
    if (port_->is_online_session()) {
      port_->stop_online();
      eventually([] { return port_->get_state() == kEngineClosed; });
    }
    delete port_;
    delete recorder_;
    delete server_;
    delete office_;
    delete passphrase_;
    delete documents_;
    delete folder_;
  }

 protected:
  // The scripted dialog in RunWizard answers "Board papers" without an ending; the wizard appends
  // ".archive", which gives this path.
  static std::string ArchivePath() { return folder_->file("Board papers.archive"); }

  // Once per suite: the documents on the server, fetched again, written and archived.
  static void MakeArchive() {
    if (made_) return;
    // Set before the work and not after it, so a failure is not tried again: the next test goes
    // straight to the archive path and fails there, instead of uploading everything a second time.
    made_ = true;
    // A fatal assertion only returns from the function it stands in. This wrapper makes
    // MakeArchive return as well, so no later step works on a half-made state; the tests wrap
    // MakeArchive in the same way.
    ASSERT_NO_FATAL_FAILURE(Synchronise());
    for (ServerDocument& document : *documents_) {
      ASSERT_NO_FATAL_FAILURE(Upload(document));
    }
    std::filesystem::create_directory(folder_->file("temp"));
    std::vector<std::string> files;
    for (const ServerDocument& document : *documents_) {
      // The upload came from this same client. Dropping its copy first gives the request below
      // something to fetch, so the bytes compared in Rebuild have been to the server and back.
      ASSERT_TRUE(port_->desynchronize_object_versions(document.id));
      int32_t request_id = 0;
      ASSERT_TRUE(port_->request_download_object_versions(document.id, request_id));
      ASSERT_TRUE(recorder_->wait_for_event(vaulder::kEventDownloadFinished, request_id))
          << document.name;
      // The paths are in the order of documents_, and the archive is expected to keep it: the
      // first test compares entry i with document i.
      files.push_back(folder_->file("temp/" + document.name));
      ASSERT_NO_FATAL_FAILURE(Rebuild(document, files.back()));
    }
    ASSERT_NO_FATAL_FAILURE(RunWizard(files));
  }

  // Opens the port on the suite's data folder, goes online and waits for the synchronisation
  // summary, so that the first lock request is made only after the client has reported a finished
  // synchronisation.
  static void Synchronise() {
    EngineConnectionSettings settings;
    settings.server_host = "127.0.0.1";
    // Read back from the running server, so the test depends on no fixed port number.
    settings.server_port = server_->port();
    settings.data_directory = folder_->file("data");
    settings.user_name = kUser1;
    settings.office_name = office_->name();
    settings.password = passphrase_;
    EngineOpenFailure failure;
    ASSERT_TRUE(port_->open(settings, &failure)) << failure.reason;
    ASSERT_TRUE(port_->start_online());
    ASSERT_TRUE(recorder_->wait_for(vaulder::kEventSynchronisationSummary));
    port_->release_blocked_notifications();
  }

  // The owner's client makes the document's first version with its content.
  static void Upload(ServerDocument& document) {
    int32_t request_id = 0;
    ASSERT_TRUE(port_->request_lock_objects({document.id}, request_id));
    // A request hands back a number at once and its outcome arrives as an event of that number.
    // Waiting for it here keeps the order lock, create, upload; the same variable then takes the
    // next request's number.
    ASSERT_EQ(recorder_->completion(request_id), vaulder::kEventRequestSucceeded);
    ClearBuffer metadata("version metadata");
    ASSERT_TRUE(port_->request_create_object_version(document.id, true, 3, 0, &metadata, nullptr,
                                                     request_id));
    ASSERT_EQ(recorder_->completion(request_id), vaulder::kEventRequestSucceeded);
    // The port's request does not return the version's number, so it is read on the server's side,
    // where the new version is the last in the list. The upload below and Rebuild both name it.
    document.version_id =
        office_->object_copy(document.id)->get_versions().back()->get_version_id();
    // The stream is given a pointer into document.content. That vector sits in documents_ for the
    // whole suite, so the pointer stays good however long the upload takes.
    auto source = std::make_unique<MemoryConstructorInputStream>(
        kChunk, vaulder::stream_identity{}, nullptr, document.content.data(),
        static_cast<uint32_t>(document.content.size()));
    ASSERT_TRUE(port_->request_upload_object_version(document.id, false, document.version_id, false,
                                                     std::move(source), request_id));
    ASSERT_TRUE(recorder_->wait_for_event(vaulder::kEventUploadFinished, request_id))
        << document.name;
    // Only the presence of stored bytes is checked, and an empty document may have none. Whether
    // they are the right ones shows in Rebuild.
    EXPECT_TRUE(office_->version_content(document.id, document.version_id).size() > 0 ||
                document.content.empty());
  }

  // The newest version rebuilt through the port into `path`, as the document area writes the
  // files it archives.
  static void Rebuild(const ServerDocument& document, const std::string& path) {
    // The sink is moved into the port, but the record is shared with it and can still be read here
    // after the call.
    auto record = std::make_shared<vaulder::stream_testing::collecting_sink::record>();
    std::vector<std::unique_ptr<OutputStream>> sinks;
    sinks.push_back(std::make_unique<vaulder::stream_testing::collecting_sink>(record));
    // Starts as true, so a call that leaves it untouched fails the check below.
    bool missing = true;
    ASSERT_TRUE(port_->reconstruct_version(document.id, document.version_id, true, std::move(sinks),
                                           &IgnoreProgress, nullptr, nullptr, missing))
        << document.name;
    EXPECT_FALSE(missing);
    // With the comparison inside ASSERT_TRUE, a mismatch prints the document's name and not tens
    // of thousands of bytes.
    ASSERT_TRUE(record->data == document.content) << document.name;
    vaulder::archive_testing::write_file(path, record->data);
  }
  static void IgnoreProgress(int32_t, platform::MessageTarget*, int32_t, int32_t) {}

  // The wizard through the seam the Archive command calls: the name, the phrase, the save.
  static void RunWizard(const std::vector<std::string>& files) {
    testing::RecordingArchiveDocuments documents(port_);
    vaulder_gui::ScriptedMessageBoxes boxes;
    vaulder_gui::ScriptedFileDialogs dialogs;
    vaulder_gui::PopupRegistry registry;
    // These three settings hold for the whole process while the objects behind them are locals of
    // this function. They are set before the wizard exists and put back to null once it is gone.
    vaulder_gui::SetMessageBoxes(&boxes);
    vaulder_gui::SetFileDialogs(&dialogs);
    vaulder_gui::PopupRegistry::SetCurrent(&registry);
    // The answer has to be ready before the wizard is shown: its first page opens the save dialog
    // by itself while the name is empty.
    dialogs.SetNextAnswer(QStringList{QString::fromStdString(folder_->file("Board papers"))});
    ArchiveParameters parameters;
    parameters.documents = &documents;
    parameters.files = files;
    {
      // The wizard gets a scope of its own so that it ends before the checks and resets below; its
      // pages hold on to `documents`, which therefore has to outlive it.
      CArchiveWizard wizard(parameters);
      wizard.show();
      // Runs the queued OnBrowse, which takes the scripted answer. Without this the name would
      // still be empty and the page would refuse Next.
      QCoreApplication::processEvents();
      QTest::mouseClick(wizard.button(QWizard::NextButton), Qt::LeftButton);
      // The checks in this function are EXPECT and not ASSERT: an early return would leave the
      // process-wide settings pointing at locals that are gone.
      EXPECT_EQ(wizard.currentPage(), wizard.PasswordPage());
      wizard.PasswordPage()->PhraseEdit()->SetSecureText(ObfuscatedString(kPhrase));
      wizard.PasswordPage()->ConfirmEdit()->SetSecureText(ObfuscatedString(kPhrase));
      QTest::mouseClick(wizard.button(QWizard::NextButton), Qt::LeftButton);
      EXPECT_EQ(wizard.currentPage(), wizard.WaitPage());
      // The end of the save reaches the page as a queued call, so the wait has to keep the event
      // loop running, as qWaitFor does; it gives up after 60 seconds.
      EXPECT_TRUE(QTest::qWaitFor([&] { return wizard.WaitPage()->isComplete(); }, 60000));
      // The page completes after a failed save too, with another text, so it is the text that
      // shows success.
      EXPECT_EQ(wizard.WaitPage()->Status()->text(), "Finished.");
      QTest::mouseClick(wizard.button(QWizard::FinishButton), Qt::LeftButton);
      EXPECT_EQ(wizard.result(), QDialog::Accepted);
    }
    // A box would mean an error or the question about a missing phrase; a deletion would mean the
    // page took the save for a cancelled one.
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(documents.deleted.empty());
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetFileDialogs(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  static office* office_;
  static std::vector<ServerDocument>* documents_;
  static vaulder::test_server::server* server_;
  static vaulder::archive_testing::test_folder* folder_;
  static event_recorder* recorder_;
  static EnginePort* port_;
  static ObfuscatedString* passphrase_;
  static bool made_;
};

office* ArchiveEndToEndTest::office_ = nullptr;
std::vector<ServerDocument>* ArchiveEndToEndTest::documents_ = nullptr;
vaulder::test_server::server* ArchiveEndToEndTest::server_ = nullptr;
vaulder::archive_testing::test_folder* ArchiveEndToEndTest::folder_ = nullptr;
event_recorder* ArchiveEndToEndTest::recorder_ = nullptr;
EnginePort* ArchiveEndToEndTest::port_ = nullptr;
ObfuscatedString* ArchiveEndToEndTest::passphrase_ = nullptr;
bool ArchiveEndToEndTest::made_ = false;

TEST_F(ArchiveEndToEndTest, ServerDocumentsComeOutOfTheArchiveByteForByte) {
  ASSERT_NO_FATAL_FAILURE(MakeArchive());
  vaulder::archive_testing::reference_archive read;
  ASSERT_EQ(
      vaulder::archive_testing::reference_read(vaulder::archive_testing::read_file(ArchivePath()),
                                               vaulder::archive::kExtractorSize, kPhrase, &read),
      "");
  // RunWizard sets no user name in the parameters, so this one was taken from the documents
  // interface by the wizard's constructor.
  EXPECT_EQ(read.descriptions[1], "by " + kUser1);
  EXPECT_EQ(read.descriptions[2], "3 files");
  // Fatal, because the loop below indexes the archive's entries by the number of documents.
  ASSERT_EQ(read.files.size(), documents_->size());
  for (std::size_t i = 0; i < documents_->size(); ++i) {
    const ServerDocument& document = (*documents_)[i];
    SCOPED_TRACE(document.name);
    EXPECT_EQ(read.files[i].name, document.name);
    EXPECT_EQ(read.files[i].file_size, document.content.size());
    EXPECT_TRUE(read.entries[i].data == document.content);
  }
  // Checked last, so that it covers the uploads and downloads of MakeArchive.
  EXPECT_TRUE(server_->breaches().empty());
}

TEST_F(ArchiveEndToEndTest, TheRealProgramExtractsAChosenDocument) {
  // Stands before MakeArchive, so a skipped run does not pay for the archive.
  if (!XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  ASSERT_NO_FATAL_FAILURE(MakeArchive());
  XvfbDisplay x;
  ASSERT_TRUE(x.Start()) << "no Xvfb display could be started";
  const std::string out = folder_->file("extracted");
  std::filesystem::create_directory(out);
  // With the user-interface block the window takes the program's file name as its caption.
  QProcess run;
  const QString window =
      x.StartAndFind(run, QString::fromStdString(ArchivePath()),
                     QStringLiteral("Board papers.archive"), QString::fromStdString(out));
  // An empty result means that no such window was found. The clicks and keys below are sent to
  // this window, so the test cannot go on without it.
  ASSERT_FALSE(window.isEmpty());
  const QString prompt = x.FindWindow(QStringLiteral("Please enter your password"));
  ASSERT_FALSE(prompt.isEmpty());
  x.Type(prompt, QString::fromLatin1(kPhrase));
  // No window is named here, so xdotool sends the key to the one with the focus, the prompt just
  // typed into.
  x.Xdotool({QStringLiteral("key"), QStringLiteral("Return")});

  // The first document's row in the file list, placed over the background.
  const int32_t* files = kArchiveUiRectangles + 4;
  // The prompt had the focus until now. --sync waits until the main window really has it, so that
  // the click and alt+x do not get there too early.
  x.Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
  x.Click(window, files[0] + 40, files[1] + 8);
  x.Keys(window, {QStringLiteral("alt+x")});
  // The save dialog proposes the document's name in the program's folder.
  const QString save = x.FindWindowMatching(QStringLiteral("^Save"));
  ASSERT_FALSE(save.isEmpty());
  x.Keys(save, {QStringLiteral("Return")});
  const ServerDocument& chosen = documents_->front();
  const std::string extracted = out + "/" + chosen.name;
  // The program writes in its own process, and the name may be there before the last byte is. So
  // the wait is for the full size, 70000 bytes here, and the content is compared only afterwards.
  EXPECT_TRUE(eventually(
      [&] {
        return vaulder::archive_testing::file_exists(extracted) &&
               vaulder::archive_testing::read_file(extracted).size() == chosen.content.size();
      },
      30));
  EXPECT_TRUE(vaulder::archive_testing::read_file(extracted) == chosen.content);
  x.Keys(window, {QStringLiteral("alt+q")});
  // The process has to be over before its results are read: exitStatus tells a crash from a normal
  // end, and exitCode means something only after a normal end.
  XvfbDisplay::Finish(run);
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.exitCode(), 0);
  // Only the extracted file: the program's temporary file went with the rename.
  EXPECT_EQ(QDir(QString::fromStdString(out)).entryList(QDir::Files | QDir::Hidden),
            QStringList{QString::fromStdString(chosen.name)});
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
