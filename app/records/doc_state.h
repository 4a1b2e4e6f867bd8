// CDocState: the documents side's persistent state of one session: the work files on disk
// (with their checksums and whether they are checked out), the uploads queued or running, the
// import and backup file iterators, the multi-document downloads, the inter-office copy jobs,
// the document list's filter, and a cache of the filter contents and command masks that lets
// the next session show the list before the engine has read every document.
//
// Stored as local persistent state kind 1 after every change of a table (see Store). The
// stored form is described at the top of doc_state.cpp.
//
// The tables are kept in ascending id order, which is the order they are written in: the same
// state always stores the same bytes.
//
// File names in work and upload entries are stored relative to the session's temp or working
// folder when they lie inside one ("$*temp*$\" or "$*work*$\" and the rest), so that they are
// found again after the data directory has moved. The folders are matched byte for byte, as
// Linux names are.
//
// Threads: the GUI thread, and the disconnect routine on the connection's thread, which
// suspends stores while it changes the state (the caller keeps the two apart). No lock.
#ifndef APP_RECORDS_DOC_STATE_H
#define APP_RECORDS_DOC_STATE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/records/create_wiz_params.h"
#include "app/records/file_iterator.h"
#include "engine/serialization/serialized_class.h"

class VaulderInterOfficeDocuments;
class CDocState;

namespace vaulder_app {

// What the state needs of its session: the folders (each ending in '/') and the store.
class DocStateSession {
 public:
  virtual ~DocStateSession() = default;
  virtual std::string GetUserRootFolder() = 0;
  virtual std::string GetTempFolder() = 0;
  virtual std::string GetWorkingFolder() = 0;
  virtual std::string GetCopyFolder() = 0;
  // The engine's answer whether the logged-in user has a null key; false when the question
  // failed.
  [[nodiscard]] virtual bool CurrentUserHasNullKey(bool& null_key) = 0;
  // Stores `state` as local persistent state kind 1; false when the store failed.
  [[nodiscard]] virtual bool StoreDocumentState(CDocState& state) = 0;
};

// The checksum comparison of work files that CDocState::IsWorkFilesChanged runs (the
// documents area shows it as the checksum progress dialog).
struct WorkFileCheck {
  std::vector<uint64_t> ids;
  std::vector<std::string> file_names;
  std::vector<int> files;                               // open for reading, the caller's
  std::vector<const std::vector<uint32_t>*> checksums;  // the stored values, not copies
  bool want_delta = false;
  // Results.
  bool killed = false;     // closed by the end of the session: nothing else holds
  bool succeeded = false;  // every file checked without error and not cancelled
  bool cancelled = false;
  std::vector<bool> changed;
  std::vector<bool> delta_candidates;
};
class WorkFileChecker {
 public:
  virtual ~WorkFileChecker() = default;
  virtual void Run(WorkFileCheck& check) = 0;
};

}  // namespace vaulder_app

class CDocState : public vaulder::serialized_class<CDocState, 0x10006, 6, 6> {
 public:
  struct DocStateInfo {
    uint64_t object_id = 0;
    int32_t version_id = 0;
    std::string file_name;  // stored form
    bool secure_delete = false;
    bool keep_locked = false;
    bool spare_option = false;
    bool upload_active = false;
    bool locked = false;
    std::vector<uint32_t> checksum;
    uint64_t backup_job_id = 0;
    uint64_t file_iterator_id = 0;
    double upload_progress = -1.0;  // not stored
    uint64_t copy_job_id = 0;
  };
  struct FileIteratorInfo {
    std::unique_ptr<VaulderFileIterator> iterator;
    std::unique_ptr<CreateWizParams> parameters;
  };
  struct CopyJobState {
    CopyJobState();
    ~CopyJobState();
    uint64_t job_id = 0;
    std::string copy_folder;
    int32_t document_index = -1;
    int32_t version_index = -1;
    uint64_t document_id = 0;
    std::unique_ptr<CreateWizParams> parameters;
    std::unique_ptr<VaulderInterOfficeDocuments> master;  // not stored
  };
  struct CachedFilterInfo {
    uint32_t filter_id = 0;
    std::vector<uint64_t> ids;
  };
  struct CachedFilters {
    uint64_t session_identity[2] = {0, 0};
    std::vector<std::vector<std::string>> folder_paths;
    std::vector<uint32_t> folder_path_ids;
    std::vector<CachedFilterInfo> filters;
  };
  struct CommandMasks {
    std::vector<uint64_t> ids;
    std::vector<uint64_t> masks;
  };

