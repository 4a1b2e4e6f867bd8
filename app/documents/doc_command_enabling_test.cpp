// Document command enabling: each bit of a document's command mask against the summary facts
// its rule names (one table per rule, offline conversion included), the command rules of the
// main window over selections, the folder target, the policy switches and filter counts, and
// the document count text.
#include <gtest/gtest.h>

#include <functional>

#include "app/documents/command_mask.h"
#include "app/testing/documents_area_fixture.h"
#include "testing/support/log_capture.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

// Builds facts from the defaults of DocFacts, so a test names only what differs from them. The
// change runs after the id is set, and an empty function leaves the defaults, which the table
// below uses as its stable, unlocked document.
DocFacts Doc(uint64_t id, const std::function<void(DocFacts&)>& change = nullptr) {
  DocFacts facts;
  facts.id = id;
  if (change) change(facts);
  return facts;
}

class DocCommandEnablingTest : public ::testing::Test, public DocumentsAreaFixture {
 protected:
  // Document 1 is put into the engine before the area starts. The start is checked with EXPECT
  // because an ASSERT returns from its function, which a constructor does not allow.
  DocCommandEnablingTest() {
    engine.Put(Doc(1));
    EXPECT_TRUE(StartActive());
  }
  // Takes the whole path from facts to mask: the engine holds the facts, Info reads them back as a
  // summary, SetEnabledStatus works out the mask from it and GetCommandMask returns what was
  // stored. The session state must be set before the call, since the rules depend on it.
  CommandMask MaskOf(const DocFacts& facts) {
    engine.Put(facts);
    std::unique_ptr<vaulder_object_info> info = Info(facts.id);
    EXPECT_NE(info, nullptr);
    docs.SetEnabledStatus(*info);
    return docs.GetCommandMask(facts.id);
  }
  // Changes the central's state and both engine flags together, so that the two sides agree.
  // Nothing here undoes it: a test that goes on online must set all three back.
  void GoOffline() {
    central.state = kDocOffline;
    engine.online = false;
    engine.offline = true;
  }
};

// One row of the mask table: the change to the default facts, the session it is judged in, and the
// expected value of a single bit. `bit` is a position in the mask, not a command number.
struct BitCase {
  const char* name;
  std::function<void(DocFacts&)> facts;
  bool offline;
  int bit;
  bool set;
};

// Commands may share a bit: 19 and 61 both map to 0. The second list holds commands without one,
// which HasCommandBit must refuse.
TEST(CommandMaskTest, CommandBitsFollowTheTable) {
  const std::pair<int32_t, int> bits[] = {{19, 0},  {61, 0},  {21, 1},  {23, 2},  {24, 3},
                                          {30, 9},  {32, 10}, {36, 13}, {39, 15}, {42, 18},
                                          {45, 21}, {49, 25}, {52, 26}, {55, 28}, {59, 31}};
  for (const auto& [command, bit] : bits) EXPECT_EQ(CommandToShiftCount(command), bit) << command;
  for (const int32_t command : {15, 16, 17, 18, 20, 22, 31, 35, 38, 50, 51, 54, 56, 60, 62, 63}) {
    EXPECT_FALSE(HasCommandBit(command)) << command;
  }
}

// 56 is one of the commands without a bit, so asking for its shift count is fatal and callers have
// to ask HasCommandBit first. The DeathTest suffix makes GoogleTest run this suite ahead of the
// others.
TEST(CommandMaskDeathTest, CommandWithoutBitStops) {
  EXPECT_VAULDER_FATAL(CommandToShiftCount(56), "CommandToShiftCount");
}

