/*
 * Reads object summaries one by one on the calling thread, handing each over before the next is
 * read, and gives the slice timer a chance before each read to run the event loop, after which the
 * caller may stop.
 */
#include "app/documents/list/doc_summary_reads.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include "app/core/engine_port.h"
#include "engine/records/object_info.h"

namespace vaulder_app {

namespace {

// The clock is read every this many steps: a step costs microseconds, the clock a little.
constexpr uint32_t kStepsPerClockRead = 8;

}  // namespace

FillSlices::FillSlices() : slice_start_(std::chrono::steady_clock::now()) {
  const QCoreApplication* application = QCoreApplication::instance();
  gui_thread_ = application != nullptr && QThread::currentThread() == application->thread();
}

bool FillSlices::Turn() {
  // Off the GUI thread the count never moves; on it, every 8th call gets as far as the clock.
  if (!gui_thread_ || ++since_clock_ < kStepsPerClockRead) return false;
  since_clock_ = 0;
  if (std::chrono::steady_clock::now() - slice_start_ < kFillSlice) return false;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // Taken anew after the events, so their own time is not charged to the next slice.
  slice_start_ = std::chrono::steady_clock::now();
  return true;
}

bool ReadDocumentSummaries(
    ObjectsPort& objects, const std::vector<uint64_t>& ids, uint32_t parts,
    const std::function<void(size_t index, std::unique_ptr<vaulder_object_info> info)>& take,
    const std::function<bool()>& still_wanted) {
  FillSlices slices;
  for (size_t i = 0; i < ids.size(); ++i) {
    // ids is held by reference across the event loop, so what runs there must leave the vector
    // intact unless still_wanted then answers false.
    if (slices.Turn() && !still_wanted()) return false;
    auto info = std::make_unique<vaulder_object_info>();
    if (!objects.get_object_info(ids[i], parts, *info)) info.reset();
    take(i, std::move(info));
  }
  return true;
}

}  // namespace vaulder_app
