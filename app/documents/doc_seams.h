// What the documents area reaches beyond itself. The area may not include the shell, so it
// names here the little it needs: the central interface and the frame (`DocumentsCentral`),
// the filter tree's membership registry (`DocumentFilters`), the document list's rows
// (`DocumentList`, which the list view implements). The engine is not among them: each part of
// the area takes the engine port's roles it uses (`SessionPort`, `ObjectsPort`,
// `UsersKeysPort`) through its constructor. The shell implements the first two over its
// central interface and filter tree; tests stand in doubles (app/testing). GUI thread only,
// except where a method says otherwise.
#ifndef APP_DOCUMENTS_DOC_SEAMS_H
#define APP_DOCUMENTS_DOC_SEAMS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDocState;
class COfficeOptions;
class COptions;
class ConstructorInputStream;

namespace vaulder_app {

// The frame's connection states as the documents area reads them.
enum DocConnectionState : int32_t {
  kDocDisconnected = 0,
  kDocOnline = 1,
  kDocOffline = 2,
  kDocConnecting = 3,
};

// How a stored state was read back.
enum class StateRetrieval { kRead, kFailed, kKilled };

// How the store of the state with the work files at the end of a connection ended.
struct WorkFileStore {
  bool completed = false;     // the dialog ran to its end and the engine stored the state
  bool files_stored = false;  // the work files went into the stored state
  bool skipped = false;       // the user pressed Skip
};

// The central interface and the frame as the documents area sees them.
class DocumentsCentral {
 public:
  virtual ~DocumentsCentral() = default;
  // The central interface's end-of-connection mark (set by the store-all-states work).
  virtual bool IsClosing() = 0;
  virtual DocConnectionState GetConnectionState() = 0;
  // A request or a connect is outstanding.
  virtual bool IsWaitingForServer() = 0;
  // The central interface's session has started (its start has completed).
  virtual bool IsStarted() = 0;
  virtual std::string GetUserName() = 0;
  virtual std::string GetOfficeName() = 0;
  // The session folders, each ending in '/'; the temporary folder is made when missing.
  virtual std::string GetUserRootFolder() = 0;
  virtual std::string GetTempFolder() = 0;
  virtual std::string GetWorkingFolder() = 0;
  virtual std::string GetCopyFolder() = 0;
  // The options in force; none between sessions.
  virtual const COptions* GetUserOptions() = 0;
  virtual const COfficeOptions* GetOfficeOptions() = 0;
  // Reads the stored document state back through the local state dialog ("Vaulder - Restore
  // Work Files", no Skip), writing the stored work files back under the user root folder.
  virtual StateRetrieval RetrieveDocumentState(std::unique_ptr<CDocState>& out) = 0;
  // Stores the state with the work files `files` reads (local persistent state kind 1, the
  // files in its side stream) through "Vaulder - Store Work Files", with Skip when the office
  // allows it. Unless served, nothing is stored.
  virtual WorkFileStore StoreDocumentState(CDocState& state,
                                           std::unique_ptr<ConstructorInputStream> files);
  virtual void SecureDeleteFiles(const std::vector<std::string>& files) = 0;
  // Shows another area (type 1 documents) with that filter.
  virtual void SetActiveType(int32_t type, uint32_t filter_id) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  // The status bar and the log pane.
  virtual void SetStatusMessage(const std::string& text) = 0;
  virtual void AddLogMessage(const std::string& text) = 0;
  // A line for the debug pane (dropped unless debug messages are shown).
  virtual void DebugLog(const std::string& text) = 0;
  virtual void UpdateTrayIcon() = 0;
  // The double-click question for document `id`: 0 Edit, 1 View, -1 anything else; `remember`
  // when "Use this as my default option" was ticked.
  virtual int32_t AskDoubleClick(uint64_t id, bool& remember) = 0;
  // Stores a new double-click default in the user options (marked changed, sent later).
  virtual void SetDoubleClickOption(int32_t option) = 0;
};

// The filter tree's registry of filter members and its document folders.
class DocumentFilters {
 public:
  virtual ~DocumentFilters() = default;
  virtual void AddObjIDtoFilter(uint32_t filter_id, int64_t object_id) = 0;
  virtual void AddObjIDsToFilter(uint32_t filter_id, const std::vector<int64_t>& ids) = 0;
  virtual void RemoveObjIDfromFilter(uint32_t filter_id, int64_t object_id) = 0;
  // From every fixed filter except `keep`, and from the folders (removing folders left empty)
  // when `folders`.
  virtual void RemoveObjIDfromAllFilters(int64_t object_id, bool folders,
                                         const std::vector<uint32_t>* keep) = 0;
  virtual void RemoveAllObjIDsfromFilter(uint32_t filter_id) = 0;
  // A missing fixed filter is a broken invariant.
  virtual void GetObjIDsInFilter(uint32_t filter_id, std::vector<int64_t>& ids, bool recursive) = 0;
  virtual int GetNumObjIDsInFilter(uint32_t filter_id) = 0;
  virtual bool IsObjIDInFilter(int64_t object_id, uint32_t filter_id) = 0;
  // The folder filter of a path (folder names), 0 when there is none.
  virtual uint32_t GetPathID(const std::vector<std::string>& path) = 0;
  virtual uint32_t AddFolder(const std::vector<std::string>& path) = 0;
  virtual uint32_t AddPath(const std::vector<std::string>& path, int64_t object_id) = 0;
  virtual bool FolderExists(uint32_t filter_id) = 0;
  virtual bool IsFilterAvailable(uint32_t filter_id) = 0;
  virtual void UpdateObjectCounts() = 0;
  virtual void SetUnreadDocumentsBold(bool bold) = 0;
  virtual void SetLockedByMeIcon(bool locked) = 0;
  // Selects the filter's item.
  virtual void SetFilter(uint32_t filter_id) = 0;
  // The tree control has the keyboard focus.
  virtual bool HasFocus() = 0;
  // Some item is selected, and whether it is a folder (an item without item data).
  virtual bool HasSelection() = 0;
  virtual bool IsFolderSelected() = 0;
  // Every document folder as its path of names, deeper folders before their parent.
  virtual std::vector<std::vector<std::string>> GetFolderPaths() = 0;
  // The ids directly in the folder at `path` (not its subfolders); false when there is none.
  virtual bool GetObjIDsInFolder(const std::vector<std::string>& path,
                                 std::vector<int64_t>& ids) = 0;
};

// One row of the document list, as the list view's row setter takes it.
struct DocumentRow {
  uint64_t object_id = 0;
  std::string access;  // "Reader", "Author" or "Manager"
  std::string status;
  std::string name;
  uint32_t notes = 0;  // has notes, 0x80000000 added when unseen
  uint32_t tasks = 0;  // tasks status, 0x80000000 added when unseen
  bool version_unread = false;
  bool share_list_unseen = false;
  int32_t flag = 0;
  bool has_work = false;
  bool locked = false;
  bool locked_locally = false;
  std::string lock_holder;
  uint64_t size = 0;
  std::string creator;
  int64_t create_time = 0;
  std::string modifier;
  int64_t modify_time = 0;
  double upload_progress[2] = {-1.0, -1.0};
  double download_progress = -1.0;
  // The list view's further columns.
  std::vector<std::string> folders;  // the folder path, outermost first
  bool incomplete = false;           // has an incomplete version
  bool not_local = false;            // content not yet held locally
  uint64_t not_local_size = 0;
  bool email_notify = false;
  int64_t timestamp = 0;
};

// The document list's rows (the list view implements it).
class DocumentList {
 public:
  virtual ~DocumentList() = default;
  // One empty row per id, in order.
  virtual void SetRows(const std::vector<int64_t>& ids) = 0;
  virtual void Clear() = 0;
  // Fills the row of `row.object_id`, adding one when the list has none.
  virtual void SetDocumentRow(const DocumentRow& row) = 0;
  virtual bool HasRow(int64_t object_id) = 0;
  virtual void DeleteRow(int64_t object_id) = 0;
  virtual int RowCount() = 0;
  // The ids of the selected rows, in row order.
  virtual std::vector<int64_t> GetSelectedIds() = 0;
  // Re-sorts and redraws keeping the selection.
  virtual void Redisplay() = 0;
  virtual void EnsureVisible(int64_t object_id) = 0;
  // Selects and focuses that row alone, scrolled into view (Jump to Folder).
  virtual void SelectOnly(int64_t object_id) = 0;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_DOC_SEAMS_H
