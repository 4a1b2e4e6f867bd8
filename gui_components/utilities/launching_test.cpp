/*
 * Drives launching through real child processes: shell scripts in a temporary folder play the
 * desktop opener, the terminal and the applications, and their exit statuses or recorded arguments
 * show what was run. The launching settings belong to the whole process, so the fixture installs a
 * scripted chooser before each of its tests and restores the defaults afterwards. Answers arrive
 * through the Qt event loop, so a test must keep it turning until an answer, a log line or a file
 * appears. One test also runs this same executable a second time to see an opener outlive its
 * program.
 */
#include "gui_components/utilities/launching.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "engine/base/log.h"
#include "gui_components/testing/gui_pause_probe.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/process_launcher.h"
#include "platform/testing/temp_dir.h"
#include "testing/support/log_capture.h"

// POSIX leaves this declaration to the program. Handing it to posix_spawn is what passes
// VAULDER_STAYING_OPENER on to the second run.
extern char** environ;

namespace vaulder_gui {
namespace {

std::string WriteScript(const platform::testing::TempDir& dir, const std::string& name,
                        const std::string& body) {
  const std::string path = (dir / name).string();
  // The temporary stream closes at the end of this statement. That must come before the script is
  // run, because Linux refuses to execute a file that is still open for writing.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0700);
  return path;
}

class LaunchingTest : public ::testing::Test {
 protected:
  void SetUp() override { SetOpenWithChooser(&chooser_); }
  void TearDown() override {
    // The chooser is a member of the fixture, so the seam has to let go of it before the fixture
    // is destroyed.
    SetOpenWithChooser(nullptr);
    SetDesktopOpener("xdg-open");
    SetTerminalProgram("x-terminal-emulator");
    SetDesktopDataFolders({});
    SetMessageBoxes(nullptr);
  }
  platform::testing::TempDir dir_;
  ScriptedOpenWithChooser chooser_;
};

// Every opener at once, each answering in its own time: the answers come from the event loop,
// never inside the call, the slow ones 1.5 s later, and the window goes on meanwhile.
TEST_F(LaunchingTest, TheOpenersExitStatusDecidesWheneverItComesWhileTheWindowGoesOn) {
  // Each name serves as script file, opener path and key of the answer. In "killed" the shell
  // sends SIGKILL to itself ($$), so there is no exit status and the reason names the signal
  // instead.
  const struct {
    const char* name;
    const char* body;
    int code;
    const char* why;  // after the opener's path
  } cases[] = {
      {"fast-success", "exit 0", 0, ""},
      {"slow-success", "sleep 1.5; exit 0", 0, ""},
      {"missing", "exit 2", kShellErrorFileNotFound,
       " ended with exit status 2 (the file does not exist)"},
      {"no-method", "exit 3", kShellErrorNoAssociation,
       " ended with exit status 3 (no program was found to open the file)"},
      {"fast-failure", "exit 4", kShellErrorNoAssociation,
       " ended with exit status 4 (the action failed)"},
      {"slow-failure", "sleep 1.5; exit 4", kShellErrorNoAssociation,
       " ended with exit status 4 (the action failed)"},
      {"syntax", "exit 1", kShellErrorAssociationIncomplete,
       " ended with exit status 1 (error in its command line)"},
      {"killed", "kill -KILL $$", kShellErrorAssociationIncomplete, " was ended by signal 9"},
  };
  vaulder::test_support::log_capture log;
  QObject context;
  // An answer that has not come is a missing key, so the size of the map counts the openers that
  // have answered.
  std::map<std::string, std::pair<int, QString>> answers;
  const auto answer = [&answers](const std::string& name) {
    return [&answers, name](int code, const QString& why) { answers[name] = {code, why}; };
  };
  for (const auto& c : cases) WriteScript(dir_, c.name, c.body);
  // One launch at a time, as a person clicks, the event loop turning between them.
  GuiPauseProbe probe;
  for (const auto& c : cases) {
    // The setting changes while earlier openers are still running. Each answer must nevertheless
    // name its own script, which the comparison of `why` below checks.
    SetDesktopOpener((dir_ / c.name).string());
    RunExecute("/tmp/file.xyz", "", &context, answer(c.name));
    // Looked up with count, since operator[] would insert an empty entry and make the size reach
    // its target too early.
    EXPECT_EQ(answers.count(c.name), 0u) << c.name << " answered inside the call";
    QCoreApplication::processEvents();
  }
  // No script of this name is written, so the start itself fails. The space also shows that the
  // opener setting is taken as one path and not split into words.
  const std::string missing = (dir_ / "not installed").string();
  SetDesktopOpener(missing);
  RunExecute("/tmp/file.xyz", "", &context, answer("not installed"));
  EXPECT_EQ(answers.count("not installed"), 0u) << "answered inside the call";
  // Eight scripts and the one that cannot start make nine answers.
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == std::size(cases) + 1; }, 20000))
      << answers.size();
  // A wait for an opener would show as a second or more; what remains is the machine's load.
  const qint64 longest = probe.LongestPauseMs();
  RecordProperty("longest_gui_pause_ms", static_cast<int>(longest));
  // The slow scripts sleep 1500 ms, so even one blocking wait would go far beyond this limit,
  // while ordinary scheduling delays stay below it.
  EXPECT_LT(longest, 500) << "the GUI thread waited while the openers ran";

  for (const auto& c : cases) {
    const std::string opener = (dir_ / c.name).string();
    const auto& [code, why] = answers[c.name];
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(why.toStdString(), c.code == 0 ? std::string() : opener + c.why) << c.name;
    // The log line must be there exactly when the code is not 0, so a success that gets logged
    // fails here too.
    EXPECT_EQ(log.contains("RunExecute - " + opener + " /tmp/file.xyz"), c.code != 0) << c.name;
  }
  EXPECT_EQ(answers["not installed"].first, kShellErrorNoAssociation);
  // The 2 in this text is the errno ENOENT from starting the program. It is not an exit status,
  // and the code stays 31 rather than 2.
  EXPECT_EQ(answers["not installed"].second.toStdString(),
            missing + " could not be started: No such file or directory (2)");
  EXPECT_TRUE(log.contains("RunExecute - " + missing + " /tmp/file.xyz: " + missing +
                           " could not be started"));
}

