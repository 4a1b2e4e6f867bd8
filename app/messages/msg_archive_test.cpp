// The message archive: its RTF bytes for the record layout, for text RTF would read as markup
// and for text outside ASCII, the read-back through the RTF reader, messages that vanished and
// names without a full name, the file written and replaced, and the Archive and Print
// commands over doubles of their seams (the choice, the warning, the launcher).
#include "app/messages/msg_archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLocale>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/messages/msg_interface.h"
#include "app/testing/recording_msg_seams.h"
#include "engine/base/test_time_zone.h"
#include "gui_components/testing/recording_process_launcher.h"
#include "gui_components/utilities/launching.h"
#include "gui_components/utilities/process_launcher.h"
#include "platform/profile_settings.h"
#include "security_tools/rtf/rtf_reader.h"
#include "security_tools/rtf/rtf_writer.h"
#include "testing/support/log_capture.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

// 2023-11-14 22:13:20 UTC.
constexpr int64_t kCreated = 1700000000;
constexpr char kSent[] = "Sent: Tuesday, November 14, 2023, 10:13 PM";  // in en_US
constexpr char kHead[] = "{\\rtf1\\ansi\\ansicpg1252\\uc1{\\fonttbl{\\f0 Courier New;}}";

// One paragraph of the archive as the writer puts it: a line end, the paragraph's start and
// the text in the archive's font (nothing for an empty line).
std::string Line(const std::string& rtf_text) {
  return "\r\n\\pard " + (rtf_text.empty() ? std::string() : "{\\f0\\fs20 " + rtf_text + "}");
}
// Paragraphs separated by the paragraph mark.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) {
    // The mark goes between paragraphs, not after the last one. Testing out works because Line
    // never returns an empty string.
    if (!out.empty()) out += "\\par";
    out += Line(line);
  }
  return out;
}

// Binary mode keeps "\r\n" as it is, so the bytes compare with the writer's. A file that cannot be
// opened reads as empty.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Joins a real CMsgInterface to doubles for the engine, the central services, the dialogs and the
// launcher. Tests fill engine_ through Message, then render with Archive or run a command through
// msg_ and look at what the doubles recorded. Both ways use the same builder, so Archive also
// supplies the expected content of the written files.
class MsgArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.full_names = {
        {"alice", "Alice Archer"}, {"bob", "Bob Baker"}, {"carol", "Carol Clark"}};
    central_.user = "carol";
    folder_ = fs::temp_directory_path() / ("msg_archive_test_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    central_.temp_folder = folder_.string();
    msg_.SetListView(&list_);
    msg_.SetSettings(&settings_);
    // The launcher is set outside this object, so TearDown takes it back before launcher_ is
    // destroyed.
    vaulder_gui::SetLauncher(&launcher_);
  }
  void TearDown() override {
    vaulder_gui::SetLauncher(nullptr);
    fs::remove_all(folder_);
  }
  // Adds a read message with a fixed time, so that a test sees status lines only when it asks for
  // them through the returned object.
  FakeMsgEngine::Object& Message(uint64_t id, const std::string& sender,
                                 std::vector<std::string> to, const std::string& subject,
                                 const std::string& body) {
    FakeMsgEngine::Object& object = engine_.Add(id, sender, std::move(to), subject);
    object.metadata.Body = body;
    object.created = kCreated;
    object.private_data.Unread = false;
    return object;
  }
  std::string Archive(const std::vector<uint64_t>& ids) {
    return vaulder::WriteRtf(BuildMessageArchive(engine_, engine_, filters_, ids, central_.user));
  }

  // Zone and locale come first among the members, so they are in force before the others are built
  // and undone after those are gone. Both matter to the Sent line: 22:13 UTC reads 10:13 PM.
  vaulder::ScopedTimeZone utc_{"UTC"};
  // The times read in one locale's form, whatever the machine's.
  struct EnglishUs {
    EnglishUs() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishUs() { QLocale::setDefault(QLocale::system()); }
  } locale_;
  FakeMsgEngine engine_;
  MemoryMsgFilters filters_;
  RecordingMsgCentral central_;
  RecordingMsgDialogs dialogs_;
  platform::InMemoryProfileSettings settings_;
  vaulder_gui::RecordingProcessLauncher launcher_;
  fs::path folder_;
  RecordingMsgList list_;
  // Declared last, so that it is destroyed before the doubles it refers to.
  CMsgInterface msg_{central_, engine_, engine_, engine_, filters_, dialogs_};
};

