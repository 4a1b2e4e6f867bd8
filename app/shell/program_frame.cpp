#include "app/shell/program_frame.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/documents/create/backup_file_step.h"
#include "app/documents/create/doc_create.h"
#include "app/documents/doc_interface.h"
#include "app/documents/export/doc_hand_over.h"
#include "app/documents/export/doc_inter_office_copy.h"
#include "app/documents/session/doc_session_end.h"
#include "app/mail/mail_sender.h"
#include "app/shell/backup/backup_area.h"
#include "app/shell/central/area_callback_hooks.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/documents/shell_doc_commands.h"
#include "app/shell/documents/shell_doc_edits.h"
#include "app/shell/documents/shell_doc_import.h"
#include "app/shell/documents/shell_doc_operations.h"
#include "app/shell/documents/shell_documents.h"
#include "app/shell/frame_features.h"
#include "app/shell/frame_login_checks.h"
#include "app/shell/inter_office/inter_office_drag.h"
#include "app/shell/inter_office/inter_office_socket.h"
#include "app/shell/lockout/inactivity_lockout.h"
#include "app/shell/messages/chat_area.h"
#include "app/shell/messages/messages_area.h"
#include "app/shell/program_prompts.h"
#include "app/shell/tray/tray_notifications.h"
#include "app/shell/users/users_area.h"
#include "app/widgets/mail_sending_dialog.h"
#include "engine/base/log.h"
#include "gui_components/resize/screen_fit.h"
#include "platform/clock.h"
#include "platform/sound.h"

