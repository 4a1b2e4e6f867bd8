// vaulder_startup_probe TITLE RUNS PROGRAM: starts PROGRAM (no arguments) RUNS times on the X
// display of $DISPLAY and measures, each time, from the fork to the mapping of the first
// top-level window whose title contains TITLE; then ends the program with SIGTERM (SIGKILL
// after five seconds). Prints one line per run ("run N: M ms") and "median: M ms". Without a
// window manager (Xvfb), top-level windows are children of the root window, so their map is a
// SubstructureNotify event of the root. Exit status 1 when a run saw no such window within 60
// seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string WindowTitle(Display* display, Window window) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

bool WaitForExit(pid_t child, int seconds) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    if (waitpid(child, nullptr, WNOHANG) == child) return true;
    usleep(10000);
  }
  return false;
}

// One run: the milliseconds to the window, or -1.
double Run(Display* display, const std::string& title, const char* program) {
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, True);  // drops what earlier runs left
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  double elapsed = -1;
  const auto end = start + std::chrono::seconds(60);
  while (elapsed < 0 && Clock::now() < end) {
    if (XPending(display) == 0) {
      if (waitpid(child, nullptr, WNOHANG) == child) return -1;
      usleep(200);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify) continue;
    // Qt names a window before it maps it.
    if (WindowTitle(display, event.xmap.window).find(title) != std::string::npos) {
      elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
  }
  kill(child, SIGTERM);
  if (!WaitForExit(child, 5)) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: vaulder_startup_probe TITLE RUNS PROGRAM\n");
    return 2;
  }
  const std::string title = argv[1];
  const int runs = std::atoi(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || runs < 1) {
    std::fprintf(stderr, "vaulder_startup_probe: no X display or no runs\n");
    return 2;
  }
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double ms = Run(display, title, argv[3]);
    if (ms < 0) {
      std::fprintf(stderr, "vaulder_startup_probe: run %d showed no \"%s\"\n", i + 1,
                   title.c_str());
      return 1;
    }
    std::printf("run %d: %.1f ms\n", i + 1, ms);
    times.push_back(ms);
  }
  std::sort(times.begin(), times.end());
  std::printf("median: %.1f ms\n", times[times.size() / 2]);
  XCloseDisplay(display);
  return 0;
}
