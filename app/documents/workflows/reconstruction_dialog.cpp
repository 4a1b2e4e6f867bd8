/*
 * Runs a list of version rebuilds on one worker thread and shows their progress in a modal dialog.
 * OnOpen starts Work, which goes through the list in order and reports by posted messages;
 * customEvent turns these into label and bar updates on the GUI thread. The run ends either with
 * the worker's final message or through OnCancel, and both join the thread before closing the
 * dialog. That join is what makes the per-file results readable, so no path may close the dialog
 * without it.
 */
#include "app/documents/workflows/reconstruction_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <system_error>

#include "app/core/engine_port.h"
#include "engine/base/fatal_error.h"
#include "engine/base/post_notification.h"
#include "engine/base/throttled_post.h"
#include "engine/streams/checksum_output_stream.h"
#include "engine/streams/file_output_stream.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

void PostProgress(int32_t code, platform::MessageTarget* target, int32_t parameter,
                  int32_t data_id) {
  vaulder::PostNotificationCallback(code, target, parameter, data_id);
}

// "/a/b.txt" gives "b.txt", and a name without a slash is shown as it is. A trailing slash would
// leave nothing to show and is treated as a broken invariant.
QString NameAfterLastSlash(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash + 1 == path.size()) {
    VAULDER_FATAL_TEXT("CReconstructionDialog::OnItemStart", "display name ends in a separator");
  }
  return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

