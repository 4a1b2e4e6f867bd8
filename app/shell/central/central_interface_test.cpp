#include "app/shell/central/central_interface.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/recording_central_seams.h"
#include "app/testing/recording_request_port.h"
#include "app/testing/recording_result_handlers.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "platform/profile_settings.h"
#include "testing/support/log_capture.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

// Gives each test a new directory with folders for the documents and the desktop. The data folder
// is only named, not made; Start creates what it needs below it.
class CentralInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/central_interface_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    frame_.data = base_ + "/data";
    frame_.documents = base_ + "/Documents";
    frame_.desktop = base_ + "/Desktop";
    fs::create_directories(frame_.documents);
    fs::create_directories(frame_.desktop);
    central_.Initialize(&host_, &frame_, &port_);
  }
  void TearDown() override {
    // Stop comes before the removal because it still works on files below base_. It may follow a
    // test that never started the interface or has already stopped it.
    central_.Stop();
    fs::remove_all(base_);
  }
  bool Logged(const std::string& line) const {
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }
  // The lines of the log that start with one of the prefixes, in order.
  std::vector<std::string> Lines(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> lines;
    for (const std::string& line : log_) {
      for (const char* prefix : prefixes) {
        // Searching backwards from position 0 can only match at the start of the line, so this is
        // a prefix test. A line that matched two prefixes would be listed twice, so the callers
        // pass prefixes that do not overlap.
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
      }
    }
    return lines;
  }

  std::string base_;
  CentralLog log_;
  RecordingCentralFrame frame_{log_};
  RecordingHostView host_{log_};
  RecordingRequestPort port_;
  RecordingAreas areas_{log_};
  SessionInfo session_;
  CCentralInterface central_{std::move(areas_.areas), nullptr};
};

TEST_F(CentralInterfaceTest, StartAndStopTwice) {
  // The session's root is named after the user and the office, and its wipe, work and temp folders
  // lie directly below it.
  const std::string root = frame_.data + "/alice - Orrinvale/";
  const std::string shortcut = "My Vaulder Files for alice - Orrinvale.desktop";
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    log_.clear();
    ASSERT_TRUE(central_.Start(&session_));
    EXPECT_TRUE(central_.IsStarted());
    EXPECT_TRUE(fs::is_directory(root + "wipe"));
    EXPECT_TRUE(fs::is_directory(root + "work"));
    // The frame counts managers over both rounds, so the count equals the round only if each Start
    // makes exactly one.
    EXPECT_EQ(frame_.managers_made, round) << "a new manager each time";
    EXPECT_EQ(central_.GetShortcutPaths(),
              (std::vector<std::string>{frame_.documents + "/" + shortcut,
                                        frame_.desktop + "/" + shortcut}));
    EXPECT_TRUE(fs::exists(frame_.documents + "/" + shortcut));
    // The result keeps the order of the log, not that of the prefixes: "manager" is asked for last
    // and still comes first, because the secure-delete manager is made before the host and the
    // areas start.
    EXPECT_EQ(Lines({"host start", "users", "documents start", "messages start", "backup start",
                     "chat start", "manager"}),
              (std::vector<std::string>{"manager 3 1", "host start", "users filter 401 refresh",
                                        "documents start", "messages start", "backup start",
                                        "chat start"}));
    // A started session stands at position 0 of its filter history. After the stop the position is
    // -1 and the history is empty.
    EXPECT_EQ(central_.GetFilterHistoryPosition(), 0);
    EXPECT_EQ(central_.GetWipeMethod(), 3) << "the default policy's second kind";

    // A temporary file left at the stop goes to the secure-delete manager.
    const std::string temp_file = central_.Folders().GetTempFolder(true) + "left.txt";
    std::ofstream(temp_file) << "plain";
    log_.clear();
    central_.Stop();
    EXPECT_FALSE(central_.IsStarted());
    EXPECT_EQ(frame_.finished_queued, std::vector<std::string>{temp_file});
    EXPECT_TRUE(central_.GetShortcutPaths().empty());
    EXPECT_FALSE(fs::exists(frame_.documents + "/" + shortcut));
    EXPECT_FALSE(fs::exists(frame_.desktop + "/" + shortcut));
    // The host stops first, then chat, messages and documents, the reverse of the order in which
    // these three started. The manager is finished last, after the left-over file has been queued
    // with it.
    EXPECT_EQ(Lines({"host", "chat stop", "messages stop", "documents stop", "finish"}),
              (std::vector<std::string>{"host type 4", "host stop", "chat stop", "messages stop",
                                        "documents stop", "finish manager"}));
    EXPECT_FALSE(fs::exists(root + "temp"));
    EXPECT_EQ(central_.GetFilterHistoryPosition(), -1);
    EXPECT_TRUE(central_.GetFilterHistory().empty());
    // The test's manager keeps its moved files in the wipe folder, so the root stays.
    EXPECT_FALSE(fs::exists(root + "work"));
  }
  log_.clear();
  // Even without a session the host is told its type again, but no area, manager or folder is
  // touched.
  central_.Stop();
  EXPECT_EQ(log_, (CentralLog{"host type 4"})) << "a second stop does nothing more";
}

