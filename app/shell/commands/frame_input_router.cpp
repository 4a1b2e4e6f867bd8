/*
 * Watches the application's events and turns some of them into calls on an InputRoutingHost, which
 * supplies the frame, its panes and the reactions. eventFilter sorts each event by type, and its
 * result decides delivery: true ends the event here, false lets Qt pass it on to the widget. Key
 * presses go on to OnKeyPress, while mouse releases and drags are settled in the filter itself. F1
 * and the help request event meet in OpenHelp, which picks the context and calls OpenProgramHelp.
 * The host is asked afresh for its widgets at each event, so panes may come and go between events.
 */
#include "app/shell/commands/frame_input_router.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include "engine/base/log.h"
#include "gui_components/utilities/help_request.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/url_opening.h"

namespace vaulder_app {
namespace {

// The user's guide on the maker's web server.
constexpr char kUsersGuide[] =
    "https://www.orrinvale.com/Vaulder/OnlineDocuments/VaulderUsersGuide-3.0.pdf";

// isAncestorOf is false for the widget itself, hence the separate equality test. It also stops at
// window borders, so a dialog opened from a pane does not count as inside it.
bool IsWithin(const QWidget* widget, const QWidget* ancestor) {
  return ancestor != nullptr && widget != nullptr &&
         (widget == ancestor || ancestor->isAncestorOf(widget));
}

}  // namespace

QString UsersGuideUrl() { return QString::fromLatin1(kUsersGuide); }

// Context 2 gives the guide's address followed by #nameddest=context-2, while 0 gives the bare
// address.
QString HelpUrl(int context) {
  if (context == 0) return UsersGuideUrl();
  // A named destination of the guide (RFC 8118 section 3).
  return UsersGuideUrl() + QStringLiteral("#nameddest=context-%1").arg(context);
}

std::vector<std::string> LocalDropPaths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.scheme() != QLatin1String("file")) continue;
    const QString host = url.host();
    if (!host.isEmpty() && host != QLatin1String("localhost")) continue;
    // path() decodes percent escapes by default, so a%20b.txt comes out with a real space, as file
    // functions need it.
    const QString path = url.path();
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) continue;
    paths.push_back(path.toStdString());
  }
  return paths;
}

FrameInputRouter::FrameInputRouter(InputRoutingHost& host, QObject* parent)
    : QObject(parent), host_(host) {}

// A dialog is its own window even when the frame is its parent, so events in dialogs do not count
// as the frame's. Objects that are not widgets, such as the QWindow that sees input first, fail
// the cast.
bool FrameInputRouter::InFrame(QObject* watched) {
  QWidget* frame = host_.Frame();
  auto* widget = qobject_cast<QWidget*>(watched);
  return frame != nullptr && widget != nullptr && widget->window() == frame;
}

void OpenProgramHelp(int context, QWidget* owner) {
  const QString url = HelpUrl(context);
  const platform::UrlOpenResult result = vaulder_gui::InstalledUrlOpener().Start(url.toStdString());
  if (result == platform::UrlOpenResult::kStarted) return;
  QString why;
  switch (result) {
    case platform::UrlOpenResult::kNoOpener:
      why = QStringLiteral(
          "The desktop's program for opening links (xdg-open, of the xdg-utils package) is not "
          "installed.");
      break;
    case platform::UrlOpenResult::kNotFound:
      why = QStringLiteral("There is no guide at that address.");
      break;
    case platform::UrlOpenResult::kRefused:
      why = QStringLiteral(
          "The desktop's program for opening links (xdg-open) may not be run by this user.");
      break;
    // kStarted has already returned above, so this covers kFailed and whatever other result has no
    // text of its own.
    default:
      why = QStringLiteral(
          "The desktop's program for opening links (xdg-open) could not be started.");
      break;
  }
  vaulder::WriteLogLine("OpenProgramHelp: " + url.toStdString() + " could not be opened - " +
                        why.toStdString());
  // The two-argument arg() fills both markers in one pass, so a percent sign in the address cannot
  // be mistaken for a marker.
  vaulder_gui::MessageBoxes().Show(
      owner, QStringLiteral("Vaulder"),
      QStringLiteral("The Vaulder user's guide could not be opened:\n\n%1\n\n%2").arg(url, why),
      QMessageBox::Warning, QMessageBox::Ok);
}