// `list` is kept by reference, not copied, so the caller must keep it alive and unchanged until
// the dialog is destroyed; the worker reads it throughout the run.
CReconstructionDialog::CReconstructionDialog(QWidget* parent, ObjectsPort& objects,
                                             vaulder::SecureDeleteQueue& queue,
                                             const VersionWriteList& list, bool want_checksums)
    : DelayedDialog(parent),
      objects_(objects),
      queue_(queue),
      list_(list),
      want_checksums_(want_checksums) {
  const size_t n = list.object_ids.size();
  if (list.version_ids.size() != n || list.files.size() != n ||
      (!list.display_names.empty() && list.display_names.size() != n)) {
    VAULDER_FATAL("CReconstructionDialog::CReconstructionDialog");
  }
  // Both result lists get their full size before the worker exists. It then only fills elements in
  // place and never moves storage that a sink may be using.
  content_missing_.assign(n, false);
  if (want_checksums_) checksums_.resize(n);
  setWindowTitle(QStringLiteral("Vaulder - Building Version"));
  auto* layout = new QVBoxLayout(this);
  building_ = new QLabel(this);
  building_->setObjectName(QString::number(kBuildingText));
  // Document names are shown literally; without this Qt could take a name that looks like markup
  // for rich text.
  building_->setTextFormat(Qt::PlainText);
  building_->setMinimumWidth(360);
  file_count_ = new QLabel(this);
  file_count_->setObjectName(QString::number(kFileCountText));
  reconstructing_ = new QLabel(this);
  reconstructing_->setObjectName(QString::number(kReconstructingText));
  chain_bar_ = new QProgressBar(this);
  chain_bar_->setObjectName(QString::number(kChainBar));
  chain_bar_->setTextVisible(false);
  file_bar_ = new QProgressBar(this);
  file_bar_->setObjectName(QString::number(kFileBar));
  file_bar_->setTextVisible(false);
  layout->addWidget(file_count_);
  layout->addWidget(building_);
  layout->addWidget(reconstructing_);
  layout->addWidget(chain_bar_);
  layout->addWidget(file_bar_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_button_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_button_->setObjectName(QString::number(kIdCancel));
  buttons->addWidget(cancel_button_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(cancel_button_, &QPushButton::clicked, this, [this] { OnCancel(); });
}

// Destroying a std::thread that is still joinable ends the program, and the worker uses members of
// this object, so the join has to come before they are torn down.
CReconstructionDialog::~CReconstructionDialog() {
  // A dialog destroyed without its loop having ended still stops and waits for its worker.
  cancel_ = 1;
  JoinWorker();
}

bool CReconstructionDialog::AnyContentMissing() const {
  for (const bool missing : content_missing_) {
    if (missing) return true;
  }
  return false;
}

const std::vector<uint32_t>& CReconstructionDialog::GetChecksum(size_t i) const {
  if (!want_checksums_ || i >= checksums_.size()) {
    VAULDER_FATAL("CReconstructionDialog::GetChecksum");
  }
  return checksums_[i];
}

void CReconstructionDialog::OnOpen() {
  // A dialog closed by the registry before it opened ends as cancelled without ever starting a
  // worker.
  if (RegisteredPopup::GetKilled()) {
    OnCancel();
    return;
  }
  // The target must exist before the thread starts, because the worker posts to it from its first
  // file on.
  target_ = std::make_unique<vaulder_gui::ObjectMessageTarget>(this);
  try {
    worker_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    VAULDER_FATAL("CReconstructionDialog::OnInitDialog");
  }
}

void CReconstructionDialog::Work() {
  // Starts as true so that an empty list counts as a success; each file then overwrites it with
  // its own result.
  success_ = true;
  for (size_t i = 0; i < list_.object_ids.size(); ++i) {
    // Catches a cancel that falls between two files, so that no sink is opened for the next one.
    if (cancel_ != 0) {
      success_ = false;
      break;
    }
    vaulder::ThrottledPostMessage(target_.get(), kFileMessage, static_cast<uintptr_t>(i), 0);
    std::vector<std::unique_ptr<OutputStream>> sinks;
    sinks.push_back(std::make_unique<FileOutputStream>(list_.container, list_.files[i],
                                                       list_.secure_folder, queue_));
    if (want_checksums_) {
      sinks.push_back(std::make_unique<ChecksumOutputStream>(checksums_[i]));
    }
    bool missing = false;
    // The sinks are the engine's from here: it ends or abandons them before it answers.
    const bool built = objects_.reconstruct_version(list_.object_ids[i], list_.version_ids[i],
                                                    false, std::move(sinks), &PostProgress,
                                                    target_.get(), &cancel_, missing);
    content_missing_[i] = missing;
    success_ = built;
    // Stopping at the first failure keeps `written_` equal to the length of the finished front
    // part of the list: if the second of three files fails, it is 1 and stands for the first file
    // alone. Cleaning up by count depends on this order.
    if (!built) break;
    ++written_;
  }
  done_ = true;
  vaulder::ThrottledPostMessage(target_.get(), kFileMessage,
                                static_cast<uintptr_t>(static_cast<intptr_t>(-1)), 0);
}

void CReconstructionDialog::customEvent(QEvent* event) {
  if (event->type() != vaulder_gui::PostedMessageEvent::EventType()) {
    DelayedDialog::customEvent(event);
    return;
  }
  const auto* posted = static_cast<vaulder_gui::PostedMessageEvent*>(event);
  // The index travels as an unsigned word; going back through the signed type of the same width
  // restores the worker's -1 end mark.
  const auto word = static_cast<int32_t>(static_cast<intptr_t>(posted->wparam()));
  if (posted->message() == kProgressMessage) {
    if (word != -1) Progress(word, static_cast<int32_t>(posted->lparam()));
    return;
  }
  if (posted->message() != kFileMessage) return;
  if (word >= 0) {
    StartItem(word);
    return;
  }
  // OnCancel has already joined the worker and closed the dialog by then, so a late end message
  // must not close it a second time with kIdOk.
  if (!worker_.joinable()) return;  // the end after a Cancel
  JoinWorker();
  done(kIdOk);
}

// Primes the shown step and length with the values it has just written, so that a first progress
// message for the same step does not set the label again. For version 4 the line starts as
// "Reconstructing version 1 of 4...".
void CReconstructionDialog::StartItem(int index) {
  const auto i = static_cast<size_t>(index);
  const std::string& name = list_.display_names.empty() ? list_.files[i] : list_.display_names[i];
  building_->setText(QStringLiteral("Building version %1 of %2...\n")
                         .arg(list_.version_ids[i])
                         .arg(NameAfterLastSlash(name)));
  file_count_->setText(
      QStringLiteral("File %1 of %2:").arg(index + 1).arg(list_.object_ids.size()));
  reconstructing_->setText(
      QStringLiteral("Reconstructing version %1 of %2...").arg(1).arg(list_.version_ids[i]));
  shown_step_ = 1;
  shown_length_ = static_cast<int32_t>(list_.version_ids[i]);
  chain_bar_->setRange(0, 1);
  chain_bar_->setValue(0);
  file_bar_->setRange(0, 1000);
  file_bar_->setValue(0);
}

void CReconstructionDialog::Progress(int32_t word, int32_t thousandths) {
  // One word carries both numbers, the step in the low 16 bits and the chain length in the high
  // 16: 0x00050002 is step 2 of 5. The mask after the shift removes the sign bits that a negative
  // word would drag in.
  const int32_t step = word & 0xFFFF;
  const int32_t length = (word >> 16) & 0xFFFF;
  if (step != shown_step_ || length != shown_length_) {
    reconstructing_->setText(
        QStringLiteral("Reconstructing version %1 of %2...").arg(step).arg(length));
    shown_step_ = step;
    shown_length_ = length;
  }
  chain_bar_->setRange(0, length);
  chain_bar_->setValue(step);
  file_bar_->setValue(thousandths);
}

// May be called repeatedly: once joined, or if never started, the thread is not joinable and
// nothing happens.
void CReconstructionDialog::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

void CReconstructionDialog::OnCancel() {
  {
    vaulder_gui::WaitCursor wait;
    // The flag has to be set before the join, otherwise the GUI thread would wait for the whole
    // list to be written.
    cancel_ = 1;
    JoinWorker();
  }
  // Set after the join, since the worker may have finished its last file and stored true while the
  // cancel was on its way.
  success_ = false;
  done(kIdCancel);
}

// Qt calls this for the Escape key and the window's close button; the base version would close the
// dialog with the worker still running.
void CReconstructionDialog::reject() { OnCancel(); }

void CReconstructionDialog::Kill() {
  // Marked first, so that a dialog which has not opened yet finds the mark in OnOpen. The joinable
  // test below covers the delay during which the worker runs while the dialog is still hidden.
  SetKilled();
  if (!isHidden() || worker_.joinable()) OnCancel();
}

}  // namespace vaulder_app
