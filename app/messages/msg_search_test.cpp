// The message search: the worker over messages held by an engine double, as a table of criteria
// (sender and recipient substrings, local day bounds in a zone far from UTC, subject and body
// terms, which messages are included), a stop after k of n, a dialog killed before it ran,
// the parts asked of the engine, and the progress texts.
#include "app/messages/msg_search.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <atomic>
#include <ctime>

#include "app/testing/recording_msg_seams.h"
#include "engine/base/test_time_zone.h"
#include "gui_components/popups/popup_registry.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

using ids = std::vector<uint64_t>;
using Info = vaulder_object_info;

// 00:00 local time of the day.
int64_t LocalDay(int year, int month, int day, int hour = 0, int minute = 0) {
  struct tm local {};
  // struct tm counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  // Leaves daylight time to the zone in force, so the result is right only while the fixture's
  // zone_ exists.
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local));
}

// The fake engine, counting the calls and the parts asked, and stopping the dialog at a call.
class CountingEngine final : public ForwardingMsgEngine {
 public:
  explicit CountingEngine(FakeMsgEngine& inner) : ForwardingMsgEngine(inner) {}
  // Atomic because the search worker writes them while the test body lives on another thread.
  std::atomic<int> calls{0};
  std::atomic<uint32_t> parts{0};
  // The count starts at 1 on the first call, so -1 never stops anything. A test that sets stop_at
  // must set `dialog` as well, as the pointer is used without a check.
  int stop_at = -1;
  CMsgSearchDialog* dialog = nullptr;
  bool get_object_info(uint64_t id, uint32_t mask, vaulder_object_info& out) override {
    // Keeps the mask of the latest call only.
    parts = mask;
    // RequestStop() merely sets a flag. Calling reject() here would make the worker join itself.
    // The read still goes through, so the message at which the stop comes is tested like the
    // others.
    if (++calls == stop_at) dialog->RequestStop();
    return ForwardingMsgEngine::get_object_info(id, mask, out);
  }
};

class MsgSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before a test builds its dialog, so that the dialog finds this registry as the current
    // one.
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    // 1 to 8, oldest first. Created on 3 to 5 March 2026 in Auckland (UTC+13 then), so the
    // local day and the UTC day differ for the morning messages.
    Add(1, "alice", {"carol"}, "Budget plan", "Numbers for Q2 attached.", LocalDay(2026, 3, 3, 8));
    // Midnight exactly, and 23:59 for the next message: the two edges of one local day, which the
    // day-bound case must both include.
    Add(2, "malice", {"bob", "carol"}, "Re: Budget", "the PLAN is fine", LocalDay(2026, 3, 4, 0));
    Add(3, "carol", {"carol"}, "Note to self", "remember the plan", LocalDay(2026, 3, 4, 23, 59));
    // 01:00 on 5 March in Auckland is 12:00 on 4 March in UTC, so a comparison by UTC day would
    // put this message on the wrong day.
    Add(4, "bob", {"carol"}, "Lunch", "Zürich café at noon", LocalDay(2026, 3, 5, 1));
    Add(5, "carol", {"bob"}, "Quarterly figures", "see attached", LocalDay(2026, 3, 5, 12));
    Add(6, "bob", {"carol"}, "Deleted plan", "old plan", LocalDay(2026, 3, 5, 13))
        .private_data.Hidden = true;
    Add(7, "dave", {}, "No recipients", "plan", LocalDay(2026, 3, 5, 14));
    Add(8, "alice", {"carolyn"}, "PLAN \"final\"", "budget: approved", LocalDay(2026, 3, 5, 15));
  }
  // Runs before the members are destroyed, so the current pointer never outlives registry_.
  void TearDown() override { vaulder_gui::PopupRegistry::SetCurrent(nullptr); }
  // Returns the engine's own object rather than a copy, which is how SetUp can still mark message
  // 6 as hidden.
  FakeMsgEngine::Object& Add(uint64_t id, const std::string& sender, std::vector<std::string> to,
                             const std::string& subject, const std::string& body, int64_t created) {
    FakeMsgEngine::Object& object = engine_.Add(id, sender, std::move(to), subject);
    object.metadata.Body = body;
    object.created = created;
    return object;
  }
  // The widest criteria apart from hidden messages: 7 of the 8 pass. The user is carol, which
  // makes messages 3 and 5 the sent ones.
  static MsgSearchCriteria Everything() {
    MsgSearchCriteria criteria;
    criteria.user = "carol";
    criteria.include_sent = true;
    criteria.include_received = true;
    return criteria;
  }

  // Declared first, so the zone is in force before the other members are built and is given up
  // after them.
  vaulder::ScopedTimeZone zone_{"Pacific/Auckland"};
  vaulder_gui::PopupRegistry registry_;
  FakeMsgEngine engine_;
};

