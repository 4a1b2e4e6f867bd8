/*
 * Drives FrameCommands with recording targets that write each operation they receive into one
 * shared log, and compares that log with the expected lines. The fixture starts from a state in
 * which the commands are allowed, and the tests then take away one condition at a time and expect
 * an empty log. Run clears the log before a command and checks that the busy flag was released
 * after it. The drop tests add a temporary directory, because telling folders from files needs
 * real paths.
 */
#include "app/shell/commands/frame_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/testing/recording_command_targets.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

class FrameCommandsTest : public ::testing::Test {
 protected:
  // Sets up the most permissive state: online, unlocked, every rule enabled, one item selected per
  // list and one message in each counted filter. A test that expects a refusal can then trace it
  // to the condition it changed. The user list is the exception and is not made active here.
  FrameCommandsTest() {
    frame.facts.central_exists = true;
    frame.facts.connection = kOnline;
    frame.facts.officer_level = 0;
    frame.facts.active_type = 1;
    // The bits are indexed by internal command number, so a test can switch off the rule of one
    // command with reset(number).
    documents.enabled.set();
    messages.enabled.set();
    backup.enabled.set();
    users.enabled.set();
    chat.enabled.set();
    // Rows 7, 11 and 21 differ between the areas, so a logged id also shows which list it came
    // from.
    documents.selected_row = 7;
    messages.active = true;
    messages.online = true;
    messages.selected = {11};
    backup.active = true;
    backup.selected = {21};
    backup.editable = backup.deletable = backup.synchronised = {21};
    users.selected = {"bob"};
    users.present = {"bob"};
    frame.filter_counts[kFilterUnreadMessages] = 1;
    frame.filter_counts[kFilterDeletedMessages] = 1;
    frame.filter_counts[kFilterDownloadMessages] = 1;
    commands.SetNewDocumentTypes(
        [](uint32_t id, std::string& text) {
          // Only the first type id has a text. The id after it serves as the example of a type
          // that is missing from the submenu.
          if (id != kIdFirstNewType) return false;
          text = "Rich Text Document";
          return true;
        },
        [](const std::string& text, std::string& extension, std::string& template_path) {
          if (text != "Rich Text Document") return false;
          extension = ".rtf";
          template_path = "/templates/letter.rtf";
          return true;
        });
  }

  // What one command leaves in the log.
  CommandLog Run(uint32_t id, bool shift = false) {
    // Clearing first makes the returned log belong to this one command, whatever ran before it in
    // the test.
    log.clear();
    commands.OnCommand(id, shift);
    EXPECT_FALSE(frame.busy) << id;  // every guard gave the flag back
    return log;
  }

  // The log must be declared before the recorders, which are constructed with it, and the commands
  // object comes last because it takes their addresses. Members are initialised in the order of
  // declaration.
  CommandLog log;
  RecordingCommandFrame frame{log};
  RecordingSessionCommands session{log};
  RecordingDocumentCommands documents{log};
  RecordingMessageCommands messages{log};
  RecordingBackupCommands backup{log};
  RecordingUserListCommands users{log};
  RecordingChatCommands chat{log};
  FrameCommands commands{{&frame, &session, &documents, &messages, &backup, &users, &chat}};
};

using Lines = std::vector<std::string>;

// Pairs a command id with the single log line it should produce, arguments included.
struct Row {
  uint32_t id;
  const char* operation;
};

