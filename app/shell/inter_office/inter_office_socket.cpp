#include "app/shell/inter_office/inter_office_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/base/log.h"

namespace vaulder_app {

namespace {

constexpr uint8_t kAskAccept = 1;
constexpr uint8_t kHandOver = 2;
constexpr uint8_t kAskTitle = 3;
constexpr uint8_t kDropped = 4;
// A request is written at once after connecting; a peer slower than this is not served.
constexpr int kRequestMs = 1000;

using Clock = std::chrono::steady_clock;

void Log(const std::string& line) { vaulder::WriteLogLine("InterOfficeSocket: " + line); }

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

int RemainingMs(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<int64_t>(left, 0));
}

// Exactly `size` bytes before the deadline.
bool ReadAll(int fd, void* buffer, size_t size, Clock::time_point deadline) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    pollfd waiting = {fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = recv(fd, out, size, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    out += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteAll(int fd, const void* buffer, size_t size) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t sent = send(fd, in, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    in += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetU32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// One request to the instance at `path`; the answer's bytes, or false.
bool Exchange(const std::string& path, const std::vector<uint8_t>& request, uint8_t kind,
              std::vector<uint8_t>& answer, int timeout_ms) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return false;
  Descriptor connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (connection.get() < 0) return false;
  if (connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
      0) {
    return false;  // gone (a stale name) or not listening
  }
  if (!WriteAll(connection.get(), request.data(), request.size())) return false;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  answer.clear();
  if (kind != kAskTitle) {
    uint8_t byte = 0;
    if (!ReadAll(connection.get(), &byte, 1, deadline) || byte > 1) return false;
    answer.push_back(byte);
    return true;
  }
  uint8_t length[4];
  if (!ReadAll(connection.get(), length, 4, deadline)) return false;
  const uint32_t size = GetU32(length);
  if (size > kMaxTitleBytes) return false;
  answer.resize(size);
  return ReadAll(connection.get(), answer.data(), size, deadline);
}

}  // namespace

bool PrepareInterOfficeSocketFolder(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return false;
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    Log("cannot make " + folder + ": " + std::strerror(errno));
    return false;
  }
  // The folder itself, never what a link there points to.
  Descriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status = {};
  if (directory.get() < 0 || fstat(directory.get(), &status) != 0) {
    Log("cannot open " + folder);
    return false;
  }
  if (status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
    Log(folder + " belongs to another user or others may enter it: not used");
    return false;
  }
  return true;
}

std::string InterOfficeSocketFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = runtime != nullptr && runtime[0] == '/'
                           ? std::string(runtime) + "/Vaulder"
                           : "/tmp/vaulder-" + std::to_string(geteuid());
  return PrepareInterOfficeSocketFolder(folder) ? folder : std::string();
}

const std::string& InterOfficeSocketPath() {
  static const std::string path = [] {
    const std::string folder = InterOfficeSocketFolder();
    if (folder.empty()) return std::string();
    return folder + "/" + kInterOfficeSocketName + "-" + std::to_string(getpid());
  }();
  return path;
}

// ---- Listener ------------------------------------------------------------------------------

InterOfficeListener::InterOfficeListener(std::string path, Handlers handlers, QObject* parent)
    : QObject(parent), path_(std::move(path)), handlers_(std::move(handlers)) {}

InterOfficeListener::~InterOfficeListener() {
  if (socket_ < 0) return;
  delete notifier_;
  close(socket_);
  unlink(path_.c_str());
}

bool InterOfficeListener::Listen() {
  if (socket_ >= 0) return true;
  sockaddr_un address;
  if (!FillAddress(path_, address)) {
    Log("no usable socket name");
    return false;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    Log(std::string("socket: ") + std::strerror(errno));
    return false;
  }
  // A name left by an earlier process of the same number is stale: this process owns it now.
  struct stat existing = {};
  if (lstat(path_.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) unlink(path_.c_str());
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd, 8) != 0) {
    Log("cannot listen on " + path_ + ": " + std::strerror(errno));
    close(fd);
    return false;
  }
  socket_ = fd;
  notifier_ = new QSocketNotifier(socket_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { OnConnection(); });
  return true;
}