namespace vaulder_app {

ProgramFrame::ProgramFrame(MainFrameSetup setup, Services services) {
  // Every window of the program opens on its screen, whatever the screen's size and scale.
  screen_fit_ = std::make_unique<vaulder_gui::ScreenFit>();
  QCoreApplication::instance()->installEventFilter(screen_fit_.get());
  sound_ = services.sound != nullptr ? services.sound : &platform::SystemSound();
  PromptSeam* prompts = services.prompts;
  ProgramPrompts* program_prompts = nullptr;
  if (prompts == nullptr) {
    auto own = std::make_unique<ProgramPrompts>(*sound_);
    program_prompts = own.get();
    own_prompts_ = std::move(own);
    prompts = own_prompts_.get();
  }
  vaulder::MailSender* sender = services.sender;
  if (sender == nullptr) {
    // The sending runs on its worker while a window with Cancel waits for it.
    own_sending_wait_ = std::make_unique<DialogSendingWait>();
    own_sender_ = std::make_unique<vaulder::SmtpMailSender>(*own_sending_wait_);
    sender = own_sender_.get();
  }
  if (setup.login_checks == nullptr) {
    setup.login_checks = std::make_unique<FrameLoginChecks>(*prompts);
  }
  DesktopDrag* desktop = services.desktop_drag;
  if (desktop == nullptr) {
    own_desktop_drag_ = std::make_unique<QtDesktopDrag>();
    desktop = own_desktop_drag_.get();
  }
  prompts_ = prompts;
  clock_ = services.clock != nullptr ? services.clock : &platform::SystemClock();
  // The five areas are made at the first showing (the documents area's part with the frame's
  // views, before that).
  frame_ = std::make_unique<CMainFrame>(std::move(setup), static_cast<FrameParts&>(*this));
  // Before the engine opens: the merges of a login need the document and message classes.
  InstallAreaCallbackHooks(frame_->Engine());
  documents_ = std::make_unique<ShellDocuments>(*frame_, *desktop);
  // Document receipts are messages: they go through the message area once it exists.
  documents_->Operations().messages = [this]() -> CMsgInterface* {
    return messages_ != nullptr ? &messages_->Interface() : nullptr;
  };
  // A check-in's automatic notification opens the e-mail wizard over the frame.
  documents_->LockCommands().email_wizard = [prompts](const EMAIL_NOTIFICATION_PARAMS& params) {
    return static_cast<int>(prompts->EmailNotification(params));
  };
  if (FrameCommandHub* commands = frame_->Commands()) {
    commands->SetDocumentCommands(documents_.get());
  }
  documents_->UseCreateWizard(*prompts);
  // The landed dialogs open over the frame.
  if (program_prompts != nullptr) program_prompts->SetFrame(frame_.get());
  features_ =
      std::make_unique<FrameFeatures>(*frame_, *prompts, *sound_, *clock_, *sender, FeatureAreas());
  frame_->FirstShow(kShow);
  // The user directory needs the central interface the first showing made.
  users_->Bind(*frame_->Central());
  Listen(services.socket_path.empty() ? InterOfficeSocketPath() : services.socket_path);
}

CentralAreas ProgramFrame::MakeAreas() {
  PromptSeam& prompts = *prompts_;
  CentralAreas areas;
  // ---- Users: the user directory ----
  auto users = std::make_unique<UsersArea>(*frame_);
  users_ = users.get();
  areas.users = std::move(users);
  // ---- Documents ----
  areas.documents = documents_->MakeArea();
  // ---- Messages ----
  // Archives are filed as documents; the e-mail notification opens the wizard over the frame.
  auto messages = std::make_unique<ShellMessageArea>(
      *frame_,
      [this](const std::string& path) {
        return documents_->Interface().IsStarted() &&
               documents_->Operations().Create().CreateMessageArchive(path);
      },
      [&prompts](const EMAIL_NOTIFICATION_PARAMS& params) {
        return static_cast<int>(prompts.EmailNotification(params));
      });
  messages_ = messages.get();
  areas.messages = std::move(messages);
  // ---- Chat: the logs of ended chats are filed as documents ----
  auto chat = std::make_unique<ShellChatArea>(*frame_, *sound_, [this](const ChatStateInfo& info) {
    return documents_->Interface().IsStarted() &&
           documents_->Operations().Create().CreateChatLogDoc(info);
  });
  chat_ = chat.get();
  areas.chat = std::move(chat);
  // ---- Backup jobs ----
  auto backup = std::make_unique<ShellBackupArea>(
      *frame_,
      [this]() -> CDocInterface* {
        return documents_ != nullptr ? &documents_->Interface() : nullptr;
      },
      *clock_);
  backup_ = backup.get();
  // The backup runs go through the documents area's file step over the backup state.
  ShellDocImport& imports = documents_->ImportCommands();
  imports.SetBackupState(&backup->Interface());
  backup->Documents().next_file = [&imports](uint64_t job_id) {
    if (BackupFileStep* step = imports.Backup()) step->BackupNextFile(job_id);
  };
  // A run cut off by the end of the last session goes on where it stopped.
  CBackupInterface& runs = backup->Interface();
  documents_->Edits().SessionEnd().resume_backup = [&runs](uint64_t iterator_id) {
    return runs.IsStarted() && runs.ResumeRun(iterator_id);
  };
  areas.backup = std::move(backup);
  // ---- Where results and notifications go: each area its own part, the features theirs ----
  areas.results.Register(*users_);
  areas.results.Register(documents_->Results());
  areas.results.Register(*messages_);
  areas.results.Register(*chat_);
  areas.results.Register(*backup_);
  areas.results.Register(features_->KeyRecovery());
  areas.results.Register(features_->Mailer());
  return areas;
}

ProgramFrame::~ProgramFrame() {
  listener_.reset();
  features_.reset();
  // The backup state goes with the frame's central interface.
  if (documents_ != nullptr) {
    documents_->ImportCommands().SetBackupState(nullptr);
    documents_->Edits().SessionEnd().resume_backup = nullptr;
  }
  frame_.reset();
  documents_.reset();
  ClearAreaCallbackHooks();
}

bool ProgramFrame::PostLoginWork() {
  // The documents' work of the last session first: what was lost, what to resume.
  if (documents_ != nullptr && !documents_->ResumeSessionState()) return false;
  // The chat logs of the last session become documents.
  if (chat_ != nullptr) static_cast<void>(chat_->Interface().ProcessPendingChatLogs());
  // Jobs whose runs are not all held here are downloaded, so that they can run; a run the
  // user chose not to resume ends.
  if (backup_ != nullptr && backup_->Interface().IsStarted()) {
    backup_->Interface().EndUnresumedRuns();
    backup_->Interface().DownloadAllUnsynchronizedJobs();
  }
  return true;
}

bool ProgramFrame::CanDisconnect() {
  // The first disconnect step online asks the documents still locked here, then the chats
  // (online chats keep the frame from disconnecting).
  if (documents_ != nullptr && frame_->GetConnectionState() == kOnline &&
      !documents_->CanDisconnect()) {
    return false;
  }
  return chat_ == nullptr || chat_->Interface().CanDisconnect();
}

void ProgramFrame::ReceiveInterOfficeExport(const std::string& sender,
                                            const std::vector<uint8_t>& data) {
  // The copy moves into a fresh copy folder, and its receiving side starts there once the
  // socket's request has been answered (the wizard is modal).
  CCentralInterface* central = frame_->Central();
  if (central == nullptr) return;
  HandOverReceiver receiver;
  receiver.make_copy_subdir = [central] { return central->Folders().MakeUniqueCopySubdir(); };
  receiver.discard_folder = [central](const std::string& folder) {
    central->Folders().DeleteAllTempFiles(folder);
  };
  receiver.receive_copy = [this](const std::string& folder) {
    QTimer::singleShot(0, frame_.get(), [this, folder] {
      DocInterOfficeCopy* copy =
          documents_ != nullptr ? documents_->ImportCommands().Copy() : nullptr;
      if (copy != nullptr && documents_->Interface().IsStarted()) {
        copy->DoInterOfficeCopyReceive(folder);
      }
    });
  };
  static_cast<void>(vaulder_app::ReceiveInterOfficeExport(sender, data, receiver));
}

// The features are made right after the frame, before its first showing, and go right before
// it: what the frame's own end still reports (its central interface stopping) has no tray,
// lockout or commands left to reach.
void ProgramFrame::OnSessionCommand(uint32_t id) {
  if (features_ != nullptr) features_->OnSessionCommand(id);
}

void ProgramFrame::DoUserManager(Action& action) {
  if (features_ != nullptr) features_->DoUserManager(action);
}

void ProgramFrame::OnNotifierMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (features_ != nullptr) features_->Tray().OnMessage(message, wparam, lparam);
}

