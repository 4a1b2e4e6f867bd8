// The extractor's windows on archives of the library's writer, driven offscreen through the
// prompts seam: the layout with and without the user-interface block, the password dialog
// and its retry, Cancel, Extract without a selection, the sizes and the one-second wait, and
// the progress dialog closing whether the extraction ends before or after it shows.
#include "archive_extractor/extractor_window.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <QDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "archive_extractor/extractor_dialogs.h"
#include "archive_format/archive_bytes.h"
#include "archive_format/file_archive.h"
#include "archive_format/testing/reference_archive.h"
#include "archive_format/testing/test_folder.h"

namespace vaulder::extractor {
namespace {
namespace VAULDER_UNITY_ID {

using archive_testing::read_file;
using archive_testing::test_folder;
using archive_testing::write_file;
using bytes = std::vector<uint8_t>;

// Records what the window asks and answers from the fields a test sets beforehand. Message boxes,
// the save dialog and the password dialog never open; the progress dialog runs for real, since its
// closing is under test.
class ScriptedPrompts final : public ExtractorPrompts {
 public:
  void ShowError(QWidget*, const QString& title, const QString& text) override {
    errors.push_back(title + ": " + text);
  }
  void ShowInformation(QWidget*, const QString& title, const QString& text) override {
    notes.push_back(title + ": " + text);
  }
  std::optional<QString> AskSavePath(QWidget*, const QString& proposal) override {
    proposals.push_back(proposal);
    // Empty unless a test sets it, which stands for a cancelled save dialog.
    return save_path;
  }
  int RunDialog(QDialog& dialog) override {
    if (auto* password = dynamic_cast<PasswordDialog*>(&dialog)) {
      // Recorded before any answer, so refused dialogs are counted too: the size of this list is
      // the number of times the phrase was asked for.
      password_sizes.push_back(password->size());
      edit_geometries.push_back(password->Edit().geometry());
      // A script that has run out stands for Cancel, which also ends the window's retry loop when
      // no phrase fits.
      if (phrases.empty()) return QDialog::Rejected;
      // The keys go straight to the edit of a dialog that is not shown, so the keyboard is not
      // grabbed during the tests.
      QTest::keyClicks(&password->Edit(), phrases.front());
      // Read now, because the window clears the edit as soon as the dialog is accepted.
      shown_texts.push_back(password->Edit().text());
      phrases.erase(phrases.begin());
      return QDialog::Accepted;
    }
    auto* progress = dynamic_cast<ProgressDialog*>(&dialog);
    if (progress == nullptr) return QDialog::Rejected;
    // Taken before exec(), this tells whether the extraction's end came ahead of the dialog's
    // showing.
    finished_before_show.push_back(progress->Finished());
    return dialog.exec();
  }
  // Does not sleep: the length is noted, and on_wait, when set, does whatever a test needs to
  // happen at this moment.
  void Wait(int milliseconds) override {
    waits.push_back(milliseconds);
    if (on_wait) on_wait();
  }

