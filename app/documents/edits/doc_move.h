// Moving documents and folders: a document's folder is part of its header, so a move is a
// modify-metadata request per document under its lock (doc_edit_lock.h). The Move command,
// a drop of documents on a folder, a folder renamed or dropped in the filter tree all end in
// `MoveDocuments`: it drops the documents that cannot move (with the reasons), offers to remove
// read-only copies from disk, locks, asks for the destination (`DocEditPages::RunMoveDialog`)
// and queues the changes; a name clash in the destination sends nothing. Jump to Folder shows
// the selected document in its folder. GUI thread only.
#ifndef APP_DOCUMENTS_EDITS_DOC_MOVE_H
#define APP_DOCUMENTS_EDITS_DOC_MOVE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vaulder_app {

class CDocInterface;
class DocCommandHost;
class DocEditPages;
class DocumentActions;
class DocumentFilters;
class DocumentList;
class DocumentsCentral;
class ObjectsPort;
class SessionPort;

class DocMove {
 public:
  // Removes the read-only copies of documents from disk; false when it did not.
  using ClearWorkFiles = std::function<bool(const std::vector<uint64_t>&)>;

  // None is owned; all outlive this object. `clear_work_files` must be given.
  DocMove(CDocInterface& docs, DocumentsCentral& central, DocumentFilters& filters,
          DocumentList& list, DocumentActions& actions, SessionPort& session, ObjectsPort& objects,
          DocCommandHost& host, DocEditPages& pages, ClearWorkFiles clear_work_files,
          QWidget* parent);

  // The command: the selected folder of the tree (with its sub-folders) or the selected rows.
  bool OnMove();
  // Every document of `source` and its sub-folders to `destination` (empty: the dialog starts
  // at the source). An empty source is a broken invariant.
  bool MoveFolderToFolder(const std::vector<std::string>& destination,
                          const std::vector<std::string>& source);
  // `lock_before` (may be null) is in step with `ids`; `destination` is the dialog's first
  // choice; `source` is set for a folder move only. True when anything was queued.
  bool MoveDocuments(const std::vector<uint64_t>& ids, const std::vector<bool>* lock_before,
                     const std::vector<std::string>& destination,
                     const std::vector<std::string>& source);
  void OnJumpToFolder();

 private:
  void Inform(const std::string& text);
  // The steps of MoveDocuments: what can move, and the moves queued after the dialog.
  bool SelectMovable(const std::vector<uint64_t>& given, const std::vector<bool>* given_lock_before,
                     std::vector<uint64_t>& ids, std::vector<bool>& lock_before);
  bool QueueMoves(const std::vector<uint64_t>& ids, const std::vector<bool>& lock_before,
                  const std::vector<std::string>& path, const std::vector<std::string>& source);
  // Queues the changes of one run (one action 12 in `group`); false after the clash message or
  // a failed unique id.
  enum class RunResult { kQueued, kNothing, kClash, kFailed };
  RunResult QueueRun(const std::vector<uint64_t>& ids, const std::vector<bool>* lock_before,
                     const std::vector<size_t>& positions,
                     const std::vector<std::vector<std::string>>& new_paths, int32_t group,
                     bool last);

  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentFilters& filters_;
  DocumentList& list_;
  DocumentActions& actions_;
  SessionPort& session_;
  ObjectsPort& objects_;
  DocCommandHost& host_;
  DocEditPages& pages_;
  ClearWorkFiles clear_work_files_;
  QWidget* parent_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_EDITS_DOC_MOVE_H