void ProgramFrame::OnSessionDisplayChanged() {
  if (features_ != nullptr) features_->Tray().UpdateTrayIcon();
}

void ProgramFrame::OnInactivityTimer() {
  if (features_ != nullptr) features_->Lockout().CheckInactivity();
}

void ProgramFrame::OnBackupScheduleTimer() {
  // The backup area is the central interface's, made at the first showing with the timers.
  if (backup_ != nullptr) backup_->MaintenanceCheck();
}

FrameFeatureAreas ProgramFrame::FeatureAreas() {
  FrameFeatureAreas areas;
  // The tray's counts: Truly Unread documents and unread messages while a session has started.
  areas.unread_documents = [this] {
    CDocInterface& docs = documents_->Interface();
    return docs.IsStarted() ? docs.GetTrulyUnreadCount() : 0;
  };
  areas.unread_messages = [this] {
    return messages_ != nullptr ? messages_->Interface().GetNumUnreadMessages() : 0;
  };
  areas.locked_documents = [this]() -> size_t {
    CDocInterface& docs = documents_->Interface();
    if (!docs.IsStarted()) return 0;
    std::vector<uint64_t> ids;
    docs.GetLockedDocumentIDs(ids);
    return ids.size();
  };
  areas.activate_chat = [this](uint64_t chat_id) {
    if (chat_ != nullptr) chat_->Interface().ActivateChatFrame(chat_id);
  };
  areas.request_participation = [this](const std::string& target,
                                       const std::vector<std::string>& agents) {
    if (messages_ != nullptr) {
      static_cast<void>(
          messages_->Interface().SendAccountRecoveryParticipationRequest(target, agents));
    }
  };
  return areas;
}

void ProgramFrame::Listen(const std::string& path) {
  if (path.empty()) return;  // logged: this instance is not offered to others
  CMainFrame* frame = frame_.get();
  InterOfficeListener::Handlers handlers;
  handlers.accept = [frame] { return frame->OnAcceptInterOfficeExportQuery(); };
  handlers.hand_over = [frame](const std::string& sender, const std::vector<uint8_t>& data) {
    return frame->OnInterOfficeHandOver(sender, data);
  };
  handlers.title = [frame] { return frame->windowTitle().toStdString(); };
  // Documents dragged from here were dropped on another instance.
  ShellDocuments* documents = documents_.get();
  handlers.dropped = [documents](const std::vector<uint8_t>& data) {
    return documents->OnInterOfficeDropped(data);
  };
  listener_ = std::make_unique<InterOfficeListener>(path, std::move(handlers));
  if (!listener_->Listen()) listener_.reset();
  // Export to Office offers the other instances in this socket's folder, and drags name it.
  documents_->SetInterOfficeSocket(path);
}

}  // namespace vaulder_app
