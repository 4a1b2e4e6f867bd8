#include "app/shell/commands/command_enabling.h"

#include <gtest/gtest.h>

#include <string>

#include "app/testing/recording_command_targets.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// The session's own numbers, in the order of the expectation strings below.
constexpr int32_t kSessionNumbers[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                       10, 11, 12, 13, 14, 94, 95, 96, 97, 98};

SessionFacts Online(int32_t officer, int32_t reset, int32_t recovery) {
  SessionFacts facts;
  facts.central_exists = true;
  facts.connection = kOnline;
  facts.officer_level = officer;
  facts.password_reset_mode = reset;
  facts.account_recovery_mode = recovery;
  return facts;
}

SessionFacts WithHistory(SessionFacts facts, int32_t position, int32_t count) {
  facts.history_position = position;
  facts.history_count = count;
  return facts;
}

struct AreaFixture {
  CommandLog log;
  RecordingDocumentCommands documents{log};
  RecordingMessageCommands messages{log};
  RecordingBackupCommands backup{log};
  RecordingUserListCommands users{log};
  RecordingChatCommands chat{log};
  CommandAreaTests Tests() { return {&documents, &messages, &backup, &users, &chat}; }
};

// Each session state with the enable state of the session numbers 0 to 14 and 94 to 98
// (Connect, Disconnect, Lockout, Back, Forward, status, Edit My Details, Change Password,
// Manage Keys, Key Signing, Options, View and Edit Security Policy, User Manager, Share Groups,
// the two Coordinate and three Enroll/Participate items).
TEST(CommandEnablingTest, TheSessionCommandsFollowTheSessionState) {
  SessionFacts disconnected;
  disconnected.central_exists = true;
  SessionFacts connecting = disconnected;
  connecting.connection = kConnecting;
  connecting.waiting = true;
  SessionFacts waiting_online = WithHistory(Online(0, 1, 1), 1, 3);
  waiting_online.waiting = true;
  SessionFacts offline = WithHistory(Online(0, 1, 1), 0, 2);
  offline.connection = kOffline;
  SessionFacts waiting_offline = WithHistory(offline, 1, 3);
  waiting_offline.waiting = true;
  SessionFacts ending = Online(0, 1, 1);
  ending.session_ending = true;
  SessionFacts locked = WithHistory(Online(0, 1, 1), 1, 3);
  locked.locked_out = true;
  SessionFacts empty_history = WithHistory(Online(0, 1, 1), -1, 0);

  const struct {
    const char* state;
    SessionFacts facts;
    const char* expected;
  } cases[] = {
      {"disconnected", disconnected, "10000000000000000000"},
      {"connecting", connecting, "01000000000000000000"},
      {"online, no officer, modes off", Online(-1, 0, 0), "01100111111100000000"},
      {"online, no officer, modes on", Online(-1, 1, 1), "01100111111100001011"},
      {"online, office officer, reset on, recovery optional", WithHistory(Online(0, 1, 2), 1, 3),
       "01111111111111111111"},
      {"online, section officer, reset optional", WithHistory(Online(1, 2, 0), 2, 3),
       "01110111111101011000"},
      {"online, subsection officer, recovery on", Online(2, 0, 1), "01100111111101000111"},
      {"online while waiting", waiting_online, "01011000000000000000"},
      {"offline", offline, "01101000000100000000"},
      {"offline while waiting", waiting_offline, "01011000000000000000"},
      {"online but the session ending", ending, "10000000000000000000"},
      {"locked out", locked, "00000000000000000000"},
      {"online without history", empty_history, "01100111111111111111"},
  };
  AreaFixture areas;
  for (const auto& c : cases) {
    std::string got;
    for (const int32_t number : kSessionNumbers) {
      got += IsCommandEnabled(number, c.facts, areas.Tests()) ? '1' : '0';
    }
    EXPECT_EQ(got, c.expected) << c.state;
  }
}