// The four empty paragraphs are, in order, the blank line before the body, the empty body, the
// blank line after the record and the document's closing paragraph.
TEST_F(MsgArchiveTest, AMessageWithAnEmptyBodyAndNoStatusLinesGivesTheRecordLayout) {
  Message(5, "alice", {"bob", "carol"}, "Lunch", "");
  EXPECT_EQ(Archive({5}), std::string(kHead) +
                              Lines({"<VAULDER MESSAGE>", "From: Alice Archer (alice)", kSent,
                                     "To: Bob Baker (bob); Carol Clark (carol)", "Subject: Lunch",
                                     "", "", "</VAULDER MESSAGE>", "", ""}) +
                              "\r\n}\r\n");
}

TEST_F(MsgArchiveTest, StatusLinesFollowTheSubjectInTheirOrder) {
  struct Case {
    bool hidden;
    bool unread;
    const char* sender;
    int32_t flag;
    const char* flag_text;
    std::vector<std::string> status;
  };
  // Status lines keep one order: deleted, unread, flagged. A colon and text follow a flag only
  // when it has text; the state's number itself is not shown, as 2 and 5 both read "Flagged".
  const Case cases[] = {
      {false, true, "alice", 0, "", {"Unread"}},
      // The user's own message never reads as unread.
      {false, true, "carol", 0, "", {}},
      {true, false, "alice", 2, "", {"Marked as deleted", "Flagged"}},
      {true, true, "alice", 5, "call back", {"Marked as deleted", "Unread", "Flagged: call back"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sender) + " flag " + std::to_string(c.flag));
    FakeMsgEngine::Object& object = Message(9, c.sender, {"bob"}, "S", "Body");
    object.private_data.Hidden = c.hidden;
    object.private_data.Unread = c.unread;
    object.private_data.FlagState = c.flag;
    object.private_data.FlagText = c.flag_text;
    std::string status;
    // Each status line brings its own mark in front, because Lines puts none after its last
    // paragraph. With no status lines the string is empty and the blank line follows the subject
    // directly.
    for (const std::string& line : c.status) status += "\\par" + Line(line);
    const std::string from =
        std::string("From: ") +
        (c.sender == std::string("alice") ? "Alice Archer (alice)" : "Carol Clark (carol)");
    EXPECT_EQ(Archive({9}),
              std::string(kHead) +
                  Lines({"<VAULDER MESSAGE>", from, kSent, "To: Bob Baker (bob)", "Subject: S"}) +
                  status + "\\par" + Lines({"", "Body", "</VAULDER MESSAGE>", "", ""}) +
                  "\r\n}\r\n");
  }
}

TEST_F(MsgArchiveTest, MarkupAndTextOutsideAsciiAreWrittenAsTextNotAsRtf) {
  // A body that would open a field and hide text if written raw, a name with a backslash, and
  // letters of code page 1252, outside it and outside the basic plane.
  engine_.full_names["alice"] = "Al\\ice {A}";
  Message(3, "alice", {"bob"}, "Zürich – 日本",
          "{\\field{\\*\\fldinst HYPERLINK x}}\\v hidden\nline\ttab 😀\rend");
  // Braces and backslashes are escaped. Letters of code page 1252 become hexadecimal bytes, ü
  // being \'fc and the dash \'96. Others become signed 16-bit numbers with a "?" as fallback: 日 is
  // 26085, and 😀 needs the surrogates 0xD83D and 0xDE00, which are 55357 - 65536 = -10179 and
  // 56832 - 65536 = -8704.
  EXPECT_EQ(
      Archive({3}),
      std::string(kHead) +
          Lines({"<VAULDER MESSAGE>", "From: Al\\\\ice \\{A\\} (alice)", kSent,
                 "To: Bob Baker (bob)", "Subject: Z\\'fcrich \\'96 \\u26085?\\u26412?", "",
                 "\\{\\\\field\\{\\\\*\\\\fldinst HYPERLINK x\\}\\}\\\\v hidden",
                 // A lone carriage return stays in its line, as a character.
                 "line\\tab tab \\u-10179?\\u-8704?\\u13?end", "</VAULDER MESSAGE>", "", ""}) +
          "\r\n}\r\n");
}

TEST_F(MsgArchiveTest, LineFeedAloneAndCarriageReturnLineFeedGiveTheSameParagraphs) {
  Message(1, "alice", {"bob"}, "S", "one\ntwo\n\nfour");
  Message(2, "alice", {"bob"}, "S", "one\r\ntwo\r\n\r\nfour");
  const vaulder::RtfDocument lf = BuildMessageArchive(engine_, engine_, filters_, {1}, "carol");
  const vaulder::RtfDocument crlf = BuildMessageArchive(engine_, engine_, filters_, {2}, "carol");
  EXPECT_EQ(lf, crlf);
}

