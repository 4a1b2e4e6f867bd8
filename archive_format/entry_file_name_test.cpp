// Names from an archive become file names only as a last element without control characters.
#include "archive_format/entry_file_name.h"

#include <gtest/gtest.h>

namespace vaulder::archive {
namespace {

TEST(EntryFileNameTest, LastElementWithoutControlCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"report.doc", "report.doc"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"C:\\Users\\ann\\budget.xls", "budget.xls"},
      {"dir/sub\\mixed.txt", "mixed.txt"},
      {std::string("a\x01\nb\x7f.txt"), "ab.txt"},
      {"", "file"},
      {".", "file"},
      {"..", "file"},
      {"folder/", "file"},
      {"folder\\..", "file"},
      {std::string("\x1b\x07"), "file"},
      {"résumé.pdf", "résumé.pdf"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(entry_file_name(name), expected) << name;
}

}  // namespace
}  // namespace vaulder::archive