// Rows mostly come in groups that differ in one fact or in the session, so a failing row points at
// the condition that broke.
TEST_F(DocCommandEnablingTest, EachMaskBitFollowsItsRule) {
  const auto none = [](DocFacts&) {};
  const BitCase cases[] = {
      // bit 0 Work with Latest Version and E-mail, 11 to 13 Export, Export to Office, Archive,
      // 30 Copy: a stable document.
      {"stable", none, false, 0, true},
      {"uploading", [](DocFacts& f) { f.uploading = true; }, false, 0, false},
      {"downloading", [](DocFacts& f) { f.synchronizing = true; }, false, 11, false},
      {"no complete version", [](DocFacts& f) { f.last_complete_version = 0; }, false, 13, false},
      {"copy offline", none, true, 30, false},
      // bits 2 and 16 Edit.
      {"edit", none, false, 2, true},
      {"edit without author rights", [](DocFacts& f) { f.author_bits = false; }, false, 16, false},
      {"edit locked elsewhere", [](DocFacts& f) { f.locked_remotely = true; }, false, 2, false},
      {"edit incomplete version", [](DocFacts& f) { f.incomplete_version = true; }, false, 2,
       false},
      {"edit offline, checked out here and local",
       [](DocFacts& f) { f.locked = f.locked_locally = true; }, true, 2, true},
      {"edit offline, checked out here, content missing",
       [](DocFacts& f) {
         f.locked = f.locked_locally = true;
         // The missing content alone turns Edit off here: the row above has the same lock, also
         // offline, and expects Edit.
         f.unsynchronized = true;
       },
       true, 16, false},
      {"edit offline, not checked out", none, true, 2, false},
      // bits 3 to 8 and 18: always.
      {"properties", [](DocFacts& f) { f.permissions = 1; }, true, 3, true},
      {"send notification", none, true, 18, true},
      // bits 9 and 17 View: not checked out here, stable.
      {"view", none, false, 9, true},
      {"view checked out here", [](DocFacts& f) { f.locked = f.locked_locally = true; }, false, 17,
       false},
      // bit 14 Download.
      {"download", [](DocFacts& f) { f.unsynchronized = true; }, false, 14, true},
      {"download while downloading", [](DocFacts& f) { f.unsynchronized = f.synchronizing = true; },
       false, 14, false},
      {"download offline", [](DocFacts& f) { f.unsynchronized = true; }, true, 14, false},
      // bit 15 Remove Local Copy: some content held here.
      {"remove local copy", none, false, 15, true},
      {"remove local copy, nothing held",
       [](DocFacts& f) { f.unsynchronized_size = f.versions_size; }, false, 15, false},
      // bits 19 and 20 Automatic Email Notification.
      {"automatic notification", none, false, 19, true},
      {"automatic notification without bit 8", [](DocFacts& f) { f.share_bit_8 = false; }, false,
       20, false},
      {"automatic notification locked elsewhere", [](DocFacts& f) { f.locked_remotely = true; },
       false, 19, false},
      // bit 21 Check Out, 22 Check In, 23 Undo, 24 Override, 25 Lock Information.
      {"check out", none, false, 21, true},
      {"check out without the right", [](DocFacts& f) { f.may_lock = false; }, false, 21, false},
      {"check out when checked out here", [](DocFacts& f) { f.locked = f.locked_locally = true; },
       false, 21, false},
      {"check out offline", none, true, 21, false},
      {"check in", [](DocFacts& f) { f.locked = f.locked_locally = true; }, false, 22, true},
      {"check in while uploading",
       [](DocFacts& f) {
         f.locked = f.locked_locally = true;
         // Without the upload this is the "check in" row above, which expects the bit set.
         f.uploading = true;
       },
       false, 22, false},
      {"check in offline", [](DocFacts& f) { f.locked = f.locked_locally = true; }, true, 22,
       false},
      {"undo check out", [](DocFacts& f) { f.locked = f.locked_locally = true; }, false, 23, true},
      {"override",
       [](DocFacts& f) {
         f.locked = f.locked_remotely = true;
         f.may_override = true;
       },
       false, 24, true},
      {"override without the right", [](DocFacts& f) { f.locked = f.locked_remotely = true; },
       false, 24, false},
      {"override offline",
       [](DocFacts& f) {
         // The same facts as the "override" row, so only the offline session can clear the bit.
         f.locked = f.locked_remotely = true;
         f.may_override = true;
       },
       true, 24, false},
      {"lock information", [](DocFacts& f) { f.locked = f.locked_remotely = true; }, true, 25,
       true},
      // bit 26 Flag: online, or offline when flagged.
      {"flag", none, false, 26, true},
      {"flag offline", none, true, 26, false},
      {"flag offline, flagged", [](DocFacts& f) { f.flag = 2; }, true, 26, true},
      // bit 27 Delete.
      {"delete", none, false, 27, true},
      {"delete hidden, locked elsewhere, no right",
       [](DocFacts& f) {
         // Delete is refused online only when these three facts meet. The next two rows each drop
         // one of them, first the missing right, then the hidden state, and both expect the bit
         // set.
         f.hidden = true;
         f.locked = f.locked_remotely = true;
         f.may_delete = false;
       },
       false, 27, false},
      {"delete hidden, locked elsewhere, with right",
       [](DocFacts& f) {
         f.hidden = true;
         f.locked = f.locked_remotely = true;
       },
       false, 27, true},
      {"delete not hidden, locked elsewhere, no right",
       [](DocFacts& f) {
         f.locked = f.locked_remotely = true;
         f.may_delete = false;
       },
       false, 27, true},
      {"delete offline", none, true, 27, false},
      // bit 28 Restore: online and hidden.
      {"restore", [](DocFacts& f) { f.hidden = true; }, false, 28, true},
      {"restore not hidden", none, false, 28, false},
      {"restore offline", [](DocFacts& f) { f.hidden = true; }, true, 28, false},
      // bit 29 Move.
      {"move", none, false, 29, true},
      {"move without bit 8", [](DocFacts& f) { f.share_bit_8 = false; }, false, 29, false},
      {"move offline", none, true, 29, false},
      // bit 31 Compare needs a work file: none here.
      {"compare without work file", none, false, 31, false},
  };
  // All rows reuse document 7, so each one's facts must be put and its mask computed afresh.
  for (const BitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier row may have gone offline, so all three session values are set back before the
    // row picks its own session.
    central.state = kDocOnline;
    engine.online = true;
    engine.offline = false;
    if (c.offline) GoOffline();
    const CommandMask mask = MaskOf(Doc(7, c.facts));
    // Moves the wanted bit to the lowest place and drops the rest, which gives exactly 0 or 1: for
    // Compare the mask is shifted right by 31.
    EXPECT_EQ((mask >> c.bit) & 1, c.set ? 1u : 0u);
  }
}