TEST_F(CentralInterfaceTest, WithoutADesktopFolderOnlyTheDocumentsShortcutIsMade) {
  // An empty path is how the frame says that there is no such folder.
  frame_.desktop.clear();
  ASSERT_TRUE(central_.Start(&session_));
  ASSERT_EQ(central_.GetShortcutPaths().size(), 1u);
  // Taken as a copy, because Stop empties the list of paths.
  const std::string made = central_.GetShortcutPaths()[0];
  central_.Stop();
  EXPECT_FALSE(fs::exists(made));
  // With neither folder the start still succeeds; it just makes no shortcuts.
  frame_.documents.clear();
  ASSERT_TRUE(central_.Start(&session_));
  EXPECT_TRUE(central_.GetShortcutPaths().empty());
}

// The policy's encrypted working folder is checked, not assumed: a folder found unencrypted,
// or one whose encryption could not be found out, is a question; No ends the start.
TEST_F(CentralInterfaceTest, StartsThatFail) {
  using enum platform::FolderEncryption;
  const std::string root = frame_.data + "/alice - Orrinvale/";
  // Both questions end in the same words, so only their first halves tell a folder found
  // unencrypted from one that could not be checked.
  const std::string proceed =
      ", and Vaulder cannot switch encryption on for a folder.\nDo you want to proceed without "
      "encrypting the working folder?";
  const std::string not_encrypted =
      "The working folder \"" + root +
      "\" is not on an encrypted file system (fscrypt, a dm-crypt or LUKS volume, or eCryptfs)" +
      proceed;
  const std::string unknown = "Vaulder could not find out whether the working folder \"" + root +
                              "\" is on an encrypted file system" + proceed;
  struct Row {
    const char* name;
    bool force_encryption;
    platform::FolderEncryption encryption;
    bool answer_yes, random_works, messages_start;
    bool started;
    const std::string* question;  // none: nothing asked
  };
  // The answer counts only where a question is asked. With kNotEncrypted under the policy, yes
  // starts the session and no ends the start; without the policy the same folder raises no
  // question, and the start succeeds although the answer is set to no. Missing random bytes or a
  // failing area end the start without a question, even with the answer set to yes.
  const std::vector<Row> rows = {
      {"encrypted", true, kEncrypted, false, true, true, true, nullptr},
      {"not encrypted, go on", true, kNotEncrypted, true, true, true, true, &not_encrypted},
      {"not encrypted, stop", true, kNotEncrypted, false, true, true, false, &not_encrypted},
      {"not known, stop", true, kUnknown, false, true, true, false, &unknown},
      {"not known, go on", true, kUnknown, true, true, true, true, &unknown},
      {"not asked for", false, kNotEncrypted, false, true, true, true, nullptr},
      {"no random bytes", false, kEncrypted, true, false, true, false, nullptr},
      {"an area fails", false, kEncrypted, true, true, false, false, nullptr},
  };
  COfficeOptions office;
  // The frame keeps a pointer, so the changes made to office in each row are seen by the next
  // Start.
  frame_.cached_office = &office;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log_.clear();
    office.ForceEFS = row.force_encryption;
    frame_.encryption = row.encryption;
    frame_.yes = row.answer_yes;
    port_.random_works = row.random_works;
    areas_.messages->start_answer = row.messages_start;
    EXPECT_EQ(central_.Start(&session_), row.started);
    EXPECT_EQ(central_.IsStarted(), row.started);
    // The frame is asked about encryption exactly when ForceEFS is set, and for the session's root
    // folder.
    EXPECT_EQ(Lines({"encrypt"}), row.force_encryption ? std::vector<std::string>{"encrypt " + root}
                                                       : std::vector<std::string>{});
    EXPECT_EQ(Lines({"ask"}), row.question != nullptr
                                  ? std::vector<std::string>{"ask " + *row.question}
                                  : std::vector<std::string>{});
    // Backup starts after messages, so its line is missing when the messages area refuses to
    // start.
    EXPECT_EQ(Logged("backup start"), row.started) << "areas start only after the one before";
    // Also called after a start that failed, so that each row begins from a stopped interface.
    central_.Stop();
  }
  // The last row left ForceEFS off and the messages area failing; the area is switched back on
  // below. Method 0 is reported as wipe method 1, so the stored number and the reported one
  // differ, while the three repetitions come through unchanged.
  office.SecureDeleteMethod = 0;
  office.SecureDeleteRepetitions = 3;
  port_.random_works = true;
  areas_.messages->start_answer = true;
  ASSERT_TRUE(central_.Start(&session_));
  EXPECT_EQ(central_.GetWipeMethod(), 1);
  EXPECT_EQ(central_.GetWipePasses(), 3);
}

