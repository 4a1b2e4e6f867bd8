#include "gui_components/utilities/launching.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/base/log.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/process_launcher.h"
#include "platform/testing/temp_dir.h"
#include "testing/support/log_capture.h"

namespace vaulder_gui {
namespace {

std::string WriteScript(const platform::testing::TempDir& dir, const std::string& name,
                        const std::string& body) {
  const std::string path = (dir / name).string();
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0700);
  return path;
}

class LaunchingTest : public ::testing::Test {
 protected:
  void SetUp() override { SetOpenWithChooser(&chooser_); }
  void TearDown() override {
    SetOpenWithChooser(nullptr);
    SetDesktopOpener("xdg-open");
    SetTerminalProgram("x-terminal-emulator");
    SetDesktopDataFolders({});
    SetMessageBoxes(nullptr);
  }
  platform::testing::TempDir dir_;
  ScriptedOpenWithChooser chooser_;
};

TEST_F(LaunchingTest, TheOpenersExitWithinASecondGivesTheShellsCode) {
  const struct {
    const char* body;
    int code;
  } cases[] = {{"exit 0", 0},
               {"exit 2", kShellErrorFileNotFound},
               {"exit 3", kShellErrorNoAssociation},
               {"exit 4", kShellErrorNoAssociation},
               {"exit 1", kShellErrorAssociationIncomplete},
               {"sleep 5", 0}};  // still running after a second: started
  for (const auto& c : cases) {
    SetDesktopOpener(WriteScript(dir_, "opener", c.body));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(RunExecute("/tmp/file.xyz", "", nullptr), c.code) << c.body;
    EXPECT_LT(timer.elapsed(), 2000);
  }
  SetDesktopOpener((dir_ / "no such opener").string());
  EXPECT_EQ(RunExecute("/tmp/file.xyz", "", nullptr), kShellErrorNoAssociation);
}

TEST_F(LaunchingTest, AFileTypeWithoutAnApplicationOffersOpenWithUnlessParametersWereGiven) {
  SetDesktopOpener(WriteScript(dir_, "opener", "exit 3"));
  SetDesktopDataFolders({(dir_ / "none").string()});
  EXPECT_TRUE(LaunchNativeApp("/tmp/notes.txt", nullptr, false, ""));
  EXPECT_EQ(chooser_.offered.size(), 1u);
  std::ofstream((dir_ / "data.bin").string()) << "x";
  EXPECT_FALSE(
      LaunchNativeApp(QString::fromStdString((dir_ / "data.bin").string()), nullptr, false, "--x"));
  EXPECT_EQ(chooser_.offered.size(), 1u);
  SetDesktopOpener(WriteScript(dir_, "opener", "exit 0"));
  EXPECT_TRUE(LaunchNativeApp("/tmp/notes.txt", nullptr, false, ""));
  EXPECT_EQ(chooser_.offered.size(), 1u);
}

TEST_F(LaunchingTest, OpenWithRunsTheChosenApplicationOnTheFile) {
  const std::string record = (dir_ / "args.txt").string();
  const std::string app =
      WriteScript(dir_, "app", "for a in \"$@\"; do echo \"$a\"; done > \"" + record + "\"");
  std::filesystem::create_directories(dir_ / "data" / "applications");
  std::ofstream(dir_ / "data" / "applications" / "app.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" << app
      << "\" --open %f\nMimeType=text/plain;\n";
  SetDesktopDataFolders({(dir_ / "data").string()});
  const std::string file = (dir_ / "odd name; $(touch pwned).txt").string();
  std::ofstream(file) << "text";
  chooser_.SetNextAnswer(0);
  OpenWithDialog(QString::fromStdString(file), nullptr);
  ASSERT_EQ(chooser_.offered.size(), 1u);
  EXPECT_EQ(chooser_.offered[0], std::vector<std::string>{"Recorder"});
  std::string recorded;
  for (int i = 0; i < 100 && recorded.empty(); ++i) {
    QTest::qWait(20);
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    recorded = text.str();
  }
  EXPECT_EQ(recorded, "--open\n" + file + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned"));
}

TEST_F(LaunchingTest, OpenWithRunsATerminalProgramInATerminalAndNamesAProgramThatCannotStart) {
  const std::string record = (dir_ / "args.txt").string();
  SetTerminalProgram(
      WriteScript(dir_, "terminal", "for a in \"$@\"; do echo \"$a\"; done > \"" + record + "\""));
  std::filesystem::create_directories(dir_ / "data" / "applications");
  std::ofstream(dir_ / "data" / "applications" / "a.desktop")
      << "[Desktop Entry]\nType=Application\nName=Console Editor\nExec=vi %f\nTerminal=true\n"
         "MimeType=text/plain;\n";
  std::ofstream(dir_ / "data" / "applications" / "b.desktop")
      << "[Desktop Entry]\nType=Application\nName=Gone Editor\nExec=\""
      << (dir_ / "missing-editor").string() << "\" %f\nMimeType=text/plain;\n";
  SetDesktopDataFolders({(dir_ / "data").string()});
  ScriptedMessageBoxes boxes;
  SetMessageBoxes(&boxes);
  const std::string file = (dir_ / "notes.txt").string();
  std::ofstream(file) << "text";

  chooser_.SetNextAnswer(0);
  OpenWithDialog(QString::fromStdString(file), nullptr);
  std::string recorded;
  for (int i = 0; i < 100 && recorded.empty(); ++i) {
    QTest::qWait(20);
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    recorded = text.str();
  }
  EXPECT_EQ(recorded, "-e\nvi\n" + file + "\n");
  EXPECT_TRUE(boxes.shown().empty());

  chooser_.SetNextAnswer(1);
  OpenWithDialog(QString::fromStdString(file), nullptr);
  ASSERT_EQ(boxes.shown().size(), 1u);
  const QString text = boxes.shown()[0].text;
  EXPECT_TRUE(text.startsWith("Gone Editor could not be started to open the file\n" +
                              QString::fromStdString(file)))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromStdString((dir_ / "missing-editor").string())))
      << text.toStdString();
  EXPECT_TRUE(text.contains("No such file or directory")) << text.toStdString();
}

TEST_F(LaunchingTest, AShortcutIsALinkEntryReplacingAnyOldFile) {
  const std::string link = (dir_ / "My Vaulder Files for u - office.desktop").string();
  std::ofstream(link) << "old";
  ASSERT_EQ(CreateShortcut("", "/home/u/Vaulder Work", QString::fromStdString(link),
                           "My Vaulder Files", 0),
            0);
  std::ifstream in(link);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "[Desktop Entry]\nType=Link\nName=My Vaulder Files\n"
            "URL=file:///home/u/Vaulder%20Work\n");
  EXPECT_NE(CreateShortcut("", "/x", QString::fromStdString((dir_ / "no" / "l.desktop").string()),
                           "d", 0),
            0);
}

TEST(LaunchingDeathTest, OpenWithTogetherWithParametersIsABrokenInvariant) {
  EXPECT_EXIT(
      {
        vaulder::SetLogSink(&vaulder::test_support::log_to_stderr);
        LaunchNativeApp("/tmp/a.txt", nullptr, true, "--x");
      },
      ::testing::ExitedWithCode(255), "LaunchNativeApp");
}

}  // namespace
}  // namespace vaulder_gui