TEST_F(MsgSearchTest, TheWorkerFindsWhatTheCriteriaAskNewestFirst) {
  struct Case {
    const char* name;
    std::function<void(MsgSearchCriteria&)> set;
    ids expected;
  };
  const auto text = [](const char* find, bool subject, bool body, bool case_sensitive = false) {
    // Captures by value, because the returned function runs after this lambda's parameters are
    // gone. `find` is copied as a pointer, which is fine for the literals used below.
    return [=](MsgSearchCriteria& c) {
      c.text_set = true;
      c.text = find;
      c.search_subject = subject;
      c.search_body = body;
      c.case_sensitive = case_sensitive;
    };
  };
  // Expected ids run from high to low, as the worker walks backwards. Some text rows traced:
  // "PLAN" with case kept finds the subject of 8 and the body of 2, while the lower-case "plan" in
  // 1, 3 and 7 does not count. The quoted "the plan" is found in the bodies of 3 and 2, the latter
  // once "the PLAN" is lowered.
  const Case cases[] = {
      {"everything but the marked", [](MsgSearchCriteria&) {}, {8, 7, 5, 4, 3, 2, 1}},
      {"with the marked",
       [](MsgSearchCriteria& c) { c.include_marked_for_delete = true; },
       {8, 7, 6, 5, 4, 3, 2, 1}},
      {"inbox only: not even to oneself",
       [](MsgSearchCriteria& c) { c.include_sent = false; },
       {8, 7, 4, 2, 1}},
      {"sent only", [](MsgSearchCriteria& c) { c.include_received = false; }, {5, 3}},
      {"neither", [](MsgSearchCriteria& c) { c.include_sent = c.include_received = false; }, {}},
      {"sender contained in a longer name, typed in capitals",
       [](MsgSearchCriteria& c) {
         c.sender_set = true;
         // Lowered to "alice", which is also contained in "malice", hence message 2.
         c.sender = "ALICE";
       },
       {8, 2, 1}},
      {"sender case-sensitive: the criterion is still lowered",
       [](MsgSearchCriteria& c) {
         c.sender_set = true;
         c.sender = "Alice";
         c.case_sensitive = true;
       },
       {8, 2, 1}},
      {"recipient: any one, none without recipients",
       [](MsgSearchCriteria& c) {
         c.recipient_set = true;
         // Also contained in "carolyn", the recipient of 8. Message 5 went to bob, 7 has no
         // recipients and 6 is hidden.
         c.recipient = "carol";
       },
       {8, 4, 3, 2, 1}},
      {"one local day, both bounds inclusive",
       [](MsgSearchCriteria& c) {
         c.date_set = c.from_set = c.to_set = true;
         // By UTC days the same date would give 3, 4 and 5 instead: message 2 falls at 11:00 on 3
         // March in UTC, and 5 at 23:00 on 4 March.
         c.from = c.to = LocalDay(2026, 3, 4);
       },
       {3, 2}},
      {"from a day on",
       [](MsgSearchCriteria& c) {
         c.date_set = c.from_set = true;
         c.from = LocalDay(2026, 3, 5);
       },
       {8, 7, 5, 4}},
      {"up to a day",
       [](MsgSearchCriteria& c) {
         c.date_set = c.to_set = true;
         c.to = LocalDay(2026, 3, 3);
       },
       {1}},
      {"one term in the subject, one in the body", text("budget approved", true, true), {8}},
      {"the same in the subject only", text("budget approved", true, false), {}},
      {"case folded by the table, outside ASCII too", text("ZÜRICH", false, true), {4}},
      {"case-sensitive", text("PLAN", true, true, true), {8, 2}},
      {"a quoted stretch is one term", text("\"the plan\"", false, true), {3, 2}},
      {"wildcards and separators only: no term", text("*?;, ?", true, true), {8, 7, 5, 4, 3, 2, 1}},
      {"terms with neither part searched", text("plan", false, false), {}},
      {"wildcards are blanks", text("plan*budget", true, false), {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MsgSearchCriteria criteria = Everything();
    c.set(criteria);
    ids found;
    // Starts at a value no case expects, so the 0 checked below must have been written by the
    // call.
    uint64_t skipped = 99;
    EXPECT_TRUE(RunMsgSearchDialog(criteria, engine_, skipped, nullptr, found));
    EXPECT_EQ(found, c.expected);
    EXPECT_EQ(skipped, 0u);
  }
}

TEST_F(MsgSearchTest, OnlyThePartsTheCriteriaNeedAreRead) {
  CountingEngine engine(engine_);
  MsgSearchCriteria criteria = Everything();
  const uint32_t base = Info::kCreation | Info::kModification | Info::kHeader;
  EXPECT_EQ(MsgSearchParts(criteria), base | Info::kPrivateData);
  criteria.include_marked_for_delete = true;
  EXPECT_EQ(MsgSearchParts(criteria), base);
  criteria.text_set = true;
  criteria.search_subject = true;
  // The subject comes with the header, so searching it adds no part.
  EXPECT_EQ(MsgSearchParts(criteria), base);
  criteria.search_body = true;
  EXPECT_EQ(MsgSearchParts(criteria), base | Info::kMetadata);

  ids found;
  uint64_t skipped = 0;
  ASSERT_TRUE(RunMsgSearchDialog(criteria, engine, skipped, nullptr, found));
  EXPECT_EQ(engine.parts, base | Info::kMetadata);
  // One read per message, the hidden one included, since its flag can only be learnt by reading it
  // or, as here, is not asked for.
  EXPECT_EQ(engine.calls, 8);
}

TEST_F(MsgSearchTest, AStopAfterKOfNKeepsTheMatchesSoFarAndCountsTheRest) {
  CountingEngine engine(engine_);
  const MsgSearchCriteria criteria = Everything();
  CMsgSearchDialog dialog(engine, criteria, nullptr);
  // Has to be linked before RunModal(), because the worker makes its first call from there.
  engine.dialog = &dialog;
  engine.stop_at = 3;  // 8, 7 and 6 walked; 6 is marked
  EXPECT_EQ(dialog.RunModal(), QDialog::Rejected);
  EXPECT_EQ(dialog.Results(), (ids{8, 7}));
  // The walk had counted three messages when it saw the flag: 8 - 3 = 5. The flag is tested before
  // the next read, so there is no fourth call.
  EXPECT_EQ(dialog.Skipped(), 5u);
  EXPECT_EQ(engine.calls, 3);
  // Under a second: never shown.
  EXPECT_FALSE(dialog.Shown());
}

TEST_F(MsgSearchTest, ADialogKilledBeforeItRanStartsNoWorker) {
  CountingEngine engine(engine_);
  const MsgSearchCriteria criteria = Everything();
  CMsgSearchDialog dialog(engine, criteria, nullptr);
  // Kills a dialog that has neither a worker nor a loop yet, so reject() must cope with both being
  // absent.
  registry_.KillAllPopups();
  EXPECT_EQ(dialog.RunModal(), QDialog::Rejected);
  EXPECT_TRUE(dialog.Results().empty());
  EXPECT_EQ(dialog.Skipped(), 0u);
  EXPECT_EQ(engine.calls, 0);
}

TEST_F(MsgSearchTest, TheProgressShowsTheLastMessageAndTheMatches) {
  const MsgSearchCriteria criteria = Everything();
  CMsgSearchDialog dialog(engine_, criteria, nullptr);
  ASSERT_EQ(dialog.RunModal(), QDialog::Accepted);
  // These texts come from the last refresh in OnEnd(). There the walked count is 8, and min(8 + 1,
  // 8) keeps the text from saying 9.
  EXPECT_EQ(dialog.ProgressText()->text(), "Searching Message 8 of 8:");
  EXPECT_EQ(dialog.Bar()->maximum(), 8);
  EXPECT_EQ(dialog.Bar()->value(), 8);
  // Message 6 is hidden, so 8 walked messages give 7 matches.
  EXPECT_EQ(dialog.MatchText()->text(), "7 matches.");
  EXPECT_EQ(MsgSearchMatchText(1), "1 match.");
  EXPECT_EQ(MsgSearchMatchText(0), "0 matches.");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
