// The real, padded VaulderArchive program under a private Xvfb server, driven with xdotool:
// without an archive after it, it shows its error and ends with 1; on an archive of the
// library's writer it refuses a wrong phrase, takes the right one and ends with 0 after Quit.
// Skipped when Xvfb or xdotool is missing.
#include <gtest/gtest.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <QProcess>
#include <memory>

#include "archive_extractor/testing/xvfb_program.h"
#include "archive_format/file_archive.h"
#include "archive_format/testing/reference_archive.h"
#include "archive_format/testing/test_folder.h"

namespace vaulder::extractor {
namespace {
namespace VAULDER_UNITY_ID {

using archive_testing::read_file;
using archive_testing::test_folder;
using archive_testing::write_file;
using extractor_testing::XvfbDisplay;

class VaulderArchiveProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ASSERT_TRUE(x_.Start()) << "no Xvfb display could be started";
  }

  XvfbDisplay x_;
  test_folder folder_;
};

TEST_F(VaulderArchiveProgramTest, WithoutAnArchiveItShowsItsErrorAndEndsWithOne) {
  const std::vector<uint8_t> program = read_file(VAULDER_ARCHIVE_PROGRAM);
  ASSERT_EQ(program.size(), archive::kExtractorSize);
  const std::string path = folder_.file("VaulderArchive");
  write_file(path, program);
  ASSERT_EQ(chmod(path.c_str(), 0700), 0);
  QProcess run;
  const QString box = x_.StartAndFind(run, QString::fromStdString(path), QStringLiteral("Error"));
  ASSERT_FALSE(box.isEmpty());
  x_.Xdotool({QStringLiteral("key"), QStringLiteral("--window"), box, QStringLiteral("Return")});
  XvfbDisplay::Finish(run);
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
      x_.StartAndFind(run, QString::fromStdString(path), QStringLiteral("Vaulder Archive"));
  ASSERT_FALSE(window.isEmpty());
  // Keys sent to a window Qt ignores; focused, it takes them as typed.
  for (const char* phrase : {"wrong", "pw"}) {
    SCOPED_TRACE(phrase);
    const QString prompt = x_.FindWindow(QStringLiteral("Please enter your password"));
    ASSERT_FALSE(prompt.isEmpty());
    x_.Type(prompt, QString::fromLatin1(phrase));
    x_.Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    if (std::string(phrase) == "wrong") {
      const QString box = x_.FindWindow(QStringLiteral("Error"));
      ASSERT_FALSE(box.isEmpty());
      x_.Keys(box, {QStringLiteral("Return")});
    }
  }
  x_.Keys(window, {QStringLiteral("alt+q")});
  XvfbDisplay::Finish(run);
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.exitCode(), 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::extractor
