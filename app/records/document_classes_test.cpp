// The document classes against bytes composed from their layouts, and the behaviours the
// document views rely on: unique keys, names, the tasks summary, note and task changes, seen
// marks, receipts and the merge of private-data changes.
#include "app/records/document_classes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_private_data.h"
#include "app/records/document_version_metadata.h"
#include "app/records/testing/document_bytes.h"
#include "engine/records/object_info.h"
#include "platform/clock.h"
#include "testing/support/log_capture.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

using strings = std::vector<std::string>;
using vaulder::test_support::log_capture;

// A fixed base moment from which due times and fake clocks are set, so that results do not depend
// on when the tests run.
constexpr int64_t kDue = 1700000000;

// The members of a header in layout order, with the values the golden header holds.
bytes header_members(uint32_t version, bool automatic_email) {
  composer c;
  c.text("Budget.xls").text("Draft").text("Third quarter").int32(2).text("user02");
  c.int32(2).int64(kDue).int32(1).text("user01").texts({"Projects", "Plans"}).boolean(true);
  // Below version 3 the layout ends with the has-notes flag, and automatic_email is ignored.
  if (version >= 3) c.boolean(automatic_email);
  return c.get();
}

// Builds through setters and public fields the same values that header_members composes as bytes.
// A value changed in one has to be changed in the other, or the byte comparison fails.
VaulderDocument golden_header() {
  VaulderDocument header;
  header.SetDocumentName("Budget.xls");
  header.SetStatus("Draft");
  header.SetDescription("Third quarter");
  header.NoteChangeCounter = 2;
  header.LastNoteModifier = "user02";
  header.TasksStatus = VaulderDocument::kTasksOpen;
  header.EarliestDueTime = kDue;
  header.TaskChangeCounter = 1;
  header.LastTaskModifier = "user01";
  header.SetPathFolders({"Projects", "Plans"});
  header.HasNotes = true;
  header.AutomaticEmailNotification = true;
  return header;
}

// The class tag and version come first, then the members. Callers wrap the result in envelope
// before they compare or read it.
bytes golden_header_bytes() {
  return composer().header(0x10000, 3).raw(header_members(3, true)).get();
}

// Each direction is checked against bytes composed by hand, not against the other direction: two
// members swapped in bufferize would be swapped alike in reading and writing, and a plain round
// trip would not notice.
TEST(DocumentBytesTest, HeaderOfVersionThreeMatchesItsLayoutBothWays) {
  VaulderDocument header = golden_header();
  const bytes golden = envelope(golden_header_bytes());
  EXPECT_EQ(written(header), golden);
  const auto read_back = read<VaulderDocument>(golden);
  ASSERT_NE(read_back, nullptr);
  // The version is taken from the bytes; an object fresh from the builder answers 0 instead.
  EXPECT_EQ(read_back->get_version(), 3u);
  EXPECT_EQ(written(*read_back), golden);
}

TEST(DocumentBytesTest, HeaderOfVersionTwoReadsWithoutTheFlagAndIsWrittenBackAsThree) {
  const bytes stored = envelope(composer().header(0x10000, 2).raw(header_members(2, false)).get());
  // A trailing byte that a version-3 reader would take as the flag must stay unread.
  bytes with_trailer = composer().header(0x10000, 2).raw(header_members(2, false)).get();
  with_trailer.push_back(1);
  for (const bytes& input : {stored, envelope(with_trailer)}) {
    const auto header = read<VaulderDocument>(input);
    ASSERT_NE(header, nullptr);
    // In the input with the trailer this would be true if bufferize read the flag without looking
    // at the version.
    EXPECT_FALSE(header->AutomaticEmailNotification);
    EXPECT_TRUE(header->HasNotes);
    // The rewritten header differs from the stored one in two places: the class version is 3, and
    // a false flag follows the has-notes member.
    EXPECT_EQ(written(*header),
              envelope(composer().header(0x10000, 3).raw(header_members(3, false)).get()));
  }
}

TEST(DocumentBytesTest, VersionsOutsideTheirRangeAreRefused) {
  const struct {
    uint32_t tag;
    uint32_t current;
  } classes[] = {{0x10000, 3}, {0x10001, 2}, {0x10002, 2},
                 {0x10003, 2}, {0x10004, 2}, {0x10005, 2}};
  for (const auto& c : classes) {
    // The two values just outside the accepted range: 0 and 4 for tag 0x10000, 0 and 3 for the
    // other five.
    for (const uint32_t version : {0u, c.current + 1}) {
      SCOPED_TRACE(std::to_string(c.tag) + " version " + std::to_string(version));
      // Members enough for any of the classes: the read must stop at the version.
      const bytes input = envelope(composer().header(c.tag, version).raw(bytes(64, 0)).get());
      vaulder_serialization_buffer buffer;
      buffer.assign_for_reading(input.data(), input.size());
      // MakeDocumentClassObject answers null for a tag it does not know; the lambda turns that
      // into a serialization failure, so the serializer is not handed a null object.
      vaulder_serializer serializer(buffer, [](uint32_t tag) {
        auto made = MakeDocumentClassObject(tag);
        if (made == nullptr) vaulder::throw_serialization_failure("unknown class tag");
        return made;
      });
      std::unique_ptr<vaulder_serialized_object> out;
      log_capture log;
      EXPECT_THROW(
          {
            serializer.deserialize();
            serializer.dynamic_debufferize(out);
          },
          vaulder_serialization_exception);
      // The output pointer is still null after the throw, so a caller that catches the exception
      // holds no partly read object.
      EXPECT_EQ(out, nullptr);
    }
  }
  // The header typed read too, with the text the serializer logs.
  log_capture log;
  // Through read the refusal shows as null and not as an exception, so only the log text tells
  // that the version was the cause and not some other damage to the bytes.
  for (const uint32_t version : {0u, 4u}) {
    EXPECT_EQ(read<VaulderDocument>(
                  envelope(composer().header(0x10000, version).raw(header_members(3, true)).get())),
              nullptr);
  }
  EXPECT_TRUE(log_capture::contains("invalid class version"));
}

