// CBackupInterface's command and list side: command enabling, the four commands, the status
// count, and keeping the job list and filter 301 in step with the store.
#include <algorithm>
#include <chrono>
#include <utility>

#include "app/backup/backup_interface.h"
#include "app/backup/backup_job_rules.h"
#include "app/backup/backup_job_summary.h"
#include "app/backup/backup_params.h"
#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/records/file_iterator.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "engine/records/object_version_info.h"
#include "engine/records/share_list.h"
#include "engine/records/user_info.h"

namespace vaulder_app {

using Info = vaulder_object_info;
using backup_summary::HeaderOf;
using backup_summary::kRowMask;
using backup_summary::Plural;
using backup_summary::WaitCursor;

namespace {

// Uses the steady clock, so a change of the system time can't distort the logged duration. The
// cast drops fractions: 1.9 ms is logged as 1.
long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

}  // namespace

// ---- Enabling
// ------------------------------------------------------------------------------------

bool CBackupInterface::IsCommandEnabled(int32_t command) {
  // Select all touches nothing but the list's selection, so it alone stays available during a
  // transaction. The other commands are refused here before any job is read.
  if (command != kBackupSelectAll && s_.central.IsTransaction()) return false;
  const std::vector<uint64_t> selected =
      list_ != nullptr ? list_->SelectedIds() : std::vector<uint64_t>();
  switch (command) {
    case kBackupSelectAll:
      return active_ && (IsOnline() || s_.central.GetConnectionState() == 2);
    case kBackupNewJob:
      return IsOnline();
    // Edit takes exactly one selected job. EditJob tests the job again, because it may have
    // started to run since the command was enabled.
    case kBackupEdit:
      return IsOnline() && active_ && selected.size() == 1 &&
             !FilterEditableJobs(selected, true, true).empty();
    // One deletable job in the selection is enough, so the filter stops at the first it finds.
    // DeleteJobs sorts out the running ones later.
    case kBackupDelete:
      return IsOnline() && active_ && !selected.empty() &&
             !FilterDeletableJobs(selected, true).empty();
    // No online session is asked for, unlike the commands that change jobs. The job must be
    // synchronized, the same condition on which ViewReport returns without a dialog.
    case kBackupViewReport:
      return active_ && selected.size() == 1 &&
             !FilterJobsBySynchronization(selected, true, true).empty();
    default:
      vaulder::WriteLogLine("CBackupInterface::IsCommandEnabled: illegal/unknown command");
      VAULDER_FATAL("CBackupInterface::IsCommandEnabled");
  }
}

// Returns the ids whose editability equals `editable`, in the order given. A job that can't be
// read counts as neither editable nor uneditable and is left out. With `first_only` the result
// holds at most one id, which is enough for a test on empty. The lock is read because
// IsJobEditable is judged from `info`.
std::vector<uint64_t> CBackupInterface::FilterEditableJobs(const std::vector<uint64_t>& ids,
                                                           bool editable, bool first_only) {
  std::vector<uint64_t> out;
  for (const uint64_t id : ids) {
    WaitCursor wait(s_.central);
    Info info;
    if (!ReadJob(id, Info::kLock, info)) continue;
    if (IsJobEditable(info) != editable) continue;
    out.push_back(id);
    if (first_only) break;
  }
  return out;
}

// Reads each job with mask 0, since only the success of the read matters and no part of `info` is
// used. Whether the session is online and ready is asked again for each job, so a connection lost
// halfway leaves the rest out.
std::vector<uint64_t> CBackupInterface::FilterDeletableJobs(const std::vector<uint64_t>& ids,
                                                            bool first_only) {
  std::vector<uint64_t> out;
  for (const uint64_t id : ids) {
    WaitCursor wait(s_.central);
    Info info;
    if (!ReadJob(id, 0, info)) continue;
    if (!IsOnlineAndReady() || IsJobRunningOrListing(id)) continue;
    out.push_back(id);
    if (first_only) break;
  }
  return out;
}

std::vector<uint64_t> CBackupInterface::FilterJobsBySynchronization(
    const std::vector<uint64_t>& ids, bool synchronized, bool first_only) {
  std::vector<uint64_t> out;
  for (const uint64_t id : ids) {
    WaitCursor wait(s_.central);
    Info info;
    if (!ReadJob(id, Info::kVersionSummary, info)) continue;
    // The negation binds first, so this compares "is synchronized" with the wanted value. An
    // unsynchronized job gives false; with `synchronized` true the two differ and the job is
    // skipped.
    if (!info.get_is_unsynchronized() != synchronized) continue;
    out.push_back(id);
    if (first_only) break;
  }
  return out;
}

// ---- Commands
// ------------------------------------------------------------------------------------

void CBackupInterface::SelectAll() {
  if (list_ != nullptr) list_->SelectAll();
}

// Lets the wizard work on a fresh header and metadata, then queues one create action that takes
// both over. Nothing is queued when the wizard returns -2 or 2, or when the user's info can't be
// read.
void CBackupInterface::CreateJob() {
  auto job = std::make_unique<VaulderBackupJob>();
  auto metadata = std::make_unique<VaulderBackupJobMetadata>();
  BackupJobWizParams params;
  params.NewJob = true;
  if (list_ != nullptr) params.JobNames = list_->GetJobNames();
  // The wizard gets plain pointers while ownership stays here. Both objects may therefore be moved
  // into the request only after RunJobWizard has returned.
  params.job = job.get();
  params.metadata = metadata.get();
  const int result = s_.dialogs.RunJobWizard(params);
  if (result == -2 || result == 2) return;
  std::unique_ptr<vaulder_user_info> users;
  if (!s_.users.get_user_info(users) || users == nullptr) return;
  std::vector<vaulder_client_create_object_parameters> parameters(1);
  vaulder_client_create_object_parameters& p = parameters[0];
  p.last_known_user_timestamp = users->get_newest_timestamp();
  p.object_type = kBackupObjectType;
  p.skip_unique_id_check = false;
  // A job has no unique id: an empty one that is not marked null stops the engine.
  p.unique_id.set_null();
  // Locked by its creator: only the machine that made a job runs it.
  p.first_version = true;
  p.header = std::move(job);
  p.metadata = std::move(metadata);
  p.share_list.set_manager(s_.central.GetUserName());
  auto action = std::make_unique<Action>();
  action->InitCreateObjects(s_.central.NewActionGroupId(), kBackupObjectType,
                            std::move(parameters));
  action->takes_created_ids = true;
  action->progress_text = "Creating backup job...";
  action->completion_text = "Backup job created";
  s_.central.EnqueueAction(std::move(action), true);
  s_.central.PostPumpActions();
}

// Runs the wizard on a stored job and queues the change. The read asks for the lock as well as the
// header and metadata, because the editable test comes before the wizard. Id 0 stands for no job.
void CBackupInterface::EditJob(uint64_t job_id) {
  if (job_id == 0) return;
  Info info;
  if (!ReadJob(job_id, Info::kHeader | Info::kMetadata | Info::kLock, info)) return;
  if (!IsJobEditable(info)) {
    // A job locked elsewhere gets the first message even if it is also running. When neither
    // reason applies, the command ends without a message.
    if (!info.get_is_locked_locally()) {
      s_.dialogs.Inform("You can only edit local backup jobs.");
    } else if (IsJobRunningOrListing(job_id)) {
      s_.dialogs.Inform("You can't edit backup jobs that are currently running.");
    }
    return;
  }
  std::unique_ptr<VaulderBackupJob> header = backup_summary::TakeHeader(info);
  std::unique_ptr<VaulderBackupJobMetadata> metadata = backup_summary::TakeMetadata(info);
  BackupJobWizParams params;
  params.NewJob = false;
  if (list_ != nullptr) params.JobNames = list_->GetJobNames();
  params.job = header.get();
  params.metadata = metadata.get();
  // Names the job under edit for as long as the wizard is open. Both ways out reset it to 0, the
  // exception path included; otherwise the job would still count as being edited after the wizard
  // had gone.
  edited_job_id_ = job_id;
  int result = 2;
  try {
    result = s_.dialogs.RunJobWizard(params);
  } catch (...) {
    edited_job_id_ = 0;
    throw;
  }
  edited_job_id_ = 0;
  if (result == -2 || result == 2) return;
  QueueModify(info, std::move(header), std::move(metadata), "Updating backup job...",
              "Backup job update complete", 0);
  s_.central.PostPumpActions();
}

void CBackupInterface::DeleteSelectedJobs() {
  if (list_ == nullptr) return;
  const std::vector<uint64_t> ids = list_->SelectedIds();
  if (!ids.empty()) DeleteJobs(ids);
}

void CBackupInterface::DeleteJobs(const std::vector<uint64_t>& ids) {
  // The question counts all ids passed in, running jobs included, while the progress text counts
  // `kept`. With 3 selected and 1 running, the question says 3 and the progress text 2.
  if (!s_.dialogs.AskYesNo("Are you sure you want to delete the currently selected " +
                           std::to_string(ids.size()) + " backup job" + Plural(ids.size()) + "?")) {
    return;
  }
  std::vector<uint64_t> kept;
  bool asked = false;
  for (const uint64_t id : ids) {
    if (!IsJobRunningOrListing(id)) {
      kept.push_back(id);
      continue;
    }
    // The question about running jobs comes once, at the first one found; later ones are left out
    // silently. Answering no cancels the whole deletion, including the jobs already in `kept`.
    if (asked) continue;
    asked = true;
    if (!s_.dialogs.AskYesNo("One or more of the selected backup jobs are currently running and "
                             "so cannot be deleted.\nDo you wish to continue without these "
                             "jobs?")) {
      return;
    }
  }
  // Nothing left to delete: a request without objects is not one the server takes.
  if (kept.empty()) return;
  auto action = std::make_unique<Action>();
  action->type = kActionDeleteObjects;
  action->group_id = 0;
  action->object_type = kBackupObjectType;
  // Copied, not moved: the texts below still need the size of `kept`.
  action->object_ids = kept;
  action->progress_text =
      "Deleting " + std::to_string(kept.size()) + " backup job" + Plural(kept.size()) + "...";
  action->completion_text = "Backup job" + Plural(kept.size()) + " deleted";
  s_.central.EnqueueAction(std::move(action), true);
  s_.central.PostPumpActions();
}

// Collects one run report per version of the job, in the order of its version list, and shows them
// together. The header is read for the job's name, the version summary for the synchronization
// test.
void CBackupInterface::ViewReport(uint64_t job_id) {
  Info info;
  if (!ReadJob(job_id, Info::kHeader | Info::kVersions | Info::kVersionSummary, info)) return;
  if (info.get_is_unsynchronized()) return;
  BackupReportParams params;
  params.Name = HeaderOf(info)->Name;
  const auto& versions = info.get_versions();
  for (int i = 0; i < versions.GetSize(); ++i) {
    std::unique_ptr<VaulderBackupJobRunReport> report =
        GetBackupReport(job_id, versions[i]->version_id);
    // All or nothing: a single report that can't be had ends the command without a dialog, so the
    // user never sees an incomplete series.
    if (report == nullptr) return;
    params.Reports.push_back(std::move(report));
  }
  s_.dialogs.ShowReport(params);
}

// ---- List
// ----------------------------------------------------------------------------------------

void CBackupInterface::UpdateStatusCount() {
  // While the view is inactive the status text is left alone.
  if (!active_ || list_ == nullptr) return;
  const size_t selected = list_->SelectedIds().size();
  const int32_t rows = list_->RowCount();
  // A selection takes precedence over the total. Without one, only a count of exactly 1 uses the
  // singular, so an empty list reads "0 jobs".
  if (selected > 0) {
    s_.central.SetStatusCountText(std::to_string(selected) + " selected");
  } else if (rows == 1) {
    s_.central.SetStatusCountText("1 job");
  } else {
    s_.central.SetStatusCountText(std::to_string(rows) + " jobs");
  }
}

void CBackupInterface::SetFilter(uint32_t filter_id, bool refresh) {
  if (filter_id < 300 || filter_id > 302) return;
  // Kept even when the session is closed or the view inactive, so that a later RefreshList uses
  // it. It must be set before the refresh below, which reads it.
  filter_id_ = filter_id;
  if (!IsSessionOpen() || !active_) return;
  if (refresh) RefreshList();
  s_.filters.SetFilter(filter_id_);
}

// The filter must already exist; a missing one is fatal. UpdateJobs calls this for every job it
// can read, so the same id can be added repeatedly.
void CBackupInterface::AddToFilter(uint64_t job_id) {
  if (!s_.filters.IsFilterAvailable(kBackupJobsFilter)) {
    VAULDER_FATAL("CHostTreeView::AddObjIDtoFilter");
  }
  s_.filters.AddObjIDToFilter(kBackupJobsFilter, job_id);
}

void CBackupInterface::DoInitialFilterAndDisplaySequence() {
  if (!IsSessionOpen()) return;
  WaitCursor wait(s_.central);
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint64_t> ids;
  // A failed fetch counts as no jobs, and whatever it left in `ids` is dropped. The list and
  // counts are still refreshed below.
  if (!s_.objects.fetch_object_ids(kBackupObjectType, ids)) ids.clear();
  for (const uint64_t id : ids) {
    Info info;
    // Read with the same mask as the rows, so a job that couldn't fill a row doesn't enter the
    // filter here.
    if (ReadJob(id, kRowMask, info)) AddToFilter(id);
  }
  s_.central.DebugLog("CBackupInterface::DoInitialFilterAndDisplaySequence: " +
                      std::to_string(MillisecondsSince(start)) + " ms");
  RefreshList();
  UpdateStatusCount();
  s_.filters.UpdateObjectCounts();
}

// Gives the list its row ids first, then fills the rows one by one. A job that can't be read is
// erased and everything starts over, because the list already holds a row for it. With {5, 6, 7}
// and 6 unreadable, row 5 is filled, the rows are set again to {5, 7} and both are filled. Each
// restart shortens `ids` by one, so the loop ends. `ids` is taken by value because it is changed
// here.
void CBackupInterface::FillRows(std::vector<uint64_t> ids) {
  bool restart = true;
  while (restart) {
    restart = false;
    list_->SetRowsUserData(ids);
    for (size_t i = 0; i < ids.size(); ++i) {
      Info info;
      if (!ReadJob(ids[i], kRowMask, info)) {
        ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(i));
        restart = true;
        break;
      }
      UpdateJobRow(info);
    }
  }
}

