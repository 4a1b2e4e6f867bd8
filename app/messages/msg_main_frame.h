// CMsgMainFrame: the top-level window in which one message is composed (new, reply, forward,
// an unsent message restored) or read (view). A compose window edits the recipients (with
// completion and the trust indicator), the subject, the read-receipt request and the body and
// sends them through the message interface; a view window shows sender, recipients, date,
// subject and body read-only and offers Reply to Sender, Reply to All and Forward. Both take
// part in the session lockout and keep their size and bar layout under "Message Type Settings".
//
// A compose window keeps a copy of its content (ComposeSnapshot) current on every edit, so the
// message state is written without reading a widget. GUI thread only.
#ifndef APP_MESSAGES_MSG_MAIN_FRAME_H
#define APP_MESSAGES_MSG_MAIN_FRAME_H

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QToolBar>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/records/msg_state.h"
#include "gui_components/frame/vaulder_frame_wnd.h"

class SpellChecker;
class vaulder_share_groups;
class vaulder_user_info;
class vaulder_user_key_signature;

namespace platform {
class ProfileSettings;
}
namespace vaulder_gui {
class CNoKeyLogEdit;
class CSecureRichEditCtrl;
}  // namespace vaulder_gui

namespace vaulder_app {

class CMsgInterface;
class CRecipientEdit;

// The content record of one message window, owned by the window.
struct MsgFrameInfo {
  static constexpr int32_t kView = 3;
  MsgFrameInfo();
  ~MsgFrameInfo();

  int32_t compose_id = -1;
  int32_t kind = 0;  // 0 new, 1 reply, 2 forward, 3 view
  CMsgInterface* msg_interface = nullptr;
  std::unique_ptr<vaulder_user_info> users;
  std::unique_ptr<vaulder_share_groups> share_groups;
  std::vector<std::string> recipients;
  std::string subject;
  std::string body;
  uint64_t message_id = 0;
  int64_t sent_time = 0;
  std::string sender;
  uint64_t original_message_id = 0;
  // Made on demand before sending; null when none.
  std::unique_ptr<std::vector<std::unique_ptr<vaulder_user_key_signature>>> key_signatures;
  bool read_receipt = false;
  std::vector<uint64_t> id_chain;
  SpellChecker* spell_checker = nullptr;
  bool send_requested = false;
};

class CMsgMainFrame final : public vaulder_gui::VaulderFrameWnd, public MsgStateWindow {
 public:
  static constexpr int kBodyLimit = 250000;
  // The trust indicator's images (bitmap 31) by level.
  static int TrustImage(int32_t level);

  CMsgMainFrame(std::unique_ptr<MsgFrameInfo> info, platform::ProfileSettings* settings);
  ~CMsgMainFrame() override;

  // Builds the bars, fields and body; false (logged) when that fails.
  bool MyLoadFrame();
  void ShowFrame();
  void SetLocked(bool locked);
  void BeginSending();
  // A send the server refused: back to editing with the content kept.
  void EndSending();
  // Leaves the message state (stored) and destroys the window later.
  void CloseFrame();
  bool HasComposeContent() const;
  void GetComposeMsgInfo(ComposeMsgInfo& out);

  // The compose side.
  // The names of the recipients field; false (names empty) at the first that fails its checks,
  // shown as a balloon when `show_errors`.
  bool ParseRecipients(std::vector<std::string>& names, bool show_errors);
  void UpdateTrustLevel();
  void OnSelectRecipients();
  void Send();
  void UpdateTitle();
  // The close rule: false when the window stays.
  bool TryClose();

  // MsgStateWindow.
  int32_t GetComposeId() const override { return info_->compose_id; }
  std::shared_ptr<ComposeSnapshot> GetComposeSnapshot() const override { return snapshot_; }

  MsgFrameInfo& Info() { return *info_; }
  bool IsCompose() const { return compose_; }
  bool IsLocked() const { return locked_; }
  bool IsSending() const { return sending_; }
  QLineEdit* RecipientsField() const;
  vaulder_gui::CNoKeyLogEdit* SubjectField() const { return subject_; }
  QCheckBox* ReceiptBox() const { return receipt_; }
  vaulder_gui::CSecureRichEditCtrl* Body() const { return body_; }
  QLabel* TrustText() const { return trust_text_; }
  QLabel* TrustIcon() const { return trust_icon_; }
  QToolBar* ToolBar() const { return toolbar_; }
  QWidget* LockoutView() const { return lockout_; }
  QLineEdit* ViewField(int index) const { return view_fields_[index]; }
  QString TrustLevelText() const;
  // The commands of the window (menu ids), enabled or not by the window's rules.
  bool IsCommandEnabled(int command_id);
  void OnCommand(int command_id);
  // The window's keys (F1, Tab between subject and body, Esc, Ctrl+Enter, Alt+S, the edit
  // keys); true when taken. The fields call it before their own handling.
  bool HandleKey(QKeyEvent* event);
  QAction* CommandAction(int id) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QAction* MakeAction(int id, const QString& text, QStyle::StandardPixmap icon);
  std::string to_text() const;
  void BuildToolBar();
  void BuildMenus();
  void BuildComposeBar(QWidget* bar);
  void BuildViewBar(QWidget* bar);
  void UpdateSnapshot();
  void ShowTrust(int32_t level);
  void ReplyOrForward(int which);
  void EditCommand(int command_id);
  QWidget* FocusedField() const;
  void SaveLayout();
  void LoadLayout();

  std::unique_ptr<MsgFrameInfo> info_;
  platform::ProfileSettings* settings_;
  std::shared_ptr<ComposeSnapshot> snapshot_;
  bool compose_;
  bool locked_ = false;
  bool sending_ = false;
  bool closing_ = false;
  bool first_show_pending_ = true;
  bool toolbar_was_visible_ = true;
  QString saved_title_;
  QToolBar* toolbar_ = nullptr;
  QWidget* bar_ = nullptr;
  CRecipientEdit* recipients_ = nullptr;
  vaulder_gui::CNoKeyLogEdit* subject_ = nullptr;
  QCheckBox* receipt_ = nullptr;
  QLabel* trust_icon_ = nullptr;
  QLabel* trust_text_ = nullptr;
  QLineEdit* view_fields_[4] = {nullptr, nullptr, nullptr, nullptr};
  vaulder_gui::CSecureRichEditCtrl* body_ = nullptr;
  QWidget* body_view_ = nullptr;
  QWidget* lockout_ = nullptr;
  std::vector<QAction*> actions_;
};

}  // namespace vaulder_app

#endif  // APP_MESSAGES_MSG_MAIN_FRAME_H
