#include "app/documents/list/doc_summary_reads.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <thread>

#include "app/core/engine_port.h"
#include "engine/records/object_info.h"

namespace vaulder_app {

namespace {

void ReadAll(ObjectsPort& objects, const std::vector<uint64_t>& ids, uint32_t parts,
             std::vector<std::unique_ptr<vaulder_object_info>>& out) {
  for (size_t i = 0; i < ids.size(); ++i) {
    auto info = std::make_unique<vaulder_object_info>();
    if (objects.get_object_info(ids[i], parts, *info)) out[i] = std::move(info);
  }
}

}  // namespace

std::vector<std::unique_ptr<vaulder_object_info>> ReadDocumentSummaries(
    ObjectsPort& objects, const std::vector<uint64_t>& ids, uint32_t parts) {
  std::vector<std::unique_ptr<vaulder_object_info>> out(ids.size());
  QCoreApplication* application = QCoreApplication::instance();
  if (ids.size() <= kSummariesReadInPlace || application == nullptr ||
      QThread::currentThread() != application->thread()) {
    ReadAll(objects, ids, parts, out);
    return out;
  }
  QEventLoop loop;
  // The loop is the quit's context: were it gone first, Qt would drop the queued call with it.
  // The application's exit ends the loop early; the worker is then waited for here.
  std::thread worker([&] {
    ReadAll(objects, ids, parts, out);
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  return out;
}

}  // namespace vaulder_app
