// The backup interface's seams without a frame, an engine or a document area: a store of
// backup job objects that fills summaries for exactly the parts asked (`FakeBackupEngine`, the
// recording engine port, which also keeps the stored backup state as bytes, so a restart reads
// back what was written), the central interface recording its actions, filter 301, the document
// state's iterators with the file step's starts recorded, answered dialogs and a list of rows.
// Tests, the gallery and the benchmarks share them.
#ifndef APP_TESTING_RECORDING_BACKUP_SEAMS_H
#define APP_TESTING_RECORDING_BACKUP_SEAMS_H

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/backup/backup_params.h"
#include "app/backup/backup_seams.h"
#include "app/core/action.h"
#include "app/core/front_end_object_builder.h"
#include "app/records/backup_job.h"
#include "app/records/backup_state.h"
#include "app/records/file_iterator.h"
#include "app/testing/recording_engine_port.h"
#include "engine/records/object_info.h"
#include "engine/records/object_version_info.h"
#include "engine/records/user_info.h"
#include "engine/serialization/serializer.h"
#include "engine/streams/output_stream.h"

namespace vaulder_app::testing {

// One backup job object of the store.
struct FakeBackupJob {
  // The summary parts are copied from these fields when they are asked for, so a test changes a
  // job by writing here and the next `get_object_info` shows it.
  VaulderBackupJob header;
  VaulderBackupJobMetadata metadata;
  // The lock part always reports the object as locked, and this flag only picks the side: true
  // gives a local lock, false a remote one.
  bool locked_locally = true;
  int64_t created = 0;
  bool unsynchronized = false;
  bool synchronizing = false;
  // Listed in a summary in this order. The list is independent of `reports`: a version that stands
  // here without a report is shown in the summary, but `reconstruct_version` returns false for it.
  std::vector<uint32_t> versions;
  std::map<uint32_t, VaulderBackupJobRunReport> reports;  // what each version rebuilds to
  // Handed out as it stands; nothing in the store advances it when a job changes, so a test that
  // needs a newer stamp sets it.
  uint64_t timestamp = 1;
};

class FakeBackupEngine final : public RecordingEnginePort {
 public:
  // The program registers its classes at start-up; a rebuilt report is read through the
  // front-end builder as the engine's sink reads it.
  FakeBackupEngine() { RegisterFrontEndClass<VaulderBackupJobRunReport>(); }
  // Fills only the parts whose bit is set in `mask`, so code that reads a part it did not ask for
  // does not find the job's value there. An unknown id returns false with `out` untouched, yet
  // still counts in `summaries`.
  bool get_object_info(uint64_t id, uint32_t mask, vaulder_object_info& out) override {
    ++summaries;
    const auto it = jobs.find(id);
    if (it == jobs.end()) return false;
    const FakeBackupJob& job = it->second;
    // The 3 is the same object type that `fetch_object_ids` accepts; the two must stay equal.
    out.begin(mask, 3, id, job.timestamp);
    if ((mask & vaulder_object_info::kHeader) != 0) {
      out.get_header_object() = std::make_unique<VaulderBackupJob>(job.header);
    }
    if ((mask & vaulder_object_info::kMetadata) != 0) {
      out.get_metadata_object() = std::make_unique<VaulderBackupJobMetadata>(job.metadata);
    }
    if ((mask & vaulder_object_info::kLock) != 0) {
      out.get_is_locked() = true;
      out.get_is_locked_locally() = job.locked_locally;
      out.get_is_locked_remotely() = !job.locked_locally;
    }
    if ((mask & vaulder_object_info::kCreation) != 0) out.get_create_time() = job.created;
    if ((mask & vaulder_object_info::kVersionSummary) != 0) {
      out.get_is_unsynchronized() = job.unsynchronized;
      out.get_is_synchronizing() = job.synchronizing;
    }
    if ((mask & vaulder_object_info::kVersions) != 0) {
      for (const uint32_t version : job.versions) {
        auto* info = new vaulder_object_version_info;
        info->version_id = version;
        out.get_versions().Add(info);
      }
    }
    return true;
  }
  // The ids come out ascending, since the map is ordered by id. An empty store still succeeds with
  // an empty list, while another object type fails and leaves `out` as it was.
  bool fetch_object_ids(uint32_t object_type, std::vector<uint64_t>& out) override {
    if (object_type != 3) return false;
    out.clear();
    for (const auto& [id, job] : jobs) out.push_back(id);
    return true;
  }
  // Success gives a record with nothing filled in; clear `users_readable` to take the caller's
  // failure path.
  bool get_user_info(std::unique_ptr<vaulder_user_info>& out) override {
    if (!users_readable) return false;
    out = std::make_unique<vaulder_user_info>();
    return true;
  }
  bool current_user_has_null_key(bool& out) override {
    out = null_key;
    return true;
  }
  // Keeps the state as bytes rather than as the object, so later changes to the caller's object do
  // not reach the stored copy. Each accepted call replaces the earlier bytes whole; a refused one
  // (another kind, or null) changes neither `stored` nor `stores`.
  bool store_local_persistent_state(int32_t kind, vaulder_serialized_object* state) override {
    if (kind != kBackupKind || state == nullptr) return false;
    ++stores;
    vaulder_serialization_buffer buffer;
    vaulder_serializer serializer(buffer);
    serializer.serialize(*state);
    stored.assign(buffer.data(), buffer.data() + buffer.used_size());
    return true;
  }
  bool get_local_persistent_state(int32_t kind, std::unique_ptr<vaulder_serialized_object>& out,
                                  std::unique_ptr<OutputStream>, ProgressCallback,
                                  platform::MessageTarget*, std::string&) override {
    // False is returned for another kind only. Nothing stored and unreadable bytes both return
    // true with a null `out`, so callers must test the pointer as well as the result.
    if (kind != kBackupKind) return false;
    out.reset();
    if (stored.empty()) return true;
    std::unique_ptr<CBackupState> state;
    vaulder_serialization_buffer buffer;
    buffer.assign_for_reading(stored.data(), stored.size());
    vaulder_serializer serializer(buffer);
    try {
      // The envelope has to be opened before the object is read out of it, mirroring the single
      // `serialize` call that wrote it.
      serializer.deserialize();
      serializer.bufferize(state);
    } catch (const vaulder_serialization_exception&) {
      // Drops whatever was built before the read failed, so a half-read state is never handed out.
      state.reset();
    }
    out = std::move(state);
    return true;
  }
  // The version's report, serialized into the sinks as the engine rebuilds a version.
  bool reconstruct_version(uint64_t job_id, uint32_t version, bool,
                           std::vector<std::unique_ptr<OutputStream>> sinks, ProgressCallback,
                           platform::MessageTarget*, const volatile uint8_t*,
                           bool& content_missing) override {
    // Set before the lookups, so it is false on every path; an unknown job or a version without a
    // report shows in the return value alone.
    content_missing = false;
    const auto job = jobs.find(job_id);
    if (job == jobs.end()) return false;
    const auto report = job->second.reports.find(version);
    if (report == job->second.reports.end()) return false;
    VaulderBackupJobRunReport copy(report->second);
    vaulder_serialization_buffer buffer;
    vaulder_serializer serializer(buffer);
    serializer.serialize(copy);
    // Each sink gets the whole report in one piece and is then closed. The first sink that refuses
    // ends the call, and those after it receive nothing.
    for (auto& sink : sinks) {
      if (!sink->AppendData(buffer.data(), static_cast<uint32_t>(buffer.used_size()), true) ||
          !sink->SetEndOfData()) {
        return false;
      }
    }
    return true;
  }
  bool is_online_session() override { return online; }
  // The exact opposite of `is_online_session`, so one of the two always holds; a session that is
  // not yet usable is expressed through `ready`.
  bool is_offline_session() override { return !online; }
  bool is_session_ready() override { return ready; }