void CBackupInterface::RefreshList() {
  if (list_ == nullptr) return;
  WaitCursor wait(s_.central);
  const auto start = std::chrono::steady_clock::now();
  list_->Clear();
  // When any of these conditions fails, the list just cleared stays empty.
  if (IsSessionOpen() && active_ && s_.filters.IsFilterAvailable(filter_id_)) {
    FillRows(s_.filters.GetObjIDsInFilter(filter_id_));
  }
  list_->Redisplay();
  s_.central.DebugLog("CBackupInterface::RefreshList: " + std::to_string(list_->RowCount()) +
                      " jobs: " + std::to_string(MillisecondsSince(start)) + " ms");
  UpdateStatusCount();
}

void CBackupInterface::UpdateJob(uint64_t job_id, bool /*flag*/) { UpdateJobs({job_id}); }

// Brings the given jobs' rows in line with the store. A job that can't be read loses its row; a
// readable one enters the filter and has its row written while the view is active, or removed
// while it is not.
void CBackupInterface::UpdateJobs(const std::vector<uint64_t>& ids) {
  uint64_t last = 0;
  for (const uint64_t id : ids) {
    Info info;
    if (!ReadJob(id, kRowMask, info)) {
      if (list_ != nullptr && list_->HasRow(id)) list_->DeleteRow(id);
      continue;
    }
    AddToFilter(id);
    if (list_ == nullptr) continue;
    if (active_) {
      UpdateJobRow(info);
      last = id;
    } else if (list_->HasRow(id)) {
      list_->DeleteRow(id);
    }
  }
  if (list_ != nullptr) {
    list_->Redisplay();
    // Only the last row written is scrolled into view, after the redisplay; 0 means that none was
    // written.
    if (last != 0) list_->EnsureRowVisible(last);
  }
  UpdateStatusCount();
  s_.filters.UpdateObjectCounts();
}