  static constexpr int32_t kDefaultFilter = 101;
  static constexpr char kTempMarker[] = "$*temp*$\\";
  static constexpr char kWorkMarker[] = "$*work*$\\";

  CDocState();
  ~CDocState() override;
  CDocState(const CDocState&) = delete;
  CDocState& operator=(const CDocState&) = delete;

  void bufferize(vaulder_serializer& serializer) override;

  // ---- Session --------------------------------------------------------------------------
  // Links the state to the session and reads its folders; one that does not end in '/' is a
  // broken invariant. The session outlives the state's use of it.
  void SetSessionInfo(vaulder_app::DocStateSession* session);
  // Stores now, or marks a store pending while stores are suspended. Without a session, or
  // while the user has a null key (or the question fails), nothing is stored; a failed store
  // is a broken invariant.
  void Store();
  void SuspendStores() { store_suspended_ = true; }
  // Clears the suspension and stores when a store is pending.
  void ResumeStores();
  bool IsStoreSuspended() const { return store_suspended_; }
  bool IsStorePending() const { return store_pending_; }

  // ---- Folder-independent file names ------------------------------------------------------
  bool TranslateTempPath(const std::string& path, std::string& stored) const;
  bool TranslateWorkPath(const std::string& path, std::string& stored) const;
  bool IsInWorkFolder(const std::string& path) const;
  // Replaces a leading marker by the current folder; true when it did.
  bool UntranslatePath(std::string& path) const;
  // The stored form of a full path (temp folder tried first).
  std::string TranslatePath(const std::string& path) const;

  // ---- Work entries -----------------------------------------------------------------------
  void SetWorkInfo(uint64_t id, int32_t version_id, bool locked, const std::string& file_name,
                   const std::vector<uint32_t>& checksum);
  bool GetWorkInfo(uint64_t id, std::string& file_name, int32_t& version_id, bool& locked) const;
  bool GetWorkFilename(uint64_t id, std::string& file_name) const;
  bool HasWork(uint64_t id) const { return work_.count(id) != 0; }
  bool IsWorkLocked(uint64_t id, bool& locked) const;
  void SetWorkLocked(uint64_t id, bool locked);
  void SetWorkFilename(uint64_t id, const std::string& file_name);
  void SetWorkVersionID(uint64_t id, int32_t version_id);
  std::vector<uint32_t>& GetWorkChecksum(uint64_t id);
  void GetWorkFiles(bool locked, std::vector<uint64_t>& ids) const;
  void GetWorkFiles(bool locked, std::vector<uint64_t>& ids,
                    std::vector<std::string>& file_names) const;
  void RemoveWork(uint64_t id);
  void RemoveWorks(const std::vector<uint64_t>& ids);
  // Whether each listed work file changed since it was written (false for an id without an
  // entry). A file that does not open counts as changed, logged. `delta_candidates` may be
  // null.
  void IsWorkFilesChanged(const std::vector<uint64_t>& ids, vaulder_app::WorkFileChecker& checker,
                          std::vector<bool>& changed, bool& cancelled,
                          std::vector<bool>* delta_candidates);
  bool IsWorkFileChanged(uint64_t id, vaulder_app::WorkFileChecker& checker, bool& cancelled);

  // ---- Upload entries ---------------------------------------------------------------------
  void SetUploadInfo(uint64_t id, int32_t version_id, const std::string& file_name,
                     bool keep_locked, bool secure_delete, bool spare_option,
                     uint64_t file_iterator_id, uint64_t backup_job_id, uint64_t copy_job_id);
  bool GetUploadInfo(uint64_t id, int32_t& version_id, std::string& file_name, bool& keep_locked,
                     bool& secure_delete, bool& spare_option, bool& upload_active,
                     uint64_t& file_iterator_id, uint64_t& backup_job_id,
                     uint64_t& copy_job_id) const;
  bool HasUpload(uint64_t id) const { return uploads_.count(id) != 0; }
  void SetUploadActive(uint64_t id, bool active);
  void SetUploadProgress(uint64_t id, double progress);
  bool GetUploadProgress(uint64_t id, double& progress) const;
  void GetUploadFiles(std::vector<uint64_t>& ids, std::vector<std::string>& file_names) const;
  void RemoveUpload(uint64_t id);
  void RemoveFromAllStates(const std::vector<uint64_t>& ids);

