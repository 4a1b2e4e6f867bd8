// Export to Office's sending side against another instance's listener whose hand-over runs the
// receiving side (ReceiveInterOfficeExport): the send runs on the test's GUI thread as on the
// sending frame's, its questions waiting off it, while the listener answers on the same thread.
#include "app/shell/inter_office/inter_office_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/export/doc_hand_over.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_private_data.h"
#include "app/records/document_version_metadata.h"
#include "app/records/inter_office_documents.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/testing/balloon_probe.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparing it with a version's
// non-empty bytes also proves that the file exists.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t FilesBelow(const fs::path& folder) {
  size_t count = 0;
  // The iterator below throws on a missing folder, so a folder that is gone is counted as holding
  // no files.
  if (!fs::exists(folder)) return 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Only regular files count, and links are not followed. Subfolders that the discard leaves
    // behind therefore do not fail a check for 0 files.
    if (entry.symlink_status().type() == fs::file_type::regular) ++count;
  }
  return count;
}

// The version files a copy of one document with two versions holds, by record name.
const std::vector<std::pair<std::string, std::string>> kVersions = {
    {"00\\00\\00000001", "first version"}, {"00\\00\\00000002", "second version, a delta"}};

// Takes the name by value because it rewrites it: "00\00\00000001" becomes 00/00/00000001 below
// the folder, two subfolders and a file.
fs::path OnDisk(const fs::path& folder, std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return folder / name;
}