// Here the facts stay at their defaults and only the work entry changes, so the differences from
// the table's rows come from that entry: bit 15 is set there and clear here, bit 31 the other way
// round.
TEST_F(DocCommandEnablingTest, WorkEntriesDecideClearAndCompare) {
  docs.GetStateObject().SetWorkInfo(7, 1, false, "/w/a.doc", {});
  CommandMask mask = MaskOf(Doc(7));
  EXPECT_TRUE(mask & (CommandMask{1} << 1));    // a read-only copy: Clear Work Files
  EXPECT_TRUE(mask & (CommandMask{1} << 31));   // Compare
  EXPECT_FALSE(mask & (CommandMask{1} << 15));  // no Remove Local Copy with a work file
  docs.GetStateObject().SetWorkLocked(7, true);
  // `mask` is a copy taken before the lock, so it is computed again. The locked work file is no
  // longer offered for clearing.
  mask = MaskOf(Doc(7));
  EXPECT_FALSE(mask & (CommandMask{1} << 1));
}

// Document 8 has a last complete version made by another user and gets bit 10, while document 9
// with default facts does not. The first mask is made by RefreshDocument instead of MaskOf, which
// shows that a refresh stores the mask too.
TEST_F(DocCommandEnablingTest, MarkAsReadNeedsTrulyUnread) {
  engine.Put(Doc(8, [](DocFacts& f) {
    f.version_creator = "other";
    f.last_complete_version = 3;
  }));
  docs.RefreshDocument(8, false);
  EXPECT_TRUE(docs.GetCommandMask(8) & (CommandMask{1} << 10));
  EXPECT_FALSE(MaskOf(Doc(9)) & (CommandMask{1} << 10));
}

// One row of the selection table. `command` is a command number, unlike the bit position in
// BitCase, and `selection` holds the document ids selected in the list.
struct RuleCase {
  const char* name;
  int32_t command;
  std::vector<int64_t> selection;
  bool enabled;
};

// Document 1 is stable, 2 is uploading and 3 is hidden and locked elsewhere, so mixed selections
// tell the rules apart. Selecting 2 and 1 enables command 19 because one match is enough, while
// selecting 1 and 3 leaves Restore off because document 1 is not hidden.
TEST_F(DocCommandEnablingTest, CommandRulesOverSelections) {
  engine.Put(Doc(2, [](DocFacts& f) { f.uploading = true; }));
  engine.Put(Doc(3, [](DocFacts& f) { f.locked = f.locked_remotely = f.hidden = true; }));
  // The masks must be stored before the loop, which changes only the selection and never computes
  // them again.
  for (const uint64_t id : {1u, 2u, 3u}) docs.RefreshDocument(id, false);
  const RuleCase cases[] = {
      {"new document", 15, {}, true},
      {"clear all work files", 22, {}, true},
      {"work with, none selected", 19, {}, false},
      {"work with, any of", 19, {2, 1}, true},
      {"work with, uploading only", 19, {2}, false},
      {"edit, the one", 23, {1}, true},
      {"edit, two selected", 23, {1, 3}, false},
      {"properties, one without a bit test", 24, {2}, true},
      {"properties, none", 24, {}, false},
      {"e-mail of an uploading document", 61, {2}, false},
      {"e-mail", 61, {1}, true},
      {"restore needs every row", 55, {1, 3}, false},
      {"restore", 55, {3}, true},
      {"jump to folder", 62, {2}, true},
      {"jump to folder, two", 62, {1, 2}, false},
      {"select all", 56, {}, true},
      {"search", 63, {}, true},
      {"check in all, nothing locked by me", 50, {}, false},
      {"empty deleted filter", 54, {}, true},
      {"export all to office", 35, {}, true},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    list.selected = c.selection;
    EXPECT_EQ(docs.IsCommandEnabled(c.command), c.enabled);
  }
}