// Types 1 to 4 are kept, and anything else, a number out of range, text or nothing at all, becomes
// 1. The value in use is written back, so a stored "7" reads "1" afterwards.
TEST(CentralActiveTypeTest, TheStoredActiveTypeIsReadAndWritten) {
  const std::vector<std::pair<const char*, int32_t>> rows = {
      {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"7", 1}, {"0", 1}, {"-1", 1}, {"x", 1}, {"", 1}};
  for (const auto& [stored, expected] : rows) {
    SCOPED_TRACE(stored);
    platform::InMemoryProfileSettings settings;
    ASSERT_TRUE(settings.WriteProfileString("Main Window Settings", "Active Type", stored));
    {
      // The inner block ends the interface's life before the settings are read again. The settings
      // are declared outside it and outlive the interface, which holds a pointer to them.
      CentralLog log;
      RecordingAreas areas(log);
      CCentralInterface central(std::move(areas.areas), &settings);
      EXPECT_EQ(central.GetActiveType(), expected);
      // Get gives the interface that currently exists, and null once it has been destroyed.
      EXPECT_EQ(CCentralInterface::Get(), &central);
    }
    EXPECT_EQ(CCentralInterface::Get(), nullptr);
    EXPECT_EQ(settings.GetProfileString("Main Window Settings", "Active Type"),
              std::to_string(expected));
  }
}

// "Show Debug Messages" is read at the first debug line and kept: a later change of the
// setting does not change what this run shows.
TEST(CentralDebugLogTest, TheSettingIsReadOnceAtTheFirstLine) {
  // Only the exact text "true" switches the lines on. "1" and "TRUE" count as off, just like a
  // missing entry.
  const struct {
    const char* stored;  // nullptr: no entry
    bool shown;
  } rows[] = {{"true", true}, {"false", false}, {"1", false}, {"TRUE", false}, {nullptr, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stored == nullptr ? "(none)" : row.stored);
    platform::InMemoryProfileSettings settings;
    if (row.stored != nullptr) {
      ASSERT_TRUE(
          settings.WriteProfileString("Main Window Settings", "Show Debug Messages", row.stored));
    }
    CentralLog log;
    RecordingAreas areas(log);
    RecordingResultHandlers handlers(log);
    CCentralInterface central(std::move(areas.areas), &settings);
    handlers.RegisterWith(central.Results());
    // Neither Initialize nor Start has been called: debug lines work from construction on. This
    // first call is the one that reads the setting.
    central.DebugLog("Start-up time = 12ms");
    // The setting is turned to the opposite between the two lines. If it were read again, a row
    // would show one line instead of both or none.
    ASSERT_TRUE(settings.WriteProfileString("Main Window Settings", "Show Debug Messages",
                                            row.shown ? "false" : "true"));
    central.DebugLog("CDocInterface::Start: 3 ms");
    EXPECT_EQ(log, row.shown
                       ? (CentralLog{"log Start-up time = 12ms", "log CDocInterface::Start: 3 ms"})
                       : CentralLog{});
  }
}

