// The main frame's keyboard and mouse routing, ahead of the widgets: Tab between the filter
// tree and the list, the browser Back and Forward keys and the mouse's extra buttons (on
// release) walking the filter history, Delete left to a label being edited rather than the
// Delete accelerator, F1 opening the help page of the context, and files dropped on the frame
// (file:// URLs only).
//
// Installed on the application so that it sees the events of every child of the frame before
// they are delivered. GUI thread only.
#ifndef APP_SHELL_COMMANDS_FRAME_INPUT_ROUTER_H
#define APP_SHELL_COMMANDS_FRAME_INPUT_ROUTER_H

#include <QObject>
#include <QString>
#include <string>
#include <vector>

class QMimeData;
class QWidget;

namespace vaulder_app {

// The frame as the router sees it.
class InputRoutingHost {
 public:
  virtual ~InputRoutingHost() = default;
  virtual QWidget* Frame() = 0;
  // The host view's filter tree and list panes; none while the host view is not shown.
  virtual QWidget* FilterTreePane() = 0;
  virtual QWidget* ListPane() = 0;
  // A tree label or a list entry is being edited.
  virtual bool IsEditing() = 0;
  virtual void OnBack() = 0;
  virtual void OnForward() = 0;
  // The help context of the frame's current view: 0 general, else the active area.
  virtual int HelpContext() = 0;
  virtual void OnDropFiles(const std::vector<std::string>& paths) = 0;
};

// The address of the user's guide, and of its page for a help context (0: the guide itself).
QString UsersGuideUrl();
QString HelpUrl(int context);

// The program's one help route: F1, every window's Help and the Help menu's User's Guide. Hands
// the guide's page for `context` to the desktop's opener; when no opener can be started the user
// is told what could not be opened and why (a box over `owner`, the active window when none),
// and the log has the line. GUI thread only.
void OpenProgramHelp(int context, QWidget* owner);

// The local paths of the file:// URLs in a drop (a URL naming another host is no local file);
// every other URL is left out.
std::vector<std::string> LocalDropPaths(const QMimeData* data);

class FrameInputRouter final : public QObject {
 public:
  explicit FrameInputRouter(InputRoutingHost& host, QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool InFrame(QObject* watched);
  bool OnKeyPress(QObject* watched, QEvent* event);
  void OpenHelp(bool in_frame, QObject* watched);

  InputRoutingHost& host_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_COMMANDS_FRAME_INPUT_ROUTER_H
