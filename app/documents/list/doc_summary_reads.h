// The summaries of many documents at once, for the list's fills (the first fill at login, a
// filter switch, "All Documents"). A frame's worth of rows is read in place. A larger batch is
// read on a worker thread while the GUI thread keeps running its event loop: the window
// repaints and answers the desktop, and user input waits until the batch is in, so that no
// command reaches a list half filled. What the event loop runs meanwhile (engine events
// refreshing rows, the end of the session) may overtake the fill: the caller checks its state
// again once the batch is in.
#ifndef APP_DOCUMENTS_LIST_DOC_SUMMARY_READS_H
#define APP_DOCUMENTS_LIST_DOC_SUMMARY_READS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class vaulder_object_info;

namespace vaulder_app {

class ObjectsPort;

// Up to this many summaries are read on the calling thread (about a frame at a list's pace).
inline constexpr size_t kSummariesReadInPlace = 256;

// One summary per id with `parts`, in the order of `ids`; null where the read failed.
std::vector<std::unique_ptr<vaulder_object_info>> ReadDocumentSummaries(
    ObjectsPort& objects, const std::vector<uint64_t>& ids, uint32_t parts);

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_LIST_DOC_SUMMARY_READS_H