// Each document command reaches its operation with its arguments, and only under its own
// rule: the document gate with the command's number (Import Directory's is Import's).
TEST_F(FrameCommandsTest, DocumentCommandsReachTheirOperations) {
  // The arguments in the log matter as much as the names. They tell the plain commands from their
  // "With" variants, Notes from Tasks and the selection from all documents. "CreateDocWizard(,)"
  // stands for two empty strings.
  const Row rows[] = {
      {kIdNewOther, "CreateDocWizard(,)"},
      {kIdFirstNewType, "CreateDocWizard(New Rich Text Document.rtf,/templates/letter.rtf)"},
      {kIdNewFolder, "OnNewFolder"},
      {kIdImport, "OnImport"},
      {kIdImportDirectory, "OnImportDirectory"},
      {kIdWorkWithLatestVersion, "OnWorkWithLatestVersion"},
      {kIdDetectNewWorkFiles, "DetectNewWorkFiles"},
      {kIdClearWorkFiles, "OnClearWorkFiles"},
      {kIdClearAllWorkFiles, "OnClearAllWorkFiles"},
      {kIdEditDocument, "EditDocument(7,default)"},
      {kIdProperties, "OnProperties"},
      {kIdVersions, "EditDocumentVersions(7)"},
      {kIdSharing, "OnSharing"},
      {kIdDocumentAudit, "OnAudit(7)"},
      {kIdNotes, "EditDocumentProperties(7,2,,writable)"},
      {kIdTasks, "EditDocumentProperties(7,1,,writable)"},
      {kIdViewDocument, "ViewDocument(7,default)"},
      {kIdDocumentMarkAllAsRead, "MarkAsReadAll"},
      {kIdDocumentMarkAsRead, "OnMarkAsRead"},
      {kIdExport, "OnExport"},
      {kIdExportToOffice, "DoExportToOffice(selection)"},
      {kIdExportAllToOffice, "DoExportToOffice(all)"},
      {kIdDocumentArchive, "OnArchive"},
      {kIdDownload, "OnDownload"},
      {kIdDownloadAll, "OnDownloadAll"},
      {kIdRemoveLocalCopy, "OnRemoveLocalCopy"},
      {kIdEditWith, "EditDocument(7,choose)"},
      {kIdViewWith, "ViewDocument(7,choose)"},
      {kIdDocumentEmailNotification, "OnSendEmailNotification"},
      {kIdAutomaticEmailOn, "OnAutomaticEmailNotificationOn"},
      {kIdAutomaticEmailOff, "OnAutomaticEmailNotificationOff"},
      {kIdCheckOut, "OnCheckOut"},
      {kIdCheckIn, "OnCheckIn"},
      {kIdUndoCheckOut, "OnUndoCheckOut"},
      {kIdOverrideCheckOut, "OnOverrideCheckOut"},
      {kIdLockInformation, "OnLockInformation"},
      {kIdCheckInAll, "OnCheckInAll"},
      {kIdUndoCheckOutAll, "OnUndoCheckOutAll"},
      {kIdDocumentFlag, "OnFlag"},
      {kIdDocumentDelete, "OnDelete(plain)"},
      {kIdDocumentEmptyDeleted, "OnEmptyDeletedFilter"},
      {kIdRestoreDeletedDocument, "OnRestoreDeletedDocument"},
      {kIdDocumentSelectAll, "SelectAllRows"},
      {kIdMove, "OnMove"},
      {kIdCopy, "OnCopy"},
      {kIdCompareChanges, "CompareChanges(7)"},
      {kIdExploreWorkFolder, "ExploreWorkFiles"},
      {kIdEmail, "OnEmail"},
      {kIdJumpToFolder, "OnJumpToFolder"},
      {kIdSearchDocuments, "SetActiveType(1,103)"},
  };
  // Each row runs four times: allowed, with its rule off, locked out and while the frame is busy.
  // The state is put back after each step so that the next refusal has a single cause.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(Run(row.id), Lines{row.operation});
    int32_t number;
    // The rule to switch off is found through the same lookup the router uses, so the table need
    // not repeat the numbers.
    ASSERT_TRUE(GetInternalCommand(row.id, number));
    if (row.id == kIdImportDirectory) number = kNumberImport;
    // The item showed enabled, but the rule no longer holds when the command arrives.
    documents.enabled.reset(static_cast<size_t>(number));
    EXPECT_EQ(Run(row.id), Lines{});
    documents.enabled.set();
    frame.facts.locked_out = true;
    EXPECT_EQ(Run(row.id), Lines{});
    frame.facts.locked_out = false;
    // This calls OnCommand directly because Run expects the flag to be clear afterwards, whereas
    // here it must stay set.
    frame.busy = true;
    log.clear();
    commands.OnCommand(row.id);
    EXPECT_EQ(log, Lines{});
    EXPECT_TRUE(frame.busy);  // a guard entered while busy leaves the flag alone
    frame.busy = false;
  }
  // The same export id now takes the folder branch, which the table above could not show with its
  // default target.
  documents.folder_target = true;
  EXPECT_EQ(Run(kIdExport), Lines{"OnExportFolder"});
  // With 18 off and Import's number still on the command runs, which shows that the router gates
  // it by Import's number.
  documents.enabled.reset(18);  // Import Directory's own number decides nothing
  EXPECT_EQ(Run(kIdImportDirectory), Lines{"OnImportDirectory"});
  // Without a selected row the row commands do nothing.
  documents.selected_row = 0;
  for (const uint32_t id : {kIdEditDocument, kIdVersions, kIdDocumentAudit, kIdNotes, kIdTasks,
                            kIdViewDocument, kIdEditWith, kIdViewWith, kIdCompareChanges}) {
    EXPECT_EQ(Run(id), Lines{}) << id;
  }
  frame.central_started = false;
  EXPECT_EQ(Run(kIdSearchDocuments), Lines{});
  EXPECT_EQ(Run(kIdFirstNewType + 1), Lines{});  // no such type in the submenu
}

