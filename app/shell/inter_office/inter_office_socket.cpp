/*
 * Carries short request-and-answer exchanges between processes of one user over Unix stream
 * sockets. The asking side blocks: Exchange connects, writes a request and reads the answer, with
 * one deadline and an optional cancel descriptor passed to every wait. The serving side runs on
 * Qt's event loop: OnConnection wraps an accepted connection in a Peer, OnReadable gathers bytes
 * until Peer::Missing reports none lacking, Answer calls the handler, and Close retires the peer.
 * InterOfficeRequests moves the blocking side onto threads and queues outcomes back to its own
 * thread; its destructor wakes those threads through a pipe, then joins them.
 */
#include "app/shell/inter_office/inter_office_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"

namespace vaulder_app {

namespace {

// The kind is a request's first byte. A new kind must be known to both Peer::Missing, which
// decides whether a length and data follow, and Answer, which replies to it.
constexpr uint8_t kAskAccept = 1;
constexpr uint8_t kHandOver = 2;
constexpr uint8_t kAskTitle = 3;
constexpr uint8_t kDropped = 4;
// A request is written at once after connecting; a peer slower than this is not served.
constexpr int kRequestMs = 1000;
// How often a connect to a listener whose backlog is full is tried again.
constexpr int kConnectRetryMs = 10;

using Clock = std::chrono::steady_clock;

void Log(const std::string& line) { vaulder::WriteLogLine("InterOfficeSocket: " + line); }

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The size test is strict so that a zero byte stays behind the path: with Linux's 108-byte
  // sun_path the longest accepted path has 107 bytes. An empty path is refused because Linux reads
  // a leading zero byte as an abstract name, not a file.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

int RemainingMs(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A passed deadline becomes 0, so poll looks once and returns; a negative timeout would make it
  // wait without end. The upper bound keeps the result within an int.
  return static_cast<int>(std::clamp<int64_t>(left, 0, 1 << 30));
}

// Waits until `fd` has `events`; false when the deadline passed or `cancel` (-1: none) turned
// readable first.
bool WaitFor(int fd, short events, int cancel, Clock::time_point deadline) {
  for (;;) {
    pollfd waiting[2] = {{fd, events, 0}, {cancel, POLLIN, 0}};
    // The time left is worked out anew on each turn, so repeated signals cannot stretch the wait
    // past the deadline.
    const int ready = poll(waiting, 2, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // poll skips a negative descriptor and leaves its revents 0, so a cancel of -1 needs no case
    // of its own. When both are ready, cancel wins. An error or hang-up on `fd` also counts as
    // ready: the caller's next call on it reports the failure.
    return ready > 0 && waiting[1].revents == 0;
  }
}

// Lets `ms` pass; false when the deadline has passed or `cancel` turned readable.
bool Pause(int ms, int cancel, Clock::time_point deadline) {
  const int left = RemainingMs(deadline);
  if (left == 0) return false;
  pollfd waiting = {cancel, POLLIN, 0};
  // With 10 ms asked and 4 left, it waits 4, and the next call returns false. A wait cut short by
  // a signal counts as passed, which only makes the caller's next try come sooner.
  return poll(&waiting, 1, std::min(ms, left)) <= 0 || waiting.revents == 0;
}

// A non-blocking connect: a listener whose backlog is full is tried again until the deadline.
bool Connect(int fd, const sockaddr_un& address, Clock::time_point deadline, int cancel) {
  for (;;) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {  // the backlog is full
      // A full backlog leaves no connect pending on the descriptor, so there is nothing to poll
      // for; trying again after a short pause is the way to learn of room.
      if (!Pause(kConnectRetryMs, cancel, deadline)) return false;
      continue;
    }
    if (errno != EINPROGRESS) return false;  // gone (a stale name) or not listening
    if (!WaitFor(fd, POLLOUT, cancel, deadline)) return false;
    // A pending connect turns writable when it fails as well, so the real outcome has to be
    // fetched from SO_ERROR.
    int error = 0;
    socklen_t size = sizeof(error);
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
}

// Exactly `size` bytes before the deadline.
bool ReadAll(int fd, void* buffer, size_t size, Clock::time_point deadline, int cancel) {
  auto* out = static_cast<uint8_t*>(buffer);
  // A size of 0 succeeds without waiting, which is how an empty title is read.
  while (size > 0) {
    if (!WaitFor(fd, POLLIN, cancel, deadline)) return false;
    const ssize_t got = recv(fd, out, size, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // 0 means the peer closed before sending everything; a partly filled buffer counts as failure.
    if (got <= 0) return false;
    out += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteAll(int fd, const void* buffer, size_t size, Clock::time_point deadline, int cancel) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (size > 0) {
    if (!WaitFor(fd, POLLOUT, cancel, deadline)) return false;
    // Without MSG_NOSIGNAL, writing to a peer that has already closed would raise SIGPIPE, which
    // ends the process by default. Here it comes back as an error.
    const ssize_t sent = send(fd, in, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (sent <= 0) return false;
    in += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  // Lowest byte first: 258 becomes 2, 1, 0, 0.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Needs four readable bytes at `in`. Each is widened before its shift, since a byte of 128 or more
// moved up by 24 would not fit a signed int.
uint32_t GetU32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

// Owns one descriptor and closes it at the end of the scope. A negative number is held but not
// closed, so the result of a failed call can be wrapped first and tested afterwards. A copy would
// close the same number twice, hence none is allowed.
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
              std::vector<uint8_t>& answer, Clock::time_point deadline, int cancel = -1) {
  // Each request gets a connection of its own, closed on every return path. The deadline is shared
  // by all steps: if connecting uses 3 of 5 seconds, writing and reading have 2 left.
  sockaddr_un address;
  if (!FillAddress(path, address)) return false;
  Descriptor connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (connection.get() < 0) return false;
  if (!Connect(connection.get(), address, deadline, cancel) ||
      !WriteAll(connection.get(), request.data(), request.size(), deadline, cancel)) {
    return false;
  }
  answer.clear();
  if (kind != kAskTitle) {
    uint8_t byte = 0;
    if (!ReadAll(connection.get(), &byte, 1, deadline, cancel) || byte > 1) return false;
    answer.push_back(byte);
    return true;
  }
  uint8_t length[4];
  if (!ReadAll(connection.get(), length, 4, deadline, cancel)) return false;
  const uint32_t size = GetU32(length);
  // Checked before the resize, so a length claimed by the peer cannot cause a large allocation:
  // 1022 passes, 1023 fails. On a later failure `answer` may hold unfilled bytes, so callers look
  // at it only after true.
  if (size > kMaxTitleBytes) return false;
  answer.resize(size);
  return ReadAll(connection.get(), answer.data(), size, deadline, cancel);
}

Clock::time_point DeadlineIn(int timeout_ms) {
  return Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
}

}  // namespace

bool PrepareInterOfficeSocketFolder(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return false;
  // Makes the last level only; the parent must exist. A folder that is already there is accepted
  // at this point and judged by the checks below.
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
  // The owner and mode come from the opened descriptor, so they belong to the very directory that
  // was opened. The mask 077 covers the group's and others' bits: 0700 leaves 0 and passes, 0710
  // leaves 010 and is refused.
  if (status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
    Log(folder + " belongs to another user or others may enter it: not used");
    return false;
  }
  return true;
}

std::string InterOfficeSocketFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative value is passed over like an unset one, because PrepareInterOfficeSocketFolder
  // takes absolute paths only.
  std::string folder = runtime != nullptr && runtime[0] == '/'
                           ? std::string(runtime) + "/Vaulder"
                           : "/tmp/vaulder-" + std::to_string(geteuid());
  return PrepareInterOfficeSocketFolder(folder) ? folder : std::string();
}

const std::string& InterOfficeSocketPath() {
  // Runs once, even if several threads make the first call together. An empty result is kept too:
  // a folder put right later is not noticed by this process.
  static const std::string path = [] {
    const std::string folder = InterOfficeSocketFolder();
    if (folder.empty()) return std::string();
    return folder + "/" + kInterOfficeSocketName + "-" + std::to_string(getpid());
  }();
  return path;
}

bool IsOtherInstanceSocket(const std::string& own_path, const std::string& path) {
  const size_t slash = own_path.find_last_of('/');
  if (own_path.empty() || slash == std::string::npos || path == own_path) return false;
  const std::string prefix = own_path.substr(0, slash + 1) + kInterOfficeSocketName + "-";
  // Something must follow the prefix, and it may hold no slash. This compares text only: a path
  // that reaches the same folder through ".." is refused, and a true result does not mean that the
  // socket exists.
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
         path.find('/', prefix.size()) == std::string::npos;
}

// ---- Listener ------------------------------------------------------------------------------

// One connection until its request is whole: its bytes so far, its notifier and its deadline.
// A child of the listener.
class InterOfficeListener::Peer final : public QObject {
 public:
  // Takes over `fd`, which the destructor closes.
  Peer(int fd, pid_t pid, QObject* parent)
      : QObject(parent), fd(fd), pid(pid), notifier(fd, QSocketNotifier::Read) {
    deadline.setSingleShot(true);
  }
  // The notifier is a member and outlives this body, so it is disabled before the close; the
  // system may give the closed number to another file.
  ~Peer() override {
    notifier.setEnabled(false);  // no longer watched once closed
    close(fd);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // How many bytes the request still lacks (0: whole), as far as its bytes so far tell.
  size_t Missing() const {
    // Traced for a hand-over of 10 bytes: nothing yet gives 1, the kind alone gives 4, the five
    // header bytes give 10, and all 15 give 0. Kinds without data, unknown ones included, are
    // whole after one byte.
    if (bytes.empty()) return 1;
    if (bytes[0] != kHandOver && bytes[0] != kDropped) return 0;
    if (bytes.size() < 5) return 5 - bytes.size();
    const uint32_t length = GetU32(bytes.data() + 1);
    if (length > kMaxHandOverBytes) return 0;  // refused before any of it is read
    // OnReadable reads no more than this result, so `bytes` cannot outgrow the request and the
    // subtraction cannot wrap below 0.
    return 5 + static_cast<size_t>(length) - bytes.size();
  }

  const int fd;
  const pid_t pid;
  QSocketNotifier notifier;
  QTimer deadline;
  // Byte 0 is the kind, bytes 1 to 4 the length where the kind has one, and the data starts at
  // byte 5.
  std::vector<uint8_t> bytes;
};

InterOfficeListener::InterOfficeListener(std::string path, Handlers handlers, QObject* parent)
    : QObject(parent), path_(std::move(path)), handlers_(std::move(handlers)) {}

InterOfficeListener::~InterOfficeListener() {
  for (Peer* peer : peers_) delete peer;
  // Without a successful Listen the name was not taken over by this object, so it is not unlinked.
  // Peers already given to Close are no longer in the set; they go as children of this object.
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
  // Only a socket is removed. Any other kind of file stays where it is and makes bind fail.
  if (lstat(path_.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) unlink(path_.c_str());
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd, 8) != 0) {
    Log("cannot listen on " + path_ + ": " + std::strerror(errno));
    close(fd);
    return false;
  }
  // Set only once listening has succeeded, because the destructor takes it as the sign that the
  // name is this object's to remove.
  socket_ = fd;
  notifier_ = new QSocketNotifier(socket_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { OnConnection(); });
  return true;
}

void InterOfficeListener::OnConnection() {
  // One activation may stand for several waiting connections. The listening socket must be
  // non-blocking, or the last accept would hold the GUI thread.
  for (;;) {
    const int connection = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) return;  // nothing more waiting
    ucred peer = {};
    socklen_t size = sizeof(peer);
    // The kernel supplies these credentials, so the user and process number do not rest on
    // anything the peer writes.
    if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != geteuid()) {
      Log("a process of another user was refused");
      close(connection);
      continue;
    }
    auto* waiting = new Peer(connection, peer.pid, this);
    peers_.insert(waiting);
    connect(&waiting->notifier, &QSocketNotifier::activated, this,
            [this, waiting] { OnReadable(waiting); });
    connect(&waiting->deadline, &QTimer::timeout, this, [this, waiting] {
      Log("a peer whose request did not arrive within a second was dropped");
      Close(waiting);
    });
    // Started once and not extended by arriving bytes, so a peer that sends one byte at a time
    // gets no extra time.
    waiting->deadline.start(kRequestMs);
  }
}

void InterOfficeListener::OnReadable(Peer* peer) {
  // A closed peer lives on until its deferred deletion, so a late signal may still name it. The
  // set tells whether it is still being served.
  if (peers_.count(peer) == 0) return;
  // Only what is there now, never more than the request lacks.
  for (size_t missing = peer->Missing(); missing > 0; missing = peer->Missing()) {
    uint8_t buffer[4096];
    // Reads the kind, then the four length bytes, then up to 4096 at a time: 10000 bytes of data
    // that are all there come as 4096, 4096 and 1808.
    const ssize_t got = recv(peer->fd, buffer, std::min(missing, sizeof(buffer)), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    // The peer stays as it is; the notifier calls again when more arrives, while its deadline
    // keeps running.
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      Close(peer);  // gone before its request was whole
      return;
    }
    peer->bytes.insert(peer->bytes.end(), buffer, buffer + got);
  }
  // Whole: the peer waits no more, whatever the handler does meanwhile.
  peer->notifier.setEnabled(false);
  peer->deadline.stop();
  std::vector<uint8_t> answer;
  // Answer runs code from outside this class, so membership is looked up again before the
  // descriptor is used.
  if (Answer(*peer, answer) && peers_.count(peer) != 0) {
    // A fresh connection's buffer takes the few bytes of an answer at once.
    const ssize_t sent = send(peer->fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent != static_cast<ssize_t>(answer.size())) Log("an answer could not be sent");
  }
  Close(peer);
}

bool InterOfficeListener::Answer(const Peer& peer, std::vector<uint8_t>& answer) {
  const std::vector<uint8_t>& bytes = peer.bytes;
  switch (bytes[0]) {
    case kAskAccept:
      // A missing handler, or any result but 1, becomes 0: Exchange treats an answer byte above 1
      // as a failure.
      answer.push_back(handlers_.accept && handlers_.accept() == 1 ? 1 : 0);
      return true;
    case kHandOver:
    case kDropped: {
      const uint32_t length = GetU32(bytes.data() + 1);
      // Missing reports such a request as whole with just its five header bytes read. Without this
      // test the handler would be given empty data in place of what was announced.
      if (length > kMaxHandOverBytes) {
        Log("a request of " + std::to_string(length) + " bytes was refused");
        answer.push_back(0);
        return true;
      }
      const std::vector<uint8_t> data(bytes.begin() + 5, bytes.end());
      int taken = 0;
      if (bytes[0] == kHandOver && handlers_.hand_over) {
        taken = handlers_.hand_over("pid " + std::to_string(peer.pid), data);
      } else if (bytes[0] == kDropped && handlers_.dropped) {
        taken = handlers_.dropped(data);
      }
      answer.push_back(taken == 1 ? 1 : 0);
      return true;
    }
    case kAskTitle: {
      std::string title = handlers_.title ? handlers_.title() : std::string();
      // Cut to the limit because Exchange rejects a longer title outright, and this instance would
      // then be absent from the listing.
      if (title.size() > kMaxTitleBytes) title.resize(kMaxTitleBytes);
      PutU32(answer, static_cast<uint32_t>(title.size()));
      answer.insert(answer.end(), title.begin(), title.end());
      return true;
    }
    default:
      Log("an unknown request was dropped");
      return false;
  }
}

void InterOfficeListener::Close(Peer* peer) {
  // Makes a second call for the same peer harmless. WaitingPeers drops here, before the object
  // itself is deleted.
  if (peers_.erase(peer) == 0) return;
  peer->notifier.setEnabled(false);
  peer->deadline.stop();
  // The peer learns at once that nothing more comes, whenever the object goes.
  shutdown(peer->fd, SHUT_RDWR);
  // Not inside its own notifier's or timer's signal: it goes once the signal has returned.
  peer->deleteLater();
}

// ---- Sender side ---------------------------------------------------------------------------

std::vector<InterOfficeInstance> FindInterOfficeInstances(const std::string& folder,
                                                          const std::string& own_path,
                                                          int timeout_ms) {
  std::vector<InterOfficeInstance> found;
  if (!PrepareInterOfficeSocketFolder(folder)) return found;
  const std::string prefix = std::string(kInterOfficeSocketName) + "-";
  const Clock::time_point deadline = DeadlineIn(timeout_ms);
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const std::string path = entry.path().string();
    // The comparison is by text, so `own_path` must spell the folder the same way as `folder`
    // does.
    if (name.rfind(prefix, 0) != 0 || path == own_path) continue;
    // A stale name is still a socket and passes; it drops out later, when connecting to it fails.
    if (!entry.is_socket(error)) continue;
    paths.push_back(path);
  }
  // Every instance at once: one that does not answer costs the listing no more than the
  // deadline.
  std::vector<std::vector<uint8_t>> titles(paths.size());
  // Bytes rather than vector<bool>, whose neighbouring elements share storage: the threads write
  // their own elements at the same time. Neither vector may be resized before the joins.
  std::vector<uint8_t> answered(paths.size(), 0);
  std::vector<std::thread> askers;
  for (size_t i = 0; i < paths.size(); ++i) {
    try {
      // `i` is copied because the loop goes on changing it; the rest may be held by reference
      // because the threads are joined before this function returns.
      askers.emplace_back([&, i] {
        answered[i] = Exchange(paths[i], {kAskTitle}, kAskTitle, titles[i], deadline) ? 1 : 0;
      });
    } catch (const std::system_error&) {
      Log("no thread to ask " + paths[i]);
    }
  }
  for (std::thread& asker : askers) asker.join();
  for (size_t i = 0; i < paths.size(); ++i) {
    if (answered[i] != 0)
      found.push_back({paths[i], std::string(titles[i].begin(), titles[i].end())});
  }
  // Directory order is unspecified. The order is that of text, so a name ending in 1000 comes
  // before one ending in 200.
  std::sort(
      found.begin(), found.end(),
      [](const InterOfficeInstance& a, const InterOfficeInstance& b) { return a.path < b.path; });
  return found;
}

bool AskInterOfficeAccept(const std::string& path, int timeout_ms) {
  std::vector<uint8_t> answer;
  // The answer is looked at only after success, which for this kind guarantees exactly one byte.
  return Exchange(path, {kAskAccept}, kAskAccept, answer, DeadlineIn(timeout_ms)) && answer[0] == 1;
}

namespace {

bool SendSized(const std::string& path, uint8_t kind, const std::vector<uint8_t>& data,
               int timeout_ms, int cancel) {
  // Exactly 65536 bytes still pass. Larger data is refused without connecting.
  if (data.size() > kMaxHandOverBytes) return false;
  // Three bytes of kind 4 go out as 4, 3, 0, 0, 0 and then the data, eight bytes in all.
  std::vector<uint8_t> request = {kind};
  PutU32(request, static_cast<uint32_t>(data.size()));
  request.insert(request.end(), data.begin(), data.end());
  std::vector<uint8_t> answer;
  return Exchange(path, request, kind, answer, DeadlineIn(timeout_ms), cancel) && answer[0] == 1;
}

}  // namespace

bool SendInterOfficeHandOver(const std::string& path, const std::vector<uint8_t>& data,
                             int timeout_ms) {
  return SendSized(path, kHandOver, data, timeout_ms, -1);
}

bool SendInterOfficeDropped(const std::string& path, const std::vector<uint8_t>& data,
                            int timeout_ms, int cancel) {
  return SendSized(path, kDropped, data, timeout_ms, cancel);
}

// ---- Requests off the GUI thread -----------------------------------------------------------

InterOfficeRequests::InterOfficeRequests(QObject* parent) : QObject(parent) {
  // Going on without the pipe would leave -1 as the cancel descriptor, which the waits ignore, and
  // the destructor would then have to sit out each deadline.
  if (pipe2(cancel_, O_CLOEXEC | O_NONBLOCK) != 0) VAULDER_FATAL("InterOfficeRequests");
}

InterOfficeRequests::~InterOfficeRequests() {
  // Every running request sees the pipe readable and returns; what they post goes with this
  // object.
  const uint8_t byte = 1;
  // Nobody reads this byte, so the one write keeps the pipe readable for every thread, however
  // many there are.
  static_cast<void>(write(cancel_[1], &byte, 1));
  // Joining comes first: the threads still poll the pipe and still use this object as the target
  // of their queued call.
  for (auto& [id, thread] : threads_) thread.join();
  close(cancel_[0]);
  close(cancel_[1]);
}

void InterOfficeRequests::SendDropped(const std::string& path, std::vector<uint8_t> data,
                                      std::function<void(bool)> done) {
  const uint64_t id = ++next_;
  const int cancel = cancel_[0];
  try {
    // Finished cannot miss its entry, however quickly the thread ends: it is queued to this
    // object's thread, which returns to its event loop only after the emplace is done.
    threads_.emplace(
        id, std::thread([this, id, cancel, path, data = std::move(data), done = std::move(done)] {
          const bool sent = SendInterOfficeDropped(path, data, kInterOfficeAnswerMs, cancel);
          QMetaObject::invokeMethod(
              this, [this, id, sent, done] { Finished(id, sent, done); }, Qt::QueuedConnection);
        }));
  } catch (const std::system_error&) {
    VAULDER_FATAL("InterOfficeRequests::SendDropped");
  }
}

void InterOfficeRequests::Finished(uint64_t id, bool sent, const std::function<void(bool)>& done) {
  const auto found = threads_.find(id);
  if (found == threads_.end()) return;
  found->second.join();  // it has posted this, its last step
  threads_.erase(found);
  // Runs last, with the entry already gone, so Running no longer counts this request and the
  // callback may start another one.
  if (done) done(sent);
}

}  // namespace vaulder_app