// The host's context describes the frame's view, so help asked from another window opens the guide
// itself.
void FrameInputRouter::OpenHelp(bool in_frame, QObject* watched) {
  auto* widget = qobject_cast<QWidget*>(watched);
  OpenProgramHelp(in_frame ? host_.HelpContext() : 0,
                  widget != nullptr ? widget->window() : nullptr);
}

bool FrameInputRouter::OnKeyPress(QObject* watched, QEvent* event) {
  auto* key = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers modifiers =
      key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (key->key() == Qt::Key_F1) {
    // F1 with Shift, Ctrl or Alt is left for the widget. This test stands ahead of the InFrame
    // check so that plain F1 also works in dialogs.
    if (modifiers != Qt::NoModifier) return false;
    // A held F1 is swallowed but opens the page only once.
    if (!key->isAutoRepeat()) OpenHelp(InFrame(watched), watched);
    return true;
  }
  if (!InFrame(watched)) return false;
  switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      QWidget* focus = QApplication::focusWidget();
      QWidget* tree = host_.FilterTreePane();
      QWidget* list = host_.ListPane();
      if (tree == nullptr || list == nullptr) return false;
      // Shift+Tab arrives as Backtab and takes the same path, so both directions lead from tree to
      // list.
      if (IsWithin(focus, tree) && focus != nullptr && focus != list) {
        list->setFocus(Qt::TabFocusReason);
        return true;
      }
      QWidget* frame = host_.Frame();
      if (focus == nullptr || focus == frame || focus->parentWidget() == frame) {
        tree->setFocus(Qt::TabFocusReason);
        return true;
      }
      // With the focus elsewhere, for instance in the list, Qt's own tab order applies.
      return false;
    }
    case Qt::Key_Back:
      host_.OnBack();
      return true;
    case Qt::Key_Forward:
      host_.OnForward();
      return true;
    default:
      return false;
  }
}

bool FrameInputRouter::eventFilter(QObject* watched, QEvent* event) {
  // A window's Help asks through its own request event, wherever the focus is.
  if (event->type() == vaulder_gui::HelpRequestEventType()) {
    OpenHelp(InFrame(watched), watched);
    return true;
  }
  switch (event->type()) {
    case QEvent::KeyPress:
      // The key press reaches every widget up the parent chain; route it once, at the widget
      // it was sent to first.
      if (QApplication::focusWidget() != nullptr ? watched != QApplication::focusWidget()
                                                 : !(qobject_cast<QWidget*>(watched) != nullptr &&
                                                     static_cast<QWidget*>(watched)->isWindow())) {
        return false;
      }
      return OnKeyPress(watched, event);
    case QEvent::ShortcutOverride: {
      // Delete while a label is edited goes to the editor, not to the Delete accelerator.
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Delete && InFrame(watched) && host_.IsEditing()) {
        // Accepting the override tells Qt not to match the key against shortcuts. Delete then
        // comes back as an ordinary key press, which OnKeyPress lets through to the editor.
        event->accept();
        return true;
      }
      return false;
    }
    case QEvent::MouseButtonRelease: {
      if (!InFrame(watched)) return false;
      const auto button = static_cast<QMouseEvent*>(event)->button();
      if (button == Qt::BackButton) {
        host_.OnBack();
        return true;
      }
      if (button == Qt::ForwardButton) {
        host_.OnForward();
        return true;
      }
      return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      if (watched != host_.Frame()) return false;
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (LocalDropPaths(drag->mimeData()).empty()) {
        drag->ignore();
      } else {
        drag->acceptProposedAction();
      }
      return true;
    }
    case QEvent::Drop: {
      if (watched != host_.Frame()) return false;
      auto* drop = static_cast<QDropEvent*>(event);
      const std::vector<std::string> paths = LocalDropPaths(drop->mimeData());
      if (paths.empty()) {
        drop->ignore();
        return true;
      }
      drop->acceptProposedAction();
      host_.OnDropFiles(paths);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vaulder_app