  std::vector<QString> errors;
  std::vector<QString> notes;
  std::vector<QString> proposals;
  std::optional<QString> save_path;
  std::vector<QString> phrases;
  std::vector<QString> shown_texts;
  std::vector<QSize> password_sizes;
  std::vector<QRect> edit_geometries;
  std::vector<int> waits;
  std::vector<bool> finished_before_show;
  std::function<void()> on_wait;
};

// A bitmap file of `width` x `height` at 8 bits with a grey 256-colour table.
bytes bitmap_file(int32_t width, int32_t height) {
  // Bitmap rows are padded to a multiple of four bytes: 322 pixels take (322 + 3) / 4 * 4 = 324
  // bytes, 416 stay 416.
  const uint32_t stride = (static_cast<uint32_t>(width) + 3) / 4 * 4;
  // 54 bytes of headers and 256 colours of 4 bytes put the pixels at 1078; 322 x 127 makes 1078 +
  // 324 * 127 = 42226 bytes in all.
  bytes file(54 + 1024 + stride * static_cast<uint32_t>(height));
  file[0] = 'B';
  file[1] = 'M';
  archive::store_u32(&file[2], static_cast<uint32_t>(file.size()));
  archive::store_u32(&file[10], 54 + 1024);
  archive::store_u32(&file[14], 40);
  archive::store_u32(&file[18], static_cast<uint32_t>(width));
  archive::store_u32(&file[22], static_cast<uint32_t>(height));
  file[26] = 1;
  file[28] = 8;
  // Colour i gets the value i in its first three bytes, which makes it grey; the fourth stays 0.
  for (int i = 0; i < 256; ++i) file[54 + 4 * i] = file[55 + 4 * i] = file[56 + 4 * i] = i;
  for (std::size_t i = 54 + 1024; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i);
  return file;
}

// Seven rectangles of x, y, width and height: descriptions, files, Extract and Quit in the main
// window, then the edit, OK and Cancel of the password dialog. The edit's, the fifth, is 48, 39,
// 195, 22.
constexpr int32_t kRectangles[archive::kUiRectangleValues] = {
    67, 98, 324, 95, 17,  257, 324, 90, 45, 369, 66,  21, 126, 369,
    66, 21, 48,  39, 195, 22,  168, 99, 65, 21,  242, 99, 65,  21};

class ExtractorWindowTest : public ::testing::Test {
 protected:
  // Writes "program.archive": the program's place filled, then the archive of `files`.
  QString make_archive(const std::vector<std::pair<std::string, bytes>>& files,
                       const std::string& phrase, bool with_block) {
    archive::archive_callbacks c;
    c.random = archive_testing::fill_random;
    // A clock that moves on by one fixed step per call, so writing does not depend on real time.
    // The count is shared, so copies of the callback advance the same clock.
    auto now = std::make_shared<uint64_t>(0);
    c.tick = [now] { return *now += archive::kRoundMilliseconds; };
    archive::file_archive writer(archive::posix_file_system(), std::move(c));
    writer.add_description("Created today");
    writer.add_description("by Ann");
    writer.add_description(std::to_string(files.size()) + " files");
    for (const auto& [name, data] : files) {
      write_file(sources_.file(name), data);
      writer.add_file(sources_.file(name), "");
    }
    // Stays empty without a block, and the writer is told so by `with_block`.
    bytes ui;
    if (with_block) {
      EXPECT_TRUE(
          archive::build_ui_data(kRectangles, bitmap_file(416, 445), bitmap_file(322, 127), &ui));
    }
    // Zeros stand in for the program. The archive follows them, which is why the tests open the
    // file at offset kExtractorSize.
    const bytes program(archive::kExtractorSize, 0);
    const std::string path = out_.file("program.archive");
    // An empty `phrase` makes an archive that opens without asking; otherwise the window has to
    // show the password dialog.
    EXPECT_TRUE(writer.write_archive(path, program.data(), program.size(), ui.data(), ui.size(),
                                     with_block, phrase.empty(), archive::plain_phrase(phrase),
                                     nullptr));
    return QString::fromStdString(path);
  }

  QTreeWidgetItem* file_item(ExtractorWindow& window, int row) {
    return window.Files().topLevelItem(row);
  }

