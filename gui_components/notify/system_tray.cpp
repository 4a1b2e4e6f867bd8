/*
 * Wraps a QSystemTrayIcon and turns its activations into messages posted to an owner. The
 * constructor decides once whether the object is enabled; without a tray host it returns before
 * anything is connected, and the setters then refuse. Otherwise OnActivated translates each
 * activation into a mouse message code.
 */
#include "gui_components/notify/system_tray.h"

#include "engine/base/log.h"
#include "gui_components/images/bitmap_resources.h"

namespace vaulder_gui {

QString CutTooltip(const QString& text) {
  if (text.size() <= CSystemTray::kMaxTooltipLength) return text;
  qsizetype length = CSystemTray::kMaxTooltipLength;
  // With 62 plain units before a two-unit character, unit 62 is its first half; the length drops
  // from 63 to 62 and the character goes whole.
  if (text[length - 1].isHighSurrogate()) --length;
  return text.left(length);
}

CSystemTray::CSystemTray(platform::MessageTarget* owner, uint32_t callback_message,
                         const QString& tooltip, const QIcon& icon, uint32_t icon_id,
                         bool tray_host)
    : owner_(owner), callback_message_(callback_message), icon_id_(icon_id) {
  if (!tray_host) return;
  tooltip_ = CutTooltip(tooltip);
  icon_.setToolTip(tooltip_);
  icon_.setIcon(icon);
  connect(&icon_, &QSystemTrayIcon::activated, this, &CSystemTray::OnActivated);
  enabled_ = true;
  if (!icon.isNull()) icon_.show();  // without an icon it shows once it has one
}

CSystemTray::~CSystemTray() {
  if (enabled_) icon_.hide();
  enabled_ = false;
}

bool CSystemTray::SetIconFromResource(int id) {
  if (!enabled_) return false;
  const QIcon icon = LoadIconResource(id);
  // An id that yields no icon leaves the current one in place.
  if (icon.isNull()) return false;
  icon_.setIcon(icon);
  icon_.show();
  return true;
}

bool CSystemTray::SetTooltipText(const QString& text) {
  if (!enabled_) return false;
  tooltip_ = CutTooltip(text);
  icon_.setToolTip(tooltip_);
  return true;
}

void CSystemTray::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  // The plain click is the default, so Trigger and any reason not listed below arrive as a left
  // button release.
  intptr_t mouse = kLeftButtonUp;
  switch (reason) {
    case QSystemTrayIcon::DoubleClick:
      mouse = kLeftButtonDoubleClick;
      break;
    case QSystemTrayIcon::Context:
      mouse = kRightButtonUp;
      break;
    case QSystemTrayIcon::MiddleClick:
      mouse = kMiddleButtonUp;
      break;
    default:
      break;
  }
  // Without an owner the click is dropped silently; a post that fails is only logged.
  if (owner_ != nullptr && !owner_->Post(callback_message_, icon_id_, mouse)) {
    vaulder::WriteLogLine("CSystemTray::OnTrayNotification: posting to the main window failed");
  }
}

}  // namespace vaulder_gui
