#include "app/shell/inter_office/inter_office_drag.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QRandomGenerator>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "app/shell/main_frame.h"
#include "engine/base/log.h"

namespace vaulder_app {

namespace {

std::string NewDragToken() {
  std::string token;
  for (int i = 0; i < 4; ++i) {
    token += QString::number(QRandomGenerator::system()->generate(), 16)
                 .rightJustified(8, QLatin1Char('0'))
                 .toStdString();
  }
  return token;
}

}  // namespace

Qt::DropAction QtDesktopDrag::Exec(QDrag* drag) {
  return drag->exec(Qt::CopyAction, Qt::CopyAction);
}

InterOfficeDrag::InterOfficeDrag(CMainFrame& frame, DesktopDrag& desktop, Send send)
    : frame_(frame), desktop_(desktop), send_(std::move(send)) {
  token_expiry_.setSingleShot(true);
  token_expiry_.setInterval(kDropTokenMs);
  connect(&token_expiry_, &QTimer::timeout, this, [this] { drag_token_.clear(); });
  // Before the frame's own routing of drops, which takes only files.
  qApp->installEventFilter(this);
}

InterOfficeDrag::~InterOfficeDrag() { qApp->removeEventFilter(this); }

void InterOfficeDrag::Start(QObject* source, Content content) {
  if (socket_path_.empty() || dragging_) return;
  drag_token_ = NewDragToken();
  content_ = std::move(content);
  drop_target_.clear();
  token_expiry_.stop();
  QByteArray data = QByteArray::fromStdString(socket_path_);
  data.append('\0');
  data.append(QByteArray::fromStdString(drag_token_));
  auto* mime = new QMimeData();
  mime->setData(QString::fromLatin1(kDropMimeType), data);
  // Not on the stack: the instance it is dropped on asks for the data after the release.
  auto* drag = new QDrag(source);
  drag->setMimeData(mime);
  dragging_ = true;
  static_cast<void>(desktop_.Exec(drag));
  dragging_ = false;
  // The instance it was dropped on asks once its drop has ended, which may be after this.
  if (!drop_target_.empty()) {
    QTimer::singleShot(0, this, [this] { SendToDropTarget(); });
  } else if (!drag_token_.empty()) {
    token_expiry_.start();
  }
}

int InterOfficeDrag::OnDropped(const std::vector<uint8_t>& data) {
  const auto zero = std::find(data.begin(), data.end(), uint8_t{0});
  if (zero == data.end() || drag_token_.empty()) return 0;
  const std::string token(data.begin(), zero);
  const std::string target(zero + 1, data.end());
  if (token != drag_token_ || !IsOtherInstanceSocket(socket_path_, target)) {
    vaulder::WriteLogLine(
        "InterOfficeDrag::OnDropped: a drop that is not this instance's was refused");
    return 0;
  }
  drag_token_.clear();
  token_expiry_.stop();
  drop_target_ = target;
  if (!dragging_) QTimer::singleShot(0, this, [this] { SendToDropTarget(); });
  return 1;
}

void InterOfficeDrag::SendToDropTarget() {
  const std::string target = std::exchange(drop_target_, std::string());
  if (!target.empty()) send_(target, content_);
}

bool InterOfficeDrag::ParseDrop(const QByteArray& data, std::string& source,
                                std::string& token) const {
  const qsizetype zero = data.indexOf('\0');
  if (zero <= 0 || zero + 1 >= data.size()) return false;
  source = data.left(zero).toStdString();
  token = data.mid(zero + 1).toStdString();
  // This instance's own drag, and a source that is not an instance's socket beside this one's,
  // are never asked.
  return IsOtherInstanceSocket(socket_path_, source);
}

bool InterOfficeDrag::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  // The desktop hands the drop to the widget under the cursor that takes drops (a list or a
  // text field inside the frame may), else to the frame: anywhere in the frame's window counts.
  const auto* widget = qobject_cast<const QWidget*>(watched);
  if (widget == nullptr || widget->window() != &frame_) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  const QString format = QString::fromLatin1(kDropMimeType);
  if (drop->mimeData() == nullptr || !drop->mimeData()->hasFormat(format)) return false;
  std::string source;
  std::string token;
  const QByteArray data = drop->mimeData()->data(format);
  const bool instance = ParseDrop(data, source, token);
  if (!instance || frame_.OnAcceptInterOfficeExportQuery() != 1) {
    if (type == QEvent::Drop) {
      vaulder::WriteLogLine(instance ? "InterOfficeDrag: a drop came while this instance took "
                                       "no export; it was refused"
                                     : "InterOfficeDrag: a drop that names no other instance "
                                       "was refused (" +
                                           std::to_string(data.size()) + " bytes)");
    }
    drop->ignore();
    return true;
  }
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  if (type == QEvent::Drop) {
    // The source sends as Export to Office does once it has the answer; the window goes on
    // meanwhile, whatever the source does.
    std::vector<uint8_t> request(token.begin(), token.end());
    request.push_back(0);
    request.insert(request.end(), socket_path_.begin(), socket_path_.end());
    requests_.SendDropped(source, std::move(request), [](bool sent) {
      if (!sent) {
        vaulder::WriteLogLine(
            "InterOfficeDrag: the instance the documents came from did not send them");
      }
    });
  }
  return true;
}

}  // namespace vaulder_app