  test_folder sources_;
  test_folder out_;
  // The windows keep a reference to this, so it has to outlive them; they are locals of the test
  // bodies.
  ScriptedPrompts prompts_;
};

TEST_F(ExtractorWindowTest, WithoutABlockItListsAndExtractsWithTheWaitBelowOneMegabyte) {
  // The sizes lie on both sides of two limits: 0 and 1 byte for the rounding, 1048575 and 1048576
  // for the wait before the progress dialog.
  const std::vector<std::pair<std::string, bytes>> files = {
      {"zero.txt", {}},
      {"one.doc", {'1'}},
      {"under.bin", archive_testing::noise_bytes(1048575, 1)},
      {"exactly.bin", archive_testing::noise_bytes(1048576, 2)},
  };
  ExtractorWindow window(make_archive(files, "", false), archive::kExtractorSize, prompts_);
  ASSERT_TRUE(window.Initialise());
  EXPECT_FALSE(window.HasBackground());
  EXPECT_EQ(window.windowTitle(), "Vaulder Archive");
  ASSERT_TRUE(window.OpenAndList());
  EXPECT_TRUE(prompts_.password_sizes.empty());
  ASSERT_EQ(window.Descriptions().count(), 3);
  EXPECT_EQ(window.Descriptions().item(1)->text(), "by Ann");
  ASSERT_EQ(window.Files().topLevelItemCount(), 4);
  // One byte below a megabyte rounds up to the same text as the full megabyte: (1048575 + 1023) >>
  // 10 is 1024.
  const char* const sizes[] = {"0 KB", "1 KB", "1024 KB", "1024 KB"};
  for (int row = 0; row < 4; ++row) EXPECT_EQ(file_item(window, row)->text(1), sizes[row]);

  // Extract without a selection does nothing.
  window.ExtractButton().click();
  EXPECT_TRUE(prompts_.proposals.empty());

  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(files[row].first);
    prompts_.waits.clear();
    const std::string target = out_.file("saved-" + files[row].first);
    prompts_.save_path = QString::fromStdString(target);
    // Makes the row current and selects it as well; Extract() asks for both.
    window.Files().setCurrentItem(file_item(window, row));
    // The click returns only when the extraction is over and its thread joined, so the file and
    // the notes can be checked at once.
    window.ExtractButton().click();
    EXPECT_EQ(prompts_.proposals.back(), QString::fromStdString(files[row].first));
    EXPECT_EQ(read_file(target), files[row].second);
    // Rows 0 to 2 are below 1048576 bytes and wait once for a second; row 3 has exactly that size
    // and does not wait.
    EXPECT_EQ(prompts_.waits, row < 3 ? std::vector<int>{1000} : std::vector<int>{});
    // It says how many files went where.
    const QFileInfo saved(QString::fromStdString(target));
    EXPECT_EQ(prompts_.notes.back(), "Vaulder Archive: 1 file was extracted to " +
                                         saved.absolutePath() + ":\n\n" + saved.fileName());
  }
  EXPECT_EQ(prompts_.notes.size(), 4u);
  EXPECT_TRUE(prompts_.errors.empty());
}

TEST_F(ExtractorWindowTest, TheBlocksLayoutAndAPasswordRetry) {
  const QString path = make_archive({{"a.txt", {'a', 'b'}}}, "right phrase", true);
  ExtractorWindow window(path, archive::kExtractorSize, prompts_);
  ASSERT_TRUE(window.Initialise());
  EXPECT_TRUE(window.HasBackground());
  // The window takes the size of the main picture, and the controls below stand at the first four
  // rectangles unchanged.
  EXPECT_EQ(window.size(), QSize(416, 445));
  EXPECT_EQ(window.windowTitle(), "program.archive");
  EXPECT_EQ(window.Descriptions().geometry(), QRect(67, 98, 324, 95));
  EXPECT_EQ(window.Files().geometry(), QRect(17, 257, 324, 90));
  EXPECT_EQ(window.ExtractButton().geometry(), QRect(45, 369, 66, 21));
  EXPECT_EQ(window.QuitButton().geometry(), QRect(126, 369, 66, 21));

  // The first phrase fails and the second opens the archive, so the loop in OpenAndList() runs
  // twice.
  prompts_.phrases = {"wrong", "right phrase"};
  ASSERT_TRUE(window.OpenAndList());
  ASSERT_EQ(prompts_.errors.size(), 1u);
  // The first "Error" is the box's title, which the scripted prompt puts before the text; the
  // second belongs to the reader's message.
  EXPECT_EQ(prompts_.errors[0], "Error: Error: incorrect password");
  ASSERT_EQ(prompts_.password_sizes.size(), 2u);
  // The password dialog has the size of the second picture, not of the main one.
  EXPECT_EQ(prompts_.password_sizes[0], QSize(322, 127));
  // The rectangle lies within 322 x 127 (48 + 195 = 243, 39 + 22 = 61), so fitting it to the
  // picture leaves it as it is.
  EXPECT_EQ(prompts_.edit_geometries[0], QRect(48, 39, 195, 22));
  // The edit shows asterisks only.
  EXPECT_EQ(prompts_.shown_texts[1], QString(12, QLatin1Char('*')));
  EXPECT_EQ(window.Files().topLevelItemCount(), 1);
}

// No phrases are scripted, so the first dialog is refused. It must not be asked again, and a
// refusal is not reported as an error.
TEST_F(ExtractorWindowTest, CancelInThePasswordDialogEndsTheProgram) {
  ExtractorWindow window(make_archive({{"a.txt", {'a'}}}, "p", false), archive::kExtractorSize,
                         prompts_);
  ASSERT_TRUE(window.Initialise());
  EXPECT_FALSE(window.OpenAndList());
  EXPECT_EQ(prompts_.password_sizes.size(), 1u);
  EXPECT_TRUE(prompts_.errors.empty());
}

TEST_F(ExtractorWindowTest, NoArchiveAfterTheProgramIsAnError) {
  write_file(out_.file("bare"), bytes(1000, 0));
  ExtractorWindow window(QString::fromStdString(out_.file("bare")), archive::kExtractorSize,
                         prompts_);
  EXPECT_FALSE(window.Initialise());
  // Exactly one message, the reader's own; Initialise() adds none when the header cannot be read.
  ASSERT_EQ(prompts_.errors.size(), 1u);
  EXPECT_EQ(prompts_.errors[0], "Error: Error: failed to read from file:\n");
}

TEST_F(ExtractorWindowTest, ProgressClosesWhenTheExtractionEndsBeforeOrAfterItShows) {
  const bytes small = {'s', 'm', 'a', 'l', 'l'};
  const bytes large = archive_testing::noise_bytes(3 << 20, 3);
  ExtractorWindow window(make_archive({{"small", small}, {"large", large}}, "", false),
                         archive::kExtractorSize, prompts_);
  ASSERT_TRUE(window.Initialise());
  ASSERT_TRUE(window.OpenAndList());

  // Before: the wait lasts until the thread's end has reached the dialog.
  prompts_.on_wait = [&window] {
    // qWait() runs the event loop, so the queued Finish() reaches the dialog while it is still
    // hidden. The loop gives up after about ten seconds (1000 x 10 ms), so an end that never comes
    // fails the check below instead of hanging.
    for (int i = 0; i < 1000 && !(window.CurrentProgress() && window.CurrentProgress()->Finished());
         ++i) {
      QTest::qWait(10);
    }
  };
  EXPECT_TRUE(window.ExtractWithProgress(0, QString::fromStdString(out_.file("small.out"))));
  ASSERT_EQ(prompts_.finished_before_show.size(), 1u);
  // Finish() has only set its flag by now; the return from ExtractWithProgress() shows that
  // showEvent() then closed the dialog.
  EXPECT_TRUE(prompts_.finished_before_show[0]);
  EXPECT_EQ(read_file(out_.file("small.out")), small);

  // After: no wait for three megabytes; the dialog shows, then the end closes it.
  prompts_.on_wait = nullptr;
  // 3 << 20 is 3145728 bytes, above the limit. Nothing runs the event loop before exec(), so the
  // queued end meets a visible dialog.
  EXPECT_TRUE(window.ExtractWithProgress(1, QString::fromStdString(out_.file("large.out"))));
  // Still the one wait of the small file.
  EXPECT_EQ(prompts_.waits.size(), 1u);
  EXPECT_EQ(read_file(out_.file("large.out")), large);
  EXPECT_EQ(window.CurrentProgress(), nullptr);
}

TEST(SizeTextTest, KilobytesRoundedUp) {
  EXPECT_EQ(SizeText(0), "0 KB");
  EXPECT_EQ(SizeText(1), "1 KB");
  EXPECT_EQ(SizeText(1024), "1 KB");
  EXPECT_EQ(SizeText(1025), "2 KB");
  // A size above 32 bits: 5368709120 / 1024 = 5242880. Cut to 32 bits it would come out as 1048576
  // KB.
  EXPECT_EQ(SizeText(uint64_t{5} << 30), "5242880 KB");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::extractor
