// CDocInterface: the documents side of the user interface, one for the program's life, owned
// by the shell beside the central interface. At each session start it gets (or restores) the
// session's document state and fills the filters and the document list; at each stop it drops
// the state and wipes the files it queued for secure deletion. Between the two it answers the
// command enabling of the document commands (per-document command masks), decides the fixed
// filters' members, switches filters and keeps the list's rows up to date.
//
// It reaches the shell only through doc_seams.h and shows no widget of its own; message boxes
// go through vaulder_gui::MessageBoxes(). GUI thread only.
#ifndef APP_DOCUMENTS_DOC_INTERFACE_H
#define APP_DOCUMENTS_DOC_INTERFACE_H

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/fixed_filters.h"
#include "app/core/object_info_parts.h"
#include "app/documents/command_mask.h"
#include "app/documents/doc_seams.h"
#include "app/records/doc_state.h"

class vaulder_object_info;
class vaulder_object_share_list;
class VaulderDocument;
class VaulderDocumentPrivateData;

namespace vaulder_app {

class ObjectsPort;
class SessionPort;
class UsersKeysPort;

constexpr uint32_t kDocumentObjectType = 1;

// The membership rule of one fixed filter.
struct FilterParams {
  static constexpr uint32_t kNever = 0x01;
  static constexpr uint32_t kOutsideBackups = 0x02;
  static constexpr uint32_t kTasks = 0x04;
  static constexpr uint32_t kLock = 0x08;
  static constexpr uint32_t kFlag = 0x10;
  static constexpr uint32_t kUnread = 0x20;
  static constexpr uint32_t kDeleted = 0x40;
  static constexpr uint32_t kDownload = 0x80;
  static constexpr uint32_t kTransfer = 0x100;
  uint32_t flags = 0;
  bool tasks_incomplete = true;
  bool locked_by_me = true;
  bool flagged = false;
  bool unread = false;
  bool deleted = false;
  bool needs_download = false;
  bool transferring = false;
};

// The session's start record as the documents area reads it: the objects this session's
// synchronisation changed and the last known timestamps before it.
struct DocStartRecord {
  std::vector<uint64_t> changed_ids;
  int64_t last_object_timestamp = 0;
  int64_t last_private_data_timestamp = 0;
};

class CDocInterface {
 public:
  // None is owned; all outlive the interface. The three roles are the engine port's.
  CDocInterface(DocumentsCentral& central, DocumentFilters& filters, DocumentList& list,
                SessionPort& session, ObjectsPort& objects, UsersKeysPort& users);
  virtual ~CDocInterface();
  CDocInterface(const CDocInterface&) = delete;
  CDocInterface& operator=(const CDocInterface&) = delete;

  // ---- Session ----------------------------------------------------------------------------
  // False when the null-key question fails or the stored state cannot be read back (or its
  // dialog was closed by the end of the session).
  bool Start(const DocStartRecord& start);
  void Stop();
  bool IsStarted() const { return started_; }
  // What the session asked of the desktop (a file to open) is answered within it only: this
  // object is renewed by Stop, so that answers coming after the session ended are dropped.
  const QObject& LaunchContext() const { return *launch_context_; }
  // The session's state; calling it between sessions is a broken invariant.
  CDocState& GetStateObject();
  bool HasStateObject() const { return state_ != nullptr; }
  std::string GetCurrentUserName() { return central_.GetUserName(); }
  std::string GetOfficeName() { return central_.GetOfficeName(); }
  void SetActive(bool active) { active_ = active; }
  bool IsActive() const { return active_; }
  uint32_t GetCurrentFilter() const { return current_filter_; }
  int64_t GetRecentThreshold() const { return recent_threshold_; }
  const std::vector<std::string>& GetStatusTexts() const { return status_texts_; }
  // Leaves out of `files` the files of this session's uploads that are still running, so that
  // the temporary files' clean-up does not take them for files another program holds.
  void RemoveInUseTempFiles(std::vector<std::string>& files);
  void AddFileToSecureDelete(const std::string& file) { secure_delete_files_.push_back(file); }
  // The files wiped when the session stops (the disconnect replaces the list).
  std::vector<std::string>& FilesToSecureDelete() { return secure_delete_files_; }