TEST_F(LaunchingTest, AFailedOpenerOffersOpenWithSayingWhyAndTheCallerHearsOfOtherFailures) {
  // The folder does not exist, so no application installed on the machine can reach the chooser. A
  // call with an empty list still adds an entry to `offered`, which is what the test counts.
  SetDesktopDataFolders({(dir_ / "none").string()});
  QObject context;
  std::vector<QString> failures;
  const LaunchFailed failed = [&failures](const QString& why) { failures.push_back(why); };

  // The desktop's action fails after 1.5 s: Open With then, saying why.
  std::string opener = WriteScript(dir_, "slow-failure", "sleep 1.5; exit 4");
  SetDesktopOpener(opener);
  LaunchNativeApp("/tmp/notes.txt", nullptr, false, "", context, failed);
  EXPECT_TRUE(chooser_.offered.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !chooser_.offered.empty(); }, 10000));
  ASSERT_EQ(chooser_.reasons.size(), 1u);
  EXPECT_EQ(chooser_.reasons[0].toStdString(),
            opener + " ended with exit status 4 (the action failed)");
  EXPECT_TRUE(failures.empty());

  // A failure Open With cannot mend goes to the caller, with the reason.
  opener = WriteScript(dir_, "missing", "exit 2");
  SetDesktopOpener(opener);
  LaunchNativeApp("/tmp/notes.txt", nullptr, false, "", context, failed);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.empty(); }, 10000));
  EXPECT_EQ(failures[0].toStdString(),
            opener + " ended with exit status 2 (the file does not exist)");

  // With parameters, no application is a failure too: a file that may not run is opened.
  SetDesktopOpener(WriteScript(dir_, "no-method", "exit 3"));
  // A file made this way has no execute permission, so it goes to the opener and --x is dropped.
  // Exit 3 becomes 31, and because parameters were given it is the second failure, while `offered`
  // stays at 1.
  std::ofstream((dir_ / "data.bin").string()) << "x";
  LaunchNativeApp(QString::fromStdString((dir_ / "data.bin").string()), nullptr, false, "--x",
                  context, failed);
  ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() == 2; }, 10000));
  EXPECT_EQ(chooser_.offered.size(), 1u);

  // A program run with parameters has started; its own exit status is its business.
  const std::string arguments = (dir_ / "arguments").string();
  // The opener set at this point still exits with 3, so handing the program to it by mistake would
  // add a third failure.
  const std::string program =
      WriteScript(dir_, "program", "echo \"$@\" > \"" + arguments + "\"; exit 5");
  LaunchNativeApp(QString::fromStdString(program), nullptr, false, "--x \"a b\"", context, failed);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(arguments); }, 10000));
  // Nothing signals that a callback did not come, so the loop turns a little longer to let the
  // exit status 5 arrive and be ignored.
  QTest::qWait(50);
  EXPECT_EQ(failures.size(), 2u);

  // The caller gone before the answer (its window closed, the session ended): only the log.
  vaulder::test_support::log_capture log;
  opener = WriteScript(dir_, "late-failure", "sleep 0.3; exit 4");
  SetDesktopOpener(opener);
  {
    // Destroyed at the end of this block, before the event loop turns again and well before the
    // script's 0.3 s are over.
    QObject gone;
    LaunchNativeApp("/tmp/notes.txt", nullptr, false, "", gone, failed);
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return log.contains("RunExecute - " + opener + " /tmp/notes.txt: "); }, 10000));
  QTest::qWait(10);
  EXPECT_EQ(chooser_.offered.size(), 1u);
  EXPECT_EQ(failures.size(), 2u);
}

