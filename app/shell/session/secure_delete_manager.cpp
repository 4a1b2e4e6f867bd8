/*
 * Moves files into a wipe folder by renaming them and hands their new paths to one worker thread
 * through a locked queue. Two events drive the worker: the wake event says that the queue or the
 * finish flag changed, the stop event ends the worker and also aborts a running wipe. The worker
 * empties the queue in an inner loop, posts its state to the window as it goes, and sleeps in
 * WaitForWork in between. Start has to come before any wiping, but files may be queued and a
 * finish requested earlier.
 */
#include "app/shell/session/secure_delete_manager.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "engine/base/confirm_directory.h"
#include "engine/base/fatal_error.h"
#include "engine/base/folder_utilities.h"
#include "engine/base/log.h"
#include "engine/base/throttled_post.h"
#include "security_tools/wipe/secure_file_wipe.h"
#include "security_tools/wipe/wipe_file_name.h"

namespace {

// Marks the entries that a later start may take up again; EnqueueFile and QueueResumedFiles must
// agree on it.
constexpr const char* kWipeSuffix = ".wipe";
// The random name is as long as the file's own name (at least 16 characters); a name longer
// than this is drawn at this length, so that the name and its suffix fit a file name.
constexpr size_t kLongestRandomName = 250;

std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

bool EndsWithWipeSuffix(const std::string& name) {
  const std::string suffix = kWipeSuffix;
  // The strict comparison refuses a name that is nothing but the suffix.
  return name.size() > suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The last element of `path`, whose length the random name takes.
std::string NameTemplate(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // 250 characters and the 5 of ".wipe" make 255, the longest file name common Linux file systems
  // take.
  if (name.size() > kLongestRandomName) name.resize(kLongestRandomName);
  return name;
}

}  // namespace

SecureDeleteManager::SecureDeleteManager(platform::MessageTarget* window, std::string wipe_folder,
                                         SecureWipePRNG* generator, int32_t method, int32_t passes,
                                         platform::FileSystem& file_system,
                                         platform::WipeFileHooks& hooks)
    : window_(window),
      wipe_folder_(WithSeparator(std::move(wipe_folder))),
      generator_(generator),
      method_(method),
      passes_(passes),
      file_system_(file_system),
      hooks_(hooks) {
  if (!wake_event_.Valid() || !stop_event_.Valid()) {
    VAULDER_FATAL("SecureDeleteManager::SecureDeleteManager");
  }
}

SecureDeleteManager::~SecureDeleteManager() {
  // Must come before the join: an idle worker polls without a time limit and would not end by
  // itself. If Start never ran there is no thread to join.
  stop_event_.Set();
  if (worker_.joinable()) worker_.join();
}

void SecureDeleteManager::Post(uint32_t message) {
  vaulder::ThrottledPostMessage(window_, message, 0, 0);
}

void SecureDeleteManager::Start(bool resume) {
  if (worker_.joinable()) VAULDER_FATAL("SecureDeleteManager::Start");
  // Posted before the thread exists, so it comes ahead of the worker's own messages.
  Post(kIdleMessage);
  try {
    worker_ = std::thread([this, go = priority_set_.get_future()] {
      go.wait();
      SecureDeleteThread();
    });
  } catch (const std::system_error&) {
    VAULDER_FATAL("SecureDeleteManager::Start");
  }
  // SCHED_IDLE accepts no static priority but 0.
  sched_param lowest{};
  lowest.sched_priority = 0;
  const int error = pthread_setschedparam(worker_.native_handle(), SCHED_IDLE, &lowest);
  if (error != 0) {
    // pthread calls return their error instead of setting errno.
    errno = error;
    VAULDER_FATAL("SecureDeleteManager::Start");
  }
  priority_set_.set_value();
  if (resume) QueueResumedFiles();
}

void SecureDeleteManager::QueueResumedFiles() {
  std::vector<platform::DirectoryEntry> entries;
  // The folder is listed without its trailing slash, except when it is the root itself.
  const std::string folder =
      wipe_folder_.size() > 1 ? wipe_folder_.substr(0, wipe_folder_.size() - 1) : wipe_folder_;
  if (!file_system_.ListDirectory(folder, &entries)) {
    // A folder that does not exist yet means that nothing was left over, so it is not logged.
    if (errno != ENOENT) {
      vaulder::WriteLogLine("SecureDeleteManager::Start: cannot list the wipe folder (" +
                            vaulder::GetLastErrorText() + ")");
    }
    return;
  }
  std::vector<std::string> found;
  for (const platform::DirectoryEntry& entry : entries) {
    if (!EndsWithWipeSuffix(entry.name) || entry.kind == platform::EntryKind::kDirectory) continue;
    const std::string path = wipe_folder_ + entry.name;
    if (entry.kind == platform::EntryKind::kFile) {
      found.push_back(path);
      continue;
    }
    // A link could lead the wipe to a file outside the folder, and a FIFO or a device is no
    // file of ours: only the entry itself goes.
    if (file_system_.DeleteFile(path)) {
      vaulder::WriteLogLine("SecureDeleteManager::Start: removed " + path + ", not a regular file");
    } else {
      vaulder::WriteLogLine("SecureDeleteManager::Start: cannot remove " + path + " (" +
                            vaulder::GetLastErrorText() + ")");
    }
  }
  if (found.empty()) return;
  // The whole batch goes in under one hold, so the worker cannot find the queue empty between two
  // of the files.
  std::lock_guard<std::mutex> hold(lock_);
  for (std::string& path : found) queue_.push_back(std::move(path));
  wake_event_.Set();
}

bool SecureDeleteManager::EnqueueFile(const std::string& path) {
  // The log line may change errno; the caller reads why from it.
  const auto refuse = [](const std::string& text, int error) {
    vaulder::WriteLogLine(text);
    errno = error;
    return false;
  };
  if (!vaulder::ConfirmDirectory(wipe_folder_) && !vaulder::CreateNewDirectory(wipe_folder_)) {
    const int error = errno;
    return refuse(
        "SecureDeleteManager::EnqueueFile: no wipe folder (" + vaulder::GetLastErrorText() + ")",
        error);
  }
  const std::string name_template = NameTemplate(path);
  if (name_template.empty()) {
    // A path that ends in a slash, such as "/x/", has no last element and is refused here before
    // anything is moved.
    return refuse("SecureDeleteManager::EnqueueFile: not a file name: " + path, EINVAL);
  }
  std::string target;
  for (;;) {
    target =
        wipe_folder_ + vaulder::GetSecureRandomFileName(*generator_, name_template) + kWipeSuffix;
    // The move is a rename within one file system, so the data stays in its blocks and the wipe
    // reaches them later. A taken name gives EEXIST and leads to another draw; other errors leave
    // the file where it was.
    if (file_system_.RenameNoReplace(path, target)) break;
    const int error = errno;
    if (error == EEXIST) continue;
    return refuse(
        "SecureDeleteManager::EnqueueFile: MoveFile failed (" + vaulder::GetLastErrorText() + ")",
        error);
  }
  std::lock_guard<std::mutex> hold(lock_);
  // Checked under the same lock that RequestFinish takes, so no path can enter the queue once the
  // flag is set. The path is queued after the rename, so the worker never gets one whose file has
  // not arrived.
  if (finish_requested_) VAULDER_FATAL("SecureDeleteManager::EnqueueFile");
  queue_.push_back(std::move(target));
  wake_event_.Set();
  return true;
}

void SecureDeleteManager::RequestFinish() {
  std::lock_guard<std::mutex> hold(lock_);
  finish_requested_ = true;
  // Wakes the worker even when the queue is empty; otherwise an idle worker would not notice the
  // request.
  wake_event_.Set();
}

size_t SecureDeleteManager::GetQueueCount() {
  std::lock_guard<std::mutex> hold(lock_);
  // The file being wiped is not counted, as the worker has already taken it off.
  return queue_.size();
}

bool SecureDeleteManager::WaitForWork() {
  pollfd events[2] = {{stop_event_.Descriptor(), POLLIN, 0}, {wake_event_.Descriptor(), POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(events, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      vaulder::WriteLogLine("SecureDeleteThread: wait failed (" + vaulder::GetLastErrorText() +
                            ")");
      return false;
    }
    // The stop wins when both events are set, so queued files stay on the disk. Polling resets
    // neither event.
    return events[0].revents == 0;
  }
}

void SecureDeleteManager::SecureDeleteThread() {
  bool first_warning = true;
  while (WaitForWork()) {
    for (;;) {
      std::string path;
      bool finish = false;
      {
        // The reset goes with the removal, so a file queued after it leaves the event set.
        std::lock_guard<std::mutex> hold(lock_);
        finish = finish_requested_;
        if (!queue_.empty()) {
          path = std::move(queue_.front());
          queue_.pop_front();
        }
        // This may clear the event while files remain. None is lost, because the inner loop goes
        // on until it finds the queue empty.
        wake_event_.Reset();
      }
      // A queued path always holds at least the folder and the suffix, so an empty one means that
      // the queue was empty.
      if (path.empty()) {
        first_warning = true;
        Post(kIdleMessage);
        if (finish) Post(kFinishedMessage);
        break;
      }
      Post(kWorkingMessage);
      SecureFileWipe wipe;
      wipe.method = method_;
      wipe.repetitions = passes_;
      wipe.generator = generator_;
      wipe.abort_event = &stop_event_;
      wipe.progress_window = window_;
      wipe.hooks = &hooks_;
      wipe.file_system = &file_system_;
      const int32_t result = wipe.WipeFile(path);
      if (result == kWipeCopyOnWrite) {
        if (first_warning) {
          vaulder::WriteLogLine("SecureDeleteThread: secure delete warning");
          vaulder::WriteLogLine(wipe.message_text);
          Post(kWarningMessage);
        }
        first_warning = false;
      } else if (result != kWipeSucceeded) {
        // A negative result is logged as an error and a positive one, such as an aborted wipe, as
        // a warning; both post 4027.
        vaulder::WriteLogLine(result < 0 ? "SecureDeleteThread: secure delete error"
                                         : "SecureDeleteThread: secure delete warning");
        vaulder::WriteLogLine(wipe.message_text);
        Post(kErrorMessage);
      }
      // The inner loop does not pass through WaitForWork, so the stop is looked at after each
      // wipe. An aborted wipe thus posts 4027 twice, once for its result and once here; the event
      // stays set and ends the outer loop too.
      if (stop_event_.IsSet()) {
        Post(kErrorMessage);
        break;
      }
    }
  }
}