// Writes the copy as the documents area's sending side leaves it; false when it cannot.
bool WriteCopy(const std::string& folder) {
  VaulderInterOfficeDocuments collection;
  auto record = std::make_unique<VaulderInterOfficeDocument>();
  auto header = std::make_unique<VaulderDocument>();
  header->SetDocumentName("Plan.txt");
  header->SetPathFolders({"Projects"});
  record->SetDocument(std::move(header));
  record->GetShareList().set_manager("user01");
  record->SetDocumentMetadata(std::make_unique<VaulderDocumentMetadata>());
  record->SetDocumentPrivateData(std::make_unique<VaulderDocumentPrivateData>());
  for (size_t v = 0; v < kVersions.size(); ++v) {
    auto metadata = std::make_unique<VaulderDocumentVersionMetadata>();
    // The size recorded is that of the bytes written further down, 13 for the first version and 23
    // for the second, so the record and the files agree.
    metadata->FileSize = static_cast<int64_t>(kVersions[v].second.size());
    // The flag is false for the first version and true for the second, the one whose text calls
    // itself a delta.
    record->AddDocumentVersion(kVersions[v].first, v > 0, std::move(metadata));
  }
  collection.Add(std::move(record));
  // The record is stored first and the version files follow, under the same names the record was
  // given.
  if (!collection.StoreToFile(folder)) return false;
  for (const auto& [name, bytes] : kVersions) {
    const fs::path path = OnDisk(folder, name);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  return true;
}

// Joins a real listener to a real send within one process. The accept question and the hand-over
// go over the socket, while the temporary folder, the copy, the discard and the message are
// replaced by functions that note what they were asked to do. A test sets accepts_ to choose at
// which question the target refuses, calls Send and then reads the notes.
class InterOfficeExportTest : public ::testing::Test {
 protected:
  InterOfficeExportTest() {
    EXPECT_TRUE(PrepareInterOfficeSocketFolder((dir_.path() / "sockets").string()));
    for (const fs::path& folder : {dir_.path() / "temp", dir_.path() / "copy"}) {
      fs::create_directories(folder);
      fs::permissions(folder, fs::perms::owner_all);
    }
    // The other instance: answers the accept question `accepts_` times with 1, then 0; its
    // hand-over moves the copy into its copy folder.
    InterOfficeListener::Handlers handlers;
    // fetch_sub gives the value before the decrement. With accepts_ at 1 the first question sees 1
    // and is answered 1, the second sees 0 and is answered 0, and the counter ends at -1, so each
    // send needs it set anew.
    handlers.accept = [this] { return accepts_.fetch_sub(1) > 0 ? 1 : 0; };
    handlers.hand_over = [this](const std::string& sender, const std::vector<uint8_t>& data) {
      HandOverReceiver receiver;
      receiver.make_copy_subdir = [this] {
        const fs::path made = dir_.path() / "copy" / std::to_string(++jobs_);
        fs::create_directory(made);
        fs::permissions(made, fs::perms::owner_all);
        // The closing slash is part of the folder's name as the receiver passes it on, and the
        // first test expects it in received_.
        return made.string() + "/";
      };
      receiver.receive_copy = [this](const std::string& folder) { received_.push_back(folder); };
      receiver.discard_folder = [](const std::string& folder) { fs::remove_all(folder); };
      return ReceiveInterOfficeExport(sender, data, receiver) ? 1 : 0;
    };
    handlers.title = [] { return std::string("Vaulder - user01 - Brightwater"); };
    listener_ = std::make_unique<InterOfficeListener>(
        (dir_.path() / "sockets" / "VaulderAcceptInterOfficeExport-2").string(),
        std::move(handlers));
    EXPECT_TRUE(listener_->Listen());

    // Comes before the other steps are set, as this assignment replaces the whole struct. The two
    // socket steps it brings are left as they are, so the tests run the real ones.
    steps_ = SocketExportSteps();
    steps_.make_temp_subdir = [this] {
      const fs::path made = dir_.path() / "temp" / ("t" + std::to_string(++temps_));
      fs::create_directory(made);
      fs::permissions(made, fs::perms::owner_all);
      // Remembered so that a test can look for leftover files in the sender's folder after the
      // send has returned.
      sent_ = made;
      return made.string();
    };
    steps_.write_copy = [this](int32_t mode, const std::string& folder, bool& complete) {
      modes_.push_back(mode);
      complete = WriteCopy(folder);
      return false;
    };
    // Removes the files but leaves the folders, which is why the tests count files and do not
    // expect the folder to be gone.
    steps_.discard_folder = [](const std::string& folder) {
      for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) fs::remove(entry.path());
      }
    };
    steps_.tell = [this](const std::string& text) { told_.push_back(text); };
  }

  // The send as the frame runs it: its questions wait off this thread, which serves the
  // listener meanwhile.
  bool Send(const std::string& target, int32_t mode) {
    return SendInterOfficeExport(target, mode, steps_);
  }

  // Declared first and so destroyed last, after the listener whose socket path lies inside it.
  platform::testing::TempDir dir_;
  std::atomic<int> accepts_{0};
  int jobs_ = 0;
  int temps_ = 0;
  fs::path sent_;
  std::unique_ptr<InterOfficeListener> listener_;
  InterOfficeExportSteps steps_;
  std::vector<int32_t> modes_;
  std::vector<std::string> received_;
  std::vector<std::string> told_;
};

TEST_F(InterOfficeExportTest, TheTargetTakesTheWrittenCopyWholeAndTheSenderKeepsNoFile) {
  // One yes for the question before the copy and one for the question after it; with 1 the send
  // would stop short of the hand-over.
  accepts_ = 2;
  ASSERT_TRUE(Send(listener_->Path(), 1));
  EXPECT_EQ(modes_, std::vector<int32_t>{1});
  EXPECT_TRUE(told_.empty());
  ASSERT_EQ(received_, std::vector<std::string>{(dir_.path() / "copy" / "1").string() + "/"});
  const fs::path taken = dir_.path() / "copy" / "1";
  std::unique_ptr<VaulderInterOfficeDocuments> loaded;
  // Loading from the receiver's folder shows that the record arrived there in a readable state,
  // and the byte comparison below does the same for the version files.
  ASSERT_TRUE(VaulderInterOfficeDocuments::LoadFromFile(taken.string() + "/", loaded));
  ASSERT_EQ(loaded->GetCount(), 1);
  EXPECT_EQ(loaded->Get(0).GetDocument().GetLeadingString(), "Plan.txt");
  for (const auto& [name, bytes] : kVersions) EXPECT_EQ(ReadAll(OnDisk(taken, name)), bytes);
  EXPECT_EQ(FilesBelow(sent_), 0u);
}