// The program ending while an opener still runs neither waits for it nor stops it: a second
// run of this test program launches an opener that stays until told and returns at once.
TEST_F(LaunchingTest, TheProgramEndsWhileAnOpenerStillRuns) {
  const std::string gate = (dir_ / "gate").string();
  const std::string ended = (dir_ / "ended").string();
  // The script polls for the gate file and creates `ended` as its last act. The 600 rounds of 0.05
  // s limit it to about 30 s, so it does not stay behind for good if the gate never opens.
  const std::string opener =
      WriteScript(dir_, "staying",
                  "i=0; while [ ! -e \"" + gate +
                      "\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                      "touch \"" +
                      ended + "\"; exit 4");
  setenv("VAULDER_STAYING_OPENER", opener.c_str(), 1);
  const std::string output = (dir_ / "output").string();
  // Disabled tests need the extra flag to run at all. The filter keeps the second run to that
  // single test; without it the child would run this test again and start further children.
  std::vector<std::string> argv = {
      "/proc/self/exe", "--gtest_also_run_disabled_tests",
      "--gtest_filter=LaunchingExitTest.DISABLED_LeavesAnOpenerRunning"};
  // These pointers lead into the strings of `argv`, which must stay unchanged until the spawn. The
  // list ends with a null pointer, as exec requires.
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Order matters: descriptor 1 is opened on the file first, then 2 is made a copy of it, so both
  // streams land in `output`.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Removed again once the child has its copy, so the disabled test skips itself if it is run in
  // this process.
  unsetenv("VAULDER_STAYING_OPENER");
  ASSERT_EQ(spawned, 0);
  int status = -1;
  // The 60 s are longer than the script's own 30 s. A program that waited for its opener would
  // therefore still exit in time, and be caught by `ended` already existing.
  const bool exited =
      QTest::qWaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 60000);
  // Must be read before the gate opens, since afterwards the opener may end at any moment.
  const bool opener_ended = std::filesystem::exists(ended);
  // Opened ahead of the assertions, so that a failing one does not leave the opener polling.
  std::ofstream(gate) << "open";
  if (!exited) kill(child, SIGKILL);
  std::ifstream in(output);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  ASSERT_TRUE(exited) << text;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << text;
  // Exit status 0 is not enough: a skipped test or a filter that matches nothing gives it too, but
  // then reports 0 tests passed.
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
  EXPECT_FALSE(opener_ended) << "the program waited for its opener";
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(ended); }, 30000))
      << "the opener was stopped with the program";
}

