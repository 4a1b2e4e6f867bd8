// The summaries of many documents at once, for the list's fills (the first fill at login, a
// filter switch, "All Documents"). They are read and used on the GUI thread in slices: once a
// slice has taken its time, the event loop runs once before the next one, so the window
// repaints and answers the desktop throughout a fill of any size, while user input waits
// until the fill is done so that no command reaches a list half filled. (A worker thread
// reading ahead paid more for its hand-over than the reads cost.) What the event loop runs
// between slices (engine events refreshing rows, another fill, the end of the session) may
// overtake the fill: the caller decides after each turn whether its fill still stands.
#ifndef APP_DOCUMENTS_LIST_DOC_SUMMARY_READS_H
#define APP_DOCUMENTS_LIST_DOC_SUMMARY_READS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class vaulder_object_info;

namespace vaulder_app {

class ObjectsPort;

// How long a fill keeps the GUI thread before its event loop runs again: well under the
// 100 ms a window may take to answer, and long enough that the turns cost little.
inline constexpr std::chrono::milliseconds kFillSlice{25};

// A fill's slices on the calling thread.
class FillSlices {
 public:
  FillSlices();
  // Once the current slice has taken kFillSlice, runs the event loop once (user input held
  // back) and starts the next slice: true when it did. Off the GUI thread (or without an
  // application object) never.
  bool Turn();

 private:
  bool gui_thread_;
  std::chrono::steady_clock::time_point slice_start_;
  uint32_t since_clock_ = 0;
};

// Reads the summary of each id of `ids` with `parts`, in order, and hands it to `take` with its
// position (null where the read failed). After each turn of the event loop `still_wanted` says
// whether to go on; false stops the reads there and is returned.
bool ReadDocumentSummaries(
    ObjectsPort& objects, const std::vector<uint64_t>& ids, uint32_t parts,
    const std::function<void(size_t index, std::unique_ptr<vaulder_object_info> info)>& take,
    const std::function<bool()>& still_wanted);

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_LIST_DOC_SUMMARY_READS_H