TEST_F(CentralInterfaceTest, ViewsAreEnabledAndDisabledThroughTheHost) {
  log_.clear();
  // Works without a started session. The whole log is compared, so nothing else may be called
  // either.
  central_.DisableViews();
  central_.EnableViews();
  EXPECT_EQ(log_, (CentralLog{"views off", "views on"}));
}

TEST_F(CentralInterfaceTest, FilterHistoryMovesAsATable) {
  ASSERT_TRUE(central_.Start(&session_));
  // The history and the position are those after the step, so each row depends on all the rows
  // before it.
  struct Step {
    const char* operation;  // "filter N", "back", "forward"
    std::vector<uint32_t> history;
    int32_t position;
    int32_t active_type;
  };
  // The entry at the position is filled when it is left; the start leaves one empty entry.
  const std::vector<Step> steps = {
      {"filter 105", {101, 0}, 1, 1},
      {"filter 202", {101, 105, 0}, 2, 2},
      {"filter 301", {101, 105, 202, 0}, 3, 3},
      {"back", {101, 105, 202, 301}, 2, 2},
      {"back", {101, 105, 202, 301}, 1, 1},
      {"forward", {101, 105, 202, 301}, 2, 2},
      {"filter 401", {101, 105, 202, 0}, 3, 4},
      {"forward", {101, 105, 202, 0}, 3, 4},
      {"filter 1101", {101, 105, 202, 401, 0}, 4, 1},
      {"back", {101, 105, 202, 401, 1101}, 3, 4},
      {"back", {101, 105, 202, 401, 1101}, 2, 2},
      {"back", {101, 105, 202, 401, 1101}, 1, 1},
      {"back", {101, 105, 202, 401, 1101}, 0, 1},
      {"back", {101, 105, 202, 401, 1101}, 0, 1},
      {"filter 4294967294", {101, 0}, 1, 1},
  };
  // Take "filter 401" at position 2 of {101, 105, 202, 301}: the slot being left gets its filter
  // 202, the forward entry 301 is cut off, and a new empty entry follows, giving {101, 105, 202,
  // 0} at position 3. Going back from there fills the last slot instead and keeps it for a later
  // forward. Back at position 0 and forward at the end change nothing.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.operation);
    const std::string operation = step.operation;
    if (operation == "back") {
      central_.FilterHistoryBack();
    } else if (operation == "forward") {
      central_.FilterHistoryForward();
    } else {
      // "filter " is seven characters long, so the number starts at index 7.
      central_.SetFilter(static_cast<uint32_t>(std::stoul(operation.substr(7))));
    }
    EXPECT_EQ(central_.GetFilterHistory(), step.history);
    EXPECT_EQ(central_.GetFilterHistoryPosition(), step.position);
    EXPECT_EQ(central_.GetActiveType(), step.active_type);
  }
  // 1100 and 0xFFFFFFFF end in a fatal error, although their neighbours 1101 and 0xFFFFFFFE are
  // accepted in the steps above.
  EXPECT_VAULDER_FATAL(central_.SetFilter(1100), "CCentralInterface::SetFilter");
  EXPECT_VAULDER_FATAL(central_.SetFilter(0xFFFFFFFF), "CCentralInterface::SetFilter");
}

TEST_F(CentralInterfaceTest, SwitchingAreasRefreshesOnlyTheChosenOne) {
  ASSERT_TRUE(central_.Start(&session_));
  log_.clear();
  // The host changes its type first. The documents area, which is being left, goes back to filter
  // 101 without a refresh, and only the messages area loads its new filter.
  central_.SetFilter(203);
  EXPECT_EQ(Lines({"documents filter", "messages filter", "host type"}),
            (std::vector<std::string>{"host type 2", "documents filter 101",
                                      "messages filter 203 refresh"}));
  log_.clear();
  central_.SetFilter(203);
  EXPECT_TRUE(Lines({"messages filter"}).empty()) << "the same filter again: nothing to do";
  EXPECT_TRUE(central_.IsAreaActive(kActiveMessages));
  EXPECT_FALSE(central_.IsAreaActive(kActiveDocuments));
}

