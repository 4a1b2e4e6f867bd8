/*
 * Builds the row of panes in the frame's status bar and keeps their icons, texts and tooltips in
 * step with the connection, the byte counts and secure delete. Create has to succeed before the
 * other methods are used, since it loads the icons and makes the widgets they work on. State
 * setters write through SetPaneIcon, SetPaneText and SetPaneTip. Two timers, one for transactions
 * and one for secure delete, swap a pair of icons by way of timerEvent and OnTimer, and a counter
 * of -1 marks an animation as stopped. Clicks on the connection pane are caught by an event filter
 * and passed to a callback.
 */
#include "app/shell/client_status_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimerEvent>
#include <algorithm>
#include <string>

#include "app/shell/status_icons.h"

namespace {

constexpr int kIconSize = 16;
constexpr int kAnimationMs = 1000;
constexpr int kMinimumHeight = 20;
// Create loads exactly these ids. An icon id passed to SetPaneIcon must be listed here or be 0,
// because the lookup there throws for an id that was not loaded.
constexpr int kStatusIcons[] = {vaulder_app::kIconOnline,
                                vaulder_app::kIconDisconnected,
                                vaulder_app::kIconOffline,
                                vaulder_app::kIconTransaction,
                                vaulder_app::kIconTransactionSecond,
                                vaulder_app::kIconBytesSent,
                                vaulder_app::kIconBytesReceived,
                                vaulder_app::kIconSecureDeleteIdle,
                                vaulder_app::kIconSecureDeleteWorking,
                                vaulder_app::kIconSecureDeleteWorkingSecond,
                                vaulder_app::kIconSecureDeleteError};

}  // namespace

CClientStatusBar::CClientStatusBar(QWidget* owner_frame) : QStatusBar(owner_frame) {}

CClientStatusBar::~CClientStatusBar() = default;

// Sample texts used only to measure how wide a pane must be. The message pane stretches and the
// gauges pane has no text, so neither needs one.
QString CClientStatusBar::WidestText(int pane) {
  switch (pane) {
    case kPaneItemCount:
      return QStringLiteral("88,888 documents");
    case kPaneBytesSent:
    case kPaneBytesReceived:
      return QStringLiteral("88888888 KB");
    case kPaneConnection:
      return QStringLiteral("Working Offline/Read-only");
    case kPaneSecureDelete:
      return QStringLiteral("Deleting");
    default:
      return QString();
  }
}

// Icons are loaded before any widget is made, so a null icon returns false with no pane built.
// Each call that gets past the icons adds a new set of panes.
bool CClientStatusBar::Create(const IconLoader& loader) {
  for (int id : kStatusIcons) {
    // An empty loader is allowed; the icons are then drawn by DrawStatusIcon.
    QIcon icon = loader ? loader(id) : vaulder_app::DrawStatusIcon(id);
    if (icon.isNull()) return false;
    icons_[id] = icon;
  }
  setSizeGripEnabled(true);
  setMinimumHeight(kMinimumHeight);
  for (int pane = 0; pane < kPaneCount; ++pane) {
    PaneWidgets& widgets = panes_[pane];
    widgets.box = new QWidget(this);
    auto* layout = new QHBoxLayout(widgets.box);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(3);
    if (pane == kPaneGauges) {
      // The loop variable is a reference to the pointer, so the assignment stores each new bar in
      // gauges_.
      for (QProgressBar*& gauge : gauges_) {
        gauge = new QProgressBar(widgets.box);
        gauge->setRange(0, 1000);
        gauge->setValue(0);
        gauge->setTextVisible(false);
        gauge->setMaximumHeight(12);
        layout->addWidget(gauge, 1);
      }
    } else {
      // The gauges pane gets neither label, which is why the width calculation and the text
      // methods test for null. SetPaneIcon has no such test, so it must be given a pane with an
      // icon label.
      widgets.icon = new QLabel(widgets.box);
      widgets.icon->setFixedSize(kIconSize, kIconSize);
      widgets.icon->hide();
      widgets.text = new QLabel(widgets.box);
      widgets.text->setTextFormat(Qt::PlainText);
      layout->addWidget(widgets.icon);
      layout->addWidget(widgets.text, 1);
    }
    // The message pane takes the space left over; the permanent panes keep a fixed width at the
    // right.
    if (pane == kPaneMessage) {
      addWidget(widgets.box, 1);
    } else {
      const int icon = widgets.icon != nullptr ? kIconSize + layout->spacing() : 0;
      const QMargins margins = layout->contentsMargins();
      const int text = widgets.text != nullptr
                           ? widgets.text->fontMetrics().horizontalAdvance(WidestText(pane))
                           : 0;
      // The table width is a minimum that grows with the font. With a widest text of 100 pixels
      // the pane needs 16 + 3 + 100 + 2 + 2 + 4 = 127, so a table width of 90 would give way to
      // 127.
      widgets.box->setFixedWidth(
          std::max(kWidths[pane], icon + text + margins.left() + margins.right() + 4));
      addPermanentWidget(widgets.box);
    }
  }
  panes_[kPaneConnection].box->installEventFilter(this);
  SetPaneIcon(kPaneBytesSent, vaulder_app::kIconBytesSent);
  SetPaneIcon(kPaneBytesReceived, vaulder_app::kIconBytesReceived);
  return true;
}