TEST_F(MsgArchiveTest, TheArchiveReadsBackToTheMessagesTexts) {
  Message(4, "bob", {"carol", "alice"}, "Plan {draft}", "Firstly\\\nSecondly – naïve");
  Message(7, "alice", {"carol"}, "Re: Plan", "Yes");
  const std::optional<vaulder::RtfDocument> read = vaulder::ReadRtf(Archive({4, 7}));
  ASSERT_TRUE(read.has_value());
  // The carriage returns of the record do not come back: a paragraph end reads as a plain line
  // feed. The escaped braces and the backslash before a line end return as typed.
  const std::string expected =
      "<VAULDER MESSAGE>\nFrom: Bob Baker (bob)\n" + std::string(kSent) +
      "\nTo: Carol Clark (carol); Alice Archer (alice)\nSubject: Plan {draft}\n\n"
      "Firstly\\\nSecondly – naïve\n</VAULDER MESSAGE>\n\n"
      "<VAULDER MESSAGE>\nFrom: Alice Archer (alice)\n" +
      kSent + "\nTo: Carol Clark (carol)\nSubject: Re: Plan\n\nYes\n</VAULDER MESSAGE>\n\n";
  EXPECT_EQ(vaulder::PlainText(*read), expected);
}

TEST_F(MsgArchiveTest, AVanishedMessageIsLeftOutAndAnUnknownNameStandsAsTheUserName) {
  Message(1, "alice", {"bob"}, "First", "a");
  Message(3, "alice", {"erin", "bob"}, "Third", "c");
  // ID 2 is in two filters but was never added to the engine, which makes it the vanished message;
  // building has to clear it from both.
  filters_.AddObjIDToFilter(kFilterMessageInbox, 2);
  filters_.AddObjIDToFilter(kFilterUnreadMessages, 2);
  engine_.full_names.erase("alice");
  const std::string rtf = Archive({1, 2, 3});
  EXPECT_NE(rtf.find("Subject: First"), std::string::npos);
  EXPECT_NE(rtf.find("Subject: Third"), std::string::npos);
  EXPECT_NE(rtf.find("From: alice (alice)"), std::string::npos);
  EXPECT_NE(rtf.find("To: erin (erin); Bob Baker (bob)"), std::string::npos);
  EXPECT_TRUE(filters_.Of(2).empty());
}

TEST_F(MsgArchiveTest, IdsOutOfOrderAreABrokenInvariant) {
  Message(1, "alice", {"bob"}, "S", "");
  Message(2, "alice", {"bob"}, "S", "");
  // Runs in a child process, as the check ends the program. Both messages exist, so their order is
  // what causes it.
  EXPECT_DEATH(static_cast<void>(Archive({2, 1})), "object IDs out of order");
}