  // ---- Command enabling -------------------------------------------------------------------
  bool IsSessionReady(bool need_synchronized);
  // The frame shows the connection offline and the engine's offline session is ready.
  bool IsOfflineConverting();
  bool IsCommandEnabled(int32_t command);
  bool IsCommandEnabledForObject(uint64_t id, int32_t command);
  bool IsCommandEnabledForObjects(const std::vector<uint64_t>& ids, int32_t command, bool all);
  // The summary holds parts kLock, kVersionSummary and kPrivateData.
  void SetEnabledStatus(vaulder_object_info& info);
  // Offline sessions only; `info` may be null (then read, parts kPartsDefaultCommand).
  void ConvertOnlineToOfflineEnabledStatus(CommandMask& mask, uint64_t id,
                                           vaulder_object_info* info);
  bool HasCommandMask(uint64_t id) const { return masks_.count(id) != 0; }
  CommandMask GetCommandMask(uint64_t id) const;
  const std::map<uint64_t, CommandMask>& CommandMasks() const { return masks_; }

  bool CanEditDocument(vaulder_object_info& info, bool wanted);
  bool CanCheckInDocument(vaulder_object_info& info, bool wanted);
  bool CanDownloadDocument(vaulder_object_info& info, bool wanted);
  bool CanRemoveLocalCopy(vaulder_object_info& info, bool wanted);
  bool CanLockDocument(vaulder_object_info& info);
  bool CanDeleteDocument(vaulder_object_info& info);
  bool CanMoveDocument(vaulder_object_info& info);
  bool CanCompareDocument(vaulder_object_info& info);
  bool IsDocumentHidden(vaulder_object_info* info, uint64_t id);
  bool IsDocumentDisplayable(vaulder_object_info& info, uint64_t id);
  // The document's file is on disk for editing: its work entry is locked (checked out here);
  // `path` (may be null) gets the work file. Between sessions a broken invariant.
  bool IsOpenForEditing(uint64_t id, std::string* path);
  bool IsBeingEdited(uint64_t id) { return IsOpenForEditing(id, nullptr); }
  // A read-only copy of the document is on disk: its work entry is not locked.
  bool IsOpenForViewing(uint64_t id, std::string* path);
  bool IsOnDiskForViewing(uint64_t id) { return IsOpenForViewing(id, nullptr); }

  void SelectCheckInDocuments(const std::vector<uint64_t>& ids, std::vector<uint64_t>& out,
                              bool wanted, bool stop_at_first);
  void SelectDownloadDocuments(const std::vector<uint64_t>& ids, std::vector<uint64_t>& out,
                               bool wanted, bool stop_at_first);
  void SelectRemoveLocalCopyDocuments(const std::vector<uint64_t>& ids, std::vector<uint64_t>& out,
                                      bool wanted, bool stop_at_first);
  void SelectAvailableDocuments(const std::vector<uint64_t>& ids, std::vector<uint64_t>& out,
                                bool wanted, bool stop_at_first);
  // Reads a summary; an object that no longer exists leaves every filter (false).
  bool GetObjectInfo(vaulder_object_info& out, uint64_t id, uint32_t parts, bool quiet);
  int GetTrulyUnreadCount();
  void ShowDocumentCount();

  // ---- Filters and the list ---------------------------------------------------------------
  static FilterParams GetFilterParams(uint32_t filter_id);
  bool MatchesFilter(vaulder_object_info& info, const FilterParams& params, bool check_backups);
  bool TestAndAddToFilter(vaulder_object_info& info, uint32_t filter_id);
  void PlaceDocumentInFilters(vaulder_object_info& info);
  void DisplayDocument(vaulder_object_info& info, const double* upload_progress = nullptr);
  void DisplayCurrentFilter();
  void RefreshDocuments(const std::vector<uint64_t>& ids, bool reveal,
                        const double* upload_progress = nullptr);
  void RefreshDocument(uint64_t id, bool reveal, const double* upload_progress = nullptr);
  void SetFilter(uint32_t filter_id, bool refill, uint32_t previous_filter);
  // The first fill; each argument may be null.
  void DoInitialFilterAndDisplaySequence(const CDocState::CachedFilters* cached,
                                         const CDocState::CommandMasks* masks,
                                         const DocStartRecord* start);
  // 23 edit, 30 view or -1.
  int32_t GetDefaultCommand(bool may_ask);
  // The double-click option for document `id`: 0 Edit or 1 View; when the option asks (or holds
  // a value this release does not know) and `may_ask`, DoubleClickDialog's answer, stored as the
  // new option when the user ticked its box; -1 when nothing was chosen.
  int32_t DoubleClickChoice(uint64_t id, bool may_ask);
  bool IsFolderTarget(bool require_focus);
  std::string GetBackupsFolderName();
  void GetUserDocumentsPath(std::vector<std::string>& path);
  std::string GetUserDocumentsPathString();
  bool IsInBackupsFolder(vaulder_object_info& info);
  bool IsUnread(vaulder_object_info& info);
  // The session is usable: online and ready, or offline and ready.
  bool IsSessionUsable();