TEST_F(CentralInterfaceTest, WarningsReadAndWriteTheOptionsInUse) {
  COfficeOptions office;
  // This only changes what AllowSuppression reports. SetShowWarning does not look at it, as the
  // rows below still switch their warnings off.
  office.AllowWarningSuppression = false;
  office.DisplayLoginWarning = true;
  office.SetCustomText(3, "{\\rtf1 Export carefully}");
  frame_.cached_office = &office;
  vaulder_gui::WarningCentral& warnings = central_;
  EXPECT_FALSE(warnings.GetOfficeOptions().AllowSuppression());
  EXPECT_TRUE(warnings.GetOfficeOptions().DisplayLoginWarning());
  EXPECT_EQ(warnings.GetOfficeOptions().CustomWarningText(3), "{\\rtf1 Export carefully}");
  // A text that was never set is reported as no value, not as an empty text.
  EXPECT_EQ(warnings.GetOfficeOptions().CustomWarningText(4), std::nullopt);

  struct Row {
    int kind;
    // A pointer to the member lets each row check the very flag that belongs to its kind. The
    // kinds have gaps, so they cannot serve as positions in a list.
    bool COptions::*flag;
  };
  const std::vector<Row> rows = {
      {0, &COptions::ShowEditWarning},      {1, &COptions::ShowViewWarning},
      {2, &COptions::ShowImportWarning},    {3, &COptions::ShowExportWarning},
      {4, &COptions::ShowWorkWarning},      {5, &COptions::ShowSecureDeleteWarning},
      {11, &COptions::ShowKeyTrustWarning}, {13, &COptions::ShowEmailWarning},
  };
  COptions& options = central_.GetCurrentUserOptions();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    // Cleared for each row, so that Changed can only come from this row's own setting.
    options.Changed = false;
    EXPECT_TRUE(warnings.GetUserOptions().GetShowWarning(row.kind));
    warnings.GetUserOptions().SetShowWarning(row.kind, false);
    EXPECT_FALSE(options.*row.flag);
    EXPECT_TRUE(options.Changed) << "the change reaches the server with the next pump";
    EXPECT_FALSE(warnings.GetUserOptions().GetShowWarning(row.kind));
  }
  // Kind 7 has no flag: it always reads as shown, and an attempt to switch it off is ignored
  // without marking the options as changed.
  options.Changed = false;
  warnings.GetUserOptions().SetShowWarning(7, false);
  EXPECT_TRUE(warnings.GetUserOptions().GetShowWarning(7)) << "not a suppressible kind";
  EXPECT_FALSE(options.Changed);

  EXPECT_TRUE(warnings.IsOnlineSessionReady());
  // Readiness follows the port until the session is ending. From then on it stays false even with
  // a ready port, and StatesStored is true until the next Start.
  port_.ready = false;
  EXPECT_FALSE(warnings.IsOnlineSessionReady());
  port_.ready = true;
  EXPECT_FALSE(warnings.StatesStored());
  central_.SetSessionEnding();
  EXPECT_FALSE(warnings.IsOnlineSessionReady());
  EXPECT_FALSE(central_.IsOnline(false)) << "even while the frame still shows online";
  EXPECT_TRUE(warnings.StatesStored());
  ASSERT_TRUE(central_.Start(&session_));
  EXPECT_FALSE(warnings.StatesStored()) << "a new session clears it";
}

TEST_F(CentralInterfaceTest, UserNamesOnlyInAReadySession) {
  port_.usernames = {"alice", "bob"};
  struct Row {
    ConnectionState state;
    bool online_session;
    size_t names;
  };
  // Names are given only when the frame and the port agree: online with an online session, or
  // offline with one that is not. Where they differ, or the frame is connecting or disconnected,
  // the list is empty.
  const std::vector<Row> rows = {{kOnline, true, 2},     {kOffline, false, 2},
                                 {kConnecting, true, 0}, {kDisconnected, true, 0},
                                 {kOnline, false, 0},    {kOffline, true, 0}};
  for (const Row& row : rows) {
    frame_.state = row.state;
    port_.online = row.online_session;
    // The old entry shows that the list is replaced: a count of 2 rules out appending, and a count
    // of 0 shows that it is emptied even when no names are given.
    std::vector<std::string> names = {"stale"};
    central_.GetAllUserNames(names);
    EXPECT_EQ(names.size(), row.names) << row.state << " " << row.online_session;
  }
}

