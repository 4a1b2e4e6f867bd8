// What the extractor's windows ask of a person or of time, behind one seam so that tests
// answer instead: message boxes, the save dialog, running a modal dialog, the short wait
// before a small file's progress dialog.
#ifndef ARCHIVE_EXTRACTOR_EXTRACTOR_PROMPTS_H
#define ARCHIVE_EXTRACTOR_EXTRACTOR_PROMPTS_H

#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace vaulder::extractor {

class ExtractorPrompts {
 public:
  virtual ~ExtractorPrompts() = default;
  // A message box with the error icon and an OK button.
  virtual void ShowError(QWidget* owner, const QString& title, const QString& text) = 0;
  // A message box with the information icon and an OK button.
  virtual void ShowInformation(QWidget* owner, const QString& title, const QString& text) = 0;
  // The save dialog with `proposal` (a bare file name); the chosen path, or none.
  virtual std::optional<QString> AskSavePath(QWidget* owner, const QString& proposal) = 0;
  // Runs `dialog` modally; its result code.
  virtual int RunDialog(QDialog& dialog) = 0;
  // Waits `milliseconds` under a busy cursor.
  virtual void Wait(int milliseconds) = 0;
};

// The real thing: QMessageBox, QFileDialog (confirming before a file is replaced),
// QDialog::exec and a sleep.
class WidgetPrompts final : public ExtractorPrompts {
 public:
  void ShowError(QWidget* owner, const QString& title, const QString& text) override;
  void ShowInformation(QWidget* owner, const QString& title, const QString& text) override;
  std::optional<QString> AskSavePath(QWidget* owner, const QString& proposal) override;
  int RunDialog(QDialog& dialog) override;
  void Wait(int milliseconds) override;
};

}  // namespace vaulder::extractor

#endif  // ARCHIVE_EXTRACTOR_EXTRACTOR_PROMPTS_H
