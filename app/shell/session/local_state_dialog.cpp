/*
 * Runs one engine store or read on a std::thread while the dialog's loop keeps the interface
 * responsive. OnOpen starts the thread; LocalStateThread writes the outcome into plain members and
 * then posts -1, and customEvent joins the thread on that message before it reads them. The join
 * is what makes these unlocked members readable, so interface code must not look at them earlier.
 * A skip takes another path: reject sets cancel_, joins and ends the dialog itself.
 */
#include "app/shell/session/local_state_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/base/fatal_error.h"
#include "engine/base/post_notification.h"
#include "engine/base/throttled_post.h"
#include "engine/serialization/serialized_object.h"
#include "engine/streams/input_stream.h"
#include "engine/streams/output_stream.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "gui_components/utilities/message_box.h"

namespace {

// A free function because the engine takes a bare function pointer, which cannot carry a this; the
// dialog is reached through target.
void PostProgress(int32_t code, platform::MessageTarget* target, int32_t parameter,
                  int32_t data_id) {
  vaulder::PostNotificationCallback(code, target, parameter, data_id);
}

}  // namespace

CLocalStateDialog::CLocalStateDialog(QWidget* parent) : DelayedDialog(parent) {
  auto* layout = new QVBoxLayout(this);
  text_ = new QLabel(this);
  layout->addWidget(text_);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QString::number(kProgress));
  progress_->setTextVisible(false);
  progress_->setMinimumWidth(320);
  layout->addWidget(progress_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  skip_ = new QPushButton(QStringLiteral("Skip"), this);
  skip_->setObjectName(QString::number(kIdCancel));
  buttons->addWidget(skip_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  // The button takes the same path as Esc, which QDialog also turns into reject(), so both pass
  // the same guards.
  connect(skip_, &QPushButton::clicked, this, [this] { reject(); });
  // SetDirection does not touch the texts, so a caller that stores has to pick the store template
  // itself.
  SetTemplate(kRestoreWorkFiles);
}

CLocalStateDialog::~CLocalStateDialog() {
  // A dialog destroyed without its loop having ended still waits for its worker.
  JoinWorker();
}

void CLocalStateDialog::SetTemplate(Template id) {
  if (id == kStoreWorkFiles) {
    setWindowTitle(QStringLiteral("Vaulder - Store Work Files"));
    text_->setText(QStringLiteral("Storing work file information..."));
  } else {
    setWindowTitle(QStringLiteral("Vaulder - Restore Work Files"));
    text_->setText(QStringLiteral("Restoring work file information..."));
  }
}

void CLocalStateDialog::SetStore(vaulder_serialized_object* state, bool side_stream,
                                 std::unique_ptr<ConstructorInputStream> source) {
  // Only the pointer is kept and the worker uses it later, so the state must stay alive until
  // exec() has returned. The worker moves source_ on to the engine, so one SetStore serves one
  // run.
  store_state_ = state;
  side_stream_ = side_stream;
  source_ = std::move(source);
}

void CLocalStateDialog::SetRetrieve(std::unique_ptr<vaulder_serialized_object>* state,
                                    std::unique_ptr<OutputStream> output) {
  retrieve_state_ = state;
  output_ = std::move(output);
}

void CLocalStateDialog::OnOpen() {
  if (!configured_ || engine_ == nullptr) {
    VAULDER_FATAL("CLocalStateDialog::OnInitDialog");
  }
  // The range matches the engine's thousandths, so a posted value needs no scaling: 250 fills a
  // quarter of the bar.
  progress_->setRange(0, 1000);
  progress_->setValue(0);
  if (!cancel_allowed_) {
    skip_->setEnabled(false);
    skip_->hide();
  }
  // Must exist before the thread starts, since the worker hands this pointer to the engine and
  // posts its end through it.
  window_ = std::make_unique<vaulder_gui::ObjectMessageTarget>(this);
  try {
    worker_ = std::thread([this] { LocalStateThread(); });
  } catch (const std::system_error&) {
    VAULDER_FATAL("CLocalStateDialog::OnInitDialog");
  }
}

void CLocalStateDialog::LocalStateThread() {
  bool null_key = false;
  // An unanswered question counts as no null key; only a definite yes is fatal.
  if (!engine_->current_user_has_null_key(null_key)) null_key = false;
  if (null_key) VAULDER_FATAL("local_state_thread");
  std::string error_text;
  bool result = false;
  if (direction_ == kStore) {
    bool fallback = false;
    result = engine_->set_local_persistent_state(kind_, store_state_, side_stream_,
                                                 std::move(source_), &cancel_, &PostProgress,
                                                 window_.get(), fallback, error_text);
    files_not_stored_ = fallback;
  } else {
    std::unique_ptr<vaulder_serialized_object> state;
    result = engine_->get_local_persistent_state(kind_, state, std::move(output_), &PostProgress,
                                                 window_.get(), error_text);
    // Assigned even when the read failed, so the caller's previous object is replaced by whatever
    // the engine left, null included.
    if (retrieve_state_ != nullptr) *retrieve_state_ = std::move(state);
  }
  result_ = result;
  error_text_ = std::move(error_text);
  // Has to come after the members above are set. The value -1 lies outside 0..1000, so customEvent
  // can tell it from progress.
  vaulder::ThrottledPostMessage(window_.get(), kProgressMessage,
                                static_cast<uintptr_t>(static_cast<intptr_t>(-1)), 0);
}

void CLocalStateDialog::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

void CLocalStateDialog::customEvent(QEvent* event) {
  if (event->type() != vaulder_gui::PostedMessageEvent::EventType()) {
    DelayedDialog::customEvent(event);
    return;
  }
  const auto* posted = static_cast<vaulder_gui::PostedMessageEvent*>(event);
  if (posted->message() != kProgressMessage) return;
  const int32_t parameter = static_cast<int32_t>(static_cast<intptr_t>(posted->wparam()));
  if (parameter != -1) {
    progress_->setValue(parameter);
    return;
  }
  if (!worker_.joinable()) return;  // the end after a skip
  JoinWorker();
  // The worker is joined by now, so a reject() during the message box's own loop returns early and
  // cannot end the dialog underneath it.
  if (!error_text_.empty()) {
    vaulder_gui::MessageBoxes().Show(this, QStringLiteral("Vaulder"),
                                     QString::fromStdString(error_text_), QMessageBox::Warning,
                                     QMessageBox::Ok);
  }
  done(kIdOk);
}

void CLocalStateDialog::reject() {
  if (direction_ != kStore || !cancel_allowed_ || !worker_.joinable()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Set before the join, which blocks this thread until the engine's store has seen the flag or
  // finished.
  cancel_ = 1;
  JoinWorker();
  QApplication::restoreOverrideCursor();
  done(kIdCancel);
}
