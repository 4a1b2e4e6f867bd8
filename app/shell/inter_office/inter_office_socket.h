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
#ifndef APP_SHELL_INTER_OFFICE_INTER_OFFICE_SOCKET_H
#define APP_SHELL_INTER_OFFICE_INTER_OFFICE_SOCKET_H

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>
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

// Serves this instance's socket on the GUI thread.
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

 private:
  void OnConnection();
  void Serve(int connection);

  std::string path_;
  Handlers handlers_;
  int socket_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

// The sender side. Each call blocks its thread for at most `timeout_ms` per answer; a peer
// that is gone, refuses or answers badly counts as a refusal.
struct InterOfficeInstance {
  std::string path;
  std::string title;
};
// The other instances in `folder` that answer, with their titles, by path; `own_path` left out.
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
                            int timeout_ms = kInterOfficeAnswerMs);

}  // namespace vaulder_app

#endif  // APP_SHELL_INTER_OFFICE_INTER_OFFICE_SOCKET_H
