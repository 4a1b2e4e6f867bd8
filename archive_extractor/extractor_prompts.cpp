/*
 * Answers each prompt with Qt's own dialogs or a sleep, holding the caller until it is over.
 */
#include "archive_extractor/extractor_prompts.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

namespace vaulder::extractor {

void WidgetPrompts::ShowError(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox::critical(owner, title, text);
}

void WidgetPrompts::ShowInformation(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox::information(owner, title, text);
}

std::optional<QString> WidgetPrompts::AskSavePath(QWidget* owner, const QString& proposal) {
  const QString path = QFileDialog::getSaveFileName(owner, QString(), proposal);
  // Qt returns an empty path when the user cancels.
  if (path.isEmpty()) return std::nullopt;
  return path;
}

int WidgetPrompts::RunDialog(QDialog& dialog) { return dialog.exec(); }

// Sleeps on the calling thread, so calls queued to it run only afterwards. `milliseconds` must not
// be negative: the cast would make it huge.
void WidgetPrompts::Wait(int milliseconds) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QThread::msleep(static_cast<unsigned long>(milliseconds));
  QApplication::restoreOverrideCursor();
}

}  // namespace vaulder::extractor