void InterOfficeListener::OnConnection() {
  for (;;) {
    const int connection = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;  // nothing more waiting
    Serve(connection);
    close(connection);
  }
}

void InterOfficeListener::Serve(int connection) {
  ucred peer = {};
  socklen_t size = sizeof(peer);
  if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
    Log("a process of another user was refused");
    return;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kRequestMs);
  uint8_t kind = 0;
  if (!ReadAll(connection, &kind, 1, deadline)) return;
  std::vector<uint8_t> answer;
  switch (kind) {
    case kAskAccept:
      answer.push_back(handlers_.accept && handlers_.accept() == 1 ? 1 : 0);
      break;
    case kHandOver:
    case kDropped: {
      uint8_t length[4];
      if (!ReadAll(connection, length, 4, deadline)) return;
      const uint32_t bytes = GetU32(length);
      if (bytes > kMaxHandOverBytes) {
        Log("a request of " + std::to_string(bytes) + " bytes was refused");
        answer.push_back(0);
        break;
      }
      std::vector<uint8_t> data(bytes);
      if (!ReadAll(connection, data.data(), bytes, deadline)) return;
      int taken = 0;
      if (kind == kHandOver && handlers_.hand_over) {
        taken = handlers_.hand_over("pid " + std::to_string(peer.pid), data);
      } else if (kind == kDropped && handlers_.dropped) {
        taken = handlers_.dropped(data);
      }
      answer.push_back(taken == 1 ? 1 : 0);
      break;
    }
    case kAskTitle: {
      std::string title = handlers_.title ? handlers_.title() : std::string();
      if (title.size() > kMaxTitleBytes) title.resize(kMaxTitleBytes);
      PutU32(answer, static_cast<uint32_t>(title.size()));
      answer.insert(answer.end(), title.begin(), title.end());
      break;
    }
    default:
      Log("an unknown request was dropped");
      return;
  }
  static_cast<void>(WriteAll(connection, answer.data(), answer.size()));
}

// ---- Sender side ---------------------------------------------------------------------------

std::vector<InterOfficeInstance> FindInterOfficeInstances(const std::string& folder,
                                                          const std::string& own_path,
                                                          int timeout_ms) {
  std::vector<InterOfficeInstance> found;
  if (!PrepareInterOfficeSocketFolder(folder)) return found;
  const std::string prefix = std::string(kInterOfficeSocketName) + "-";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const std::string path = entry.path().string();
    if (name.rfind(prefix, 0) != 0 || path == own_path) continue;
    if (!entry.is_socket(error)) continue;
    std::vector<uint8_t> title;
    if (!Exchange(path, {kAskTitle}, kAskTitle, title, timeout_ms)) continue;
    found.push_back({path, std::string(title.begin(), title.end())});
  }
  std::sort(
      found.begin(), found.end(),
      [](const InterOfficeInstance& a, const InterOfficeInstance& b) { return a.path < b.path; });
  return found;
}

bool AskInterOfficeAccept(const std::string& path, int timeout_ms) {
  std::vector<uint8_t> answer;
  return Exchange(path, {kAskAccept}, kAskAccept, answer, timeout_ms) && answer[0] == 1;
}

namespace {

bool SendSized(const std::string& path, uint8_t kind, const std::vector<uint8_t>& data,
               int timeout_ms) {
  if (data.size() > kMaxHandOverBytes) return false;
  std::vector<uint8_t> request = {kind};
  PutU32(request, static_cast<uint32_t>(data.size()));
  request.insert(request.end(), data.begin(), data.end());
  std::vector<uint8_t> answer;
  return Exchange(path, request, kind, answer, timeout_ms) && answer[0] == 1;
}

}  // namespace

bool SendInterOfficeHandOver(const std::string& path, const std::vector<uint8_t>& data,
                             int timeout_ms) {
  return SendSized(path, kHandOver, data, timeout_ms);
}

bool SendInterOfficeDropped(const std::string& path, const std::vector<uint8_t>& data,
                            int timeout_ms) {
  return SendSized(path, kDropped, data, timeout_ms);
}

}  // namespace vaulder_app