// A frame window stand-in that keeps the messages posted to it.
class PumpReceiver final : public QObject {
 public:
  std::vector<uint32_t> messages;

 protected:
  void customEvent(QEvent* event) override {
    // The cast below is only valid for this event type, so other custom events are left alone
    // first.
    if (event->type() != vaulder_gui::PostedMessageEvent::EventType()) return;
    messages.push_back(static_cast<vaulder_gui::PostedMessageEvent*>(event)->message());
  }
};

// The frame's window as the real frame gives it: an object message target.
class PostingFrame final : public CentralFrame {
 public:
  // The target is not owned and has to outlive the frame.
  explicit PostingFrame(platform::MessageTarget* target) : target_(target) {}
  // The test needs only GetMessageTarget from this class. The other methods give fixed answers
  // because the base class requires them.
  ConnectionState GetConnectionState() override { return kOnline; }
  bool IsLoginWorkDone() override { return true; }
  platform::MessageTarget* GetMessageTarget() override { return target_; }
  void BeginTransaction() override {}
  void EndTransaction() override {}
  void SetStatusMessage(const std::string&, const std::vector<std::string>&) override {}
  bool PrepareDisconnect(bool) override { return true; }
  void Disconnect(bool) override {}
  void DoUserManager(Action&) override {}
  std::string GetUserName() override { return "alice"; }
  std::string GetOfficeName() override { return "Orrinvale"; }
  std::string GetDataDirectory() override { return std::string(); }
  COptions* GetCachedUserOptions() override { return nullptr; }
  COfficeOptions* GetCachedOfficeOptions() override { return nullptr; }
  void ShowMessage(const std::string&) override {}
  bool AskYesNo(const std::string&) override { return false; }
  int ConfirmSecureDelete(const std::string&, const std::string&,
                          const std::vector<std::string>&) override {
    return 1;
  }
  bool CreateShortcut(const std::string&, const std::string&, const std::string&) override {
    return false;
  }
  std::string GetDocumentsFolder() override { return std::string(); }
  std::string GetDesktopFolder() override { return std::string(); }
  platform::FolderEncryption UseEncryptedFileSystem(const std::string&) override {
    return platform::FolderEncryption::kEncrypted;
  }
  std::unique_ptr<SecureDeleteQueue> MakeSecureDeleteManager(const std::string&, int32_t,
                                                             int32_t) override {
    // No manager is needed, as the test that uses this frame never starts the interface.
    return nullptr;
  }
  void FinishSecureDelete(SecureDeleteQueue&) override {}

 private:
  platform::MessageTarget* target_;
};

TEST(CentralPostTest, ThePumpMessageArrivesAtTheFrameAsAPostedEvent) {
  // The receiver is declared first because the target points to it, and the frame in turn to the
  // target.
  PumpReceiver receiver;
  vaulder_gui::ObjectMessageTarget target(&receiver);
  PostingFrame frame(&target);
  RecordingRequestPort port;
  CentralLog log;
  RecordingHostView host(log);
  RecordingAreas areas(log);
  CCentralInterface central(std::move(areas.areas), nullptr);
  central.Initialize(&host, &frame, &port);
  // Posted twice to show that the messages are not merged: both arrive below.
  central.PostPumpActions();
  central.PostPumpActions();
  EXPECT_TRUE(receiver.messages.empty()) << "posted, not sent";
  // Delivers the events waiting for this receiver without running an event loop.
  QCoreApplication::sendPostedEvents(&receiver);
  EXPECT_EQ(receiver.messages, (std::vector<uint32_t>{kPumpActionsMessage, kPumpActionsMessage}));
  // Fixes the message's number, so that a change to the constant cannot go unnoticed.
  EXPECT_EQ(kPumpActionsMessage, 2034u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
