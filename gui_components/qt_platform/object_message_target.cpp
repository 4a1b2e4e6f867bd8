#include "gui_components/qt_platform/object_message_target.h"

#include <QCoreApplication>

namespace vaulder_gui {

QEvent::Type PostedMessageEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

PostedMessageEvent::PostedMessageEvent(uint32_t message, uintptr_t wparam, intptr_t lparam,
                                       std::shared_ptr<std::atomic<int>> pending)
    : QEvent(EventType()),
      message_(message),
      wparam_(wparam),
      lparam_(lparam),
      pending_(std::move(pending)) {}

PostedMessageEvent::~PostedMessageEvent() { --*pending_; }

ObjectMessageTarget::ObjectMessageTarget(QObject* receiver, int limit)
    : receiver_(std::make_shared<Receiver>()),
      pending_(std::make_shared<std::atomic<int>>(0)),
      limit_(limit) {
  receiver_->object = receiver;
  // Direct connection: runs on the receiver's thread inside its destructor, so no post can
  // reach the object once it is going.
  std::weak_ptr<Receiver> weak = receiver_;
  destroyed_ = QObject::connect(
      receiver, &QObject::destroyed, receiver,
      [weak] {
        if (auto r = weak.lock()) {
          std::lock_guard<std::mutex> lock(r->mutex);
          r->object = nullptr;
        }
      },
      Qt::DirectConnection);
}

ObjectMessageTarget::~ObjectMessageTarget() { QObject::disconnect(destroyed_); }

bool ObjectMessageTarget::Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  std::lock_guard<std::mutex> lock(receiver_->mutex);
  if (receiver_->object == nullptr) return false;
  // Reserve the place first so that concurrent posters never pass the limit together.
  if (pending_->fetch_add(1) >= limit_) {
    --*pending_;
    return false;
  }
  QCoreApplication::postEvent(receiver_->object,
                              new PostedMessageEvent(message, wparam, lparam, pending_));
  return true;
}

}  // namespace vaulder_gui
