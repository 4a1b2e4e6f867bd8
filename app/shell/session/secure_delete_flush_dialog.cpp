/*
 * Shows how far a wipe has come and lets flags decide what a call may do. Progress that comes
 * before the window is up is only stored, and OnOpen puts it on the bar; later calls change the
 * bar and text directly. A run ends through reject with kSkip or through MarkFinished with
 * Accepted.
 */
#include "app/shell/session/secure_delete_flush_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

CSecureDeleteFlushDialog::CSecureDeleteFlushDialog(bool skip_allowed, QWidget* frame)
    : DelayedDialog(frame), skip_allowed_(skip_allowed) {
  setWindowTitle(QStringLiteral("Vaulder - Secure Delete"));
  auto* layout = new QVBoxLayout(this);
  text_ = new QLabel(QStringLiteral("Securely deleting temporary files..."), this);
  text_->setObjectName(QString::number(kText));
  text_->setMinimumWidth(340);
  layout->addWidget(text_);
  progress_bar_ = new QProgressBar(this);
  progress_bar_->setObjectName(QString::number(kProgress));
  progress_bar_->setTextVisible(false);
  layout->addWidget(progress_bar_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  skip_ = new QPushButton(QStringLiteral("Skip"), this);
  skip_->setObjectName(QString::number(kSkip));
  buttons->addWidget(skip_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(skip_, &QPushButton::clicked, this, [this] { reject(); });
}

void CSecureDeleteFlushDialog::OnOpen() {
  if (finished_) {
    // Nothing was skipped here although the result is kSkip; Finished() tells the two cases apart.
    done(kSkip);
    return;
  }
  progress_bar_->setRange(0, 1000);
  progress_bar_->setValue(progress_);
  if (!skip_allowed_) {
    skip_->setEnabled(false);
    skip_->hide();
  }
  window_up_ = true;
}

void CSecureDeleteFlushDialog::reject() {
  // Escape ends up here too, so hiding the button alone would not forbid the skip.
  if (!skip_allowed_) return;
  window_up_ = false;
  done(kSkip);
}

bool CSecureDeleteFlushDialog::UpdateProgress(int progress, int files_remaining) {
  progress_ = progress;
  if (!window_up_) return false;
  progress_bar_->setValue(progress);
  // 3 gives "3 files remaining...", 1 gives "1 file remaining...".
  const QString text = QStringLiteral("Securely deleting temporary files: %1 file%2 remaining...")
                           .arg(files_remaining)
                           .arg(files_remaining > 1 ? QStringLiteral("s") : QString());
  if (text_->text() != text) text_->setText(text);
  return true;
}

void CSecureDeleteFlushDialog::MarkFinished() {
  finished_ = true;
  if (window_up_) {
    window_up_ = false;
    done(QDialog::Accepted);
  }
}
