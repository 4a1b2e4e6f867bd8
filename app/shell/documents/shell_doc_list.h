// The document list as a person works it in the program. It gives the list its actions: a
// double click runs the column's command (the notes, tasks and share list of their images, the
// flag and the lock information of theirs) or the list's default command; a rename in place
// opens the properties with the new name; a right click on a row (or the keyboard's menu key)
// opens menu 40, whose items are the frame's own commands with the frame's enabling; rows
// dragged onto a folder of the filter tree move there; rows dragged out of the program go to the
// desktop's drag and drop, and another running instance that takes them has them sent as Export
// to Office sends. It is also the receiving end of such a drop on this frame: the instance the
// rows came from is asked, on its socket, to send them here.
//
// The drag between instances carries `kDropMimeType`: the source's socket path, a zero byte and
// a one-use token of that drag. The instance it is dropped on answers with the token and its
// own socket path (the socket's "dropped" request); only the token of this instance's last
// drag, within kDropTokenMs of its end, starts a send. GUI thread only.
#ifndef APP_SHELL_DOCUMENTS_SHELL_DOC_LIST_H
#define APP_SHELL_DOCUMENTS_SHELL_DOC_LIST_H

#include <QObject>
#include <QPoint>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/list/doc_list_clicks.h"
#include "app/documents/list/doc_list_view.h"

namespace vaulder_app {

class CMainFrame;
class ShellDocuments;

inline constexpr char kDropMimeType[] = "application/x-vaulder-inter-office-drop";
// How long after a drag to another instance that instance may still ask for the documents.
inline constexpr int kDropTokenMs = 10000;

class ShellDocList final : public QObject, public DocumentOpeners {
 public:
  // Both outlive this object; the documents area's parts exist.
  ShellDocList(CMainFrame& frame, ShellDocuments& documents);
  ~ShellDocList() override;
  ShellDocList(const ShellDocList&) = delete;
  ShellDocList& operator=(const ShellDocList&) = delete;

  // The list's actions, once for the view.
  DocListActions Actions();
  // Menu 40 at `global` over the selected rows; its chosen item goes the frame's command route.
  void ShowContextMenu(const QPoint& global);
  // This instance's socket, named in its drags to other instances (empty: rows dragged out of
  // the program go nowhere).
  void SetSocketPath(const std::string& path) { socket_path_ = path; }
  // The socket's "dropped" request from another instance: 1 when it names this instance's last
  // drag (the send to that instance then starts once the drag has ended), else 0.
  int OnDropped(const std::vector<uint8_t>& data);

  // DocumentOpeners.
  void EditDocument(uint64_t id) override;
  void ViewDocument(uint64_t id) override;
  void EditDocumentProperties(uint64_t id, int32_t mode, bool read_only) override;
  void EditDocumentShareList(uint64_t id, bool read_only) override;

 protected:
  // Drops of another instance's rows on this frame.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs `command` as a command of the frame: not while the frame is busy.
  template <class Command>
  void AsCommand(Command command);
  // The folder of the filter tree under `global`; false when there is none.
  bool DropFolder(const QPoint& global, std::vector<std::string>& path);
  void DesktopDrag(const std::vector<int64_t>& ids);
  void SendToDropTarget();
  // The source's socket path and token of a drop's data; false when it is not another
  // instance's drag.
  bool ParseDrop(const QByteArray& data, std::string& source, std::string& token) const;

  CMainFrame& frame_;
  ShellDocuments& documents_;
  std::unique_ptr<DocListClicks> clicks_;
  std::string socket_path_;
  // The last drag to the desktop: its token while another instance may still ask, whether it
  // is running, and the instance that asked.
  std::string drag_token_;
  bool desktop_dragging_ = false;
  std::string drop_target_;
  QTimer token_expiry_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_DOCUMENTS_SHELL_DOC_LIST_H