  // ---- File iterators ---------------------------------------------------------------------
  // Ownership of both passes to the state; null parameters become new default ones.
  uint64_t AddFileIteratorInfo(std::unique_ptr<VaulderFileIterator> iterator,
                               std::unique_ptr<CreateWizParams> parameters);
  void GetFileIteratorInfo(uint64_t id, VaulderFileIterator*& iterator,
                           CreateWizParams*& parameters);
  void FileIteratorChanged(uint64_t id);
  void RemoveFileIteratorInfo(uint64_t id);
  void GetFileIteratorIDs(std::vector<uint64_t>& ids) const;
  void GetFileIteratorFiles(std::vector<std::string>& files) const;

  // ---- Download iterators -----------------------------------------------------------------
  uint64_t AddDownloadIteratorInfo(const std::vector<uint64_t>& ids);
  std::vector<uint64_t>& GetDownloadIteratorInfo(uint64_t id);
  void RemoveDownloadIteratorInfo(uint64_t id);
  void GetDownloadIteratorIDs(std::vector<uint64_t>& ids) const;
  bool IsDownloading(uint64_t document_id, bool current_only) const;

  // ---- Copy jobs --------------------------------------------------------------------------
  uint64_t AddCopyJob(const std::string& copy_folder,
                      std::unique_ptr<VaulderInterOfficeDocuments> master,
                      std::unique_ptr<CreateWizParams> parameters);
  void GetCopyJobInfo(uint64_t id, std::string& copy_folder, VaulderInterOfficeDocuments*& master,
                      CreateWizParams*& parameters, int32_t& document_index, int32_t& version_index,
                      uint64_t& document_id);
  void UpdateCopyJobInfo(uint64_t id, int32_t document_index, int32_t version_index);
  void SetCopyJobDocID(uint64_t id, uint64_t document_id);
  void RemoveCopyJob(uint64_t id);
  void GetCopyJobIDs(std::vector<uint64_t>& ids) const;
  bool LoadCopyJobMasterObjects();

  // ---- Filter, cache ----------------------------------------------------------------------
  int32_t GetCurrentFilter() const { return current_filter_; }
  void SetCurrentFilter(int32_t filter_id) { current_filter_ = filter_id; }
  CachedFilters& GetCachedFilters() { return *cached_filters_; }
  CommandMasks& GetCachedCommandMasks() { return *cached_masks_; }
  // Replaces the cache as a whole (the disconnect routine).
  void SetCachedFilters(std::unique_ptr<CachedFilters> filters);
  void SetCachedFiltersValid(bool valid) { cached_filters_valid_ = valid; }
  bool IsCachedFiltersValid() const { return cached_filters_valid_; }
  // A cached part was read back (and kept) by the last read.
  bool HasReadCachedPart() const { return cached_part_read_; }

  const std::map<uint64_t, DocStateInfo>& WorkEntries() const { return work_; }
  const std::map<uint64_t, DocStateInfo>& UploadEntries() const { return uploads_; }
  const std::map<uint64_t, std::vector<uint64_t>>& DownloadIterators() const { return downloads_; }
  uint64_t GetLastFileIteratorID() const { return last_file_iterator_id_; }
  uint64_t GetLastDownloadIteratorID() const { return last_download_iterator_id_; }

 private:
  void BufferizeEntries(vaulder_serializer& serializer, std::map<uint64_t, DocStateInfo>& table,
                        const char* table_name);
  void BufferizeFileIterators(vaulder_serializer& serializer);
  void BufferizeDownloads(vaulder_serializer& serializer);
  void BufferizeCachedPart(vaulder_serializer& serializer);
  void BufferizeCopyJobs(vaulder_serializer& serializer);
  DocStateInfo& Work(uint64_t id, const char* method);
  DocStateInfo& Upload(uint64_t id, const char* method);
  std::string Untranslated(const std::string& stored) const;

  std::map<uint64_t, DocStateInfo> work_;
  std::map<uint64_t, DocStateInfo> uploads_;
  std::map<uint64_t, FileIteratorInfo> iterators_;
  uint64_t last_file_iterator_id_ = 0;
  std::map<uint64_t, std::vector<uint64_t>> downloads_;
  uint64_t last_download_iterator_id_ = 0;
  vaulder_app::DocStateSession* session_ = nullptr;
  std::string temp_folder_;
  std::string work_folder_;
  bool cached_filters_valid_ = false;
  bool cached_part_read_ = false;
  bool store_suspended_ = false;
  bool store_pending_ = false;
  std::unique_ptr<CachedFilters> cached_filters_;
  std::unique_ptr<CommandMasks> cached_masks_;
  int32_t current_filter_ = kDefaultFilter;
  std::map<uint64_t, std::unique_ptr<CopyJobState>> copy_jobs_;
};

#endif  // APP_RECORDS_DOC_STATE_H