  // The access text of a permission word; a word other than the three levels shows the
  // largest level it holds, logged.
  static std::string AccessText(uint32_t permissions);

  // ---- The end of a connection and the session's questions (doc_session_end.cpp) ---------
  // The store-all-states work of the documents: records the current filter and, in an online
  // session, the filters' members and the command masks as the next session's first-fill
  // cache, then stores the state once. Nothing without a started session. The work files'
  // store and the pruning of finished work belong to the disconnect workflow, not here.
  void OnClientDisconnect(bool connection_lost);
  // The ids of Locked By Me (kFilterLockedByMe) that the engine still reports locked by this user
  // here, in filter order; ids of objects that no longer exist leave every filter.
  void GetLockedDocumentIDs(std::vector<uint64_t>& ids);
  // The union of the share lists of the documents directly in the folder at `path` (none when
  // the folder is not found); the engine's result.
  bool GetFolderShareList(vaulder_object_share_list& list, const std::vector<std::string>& path);
  // The position of version `version_id` in the summary's versions (part kVersions required);
  // -1 and false when it holds none with that id.
  static bool FindVersionIndex(vaulder_object_info& info, uint32_t version_id, int32_t& index);

 private:
  // The Recent selection's kept list, newest first.
  struct RecentEntry {
    int64_t timestamp;
    uint64_t id;
  };
  void RecentInsert(std::vector<RecentEntry>& kept, uint64_t id, int64_t timestamp);
  void RefillRecent(const std::vector<RecentEntry>& kept);
  // Takes out of `kept` the documents refreshed during a fill and puts them back with their
  // summaries read again (with `parts`) where they are still displayable.
  void RecentReconsider(std::vector<RecentEntry>& kept, const std::set<uint64_t>& refreshed,
                        uint32_t parts);
  int32_t RecentCount();
  void EnsureUserDocumentsFolder();
  void AfterListChange();
  void RecheckUnread();
  void ForgetObject(uint64_t id);
  // The summaries of a fill, handed one per id and in order to `take` (null where the document
  // no longer exists), read in slices (doc_summary_reads.h). Ids that RefreshDocuments shows
  // meanwhile gather in `refreshed`. False when, between slices, a later fill or the session's
  // end took over (fill_generation_ moved on from `generation`): the fill then stops.
  bool ReadSummaries(const std::vector<int64_t>& ids, uint32_t parts, uint64_t generation,
                     std::set<uint64_t>& refreshed,
                     const std::function<void(size_t, std::unique_ptr<vaulder_object_info>)>& take);
  bool IsOnline();
  template <class Test>
  void Select(const std::vector<uint64_t>& ids, uint32_t parts, std::vector<uint64_t>& out,
              bool wanted, bool stop_at_first, Test test);

  DocumentsCentral& central_;
  DocumentFilters& filters_;
  DocumentList& list_;
  SessionPort& session_;
  ObjectsPort& objects_;
  UsersKeysPort& users_;
  std::unique_ptr<CDocState> state_;
  class StateSession;
  std::unique_ptr<StateSession> state_session_;
  bool active_ = false;
  uint32_t current_filter_ = kFilterRecentDocuments;
  bool started_ = false;
  std::vector<std::string> status_texts_;
  std::vector<std::string> secure_delete_files_;
  int64_t recent_threshold_ = 0;
  std::map<uint64_t, CommandMask> masks_;
  // Bumped by every fill and by Stop.
  uint64_t fill_generation_ = 0;
  // The refreshed ids of each fill in progress (fills nest when one starts between the slices
  // of another).
  std::vector<std::set<uint64_t>*> fills_reading_;
  std::unique_ptr<QObject> launch_context_ = std::make_unique<QObject>();
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_DOC_INTERFACE_H