// Every other number is its area's answer, unless the frame is locked out; the ids of the
// table reach the same answer through the update handler, and before the central interface
// exists every mapped id is disabled.
TEST(CommandEnablingTest, TheAreasAnswerForTheirNumbers) {
  AreaFixture areas;
  const CommandAreaTests tests = areas.Tests();
  for (int32_t number = 15; number <= 93; ++number) {
    areas.documents.enabled.reset();
    areas.messages.enabled.reset();
    areas.backup.enabled.reset();
    areas.users.enabled.reset();
    areas.chat.enabled.reset();
    SessionFacts facts = Online(0, 1, 1);
    SCOPED_TRACE(number);
    EXPECT_FALSE(IsCommandEnabled(number, facts, tests));
    auto& set = number <= 63   ? areas.documents.enabled
                : number <= 83 ? areas.messages.enabled
                : number <= 88 ? areas.backup.enabled
                : number <= 92 ? areas.users.enabled
                               : areas.chat.enabled;
    set.set(static_cast<size_t>(number));
    EXPECT_TRUE(IsCommandEnabled(number, facts, tests));
    // Another area's answer never leaks in.
    EXPECT_FALSE(IsCommandEnabled(number, facts, CommandAreaTests{}));
    facts.locked_out = true;
    EXPECT_FALSE(IsCommandEnabled(number, facts, tests));
  }

  size_t count = 0;
  const CommandTableEntry* table = CommandTable(count);
  areas.documents.enabled.set();
  areas.messages.enabled.set();
  areas.backup.enabled.set();
  areas.users.enabled.set();
  areas.chat.enabled.set();
  SessionFacts facts = WithHistory(Online(0, 1, 1), 1, 3);
  SessionFacts none = facts;
  none.central_exists = false;
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(table[i].id);
    EXPECT_EQ(IsCommandIdEnabled(table[i].id, facts, tests),
              IsCommandEnabled(table[i].number, facts, tests));
    EXPECT_FALSE(IsCommandIdEnabled(table[i].id, none, tests));
    EXPECT_TRUE(IsUpdatedCommandId(table[i].id));
  }
  EXPECT_TRUE(IsCommandIdEnabled(kIdLastNewType, facts, tests));
  EXPECT_FALSE(IsUpdatedCommandId(kIdLastNewType + 1));
  EXPECT_FALSE(IsUpdatedCommandId(kIdAbout));
}

TEST(CommandEnablingTest, ContextIdsFollowTheActiveArea) {
  AreaFixture areas;
  const CommandAreaTests tests = areas.Tests();
  SessionFacts facts = Online(0, 1, 1);
  // Only the numbers named here are enabled, so each answer shows which rule was asked.
  areas.documents.enabled.set(53).set(56).set(37).set(38);
  areas.messages.enabled.set(64).set(65).set(83);
  areas.backup.enabled.set(84).set(87);
  areas.users.enabled.set(89);
  const struct {
    int32_t area;
    bool delete_key, select_all, search;
  } cases[] = {{0, false, false, false},
               {1, true, true, false},
               {2, true, true, true},
               {3, true, true, false},
               {4, false, true, false}};
  for (const auto& c : cases) {
    facts.active_type = c.area;
    SCOPED_TRACE(c.area);
    EXPECT_EQ(IsCommandIdEnabled(kIdDelete, facts, tests), c.delete_key);
    EXPECT_EQ(IsCommandIdEnabled(kIdSelectAll, facts, tests), c.select_all);
    EXPECT_EQ(IsCommandIdEnabled(kIdSearch, facts, tests), c.search);
    // The Documents menu's Download items follow the document rules in every area.
    EXPECT_TRUE(IsCommandIdEnabled(kIdDownload, facts, tests));
    EXPECT_TRUE(IsCommandIdEnabled(kIdDownloadAll, facts, tests));
  }
  // The toolbar's Search takes the document search outside the messages area.
  areas.documents.enabled.set(63);
  facts.active_type = 1;
  EXPECT_TRUE(IsCommandIdEnabled(kIdSearch, facts, tests));
}

// The backup list's items follow the backup rules (they are not left disabled), and the two
// items with rules of their own keep them.
TEST(CommandEnablingTest, BackupListItemsAndTheFramesOwnItems) {
  AreaFixture areas;
  const CommandAreaTests tests = areas.Tests();
  SessionFacts facts = Online(0, 1, 1);
  const uint32_t backup_ids[] = {kIdSelectAllBackupJobs, kIdNewBackupJob, kIdEditBackupJob,
                                 kIdDeleteBackupJob, kIdViewBackupReport};
  for (const uint32_t id : backup_ids) EXPECT_FALSE(IsCommandIdEnabled(id, facts, tests)) << id;
  areas.backup.enabled.set();
  for (const uint32_t id : backup_ids) EXPECT_TRUE(IsCommandIdEnabled(id, facts, tests)) << id;

  SessionFacts locked = facts;
  locked.locked_out = true;
  locked.central_exists = false;
  EXPECT_TRUE(IsCommandIdEnabled(kIdStatusWindow, locked, tests));
  EXPECT_FALSE(IsCommandIdEnabled(kIdErrorLog, locked, tests));
  locked.log_file_open = true;
  EXPECT_TRUE(IsCommandIdEnabled(kIdErrorLog, locked, tests));
}

TEST(CommandEnablingDeathTest, UnknownNumbersAndIdsAreBrokenInvariants) {
  AreaFixture areas;
  const SessionFacts facts = Online(0, 1, 1);
  EXPECT_EXIT(IsCommandEnabled(99, facts, areas.Tests()), ::testing::ExitedWithCode(255),
              "CCentralInterface::IsCommandEnabled");
  EXPECT_EXIT(IsCommandIdEnabled(40000, facts, areas.Tests()), ::testing::ExitedWithCode(255),
              "CMainFrame::OnUpdateCommand");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
