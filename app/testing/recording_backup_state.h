// The backup area's state as the documents area's backup file step reaches it, recording:
// each running job has its report entries (path, success, value or code) and its iterator id;
// saves, row updates and report uploads are counted and kept in call order in `calls`. A job
// that is not running stops the test (the real state's broken invariant).
#ifndef APP_TESTING_RECORDING_BACKUP_STATE_H
#define APP_TESTING_RECORDING_BACKUP_STATE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/core/backup_state_port.h"

namespace vaulder_app::testing {

class RecordingBackupState final : public BackupStatePort {
 public:
  struct FileEntry {
    std::string path;
    bool succeeded = false;
    int64_t value = 0;  // the version id, or the failure code
  };
  struct Job {
    uint64_t iterator_id = 0;
    std::vector<FileEntry> files;
    int32_t uploads = 0;
    int32_t upload_code = 0;  // the last UploadBackupReport's code
    int32_t updates = 0;
    BackupSources sources;
  };

  // Registers a running job with its iterator and what it backs up.
  void AddJob(uint64_t job_id, uint64_t iterator_id, BackupSources sources) {
    jobs[job_id].iterator_id = iterator_id;
    jobs[job_id].sources = std::move(sources);
  }

  void ReportFileSuccess(uint64_t job_id, const std::string& path, int64_t version_id) override {
    Running(job_id).files.push_back({path, true, version_id});
    calls.push_back("success " + path);
  }
  void ReportFileFailure(uint64_t job_id, const std::string& path, int32_t code) override {
    Running(job_id).files.push_back({path, false, code});
    calls.push_back("failure " + std::to_string(code) + " " + path);
  }
  uint64_t GetBackupIteratorID(uint64_t job_id) override { return Running(job_id).iterator_id; }
  bool GetBackupSources(uint64_t job_id, BackupSources& sources) override {
    sources = Running(job_id).sources;
    return true;
  }
  void SaveStateNow() override {
    ++saves;
    calls.push_back("save");
  }
  void UpdateJob(uint64_t job_id, bool) override {
    ++Running(job_id).updates;
    calls.push_back("update");
  }
  void UploadBackupReport(uint64_t job_id, int32_t failure_code) override {
    Job& job = Running(job_id);
    ++job.uploads;
    job.upload_code = failure_code;
    calls.push_back("upload " + std::to_string(failure_code));
  }

  std::map<uint64_t, Job> jobs;
  std::vector<std::string> calls;
  int32_t saves = 0;

 private:
  Job& Running(uint64_t job_id) {
    const auto found = jobs.find(job_id);
    if (found == jobs.end()) {
      ADD_FAILURE() << "backup job " << job_id << " is not running";
      return missing_;
    }
    return found->second;
  }
  Job missing_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_RECORDING_BACKUP_STATE_H