// Id 0 means no icon and hides the label, so the text moves into its place. The id is remembered
// for PaneIcon, which could not tell it from the pixmap.
void CClientStatusBar::SetPaneIcon(int pane, int id) {
  PaneWidgets& widgets = panes_[pane];
  widgets.icon_id = id;
  if (id == 0) {
    widgets.icon->clear();
    widgets.icon->hide();
    return;
  }
  widgets.icon->setPixmap(icons_.at(id).pixmap(kIconSize, kIconSize));
  widgets.icon->show();
}

void CClientStatusBar::SetPaneText(int pane, const QString& text) {
  if (panes_[pane].text != nullptr) panes_[pane].text->setText(text);
}

void CClientStatusBar::SetPaneTip(int pane, const QString& tip) {
  panes_[pane].box->setToolTip(tip);
}

QString CClientStatusBar::PaneText(int pane) const {
  return panes_[pane].text != nullptr ? panes_[pane].text->text() : QString();
}

QString CClientStatusBar::PaneTip(int pane) const { return panes_[pane].box->toolTip(); }

int CClientStatusBar::PaneIcon(int pane) const { return panes_[pane].icon_id; }

bool CClientStatusBar::TimerActive(int timer) const {
  return timer == kTransactionTimer ? transaction_timer_.isActive()
                                    : secure_delete_timer_.isActive();
}

void CClientStatusBar::ZeroGauges() {
  for (QProgressBar* gauge : gauges_) gauge->setValue(0);
}

// Timer and counter are reset together: the animation starts again only when the counter is -1, so
// stopping the timer alone would keep it from ever restarting.
void CClientStatusBar::StopTransactionAnimation() {
  transaction_timer_.stop();
  transaction_counter_ = -1;
}

void CClientStatusBar::StopSecureDeleteAnimation() {
  secure_delete_timer_.stop();
  secure_delete_counter_ = -1;
}

// The gauges go back to zero on every call, even when the state is unchanged or not handled below.
void CClientStatusBar::SetConnectionState(int state, const QString& status_text) {
  ZeroGauges();
  switch (state) {
    case kDisconnected:
      SetPaneIcon(kPaneConnection, vaulder_app::kIconDisconnected);
      SetPaneText(kPaneConnection, QStringLiteral("Disconnected"));
      for (int pane : {kPaneBytesSent, kPaneBytesReceived}) {
        SetPaneIcon(pane, 0);
        SetPaneText(pane, QString());
      }
      for (int pane : {kPaneMessage, kPaneItemCount}) {
        SetPaneText(pane, QString());
        SetPaneTip(pane, QString());
      }
      SetPaneIcon(kPaneSecureDelete, 0);
      SetPaneTip(kPaneSecureDelete, QString());
      StopTransactionAnimation();
      break;
    // Unlike a disconnect, going offline leaves the item count in place.
    case kOffline:
      SetPaneIcon(kPaneConnection, vaulder_app::kIconOffline);
      SetPaneText(kPaneConnection, QStringLiteral("Working Offline/Read-only"));
      SetPaneText(kPaneMessage, QString());
      SetPaneTip(kPaneMessage, QString());
      for (int pane : {kPaneBytesSent, kPaneBytesReceived}) {
        SetPaneIcon(pane, 0);
        SetPaneText(pane, QString());
      }
      StopTransactionAnimation();
      break;
    case kOnline:
      SetPaneIcon(kPaneConnection, vaulder_app::kIconOnline);
      // A plain "Online" is shown as it is; another status goes in brackets, so "Away" becomes
      // "Online (Away)".
      SetPaneText(kPaneConnection, status_text == QStringLiteral("Online")
                                       ? status_text
                                       : QStringLiteral("Online (%1)").arg(status_text));
      SetPaneIcon(kPaneBytesSent, vaulder_app::kIconBytesSent);
      SetPaneIcon(kPaneBytesReceived, vaulder_app::kIconBytesReceived);
      SetPaneTip(kPaneMessage, QString());
      StopTransactionAnimation();
      break;
    case kTransaction:
      SetPaneIcon(kPaneConnection, vaulder_app::kIconTransaction);
      SetPaneText(kPaneConnection, QStringLiteral("Transaction in progress..."));
      SetPaneIcon(kPaneBytesSent, vaulder_app::kIconBytesSent);
      SetPaneIcon(kPaneBytesReceived, vaulder_app::kIconBytesReceived);
      // A repeated call during a transaction must not restart the timer, or frequent calls would
      // keep putting off the next tick.
      if (transaction_counter_ == -1) {
        transaction_counter_ = 0;
        transaction_timer_.start(kAnimationMs, this);
      }
      break;
    default:
      break;
  }
}

