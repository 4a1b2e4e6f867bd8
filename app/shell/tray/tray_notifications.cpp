/*
 * Keeps a tray icon in step with the unread counts, shows balloons and handles the messages that
 * come back from both. UpdateTrayIcon creates, retitles or removes the icon, and whether tray_
 * exists is the only memory of earlier counts. ShowNotifierPopup gives a balloon its click and
 * dismiss messages; the owner passes incoming ones to OnMessage, which switches the frame's area
 * or leads to the question about that kind of balloon. CreateNotifier must run before balloons can
 * appear.
 */
#include "app/shell/tray/tray_notifications.h"

#include <QFile>

#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/busy_guard.h"
#include "app/shell/trees/host_tree_view.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "gui_components/images/bitmap_resources.h"
#include "gui_components/notify/system_tray.h"
#include "gui_components/notify/taskbar_notifier.h"
#include "platform/sound.h"

namespace vaulder_app {
namespace {

constexpr uint32_t kTrayIconId = 1;

}  // namespace

// Reads from the compiled-in resources: 153 becomes ":/vaulder/wav/153.wav". An id without a
// resource gives an empty string, not an error.
std::string LoadBuiltInSound(int id) {
  QFile file(QStringLiteral(":/vaulder/wav/%1.wav").arg(id));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

TrayNotifications::TrayNotifications(TrayFrame& frame, platform::MessageTarget* target,
                                     platform::Sound& sound, bool tray_host)
    : frame_(frame), target_(target), sound_(sound), tray_host_(tray_host) {}

// Defined here, where the tray and notifier classes are complete; the header only declares them,
// and unique_ptr needs the full type to delete its object.
TrayNotifications::~TrayNotifications() = default;

void TrayNotifications::UpdateTrayIcon() {
  const int32_t documents = frame_.UnreadDocumentCount();
  const int32_t messages = frame_.UnreadMessageCount();
  if (documents + messages == 0) {
    tray_.reset();
    tip_.clear();
    return;
  }
  tip_ = QStringLiteral("Vaulder (%1 unread documents, %2 unread messages)")
             .arg(documents)
             .arg(messages);
  // An icon that already exists only gets a new tip. Going from 1 to 5 unread is therefore silent,
  // while going from 0 to 1 falls through to the sound and a new icon.
  if (tray_ != nullptr) {
    tray_->SetTooltipText(tip_);
    return;
  }
  PlayFirstUnreadSound(documents, messages);
  tray_ = std::make_unique<vaulder_gui::CSystemTray>(target_, kTrayNotification, tip_, QIcon(),
                                                     kTrayIconId, tray_host_);
  tray_->SetIconFromResource(vaulder_gui::kIconProgram);
}

void TrayNotifications::PlayFirstUnreadSound(int32_t documents, int32_t messages) {
  const COptions* options = frame_.GetCachedUserOptions();
  // Between sessions nobody chose a sound: the icon appears silently.
  if (options == nullptr) return;
  std::string path;
  int built_in = 0;
  // Documents come first, but only if their sound is on: with 2 documents, 3 messages and
  // DocumentUseSound off, the message sound plays. One sound at most is played for both counts.
  if (documents > 0 && options->DocumentUseSound) {
    path = options->DocumentSoundPath;
    built_in = kSoundUnreadDocument;
  } else if (messages > 0 && options->MessageUseSound) {
    path = options->MessageSoundPath;
    built_in = kSoundUnreadMessage;
  } else {
    return;
  }
  // A sound that does not play is no reason to keep the icon back; the player logs its
  // absence itself.
  if (!path.empty()) {
    (void)sound_.PlayFile(path);
  } else {
    (void)sound_.PlayData(LoadBuiltInSound(built_in));
  }
}

void TrayNotifications::CreateNotifier() {
  notifier_ = std::make_unique<vaulder_gui::CTaskbarNotifier>();
  notifier_->CreateNotifierWindow(target_);
  // A missing skin is only logged; the notifier is kept and still gets its fonts.
  if (!notifier_->SetSkinBitmap(vaulder_gui::kBitmapNotifierSkin)) {
    vaulder::WriteLogLine("TrayNotifications::CreateNotifier - the notifier skin is missing");
  }
  notifier_->SetTextFonts(QStringLiteral("Arial"), 90, 0, 4);
}

void TrayNotifications::ShowNotifierPopup(PopupKind kind, const std::string& text, int64_t first,
                                          int64_t second) {
  // Balloons asked for before CreateNotifier are dropped without notice.
  if (notifier_ == nullptr) return;
  uint32_t click = 0;
  switch (kind) {
    case kPopupUserOnline:
      click = kUserBalloonClicked;
      break;
    case kPopupDocument:
      click = kDocBalloonClicked;
      break;
    case kPopupMessage:
      click = kMsgBalloonClicked;
      break;
    case kPopupChat:
      click = kChatBalloonClicked;
      break;
  }
  // The dismiss message is taken as click + 1, so each pair in TrayMessage must stay adjacent, as
  // 2028 and 2029 are for documents. `first` and `second` come back as wparam and lparam of either
  // message.
  notifier_->ShowPopup(QString::fromStdString(text), click, click + 1,
                       static_cast<uintptr_t>(first), static_cast<intptr_t>(second), 500, 7000,
                       200);
}

bool TrayNotifications::OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case kTrayNotification:
      OnTrayNotification(lparam);
      return true;
    case kUserBalloonClicked:
      ShowArea(kActiveUsers, kFilterUsers);
      return true;
    case kDocBalloonClicked:
      ShowArea(kActiveDocuments, kFilterRecentDocuments);
      return true;
    case kMsgBalloonClicked:
      ShowArea(kActiveMessages, kFilterMessageInbox);
      return true;
    case kChatBalloonClicked:
      // For a chat balloon wparam is the chat id, and zero is treated as a programming error.
      if (wparam == 0) VAULDER_FATAL("CMainFrame::OnChatBalloonNotification");
      frame_.ActivateChatFrame(static_cast<uint64_t>(wparam));
      return true;
    case kUserBalloonDismissed:
    case kDocBalloonDismissed:
    case kMsgBalloonDismissed:
    case kChatBalloonDismissed:
      OnBalloonDismissed(message, wparam);
      return true;
    default:
      return false;
  }
}

