// Test support: a recording `xdg-email` put first on PATH for the life of the object. It
// writes its argument count and arguments (each ended by a NUL), keeps every run's arguments
// and environment, and exits with the status the test chose, or stays open as a mail program
// it had started would.
#ifndef APP_MAIL_TESTING_RECORDING_XDG_EMAIL_H
#define APP_MAIL_TESTING_RECORDING_XDG_EMAIL_H

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace vaulder::mail_test {

class RecordingXdgEmail {
 public:
  RecordingXdgEmail() : old_path_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") {
    const std::filesystem::path script = dir_.path() / "xdg-email";
    std::ofstream(script)
        << "#!/bin/sh\n"
           "dir=\"$(dirname \"$0\")\"\n"
           "stay=\"$(cat \"$dir/stay\" 2>/dev/null)\"\n"
           "status=\"$(cat \"$dir/status\" 2>/dev/null || echo 0)\"\n"
           "printf '%s\\n' \"$#\" > \"$dir/record\"\n"
           "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$dir/record\"; done\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$dir/everything\"; done\n"
           "env >> \"$dir/everything\"\n"
           "if [ -n \"$stay\" ]; then\n"
           "  echo $$ > \"$dir/pid\"\n"
           "  exec sleep \"$stay\" > /dev/null 2>&1\n"
           "fi\n"
           "exit \"$status\"\n";
    chmod(script.c_str(), 0755);
    ExitWith(0);
    setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
  }
  ~RecordingXdgEmail() {
    setenv("PATH", old_path_.c_str(), 1);
    // A run still open ends with the test (the test's own child, by its id, while it is still
    // the stand-in's sleep).
    std::ifstream pid_file(dir_.path() / "pid");
    pid_t pid = 0;
    if (!(pid_file >> pid) || pid <= 0) return;
    std::string name;
    std::ifstream("/proc/" + std::to_string(pid) + "/comm") >> name;
    if (name == "sleep") kill(pid, SIGTERM);
  }
  RecordingXdgEmail(const RecordingXdgEmail&) = delete;
  RecordingXdgEmail& operator=(const RecordingXdgEmail&) = delete;

  void ExitWith(int status) { std::ofstream(dir_.path() / "status") << status << "\n"; }
  // From the next run on, the program stays open `seconds` (0: it exits again).
  void StayOpen(int seconds) {
    std::ofstream(dir_.path() / "stay") << (seconds > 0 ? std::to_string(seconds) : "");
  }
  // Every run's arguments and environment, one line each, oldest first.
  std::string Everything() const {
    std::ifstream in(dir_.path() / "everything", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // The recorded arguments, the count line first; empty when the tool did not run.
  std::vector<std::string> Record() const {
    std::ifstream in(dir_.path() / "record", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<std::string> out;
    const size_t line = text.find('\n');
    if (line == std::string::npos) return out;
    out.push_back(text.substr(0, line));
    for (size_t start = line + 1; start < text.size();) {
      const size_t end = text.find('\0', start);
      if (end == std::string::npos) break;
      out.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }

 private:
  platform::testing::TempDir dir_;
  std::string old_path_;
};

// PATH set to an empty folder for the life of the object: no `xdg-email` to be found.
class NoXdgEmail {
 public:
  NoXdgEmail() : old_path_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") {
    setenv("PATH", empty_.path().c_str(), 1);
  }
  ~NoXdgEmail() { setenv("PATH", old_path_.c_str(), 1); }
  NoXdgEmail(const NoXdgEmail&) = delete;
  NoXdgEmail& operator=(const NoXdgEmail&) = delete;

 private:
  platform::testing::TempDir empty_;
  std::string old_path_;
};

}  // namespace vaulder::mail_test

#endif  // APP_MAIL_TESTING_RECORDING_XDG_EMAIL_H
