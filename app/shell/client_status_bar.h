// CClientStatusBar: the main frame's status bar. It only displays; the frame and its
// engine-event handlers decide what.
//
// Panes, left to right: 0 the status message (stretches), 1 the list's item count, 2 three
// gauges side by side (sent, received, background; 0 to 1000), 3 bytes sent, 4 bytes
// received, 5 the connection state, 6 the secure-delete indicator. Two one-second animations:
// timer 1 alternates the transaction icon of pane 5 while a transaction runs, timer 2 the
// secure-delete icon of pane 6 while files are being wiped. GUI thread only.
#ifndef APP_SHELL_CLIENT_STATUS_BAR_H
#define APP_SHELL_CLIENT_STATUS_BAR_H

#include <QBasicTimer>
#include <QIcon>
#include <QStatusBar>
#include <array>
#include <cstdint>
#include <functional>
#include <map>

class QLabel;
class QProgressBar;

class CClientStatusBar : public QStatusBar {
 public:
  enum Pane : int {
    kPaneMessage = 0,
    kPaneItemCount = 1,
    kPaneGauges = 2,
    kPaneBytesSent = 3,
    kPaneBytesReceived = 4,
    kPaneConnection = 5,
    kPaneSecureDelete = 6,
  };
  static constexpr int kPaneCount = 7;
  // The indicator ids of the panes, as the frame's command routing knows them.
  static constexpr std::array<int, kPaneCount> kIndicators = {0,     32908, 32904, 32905,
                                                              32906, 32903, 32907};
  // The panes' widths in a Windows dialog font; each pane grows to fit its widest text in the
  // font it is shown with (PaneWidth).
  static constexpr std::array<int, kPaneCount> kWidths = {0, 90, 90, 90, 90, 150, 60};
  // The widest text a pane shows (icon included where the pane has one).
  static QString WidestText(int pane);

  enum ConnectionDisplay : int {
    kDisconnected = 0,
    kOffline = 1,
    kOnline = 2,
    kTransaction = 3,
  };
  enum Gauge : int { kGaugeSent = 0, kGaugeReceived = 1, kGaugeBackground = 2 };
  enum Timer : int { kTransactionTimer = 1, kSecureDeleteTimer = 2 };

  using IconLoader = std::function<QIcon(int id)>;

  explicit CClientStatusBar(QWidget* owner_frame);
  ~CClientStatusBar() override;

  // Makes the panes and loads the eleven icons through `loader` (the drawn ones by default).
  // False when any icon cannot be loaded.
  [[nodiscard]] bool Create(const IconLoader& loader = IconLoader());

  // state 0 disconnected, 1 offline, 2 online (`status_text` in parentheses unless it is
  // exactly "Online"), 3 transaction in progress. Every state first empties the gauges.
  void SetConnectionState(int state, const QString& status_text);
  // Pane 3 or 4: "<count> KB" or "<count> bytes".
  void SetByteCount(int pane, int64_t count, bool in_kb);
  void SetSecureDeleteIdle();
  void SetSecureDeleteWorking();
  void SetSecureDeleteError();

  void SetPaneText(int pane, const QString& text);
  void SetPaneTip(int pane, const QString& tip);
  QString PaneText(int pane) const;
  QString PaneTip(int pane) const;
  // The resource number of the icon the pane shows; 0 for none.
  int PaneIcon(int pane) const;
  QWidget* PaneWidget(int pane) const { return panes_[pane].box; }
  QProgressBar* GaugeBar(int gauge) const { return gauges_[gauge]; }
  // -1 while the animation is stopped, else 0 or 1.
  int TransactionCounter() const { return transaction_counter_; }
  int SecureDeleteCounter() const { return secure_delete_counter_; }
  bool TimerActive(int timer) const;

  // One tick of timer 1 or 2 (the timer events come here).
  void OnTimer(int timer);

  // A left or right button released inside pane 5, at that point (global coordinates): the
  // frame opens its status popup menu.
  std::function<void(const QPoint& global)> status_menu_requested;

 protected:
  void timerEvent(QTimerEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct PaneWidgets {
    QWidget* box = nullptr;
    QLabel* icon = nullptr;
    QLabel* text = nullptr;
    int icon_id = 0;
  };
  void SetPaneIcon(int pane, int id);
  void StopTransactionAnimation();
  void StopSecureDeleteAnimation();
  void ZeroGauges();

  std::array<PaneWidgets, kPaneCount> panes_{};
  std::array<QProgressBar*, 3> gauges_{};
  std::map<int, QIcon> icons_;
  int transaction_counter_ = -1;
  int secure_delete_counter_ = -1;
  QBasicTimer transaction_timer_;
  QBasicTimer secure_delete_timer_;
};

#endif  // APP_SHELL_CLIENT_STATUS_BAR_H