  static constexpr int32_t kBackupKind = 3;
  std::map<uint64_t, FakeBackupJob> jobs;
  // Empty means that nothing was stored. A test can put its own bytes here to have them read back
  // as a saved state.
  std::vector<uint8_t> stored;  // the stored state's envelope
  int stores = 0;
  int summaries = 0;
  bool online = true;
  bool ready = true;
  bool null_key = false;
  bool users_readable = true;
};

class RecordingBackupCentral final : public BackupCentral {
 public:
  std::string GetUserName() override { return "alice"; }
  int32_t GetConnectionState() override { return connection_state; }
  bool IsTransaction() override { return transaction; }
  bool IsShutdownPending() override { return shutdown_pending; }
  // Counts up before returning, so with `group` at 0 the first id is 1 and 0 is not given out.
  int32_t NewActionGroupId() override { return ++group; }
  // Takes ownership and always accepts, but runs nothing: the actions stay in `actions` until the
  // test plays the answers itself.
  bool EnqueueAction(std::unique_ptr<Action> action, bool) override {
    actions.push_back(std::move(action));
    return true;
  }
  void PostPumpActions() override { ++pumps; }
  void SetStatusCountText(const std::string& text) override { status_count = text; }
  void BeginWaitCursor() override { ++wait_cursors; }
  void EndWaitCursor() override { --wait_cursors; }
  void DebugLog(const std::string& text) override { debug.push_back(text); }
  int32_t GetUploadChunkKB() override { return 256; }

