#include "app/mail/mail_hand_off.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "app/mail/mail_sender.h"

extern char** environ;

namespace vaulder {
namespace {

// How often the worker looks whether the program has ended.
constexpr std::chrono::milliseconds kPoll{10};

// Collects the end of a program left running, so that no zombie stays behind.
void ReapLater(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the program stays a zombie until this process ends.
  }
}

}  // namespace

MailHandOff::MailHandOff(std::vector<std::string> argv, std::chrono::milliseconds deadline)
    : argv_(std::move(argv)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  try {
    worker_ = std::thread([this, until] { Run(until); });
  } catch (const std::system_error& failure) {
    result_.error = failure.code().value();
    finished_ = true;
  }
}

MailHandOff::~MailHandOff() {
  Cancel();
  if (worker_.joinable()) worker_.join();
}

void MailHandOff::Cancel() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }
  wake_.notify_all();
}

MailHandOffResult MailHandOff::Join() {
  if (worker_.joinable()) worker_.join();
  return result_;
}

void MailHandOff::Run(std::chrono::steady_clock::time_point deadline) {
  if (argv_.empty()) {
    result_.error = EINVAL;
    finished_ = true;
    return;
  }
  std::vector<char*> args;
  for (std::string& a : argv_) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    result_.error = error;
    finished_ = true;
    return;
  }
  result_.started = true;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    // Reaped elsewhere: how it ended is not known, so it did not fail here.
    if (done < 0 && errno != EINTR) break;
    const auto now = std::chrono::steady_clock::now();
    if (cancelled_ || now >= deadline) {
      ReapLater(pid);
      break;
    }
    wake_.wait_until(lock, std::min(now + kPoll, deadline));
  }
  finished_ = true;
}

MailHandOffResult HandToMailProgram(std::vector<std::string> argv, SendingWait& wait) {
  MailHandOff hand_off(std::move(argv));
  wait.Wait([&hand_off] { return hand_off.Finished(); }, [&hand_off] { hand_off.Cancel(); });
  return hand_off.Join();
}

}  // namespace vaulder
