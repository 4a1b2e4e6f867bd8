/*
 * Checksums a list of files on a worker thread while a modal dialog shows the progress.
 * OnInitDialog starts the thread; Work takes the files in order and reports to the GUI thread by
 * posted events, which customEvent turns into label text or the end of the dialog. The result
 * lists belong to the worker until done has joined it and copies them into the caller's check, so
 * they need no lock.
 */
#include "app/documents/checksum_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/documents/doc_seams.h"
#include "engine/base/fatal_error.h"
#include "security_tools/checksum/file_checksum.h"

namespace vaulder_app {

namespace {

// The worker's posts: a file begins (its index), or the work has ended (-1).
const QEvent::Type kWorkerEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class WorkerEvent final : public QEvent {
 public:
  explicit WorkerEvent(int index) : QEvent(kWorkerEvent), index(index) {}
  const int index;
};

}  // namespace

CChecksumDialog::CChecksumDialog(QWidget* parent, DocumentsEngine* engine, WorkFileCheck& check,
                                 bool compare_mode)
    : vaulder_gui::VaulderDialog(parent),
      RegisteredDialog(this, true),
      engine_(engine),
      check_(check),
      compare_mode_(compare_mode) {
  const size_t n = check.ids.size();
  // Work indexes these lists with one counter, so unequal lengths would read past an end; stored
  // checksums are needed in compare mode only.
  if (check.file_names.size() != n || check.files.size() != n ||
      (compare_mode && check.checksums.size() != n)) {
    VAULDER_FATAL("CChecksumDialog::CChecksumDialog");
  }
  setWindowTitle(QStringLiteral("Vaulder - File Checksum"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  count_ = new QLabel(this);
  examining_ = new QLabel(this);
  examining_->setTextFormat(Qt::PlainText);
  examining_->setMinimumWidth(360);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, static_cast<int>(n));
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

void CChecksumDialog::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
  // Set before the thread exists; set afterwards, it could overwrite the false that a quick worker
  // has already stored.
  working_ = true;
  worker_ = std::thread([this] { Work(); });
}

void CChecksumDialog::Work() {
  bool succeeded = true;
  for (size_t i = 0; i < check_.ids.size(); ++i) {
    QCoreApplication::postEvent(this, new WorkerEvent(static_cast<int>(i)));
    if (stop_) {
      succeeded = false;
      break;
    }
    std::vector<uint32_t> values;
    // A copy, because file_checksum gets a pointer to the values; the stored ones stay as they
    // are.
    if (compare_mode_) values = *check_.checksums[i];
    bool changed = false;
    if (!vaulder::file_checksum(check_.files[i], &values, compare_mode_, nullptr, &stop_,
                                &changed)) {
      succeeded = false;
      break;
    }
    bool delta = false;
    if (compare_mode_ && changed && check_.want_delta) {
      bool small = false;
      if (engine_ == nullptr || !engine_->test_delta(check_.ids[i], check_.files[i], small)) {
        succeeded = false;
        break;
      }
      delta = small;
    }
    if (!compare_mode_) computed_.push_back(std::move(values));
    // Pushed only once the file is fully handled: after a stop during the third of five files the
    // list holds 2 entries, and the size test in done fails.
    changed_.push_back(changed);
    delta_.push_back(delta);
  }
  succeeded_ = succeeded;
  working_ = false;
  QCoreApplication::postEvent(this, new WorkerEvent(-1));
}

void CChecksumDialog::customEvent(QEvent* event) {
  if (event->type() != kWorkerEvent) return vaulder_gui::VaulderDialog::customEvent(event);
  const int index = static_cast<const WorkerEvent*>(event)->index;
  if (index < 0) {
    // After Cancel or a kill the dialog may already be hidden when this event arrives; a second
    // done would then replace its result.
    if (isVisible()) done(QDialog::Accepted);
    return;
  }
  const int total = static_cast<int>(check_.ids.size());
  count_->setText(QStringLiteral("File %1 of %2:").arg(index + 1).arg(total));
  examining_->setText(
      QStringLiteral("Examining %1...\n")
          .arg(QString::fromStdString(check_.file_names[static_cast<size_t>(index)])));
  // The bar counts finished files: while the last of 3 is examined, the label says File 3 of 3 and
  // the bar stands at 2.
  progress_->setValue(index);
}

void CChecksumDialog::StopWorker() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

void CChecksumDialog::reject() {
  cancelled_ = true;
  done(QDialog::Rejected);
}

void CChecksumDialog::done(int result) {
  // However the dialog ends, the worker has ended before it does: a kill at the end of the
  // session stops it at its next block.
  StopWorker();
  check_.killed = result == vaulder_gui::kPopupKilled;
  check_.cancelled = !check_.killed && cancelled_;
  // A Cancel that comes after the last file but before the end event still counts as cancelled,
  // whatever the worker stored.
  check_.succeeded =
      !check_.killed && !cancelled_ && succeeded_ && changed_.size() == check_.ids.size();
  check_.changed = changed_;
  check_.delta_candidates = delta_;
  vaulder_gui::VaulderDialog::done(result);
}

void ChecksumDialogChecker::Run(WorkFileCheck& check) {
  CChecksumDialog dialog(parent_, engine_, check, true);
  check.killed = dialog.RunModal() == vaulder_gui::kPopupKilled;
}

}  // namespace vaulder_app