  // The queued actions of `type`, in order.
  std::vector<Action*> Of(int32_t type) const {
    // The pointers are borrowed from `actions`; they survive further enqueuing but not the removal
    // of their action.
    std::vector<Action*> out;
    for (const auto& action : actions) {
      if (action->type == type) out.push_back(action.get());
    }
    return out;
  }

  int32_t connection_state = 1;
  bool transaction = false;
  bool shutdown_pending = false;
  int32_t group = 0;
  std::vector<std::unique_ptr<Action>> actions;
  int pumps = 0;
  std::string status_count;
  // The nesting depth: 0 once every begin has had its end, negative after an end too many.
  int wait_cursors = 0;
  std::vector<std::string> debug;
};

class RecordingBackupFilters final : public BackupFilters {
 public:
  bool IsFilterAvailable(uint32_t filter_id) override { return filter_id == kBackupJobsFilter; }
  // One list serves whatever filter id is passed. It is kept ascending and free of duplicates:
  // with 2 and 5 present, adding 4 gives 2, 4, 5, and adding 5 again changes nothing. The binary
  // search relies on that order, so a test filling `ids` directly must keep it sorted.
  void AddObjIDToFilter(uint32_t, uint64_t id) override {
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id) ids.insert(at, id);
  }
  void RemoveObjIDFromAllFilters(uint64_t id) override {
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    // Logged even when the id was not in the list, so this records the calls and not the actual
    // removals.
    removed.push_back(id);
  }
  std::vector<uint64_t> GetObjIDsInFilter(uint32_t) override { return ids; }
  void UpdateObjectCounts() override { ++count_updates; }
  void SetFilter(uint32_t filter_id) override { selected = filter_id; }

  std::vector<uint64_t> ids;
  std::vector<uint64_t> removed;
  int count_updates = 0;
  uint32_t selected = 0;
};

