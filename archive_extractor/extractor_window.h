// The extractor's main window: reads the archive that follows the program in its own file,
// asks for the phrase when there is one, lists the descriptions and files over the
// archive's background picture (or in a plain layout without one) and extracts the chosen
// file on a thread of its own behind a progress dialog.
//
// The extraction thread touches no widget: its progress, its errors and its end reach the
// GUI thread as queued calls.
#ifndef ARCHIVE_EXTRACTOR_EXTRACTOR_WINDOW_H
#define ARCHIVE_EXTRACTOR_EXTRACTOR_WINDOW_H

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <memory>

#include "archive_extractor/extractor_dialogs.h"
#include "archive_extractor/extractor_prompts.h"
#include "archive_format/file_archive.h"
#include "archive_format/ui_data.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace vaulder::extractor {

class ExtractorWindow : public QDialog {
 public:
  // `archive_path`: the program's own file, from which the archive is read at `offset`.
  ExtractorWindow(const QString& archive_path, uint64_t offset, ExtractorPrompts& prompts);
  ~ExtractorWindow() override;

  // Reads the header and the user-interface block and lays the window out; false after an
  // error has been shown (the program then ends with 1).
  [[nodiscard]] bool Initialise();
  // Opens the archive (asking for the phrase until it is right or refused) and lists it;
  // false when the program is to end with 1.
  [[nodiscard]] bool OpenAndList();
  // Extracts the selected file to a place the user picks; nothing without a selection.
  void Extract();
  // Extracts entry `index` to `path` behind the progress dialog; the thread's result.
  bool ExtractWithProgress(std::size_t index, const QString& path);

  QListWidget& Descriptions() { return *descriptions_; }
  QTreeWidget& Files() { return *files_; }
  QPushButton& ExtractButton() { return *extract_; }
  QPushButton& QuitButton() { return *quit_; }
  bool HasBackground() const { return !main_picture_.isNull(); }
  // The progress dialog of the running extraction, none between extractions.
  ProgressDialog* CurrentProgress() { return progress_; }

 private:
  void ShowArchiveError(const QString& text);
  void ReportError(int kind, const std::string& text);
  bool ReadUserInterface(const archive::secure_bytes& block);
  bool ListContents();

  QString archive_path_;
  uint64_t offset_;
  ExtractorPrompts& prompts_;
  std::unique_ptr<archive::file_archive> reader_;
  archive::archive_header_info header_;
  int32_t rectangles_[archive::kUiRectangleValues] = {};
  QImage main_picture_;
  QImage second_picture_;
  QPointer<ProgressDialog> progress_;

  QLabel* description_label_;
  QLabel* files_label_;
  QListWidget* descriptions_;
  QTreeWidget* files_;
  QPushButton* extract_;
  QPushButton* quit_;
};

// The list's size text: the size in KB rounded up.
QString SizeText(uint64_t size);

}  // namespace vaulder::extractor

#endif  // ARCHIVE_EXTRACTOR_EXTRACTOR_WINDOW_H
