// SecureDeleteManager: takes plaintext files of a session out of their places at once and
// wipes them one after another on a background thread at the lowest priority.
//
// EnqueueFile moves the file into the session's wipe folder under a random name ending in
// ".wipe" (never replacing an entry there); the worker overwrites and deletes the queued files
// with the office's method and passes. Files still queued when the manager is destroyed stay
// in the wipe folder under their ".wipe" names, and Start(resume) queues them again.
//
// The worker reports to the main frame through posted messages (all with parameters 0):
//   4025 idle: the queue is empty (also posted by Start)
//   4026 working: a file is being wiped
//   4027 error: a wipe failed, or the manager was stopped while files remained
//   4028 warning: a file was deleted, but its overwrite went to new blocks (copy-on-write file
//        system), so traces may stay on the disk; once until the queue has been empty again
//   4030 finished: the queue became empty after RequestFinish
// and the wipe itself posts 4029, the progress of the file being wiped.
//
// Threads: EnqueueFile, RequestFinish and GetQueueCount from any thread; Start and the
// destructor from the owner's. The worker touches no window; it only posts.
#ifndef APP_SHELL_SESSION_SECURE_DELETE_MANAGER_H
#define APP_SHELL_SESSION_SECURE_DELETE_MANAGER_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "app/shell/central/secure_delete_queue.h"
#include "platform/file_system_interface.h"
#include "platform/manual_reset_event.h"
#include "platform/message_target.h"
#include "platform/wipe_file_hooks.h"

class SecureWipePRNG;

// The central interface's secure-delete queue.
class SecureDeleteManager : public vaulder_app::SecureDeleteQueue {
 public:
  static constexpr uint32_t kIdleMessage = 4025;
  static constexpr uint32_t kWorkingMessage = 4026;
  static constexpr uint32_t kErrorMessage = 4027;
  static constexpr uint32_t kWarningMessage = 4028;
  static constexpr uint32_t kFinishedMessage = 4030;

  // `window` receives the status messages (the main frame; not owned, must outlive the
  // manager). `wipe_folder` is the session's wipe folder ('/' appended when missing).
  // `generator` (not owned) names the files and feeds the wipe. `method` 1 or 3 and `passes`
  // of at least 1 are the wipe's (others stop the worker's first wipe as broken invariants).
  // `file_system` and `hooks` are the system seams the tests replace. An event the system
  // cannot make is a broken invariant.
  SecureDeleteManager(platform::MessageTarget* window, std::string wipe_folder,
                      SecureWipePRNG* generator, int32_t method, int32_t passes,
                      platform::FileSystem& file_system = platform::GetLinuxFileSystem(),
                      platform::WipeFileHooks& hooks = platform::GetWipeFileHooks());
  // Stops the worker after the file it is wiping (that wipe is aborted and its file stays
  // queued on the disk) and waits for it.
  ~SecureDeleteManager() override;
  SecureDeleteManager(const SecureDeleteManager&) = delete;
  SecureDeleteManager& operator=(const SecureDeleteManager&) = delete;

  // Posts 4025 and starts the worker at SCHED_IDLE (a failure to do either is a broken
  // invariant). With `resume`, queues every regular "*.wipe" file of the wipe folder; other
  // "*.wipe" entries that are not folders (symbolic links, FIFOs, devices, sockets) are
  // removed without following them, logged. Once per manager.
  void Start(bool resume);

  // Moves `path` into the wipe folder and queues it. False (logged, nothing queued) when the
  // wipe folder cannot be made or the move fails (for example into another file system), with
  // errno telling why. On true the file is gone from its place. After RequestFinish: a broken
  // invariant.
  [[nodiscard]] bool EnqueueFile(const std::string& path) override;

  // The worker posts 4030 (after 4025) once the queue is empty.
  void RequestFinish();

  size_t GetQueueCount();

  const std::string& wipe_folder() const { return wipe_folder_; }

 protected:
  // The destructor's first step: the worker ends after its current file. Tests call it from
  // inside a wipe to stop the worker at a known point.
  void SignalStop() { stop_event_.Set(); }

 private:
  void SecureDeleteThread();
  // Waits for the wake or the stop event: false for the stop (or a failed wait).
  bool WaitForWork();
  void Post(uint32_t message);
  void QueueResumedFiles();

  platform::MessageTarget* const window_;
  const std::string wipe_folder_;
  SecureWipePRNG* const generator_;
  const int32_t method_;
  const int32_t passes_;
  platform::FileSystem& file_system_;
  platform::WipeFileHooks& hooks_;

  platform::ManualResetEvent wake_event_;
  platform::ManualResetEvent stop_event_;
  std::mutex lock_;
  std::deque<std::string> queue_;  // guarded by lock_
  bool finish_requested_ = false;  // guarded by lock_

  std::thread worker_;
  // The worker waits for it, so that it wipes nothing before its priority is lowered.
  std::promise<void> priority_set_;
};

#endif  // APP_SHELL_SESSION_SECURE_DELETE_MANAGER_H
