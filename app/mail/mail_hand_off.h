// Handing a mail to the desktop's mail program (`xdg-email`) without holding the caller's
// thread: the program starts on a worker thread (an argument vector, never a shell; input from
// /dev/null) and the worker waits there for its end until a deadline. xdg-email runs as long as
// a mail program it had to start itself stays open, so a program still running at the deadline
// has taken the mail: it is left to run, and its end is collected in the background.
//
// The arguments and the environment of a running program are open to every local user
// (/proc/<pid>/cmdline, environ): nothing secret may go into them.
#ifndef APP_MAIL_MAIL_HAND_OFF_H
#define APP_MAIL_MAIL_HAND_OFF_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vaulder {

class SendingWait;

// How long a hand-off may take to fail.
inline constexpr std::chrono::milliseconds kMailHandOffDeadline{3000};

struct MailHandOffResult {
  bool started = false;          // false: the program could not be started
  int error = 0;                 // why not (an errno value: ENOENT, E2BIG...)
  std::optional<int> exit_code;  // set when it ended before the deadline; 128 + n for signal n
  // The mail program has the mail: started, and ended with 0 or still running when the wait
  // ended.
  [[nodiscard]] bool Opened() const { return started && (!exit_code || *exit_code == 0); }
};

// One hand-off on a worker thread of its own. The destructor cuts the wait short and joins.
class MailHandOff {
 public:
  // Runs `argv` (argv[0] looked up on PATH unless it holds a '/') and waits for its end until
  // `deadline` from now.
  explicit MailHandOff(std::vector<std::string> argv,
                       std::chrono::milliseconds deadline = kMailHandOffDeadline);
  ~MailHandOff();
  MailHandOff(const MailHandOff&) = delete;
  MailHandOff& operator=(const MailHandOff&) = delete;

  bool Finished() const { return finished_; }
  // Ends the wait at once, as the deadline would; from any thread.
  void Cancel();
  // Waits for the worker (at once after Finished or Cancel) and gives its result.
  MailHandOffResult Join();

 private:
  void Run(std::chrono::steady_clock::time_point deadline);

  std::vector<std::string> argv_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool cancelled_ = false;    // guarded by mutex_
  MailHandOffResult result_;  // the worker's until finished_
  std::atomic<bool> finished_{false};
  std::thread worker_;
};

// The hand-off of `argv` while `wait` keeps the caller's windows answering (the program's wait
// shows a window until the hand-off has ended; closing it cuts the wait short).
MailHandOffResult HandToMailProgram(std::vector<std::string> argv, SendingWait& wait);

}  // namespace vaulder

#endif  // APP_MAIL_MAIL_HAND_OFF_H