// The second run's part: returns with the opener launched and still running.
TEST(LaunchingExitTest, DISABLED_LeavesAnOpenerRunning) {
  const char* opener = std::getenv("VAULDER_STAYING_OPENER");
  if (opener == nullptr) GTEST_SKIP() << "run by TheProgramEndsWhileAnOpenerStillRuns";
  SetDesktopOpener(opener);
  // Still asking when the application object goes.
  auto* context = new QObject(QCoreApplication::instance());
  LaunchNativeApp("/tmp/notes.txt", nullptr, false, "", *context, [](const QString&) {});
  QTest::qWait(100);
}

TEST_F(LaunchingTest, OpenWithRunsTheChosenApplicationOnTheFile) {
  const std::string record = (dir_ / "args.txt").string();
  // Writing one argument per line makes a wrongly split or joined argument visible.
  const std::string app =
      WriteScript(dir_, "app", "for a in \"$@\"; do echo \"$a\"; done > \"" + record + "\"");
  std::filesystem::create_directories(dir_ / "data" / "applications");
  std::ofstream(dir_ / "data" / "applications" / "app.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" << app
      << "\" --open %f\nMimeType=text/plain;\n";
  SetDesktopDataFolders({(dir_ / "data").string()});
  // A shell would split this name at the spaces and the semicolon and run the touch, leaving
  // `pwned` in the file's folder, where the application is started.
  const std::string file = (dir_ / "odd name; $(touch pwned).txt").string();
  std::ofstream(file) << "text";
  chooser_.SetNextAnswer(0);
  OpenWithDialog(QString::fromStdString(file), nullptr);
  ASSERT_EQ(chooser_.offered.size(), 1u);
  EXPECT_EQ(chooser_.offered[0], std::vector<std::string>{"Recorder"});
  std::string recorded;
  // Waits at most 100 times 20 ms, about 2 s. The redirection creates the record empty before
  // anything is written, so the loop waits for content and not for the file.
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

  // Console Editor is offered first and Gone Editor second, so the answers 0 and 1 pick them in
  // turn.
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
  // Checked without turning the event loop: a failed start is reported before OpenWithDialog
  // returns.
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
  // The whole text is compared, so remains of the old content would show. The space in the target
  // becomes %20, and with an empty icon name there is no Icon line.
  EXPECT_EQ(text.str(),
            "[Desktop Entry]\nType=Link\nName=My Vaulder Files\n"
            "URL=file:///home/u/Vaulder%20Work\n");
  // The folder "no" does not exist, so the entry cannot be written and an errno comes back.
  EXPECT_NE(CreateShortcut("", "/x", QString::fromStdString((dir_ / "no" / "l.desktop").string()),
                           "d", 0),
            0);
}

TEST(LaunchingDeathTest, OpenWithTogetherWithParametersIsABrokenInvariant) {
  // The statement runs in a child process and the pattern is matched against its stderr, which is
  // why the log is sent there first.
  EXPECT_EXIT(
      {
        vaulder::SetLogSink(&vaulder::test_support::log_to_stderr);
        QObject context;
        LaunchNativeApp("/tmp/a.txt", nullptr, true, "--x", context, [](const QString&) {});
      },
      ::testing::ExitedWithCode(255), "LaunchNativeApp");
}

}  // namespace
}  // namespace vaulder_gui
