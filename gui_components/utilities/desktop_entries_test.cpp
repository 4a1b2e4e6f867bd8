/*
 * Runs the desktop entry functions on small literal inputs and compares whole results. Parsing,
 * Exec expansion and Link writing work on strings alone; the application search needs real files,
 * so its test builds two data folders in a temporary directory and passes them in, which keeps the
 * outcome independent of what the machine has installed. The Link test also feeds the written text
 * back to the parser, so both must agree on the escapes.
 */
#include "gui_components/utilities/desktop_entries.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/temp_dir.h"

namespace vaulder_gui {
namespace {

TEST(DesktopEntriesTest, TheDesktopEntryGroupIsRead) {
  // The action group comes first with its own Name, so the result shows that keys of other groups
  // are not taken over. The closing semicolon of MimeType must not add an empty third type.
  const auto entry = ParseDesktopEntry(
      "# comment\n[Desktop Action new]\nName=Other\n[Desktop Entry]\nType=Application\n"
      "Name = Text\\sEditor\nExec=editor %U\nIcon=editor\nMimeType=text/plain;text/x-c;\n"
      "NoDisplay=true\n");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->type, "Application");
  EXPECT_EQ(entry->name, "Text Editor");
  EXPECT_EQ(entry->exec, "editor %U");
  EXPECT_EQ(entry->mime_types, (std::vector<std::string>{"text/plain", "text/x-c"}));
  EXPECT_TRUE(entry->no_display);
  EXPECT_FALSE(entry->hidden);
  EXPECT_FALSE(ParseDesktopEntry("[Other]\nName=x\n"));
}

TEST(DesktopEntriesTest, ExecLinesBecomeArgumentsWithoutAShell) {
  // A shell would split this name at the blanks and end the command at the semicolon. Here it has
  // to stay inside one argument, even where the code is only part of one, as in --file=%f.
  const std::string file = "/home/u/my file; rm -rf ~.txt";
  const struct {
    const char* exec;
    std::optional<std::vector<std::string>> argv;
  } cases[] = {
      {"editor %f", {{"editor", file}}},
      {"editor --new-window %U", {{"editor", "--new-window", file}}},
      {"viewer", {{"viewer", file}}},  // no file code: the file is appended
      {"\"/opt/My App/run\" --file=%f", {{"/opt/My App/run", "--file=" + file}}},
      {"app \"a \\\"quoted\\\" \\$HOME\" %F", {{"app", "a \"quoted\" $HOME", file}}},
      {"app %i %c %% %d %f", {{"app", "--icon", "ic", "Name", "%", file}}},
      {"app \"unterminated %f", std::nullopt},
      {"%f", {{file}}},
  };
  for (const auto& c : cases) {
    DesktopEntry entry;
    entry.exec = c.exec;
    entry.icon = "ic";
    entry.name = "Name";
    EXPECT_EQ(ExpandExec(entry, file), c.argv) << c.exec;
  }
}

TEST(DesktopEntriesTest, ApplicationsForATypeEarlierFoldersFirst) {
  platform::testing::TempDir dir;
  auto write = [&](const std::string& folder, const std::string& id, const std::string& text) {
    std::filesystem::create_directories(dir / folder / "applications");
    std::ofstream(dir / folder / "applications" / id) << text;
  };
  write("home", "editor.desktop",
        "[Desktop Entry]\nType=Application\nName=Zed\nExec=zed %f\nMimeType=text/plain;\n");
  write("system", "editor.desktop",
        "[Desktop Entry]\nType=Application\nName=Hidden By Home\nExec=x\nMimeType=text/plain;\n");
  write("system", "viewer.desktop",
        "[Desktop Entry]\nType=Application\nName=Alpha\nExec=v\nMimeType=text/x-log;\n");
  write(
      "system", "gone.desktop",
      "[Desktop Entry]\nType=Application\nName=Gone\nExec=g\nHidden=true\nMimeType=text/plain;\n");
  write("system", "link.desktop", "[Desktop Entry]\nType=Link\nName=L\nMimeType=text/plain;\n");
  write("system", "image.desktop",
        "[Desktop Entry]\nType=Application\nName=Img\nExec=i\nMimeType=image/png;\n");
  const auto found = FindApplicationsFor({"text/x-log", "text/plain"},
                                         {(dir / "home").string(), (dir / "system").string()});
  // Six files are written and two remain. Alpha comes from the later folder and still stands
  // first, because names decide the order.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "Alpha");
  EXPECT_EQ(found[1].name, "Zed");
  EXPECT_EQ(found[1].id, "editor.desktop");
}

TEST(DesktopEntriesTest, LinkEntriesEscapeWhatTheUserTyped) {
  // A raw line break would end the Name line early, so it is written as \n. The target is escaped
  // as a URL instead: a%b becomes a%25b.
  const std::string text =
      MakeLinkEntry("My Vaulder Files\nfor me", "/home/u/Vaulder Work/a%b", "/usr/share/v.png");
  EXPECT_EQ(text,
            "[Desktop Entry]\nType=Link\nName=My Vaulder Files\\nfor me\n"
            "URL=file:///home/u/Vaulder%20Work/a%25b\nIcon=/usr/share/v.png\n");
  const auto parsed = ParseDesktopEntry(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->name, "My Vaulder Files\nfor me");
}

}  // namespace
}  // namespace vaulder_gui
