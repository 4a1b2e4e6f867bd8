// A message target that posts to a QObject on the user-interface thread.
#ifndef GUI_COMPONENTS_QT_PLATFORM_OBJECT_MESSAGE_TARGET_H
#define GUI_COMPONENTS_QT_PLATFORM_OBJECT_MESSAGE_TARGET_H

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/message_target.h"

namespace vaulder_gui {

// The event a receiver gets for every accepted post; handle it in QObject::customEvent by
// its type. Destroying it (delivered or discarded) frees its place in the queue.
class PostedMessageEvent final : public QEvent {
 public:
  static QEvent::Type EventType();

  PostedMessageEvent(uint32_t message, uintptr_t wparam, intptr_t lparam,
                     std::shared_ptr<std::atomic<int>> pending);
  ~PostedMessageEvent() override;

  uint32_t message() const { return message_; }
  uintptr_t wparam() const { return wparam_; }
  intptr_t lparam() const { return lparam_; }

 private:
  uint32_t message_;
  uintptr_t wparam_;
  intptr_t lparam_;
  std::shared_ptr<std::atomic<int>> pending_;
};

// Any thread may Post. A post is refused (false) while `limit` posted messages are still
// undelivered, as a full Windows message queue refuses (10,000 by default), and after the
// receiver has been destroyed. The target must not outlive the receiver's thread's event
// loop users, but may outlive the receiver itself.
class ObjectMessageTarget final : public platform::MessageTarget {
 public:
  static constexpr int kDefaultLimit = 10000;

  explicit ObjectMessageTarget(QObject* receiver, int limit = kDefaultLimit);
  ~ObjectMessageTarget() override;
  ObjectMessageTarget(const ObjectMessageTarget&) = delete;
  ObjectMessageTarget& operator=(const ObjectMessageTarget&) = delete;

  [[nodiscard]] bool Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  // Posted messages not yet delivered.
  int Pending() const { return pending_->load(); }

 private:
  struct Receiver {
    std::mutex mutex;
    QObject* object;  // guarded by mutex; null once the receiver is destroyed
  };
  std::shared_ptr<Receiver> receiver_;
  std::shared_ptr<std::atomic<int>> pending_;
  int limit_;
  QMetaObject::Connection destroyed_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_QT_PLATFORM_OBJECT_MESSAGE_TARGET_H
