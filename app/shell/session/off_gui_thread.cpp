#include "app/shell/session/off_gui_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <atomic>
#include <system_error>
#include <thread>

#include "engine/base/fatal_error.h"

namespace vaulder_app {

void RunOffGuiThread(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  // The helper's last post wakes the wait below; a post still queued when the waker goes is
  // dropped with it.
  QObject waker;
  std::thread helper;
  try {
    helper = std::thread([&] {
      work();
      done.store(true);
      QMetaObject::invokeMethod(
          &waker, [] {}, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    VAULDER_FATAL("RunOffGuiThread");
  }
  // processEvents rather than a nested QEventLoop: a quit of the application ends every event
  // loop of the thread, and the work must still be waited for.
  while (!done.load()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::WaitForMoreEvents);
  }
  helper.join();
}

}  // namespace vaulder_app
