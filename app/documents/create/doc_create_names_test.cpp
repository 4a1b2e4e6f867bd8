// The naming rules of document creation as tables: "(n)" before the last dot, the mended time
// and participant texts, the folder description's name, the typed name's test.
#include "app/documents/create/doc_create_names.h"

#include <gtest/gtest.h>

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// The position depends on the last dot alone. A number already in the name is plain text, so
// "Chat(1).rtf" with 1 becomes "Chat(1)(1).rtf", and the dot of ".hidden" counts as the last dot,
// which puts the number in front of it.
TEST(DocCreateNamesTest, NumbersGoBeforeTheLastDotOrAtTheEnd) {
  const struct {
    const char* name;
    int n;
    const char* expected;
  } rows[] = {
      {"Chat Log (a, b) 1-2-26.rtf", 1, "Chat Log (a, b) 1-2-26(1).rtf"},
      {"archive.tar.gz", 2, "archive.tar(2).gz"},
      {"Report", 3, "Report(3)"},
      {"Chat(1).rtf", 1, "Chat(1)(1).rtf"},
      {".hidden", 1, "(1).hidden"},
  };
  // The row's name is printed on failure, since the macro's line is the same for all rows.
  for (const auto& row : rows) EXPECT_EQ(NumberedName(row.name, row.n), row.expected) << row.name;
}

TEST(DocCreateNamesTest, ChatLogAndArchiveNamesLoseEveryCharacterNoDocumentNameHolds) {
  // All eleven replaced characters stand between letters here, while the blank, the dot and the
  // hyphen near the end must come through unchanged.
  EXPECT_EQ(MendNameText("a\\b/c:d;e,f*g?h\"i<j>k|l m.n-o"), "a-b-c-d-e-f-g-h-i-j-k-l m.n-o");
  EXPECT_EQ(ChatLogDocumentName({"user01", "o/ther\\one"}, "12/14/26 15:04:05"),
            "Chat Log (user01, o-ther-one) 12-14-26 15-04-05.rtf");
  EXPECT_EQ(ChatLogDocumentName({"a, b"}, "x"), "Chat Log (a- b) x.rtf")
      << "a comma in a name would fake a second participant";
  EXPECT_EQ(MessageArchiveDocumentName("12/14/26 15:04:05"),
            "Message Archive 12-14-26 15-04-05.rtf");
}

// Only the ending of the folder's name counts: "Folders" does not end in "Folder", so it gets the
// added word and becomes "Folders Folder.txt".
TEST(DocCreateNamesTest, AFolderDescriptionIsNamedAfterItsFolder) {
  const struct {
    const char* folder;
    const char* expected;
  } rows[] = {
      {"Project", "Project Folder.txt"},        {"Project Folder", "Project Folder.txt"},
      {"project FOLDER", "project FOLDER.txt"}, {"Folder", "Folder.txt"},
      {"Folders", "Folders Folder.txt"},        {"Old", "Old Folder.txt"},
  };
  for (const auto& row : rows) EXPECT_EQ(FolderDescriptionFileName(row.folder), row.expected);
}

// Having no extension counts as an extension of its own: "a" against "a.doc" is a change in both
// directions, while "Report" against "New File Name" compares empty with empty and is accepted.
TEST(DocCreateNamesTest, TypedDocumentNames) {
  const struct {
    const char* name;
    const char* original;
    DocumentNameCheck expected;
  } rows[] = {
      {"", "a.doc", DocumentNameCheck::kEmpty},
      {"a.txt", "a.doc", DocumentNameCheck::kExtensionChanged},
      {"a.DOC", "a.doc", DocumentNameCheck::kAccepted},
      {"b.doc", "a.doc", DocumentNameCheck::kAccepted},
      {"a", "a.doc", DocumentNameCheck::kExtensionChanged},
      {"a.doc", "a", DocumentNameCheck::kExtensionChanged},
      {"Report", "New File Name", DocumentNameCheck::kAccepted},
      {"a/b.doc", "a.doc", DocumentNameCheck::kRefusedCharacter},
      {"a\\b.doc", "a.doc", DocumentNameCheck::kRefusedCharacter},
      {"a|b.doc", "a.doc", DocumentNameCheck::kRefusedCharacter},
      {"a?.doc", "a.doc", DocumentNameCheck::kRefusedCharacter},
      {"\"a\".doc", "a.doc", DocumentNameCheck::kRefusedCharacter},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CheckDocumentName(row.name, row.original), row.expected) << row.name;
  }
  // The balloon's list leaves out the backslash, although the document and folder tests both
  // refuse it.
  EXPECT_EQ(RefusedNameCharacterList(), "/ : * ? \" < > |");
  EXPECT_TRUE(HasRefusedFolderCharacter("Projects/a:b"));
  EXPECT_TRUE(HasRefusedFolderCharacter("Projects/a\\b"));
  // The slash separates folder names here, so it is accepted in a path text though a document name
  // with it is refused.
  EXPECT_FALSE(HasRefusedFolderCharacter("Projects/2026"));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
