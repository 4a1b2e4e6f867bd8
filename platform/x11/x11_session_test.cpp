#include "platform/x11_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Xlib's macros (None, Bool, Status) clash with GoogleTest's names: it comes last.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

extern char** environ;

namespace platform {
namespace {

// A private X server for one test: Xvfb picks a free display number and writes it to the
// pipe (-displayfd); it listens on its local socket only.
class XvfbServer {
 public:
  XvfbServer() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const int write_end = fcntl(fds[1], F_DUPFD, 10);  // without close-on-exec
    close(fds[1]);
    const std::string fd_text = std::to_string(write_end);
    const char* argv[] = {"Xvfb",    "-displayfd", fd_text.c_str(), "-nolisten", "tcp",
                          "-screen", "0",          "320x240x24",    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const bool started = posix_spawnp(&pid_, "Xvfb", &actions, nullptr,
                                      const_cast<char* const*>(argv), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(write_end);
    if (!started) {
      pid_ = 0;
      close(fds[0]);
      return;
    }
    std::string number;
    pollfd poll_fd{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&poll_fd, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    // The number comes as the server starts listening; a loaded machine may still drop its
    // first connections, and a server whose last client leaves drops the next ones while it
    // resets. So the test starts once a client gets through, and that client stays.
    for (int i = 0; i < 500 && keeper_ == nullptr; ++i) {
      keeper_ = XOpenDisplay((":" + number).c_str());
      if (keeper_ == nullptr) usleep(10000);
    }
    if (keeper_ != nullptr) display_ = ":" + number;
  }
  ~XvfbServer() {
    if (keeper_ != nullptr) XCloseDisplay(keeper_);
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  Display* keeper_ = nullptr;
  std::string display_;
};

TEST(X11SessionTest, CapsLockFollowsTheLockedModifier) {
  XvfbServer server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  auto keyboard = OpenXkbKeyboardState(server.display().c_str());
  ASSERT_NE(keyboard, nullptr);
  EXPECT_TRUE(keyboard->Available());
  EXPECT_EQ(keyboard->GetCapsLock(), false);
  for (bool on : {true, true, false}) {
    ASSERT_TRUE(keyboard->LockCapsLock(on));
    EXPECT_EQ(keyboard->GetCapsLock(), on);
  }
  // A second client sees the same state: it is the server's, not the connection's.
  ASSERT_TRUE(keyboard->LockCapsLock(true));
  EXPECT_EQ(OpenXkbKeyboardState(server.display().c_str())->GetCapsLock(), true);
}

TEST(X11SessionTest, ACompositingManagerIsTheOwnerOfTheScreensSelection) {
  XvfbServer server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  EXPECT_FALSE(IsCompositingManagerRunning(server.display().c_str()));
  Display* manager = XOpenDisplay(server.display().c_str());
  ASSERT_NE(manager, nullptr);
  const Window window =
      XCreateSimpleWindow(manager, DefaultRootWindow(manager), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(manager, XInternAtom(manager, "_NET_WM_CM_S0", False), window, CurrentTime);
  XSync(manager, False);
  EXPECT_TRUE(IsCompositingManagerRunning(server.display().c_str()));
  XCloseDisplay(manager);
}

TEST(X11SessionTest, NoDisplayGivesNothing) {
  EXPECT_EQ(OpenXkbKeyboardState("/nonexistent/socket:0"), nullptr);
  EXPECT_FALSE(IsCompositingManagerRunning("/nonexistent/socket:0"));
}

}  // namespace
}  // namespace platform
