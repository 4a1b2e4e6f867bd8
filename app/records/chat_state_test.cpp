// The chat records against bytes composed from their layouts: the chat item, the chat state
// with open windows and pending logs (read back as pending logs without creator), a damaged
// stored state refused, the orphans, and the log's RTF read back by the program's reader.
#include "app/records/chat_state.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/records/testing/document_bytes.h"
#include "security_tools/rtf/rtf_reader.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

using strings = std::vector<std::string>;

// Stands in for an open chat window: it hands back the same snapshot on each call and ignores the
// request to end the chat.
class FixedWindow final : public ChatStateWindow {
 public:
  explicit FixedWindow(ChatStateInfo info) : info_(std::move(info)) {}
  ChatStateInfo GetChatStateInfo() const override { return info_; }
  void EndChat() override {}

 private:
  ChatStateInfo info_;
};

TEST(ChatRecordsTest, TheChatItemMatchesItsLayoutAndReadsBack) {
  VaulderChat item("alice", "Hello there", VaulderChat::kStateLine);
  composer c;
  // The final 1 is kStateLine written as a number, so renumbering that constant would break this
  // comparison as well as the stored records.
  c.header(0x10012, 2).text("alice").text("Hello there").varint(1);
  EXPECT_EQ(written(item), envelope(c.get()));
  auto back = read<VaulderChat>(envelope(c.get()));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Sender, "alice");
  EXPECT_EQ(back->Text, "Hello there");
  EXPECT_EQ(back->State, 1u);
  // Version 1 is older than the class's minimum.
  composer old;
  // The members have the same shape as in the record accepted above, which leaves the version
  // number as the reason for the refusal.
  old.header(0x10012, 1).text("alice").text("x").varint(1);
  EXPECT_EQ(read<VaulderChat>(envelope(old.get())), nullptr);
}

TEST(ChatRecordsTest, TheStateWritesWindowsThenPendingLogsAndReadsThemBackAsPending) {
  ChatStateInfo open;
  open.TrustLevel = 3;
  open.StartTime = 1765800000;
  open.EndTime = 1765800300;
  open.Creator = "alice";
  open.Participants = {"alice", "Bob"};
  open.Log = "{\\rtf1 open}";
  // The copy keeps the times and creator of the open chat, so the second record below repeats both
  // timestamps.
  ChatStateInfo pending = open;
  pending.TrustLevel = 1;
  pending.Participants = {"carol", "dave"};
  pending.Log = "{\\rtf1 pending}";
  FixedWindow window(open);
  CChatState state;
  // The id 77 appears nowhere in the composed bytes: a window's chat id is not part of the stored
  // form.
  state.AddFrame(77, &window);
  state.AddPendingLog(std::make_unique<ChatStateInfo>(pending));

  composer c;
  // The count 2 covers one window and one pending log together; nothing in the bytes tells the two
  // kinds apart.
  c.header(0x10013, 2).varint(2);
  c.varint(3).varint(1765800000).varint(1765800300).texts({"alice", "Bob"}).text("{\\rtf1 open}");
  c.varint(1).varint(1765800000).varint(1765800300).texts({"carol", "dave"});
  c.text("{\\rtf1 pending}");
  EXPECT_EQ(written(state), envelope(c.get()));

  auto back = read<CChatState>(envelope(c.get()));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->FrameCount(), 0u);
  const std::vector<ChatStateInfo> logs = back->PendingLogs();
  ASSERT_EQ(logs.size(), 2u);
  // Blanking the creators turns the originals into the expected values, so one comparison covers
  // the remaining fields.
  open.Creator.clear();
  pending.Creator.clear();
  EXPECT_EQ(logs[0], open) << "a record read back has no creator";
  EXPECT_EQ(logs[1], pending);

  // A record cut short, or a count beyond the records, fails the read as a whole.
  composer cut;
  // The count promises two records, but the bytes end after one whole record: trust level 3, times
  // 1 and 2, one participant and the log.
  cut.header(0x10013, 2).varint(2).varint(3).varint(1).varint(2).texts({"a"}).text("x");
  EXPECT_EQ(read<CChatState>(envelope(cut.get())), nullptr);
}