class RecordingBackupDocuments final : public BackupDocuments {
 public:
  std::string GetBackupsFolderName() override { return "alice's backups"; }
  uint64_t AddFileIteratorInfo(std::unique_ptr<VaulderFileIterator> iterator) override {
    // With `last_id` starting at 40 the first iterator gets 41, and ids are not reused after a
    // removal.
    iterators[++last_id] = std::move(iterator);
    return last_id;
  }
  // The pointer stays owned by the map and dies with `RemoveFileIteratorInfo`; an unknown id gives
  // null.
  VaulderFileIterator* FindFileIterator(uint64_t id) override {
    const auto it = iterators.find(id);
    return it == iterators.end() ? nullptr : it->second.get();
  }
  void FileIteratorChanged(uint64_t id) override { changed.push_back(id); }
  void RemoveFileIteratorInfo(uint64_t id) override {
    iterators.erase(id);
    removed.push_back(id);
  }
  // Only notes the job; no file is processed, so the test moves the iterator on by itself.
  void BackupNextFile(uint64_t job_id) override { steps.push_back(job_id); }

  std::map<uint64_t, std::unique_ptr<VaulderFileIterator>> iterators;
  uint64_t last_id = 40;
  std::vector<uint64_t> changed;
  std::vector<uint64_t> removed;
  std::vector<uint64_t> steps;
};

class RecordingBackupDialogs final : public BackupDialogs {
 public:
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    // With no scripted answer left, the reply is no; the question has been recorded by then either
    // way.
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void Inform(const std::string& text) override { messages.push_back(text); }
  int RunJobWizard(BackupJobWizParams& params) override {
    ++wizards;
    // Taken before `fill_wizard` runs, so these show what the caller passed in and not what the
    // scripted person entered.
    wizard_new = params.NewJob;
    wizard_names = params.JobNames;
    if (fill_wizard) fill_wizard(params);
    return wizard_result;
  }
  void ShowReport(BackupReportParams& params) override {
    ++reports_shown;
    report_name = params.Name;
    report_count = params.Reports.size();
  }

  std::deque<bool> answers;
  std::vector<std::string> questions;
  std::vector<std::string> messages;
  int wizards = 0;
  bool wizard_new = false;
  std::vector<std::string> wizard_names;
  std::function<void(BackupJobWizParams&)> fill_wizard;
  int wizard_result = 1;
  int reports_shown = 0;
  std::string report_name;
  size_t report_count = 0;
};

class RecordingBackupList final : public BackupListView {
 public:
  void Clear() override {
    order.clear();
    rows.clear();
  }
  void SetRowsUserData(const std::vector<uint64_t>& ids) override {
    order = ids;
    // The rows now exist by id but have no contents until `SetJobRow` supplies them; `HasRow` and
    // `RowCount` go by `order` and count them already.
    rows.clear();
  }
  void SetJobRow(const BackupJobRow& row) override {
    // A known row keeps its place and a new one goes last: with 7 and 9 listed, setting 9 leaves
    // the order alone, and setting 8 gives 7, 9, 8.
    if (std::find(order.begin(), order.end(), row.id) == order.end()) order.push_back(row.id);
    rows[row.id] = row;
  }
  void DeleteRow(uint64_t id) override {
    order.erase(std::remove(order.begin(), order.end(), id), order.end());
    rows.erase(id);
  }
  bool HasRow(uint64_t id) override {
    return std::find(order.begin(), order.end(), id) != order.end();
  }
  std::vector<uint64_t> SelectedIds() override { return selected; }
  int32_t RowCount() override { return static_cast<int32_t>(order.size()); }
  std::vector<std::string> GetJobNames() override {
    std::vector<std::string> names;
    // Looking up an id whose row was not yet set creates a default row for it, so the names match
    // `order` one to one.
    for (const uint64_t id : order) names.push_back(rows[id].name);
    return names;
  }
  void Redisplay() override { ++redisplays; }
  void EnsureRowVisible(uint64_t id) override { visible = id; }
  // Copies the ids of this moment; rows added or deleted later do not change `selected`.
  void SelectAll() override { selected = order; }

  std::vector<uint64_t> order;
  std::map<uint64_t, BackupJobRow> rows;
  std::vector<uint64_t> selected;
  int redisplays = 0;
  uint64_t visible = 0;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_RECORDING_BACKUP_SEAMS_H
