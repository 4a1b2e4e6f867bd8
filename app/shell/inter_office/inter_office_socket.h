// The inter-office hand-over between running instances of this user: each instance's main
// frame listens on a local socket named "VaulderAcceptInterOfficeExport-<pid>" in one
// owner-only folder; another instance finds it there, asks whether it accepts an export now,
// and hands the copy folder's path over. The socket stands where a desktop with window
// messages would register one message and send a copy-data message to the other window.
//
// Requests and answers (integers little-endian):
//   kind 1 (accept?)    request: u8 1                           answer: u8 0 or 1
//   kind 2 (hand-over)  request: u8 2, u32 length, length bytes  answer: u8 0 or 1
//   kind 3 (title)      request: u8 3                           answer: u32 length, bytes
//   kind 4 (dropped)    request: u8 4, u32 length, length bytes  answer: u8 0 or 1
// Kind 4 comes from the instance on whose window documents dragged from this one were dropped:
// it asks this instance to send them (the bytes name the drag and the asking instance).
// A hand-over or a drop carries at most kMaxHandOverBytes, a title at most kMaxTitleBytes. The
// listener serves only processes of its own user (the peer's credentials); any other peer, a
// malformed request or one that does not arrive within a second is dropped, logged.
//
// Another process never holds the GUI thread: the listener reads each peer's request as its
// bytes arrive and answers once it is whole, and the asking side runs on helper threads with
// a deadline that covers the connect too (a listener whose backlog is full and never accepts
// ends at the deadline like one that never answers).
#ifndef APP_SHELL_INTER_OFFICE_INTER_OFFICE_SOCKET_H
#define APP_SHELL_INTER_OFFICE_INTER_OFFICE_SOCKET_H

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

class QSocketNotifier;

namespace vaulder_app {

inline constexpr char kInterOfficeSocketName[] = "VaulderAcceptInterOfficeExport";
inline constexpr uint32_t kMaxHandOverBytes = 65536;
inline constexpr uint32_t kMaxTitleBytes = 1022;
// How long a sender waits for each answer.
inline constexpr int kInterOfficeAnswerMs = 5000;

// The folder of this user's instances ("$XDG_RUNTIME_DIR/Vaulder", else
// "/tmp/vaulder-<uid>"), made owner-only when missing. Empty, logged, when it is not a
// directory of this user that nobody else can enter (another user could plant sockets).
std::string InterOfficeSocketFolder();
// The folder `folder` made or checked as above; false when it is not safe.
[[nodiscard]] bool PrepareInterOfficeSocketFolder(const std::string& folder);
// This process's socket path: made at the first call, the same for the listener and the
// sender side afterwards. Empty when the folder is not safe.
const std::string& InterOfficeSocketPath();
// Whether `path` names another instance's socket beside `own_path` (this instance's): in the
// same folder, named "VaulderAcceptInterOfficeExport-..." and not `own_path` itself. Nothing
// else is ever connected to on another instance's word.
bool IsOtherInstanceSocket(const std::string& own_path, const std::string& path);

// Serves this instance's socket on the GUI thread, never waiting for a peer: each connection's
// request is read as it arrives, the handler runs once it is whole.
class InterOfficeListener final : public QObject {
 public:
  struct Handlers {
    // 1 when this instance takes an export now, else 0.
    std::function<int()> accept;
    // The sender ("pid <n>") and the copied data: 1 taken, 0 ignored.
    std::function<int(const std::string& sender, const std::vector<uint8_t>& data)> hand_over;
    // The frame's title ("Vaulder - <user> - <office>" while logged in).
    std::function<std::string()> title;
    // Documents dragged from this instance were dropped on another one: 1 when this instance
    // sends them there, else 0.
    std::function<int(const std::vector<uint8_t>& data)> dropped;
  };

  InterOfficeListener(std::string path, Handlers handlers, QObject* parent = nullptr);
  // Stops listening and removes the socket's name.
  ~InterOfficeListener() override;
  InterOfficeListener(const InterOfficeListener&) = delete;
  InterOfficeListener& operator=(const InterOfficeListener&) = delete;

  // False (logged) when the socket cannot be made; a stale name of the same path is replaced.
  [[nodiscard]] bool Listen();
  const std::string& Path() const { return path_; }
  // The connections whose request is not whole yet.
  size_t WaitingPeers() const { return peers_.size(); }

 private:
  class Peer;
  void OnConnection();
  void OnReadable(Peer* peer);
  // The answer to a whole request; false when the peer is dropped without one.
  bool Answer(const Peer& peer, std::vector<uint8_t>& answer);
  void Close(Peer* peer);

  std::string path_;
  Handlers handlers_;
  int socket_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  std::set<Peer*> peers_;  // children of this object
};

// The sender side. Each call blocks its thread until the answer, at most `timeout_ms` from the
// call, connecting included, or until `cancel` (a descriptor, -1 for none) becomes readable;
// a peer that is gone, refuses, never accepts or answers badly counts as a refusal. Never
// called on the GUI thread: it goes through RunOffGuiThread or InterOfficeRequests.
struct InterOfficeInstance {
  std::string path;
  std::string title;
};
// The other instances in `folder` that answer, with their titles, by path; `own_path` left out.
// The instances are asked at once, each on a thread of its own: the whole listing ends within
// `timeout_ms` however many do not answer.
std::vector<InterOfficeInstance> FindInterOfficeInstances(const std::string& folder,
                                                          const std::string& own_path,
                                                          int timeout_ms = kInterOfficeAnswerMs);
// True when the instance answers that it accepts an export now.
bool AskInterOfficeAccept(const std::string& path, int timeout_ms = kInterOfficeAnswerMs);
// True when the instance took the data.
bool SendInterOfficeHandOver(const std::string& path, const std::vector<uint8_t>& data,
                             int timeout_ms = kInterOfficeAnswerMs);
// True when the instance the documents were dragged from will send them.
bool SendInterOfficeDropped(const std::string& path, const std::vector<uint8_t>& data,
                            int timeout_ms = kInterOfficeAnswerMs, int cancel = -1);

// Requests to other instances whose answer the GUI thread does not wait for: each runs on a
// helper thread of its own and its outcome comes back on the GUI thread. The destructor cancels
// those still running and joins their threads at once. GUI thread only.
class InterOfficeRequests final : public QObject {
 public:
  explicit InterOfficeRequests(QObject* parent = nullptr);
  ~InterOfficeRequests() override;
  InterOfficeRequests(const InterOfficeRequests&) = delete;
  InterOfficeRequests& operator=(const InterOfficeRequests&) = delete;

  // SendInterOfficeDropped to `path`; `done` gets its outcome unless this object goes first.
  void SendDropped(const std::string& path, std::vector<uint8_t> data,
                   std::function<void(bool sent)> done);
  // The requests whose outcome has not come back yet.
  size_t Running() const { return threads_.size(); }

 private:
  void Finished(uint64_t id, bool sent, const std::function<void(bool)>& done);

  int cancel_[2] = {-1, -1};  // a pipe: its read end turns readable when this object goes
  uint64_t next_ = 0;
  std::map<uint64_t, std::thread> threads_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_INTER_OFFICE_INTER_OFFICE_SOCKET_H
