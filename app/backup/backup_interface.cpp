/*
 * Carries a backup job from the check that finds it due to the upload of its run report. A run
 * sits first in listings_ while its files are gathered, then in state_ with a report and a file
 * iterator, from where the document interface takes the files and calls back with their outcomes.
 * UploadBackupReport closes the report and queues it as a new version of the job; the server's
 * response then removes the run and writes its end status into the job header. Start must come
 * before calls that need the state object, and Stop drops both holders.
 */
#include "app/backup/backup_interface.h"

#include <algorithm>
#include <utility>

#include "app/backup/backup_job_summary.h"
#include "app/backup/backup_params.h"
#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/core/front_end_object_builder.h"
#include "app/records/file_iterator.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "engine/records/user_info.h"
#include "engine/streams/output_stream.h"
#include "engine/streams/serialized_object_streams.h"
#include "gui_components/utilities/date_time_text.h"
#include "platform/clock.h"

namespace vaulder_app {

using Info = vaulder_object_info;
using backup_summary::HeaderOf;
using backup_summary::TakeHeader;
using backup_summary::TakeMetadata;
using backup_summary::WaitCursor;

// Seams is a struct of references, so this copies no service: the objects it names must outlive
// this interface.
CBackupInterface::CBackupInterface(Seams seams) : s_(seams) {}
CBackupInterface::~CBackupInterface() = default;

int64_t CBackupInterface::Now() { return s_.clock.Now(); }

// ---- Session conditions
// --------------------------------------------------------------------------

bool CBackupInterface::IsOnline() {
  // A pending shutdown counts as offline even while the connection state is still 1, so no new run
  // starts from the maintenance check during a shutdown.
  return !s_.central.IsShutdownPending() && s_.central.GetConnectionState() == 1;
}

bool CBackupInterface::IsOnlineAndReady() {
  return IsOnline() && s_.session.is_session_ready() && s_.session.is_online_session();
}

// Accepts two pairings: connection state 1 with an online session, or 2 with an offline one. State
// 1 with an offline session is not open. Unlike IsOnline, this ignores a pending shutdown.
bool CBackupInterface::IsSessionOpen() {
  if (!s_.session.is_session_ready()) return false;
  const int32_t state = s_.central.GetConnectionState();
  return (state == 1 && s_.session.is_online_session()) ||
         (state == 2 && s_.session.is_offline_session());
}

// Without a state object, before Start or after Stop, this answers false. A true answer therefore
// also proves state_ is set, which DropRun and AbortJob rely on when they use it unchecked.
bool CBackupInterface::IsJobRunning(uint64_t job_id) const {
  return state_ != nullptr && state_->IsJobRunning(job_id);
}

bool CBackupInterface::IsJobEditable(Info& info) {
  return IsOnlineAndReady() && info.get_is_locked_locally() &&
         !IsJobRunningOrListing(info.get_object_id());
}

// When kHeader is in the mask, true guarantees a header, so callers dereference HeaderOf(info)
// without a test. Without it, as in DownloadJobs, true says only that the object was found.
// Failure has a side effect: the id leaves every filter.
bool CBackupInterface::ReadJob(uint64_t job_id, uint32_t mask, Info& info) {
  const bool found = s_.objects.get_object_info(job_id, mask, info);
  if (found && ((mask & Info::kHeader) == 0 || HeaderOf(info) != nullptr)) return true;
  if (found) {
    vaulder::WriteLogLine("CBackupInterface: object " + std::to_string(job_id) +
                          " of the backup jobs holds no backup job header");
  }
  s_.filters.RemoveObjIDFromAllFilters(job_id);
  return false;
}

// Zero means no limit, and callers test for limit > 0. AbortHours of 3 gives 180 minutes; 0 or a
// negative value is raised to 1 and gives 60, so an enabled limit cannot be mistaken for none.
int64_t CBackupInterface::LimitMinutes(const VaulderBackupJob& job) const {
  if (!job.AbortEnabled) return 0;
  return 60 * static_cast<int64_t>(std::max(job.AbortHours, 1));
}

// ---- Session
// -------------------------------------------------------------------------------------

void CBackupInterface::Start() {
  std::unique_ptr<CBackupState> stored = RetrieveState();
  state_ = stored != nullptr ? std::move(stored) : std::make_unique<CBackupState>();
  state_->SetSessionInfo([this] { SaveStateNow(); });
  aborted_.clear();
  for (const uint64_t id : state_->GetJobIds()) {
    Info info;
    // A restored run is kept only if its job can still be read; the state then gets the header as
    // the object store has it now.
    if (!ReadJob(id, Info::kHeader, info)) {
      DropRun(id);
      continue;
    }
    state_->SetJob(id, TakeHeader(info));
  }
  DoInitialFilterAndDisplaySequence();
  // Set after the restore and the first display: until here StoreState and MaintenanceCheck do
  // nothing, so neither acts on a half-restored state.
  started_ = true;
  SetFilter(filter_id_, true);
}

// Returns null when the read fails, when nothing is stored and when the object is of another
// class; Start then begins with an empty state in all three cases.
std::unique_ptr<CBackupState> CBackupInterface::RetrieveState() {
  std::unique_ptr<vaulder_serialized_object> state;
  std::string error_text;
  if (!s_.session.get_local_persistent_state(kBackupStateKind, state, nullptr, nullptr, nullptr,
                                             error_text)) {
    if (!error_text.empty()) {
      vaulder::WriteLogLine("CBackupInterface::Start: the stored backup state is dropped: " +
                            error_text);
    }
    return nullptr;
  }
  if (state == nullptr) return nullptr;
  if (state->get_class_tag() != CBackupState::kClassTag) {
    vaulder::WriteLogLine("CBackupInterface::Start: stored backup state of another class dropped");
    return nullptr;
  }
  // The class tag test above is what makes this downcast valid. release() passes ownership to the
  // returned pointer, so the object has one owner throughout.
  return std::unique_ptr<CBackupState>(static_cast<CBackupState*>(state.release()));
}

std::unique_ptr<VaulderBackupJobRunReport> CBackupInterface::ReconstructRunReport(
    uint64_t job_id, uint32_t version) {
  // The stream below is given this pointer by reference and puts the rebuilt object into it, so it
  // is declared first and must outlive the stream.
  std::unique_ptr<vaulder_serialized_object> object;
  std::vector<std::unique_ptr<OutputStream>> sinks;
  sinks.push_back(std::make_unique<SerializedObjectOutputStream>(
      object, VaulderBackupJobRunReport::kClassTag, &VaulderFrontEndObjectBuilder));
  bool content_missing = false;
  const bool built = s_.objects.reconstruct_version(job_id, version, true, std::move(sinks),
                                                    nullptr, nullptr, nullptr, content_missing);
  // A successful rebuild is not enough: the object must exist and carry the report's class tag
  // before the cast below is valid.
  if (!built || object == nullptr ||
      object->get_class_tag() != VaulderBackupJobRunReport::kClassTag) {
    return nullptr;
  }
  return std::unique_ptr<VaulderBackupJobRunReport>(
      static_cast<VaulderBackupJobRunReport*>(object.release()));
}

void CBackupInterface::StoreState() {
  if (state_ != nullptr && started_) SaveStateNow();
}

void CBackupInterface::Stop() {
  // The listings go first because their callback leads to StartListedRun, which uses state_
  // without a null check. Nothing is saved in Stop: call StoreState before it, since afterwards
  // there is no state left to store.
  listings_.clear();
  state_.reset();
  if (list_ != nullptr) list_->Clear();
  active_ = false;
  started_ = false;
  aborted_.clear();
}

void CBackupInterface::SetActive(bool active) { active_ = active; }

void CBackupInterface::SaveStateNow() {
  if (state_ == nullptr) return;
  // Starts as true, and a failed query returns as well, so the state is written only when the
  // user's key is known not to be null.
  bool null_key = true;
  if (!s_.users.current_user_has_null_key(null_key) || null_key) return;
  if (!s_.session.store_local_persistent_state(kBackupStateKind, state_.get())) {
    VAULDER_FATAL_TEXT("CCentralInterface::StoreState", "state object storage failed");
  }
}

// Having no state object is fatal here, so the report and iterator calls built on this belong
// between Start and Stop.
CBackupState& CBackupInterface::GetStateObject() {
  if (state_ == nullptr) VAULDER_FATAL("CBackupInterface::GetStateObject");
  return *state_;
}

VaulderBackupJobRunReport* CBackupInterface::GetBackupReport(uint64_t job_id) {
  return GetStateObject().GetBackupReport(job_id);
}

uint64_t CBackupInterface::GetBackupIteratorID(uint64_t job_id) {
  return GetStateObject().GetBackupIteratorID(job_id);
}

// On false, sources is left as it was. On success the two lists are moved out of the local
// metadata object, which is discarded on return.
bool CBackupInterface::GetBackupSources(uint64_t job_id, BackupSources& sources) {
  Info info;
  if (!ReadJob(job_id, Info::kMetadata, info)) return false;
  const std::unique_ptr<VaulderBackupJobMetadata> metadata = TakeMetadata(info);
  sources.folders = std::move(metadata->Folders);
  sources.files = std::move(metadata->Files);
  return true;
}

// The job must be running, because the report pointer is used directly. The outcome is stamped
// with the time of this call.
void CBackupInterface::ReportFileSuccess(uint64_t job_id, const std::string& path,
                                         int64_t version_id) {
  // The report keeps 32 bits of each value; version ids of one object stay far below that.
  GetBackupReport(job_id)->ReportFileSuccess(path, static_cast<int32_t>(version_id), Now());
}

void CBackupInterface::ReportFileFailure(uint64_t job_id, const std::string& path, int32_t code) {
  GetBackupReport(job_id)->ReportFileFailure(path, code, Now());
}

void CBackupInterface::DropRun(uint64_t job_id) {
  if (!IsJobRunning(job_id)) return;
  // The iterator id is kept in the run's state entry, so it has to be read before RemoveBackupJob
  // takes that entry away.
  const uint64_t iterator = state_->GetBackupIteratorID(job_id);
  vaulder::WriteLogLine("CBackupInterface: the run of backup job " + std::to_string(job_id) +
                        " is dropped: its job is gone");
  state_->RemoveBackupJob(job_id);
  s_.documents.RemoveFileIteratorInfo(iterator);
  // Forgetting the id lets a later run of the same job be cut off again, as AbortJob ignores ids
  // already in this set.
  aborted_.erase(job_id);
}

// ---- Maintenance check and downloads ------------------------------------------------------------

void CBackupInterface::MaintenanceCheck() {
  // A skipped check counts no minutes, so time spent offline does not use up a run's time limit.
  if (!started_ || state_ == nullptr || !IsOnlineAndReady()) return;
  if (!s_.filters.IsFilterAvailable(kBackupJobsFilter)) {
    VAULDER_FATAL("CHostTreeView::GetObjIDsInFilter");
  }
  // A separate copy of the ids, because ReadJob may take a vanished job out of the filter while
  // the loop is running.
  const std::vector<uint64_t> ids = s_.filters.GetObjIDsInFilter(kBackupJobsFilter);
  if (ids.empty()) return;
  s_.central.DebugLog("Maintenance check of " + std::to_string(ids.size()) +
                      " backups triggered: " + vaulder_gui::TimeString(Now()));
  std::vector<uint64_t> running;
  for (const uint64_t id : ids) {
    // The job being edited is passed over entirely, so no run starts here from settings that are
    // about to change.
    if (id == edited_job_id_) continue;
    Info info;
    if (!ReadJob(id, Info::kHeader | Info::kLock | Info::kCreation, info)) continue;
    const VaulderBackupJob& job = *HeaderOf(info);
    if (IsJobListing(id)) {
      running.push_back(id);
      // The count includes this check: with a limit of 60 minutes, the sixtieth check cuts the
      // listing off. IsJobListing has just proved the entry exists, so the index creates nothing.
      const int32_t elapsed = ++listings_[id].elapsed_minutes;
      const int64_t limit = LimitMinutes(job);
      if (limit > 0 && elapsed >= limit) CutOffListing(id);
    } else if (IsJobRunning(id)) {
      running.push_back(id);
      state_->IncrementElapsedMinutes(id);
      const int64_t limit = LimitMinutes(job);
      // Stays true on later checks until the run is removed; AbortJob ignores the repeats.
      if (limit > 0 && state_->GetElapsedMinutes(id) >= limit) AbortJob(id);
    } else if (info.get_is_locked_locally() && job.GetJobDue(info.get_create_time(), s_.clock)) {
      // Reached only for a job that is neither listing nor running. It is not added to running,
      // since RunJob refreshes the row itself once the listing has begun.
      RunJob(id);
    }
  }
  if (!running.empty()) UpdateJobs(running);
}

void CBackupInterface::DownloadAllUnsynchronizedJobs() {
  if (!s_.filters.IsFilterAvailable(kBackupJobsFilter)) {
    VAULDER_FATAL("CHostTreeView::GetObjIDsInFilter");
  }
  const std::vector<uint64_t> ids = s_.filters.GetObjIDsInFilter(kBackupJobsFilter);
  if (!ids.empty()) DownloadJobs(ids);
}

void CBackupInterface::DownloadJobs(const std::vector<uint64_t>& ids) {
  const int32_t group = s_.central.NewActionGroupId();
  bool queued = false;
  for (const uint64_t id : ids) {
    Info info;
    if (!ReadJob(id, Info::kVersionSummary, info)) continue;
    // Jobs already complete here, or with a download under way, are left out so that no second
    // download is queued for them.
    if (!info.get_is_unsynchronized() || info.get_is_synchronizing()) continue;
    auto action = std::make_unique<Action>();
    action->InitDownloadVersions(group, kBackupObjectType, id, true);
    // EnqueueAction stands on the left of || on purpose: the other way round, the first success
    // would short-circuit the call and the remaining jobs would not be queued.
    queued = s_.central.EnqueueAction(std::move(action), true) || queued;
  }
  if (queued) s_.central.PostPumpActions();
}

// ---- Runs
// ----------------------------------------------------------------------------------------

void CBackupInterface::RunJob(uint64_t job_id) {
  if (IsJobListing(job_id)) return;
  Info info;
  if (!ReadJob(job_id, Info::kHeader | Info::kMetadata | Info::kVersionSummary, info)) return;
  if (info.get_is_synchronizing()) return;
  // Content that is not here yet is only requested, and no run begins. If the job is still due, a
  // later maintenance check tries again.
  if (info.get_is_unsynchronized()) {
    DownloadJob(job_id);
    return;
  }
  const std::unique_ptr<VaulderBackupJobMetadata> metadata = TakeMetadata(info);
  // The entry is made before the walk because StartListedRun treats a missing one as fatal. It
  // keeps the name and target itself, as CutOffListing needs them after the walk is gone.
  Listing& listing = listings_[job_id];
  listing.job_name = HeaderOf(info)->Name;
  listing.target = s_.documents.GetBackupsFolderName();
  BackupFileListing::Job job{std::move(metadata->Folders), std::move(metadata->Files),
                             static_cast<int64_t>(job_id), listing.job_name, listing.target};
  listing.walk = std::make_unique<BackupFileListing>(
      std::move(job), [this, job_id](std::unique_ptr<VaulderFileIterator> files) {
        StartListedRun(job_id, std::move(files));
      });
  UpdateJob(job_id, false);
}

void CBackupInterface::StartListedRun(uint64_t job_id, std::unique_ptr<VaulderFileIterator> files) {
  const auto listing = listings_.find(job_id);
  if (listing == listings_.end()) VAULDER_FATAL("CBackupInterface::RunJob");
  // Copied out first, because erasing the entry destroys the count along with the walk.
  const int32_t elapsed = listing->second.elapsed_minutes;
  listings_.erase(listing);
  // The job as it is now, its files listed.
  Info first;
  if (!ReadJob(job_id, Info::kHeader | Info::kMetadata, first)) return;
  Info second;
  // Two reads give two separately owned headers: one goes into the backup state, the other gets
  // the new start time and is sent as a modification. If either read fails, the run ends here
  // without entering the state.
  if (!ReadJob(job_id, Info::kHeader | Info::kMetadata, second)) return;
  WaitCursor wait(s_.central);
  // Worked out now, because TakeHeader(first) below takes the header that holds the limit.
  const int64_t limit = LimitMinutes(*HeaderOf(first));
  const uint64_t iterator_id = s_.documents.AddFileIteratorInfo(std::move(files));
  auto report = std::make_unique<VaulderBackupJobRunReport>();
  report->ReportJobStart(Now());
  state_->AddBackupJob(job_id, std::move(report), TakeHeader(first), iterator_id);
  // Minutes spent listing count towards the limit: after 5 checks of listing, a 60-minute run has
  // 55 left.
  for (int32_t i = 0; i < elapsed; ++i) state_->IncrementElapsedMinutes(job_id);
  UpdateJob(job_id, false);

  std::unique_ptr<VaulderBackupJob> started = TakeHeader(second);
  started->LastRunStartTime = Now();
  QueueModify(second, std::move(started), TakeMetadata(second), "Setting backup job start time...",
              "Backup job update complete", 0);
  s_.central.PostPumpActions();
  // Comes before the first file is asked for, so a run that used up its time while listing takes
  // no file from its list.
  if (limit > 0 && elapsed >= limit) AbortJob(job_id);
  // The file step asks this class for the run's iterator and report, so the run must be in state_
  // before this call.
  s_.documents.BackupNextFile(job_id);
}

void CBackupInterface::CutOffListing(uint64_t job_id) {
  Listing& listing = listings_.at(job_id);
  // The walk is let go before StartListedRun erases the entry, because a callback arriving without
  // an entry would be fatal. The elapsed count stays in the entry, so StartListedRun sees the
  // limit reached and aborts at once.
  listing.walk.reset();
  StartListedRun(job_id, std::make_unique<VaulderFileIterator>(
                             std::vector<std::string>(), static_cast<int64_t>(job_id),
                             listing.job_name, std::vector<std::string>(), listing.target));
}

bool CBackupInterface::ResumeRun(uint64_t iterator_id) {
  if (state_ == nullptr || iterator_id == 0) return false;
  VaulderFileIterator* iterator = s_.documents.FindFileIterator(iterator_id);
  if (iterator == nullptr) return false;
  for (const uint64_t id : state_->GetJobIds()) {
    if (state_->GetBackupIteratorID(id) != iterator_id) continue;
    // The stored position is the file that was in hand when the last session ended: the file
    // step moves past it, so unless the report already holds it, it is taken again.
    const std::vector<std::string>& reported = state_->GetBackupReport(id)->FileNames;
    const int32_t index = iterator->current_index;
    // Stored index 4 without a report entry becomes 3, and the file step moves on to 4 again; if
    // the last reported name is that file, 4 stays and the step goes to 5. An index of -1 or one
    // past the end is left alone.
    if (index >= 0 && index < iterator->GetFileCount() &&
        (reported.empty() || reported.back() != iterator->GetCurrentFileLocalPath())) {
      iterator->current_index = index - 1;
      s_.documents.FileIteratorChanged(iterator_id);
    }
    UpdateJob(id, false);
    s_.documents.BackupNextFile(id);
    return true;
  }
  return false;
}

void CBackupInterface::EndUnresumedRuns() {
  if (state_ == nullptr) return;
  for (const uint64_t id : state_->GetJobIds()) {
    if (s_.documents.FindFileIterator(state_->GetBackupIteratorID(id)) != nullptr) continue;
    // A closed report's upload is queued already.
    if (!state_->GetBackupReport(id)->IsOpen()) continue;
    vaulder::WriteLogLine("CBackupInterface: the run of backup job " + std::to_string(id) +
                          " was not resumed and ends as failed");
    // The code is 0, and UploadBackupReport treats only negative codes as success, so this closes
    // the report as failed.
    UploadBackupReport(id, kBackupJobUnknownError);
  }
}

void CBackupInterface::AbortJob(uint64_t job_id) {
  // The running test comes first, so an id without a run does not enter the set. A failed insert
  // means this run was cut off before, and its iterator is not moved twice.
  if (!IsJobRunning(job_id) || !aborted_.insert(job_id).second) return;
  const uint64_t iterator_id = state_->GetBackupIteratorID(job_id);
  s_.central.DebugLog("Backup job " + std::to_string(job_id) +
                      " exceeded its run time limit: the file in progress is its last");
  VaulderFileIterator* iterator = s_.documents.FindFileIterator(iterator_id);
  if (iterator == nullptr) return;
  const int32_t last = iterator->GetFileCount() - 1;
  // With 10 files and index 3, the index jumps to 9, and the next step finds no file left. An
  // empty list gives last = -1, so an index of -1 stays put; an index already at the end is not
  // moved back.
  if (iterator->current_index < last) {
    iterator->current_index = last;
    s_.documents.FileIteratorChanged(iterator_id);
  }
}

void CBackupInterface::UploadBackupReport(uint64_t job_id, int32_t code) {
  UpdateJob(job_id, false);
  Info info;
  if (!ReadJob(job_id, Info::kHeader, info)) {
    DropRun(job_id);
    return;
  }
  CBackupState& state = GetStateObject();
  VaulderBackupJobRunReport* report = state.GetBackupReport(job_id);
  const int64_t limit = LimitMinutes(*HeaderOf(info));
  // Only a would-be success is turned into a time limit failure; a code of 0 or more keeps its own
  // cause. The test uses the counted minutes, not aborted_: 60 counted against a limit of 60 is
  // enough.
  if (code < 0 && limit > 0 && state.GetElapsedMinutes(job_id) >= limit) {
    code = VaulderBackupJobRunReport::kRunTimeLimitExceeded;
  }
  if (code < 0) {
    report->ReportJobSuccess(Now());
  } else {
    report->ReportJobFailure(code, Now());
  }
  const int32_t group = s_.central.NewActionGroupId();
  auto create = std::make_unique<Action>();
  create->InitCreateVersion(group, kBackupObjectType, job_id,
                            static_cast<int64_t>(info.get_timestamp()), 1, 0,
                            std::make_unique<VaulderBackupJobRunMetadata>(), nullptr, true);
  // The job has to stay locked here, because MaintenanceCheck starts only jobs that are locked
  // locally.
  create->keep_locked = true;
  // A setting of 0 or less becomes 1, so the stream gets chunks of at least 1024 bytes; 64 gives
  // 65536.
  const int32_t chunk_kb = std::max(s_.central.GetUploadChunkKB(), 1);
  vaulder::stream_identity identity;
  identity.object_id = job_id;
  // Built after the report is closed, so the uploaded content carries the end status. The run
  // stays in the state until the server's response removes it.
  auto stream = std::make_unique<SerializedObjectConstructorInputStream>(
      static_cast<uint32_t>(chunk_kb) * 1024u, identity, *report);
  auto upload = std::make_unique<Action>();
  upload->InitUploadVersion(group, kBackupObjectType, job_id, 0, false, std::move(stream),
                            std::string(), true, false, false, true);
  upload->progress_text = "Beginning backup report upload...";
  upload->completion_text = "Backup report upload complete";
  // The new version is queued ahead of the upload that fills it, and both share one action group.
  s_.central.EnqueueAction(std::move(create), true);
  s_.central.EnqueueAction(std::move(upload), true);
  s_.central.PostPumpActions();
}

void CBackupInterface::ServerResponseUploadDequeue(const Action& action) {
  if (action.object_ids.size() != 1 || action.version_ids.size() != 1) {
    VAULDER_FATAL("CBackupInterface::ServerResponseUploadDequeue");
  }
  const uint64_t job_id = action.object_ids[0];
  const uint32_t version = action.version_ids[0];
  // The run leaves the state before the row is refreshed, so the job no longer shows as running.
  // The header update below happens even if no run is held here.
  if (IsJobRunning(job_id)) {
    const uint64_t iterator = state_->GetBackupIteratorID(job_id);
    state_->RemoveBackupJob(job_id);
    s_.documents.RemoveFileIteratorInfo(iterator);
    aborted_.erase(job_id);
  }
  UpdateJob(job_id, false);
  Info info;
  if (!ReadJob(job_id, Info::kHeader | Info::kMetadata, info)) return;
  std::unique_ptr<VaulderBackupJob> header = TakeHeader(info);
  header->LastRunEndTime = Now();
  // Rebuilt from the stored version, since the report in the backup state went with the run's
  // entry. The job's last status thus reflects what was stored.
  const std::unique_ptr<VaulderBackupJobRunReport> report = GetBackupReport(job_id, version);
  if (report == nullptr) {
    header->SetLastStatusFailure(kBackupJobUnknownError);
  } else {
    const int32_t code = report->GetJobStatusCode();
    if (code < 0) {
      header->SetLastStatusSuccess();
    } else {
      header->SetLastStatusFailure(code);
    }
  }
  QueueModify(info, std::move(header), TakeMetadata(info), "Setting backup job end time...",
              "Backup job update complete", 0);
}

std::unique_ptr<VaulderBackupJobRunReport> CBackupInterface::GetBackupReport(uint64_t job_id,
                                                                             uint32_t version) {
  // A zero id is a caller's error and fatal, while a version that cannot be rebuilt gives null,
  // which ServerResponseUploadDequeue records as an unknown error.
  if (job_id == 0 || version == 0) VAULDER_FATAL("CBackupInterface::GetBackupReport");
  std::unique_ptr<VaulderBackupJobRunReport> report = ReconstructRunReport(job_id, version);
  if (report == nullptr) return nullptr;
  // A report another client wrote: one its readers cannot show counts as not rebuilt.
  if (!report->IsClosed() || !report->IsWellFormed()) {
    vaulder::WriteLogLine("CBackupInterface::GetBackupReport: version " + std::to_string(version) +
                          " of backup job " + std::to_string(job_id) + " is a malformed report");
    return nullptr;
  }
  return report;
}

// Reads only the object id and timestamp from info, so callers may already have taken its header
// and metadata out to pass them here.
void CBackupInterface::QueueModify(const Info& info, std::unique_ptr<VaulderBackupJob> header,
                                   std::unique_ptr<VaulderBackupJobMetadata> metadata,
                                   const char* progress, const char* completion, int32_t group) {
  std::vector<vaulder_client_modify_object_metadata_parameters> parameters(1);
  parameters[0].object_id = info.get_object_id();
  parameters[0].skip_unique_id_check = false;
  parameters[0].unique_id.set_null();
  // Keeps the lock through the modification, so the job can still be started from here at its next
  // due time.
  parameters[0].keep_lock = true;
  parameters[0].header = std::move(header);
  parameters[0].metadata = std::move(metadata);
  auto action = std::make_unique<Action>();
  action->InitModifyMetadata(group, kBackupObjectType, {info.get_object_id()},
                             {static_cast<int64_t>(info.get_timestamp())}, std::move(parameters));
  action->progress_text = progress;
  action->completion_text = completion;
  s_.central.EnqueueAction(std::move(action), true);
}

// ---- Server responses
// ----------------------------------------------------------------------------

void CBackupInterface::ServerResponseCreateSuccess(const Action& action) {
  UpdateJobs(action.object_ids);
  if (action.object_ids.size() != 1 || action.create_parameters == nullptr ||
      action.create_parameters->size() != 1) {
    VAULDER_FATAL("CBackupInterface::ServerResponseCreateSuccess");
  }
  // A header of another type gives null and merely starts no run, whereas a wrong number of
  // objects above is fatal.
  const auto* job =
      dynamic_cast<const VaulderBackupJob*>((*action.create_parameters)[0].header.get());
  // A run-now job starts as soon as its creation is confirmed; other kinds wait until
  // MaintenanceCheck finds them due.
  if (job != nullptr && job->ScheduleKind == RunNow) RunJob(action.object_ids[0]);
}

void CBackupInterface::ServerResponseModifySuccess(const Action& action) {
  UpdateJobs(action.object_ids);
}

void CBackupInterface::ServerResponseUploadProgress(uint64_t job_id, bool has_entry) {
  // Progress must name a job and have an entry; either one missing is fatal, not ignored.
  if (job_id == 0 || !has_entry) VAULDER_FATAL("CBackupInterface::ServerResponseUploadProgress");
  UpdateJob(job_id, false);
}

}  // namespace vaulder_app