// The text is derived from the subject and the time is fixed, just as in make_note, so equal
// arguments to the two functions describe the same note once as bytes and once as an object.
bytes note_members(int32_t category, const std::string& subject, const std::string& creator,
                   int32_t parent, const strings& users) {
  return composer()
      .int32(category)
      .int64(kDue - 60)
      .text(subject)
      .text("text of " + subject)
      .text(creator)
      .int32(parent)
      .texts(users)
      .get();
}

// The completion members follow from the first argument: true gives the time kDue + 5 and the name
// user03, false gives 0 and an empty name. The int32 0 between that time and that name is a member
// that make_task leaves at its default.
bytes task_members(bool complete, int64_t due, const std::string& description,
                   const strings& recipients) {
  return composer()
      .boolean(complete)
      .int64(due)
      .int32(1)
      .int64(complete ? kDue + 5 : 0)
      .int32(0)
      .text(complete ? "user03" : "")
      .text(description)
      .text("details of " + description)
      .text("user01")
      .texts(recipients)
      .get();
}

// The object twin of note_members, with the same arguments in the same order. The caller owns the
// result and passes it on to AddNote.
std::unique_ptr<CNote> make_note(int32_t category, const std::string& subject,
                                 const std::string& creator, int32_t parent, const strings& users) {
  auto note = std::make_unique<CNote>();
  note->Category = category;
  note->TimeWritten = kDue - 60;
  note->Subject = subject;
  note->Text = "text of " + subject;
  note->Creator = creator;
  note->ParentIndex = parent;
  note->Users = users;
  return note;
}

// The object twin of task_members. Its derived values have to match the ones composed there,
// because the metadata test compares the two byte for byte.
std::unique_ptr<CTask> make_task(bool complete, int64_t due, const std::string& description,
                                 const strings& recipients) {
  auto task = std::make_unique<CTask>();
  task->Complete = complete;
  task->DueTime = due;
  task->DueTimeOfDayGiven = 1;
  task->CompletedTime = complete ? kDue + 5 : 0;
  task->CompletedBy = complete ? "user03" : "";
  task->Description = description;
  task->Details = "details of " + description;
  // The same creator for each task made here; the tests that expect user01 as the last task
  // modifier after an added or replaced task rely on it.
  task->Creator = "user01";
  task->Recipients = recipients;
  return task;
}

TEST(DocumentBytesTest, MetadataWithAReplyNoteAndTwoTasksMatchesItsLayoutBothWays) {
  VaulderDocument header;
  VaulderDocumentMetadata metadata;
  // Attached before the first change, because AddTask and AddNote also bring the header's summary
  // up to date.
  metadata.SetHeader(&header);
  metadata.AddTask(make_task(true, kDue, "check totals", {"user03"}));
  metadata.AddTask(make_task(false, -1, "sign off", {"user02", "user03"}));
  metadata.AddNote(make_note(3, "Rates?", "user02", -1, {}));
  metadata.AddNote(make_note(2, "Re: Rates?", "user01", 0, {"user02"}));

  // The counters and modifiers come notes first, but the object lists come tasks first. Both
  // counters are 2, one step for each Add call. The modifiers are the creators of the last items
  // added: user01 wrote the reply, and user01 is the fixed creator of the tasks.
  const bytes golden =
      envelope(composer()
                   .header(0x10001, 2)
                   .int32(2)
                   .text("user01")
                   .int32(2)
                   .text("user01")
                   .objects(0x10003, 2,
                            {task_members(true, kDue, "check totals", {"user03"}),
                             task_members(false, -1, "sign off", {"user02", "user03"})})
                   .objects(0x10002, 2,
                            {note_members(3, "Rates?", "user02", -1, {}),
                             note_members(2, "Re: Rates?", "user01", 0, {"user02"})})
                   .get());
  EXPECT_EQ(written(metadata), golden);
  const auto read_back = read<VaulderDocumentMetadata>(golden);
  ASSERT_NE(read_back, nullptr);
  ASSERT_EQ(read_back->GetNotes().size(), 2u);
  // A parent index is a position in the note list, so 0 makes this note a reply to the first one,
  // while -1 stands for a note that replies to none.
  EXPECT_EQ(read_back->GetNote(1).ParentIndex, 0);
  EXPECT_EQ(read_back->GetNote(0).ParentIndex, -1);
  EXPECT_EQ(read_back->GetTask(1).DueTime, -1);
  EXPECT_EQ(written(*read_back), golden);
  // -1 takes five bytes as a 32-bit value and ten as a 64-bit one.
  const bytes minus_one_32 = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
  // The 32 set bits fill four groups of seven and leave four bits over, hence the closing 0F. A
  // value widened to 64 bits would go on with FF bytes and end in 01, so the pattern proves that
  // the parent index was written as 32 bits.
  EXPECT_NE(std::search(golden.begin(), golden.end(), minus_one_32.begin(), minus_one_32.end()),
            golden.end());
}