// `info` must have been read with kRowMask, since the header is used without a test for null.
// `list_` must exist too; the callers check it.
void CBackupInterface::UpdateJobRow(Info& info) {
  const VaulderBackupJob& job = *HeaderOf(info);
  const uint64_t id = info.get_object_id();
  BackupJobRow row;
  row.id = id;
  row.name = job.Name;
  row.local = info.get_is_locked_locally();
  row.running = IsJobRunningOrListing(id);
  row.status = job.GetLastStatus();
  row.schedule = job.GetJobScheduleDescription(ShownBackupTimeTexts());
  const VaulderFileIterator* iterator = nullptr;
  // A running job shows its start time and live progress, a job whose files are still being listed
  // its start time without progress, and an idle one the end of its last run with -1 for the
  // elapsed minutes.
  if (IsJobRunning(id)) {
    iterator = s_.documents.FindFileIterator(state_->GetBackupIteratorID(id));
    row.time_shown = job.LastRunStartTime;
    row.elapsed_minutes = state_->GetElapsedMinutes(id);
  } else if (IsJobListing(id)) {
    // No files yet: the row counts none until the list is made.
    row.time_shown = job.LastRunStartTime;
    row.elapsed_minutes = listings_.at(id).elapsed_minutes;
  } else {
    row.time_shown = job.LastRunEndTime;
    row.elapsed_minutes = -1;
  }
  // Without an iterator the sizes, file count and position keep the row's defaults.
  if (iterator != nullptr) {
    row.completed_size = iterator->GetCompletedSize();
    row.total_size = iterator->GetTotalSize();
    row.files = iterator->GetFileCount();
    // The index is -1 before the first file, so a list of 10 files not yet begun shows position 0.
    row.position = std::max(iterator->current_index, 0);
  }
  list_->SetJobRow(row);
}

}  // namespace vaulder_app