TEST(ChatRecordsTest, WindowsAndOrphansByChatId) {
  CChatState state;
  FixedWindow a{ChatStateInfo{}}, b{ChatStateInfo{}};
  state.AddFrame(9, &a);
  state.AddFrame(4, &b);
  EXPECT_EQ(state.FindFrame(9), &a);
  EXPECT_EQ(state.FindFrame(5), nullptr);
  // Chat 9 was added before chat 4, so finding 4 in front shows order by id and not by insertion.
  EXPECT_EQ(state.Frames().front().first, 4u);
  EXPECT_EQ(state.RemoveFrame(9), &a);
  EXPECT_EQ(state.FrameCount(), 1u);

  auto item = std::make_unique<ChatOrphan>();
  item->Item = std::make_unique<VaulderChat>("bob", "early", 1);
  item->Arrival = 100;
  auto gone = std::make_unique<ChatOrphan>();
  gone->Departed = "carol";
  gone->Arrival = 101;
  state.AddOrphan(12, std::move(item));
  state.AddOrphan(12, std::move(gone));
  EXPECT_TRUE(state.HasOrphans(12));
  // Taking the orphans hands them over in the order they were added and leaves none behind, hence
  // the empty second take.
  CChatState::Orphans orphans = state.TakeOrphans(12);
  ASSERT_EQ(orphans.size(), 2u);
  EXPECT_EQ(orphans[0]->Item->Text, "early");
  EXPECT_EQ(orphans[1]->Departed, "carol");
  EXPECT_FALSE(state.HasOrphans(12));
  EXPECT_TRUE(state.TakeOrphans(12).empty());

  state.AddPendingLog(std::make_unique<ChatStateInfo>());
  state.AddPendingLog(std::make_unique<ChatStateInfo>());
  // Pending logs are removed by position, not by chat id.
  state.RemovePendingLog(0);
  EXPECT_EQ(state.PendingLogCount(), 1u);
}

TEST(ChatRecordsTest, TheLogIsWrittenAsRtfThatReadsBackToItsLines) {
  ChatLog log;
  std::vector<std::string> heard;
  log.SetListener([&](const ChatLog::Line& line) { heard.push_back(line.text); });
  log.AppendLine("Creator: alice", true);
  log.AppendLine("alice says (10:00:00):", true);
  // Braces and backslashes are RTF syntax and the umlauts are not ASCII, so this line survives
  // only if the writer escapes it properly.
  log.AppendLine("Grüße {braces} \\ and \"quotes\"", false);
  log.AppendLine("bob has left the chat (10:01:00).", true);
  EXPECT_EQ(heard.size(), 4u);
  EXPECT_EQ(log.LineCount(), 4u);

  const std::optional<vaulder::RtfDocument> back = vaulder::ReadRtf(log.ToRtf());
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->paragraphs.size(), 4u);
  // Paragraphs are joined by line breaks, with none after the last.
  EXPECT_EQ(vaulder::PlainText(*back),
            "Creator: alice\nalice says (10:00:00):\nGrüße {braces} \\ and \"quotes\"\n"
            "bob has left the chat (10:01:00).");
  // Lines appended with true come back grey, while the one appended with false carries no colour
  // at all.
  EXPECT_EQ(back->paragraphs[0].runs.at(0).format.color, std::optional<uint32_t>(0x808080));
  EXPECT_EQ(back->paragraphs[2].runs.at(0).format.color, std::nullopt);
}

TEST(ChatRecordsTest, LinesAppendedOnTwoThreadsAllReachTheRtf) {
  ChatLog log;
  auto append = [&log](const char* who) {
    for (int i = 0; i < 500; ++i) log.AppendLine(who + std::to_string(i), false);
  };
  std::thread other(append, "b");
  append("a");
  std::string rtf;
  // The other thread may still be appending here, so the number of its lines in this text depends
  // on timing and the text is only checked for not being empty.
  rtf = log.ToRtf();
  // The exact count of 1000, 500 from each thread, holds only once the other thread has finished.
  other.join();
  EXPECT_EQ(log.LineCount(), 1000u);
  const auto back = vaulder::ReadRtf(log.ToRtf());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->paragraphs.size(), 1000u);
  EXPECT_FALSE(rtf.empty());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