// Each case stops the send at a different step, and the number of writes tells how far it came: 0
// when the first question fails, 1 when the copy was started. Only an abort ends without a
// message.
TEST_F(InterOfficeExportTest, ARefusingOrMissingTargetGetsNothingAndTheCopyIsWiped) {
  struct Case {
    const char* what;
    int accepts;
    bool missing;
    bool aborted;
    size_t writes;
    bool told;
  };
  // The aborted case has to stay last, because it replaces write_copy in the shared steps and
  // nothing puts the old one back. The missing instance gets 2 accepts, so its refusal comes from
  // the path and not from the counter.
  const Case cases[] = {
      {"busy before the copy is written", 0, false, false, 0, true},
      {"busy when asked again", 1, false, false, 1, true},
      {"no instance at the path", 2, true, false, 0, true},
      {"the copy aborted by the user", 2, false, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    accepts_ = c.accepts;
    modes_.clear();
    told_.clear();
    // A send refused at the first question makes no folder. Without this, the file count below
    // would look at the folder of an earlier case.
    sent_.clear();
    if (c.aborted) {
      steps_.write_copy = [this](int32_t mode, const std::string&, bool& complete) {
        modes_.push_back(mode);
        complete = false;
        return true;
      };
    }
    const std::string target =
        c.missing ? (dir_.path() / "sockets" / "VaulderAcceptInterOfficeExport-9").string()
                  : listener_->Path();
    EXPECT_FALSE(Send(target, 0));
    EXPECT_EQ(modes_.size(), c.writes);
    // Compares the whole list, so a busy text shown twice in one send would fail as well.
    EXPECT_EQ(told_,
              c.told ? std::vector<std::string>{kInterOfficeBusyText} : std::vector<std::string>());
    if (!sent_.empty()) EXPECT_EQ(FilesBelow(sent_), 0u) << "no plain version file is left";
  }
  // Not cleared between the cases, so this one check covers all four.
  EXPECT_TRUE(received_.empty());
}

TEST_F(InterOfficeExportTest, TheDialogOffersLoggedInInstancesAndWantsOneChosen) {
  vaulder_gui::PopupRegistry registry;
  vaulder_gui::PopupRegistry::SetCurrent(&registry);
  const std::vector<InterOfficeInstance> instances = {
      {"/run/a", "Vaulder - user01 - Brightwater Office"},
      {"/run/b", "Vaulder"},
      {"/run/c", "Vaulder - carla - Orrinvale"}};
  {
    // The inner block destroys the dialog while the registry is still the current one.
    CInterOfficeDialog dialog(instances, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Vaulder - Export to Office");
    ASSERT_EQ(dialog.List()->count(), 2) << "an instance that is not logged in is left out";
    EXPECT_EQ(dialog.List()->item(0)->text(), "user01 - Brightwater");
    EXPECT_EQ(dialog.List()->item(1)->text(), "carla - Orrinvale");
    // Queued before RunModal, which blocks until the dialog closes, so this runs inside the modal
    // loop. The first OnOk finds no selected row and must leave the dialog open for the second
    // try.
    QTimer::singleShot(0, &dialog, [&] {
      dialog.OnOk();
      EXPECT_TRUE(dialog.isVisible()) << "no row chosen";
      EXPECT_NE(vaulder_gui::ShownBalloon(), nullptr);
      vaulder_gui::CloseBalloons();
      dialog.List()->setCurrentRow(1);
      dialog.OkButton()->click();
    });
    EXPECT_EQ(dialog.RunModal(), 1);
    // List row 1 leads to the third instance, as the untitled second one took no row. Using the
    // list row as an index into the instances would give "/run/b".
    EXPECT_EQ(dialog.Target(), "/run/c");
  }
  vaulder_gui::PopupRegistry::SetCurrent(nullptr);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