void TrayNotifications::OnTrayNotification(intptr_t mouse) {
  if (mouse != vaulder_gui::CSystemTray::kLeftButtonDoubleClick) return;
  // Messages win over documents when both are unread. With neither, the icon is out of date and
  // the update removes it; the frame comes forward in all three cases.
  if (frame_.UnreadMessageCount() >= 1) {
    frame_.SetActiveType(kActiveMessages, kFilterMessageInbox);
  } else if (frame_.UnreadDocumentCount() >= 1) {
    frame_.SetActiveType(kActiveDocuments, kFilterUnreadDocuments);
  } else {
    UpdateTrayIcon();
  }
  frame_.BringForwardAndRestore();
}

void TrayNotifications::ShowArea(int32_t type, uint32_t filter_id) {
  frame_.SetActiveType(type, filter_id);
  frame_.BringForwardAndRestore();
}

int32_t COptions::*BalloonOption(uint32_t dismiss_message, uintptr_t first) {
  switch (dismiss_message) {
    case kUserBalloonDismissed:
      return &COptions::OnlineUserBalloons;
    case kDocBalloonDismissed:
      if (first > 1) return nullptr;
      return first == 0 ? &COptions::CreatedDocumentBalloons : &COptions::ModifiedDocumentBalloons;
    case kMsgBalloonDismissed:
      return &COptions::NewMessageBalloons;
    case kChatBalloonDismissed:
      return &COptions::NewChatBalloons;
    default:
      return nullptr;
  }
}

void TrayNotifications::OnBalloonDismissed(uint32_t message, uintptr_t wparam) {
  // The guard lives until the function returns, so it also spans the time the question is open. A
  // dismissal that finds the frame busy is dropped, not queued.
  BusyGuard guard(frame_.BusyFlag());
  if (!guard.Entered()) return;
  // Checked before the session state, so a bad document value is fatal even while the frame is
  // offline or locked.
  if (message == kDocBalloonDismissed && wparam != 0 && wparam != 1) {
    VAULDER_FATAL("CMainFrame::OnDocBalloonDismissNotification");
  }
  if (frame_.IsLockedOut() || !frame_.IsOnline() || frame_.IsWaitingForServer()) return;
  COptions* cached = frame_.GetCachedUserOptions();
  if (cached == nullptr) VAULDER_FATAL("CMainFrame::GetUserOptions");

  int32_t COptions::*option = BalloonOption(message, wparam);
  const char* subject = nullptr;
  switch (message) {
    case kUserBalloonDismissed:
      subject = "a user has newly connected online";
      break;
    case kDocBalloonDismissed:
      subject =
          wparam == 0 ? "a new document has been created" : "a document has been newly modified";
      break;
    case kMsgBalloonDismissed:
      subject = "a new message has been received";
      break;
    default:
      subject = "a new chat has been created";
      break;
  }
  if (option == nullptr) return;
  if (cached->*option != 1) return;  // 2 shows without asking; 0 shows nothing

  const int result = frame_.RunBalloonDismissDialog(QString::fromLatin1(subject));
  int32_t value = 0;
  if (result == 1) {
    value = 0;
  } else if (result == 2) {
    value = 2;
  } else {
    return;  // killed (-2) or anything else: nothing
  }
  // The session may have ended while the question was open.
  cached = frame_.GetCachedUserOptions();
  if (cached == nullptr) return;
  // The cached options are left alone and a changed copy is handed over. Answer 1 turns the option
  // from 1 to 0 and sets Changed; if the refetched options already hold the chosen value, Changed
  // is not touched, but the update is still sent.
  auto copy = std::make_unique<COptions>(*cached);
  if ((*copy).*option != value) {
    (*copy).*option = value;
    copy->Changed = true;
  }
  frame_.UpdateUserOptions(std::move(copy));
}

}  // namespace vaulder_app
