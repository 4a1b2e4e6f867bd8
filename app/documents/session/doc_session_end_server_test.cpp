// The work files across sessions over an engine client logged in to the in-process test
// server (one server and session pair for the suite): an orderly disconnect stores the work
// files into the document state's side stream and hands every one to the wipe, so no plain
// work file is left; the next start reads the state back with its files, each byte for byte
// as it was. A file another program holds stays where it is, outside the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/documents/doc_interface.h"
#include "app/documents/session/doc_session_end.h"
#include "app/records/doc_state.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/documents_server.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_wipe_queue.h"
#include "engine/streams/compound_file_output_stream.h"
#include "engine/streams/input_stream.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"
#include "testing/server/client_records.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

// The client's classes and the document state for the local persistent state.
std::unique_ptr<vaulder_serialized_object> BuildWithDocState(uint32_t class_tag) {
  if (class_tag == CDocState::kClassTag) return CDocState::build();
  return vaulder::test_server::client_records_builder(class_tag);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PortFiles final : public DocumentFileAccess {
 public:
  bool CanOpenFile(Mode, const std::string& path) override { return held.count(path) == 0; }
  void SecureDeleteFiles(const std::vector<std::string>& files, bool) override {
    for (const auto& file : files) fs::remove(file);
  }
  std::set<std::string> held;
};

class DocSessionServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoggedInEngineOptions options;
    options.folder = "vaulder_doc_session_end";
    options.office.object_count = 0;
    UseDocumentClasses(options);
    options.callbacks = [](vaulder_client_callbacks& callbacks) {
      vaulder::test_server::use_client_records(callbacks);
      callbacks.object_builder = BuildWithDocState;
      // Kind 1 is the document state.
      callbacks.persistent_state_object_class = [](int32_t) -> uint32_t {
        return CDocState::kClassTag;
      };
    };
    session_ = new LoggedInEngine(options);
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  DocSessionServerTest()
      : engine_(session_->engine()),
        central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        end_(docs_, central_, files_, engine_, nullptr) {
    EXPECT_TRUE(session_->failure().empty()) << session_->failure();
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    central_.root = dir_.path().string() + "/";
    central_.user = session_->user();
    // The store as the store dialog's worker runs it.
    central_.store_hook = [this](CDocState& state, std::unique_ptr<ConstructorInputStream> files) {
      WorkFileStore result;
      bool not_stored = false;
      std::string error;
      result.completed = session_->engine().set_local_persistent_state(
          1, &state, true, std::move(files), nullptr, nullptr, nullptr, not_stored, error);
      result.files_stored = result.completed && !not_stored;
      EXPECT_TRUE(error.empty()) << error;
      return result;
    };
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  ~DocSessionServerTest() override {
    if (docs_.IsStarted()) docs_.Stop();
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  std::string File(const std::string& relative, const std::vector<uint8_t>& bytes) {
    const std::string path = central_.root + relative;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  static LoggedInEngine* session_;
  platform::testing::TempDir dir_;
  EnginePort& engine_;
  RecordingDocumentsCentral central_;
  SetDocumentFilters filters_;
  RecordingDocumentList list_;
  CDocInterface docs_;
  PortFiles files_;
  DocSessionEnd end_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
};
LoggedInEngine* DocSessionServerTest::session_ = nullptr;

TEST_F(DocSessionServerTest, AnOrderlyDisconnectLeavesNoPlainWorkFileAndTheNextStartRestoresThem) {
  std::map<std::string, std::vector<uint8_t>> work;
  const char* names[] = {"work/Office/Plans/a.doc", "work/Office/b.txt", "work/Users/c d.rtf"};
  uint8_t seed = 40;
  size_t size = 70000;
  for (const char* name : names) {
    const std::vector<uint8_t> bytes = vaulder::stream_testing::RandomBytes(size, ++seed);
    work[File(name, bytes)] = bytes;
    size = size * 3 + 17;
  }
  const std::string held = File("work/held.doc", {1, 2, 3});
  files_.held = {held};

  end_.OnClientDisconnect(false);
  std::vector<std::string> wiped = docs_.FilesToSecureDelete();
  for (const auto& [path, bytes] : work) {
    EXPECT_NE(std::find(wiped.begin(), wiped.end(), path), wiped.end()) << path;
  }
  EXPECT_EQ(std::find(wiped.begin(), wiped.end(), held), wiped.end());
  // The session's stop wipes them (here: removed as the wipe would).
  for (const std::string& path : wiped) fs::remove(path);
  for (const auto& [path, bytes] : work) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(held)) << "a file another program holds is left alone";

  // The next start: the state and the files come back below the user root.
  RecordingWipeQueue queue;
  auto sink = std::make_unique<CompoundFileOutputStream>(true, queue, std::vector<uint32_t>(),
                                                         central_.root);
  std::unique_ptr<vaulder_serialized_object> state;
  std::string error;
  ASSERT_TRUE(session_->engine().get_local_persistent_state(1, state, std::move(sink), nullptr,
                                                            nullptr, error))
      << error;
  ASSERT_NE(dynamic_cast<CDocState*>(state.get()), nullptr);
  for (const auto& [path, bytes] : work) {
    EXPECT_TRUE(ReadAll(path) == bytes) << path << " restored byte for byte";
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