// The count is shown as given, without scaling: 2048 with in_kb set reads "2048 KB", so the caller
// converts first.
void CClientStatusBar::SetByteCount(int pane, int64_t count, bool in_kb) {
  SetPaneText(pane,
              QStringLiteral("%1 %2").arg(QString::fromStdString(std::to_string(count)),
                                          in_kb ? QStringLiteral("KB") : QStringLiteral("bytes")));
}

void CClientStatusBar::SetSecureDeleteIdle() {
  SetPaneIcon(kPaneSecureDelete, vaulder_app::kIconSecureDeleteIdle);
  SetPaneText(kPaneSecureDelete, QString());
  SetPaneTip(kPaneSecureDelete, QStringLiteral("Secure Delete Idle"));
  StopSecureDeleteAnimation();
}

void CClientStatusBar::SetSecureDeleteWorking() {
  // The first icon is set only when the animation starts; a repeated call leaves the icon the
  // timer has reached.
  if (secure_delete_counter_ == -1) {
    SetPaneIcon(kPaneSecureDelete, vaulder_app::kIconSecureDeleteWorking);
  }
  SetPaneText(kPaneSecureDelete, QStringLiteral("Deleting"));
  SetPaneTip(kPaneSecureDelete, QStringLiteral("Secure Delete Working"));
  if (secure_delete_counter_ == -1) {
    secure_delete_counter_ = 0;
    secure_delete_timer_.start(kAnimationMs, this);
  }
}

void CClientStatusBar::SetSecureDeleteError() {
  SetPaneIcon(kPaneSecureDelete, vaulder_app::kIconSecureDeleteError);
  SetPaneText(kPaneSecureDelete, QStringLiteral("Error"));
  SetPaneTip(kPaneSecureDelete, QStringLiteral("Secure Delete Error"));
  StopSecureDeleteAnimation();
  // Only the background gauge is emptied, as the error says nothing about the progress of a
  // transaction.
  gauges_[kGaugeBackground]->setValue(0);
}

// The counter tells which icon comes next. Starting at 0 with the first icon shown, the first tick
// shows the second icon and sets 1, and the next tick shows the first and sets 0, a full cycle of
// two seconds.
void CClientStatusBar::OnTimer(int timer) {
  if (timer == kTransactionTimer) {
    SetPaneIcon(kPaneConnection, transaction_counter_ == 1 ? vaulder_app::kIconTransaction
                                                           : vaulder_app::kIconTransactionSecond);
    transaction_counter_ = transaction_counter_ == 1 ? 0 : 1;
  } else if (timer == kSecureDeleteTimer) {
    SetPaneIcon(kPaneSecureDelete, secure_delete_counter_ == 1
                                       ? vaulder_app::kIconSecureDeleteWorking
                                       : vaulder_app::kIconSecureDeleteWorkingSecond);
    secure_delete_counter_ = secure_delete_counter_ == 1 ? 0 : 1;
  }
}

void CClientStatusBar::timerEvent(QTimerEvent* event) {
  if (event->timerId() == transaction_timer_.timerId()) {
    OnTimer(kTransactionTimer);
  } else if (event->timerId() == secure_delete_timer_.timerId()) {
    OnTimer(kSecureDeleteTimer);
  } else {
    // Timers other than these two belong to the base class and must still reach it.
    QStatusBar::timerEvent(event);
  }
}

// Acts on the release of the left or right button. Qt sends the release to the widget that was
// pressed even if the pointer has left it, so the position check lets a user cancel by dragging
// away. A handled click is consumed; without a callback the event goes on to the base class.
bool CClientStatusBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panes_[kPaneConnection].box && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if ((mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) &&
        panes_[kPaneConnection].box->rect().contains(mouse->position().toPoint()) &&
        status_menu_requested) {
      status_menu_requested(mouse->globalPosition().toPoint());
      return true;
    }
  }
  return QStatusBar::eventFilter(watched, event);
}
