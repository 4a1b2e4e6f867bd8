// A static text that is a link: coloured and underlined, a hand cursor and its target as
// tooltip, another colour while the mouse is over it and after it was visited; a click opens
// the target with the desktop's handler. An e-mail address becomes a "mailto:" link.
#ifndef GUI_COMPONENTS_NOTIFY_HYPER_LINK_H
#define GUI_COMPONENTS_NOTIFY_HYPER_LINK_H

#include <QColor>
#include <QCursor>
#include <QLabel>

#include "platform/url_opener.h"

class QWidget;

namespace vaulder_gui {

// GUI thread only.
class CHyperLink : public QLabel {
 public:
  // What OpenUrl answers when the handler was started.
  static constexpr int kOpened = 33;
  static inline const QColor kLinkColour{0, 0, 238};
  static inline const QColor kVisitedColour{85, 26, 139};

  // The target defaults to the text, the text to the target.
  explicit CHyperLink(const QString& text, QWidget* parent = nullptr,
                      const QString& target = QString());

  // Opens `target` as given; a target holding "@" without a scheme ("name:") opens as a
  // "mailto:" link. Above 32 when the handler was started, else the shell's code nearest to
  // why not (ShellCodeOf). `show_command` has no meaning for the desktop's handler.
  static int OpenUrl(const QString& target, int show_command = 1);
  // The shell's code for an opener's answer: no handler installed 31 (no application is
  // associated), a missing file 2, a refusal 5 (access denied), a process that could not be
  // started 0 (out of resources); kOpened when started.
  static int ShellCodeOf(platform::UrlOpenResult result);
  // The warning box "Unable to open hyperlink:" with the text for `code`.
  static void ReportError(int code, QWidget* owner = nullptr);
  // The text ReportError shows for `code`, without the leading line.
  static QString ErrorText(int code);

  void SetTarget(const QString& target);
  QString GetTarget() const { return target_; }
  // An invalid `hover` colour follows the palette's highlight colour.
  void SetColours(const QColor& link, const QColor& visited, const QColor& hover = QColor());
  QColor GetLinkColour() const { return link_; }
  QColor GetVisitedColour() const { return visited_colour_; }
  QColor GetHoverColour() const;
  void SetVisited(bool visited);
  bool GetVisited() const { return visited_; }
  // A null cursor sets the default hand.
  void SetLinkCursor(const QCursor* cursor);
  QCursor GetLinkCursor() const { return link_cursor_; }
  void SetUnderline(bool underline);
  bool GetUnderline() const { return underline_; }
  void SetAutoSize(bool auto_size);
  bool GetAutoSize() const { return auto_size_; }
  // With auto-size: as tall and wide as the text in the link font, the top-left kept, or
  // shrunk evenly from both sides when centred (horizontally or vertically), or anchored at
  // the right edge when right-aligned.
  void PositionWindow();
  void SetDefaultCursor();
  // The colour the text is drawn in now.
  QColor CurrentColour() const;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void UpdateLook();

  QString target_;
  QColor link_ = kLinkColour;
  QColor visited_colour_ = kVisitedColour;
  QColor hover_;  // invalid: the palette's highlight
  bool over_ = false;
  bool visited_ = false;
  bool underline_ = true;
  bool auto_size_ = true;
  QCursor link_cursor_;
  bool cursor_set_ = false;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_NOTIFY_HYPER_LINK_H
