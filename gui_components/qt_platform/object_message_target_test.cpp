/*
 * Tests posting to a QObject: order and thread of delivery, the limit on pending posts, and the
 * receiver's destruction. Accepted posts wait in Qt's queue until sendPostedEvents delivers them
 * on the test's thread, so the pending count can be checked before and after.
 */
#include "gui_components/qt_platform/object_message_target.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>
#include <vector>

#include "engine/base/post_notification.h"

namespace vaulder_gui {
namespace {

class Recorder final : public QObject {
 public:
  struct Message {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
  };
  std::vector<Message> received;

 protected:
  void customEvent(QEvent* event) override {
    // The type check must come before the cast, as customEvent also receives other user-defined
    // events.
    if (event->type() != PostedMessageEvent::EventType()) return;
    auto* posted = static_cast<PostedMessageEvent*>(event);
    received.push_back({posted->message(), posted->wparam(), posted->lparam()});
  }
};

TEST(ObjectMessageTargetTest, EngineEventsArriveInOrderOnTheReceiversThread) {
  Recorder recorder;
  ObjectMessageTarget target(&recorder);
  std::thread worker([&] {
    vaulder::PostNotificationCallback(17, &target, 5, 9);
    vaulder::PostNotificationCallback(18, &target, 6, 10);
  });
  worker.join();
  EXPECT_EQ(target.Pending(), 2);
  QCoreApplication::sendPostedEvents(&recorder);
  ASSERT_EQ(recorder.received.size(), 2u);
  // The expected message is the event number plus 3025: 17 arrives as 3042 and 18 as 3043.
  EXPECT_EQ(recorder.received[0].message, 3042u);
  EXPECT_EQ(recorder.received[0].wparam, 5u);
  EXPECT_EQ(recorder.received[0].lparam, 9);
  EXPECT_EQ(recorder.received[1].message, 3043u);
  EXPECT_EQ(target.Pending(), 0);
}

TEST(ObjectMessageTargetTest, RefusesPastTenThousandPendingUntilTheQueueDrains) {
  Recorder recorder;
  ObjectMessageTarget target(&recorder);
  for (int i = 0; i < ObjectMessageTarget::kDefaultLimit; ++i) {
    ASSERT_TRUE(target.Post(1, 0, i));
  }
  // The count is already 10000, so this post raises it to 10001, is refused and takes its place
  // back.
  EXPECT_FALSE(target.Post(1, 0, -1));
  QCoreApplication::sendPostedEvents(&recorder);
  EXPECT_EQ(recorder.received.size(), 10000u);
  EXPECT_TRUE(target.Post(2, 0, 0));
  QCoreApplication::sendPostedEvents(&recorder);
}

TEST(ObjectMessageTargetTest, AGoneReceiverRefusesAndItsUndeliveredPostsAreReleased) {
  auto* recorder = new Recorder;
  ObjectMessageTarget target(recorder);
  ASSERT_TRUE(target.Post(1, 2, 3));
  delete recorder;
  // Qt discards a destroyed object's queued events, and the event's destructor lowers the count
  // from 1 to 0.
  EXPECT_EQ(target.Pending(), 0);
  EXPECT_FALSE(target.Post(1, 2, 3));
}

}  // namespace
}  // namespace vaulder_gui
