// Downloads of documents' version content and removal of the local copies. A download of
// several documents is a download iterator in the document list state: its ids still to
// fetch, in order, the first being fetched now. One download action is queued at a time; its
// result (finished or aborted) queues the next, so an iterator a session left unfinished is
// continued by the next. Follow-up actions given with a download ride on the current action
// and run once, after the last document.
//
// Works on the area's `CDocInterface` (its state, selectors and refreshes), the action queue
// and the engine port's objects role. GUI thread only.
#ifndef APP_DOCUMENTS_WORKFLOWS_DOC_DOWNLOADS_H
#define APP_DOCUMENTS_WORKFLOWS_DOC_DOWNLOADS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "app/core/fixed_filters.h"

class QWidget;

namespace vaulder_app {

struct Action;
class CDocInterface;
class DocumentActions;
class DocumentFilters;
class DocumentsCentral;
class ObjectsPort;

using ActionList = std::vector<std::unique_ptr<Action>>;

class DocDownloads {
 public:
  // None is owned; all outlive this object.
  DocDownloads(CDocInterface& docs, DocumentsCentral& central, DocumentFilters& filters,
               DocumentActions& actions, ObjectsPort& objects)
      : docs_(docs), central_(central), filters_(filters), actions_(actions), objects_(objects) {}

  // "&Download" of the target documents (never asks); "Download &All" of filter 109 (asks).
  bool OnDownload(QWidget* parent, const std::vector<uint64_t>& target);
  bool OnDownloadAll(QWidget* parent);
  // True when a download action was queued. `follow_ups` (may be null) move into the first
  // action queued.
  bool DownloadDocuments(QWidget* parent, const std::vector<uint64_t>& ids, bool ask,
                         bool foreground, ActionList* follow_ups);
  // Queues the download of the iterator's first document that still needs one, dropping the
  // ones before it (the current one at once when `aborted`); the iterator goes when its list
  // is empty. While the session is neither ready online nor ready offline the iterator is left
  // exactly as it is. `follow_ups` move into the action only when one is queued.
  bool DownloadNextDocument(uint64_t iterator_id, int32_t total, bool foreground,
                            ActionList* follow_ups, bool aborted);

  // "&Remove Local Copy" of the target documents.
  void RemoveLocalCopies(QWidget* parent, const std::vector<uint64_t>& ids);

  // The download action's results (the central interface's result dispatch).
  void ServerResponseDownloadAbort(Action& action);
  void ServerResponseDownloadDequeue(Action& action);

 private:
  void DownloadResult(Action& action, bool aborted);

  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentFilters& filters_;
  DocumentActions& actions_;
  ObjectsPort& objects_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_WORKFLOWS_DOC_DOWNLOADS_H
