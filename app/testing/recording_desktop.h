// The desktop a program test hands its files, links and mails to: recording `xdg-open`,
// `xdg-email` (and any further programs named) first on PATH, and a recording URL opener
// installed, for the life of the object. Each program appends one line per run
// ("xdg-open <arguments>") and exits 0; nothing opens. The program takes their answers from its
// event loop after the launch returned: a test that reads the record waits until no program is
// outstanding. Header-only.
#ifndef APP_TESTING_RECORDING_DESKTOP_H
#define APP_TESTING_RECORDING_DESKTOP_H

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui_components/testing/recording_url_opener.h"
#include "gui_components/utilities/url_opening.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app::testing {

class RecordingDesktop {
 public:
  // `more`: further programs of the desktop recorded the same way (a comparison program).
  explicit RecordingDesktop(const std::vector<std::string>& more = {})
      : old_path_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") {
    std::vector<std::string> programs = {"xdg-open", "xdg-email"};
    programs.insert(programs.end(), more.begin(), more.end());
    for (const std::string& program : programs) {
      const std::filesystem::path script = dir_.path() / program;
      std::ofstream(script) << "#!/bin/sh\n"
                               "printf '%s' \""
                            << program
                            << "\" >> \"$(dirname \"$0\")/record\"\n"
                               "for a in \"$@\"; do printf ' %s' \"$a\" >> "
                               "\"$(dirname \"$0\")/record\"; done\n"
                               "printf '\\n' >> \"$(dirname \"$0\")/record\"\n"
                               "exit 0\n";
      chmod(script.c_str(), 0755);
    }
    setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
    vaulder_gui::SetUrlOpener(&urls_);
  }
  ~RecordingDesktop() {
    vaulder_gui::SetUrlOpener(nullptr);
    setenv("PATH", old_path_.c_str(), 1);
  }
  RecordingDesktop(const RecordingDesktop&) = delete;
  RecordingDesktop& operator=(const RecordingDesktop&) = delete;

  // The programs' runs so far, oldest first ("xdg-open <arguments>").
  std::vector<std::string> Programs() const {
    std::vector<std::string> out;
    std::ifstream in(dir_.path() / "record");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The URLs handed to the installed opener, oldest first.
  const std::vector<std::string>& Urls() const { return urls_.opened; }
  // Every hand-off so far: the programs' runs, then "open <url>" per URL.
  std::vector<std::string> HandOffs() const {
    std::vector<std::string> out = Programs();
    for (const std::string& url : urls_.opened) out.push_back("open " + url);
    return out;
  }
  size_t Count() const { return Programs().size() + urls_.opened.size(); }
  // Whether a program this process started is still running, or ended and not yet reaped
  // (its answer not yet taken): waitid finds a child without taking it.
  static bool ProgramsOutstanding() {
    siginfo_t info{};
    return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
  }
  // From now on no URL can be opened (no browser): each is still recorded.
  void FailOpening() {
    urls_.starts = false;
    urls_.failure = platform::UrlOpenResult::kNoOpener;
  }

 private:
  platform::testing::TempDir dir_;
  std::string old_path_;
  vaulder_gui::RecordingUrlOpener urls_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_RECORDING_DESKTOP_H
