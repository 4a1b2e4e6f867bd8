// The real, padded VaulderArchive program under a private Xvfb server, driven with xdotool:
// without an archive after it, it shows its error and ends with 1; on an archive of the
// library's writer it refuses a wrong phrase, takes the right one and ends with 0 after Quit.
// Skipped when Xvfb or xdotool is missing.
#include <gtest/gtest.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <memory>

#include "archive_format/file_archive.h"
#include "archive_format/testing/reference_archive.h"
#include "archive_format/testing/test_folder.h"

namespace vaulder::extractor {
namespace {

using archive_testing::read_file;
using archive_testing::test_folder;
using archive_testing::write_file;

class VaulderArchiveProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
        QStandardPaths::findExecutable("xdotool").isEmpty()) {
      GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }
    for (int n = 90; n < 200 && display_.isEmpty(); ++n) {
      if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) continue;
      server_ = std::make_unique<QProcess>();
      server_->start(
          QStringLiteral("Xvfb"),
          {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
           QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
      for (int i = 0; i < 100 && server_->state() != QProcess::NotRunning; ++i) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
          display_ = QStringLiteral(":%1").arg(n);
          break;
        }
        QThread::msleep(50);
      }
      if (display_.isEmpty()) server_.reset();
    }
    ASSERT_FALSE(display_.isEmpty()) << "no Xvfb display could be started";
  }

  void TearDown() override {
    if (server_) {
      server_->terminate();
      server_->waitForFinished(5000);
    }
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("ASAN_OPTIONS"));
    return env;
  }

  // xdotool with `arguments`; its output, or empty after 20 s.
  QString xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(20000)) {
      tool.kill();
      tool.waitForFinished();
      return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
  }

  // Waits for a visible window named `title`; its id, or empty.
  QString find_window(const QString& title) {
    const QString id = xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                QStringLiteral("^") + title + QStringLiteral("$")});
    return id.section(QLatin1Char('\n'), 0, 0);
  }

  // Starts `program` and waits for a window named `title`; its id, or empty.
  QString start_and_find(QProcess& program, const QString& path, const QString& title) {
    program.setProcessEnvironment(environment());
    program.start(path, {});
    if (!program.waitForStarted(10000)) return {};
    return find_window(title);
  }

  void finish(QProcess& program) {
    if (!program.waitForFinished(20000)) {
      program.kill();
      program.waitForFinished();
    }
  }

  QString display_;
  std::unique_ptr<QProcess> server_;
  test_folder folder_;
};

TEST_F(VaulderArchiveProgramTest, WithoutAnArchiveItShowsItsErrorAndEndsWithOne) {
  const std::vector<uint8_t> program = read_file(VAULDER_ARCHIVE_PROGRAM);
  ASSERT_EQ(program.size(), archive::kExtractorSize);
  const std::string path = folder_.file("VaulderArchive");
  write_file(path, program);
  ASSERT_EQ(chmod(path.c_str(), 0700), 0);
  QProcess run;
  const QString box = start_and_find(run, QString::fromStdString(path), QStringLiteral("Error"));
  ASSERT_FALSE(box.isEmpty());
  xdotool({QStringLiteral("key"), QStringLiteral("--window"), box, QStringLiteral("Return")});
  finish(run);
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.exitCode(), 1);
}

TEST_F(VaulderArchiveProgramTest, ItTakesThePhraseAfterAWrongOneAndEndsWithZeroAfterQuit) {
  const std::vector<uint8_t> program = read_file(VAULDER_ARCHIVE_PROGRAM);
  write_file(folder_.file("report.doc"), {'r', 'e', 'p'});
  archive::archive_callbacks c;
  c.random = archive_testing::fill_random;
  auto now = std::make_shared<uint64_t>(0);
  c.tick = [now] { return *now += archive::kRoundMilliseconds; };
  archive::file_archive writer(archive::posix_file_system(), std::move(c));
  writer.add_description("Created today");
  writer.add_file(folder_.file("report.doc"), "");
  const std::string path = folder_.file("report.archive");
  ASSERT_TRUE(writer.write_archive(path, program.data(), program.size(), nullptr, 0, false, false,
                                   archive::plain_phrase("pw"), nullptr));
  QProcess run;
  const QString window =
      start_and_find(run, QString::fromStdString(path), QStringLiteral("Vaulder Archive"));
  ASSERT_FALSE(window.isEmpty());
  // Keys sent to a window Qt ignores; focused, it takes them as typed.
  for (const char* phrase : {"wrong", "pw"}) {
    SCOPED_TRACE(phrase);
    const QString prompt = find_window(QStringLiteral("Please enter your password"));
    ASSERT_FALSE(prompt.isEmpty());
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), prompt});
    xdotool({QStringLiteral("type"), QString::fromLatin1(phrase)});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    if (std::string(phrase) == "wrong") {
      const QString box = find_window(QStringLiteral("Error"));
      ASSERT_FALSE(box.isEmpty());
      xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
      xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }
  }
  xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
  xdotool({QStringLiteral("key"), QStringLiteral("alt+q")});
  finish(run);
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.exitCode(), 0);
}

}  // namespace
}  // namespace vaulder::extractor
