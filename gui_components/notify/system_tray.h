// The program's icon in the panel's notification area, shown while documents or messages are
// unread; clicks on it reach the main frame as its callback message.
#ifndef GUI_COMPONENTS_NOTIFY_SYSTEM_TRAY_H
#define GUI_COMPONENTS_NOTIFY_SYSTEM_TRAY_H

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <cstdint>

#include "platform/message_target.h"

namespace vaulder_gui {

// Where no panel hosts notification icons the object stays disabled: nothing is shown and
// every operation answers false. GUI thread only.
class CSystemTray : public QObject {
 public:
  static constexpr int kMaxTooltipLength = 63;
  // What a click brings as the callback message's lParam (the mouse message).
  static constexpr intptr_t kLeftButtonUp = 0x202;
  static constexpr intptr_t kLeftButtonDoubleClick = 0x203;
  static constexpr intptr_t kRightButtonUp = 0x205;
  static constexpr intptr_t kMiddleButtonUp = 0x208;

  // Shows the icon with the tooltip (cut to 63 characters). Clicks are posted to `owner` (not
  // owned; may be nullptr) as `callback_message` with the icon id as wParam.
  CSystemTray(platform::MessageTarget* owner, uint32_t callback_message, const QString& tooltip,
              const QIcon& icon, uint32_t icon_id,
              bool tray_host = QSystemTrayIcon::isSystemTrayAvailable());
  // Removes the icon at once.
  ~CSystemTray() override;

  bool IsEnabled() const { return enabled_; }
  // The program's icon resource `id` at the small icon size.
  bool SetIconFromResource(int id);
  bool SetTooltipText(const QString& text);
  QString TooltipText() const { return tooltip_; }
  QSystemTrayIcon& Icon() { return icon_; }

 private:
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

  QSystemTrayIcon icon_;
  platform::MessageTarget* owner_;
  uint32_t callback_message_;
  uint32_t icon_id_;
  QString tooltip_;
  bool enabled_ = false;
};

// The text cut to 63 characters, never inside a character made of two UTF-16 units.
QString CutTooltip(const QString& text);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_NOTIFY_SYSTEM_TRAY_H