TEST_F(FrameCommandsTest, MessageCommandsReachTheirOperations) {
  // The generic download and delete ids in the table follow the active area, so messages must be
  // active for them to reach the message target.
  frame.facts.active_type = 2;
  // ComposeNewMessage has an empty argument although bob is selected, because the user list is not
  // active yet. The end of this test covers the case with names.
  const Row rows[] = {
      {kIdViewMessage, "ViewMessage(11)"},
      {kIdComposeNewMessage, "ComposeNewMessage()"},
      {kIdReply, "ReplyMessage(11,sender)"},
      {kIdReplyAll, "ReplyMessage(11,all)"},
      {kIdForwardMessage, "ForwardMessage(11)"},
      {kIdMessageRemoveLocalCopy, "RemoveLocalCopy"},
      {kIdMessageMarkAsRead, "MarkSelectedAsRead"},
      {kIdMessageMarkAllAsRead, "MarkAllAsRead"},
      {kIdMessageFlag, "Flag"},
      {kIdMessageAudit, "ShowAudit(11)"},
      {kIdMessageEmptyDeleted, "EmptyDeletedFilter"},
      {kIdMessageEmailNotification, "SendEmailNotification"},
      {kIdRestoreDeletedMessage, "RestoreDeleted"},
      {kIdMessageArchive, "Archive"},
      {kIdPrint, "LaunchArchive"},
      {kIdSearchMessages, "SetActiveType(2,205)"},
      {kIdMessageSelectAll, "SelectAll"},
      {kIdDownloadSelectedMessages, "Download"},
      {kIdDownloadAllMessages, "DownloadAll"},
      {kIdMessageDelete, "Delete(plain)"},
      {kIdDownload, "Download"},
      {kIdDownloadAll, "DownloadAll"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(Run(row.id), Lines{row.operation});
    frame.facts.locked_out = true;
    EXPECT_EQ(Run(row.id), Lines{});
    frame.facts.locked_out = false;
  }
  // The gate: waiting for the server or no open session.
  frame.facts.waiting = true;
  EXPECT_EQ(Run(kIdViewMessage), Lines{});
  frame.facts.waiting = false;
  // An ending session no longer counts as open, although the connection still reads online.
  frame.facts.session_ending = true;
  EXPECT_EQ(Run(kIdReply), Lines{});
  frame.facts.session_ending = false;
  // Offline still counts as an open session, so a reply is allowed. The message target's own
  // online flag is left on here, as it is a separate condition.
  frame.facts.connection = kOffline;
  EXPECT_EQ(Run(kIdReply), Lines{"ReplyMessage(11,sender)"});
  frame.facts.connection = kOnline;
  // One-message commands refuse two; "all" commands refuse when one message does not allow.
  messages.selected = {11, 12};
  messages.allowed_ids = {12};
  for (const uint32_t id : {kIdViewMessage, kIdReply, kIdReplyAll, kIdForwardMessage,
                            kIdMessageAudit, kIdRestoreDeletedMessage}) {
    EXPECT_EQ(Run(id), Lines{}) << id;
  }
  EXPECT_EQ(Run(kIdMessageFlag), Lines{"Flag"});  // one allowing is enough
  // The id 99 is not selected, so no selected message allows the command and even the rule
  // satisfied by one fails.
  messages.allowed_ids = {99};
  EXPECT_EQ(Run(kIdMessageFlag), Lines{});
  EXPECT_EQ(Run(kIdDownloadSelectedMessages), Lines{});
  // An empty set puts no limit on the ids, as in the first part of this test.
  messages.allowed_ids.clear();
  // Filter counts and the office policy.
  frame.filter_counts[kFilterUnreadMessages] = 0;
  frame.filter_counts[kFilterDeletedMessages] = 0;
  frame.filter_counts[kFilterDownloadMessages] = 0;
  EXPECT_EQ(Run(kIdMessageMarkAllAsRead), Lines{});
  EXPECT_EQ(Run(kIdMessageEmptyDeleted), Lines{});
  EXPECT_EQ(Run(kIdDownloadAllMessages), Lines{});
  // These two settings come from the frame and not from the message rules, so they refuse while
  // the selection and its permissions are still fine.
  frame.allow_print = false;
  frame.allow_email_notification = false;
  EXPECT_EQ(Run(kIdPrint), Lines{});
  EXPECT_EQ(Run(kIdMessageEmailNotification), Lines{});
  // The message search: hidden, or already shown.
  frame.hidden_filter = kFilterSearchMessages;
  EXPECT_EQ(Run(kIdSearchMessages), Lines{});
  frame.hidden_filter = 0;
  // The active area is still messages, so setting the filter completes the state in which the
  // search is already on screen.
  frame.filter = kFilterSearchMessages;
  EXPECT_EQ(Run(kIdSearchMessages), Lines{});
  // Offline the online-only commands refuse.
  frame.filter = 0;
  frame.facts.connection = kOffline;
  // Both flags are turned off, but the refusals come from this one: the gate lets offline sessions
  // through, and Compose and Archive then ask the message target.
  messages.online = false;
  EXPECT_EQ(Run(kIdComposeNewMessage), Lines{});
  EXPECT_EQ(Run(kIdMessageArchive), Lines{});
  // Compose writes to the users selected in the user list while it is shown.
  frame.facts.connection = kOnline;
  messages.online = true;
  // Making the user list active is what brings the selected names into the message, in the order
  // of the selection.
  users.active = true;
  users.selected = {"bob", "carol"};
  EXPECT_EQ(Run(kIdComposeNewMessage), Lines{"ComposeNewMessage(bob,carol)"});
}

TEST_F(FrameCommandsTest, BackupUserAndChatCommands) {
  frame.facts.active_type = 3;
  EXPECT_EQ(Run(kIdNewBackupJob), Lines{"CreateJob"});
  EXPECT_EQ(Run(kIdEditBackupJob), Lines{"EditJob(21)"});
  EXPECT_EQ(Run(kIdDeleteBackupJob), Lines{"DeleteSelectedJobs"});
  EXPECT_EQ(Run(kIdViewBackupReport), Lines{"ViewReport(21)"});
  EXPECT_EQ(Run(kIdSelectAllBackupJobs), Lines{"SelectAllRows"});
  // Each under its rule: a job that may not be edited, deleted, or is not synchronised.
  backup.editable.clear();
  backup.deletable.clear();
  backup.synchronised.clear();
  EXPECT_EQ(Run(kIdEditBackupJob), Lines{});
  EXPECT_EQ(Run(kIdDeleteBackupJob), Lines{});
  EXPECT_EQ(Run(kIdViewBackupReport), Lines{});
  // Creating a job has no selection or filter to fail, so this isolates its need for the server.
  frame.facts.connection = kOffline;
  EXPECT_EQ(Run(kIdNewBackupJob), Lines{});
  frame.facts.connection = kOnline;
  frame.facts.waiting = true;
  EXPECT_EQ(Run(kIdNewBackupJob), Lines{});
  EXPECT_EQ(Run(kIdSelectAllBackupJobs), Lines{"SelectAllRows"});  // no waiting test
  frame.facts.waiting = false;

  frame.facts.active_type = 4;
  // The sign and fingerprint commands require the list to be active, and the chat takes its names
  // from it under the same condition.
  users.active = true;
  EXPECT_EQ(Run(kIdSignKey), Lines{"SignKeySelected"});
  EXPECT_EQ(Run(kIdFingerprint), Lines{"FingerprintSelected"});
  EXPECT_EQ(Run(kIdNewChat), Lines{"StartNewChat(bob)"});
  EXPECT_EQ(Run(kIdNewChatWithUsers), Lines{"StartNewChat(bob)"});
  // Going offline separates the two key commands: signing is refused, while the fingerprint is
  // still shown.
  frame.facts.connection = kOffline;
  EXPECT_EQ(Run(kIdSignKey), Lines{});
  EXPECT_EQ(Run(kIdFingerprint), Lines{"FingerprintSelected"});
  EXPECT_EQ(Run(kIdNewChatWithUsers), Lines{});
  frame.facts.connection = kOnline;
  // Two users break the single selection that signing requires, though the session is online
  // again.
  users.selected = {"bob", "carol"};
  EXPECT_EQ(Run(kIdSignKey), Lines{});
  // A chat needs a present user other than oneself; an unreadable user stops the search.
  users.selected = {"alice", "bob"};
  // Only the user's own name is present, which does not count as somebody to chat with.
  users.present = {"alice"};
  EXPECT_EQ(Run(kIdNewChatWithUsers), Lines{});
  users.present = {"alice", "bob"};
  // The check for another present user decides only whether the chat starts. The whole selection
  // is passed on, the user's own name included.
  EXPECT_EQ(Run(kIdNewChatWithUsers), Lines{"StartNewChat(alice,bob)"});
  // Alice is read first and fails, so the loop stops before bob although he is present.
  users.unknown = {"alice"};
  EXPECT_EQ(Run(kIdNewChatWithUsers), Lines{});
  chat.enabled.reset();
  EXPECT_EQ(Run(kIdNewChat), Lines{});
  // An inactive user list does not prevent a new chat; it starts with no names even though two
  // users are still selected.
  users.active = false;
  chat.enabled.set();
  EXPECT_EQ(Run(kIdNewChat), Lines{"StartNewChat()"});
}

TEST_F(FrameCommandsTest, SessionCommandsGoToTheirOwnHandlers) {
  // The list mixes ids routed by their number, from both session ranges, with About and Exit,
  // which are routed by id. All of them must arrive with the id unchanged.
  for (const uint32_t id : {kIdConnect,
                            kIdDisconnect,
                            kIdLockout,
                            kIdStatusAway,
                            kIdEditMyDetails,
                            kIdChangePassword,
                            kIdManageKeys,
                            kIdKeySigning,
                            kIdOptions,
                            kIdViewSecurityPolicy,
                            kIdEditSecurityPolicy,
                            kIdUserManager,
                            kIdShareGroups,
                            kIdCoordinateResetPassword,
                            kIdEnrollPasswordReset,
                            kIdCoordinateAccountRecovery,
                            kIdEnrollAccountRecovery,
                            kIdParticipateAccountRecovery,
                            kIdAbout,
                            kIdAppExit}) {
    EXPECT_EQ(Run(id), Lines{"session " + std::to_string(id)});
  }
  log.clear();
  // Neither id has a handler or an internal number, so the result is false and even the session
  // must not hear of it.
  EXPECT_FALSE(commands.OnCommand(kIdStatusWindow));
  EXPECT_FALSE(commands.OnCommand(40000));
  EXPECT_EQ(log, Lines{});
}

TEST_F(FrameCommandsTest, ContextCommandsFollowTheActiveArea) {
  // One row per area, with the log expected for each generic command. The empty entry for area 4
  // records that users cannot be deleted from here, and areas 3 and 4 send the search to the
  // documents.
  const struct {
    int32_t area;
    Lines select_all, delete_shift, search;
  } cases[] = {
      {1, {"SelectAllRows"}, {"OnDelete(shift)"}, {"SetActiveType(1,103)"}},
      {2, {"SelectAll"}, {"Delete(shift)"}, {"SetActiveType(2,205)"}},
      {3, {"SelectAllRows"}, {"DeleteSelectedJobs"}, {"SetActiveType(1,103)"}},
      {4, {"SelectAllRows"}, {}, {"SetActiveType(1,103)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.area);
    frame.facts.active_type = c.area;
    EXPECT_EQ(Run(kIdSelectAll), c.select_all);
    // Shift appears in the log for documents and messages but not for backup jobs, whose delete
    // takes no such argument.
    EXPECT_EQ(Run(kIdDelete, true), c.delete_shift);
    EXPECT_EQ(Run(kIdSearch), c.search);
  }
  // Deletes keep to their area's rule whichever way they arrive.
  frame.facts.active_type = 2;
  // The generic id must be stopped by the rule of the area's own delete command, so that rule is
  // switched off and not one for kIdDelete.
  messages.enabled.reset(kNumberMessageDelete);
  EXPECT_EQ(Run(kIdDelete), Lines{});
  frame.facts.active_type = 3;
  backup.enabled.reset(kNumberDeleteBackupJob);
  EXPECT_EQ(Run(kIdDelete), Lines{});
  frame.facts.active_type = 1;
  // The id names messages while documents are active, and the active area wins.
  EXPECT_EQ(Run(kIdMessageDelete), Lines{"OnDelete(plain)"});
}

TEST_F(FrameCommandsTest, ACommandWhileAnotherRunsDoesNothing) {
  int nested = 0;
  // The hook runs while the operation is in progress and stands for a command issued from its open
  // dialog. The counter limits it to one nested call, so a guard that failed to refuse would give
  // a second log line and not endless recursion.
  documents.during = [&] {
    if (nested++ == 0) commands.OnCommand(kIdProperties);  // pressed again from its dialog
  };
  // A single line shows that the nested command was refused. Run also checks that this refusal did
  // not leave the flag set.
  EXPECT_EQ(Run(kIdProperties), Lines{"OnProperties"});
  documents.during = nullptr;
  EXPECT_EQ(Run(kIdProperties), Lines{"OnProperties"});  // and runs again afterwards
}

TEST_F(FrameCommandsTest, BackAndForwardWalkTheHistoryWithinItsEnds) {
  // With three entries, positions 0, 1 and 2 are the start, the middle and the end, and -1 with a
  // count of 0 is an empty history. The remaining rows repeat the middle position under another
  // connection or a lockout, so a difference there comes from the session and not from the
  // position.
  const struct {
    ConnectionState connection;
    bool locked;
    int32_t position, count;
    Lines back, forward;
  } cases[] = {
      {kOnline, false, 0, 3, {}, {"FilterHistoryForward"}},
      {kOnline, false, 1, 3, {"FilterHistoryBack"}, {"FilterHistoryForward"}},
      {kOnline, false, 2, 3, {"FilterHistoryBack"}, {}},
      {kOffline, false, 1, 3, {"FilterHistoryBack"}, {"FilterHistoryForward"}},
      {kOnline, false, -1, 0, {}, {}},
      {kOnline, true, 1, 3, {}, {}},
      {kDisconnected, false, 1, 3, {}, {}},
  };
  for (const auto& c : cases) {
    frame.facts.connection = c.connection;
    frame.facts.locked_out = c.locked;
    frame.facts.history_position = c.position;
    frame.facts.history_count = c.count;
    SCOPED_TRACE(c.position);
    // Back and Forward are both judged from the position set above. At position 2 of 3, Forward
    // must still be refused after Back was logged, so the recorder must not move the position.
    EXPECT_EQ(Run(kIdBack), c.back);
    EXPECT_EQ(Run(kIdForward), c.forward);
  }
}

class FrameDropTest : public FrameCommandsTest {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/frame_drop_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    for (const char* file : {"a.txt", "b.txt"}) std::ofstream(base_ + "/" + file) << "x";
    fs::create_directory(base_ + "/d");
    // The second folder is needed for a drop of folders alone, which takes a different path from a
    // drop of one folder.
    fs::create_directory(base_ + "/e");
  }
  void TearDown() override { fs::remove_all(base_); }
  // Takes names relative to the temporary directory and returns what the drop logged. It expects a
  // released flag, so the busy case below has to call OnDropFiles itself.
  CommandLog Drop(const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(base_ + "/" + name);
    log.clear();
    commands.OnDropFiles(paths);
    EXPECT_FALSE(frame.busy);
    return log;
  }
  std::string P(const std::string& name) const { return base_ + "/" + name; }
  std::string base_;
};

TEST_F(FrameDropTest, FilesFoldersAndMixes) {
  // The folder lies between two files, so the test also shows that removing it keeps both
  // neighbours and their order.
  const Lines mixed = Drop({"a.txt", "d", "b.txt"});
  // Later checks index into the log, so a wrong size must end the test here. The message has to
  // come before the import.
  ASSERT_EQ(mixed.size(), 2u);
  // rfind with position 0 can match only at the start, which makes this a test for the prefix.
  EXPECT_EQ(mixed[0].rfind("box You have dropped a mix of files and directories.\n\n", 0), 0u);
  EXPECT_NE(mixed[0].find("or choose \"Import Directory\" from the menu."), std::string::npos);
  EXPECT_EQ(mixed[1], "ImportFiles(" + P("a.txt") + "," + P("b.txt") + ")");
  EXPECT_EQ(Drop({"d"}), Lines{"ImportDirectory(" + P("d") + ")"});
  // Both folders are removed and nothing remains, so neither the message nor an import may appear.
  EXPECT_EQ(Drop({"d", "e"}), Lines{});
  EXPECT_EQ(Drop({"a.txt"}), Lines{"ImportFiles(" + P("a.txt") + ")"});
  // Refused: locked out, busy, or Import not allowed.
  frame.facts.locked_out = true;
  EXPECT_EQ(Drop({"a.txt"}), Lines{});
  frame.facts.locked_out = false;
  // A drop is bound to the same rule as the Import command, even though it does not pass through
  // OnCommand.
  documents.enabled.reset(kNumberImport);
  EXPECT_EQ(Drop({"a.txt"}), Lines{});
  documents.enabled.set();
  frame.busy = true;
  log.clear();
  commands.OnDropFiles({P("a.txt")});
  EXPECT_EQ(log, Lines{});
  // The refused drop must leave the flag to the operation that set it.
  EXPECT_TRUE(frame.busy);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
