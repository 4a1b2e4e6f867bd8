/*
 * Runs downloads of several documents as a chain with one queued action at a time, and removes
 * local copies on request. DownloadDocuments stores the ids that need fetching as an iterator in
 * the document state, and DownloadNextDocument queues an action for the first of them. When that
 * action finishes or aborts, DownloadResult calls DownloadNextDocument again with the batch values
 * the action carries. The id being fetched stays at the front of the list until then, so the list
 * itself records how far the batch has come.
 */
#include "app/documents/workflows/doc_downloads.h"

#include <string>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/records/document.h"
#include "engine/base/fatal_error.h"
#include "engine/records/object_info.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

// Any answer other than Yes counts as a refusal, including closing the box.
bool AskDownloadQuestion(QWidget* parent, const QString& text) {
  return vaulder_gui::MessageBoxes().Show(parent, QStringLiteral("Vaulder"), text,
                                          QMessageBox::Question,
                                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// The name serves just the progress and completion texts, so a header of another type gives an
// empty name and does not stop the download.
std::string DocumentName(vaulder_object_info& info) {
  const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
  return header != nullptr ? header->GetLeadingString() : std::string();
}

std::vector<uint64_t> Unsigned(const std::vector<int64_t>& ids) { return {ids.begin(), ids.end()}; }

}  // namespace

bool DocDownloads::OnDownload(QWidget* parent, const std::vector<uint64_t>& target) {
  return DownloadDocuments(parent, target, false, false, nullptr);
}

bool DocDownloads::OnDownloadAll(QWidget* parent) {
  // The filter's ids are candidates; DownloadDocuments narrows them again before it asks, so the
  // number in the question can be smaller.
  std::vector<int64_t> ids;
  filters_.GetObjIDsInFilter(kFilterDownloadDocuments, ids, false);
  if (ids.empty()) return false;
  return DownloadDocuments(parent, Unsigned(ids), true, false, nullptr);
}

bool DocDownloads::DownloadDocuments(QWidget* parent, const std::vector<uint64_t>& ids, bool ask,
                                     bool foreground, ActionList* follow_ups) {
  vaulder_gui::WaitCursor wait;
  std::vector<uint64_t> needed;
  docs_.SelectDownloadDocuments(ids, needed, true, false);
  if (needed.empty()) return false;
  if (ask) {
    const bool several = needed.size() > 1;
    // Fills both plural places: "the contents of 3 documents" or "the content of 1 document".
    const QString s = several ? QStringLiteral("s") : QString();
    const QString text =
        QStringLiteral(
            "If you choose to continue, the content%1 of %2 document%3 will be downloaded.\n\nDo "
            "you wish to continue?")
            .arg(s)
            .arg(needed.size())
            .arg(s);
    if (!AskDownloadQuestion(parent, text)) return false;
  }
  // The count is fixed here as the batch total and does not shrink as ids are dropped, which keeps
  // the "x of y" texts steady.
  const uint64_t iterator = docs_.GetStateObject().AddDownloadIteratorInfo(needed);
  // False means nothing was queued: the iterator has run out and is gone, it still waits for a
  // usable session, or the queue refused the action.
  if (!DownloadNextDocument(iterator, static_cast<int32_t>(needed.size()), foreground, follow_ups,
                            false)) {
    return false;
  }
  actions_.PostPumpActions();
  return true;
}

bool DocDownloads::DownloadNextDocument(uint64_t iterator_id, int32_t total, bool foreground,
                                        ActionList* follow_ups, bool aborted) {
  if (iterator_id == 0) return false;
  CDocState& state = docs_.GetStateObject();
  // A reference to the state's own list, so erasing below changes the stored iterator. It must not
  // be used after RemoveDownloadIteratorInfo.
  std::vector<uint64_t>& remaining = state.GetDownloadIteratorInfo(iterator_id);
  // A list is removed as soon as its last id is dropped, so an empty one here means the state is
  // broken.
  if (remaining.empty()) VAULDER_FATAL("CDocInterface::DownloadNextDocument");
  // A loop over the skipped documents, so that a long iterator cannot exhaust the stack.
  bool skip = aborted;
  for (;;) {
    if (!skip) {
      // The id is read but not erased. After a finished download the same id is tested again, no
      // longer needs fetching and is dropped below; after an abort the test is skipped, as it
      // could queue the same document again.
      const uint64_t id = remaining.front();
      vaulder_object_info info;
      if (docs_.GetObjectInfo(info, id,
                              vaulder_object_info::kHeader | vaulder_object_info::kVersionSummary,
                              false) &&
          docs_.CanDownloadDocument(info, true)) {
        const std::string name = DocumentName(info);
        // With a total of 3, three ids left give position 1 and one id left gives 3. Skipped
        // documents still count, so the numbers can jump from 1 to 3.
        const auto position = total - static_cast<int32_t>(remaining.size()) + 1;
        auto action = std::make_unique<Action>();
        action->InitDownloadVersions(0, kDocumentObjectType, id, false);
        action->download_batch_id = iterator_id;
        // Carries the batch total, despite the field's name; DownloadResult passes it back as
        // `total`.
        action->download_batch_position = total;
        action->last_of_batch = remaining.size() == 1;
        action->foreground = foreground;
        if (follow_ups != nullptr) {
          // The action takes ownership, and the source list is cleared so that the finished action
          // cannot run the same follow-ups as well.
          action->follow_ups = std::move(*follow_ups);
          follow_ups->clear();
        }
        action->progress_text = "Beginning document download (" + std::to_string(position) +
                                " of " + std::to_string(total) + "): " + name + "...";
        action->completion_text = "Download complete: " + name;
        return actions_.EnqueueAction(std::move(action), true);
      }
    }
    // An abort concerns just the first id; those after it are tested normally.
    skip = false;
    // Without a usable session the iterator waits, unchanged, for the next one.
    if (!docs_.IsSessionUsable()) return false;
    remaining.erase(remaining.begin());
    if (remaining.empty()) {
      // Invalidates `remaining`, so the method returns at once.
      state.RemoveDownloadIteratorInfo(iterator_id);
      return false;
    }
  }
}

void DocDownloads::RemoveLocalCopies(QWidget* parent, const std::vector<uint64_t>& ids) {
  // A busy frame ends the call silently, before a question is asked.
  if (actions_.IsFrameBusy()) return;
  vaulder_gui::WaitCursor wait;
  std::vector<uint64_t> chosen;
  // Reduces the target to documents whose local copy can be removed; the question and the loop use
  // this list and not the one passed in.
  docs_.SelectRemoveLocalCopyDocuments(ids, chosen, true, false);
  if (chosen.empty()) return;
  const QString text =
      chosen.size() == 1
          ? QStringLiteral("Are you sure want to remove the local copy of this document?")
          : QStringLiteral("Are you sure want to remove the local copies of these %1 documents?")
                .arg(chosen.size());
  if (!AskDownloadQuestion(parent, text)) return;
  for (const uint64_t id : chosen) {
    // Not checked: a document whose content is already gone is what was asked for.
    static_cast<void>(objects_.desynchronize_object_versions(id));
  }
  // One refresh after the loop covers the whole selection.
  docs_.RefreshDocuments(chosen, false);
  central_.SetStatusMessage("Local copy removal complete");
}

void DocDownloads::ServerResponseDownloadAbort(Action& action) {
  // An abort must name exactly one document, while a finished download needs at least one; in both
  // cases DownloadResult reads the first.
  if (action.object_ids.size() != 1) VAULDER_FATAL("CDocInterface::ServerResponseDownloadAbort");
  DownloadResult(action, true);
}

void DocDownloads::ServerResponseDownloadDequeue(Action& action) {
  if (action.object_ids.empty()) VAULDER_FATAL("CDocInterface::ServerResponseDownloadDequeue");
  DownloadResult(action, false);
}

void DocDownloads::DownloadResult(Action& action, bool aborted) {
  // The refresh runs after an abort too, and before the next document is chosen.
  docs_.RefreshDocument(action.object_ids.front(), false);
  // Queued next: the follow-ups moved on to that action; else they stay with this one and
  // the central interface queues them when it completes.
  static_cast<void>(DownloadNextDocument(action.download_batch_id, action.download_batch_position,
                                         action.foreground, &action.follow_ups, aborted));
}

}  // namespace vaulder_app
