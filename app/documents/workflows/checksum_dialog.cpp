/*
 * Runs a file check on a worker thread behind a modal dialog. Opening the dialog starts the
 * worker, which walks the files in order and posts each index and its block progress to the GUI
 * thread, where the event handler updates the labels and bar. A final post of -1 closes the dialog
 * as accepted. Finishing, Cancel and a kill all pass through `done`, which joins the worker before
 * copying the results into the caller's check.
 */
#include "app/documents/workflows/checksum_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <system_error>

#include "app/core/engine_port.h"
#include "engine/base/fatal_error.h"
#include "engine/base/throttled_post.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "gui_components/utilities/wait_cursor.h"
#include "security_tools/checksum/file_checksum.h"

namespace vaulder_app {

namespace {

// File indexes are never negative, so -1 can mark the end in the same message; `customEvent` casts
// the word back to signed to tell them apart.
constexpr uintptr_t kEnded = static_cast<uintptr_t>(static_cast<intptr_t>(-1));

// The name shown for a file: its path after the last '/'.
QString FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "/r/work/a.txt" gives "a.txt" and a path without a slash is returned whole, but "/r/work/"
  // would leave an empty name and is fatal.
  if (slash != std::string::npos && slash + 1 == path.size()) {
    VAULDER_FATAL_TEXT("CChecksumDialog::OnDisplayItem", "display path ends in a separator");
  }
  return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

CChecksumDialog::CChecksumDialog(QWidget* parent, ObjectsPort* objects, WorkFileCheck& check,
                                 bool detect)
    : DelayedDialog(parent), objects_(objects), check_(check), detect_(detect) {
  const size_t n = check.ids.size();
  // The worker indexes these lists in parallel without further bounds checks. Stored checksums are
  // needed only in detect mode.
  if (check.file_names.size() != n || check.files.size() != n ||
      (detect && check.checksums.size() != n)) {
    VAULDER_FATAL("CChecksumDialog::CChecksumDialog");
  }
  // Sized before the worker starts, so it only assigns elements; files it never reaches stay
  // false.
  changed_.assign(n, false);
  delta_.assign(n, false);
  setWindowTitle(QStringLiteral("Vaulder - Detecting Changes"));
  auto* layout = new QVBoxLayout(this);
  count_ = new QLabel(this);
  count_->setObjectName(QString::number(kFileCountText));
  examining_ = new QLabel(this);
  examining_->setObjectName(QString::number(kFileNameText));
  examining_->setTextFormat(Qt::PlainText);
  examining_->setMinimumWidth(360);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QString::number(kProgressBar));
  progress_->setTextVisible(false);
  // A range of 0 to 0 would make Qt show a busy animation, hence 0 to 1 until the first block
  // count arrives.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(count_);
  layout->addWidget(examining_);
  layout->addWidget(progress_);
  layout->addWidget(buttons);
  connect(cancel_, &QPushButton::clicked, this, &CChecksumDialog::reject);
}

CChecksumDialog::~CChecksumDialog() { StopWorker(); }

int CChecksumDialog::RunModal() { return exec(); }

bool CChecksumDialog::GetChanged(size_t i) const {
  if (!detect_ || i >= changed_.size()) VAULDER_FATAL("CChecksumDialog::GetChanged");
  return changed_[i];
}

bool CChecksumDialog::GetDeltaCandidate(size_t i) const {
  if (!detect_ || !check_.want_delta || i >= delta_.size()) {
    VAULDER_FATAL("CChecksumDialog::GetDeltaCandidate");
  }
  return delta_[i];
}

void CChecksumDialog::OnOpen() {
  open_ = true;
  // A kill that came before the opening only set the mark, so the dialog ends here with no worker
  // started.
  if (RegisteredPopup::GetKilled()) {
    done(vaulder_gui::kPopupKilled);
    return;
  }
  target_ = std::make_unique<vaulder_gui::ObjectMessageTarget>(this);
  // Set before the thread starts; set afterwards, it could overwrite the false of a worker that
  // had already finished.
  working_ = true;
  try {
    worker_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    VAULDER_FATAL("CChecksumDialog::OnInitDialog");
  }
}

// Runs on the worker thread. The first failure ends the loop: if the third of four files can't be
// checksummed, entries 2 and 3 of both result lists stay false.
void CChecksumDialog::Work() {
  bool succeeded = true;
  for (size_t i = 0; i < check_.ids.size(); ++i) {
    if (stop_) {
      succeeded = false;
      break;
    }
    vaulder::ThrottledPostMessage(target_.get(), kItemMessage, i, 0);
    std::vector<uint32_t> values;
    // A copy, since `file_checksum` takes a mutable pointer and the stored values belong to the
    // caller.
    if (detect_) values = *check_.checksums[i];
    bool changed = false;
    if (!vaulder::file_checksum(check_.files[i], &values, detect_, target_.get(), &stop_,
                                &changed)) {
      succeeded = false;
      break;
    }
    if (!detect_) computed_.push_back(std::move(values));
    changed_[i] = changed;
    if (detect_ && changed && check_.want_delta) {
      bool small = false;
      // A null `objects_` counts as a failure, but only once a changed file needs the delta test.
      if (objects_ == nullptr || !objects_->test_delta(check_.ids[i], check_.files[i], small)) {
        succeeded = false;
        break;
      }
      delta_[i] = small;
    }
  }
  // Stored before the end is posted; the GUI thread reads it after the join, which makes the write
  // visible there.
  succeeded_ = succeeded;
  working_ = false;
  vaulder::ThrottledPostMessage(target_.get(), kItemMessage, kEnded, 0);
}

void CChecksumDialog::customEvent(QEvent* event) {
  if (event->type() != vaulder_gui::PostedMessageEvent::EventType()) {
    DelayedDialog::customEvent(event);
    return;
  }
  const auto* posted = static_cast<vaulder_gui::PostedMessageEvent*>(event);
  const auto word = static_cast<intptr_t>(posted->wparam());
  if (posted->message() == vaulder::kChecksumProgressMessage) {
    if (word != -1) {
      progress_->setRange(0, static_cast<int>(posted->lparam()));
      progress_->setValue(static_cast<int>(word));
    }
    return;
  }
  if (posted->message() != kItemMessage) return;
  if (word >= 0) {
    DisplayItem(static_cast<int>(word));
    return;
  }
  // The end message may still be queued after another ending has joined the thread. Handling it
  // then would call `done` again and replace that result with Accepted.
  if (!worker_.joinable()) return;  // the end after a Cancel or a kill
  StopWorker();
  done(QDialog::Accepted);
}

void CChecksumDialog::DisplayItem(int index) {
  count_->setText(QStringLiteral("File %1 of %2:").arg(index + 1).arg(check_.ids.size()));
  examining_->setText(QStringLiteral("Examining %1...\n")
                          .arg(FileNameOf(check_.file_names[static_cast<size_t>(index)])));
  progress_->setRange(0, 1);
  progress_->setValue(0);
}

void CChecksumDialog::StopWorker() {
  // The flag must be set before the join, or the GUI thread would wait for all remaining files.
  // Repeated calls do nothing more, as a joined thread is no longer joinable.
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

void CChecksumDialog::reject() {
  {
    const vaulder_gui::WaitCursor wait;
    StopWorker();
  }
  cancelled_ = true;
  // Cancel wins even if the worker had just finished successfully.
  succeeded_ = false;
  done(QDialog::Rejected);
}

void CChecksumDialog::Kill() {
  SetKilled();
  if (!open_) return;  // an unopened dialog ends at its opening
  {
    const vaulder_gui::WaitCursor wait;
    StopWorker();
  }
  succeeded_ = false;
  done(vaulder_gui::kPopupKilled);
}

void CChecksumDialog::done(int result) {
  // However the dialog ends, the worker has ended before it does.
  StopWorker();
  open_ = false;
  // The three outcomes exclude each other, with a kill taking precedence over a cancel. A worker
  // that failed by itself leaves all three false, although the dialog result is Accepted.
  check_.killed = result == vaulder_gui::kPopupKilled;
  check_.cancelled = !check_.killed && cancelled_;
  check_.succeeded = !check_.killed && !cancelled_ && succeeded_;
  check_.changed = changed_;
  check_.delta_candidates = delta_;
  DelayedDialog::done(result);
}

// The dialog is local, so its worker has been joined before the caller gets `check` back.
void ChecksumDialogChecker::Run(WorkFileCheck& check) {
  CChecksumDialog dialog(parent_, objects_, check, true);
  check.killed = dialog.RunModal() == vaulder_gui::kPopupKilled;
}

}  // namespace vaulder_app
