// Documents or a folder dragged from this instance's window onto another running instance's,
// and such a drag dropped on this one. Beyond this program's windows the desktop's drag and
// drop carries the drag on (on Linux the X drag protocol between the two processes' windows,
// where a desktop with window messages would let the source find the window under the cursor
// itself); its data, of kDropMimeType, is the source's socket path, a zero byte and a one-use
// token of that drag. The frame under the cursor shows whether it takes the drag now (the
// frame's accept rules of an export decide, and the desktop shows the copy or the no-drop
// cursor); on the drop it asks the source on its socket, off the GUI thread, to send (the
// "dropped" request: the token, a zero byte and its own socket path), and the source sends as
// Export to Office does: the selected rows, or the dragged folder's documents with their folder
// paths. Only the token of this instance's last drag, within kDropTokenMs of its end, starts a
// send, and only to another instance's socket beside this one's; a drop names a source there
// or is refused. GUI thread only.
#ifndef APP_SHELL_INTER_OFFICE_INTER_OFFICE_DRAG_H
#define APP_SHELL_INTER_OFFICE_INTER_OFFICE_DRAG_H

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/inter_office/inter_office_socket.h"

class QDrag;

namespace vaulder_app {

class CMainFrame;

inline constexpr char kDropMimeType[] = "application/x-vaulder-inter-office-drop";
// How long after a drag to another instance that instance may still ask for the documents.
inline constexpr int kDropTokenMs = 10000;

// The desktop's drag and drop of data leaving this program while the button is held.
class DesktopDrag {
 public:
  virtual ~DesktopDrag() = default;
  // Runs `drag` (a copy) until the button is released; the action the target took. Takes the
  // drag: another program may still ask for its data after the release, so the platform's
  // drag and drop deletes it once it is done with it.
  virtual Qt::DropAction Exec(QDrag* drag) = 0;
};

// QDrag::exec: the platform's drag and drop.
class QtDesktopDrag final : public DesktopDrag {
 public:
  Qt::DropAction Exec(QDrag* drag) override;
};

class InterOfficeDrag final : public QObject {
 public:
  // What a drag carries: the inter-office copy's mode (kCopySelectedRows, kCopySelectedFolder)
  // and, for a folder, its path (names, top level first).
  struct Content {
    int32_t mode = 0;
    std::vector<std::string> folder;
  };
  // Sends `content` to the instance at `target` as Export to Office sends.
  using Send = std::function<void(const std::string& target, const Content& content)>;

  // `frame` and `desktop` outlive this object.
  InterOfficeDrag(CMainFrame& frame, DesktopDrag& desktop, Send send);
  ~InterOfficeDrag() override;
  InterOfficeDrag(const InterOfficeDrag&) = delete;
  InterOfficeDrag& operator=(const InterOfficeDrag&) = delete;

  // This instance's socket, named in its drags (empty: nothing leaves the program).
  void SetSocketPath(const std::string& path) { socket_path_ = path; }
  // The source end: `content` dragged from `source` beyond this program's windows, the button
  // still held. Returns once the desktop's drag has ended.
  void Start(QObject* source, Content content);
  bool IsDragging() const { return dragging_; }
  // The socket's "dropped" request from another instance: 1 when it names this instance's last
  // drag (the send to that instance then starts once the drag has ended), else 0.
  int OnDropped(const std::vector<uint8_t>& data);
  // The "dropped" requests this instance has sent and not yet heard back from.
  const InterOfficeRequests& Requests() const { return requests_; }

 protected:
  // Drops of another instance's drag anywhere in the frame's window.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The source's socket path and token of a drop's data; false when it is not another
  // instance's drag beside this one.
  bool ParseDrop(const QByteArray& data, std::string& source, std::string& token) const;
  void SendToDropTarget();

  CMainFrame& frame_;
  DesktopDrag& desktop_;
  Send send_;
  std::string socket_path_;
  // The last drag to the desktop: its token while another instance may still ask, what it
  // carries, whether it is running, and the instance that asked.
  std::string drag_token_;
  Content content_;
  bool dragging_ = false;
  std::string drop_target_;
  QTimer token_expiry_;
  InterOfficeRequests requests_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_INTER_OFFICE_INTER_OFFICE_DRAG_H
