/*
 * Carries process signals into the event loop through a process-wide pipe. Install opens the pipe,
 * sets the handlers and then watches the read end; OnReadable drains it and emits Received once
 * per byte. A non-null notifier_ marks the instance that owns the shared pipe, so only that one
 * restores on destruction.
 */
#include "app/shell/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace vaulder_app {

namespace {

// The self-pipe: [0] read by the GUI thread, [1] written by the handler; -1 when closed.
int g_pipe[2] = {-1, -1};

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// errno is put back because write may change it under the interrupted code. The pipe does not
// block, so when it is full the byte is dropped.
void OnSignal(int signal_number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  if (g_pipe[1] >= 0) {
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
  }
  errno = saved;
}

// Handlers are reset before the descriptors close, so a late signal does not write to a closed
// one.
void Restore() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int number : kSignals) sigaction(number, &action, nullptr);
  for (int& fd : g_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}

TerminationSignals::~TerminationSignals() {
  if (notifier_ != nullptr) Restore();
}

bool TerminationSignals::Install() {
  if (notifier_ != nullptr) return true;
  if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action = {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : kSignals) {
    if (sigaction(number, &action, nullptr) != 0) {
      Restore();
      return false;
    }
  }
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::OnReadable);
  return true;
}

void TerminationSignals::OnReadable() {
  unsigned char bytes[16];
  ssize_t count = 0;
  // Ends when the empty non-blocking pipe makes read return -1.
  while ((count = read(g_pipe[0], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < count; ++i) emit Received(bytes[i]);
  }
}

}  // namespace vaulder_app
