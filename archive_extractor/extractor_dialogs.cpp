/*
 * Builds the extractor's password and progress dialogs and centres them once their size is
 * settled. The password dialog ends as accepted or rejected and leaves the phrase in its edit for
 * the caller. The progress dialog is ended from outside by Finish(); finished_ carries an end that
 * comes too early over to showEvent().
 */
#include "archive_extractor/extractor_dialogs.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "archive_format/ui_data.h"

namespace vaulder::extractor {

// The dialog needs its final size first. A parent at left 100, 500 wide, puts a dialog 322 wide at
// 100 + 178 / 2 = 189; a wider dialog overhangs the parent.
void CentreOver(QWidget* dialog, QWidget* parent) {
  const QRect area = parent != nullptr ? parent->frameGeometry()
                                       : QGuiApplication::primaryScreen()->availableGeometry();
  const QSize size = dialog->frameGeometry().size();
  dialog->move(area.left() + (area.width() - size.width()) / 2,
               area.top() + (area.height() - size.height()) / 2);
}

PasswordDialog::PasswordDialog(QWidget* parent, const QImage* background, const int32_t* rectangles)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Please enter your password"));
  edit_ = new MaskedEdit(this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  if (background != nullptr) {
    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap::fromImage(*background));
    picture->setGeometry(0, 0, background->width(), background->height());
    // Created after the controls, the picture would otherwise cover them.
    picture->lower();
    setFixedSize(background->size());
    QWidget* controls[] = {edit_, ok_, cancel_};
    // The rectangles are the archive author's: each is cut to the picture.
    for (int i = 0; i < 3; ++i) {
      // Four values a rectangle, the first four rectangles being the main window's: OK (i = 1)
      // starts at value 20.
      const archive::ui_rectangle r = archive::fit_ui_rectangle(
          rectangles + 4 * (4 + i), background->width(), background->height());
      controls[i]->setGeometry(r.x, r.y, r.width, r.height);
    }
  } else {
    auto* label = new QLabel(QStringLiteral("Password:"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addLayout(buttons);
  }
  edit_->ClearPhrase();
  edit_->setFocus();
  adjustSize();
  CentreOver(this, parent);
}

void PasswordDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Here and not in the constructor, as Qt lets only a visible widget grab the keyboard.
  edit_->grabKeyboard();
}

// However the dialog ends it is hidden, so the grab does not outlast it.
void PasswordDialog::hideEvent(QHideEvent* event) {
  edit_->releaseKeyboard();
  QDialog::hideEvent(event);
}

ProgressDialog::ProgressDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Extracting File..."));
  name_ = new QLabel(this);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 1000);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->hide();
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(name_);
  layout->addWidget(bar_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  setMinimumWidth(360);
  adjustSize();
  CentreOver(this, parent);
}

void ProgressDialog::Progress(const QString& name, int show, double done) {
  if (name_->text() != name) name_->setText(name);
  bar_->setVisible(show != 0);
  // The fraction is cut, not rounded: 0.5 gives 500, 0.9996 gives 999.
  bar_->setValue(static_cast<int>(done * 1000));
}

// Before the dialog shows, done() would be lost, as exec() would still show it and wait; the flag
// alone is set then. A dialog already cancelled is hidden and keeps its result.
void ProgressDialog::Finish() {
  finished_ = true;
  if (isVisible()) done(QDialog::Accepted);
}

void ProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The extraction ended before the dialog appeared: it ends itself as soon as its loop runs.
  if (finished_) {
    // Queued because exec() shows the dialog before it starts its loop: a direct done() would find
    // no loop to end.
    QMetaObject::invokeMethod(
        this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
  }
}

}  // namespace vaulder::extractor