// The list announces two slots and names slot 0 as empty, so only one task follows. GetNote and
// GetTask answer references, and an empty slot would leave them nothing to refer to, which is why
// the whole read fails instead of keeping the gap.
TEST(DocumentBytesTest, AnEmptySlotInTheNoteOrTaskListFailsTheRead) {
  // Two tasks, the first slot empty.
  const bytes input = envelope(composer()
                                   .header(0x10001, 2)
                                   .int32(0)
                                   .text("")
                                   .int32(0)
                                   .text("")
                                   .varint(2)
                                   .int32s({0})
                                   .header(0x10003, 2)
                                   .raw(task_members(false, 5, "t", {}))
                                   .varint(0)
                                   .get());
  log_capture log;
  EXPECT_EQ(read<VaulderDocumentMetadata>(input), nullptr);
  // Shows that the read failed because of the slot and not because the composed bytes were
  // malformed in some other way.
  EXPECT_TRUE(log_capture::contains("empty list slot"));
}

TEST(DocumentBytesTest, VersionMetadataAndPrivateDataMatchTheirLayoutsBothWays) {
  VaulderDocumentVersionMetadata version;
  version.SetDescription("Signed copy");
  version.ReadReceiptRequested = 1;
  // Needs 33 bits, so a size cut to 32 bits on the way out or in would become 0x23456789 and the
  // comparison would fail.
  version.FileSize = 0x123456789LL;
  const bytes version_golden = envelope(
      composer().header(0x10004, 2).text("Signed copy").int32(1).int64(0x123456789LL).get());
  EXPECT_EQ(written(version), version_golden);
  const auto version_back = read<VaulderDocumentVersionMetadata>(version_golden);
  ASSERT_NE(version_back, nullptr);
  EXPECT_EQ(version_back->GetLeadingString(), "Signed copy");
  EXPECT_EQ(written(*version_back), version_golden);

  // The integer members all get different values, so two of them swapped in the layout change the
  // bytes. The -1 also covers a negative value and differs from that member's default of 1.
  VaulderDocumentPrivateData data;
  data.LastReadVersionId = 3;
  data.FlagValue = 2;
  data.FlagNote = "call back";
  data.FurtherInteger1 = 7;
  data.FurtherInteger2 = -1;
  data.FurtherInteger3 = 9;
  data.NotesSeenCounter = 4;
  data.TasksSeenCounter = 5;
  data.ShareListSeenTimestamp = 1234;
  data.Hidden = true;
  data.ReceiptVersions = {1, 3};
  // Hidden after the counters, the receipts last.
  const bytes data_golden = envelope(composer()
                                         .header(0x10005, 2)
                                         .int32(3)
                                         .int32(2)
                                         .text("call back")
                                         .int32(7)
                                         .int32(-1)
                                         .int32(9)
                                         .int32(4)
                                         .int32(5)
                                         .int32(1234)
                                         .boolean(true)
                                         .int32s({1, 3})
                                         .get());
  EXPECT_EQ(written(data), data_golden);
  const auto data_back = read<VaulderDocumentPrivateData>(data_golden);
  ASSERT_NE(data_back, nullptr);
  EXPECT_TRUE(data_back->Hidden);
  EXPECT_EQ(data_back->ReceiptVersions, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(written(*data_back), data_golden);
  // The defaults: the second further integer is 1.
  VaulderDocumentPrivateData fresh;
  EXPECT_EQ(written(fresh), envelope(composer()
                                         .header(0x10005, 2)
                                         .int32(0)
                                         .int32(0)
                                         .text("")
                                         .int32(0)
                                         .int32(1)
                                         .int32(0)
                                         .int32(0)
                                         .int32(0)
                                         .int32(0)
                                         .boolean(false)
                                         .int32s({})
                                         .get()));
}

// The last row shows why an empty name matters. The first trailing backslash ends B and the second
// ends an empty element, which is then taken as the name and left out. The key is therefore the
// folders in their order, a then b, whereas one trailing backslash leaves B as the name and gives
// b then a.
TEST(DocumentClassesTest, MakeUniqueIdSplitsAtBackslashes) {
  const struct {
    const char* path;
    strings key;
  } rows[] = {
      {"Projects\\Plans\\Budget.XLS", {"budget.xls", "projects", "plans"}},
      {"\\Projects\\Plans\\Budget.XLS", {"budget.xls", "projects", "plans"}},
      {"A\\\\B", {"b", "a", ""}},
      {"\\\\A\\B", {"b", "", "a"}},
      {"A\\B\\", {"b", "a"}},
      {"A\\B\\\\", {"a", "b"}},  // the empty name adds nothing
  };
  for (const auto& row : rows) {
    // Starts with a stale entry to show that the key is replaced and not appended to.
    strings key = {"left over"};
    VaulderDocument::MakeUniqueID(row.path, key);
    EXPECT_EQ(key, row.key) << row.path;
  }
}

// The single element would be used up as the name and leave no folder, so the method stops before
// it builds a key.
TEST(DocumentClassesDeathTest, MakeUniqueIdOfOneElementIsAFatalStop) {
  strings key;
  EXPECT_VAULDER_FATAL(VaulderDocument::MakeUniqueID("Budget.xls", key),
                       "VaulderDocument::MakeUniqueID");
}

// Clients have to derive equal keys from equal names whatever language their machine is set to.
// The rows therefore use letters outside ASCII, where lower-casing by locale can give differing
// results. With an empty name the key holds the folders alone.
TEST(DocumentClassesTest, BuildUniqueIdLowersByTheSharedTableNotTheLocale) {
  const struct {
    const char* name;
    strings folders;
    strings key;
  } rows[] = {
      {"", {"Users", "Ann"}, {"users", "ann"}},
      {"ΣΟΦΙΑ.TXT", {"ΑΡΧΕΙΟ"}, {"σοφια.txt", "αρχειο"}},  // no final sigma: one to one
      {"ОТЧЁТ.doc", {"ПАПКА"}, {"отчёт.doc", "папка"}},
      {"ÉTÉ Ñandú.rtf", {"Ça", "ÅÖÜ"}, {"été ñandú.rtf", "ça", "åöü"}},
      {"İ.txt", {"Straße"}, {"i.txt", "straße"}},  // simple mapping: U+0130 to i, ß kept
  };
  for (const auto& row : rows) {
    strings key;
    VaulderDocument::BuildUniqueID(row.name, row.folders, key);
    EXPECT_EQ(key, row.key) << row.name;
  }
  // Name and folders are spelled with different case on the two sides, and both calls have to give
  // report.doc, finance, plans.
  strings a;
  strings b;
  VaulderDocument::BuildUniqueID("Report.DOC", {"Finance", "Plans"}, a);
  VaulderDocument::BuildUniqueID("report.doc", {"FINANCE", "plans"}, b);
  EXPECT_EQ(a, b);
}

TEST(DocumentClassesTest, ExtensionBaseNameAndPathString) {
  const struct {
    const char* name;
    const char* extension;
    const char* base;
  } rows[] = {
      {"report.final.doc", "doc", "report.final"},
      {"README", "", "README"},
      {".profile", "profile", ""},
      {"trailing.", "", "trailing"},
  };
  // The extension alone cannot tell a name without a dot from one that ends in a dot. For the last
  // row the dot is at index 8 of 9 characters, so the extension starts at 9 and is empty, and the
  // base name loses only the dot.
  for (const auto& row : rows) {
    VaulderDocument header;
    header.SetDocumentName(row.name);
    EXPECT_EQ(header.GetExtension(), row.extension) << row.name;
    EXPECT_EQ(header.GetBaseName(), row.base) << row.name;
  }
  VaulderDocument header;
  header.SetPathFolders({"", "A", "B"});
  // Nothing has been joined yet when A is reached, so the empty folder in front of it leaves no
  // separator.
  EXPECT_EQ(header.GetPathString("\\"), "A\\B");
  // An empty element in the middle does count: its separator is added because the text already
  // holds A, then B adds another, which gives two backslashes in a row.
  EXPECT_EQ(JoinStrings({"A", "", "B"}, "\\"), "A\\\\B");
}

TEST(DocumentClassesDeathTest, EmptyNameOrFolderListIsAFatalStop) {
  VaulderDocument header;
  EXPECT_VAULDER_FATAL(header.SetDocumentName(""), "empty name");
  EXPECT_VAULDER_FATAL(header.SetPathFolders({}), "empty folder list");
  VaulderDocumentMetadata metadata;
  // SetHeader was not called, so there is no header to write the summary into.
  EXPECT_VAULDER_FATAL(metadata.UpdateHeader(), "header pointer must be set");
}

// The clock matters only for a stored 2. At kDue the task is still in time and at kDue + 1 it is
// overdue, while a stored 1 stays 1 even ten seconds after the due time.
TEST(DocumentClassesTest, TasksStatusAgainstTheClock) {
  const struct {
    int32_t stored;
    int64_t now;
    int32_t status;
  } rows[] = {
      {0, kDue, 0}, {1, kDue + 10, 1}, {2, kDue, 2}, {2, kDue + 1, 3}, {2, kDue - 1, 2},
  };
  for (const auto& row : rows) {
    VaulderDocument header;
    header.TasksStatus = row.stored;
    header.EarliestDueTime = kDue;
    platform::FakeClock clock(row.now);
    EXPECT_EQ(header.GetTasksStatus(clock), row.status)
        << "stored " << row.stored << " now " << row.now;
  }
}

// The 3 belongs among the unknown values although GetTasksStatus can answer it: overdue is worked
// out from the clock on each call and is not a valid stored status.
TEST(DocumentClassesTest, AnotherMembersUnknownTasksStatusReadsAsNoTasksAndIsKept) {
  for (const int32_t stored : {3, 7, -1}) {
    VaulderDocument header;
    header.TasksStatus = stored;
    platform::FakeClock clock(kDue);
    log_capture log;
    EXPECT_EQ(header.GetTasksStatus(clock), VaulderDocument::kNoTasks);
    EXPECT_TRUE(log_capture::contains("unknown tasks status " + std::to_string(stored)));
    // Reading the status must not correct the member, or writing the header back would replace
    // what the other client had stored.
    EXPECT_EQ(header.TasksStatus, stored);
  }
}

// The rows fit a running minimum over the open tasks in which 0 also means that nothing has been
// found yet. Due times 100 then 0 give 0, because 0 is smaller; 0 then 100 give 100, because the
// leading 0 counts as an empty start. The answer thus depends on the order of the tasks. Completed
// tasks are passed over, as the 10 in the fifth row shows.
TEST(DocumentClassesTest, EarliestDueOfTheOpenTasksFollowsTheZeroRule) {
  const struct {
    std::vector<std::pair<bool, int64_t>> tasks;  // complete, due
    int32_t status;
    int64_t earliest;
  } rows[] = {
      {{}, 0, 77},  // no tasks: the earliest due keeps its previous value
      {{{true, 5}}, 1, 77},
      {{{false, 100}, {false, 0}}, 2, 0},
      {{{false, 0}, {false, 100}}, 2, 100},
      {{{false, 300}, {true, 10}, {false, 200}}, 2, 200},
      {{{false, -5}, {false, 100}}, 2, -5},  // signed comparison
  };
  for (const auto& row : rows) {
    VaulderDocument header;
    // A marker that no row uses as a due time. Finding it again shows that the earliest due time
    // is left alone when no task is open.
    header.EarliestDueTime = 77;
    VaulderDocumentMetadata metadata;
    metadata.SetHeader(&header);
    for (const auto& [complete, due] : row.tasks) {
      metadata.AddTask(make_task(complete, due, "t", {}));
    }
    // Called directly because the row without tasks makes no change that would refresh the
    // summary.
    metadata.UpdateHeader();
    EXPECT_EQ(header.TasksStatus, row.status);
    EXPECT_EQ(header.EarliestDueTime, row.earliest);
    // One step for each AddTask; the extra UpdateHeader call copies the counter without raising
    // it.
    EXPECT_EQ(header.TaskChangeCounter, static_cast<int32_t>(row.tasks.size()));
  }
}

TEST(DocumentClassesTest, RemoveNoteReparentsReplies) {
  // Notes A (0), B (1), C replying to B (2), D replying to C (3).
  const auto make = [](VaulderDocument& header, VaulderDocumentMetadata& metadata) {
    metadata.SetHeader(&header);
    metadata.AddNote(make_note(0, "A", "user01", -1, {}));
    metadata.AddNote(make_note(0, "B", "user02", -1, {}));
    metadata.AddNote(make_note(0, "C", "user03", 1, {}));
    metadata.AddNote(make_note(0, "D", "user01", 2, {}));
  };
  // A reply to the removed note loses its parent and is not handed on to the grandparent: removing
  // C (2) leaves D with -1, not with B's index 1. Parent indexes above the removed position drop
  // by one because the notes behind it move up: removing A (0) turns C's parent from 1 into 0 and
  // D's from 2 into 1. Removing D (3) touches no other note.
  const struct {
    int32_t removed;
    strings subjects;
    std::vector<int32_t> parents;
  } rows[] = {
      {0, {"B", "C", "D"}, {-1, 0, 1}},
      {1, {"A", "C", "D"}, {-1, -1, 1}},
      {2, {"A", "B", "D"}, {-1, -1, -1}},
      {3, {"A", "B", "C"}, {-1, -1, 1}},
  };
  for (const auto& row : rows) {
    VaulderDocument header;
    VaulderDocumentMetadata metadata;
    make(header, metadata);
    metadata.RemoveNote(row.removed, "user09");
    strings subjects;
    std::vector<int32_t> parents;
    for (const auto& note : metadata.GetNotes()) {
      subjects.push_back(note->Subject);
      parents.push_back(note->ParentIndex);
    }
    EXPECT_EQ(subjects, row.subjects) << row.removed;
    EXPECT_EQ(parents, row.parents) << row.removed;
    // Four additions and one removal; the parent indexes corrected along the way do not count as
    // changes of their own.
    EXPECT_EQ(metadata.NoteChangeCounter, 5);
    // No note was created by user09, so the name can only come from the second argument of
    // RemoveNote.
    EXPECT_EQ(header.LastNoteModifier, "user09");
    EXPECT_TRUE(header.HasNotes);
  }
}

TEST(DocumentClassesTest, NoteAndTaskChangesKeepTheHeaderSummary) {
  VaulderDocument header;
  VaulderDocumentMetadata metadata;
  metadata.SetHeader(&header);
  // AddNote answers the position of the new note, which is the index a reply then gives as its
  // parent, as the second note does here.
  EXPECT_EQ(metadata.AddNote(make_note(0, "A", "user02", -1, {"user01"})), 0);
  EXPECT_EQ(metadata.AddNote(make_note(0, "B", "user03", 0, {})), 1);
  std::vector<int32_t> replies;
  metadata.GetNoteReplies(0, replies);
  EXPECT_EQ(replies, std::vector<int32_t>{1});
  EXPECT_EQ(header.NoteChangeCounter, 2);
  EXPECT_EQ(header.LastNoteModifier, "user03");
  // A note edited in place and passed back as itself stays alive.
  CNote& same = metadata.GetNote(0);
  same.Text = "edited";
  metadata.ReplaceNote(&same, 0);
  EXPECT_EQ(metadata.GetNote(0).Text, "edited");
  // Replacing records the creator of the replaced note, user02, and not user03, who made the
  // change before it.
  EXPECT_EQ(header.LastNoteModifier, "user02");
  metadata.SetNoteRecipients(1, {"user04"});
  EXPECT_EQ(metadata.GetNoteRecipients(1), strings{"user04"});
  // Two additions and one replacement. Setting the recipients of a note does not raise the
  // counter, so it does not make the notes count as unseen.
  EXPECT_EQ(header.NoteChangeCounter, 3);

  // A task edited by one of its recipients records its creator.
  metadata.AddTask(make_task(false, kDue, "sign", {"user02"}));
  // A bare new without a delete: ReplaceTask takes over the object once it accepts the index. The
  // edit is made on a copy, so the task in the list is unchanged until then.
  CTask* edited = new CTask(metadata.GetTask(0));
  edited->Complete = true;
  edited->CompletedBy = "user02";
  metadata.ReplaceTask(edited, 0);
  EXPECT_EQ(header.LastTaskModifier, "user01");
  // The only task is now complete, and ReplaceTask has already refreshed the summary without a
  // call to UpdateHeader here.
  EXPECT_EQ(header.TasksStatus, VaulderDocument::kTasksComplete);
  // A value that has to be overwritten, which tells a filled output from an untouched one.
  std::string completor = "x";
  EXPECT_TRUE(metadata.GetTaskCompletor(0, completor));
  EXPECT_EQ(completor, "user02");
  EXPECT_TRUE(metadata.IsTaskRecipient(0, "user02"));
  // Recipients are compared byte for byte, so a different case names a different user.
  EXPECT_FALSE(metadata.IsTaskRecipient(0, "User02"));
  metadata.RemoveTask(0, "user05");
  EXPECT_EQ(header.LastTaskModifier, "user05");
  EXPECT_EQ(header.TasksStatus, VaulderDocument::kNoTasks);
  // One addition, one replacement and one removal. The counter keeps rising when the list shrinks,
  // because the seen marks are compared with it and a lower value would hide the change.
  EXPECT_EQ(header.TaskChangeCounter, 3);

  // Two notes are left, at 0 and 1, so 2 is the first index past the end.
  EXPECT_THROW(metadata.RemoveNote(2, "user01"), std::invalid_argument);
  // The only task was removed above, so even index 0 is out of range.
  EXPECT_THROW(metadata.GetTaskCreator(0), std::invalid_argument);
  const auto refused = std::make_unique<CTask>();  // a refused index leaves it with the caller
  EXPECT_THROW(metadata.ReplaceTask(refused.get(), -1), std::invalid_argument);
}

TEST(DocumentClassesTest, SeenAndUnseenNotesAndTasks) {
  const struct {
    bool has_notes;
    const char* modifier;
    int32_t counter;
    int32_t seen;
    bool unseen_notes;
    bool unseen_tasks;
  } rows[] = {
      {true, "user02", 3, 2, true, true},
      {true, "user01", 3, 2, false, false},  // the current user's own change
      {true, "user02", 3, 3, false, false},
      {false, "user02", 3, 2, false, true},  // the last task removed still shows
      {true, "User01", 3, 2, true, true},    // names compared byte for byte
  };
  // Notes and tasks get the same modifier, counter and seen mark, so where the two answers differ,
  // HasNotes is the reason: without notes nothing is unseen, but tasks have no such condition.
  for (const auto& row : rows) {
    VaulderDocument header;
    header.HasNotes = row.has_notes;
    header.LastNoteModifier = header.LastTaskModifier = row.modifier;
    header.NoteChangeCounter = header.TaskChangeCounter = row.counter;
    VaulderDocumentPrivateData data;
    data.NotesSeenCounter = data.TasksSeenCounter = row.seen;
    EXPECT_EQ(header.HasUnseenNotes(data, "user01"), row.unseen_notes) << row.modifier;
    EXPECT_EQ(header.HasUnseenTasks(data, "user01"), row.unseen_tasks) << row.modifier;
    // Marking copies the header's counter into the private data. A mark of 2 becomes 3, and 3 is
    // no longer below 3, so both checks answer false whoever made the change.
    header.MarkNotesSeen(data);
    header.MarkTasksSeen(data);
    EXPECT_FALSE(header.HasUnseenNotes(data, "user01"));
    EXPECT_FALSE(header.HasUnseenTasks(data, "user01"));
  }
}

TEST(DocumentClassesTest, UnreadVersionsAndReceiptVersions) {
  VaulderDocumentPrivateData data;
  data.LastReadVersionId = 4;
  // A version is unread when its number is above the last read one and the third argument names
  // somebody other than the user who asks. The next two lines break one of these conditions each.
  EXPECT_TRUE(data.IsVersionUnread("user01", 5, "user02"));
  EXPECT_FALSE(data.IsVersionUnread("user01", 5, "user01"));
  EXPECT_FALSE(data.IsVersionUnread("user01", 4, "user02"));
  // Version 0 can only be unread with a mark below it; the default of 0 would count it as read.
  data.LastReadVersionId = -1;
  EXPECT_TRUE(data.IsVersionUnread("user01", 0, "user02"));

  // Zeros and numbers already held are dropped, and the rest is appended in the order given,
  // without sorting. For the first row 0 is skipped, the first 5 is added, and the second 5 and
  // the 7 are already there, which gives 7, 5.
  const struct {
    std::vector<int32_t> held;
    std::vector<int32_t> added;
    std::vector<int32_t> result;
  } rows[] = {
      {{7}, {0, 5, 5, 7}, {7, 5}},
      {{}, {3, 1, 2}, {3, 1, 2}},
      {{1, 2}, {0, 0}, {1, 2}},
  };
  for (const auto& row : rows) {
    VaulderDocumentPrivateData receipts;
    receipts.ReceiptVersions = row.held;
    receipts.AddReceiptVersions(row.added);
    EXPECT_EQ(receipts.ReceiptVersions, row.result);
  }
}

// A private data object with a value of its own in every field.
VaulderDocumentPrivateData stored_private_data() {
  VaulderDocumentPrivateData p;
  p.LastReadVersionId = 5;
  p.FlagValue = 1;
  p.FlagNote = "old note";
  p.Hidden = false;
  p.FurtherInteger1 = 11;
  p.FurtherInteger2 = 12;
  p.FurtherInteger3 = 13;
  p.ReceiptVersions = {2};
  p.NotesSeenCounter = 1;
  p.TasksSeenCounter = 1;
  // Zero stands for not yet set. The read version rows depend on it, since a read fills this
  // member only while it is zero.
  p.ShareListSeenTimestamp = 0;
  return p;
}

// Apart from the read version, which the caller picks, each value differs from the one in
// stored_private_data, so a field merged without its mask bit shows up as a difference.
VaulderDocumentPrivateDataChanges change_of_every_field(int32_t mask, int32_t read_version) {
  VaulderDocumentPrivateDataChanges c;
  c.ReadVersionId = read_version;
  // Differs from the 700 below, so a test can tell which of the two reached the seen timestamp:
  // 600 comes with a read, 700 with the share-list-seen bit.
  c.ShareListTimestamp = 600;
  c.FlagValue = 4;
  c.FlagNote = "new note";
  c.Hidden = true;
  c.FurtherInteger1 = 21;
  c.FurtherInteger2 = 22;
  c.FurtherInteger3 = 23;
  // The 2 is already in the stored object, so a merge has to add the 3 alone.
  c.ReceiptVersions = {3, 2};
  c.NotesSeenCounter = 8;
  c.TasksSeenCounter = 9;
  c.ShareListSeenTimestamp = 700;
  c.Mask = mask;
  return c;
}

// The fields of a private data object in bufferize order, for comparing whole objects.
bytes fields(VaulderDocumentPrivateData& p) { return written(p); }

TEST(DocumentClassesTest, ApplyToMergesEachMaskBitAlone) {
  using C = VaulderDocumentPrivateDataChanges;
  // Stored read version is 5. Version 6 moves it and fills the zero share-list timestamp with 600;
  // 5 moves nothing but still fills the timestamp; 4 is lower and changes neither.
  const struct {
    int32_t mask;
    int32_t read_version;
    std::function<void(VaulderDocumentPrivateData&)> expect;
  } rows[] = {
      {C::kReadVersion, 6,
       [](VaulderDocumentPrivateData& p) {
         p.LastReadVersionId = 6;
         p.ShareListSeenTimestamp = 600;
       }},
      {C::kReadVersion, 5,
       [](VaulderDocumentPrivateData& p) { p.ShareListSeenTimestamp = 600; }},  // not below
      {C::kReadVersion, 4, [](VaulderDocumentPrivateData&) {}},                 // never moves back
      {C::kFlag, 0,
       [](VaulderDocumentPrivateData& p) {
         // One bit covers the flag and its note, so the two are replaced together.
         p.FlagValue = 4;
         p.FlagNote = "new note";
       }},
      {C::kHidden, 0, [](VaulderDocumentPrivateData& p) { p.Hidden = true; }},
      {C::kFurtherInteger1, 0, [](VaulderDocumentPrivateData& p) { p.FurtherInteger1 = 21; }},
      {C::kFurtherInteger2, 0, [](VaulderDocumentPrivateData& p) { p.FurtherInteger2 = 22; }},
      {C::kFurtherInteger3, 0, [](VaulderDocumentPrivateData& p) { p.FurtherInteger3 = 23; }},
      {C::kReceiptVersions, 0,
       [](VaulderDocumentPrivateData& p) {
         // The held 2 keeps its place, the 3 is appended and the second 2 is dropped, so the order
         // is not the 3, 2 of the change.
         p.ReceiptVersions = {2, 3};
       }},
      {C::kNotesSeen, 0, [](VaulderDocumentPrivateData& p) { p.NotesSeenCounter = 8; }},
      {C::kTasksSeen, 0, [](VaulderDocumentPrivateData& p) { p.TasksSeenCounter = 9; }},
      {C::kShareListSeen, 0, [](VaulderDocumentPrivateData& p) { p.ShareListSeenTimestamp = 700; }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("mask " + std::to_string(row.mask) + " read " + std::to_string(row.read_version));
    // Two copies of the same start: ApplyTo changes one and the row's function the other. The
    // comparison takes in the whole serialized object and so also catches a change to a field that
    // the row does not mention.
    VaulderDocumentPrivateData merged = stored_private_data();
    VaulderDocumentPrivateData expected = stored_private_data();
    row.expect(expected);
    const VaulderDocumentPrivateDataChanges change =
        change_of_every_field(row.mask, row.read_version);
    EXPECT_EQ(change.ApplyTo(merged), 0);
    EXPECT_EQ(fields(merged), fields(expected));
  }
  // A read that does not move the last read version leaves a zero share-list-seen as it is;
  // one that moves it leaves a set one as it is.
  VaulderDocumentPrivateData seen = stored_private_data();
  seen.ShareListSeenTimestamp = 50;
  EXPECT_EQ(change_of_every_field(C::kReadVersion, 9).ApplyTo(seen), 0);
  // Version 9 is above the stored 5, so the read version moves, but 50 is not zero and is
  // therefore not replaced by 600.
  EXPECT_EQ(seen.ShareListSeenTimestamp, 50);
  EXPECT_EQ(seen.LastReadVersionId, 9);
}

// The answer is the mask without the bits that have a field, so a caller can tell that a change
// held something unknown. The ten field bits fill 0x3FF, which makes 0x400 the first one left
// over. Bit 31 is the sign bit of the mask and has to come back as well, as a negative number.
TEST(DocumentClassesTest, ApplyToAnswersTheBitsNoFieldStandsFor) {
  using C = VaulderDocumentPrivateDataChanges;
  const struct {
    int32_t mask;
    int32_t left;
  } rows[] = {
      {0, 0},
      {C::kHidden | C::kFlag, 0},
      {0x400, 0x400},
      {C::kHidden | 0x800, 0x800},
      {static_cast<int32_t>(0x80000000u | 0x3FF), static_cast<int32_t>(0x80000000u)},
      {C::kAll, 0},
  };
  for (const auto& row : rows) {
    VaulderDocumentPrivateData p = stored_private_data();
    EXPECT_EQ(change_of_every_field(row.mask, 6).ApplyTo(p), row.left) << row.mask;
  }
}

TEST(DocumentClassesTest, AFullChangeReplacesEveryFieldButNeverMovesTheReadVersionBack) {
  VaulderDocumentPrivateData source;
  source.LastReadVersionId = 3;
  source.FlagValue = 5;
  source.FlagNote = "yellow";
  source.Hidden = true;
  source.FurtherInteger1 = 31;
  source.FurtherInteger2 = 32;
  source.FurtherInteger3 = 33;
  source.ReceiptVersions = {4, 2};
  source.NotesSeenCounter = 6;
  source.TasksSeenCounter = 7;
  source.ShareListSeenTimestamp = 800;
  VaulderDocumentPrivateDataChanges change;
  change.SetFromPrivateData(source);
  EXPECT_EQ(change.Mask, VaulderDocumentPrivateDataChanges::kAll);
  // The private data has no counterpart to this member, so a full change carries 0 and brings no
  // timestamp along with its read version.
  EXPECT_EQ(change.ShareListTimestamp, 0);

  // Two fields end up different from the source. The read version 3 is below 5 and is ignored, and
  // the receipts are merged: 4 is appended to the held 2 and the source's own 2 is dropped, which
  // gives 2, 4.
  VaulderDocumentPrivateData target = stored_private_data();  // read version 5, receipts {2}
  EXPECT_EQ(change.ApplyTo(target), 0);
  VaulderDocumentPrivateData expected = source;
  expected.LastReadVersionId = 5;
  expected.ReceiptVersions = {2, 4};
  EXPECT_EQ(fields(target), fields(expected));
}

TEST(DocumentClassesTest, TheBuilderMakesEveryDocumentClassByItsTag) {
  for (const uint32_t tag :
       {0x10000u, 0x10001u, 0x10002u, 0x10003u, 0x10004u, 0x10005u, 0x10015u, 0x10016u}) {
    const auto made = MakeDocumentClassObject(tag);
    ASSERT_NE(made, nullptr) << tag;
    EXPECT_EQ(made->get_class_tag(), tag);
    // The version is set by reading, so a newly built object has none; 0 is also a version that a
    // read refuses.
    EXPECT_EQ(made->get_version(), 0u);
  }
  // The tag right after the six consecutive ones, which has no case in the switch.
  EXPECT_EQ(MakeDocumentClassObject(0x10006), nullptr);
  EXPECT_EQ(MakeDocumentClassObject(6), nullptr);
}

TEST(DocumentClassesTest, ShareListUnseenAfterAnotherMembersLaterChange) {
  const struct {
    const char* modifier;
    uint32_t timestamp;
    int32_t seen;
    bool unseen;
  } rows[] = {
      {"user02", 11, 10, true},
      {"user02", 10, 10, false},
      {"user01", 11, 10, false},           // the current user's own change
      {"user02", 0x80000000u, 10, false},  // both sides are int32, as the seen mark is stored
  };
  for (const auto& row : rows) {
    vaulder_object_info summary;
    // The first argument chooses the part that the summary holds. With the share-list part the two
    // getters below answer references that can be assigned; a summary begun with kHeader stops as
    // soon as IsShareListUnseen reads it.
    summary.begin(vaulder_object_info::kShareListSummary, 1, 7, 0);
    summary.get_share_list_modify_username() = row.modifier;
    // The summary holds the timestamp unsigned. Taken as int32, 0x80000000 is -2147483648, which
    // is below the seen mark of 10, so the last row counts as seen although the unsigned value is
    // far larger.
    summary.get_share_list_timestamp() = row.timestamp;
    VaulderDocumentPrivateData data;
    data.ShareListSeenTimestamp = row.seen;
    EXPECT_EQ(data.IsShareListUnseen(summary, "user01"), row.unseen)
        << row.modifier << " " << row.timestamp;
  }
}

TEST(DocumentClassesDeathTest, ASummaryWithoutThePartReadIsAFatalStop) {
  vaulder_object_info summary;
  summary.begin(vaulder_object_info::kHeader, 1, 7, 0);
  VaulderDocumentPrivateData data;
  // The cast discards the bool on purpose, since only the stop is of interest.
  EXPECT_VAULDER_FATAL(static_cast<void>(data.IsShareListUnseen(summary, "user01")),
                       "get_share_list");
}

// Binary mode keeps the bytes as they are on platforms that translate line ends. A file that
// cannot be opened gives an empty result and no error, so the caller has to check for that.
bytes corpus_file(const std::string& folder, const std::string& name) {
  std::ifstream in(std::filesystem::path(VAULDER_FUZZ_CORPUS_DIR) / folder / name,
                   std::ios::binary);
  return bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DocumentClassesTest, TheDeserializeCorpusHoldsOneObjectOfEachDocumentClass) {
  const struct {
    const char* file;
    uint32_t tag;
    bool written_back;  // a version 2 header is written as version 3
  } rows[] = {
      {"document_header", 0x10000, true},
      {"document_header_version_2", 0x10000, false},
      {"document_metadata", 0x10001, true},
      {"document_note", 0x10002, true},
      {"document_task", 0x10003, true},
      {"document_version_metadata", 0x10004, true},
      {"document_private_data", 0x10005, true},
      {"document_inter_office_record", 0x10015, true},
      {"document_inter_office_collection", 0x10016, true},
  };
  for (const auto& row : rows) {
    const bytes input = corpus_file("deserialize", row.file);
    // Ends the test with the file's name when a corpus file is missing, before the serializer is
    // given an empty buffer.
    ASSERT_FALSE(input.empty()) << row.file;
    vaulder_serialization_buffer buffer;
    buffer.assign_for_reading(input.data(), input.size());
    // The type is learned from the tag in the file and not from a template argument as with read,
    // so this follows the path of a reader that does not know what it will find.
    vaulder_serializer reader(buffer, [](uint32_t tag) {
      auto made = MakeDocumentClassObject(tag);
      if (made == nullptr) vaulder::throw_serialization_failure("unknown class tag");
      return made;
    });
    std::unique_ptr<vaulder_serialized_object> object;
    reader.deserialize();
    reader.dynamic_debufferize(object);
    ASSERT_NE(object, nullptr) << row.file;
    EXPECT_EQ(object->get_class_tag(), row.tag) << row.file;
    // Compares the outcome with the row and not just the bytes, so the version 2 header has to
    // come out different: its file would fail the test if it were replaced by one of version 3.
    EXPECT_EQ(written(*object) == input, row.written_back) << row.file;
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
