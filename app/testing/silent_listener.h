// A local socket listener of another process that never serves: nobody accepts its
// connections. With its backlog full a connect to it is refused for now (EAGAIN, which a
// blocking connect would wait on for good); with room a connect succeeds and no answer ever
// comes. Header-only.
#ifndef APP_TESTING_SILENT_LISTENER_H
#define APP_TESTING_SILENT_LISTENER_H

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vaulder_app::testing {

class SilentListener {
 public:
  SilentListener(const std::string& path, bool full) : path_(path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof(address.sun_path) - 1));
    const auto* name = reinterpret_cast<const sockaddr*>(&address);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    listening_ = fd_ >= 0 && bind(fd_, name, sizeof(address)) == 0 && listen(fd_, 0) == 0;
    // Connections nobody accepts, until one is refused: the backlog is full.
    for (int i = 0; full && listening_ && i < 64; ++i) {
      const int filler = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (connect(filler, name, sizeof(address)) != 0) {
        full_ = true;
        close(filler);
        break;
      }
      fillers_.push_back(filler);
    }
  }
  ~SilentListener() {
    for (const int filler : fillers_) close(filler);
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  // Listening, and full when asked to be.
  bool Ready(bool full) const { return listening_ && full_ == full; }
  // Whether a connection waits to be accepted (always, once full).
  bool HasConnection() const {
    pollfd waiting = {fd_, POLLIN, 0};
    return poll(&waiting, 1, 0) == 1;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool listening_ = false;
  bool full_ = false;
  std::vector<int> fillers_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_SILENT_LISTENER_H
