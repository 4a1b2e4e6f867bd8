// CChatFrame: the window of one open chat, a top-level frame of its own. A three-row splitter
// holds the participants with their presence and typing marks (CHeaderPane), the running log
// (CLogPane, read-only) and the compose box with Send (CComposePane); a lockout view covers
// them while the session is locked. The window reports the user's typing, flashes and sounds
// on other members' lines, asks through the exit dialog how to close, and keeps its placement
// and row ratios under "Chat Type Settings".
//
// The log is the window's ChatLog: its lines are appended there and the pane shows them, so the
// log document is written from the lines, never from the widget, and EndChat may run on the
// thread that ends a connection. GUI thread otherwise.
#ifndef APP_MESSAGES_CHAT_FRAME_H
#define APP_MESSAGES_CHAT_FRAME_H

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/messages/chat_interface.h"
#include "app/records/chat_state.h"
#include "gui_components/controls/flat_splitter_wnd.h"
#include "gui_components/frame/vaulder_frame_wnd.h"
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"

namespace vaulder_app {

class CChatFrame;

// The participants: one row per participant (user name, full name, presence) with its image.
class CHeaderPane final : public QWidget {
 public:
  explicit CHeaderPane(CChatFrame& frame);
  void Initialize(const ChatFrameInfo& info);
  // The row of `name`, or -1.
  int FindRow(const std::string& name) const;
  void SetRow(int row, int icon, const std::string& presence);
  int RowIcon(int row) const;
  std::string RowPresence(int row) const;
  QTreeWidget* List() const { return list_; }
  QString TrustText() const { return trust_text_->text(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SizeColumns();
  CChatFrame& frame_;
  QTreeWidget* list_ = nullptr;
  QLabel* trust_icon_ = nullptr;
  QLabel* trust_text_ = nullptr;
};

// The read-only log control, showing the window's log lines.
class CLogPane final : public QWidget {
 public:
  explicit CLogPane(CChatFrame& frame);
  void AppendLine(const ChatLog::Line& line);
  void ScrollToBottom();
  vaulder_gui::CSecureRichEditCtrl* Control() const { return log_; }

 private:
  CChatFrame& frame_;
  vaulder_gui::CSecureRichEditCtrl* log_ = nullptr;
};

// The compose box (at most 65536 characters) and Send.
class CComposePane final : public QWidget {
 public:
  explicit CComposePane(CChatFrame& frame);
  void Initialize(bool spell_check, SpellChecker* checker);
  void OnSend();
  vaulder_gui::CSecureRichEditCtrl* Box() const { return box_; }
  QPushButton* SendButton() const { return send_; }

 private:
  void OnChange();
  CChatFrame& frame_;
  vaulder_gui::CSecureRichEditCtrl* box_ = nullptr;
  QPushButton* send_ = nullptr;
};

class CChatFrame final : public vaulder_gui::VaulderFrameWnd, public ChatStateWindow {
 public:
  explicit CChatFrame(const ChatFrameInfo& info);
  ~CChatFrame() override;

  // Builds the menu, the panes and the lockout view; false when it cannot.
  bool MyLoadFrame();
  // The first call places the window and its rows; `minimized` shows it minimized.
  void ShowFrame(bool minimized);
  void BringToFront();
  void NewChatMessage(const VaulderChat& item);
  void UserLeftChat(const std::string& name);
  void UpdateUserStatus(const std::string& name, const std::string& presence);
  void ReplayOrphans(const CChatState::Orphans& orphans);
  void SetLocked(bool locked);
  bool IsLocked() const { return locked_; }
  // Sends a line; false (the text stays) while locked.
  bool SendText(const std::string& text);
  void OnTyping();
  // The close rule: refused while locked, else the exit dialog.
  void CloseFrame();
  // Saves the placement and ratios and deletes the window later.
  void Destroy();
  void Notify();

  // ---- ChatStateWindow (any thread) ----
  ChatStateInfo GetChatStateInfo() const override;
  void EndChat() override;

  const ChatFrameInfo& Info() const { return info_; }
  ChatLog& Log() { return log_; }
  CHeaderPane* Header() const { return header_; }
  CLogPane* LogPane() const { return log_pane_; }
  CComposePane* Compose() const { return compose_; }
  QWidget* LockoutView() const { return lockout_; }
  vaulder_gui::CFlatSplitterWnd* Splitter() const { return splitter_; }
  QTimer& TypingTimer() { return typing_timer_; }
  QTimer& FlashTimer() { return flash_timer_; }
  bool IsTypingSent() const { return typing_sent_; }
  CChatInterface& Interface() { return *info_.Interface; }

  // The presence image of a participant; `typing` adds the typing mark.
  static QIcon PresenceImage(int index);
  static QIcon TrustImage(int index);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void AddLine(const std::string& text, bool header);
  void AddChatItemLines(const VaulderChat& item, int64_t time);
  void AddDepartureLine(const std::string& name, int64_t time);
  void MarkLeft(const std::string& name);
  void SendState(uint32_t state);
  void OnTypingTimer();
  void OnFlashTimer();
  void SaveRowHeights();
  void SaveLayout();
  void BuildMenu();
  int ParticipantIndex(const std::string& name) const;

  ChatFrameInfo info_;
  mutable std::mutex record_mutex_;
  ChatStateInfo record_;  // guarded by record_mutex_
  ChatLog log_;
  vaulder_gui::CFlatSplitterWnd* splitter_ = nullptr;
  CHeaderPane* header_ = nullptr;
  CLogPane* log_pane_ = nullptr;
  CComposePane* compose_ = nullptr;
  QWidget* lockout_ = nullptr;
  QTimer typing_timer_;
  QTimer flash_timer_;
  std::set<std::string> left_;
  bool first_show_pending_ = true;
  bool in_resize_ = false;
  bool destroying_ = false;
  bool typing_sent_ = false;
  bool locked_ = false;
  int header_height_ = 0;
  int compose_height_ = 0;
};

}  // namespace vaulder_app

#endif  // APP_MESSAGES_CHAT_FRAME_H