TEST_F(MsgArchiveTest, TheFileIsWrittenReplacedAndReadableByTheUserOnly) {
  Message(1, "alice", {"bob"}, "S", "x");
  const fs::path path = MessageArchivePath(folder_.string());
  EXPECT_EQ(path, folder_ / "Vaulder Message Archive.rtf");
  EXPECT_EQ(MessageArchivePath(folder_.string() + "/"), path.string());
  {
    // Longer than the new archive, so that old content left behind would show in the comparison.
    // The inner block closes the stream before the path is replaced.
    std::ofstream old(path);
    old << std::string(100000, 'o');
  }
  ASSERT_TRUE(msg_.CreateArchiveFile(path.string(), {1}));
  EXPECT_EQ(ReadFile(path), Archive({1}));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  vaulder::test_support::log_capture log;
  // A folder that does not exist makes the open fail. That way out only writes a log line, unlike
  // a failed write, which also warns.
  EXPECT_FALSE(msg_.CreateArchiveFile((folder_ / "missing" / "a.rtf").string(), {1}));
  EXPECT_TRUE(log.contains("CMsgInterface::CreateArchiveFile - unable to create file"));
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(MsgArchiveTest, ArchiveOffersTheSelectionAndHandsTheFileToTheDocuments) {
  Message(1, "alice", {"carol"}, "One", "1");
  Message(2, "alice", {"carol"}, "Two", "2");
  Message(3, "carol", {"bob"}, "Three", "3");
  filters_.AddObjIDsToFilter(kFilterMessageInbox, {1, 2});
  struct Case {
    bool active, focus;
    std::vector<uint64_t> selected;
    int answer;
    const char* shown;
    std::vector<std::string> subjects;  // in the archive; none: no archive
  };
  // Rows one and two take the same messages, from the list in reverse order and from the filter
  // with the focus. In row four the message view is not active, so the list's selection is not
  // offered. The last two answers are neither of the two choices and end the command with false.
  const Case cases[] = {
      {true, false, {2, 1}, 1399, "archive choice, selection", {"One", "Two"}},
      {true, true, {}, 1399, "archive choice, selection", {"One", "Two"}},
      {true, false, {}, 1174, "archive choice", {"One", "Two", "Three"}},
      {false, false, {3}, 1174, "archive choice", {"One", "Two", "Three"}},
      {true, false, {3}, 2, "archive choice, selection", {}},
      {true, false, {3}, -2, "archive choice, selection", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shown) + " " + std::to_string(c.answer));
    central_.active = c.active;
    filters_.focus = c.focus;
    list_.selected = c.selected;
    dialogs_.archive_answer = c.answer;
    dialogs_.shown.clear();
    central_.archives.clear();
    EXPECT_EQ(msg_.Archive(), !c.subjects.empty());
    EXPECT_EQ(dialogs_.shown, std::vector<std::string>{c.shown});
    if (c.subjects.empty()) {
      EXPECT_TRUE(central_.archives.empty());
      continue;
    }
    ASSERT_EQ(central_.archives.size(), 1u);
    const std::string rtf = ReadFile(central_.archives[0]);
    size_t at = 0;
    // Each search starts at the previous match, so the subjects must stand in the order of their
    // IDs and not of the selection.
    for (const std::string& subject : c.subjects) {
      at = rtf.find("Subject: " + subject, at);
      EXPECT_NE(at, std::string::npos) << subject;
    }
  }
}

TEST_F(MsgArchiveTest, ArchiveNeedsOnlineAndSaysWhenThereIsNothingToArchive) {
  // Online without messages, the choice is still shown before the notice. Offline, the command
  // ends before the first box.
  dialogs_.archive_answer = 1174;
  EXPECT_FALSE(msg_.Archive());
  EXPECT_EQ(dialogs_.shown, (std::vector<std::string>{
                                "archive choice", "inform: There are no messages to archive."}));
  dialogs_.shown.clear();
  central_.connection = 2;
  engine_.online = false;
  engine_.offline = true;
  EXPECT_FALSE(msg_.Archive());
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(MsgArchiveTest, PrintOpensTheSelectionInTheDesktopApplicationAfterTheWarning) {
  Message(1, "alice", {"carol"}, "One", "1");
  Message(2, "alice", {"carol"}, "Two", "2");
  // Nothing selected: nothing written, nothing run.
  EXPECT_TRUE(msg_.LaunchArchive());
  EXPECT_TRUE(launcher_.launched.empty());
  EXPECT_TRUE(dialogs_.shown.empty());

  // Offline is enough.
  central_.connection = 2;
  engine_.online = false;
  engine_.offline = true;
  // Chosen in reverse, yet the file must equal the archive of {1, 2}, as the command sorts.
  list_.selected = {2, 1};
  EXPECT_TRUE(msg_.LaunchArchive());
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"view warning"});
  ASSERT_EQ(launcher_.launched.size(), 1u);
  const std::string path = MessageArchivePath(folder_.string());
  EXPECT_EQ(launcher_.launched[0], (std::vector<std::string>{vaulder_gui::DesktopOpener(), path}));
  EXPECT_EQ(ReadFile(path), Archive({1, 2}));

  // The opener fails after the hand-off: the box then, with the reason.
  dialogs_.shown.clear();
  // The command has already returned true when the opener's error is reported, so the warning
  // arrives later, while events are processed. Hence one box right after the call and a wait of up
  // to five seconds for the second.
  launcher_.answer.exit_status = 2;
  vaulder::test_support::log_capture log;
  EXPECT_TRUE(msg_.LaunchArchive());
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"view warning"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs_.shown.size() == 2; }, 5000));
  EXPECT_EQ(dialogs_.shown[1], "warn: Unable to open native application for RTF file.\n\nReason: " +
                                   vaulder_gui::DesktopOpener() +
                                   " ended with exit status 2 (the file does not exist).");
  EXPECT_TRUE(log.contains("CMsgInterface::LaunchArchive - LaunchNativeApp returned false"));

  // Disconnected: nothing.
  central_.connection = 0;
  EXPECT_FALSE(msg_.LaunchArchive());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
