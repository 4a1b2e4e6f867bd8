// The password dialog and the progress dialog of the extractor.
#ifndef ARCHIVE_EXTRACTOR_EXTRACTOR_DIALOGS_H
#define ARCHIVE_EXTRACTOR_EXTRACTOR_DIALOGS_H

#include <QDialog>
#include <QImage>

#include "archive_extractor/masked_edit.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vaulder::extractor {

// "Please enter your password". With a background, the picture fills the dialog and the
// edit, OK and Cancel stand at `rectangles` (x, y, width, height each) over it. The keyboard
// is grabbed while the dialog is shown, so no other client of the display sees the keys.
class PasswordDialog : public QDialog {
 public:
  PasswordDialog(QWidget* parent, const QImage* background, const int32_t* rectangles);

  MaskedEdit& Edit() { return *edit_; }
  QPushButton& OkButton() { return *ok_; }
  QPushButton& CancelButton() { return *cancel_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  MaskedEdit* edit_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

// "Extracting File...": the file's name, a bar from 0 to 1000 (hidden until the first
// progress), Cancel. Finish() ends it from the extraction's queued call, whether the dialog
// already shows or not yet (the call waits in the event queue until the dialog's loop runs).
class ProgressDialog : public QDialog {
 public:
  explicit ProgressDialog(QWidget* parent);

 protected:
  void showEvent(QShowEvent* event) override;

 public:
  // The progress callback's values, on the GUI thread.
  void Progress(const QString& name, int show, double done);
  void Finish();

  bool Finished() const { return finished_; }
  QLabel& NameLabel() { return *name_; }
  QProgressBar& Bar() { return *bar_; }
  QPushButton& CancelButton() { return *cancel_; }

 private:
  QLabel* name_;
  bool finished_ = false;
  QProgressBar* bar_;
  QPushButton* cancel_;
};

// Centres `dialog` over `parent` (or the screen without one).
void CentreOver(QWidget* dialog, QWidget* parent);

}  // namespace vaulder::extractor

#endif  // ARCHIVE_EXTRACTOR_EXTRACTOR_DIALOGS_H