// Each step changes one condition and sets it back before the next, so a refusal has a single
// cause. Document 1 stays selected throughout.
TEST_F(DocCommandEnablingTest, SessionGatePolicyAndActiveArea) {
  docs.RefreshDocument(1, false);
  list.selected = {1};
  // While the session waits, Select All still works, but Properties and New Document do not,
  // although the selection would allow Properties.
  central.waiting = true;
  EXPECT_TRUE(docs.IsCommandEnabled(56));
  EXPECT_FALSE(docs.IsCommandEnabled(24));
  EXPECT_FALSE(docs.IsCommandEnabled(15));
  central.waiting = false;

  // All five switches go off at once, and the six commands must follow. 61 is refused although it
  // shares bit 0 with command 19, so the policy is judged apart from the mask.
  central.policy.AllowExport = false;
  central.policy.AllowArchive = false;
  central.policy.AllowEmail = false;
  central.policy.AllowEmailNotification = false;
  central.policy.AllowExportToOffice = false;
  for (const int32_t command : {33, 34, 35, 36, 42, 61}) {
    EXPECT_FALSE(docs.IsCommandEnabled(command)) << command;
  }
  // With the default policy back, 33 is enabled again, which proves that the switches and not the
  // selection had refused it.
  central.policy = COfficeOptions();
  EXPECT_TRUE(docs.IsCommandEnabled(33));

  // An inactive area refuses the commands that work on its list, while New Document remains
  // available.
  docs.SetActive(false);
  EXPECT_FALSE(docs.IsCommandEnabled(24));
  EXPECT_FALSE(docs.IsCommandEnabled(56));
  EXPECT_TRUE(docs.IsCommandEnabled(15));
  docs.SetActive(true);

  central.closing = true;
  EXPECT_FALSE(docs.IsCommandEnabled(15));
  central.closing = false;
  // Only the central's state changes here, not the engine's flags. Clearing all work files is
  // refused when disconnected but allowed offline.
  central.state = kDocDisconnected;
  EXPECT_FALSE(docs.IsCommandEnabled(22));
  central.state = kDocOffline;
  EXPECT_TRUE(docs.IsCommandEnabled(22));
  EXPECT_FALSE(docs.IsCommandEnabled(15));  // ready wants the online frame

  // Back online, so that the hidden filter entry is the only reason left for refusing 63, which
  // the selection table expects enabled.
  central.state = kDocOnline;
  central.options.HiddenFilters.push_back(103);
  EXPECT_FALSE(docs.IsCommandEnabled(63));
}

// The text counts the rows until something is selected, then the selection: three rows with two
// selected give "2 selected". One row takes the singular, none the plural.
TEST_F(DocCommandEnablingTest, DocumentCountText) {
  const struct {
    std::vector<int64_t> rows;
    std::vector<int64_t> selected;
    const char* text;
  } cases[] = {
      {{}, {}, "0 documents"},
      {{1}, {}, "1 document"},
      {{1, 2}, {}, "2 documents"},
      {{1, 2, 3}, {2, 3}, "2 selected"},
  };
  for (const auto& c : cases) {
    list.SetRows(c.rows);
    list.selected = c.selected;
    docs.ShowDocumentCount();
    EXPECT_EQ(central.status_text, c.text);
  }
}

// Converts a mask made online without computing it anew. Document 4 is checked out here, so at
// least one Edit bit must survive.
TEST_F(DocCommandEnablingTest, OfflineSessionConvertsCachedMasks) {
  GoOffline();
  engine.Put(Doc(4, [](DocFacts& f) { f.locked = f.locked_locally = true; }));
  // Sets the low 32 bits, so every command bit starts on and whatever is missing afterwards was
  // cleared by the conversion.
  CommandMask mask = ~CommandMask{0} >> 32;
  docs.ConvertOnlineToOfflineEnabledStatus(mask, 4, nullptr);
  EXPECT_TRUE(mask & kEditBits);
  EXPECT_EQ(mask & kOfflineClearedBits, 0u);
  engine.Remove(4);
  // The engine no longer knows document 4, so there are no facts to judge by and the mask passed
  // in must come back unchanged.
  CommandMask untouched = 0xFF;
  docs.ConvertOnlineToOfflineEnabledStatus(untouched, 4, nullptr);
  EXPECT_EQ(untouched, 0xFFu);  // gone: left as it was
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
