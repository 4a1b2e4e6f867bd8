#include "app/shell/program_frame.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/documents/backup_file_step.h"
#include "app/documents/doc_create.h"
#include "app/documents/doc_hand_over.h"
#include "app/documents/doc_inter_office_copy.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_session_end.h"
#include "app/mail/mail_sender.h"
#include "app/shell/backup_area.h"
#include "app/shell/central/area_callback_hooks.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/central/empty_areas.h"
#include "app/shell/chat_area.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/frame_features.h"
#include "app/shell/frame_login_checks.h"
#include "app/shell/inter_office_socket.h"
#include "app/shell/messages_area.h"
#include "app/shell/program_prompts.h"
#include "app/shell/shell_doc_commands.h"
#include "app/shell/shell_doc_edits.h"
#include "app/shell/shell_doc_import.h"
#include "app/shell/shell_doc_operations.h"
#include "app/shell/shell_doc_pages.h"
#include "app/shell/shell_documents.h"
#include "engine/base/log.h"
#include "gui_components/resize/screen_fit.h"
#include "platform/clock.h"
#include "platform/sound.h"

namespace vaulder_app {

ProgramFrame::ProgramFrame(MainFrameSetup setup, Services services) {
  // Every window of the program opens on its screen, whatever the screen's size and scale.
  screen_fit_ = std::make_unique<vaulder_gui::ScreenFit>();
  QCoreApplication::instance()->installEventFilter(screen_fit_.get());
  PromptSeam* prompts = services.prompts;
  ProgramPrompts* program_prompts = nullptr;
  if (prompts == nullptr) {
    auto own = std::make_unique<ProgramPrompts>();
    program_prompts = own.get();
    own_prompts_ = std::move(own);
    prompts = own_prompts_.get();
  }
  vaulder::MailSender* sender = services.sender;
  if (sender == nullptr) {
    own_sender_ = std::make_unique<vaulder::SmtpMailSender>();
    sender = own_sender_.get();
  }
  if (setup.login_checks == nullptr) {
    setup.login_checks = std::make_unique<FrameLoginChecks>(*prompts);
  }
  // The documents and message areas replace the empty ones; the documents area is made with
  // the frame's views, before the first showing makes the central interface.
  std::function<CentralAreas()> make_areas = std::move(setup.make_areas);
  platform::Sound* chat_sound =
      services.sound != nullptr ? services.sound : &platform::SystemSound();
  setup.make_areas = [this, make_areas, chat_sound, prompts] {
    CentralAreas areas = make_areas ? make_areas() : MakeEmptyAreas();
    areas.documents = documents_->MakeArea();
    auto messages = std::make_unique<ShellMessageArea>(*frame_);
    messages_ = messages.get();
    // Archives and chat logs are filed as documents.
    messages->SetArchiveCreator([this](const std::string& path) {
      return documents_->Interface().IsStarted() &&
             documents_->Operations().Create().CreateMessageArchive(path);
    });
    // The messages' e-mail notification opens the wizard over the frame.
    messages->SetEmailNotificationWizard([prompts](const EMAIL_NOTIFICATION_PARAMS& params) {
      return static_cast<int>(prompts->EmailNotification(params));
    });
    areas.messages = std::move(messages);
    // The chat area, unless the setup brings its own.
    if (dynamic_cast<EmptyArea*>(areas.chat.get()) != nullptr) {
      auto chat = std::make_unique<ShellChatArea>(*frame_, *chat_sound);
      chat_ = chat.get();
      chat->SetChatLogCreator([this](const ChatStateInfo& info) {
        return documents_->Interface().IsStarted() &&
               documents_->Operations().Create().CreateChatLogDoc(info);
      });
      areas.chat = std::move(chat);
    }
    // The backup jobs, unless the setup brings its own area.
    if (dynamic_cast<EmptyArea*>(areas.backup.get()) != nullptr) {
      auto backup = std::make_unique<ShellBackupArea>(*frame_, [this]() -> CDocInterface* {
        return documents_ != nullptr ? &documents_->Interface() : nullptr;
      });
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
    }
    return areas;
  };
  // After the login the chat logs of the last session become documents; online chats keep
  // the frame from disconnecting.
  std::function<bool()> post_login = std::move(setup.post_login_work);
  setup.post_login_work = [this, post_login] {
    // The documents' work of the last session first: what was lost, what to resume.
    if (documents_ != nullptr && !documents_->ResumeSessionState()) return false;
    const bool done = !post_login || post_login();
    if (chat_ != nullptr) static_cast<void>(chat_->Interface().ProcessPendingChatLogs());
    // Jobs whose runs are not all held here are downloaded, so that they can run; a run the
    // user chose not to resume ends.
    if (backup_ != nullptr && backup_->Interface().IsStarted()) {
      backup_->Interface().EndUnresumedRuns();
      backup_->Interface().DownloadAllUnsynchronizedJobs();
    }
    return done;
  };
  // The hand-over from another instance: the copy moves into a fresh copy folder, and its
  // receiving side starts there once the socket's request has been answered (the wizard is
  // modal).
  if (!setup.receive_inter_office_export) {
    setup.receive_inter_office_export = [this](const std::string& sender,
                                               const std::vector<uint8_t>& data) {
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
      static_cast<void>(ReceiveInterOfficeExport(sender, data, receiver));
    };
  }
  frame_ = std::make_unique<CMainFrame>(std::move(setup));
  std::function<bool()> can_disconnect = std::move(frame_->can_disconnect);
  frame_->on_activate_chat = [this](uint64_t chat_id) {
    if (chat_ != nullptr) chat_->Interface().ActivateChatFrame(chat_id);
  };
  frame_->can_disconnect = [this, can_disconnect] {
    if (can_disconnect && !can_disconnect()) return false;
    // The documents still locked here (asked only online).
    if (documents_ != nullptr && frame_->GetConnectionState() == kOnline &&
        !documents_->CanDisconnect()) {
      return false;
    }
    return chat_ == nullptr || chat_->Interface().CanDisconnect();
  };
  // Before the engine opens: the merges of a login need the document and message classes.
  InstallAreaCallbackHooks(frame_->Engine());
  documents_ = std::make_unique<ShellDocuments>(*frame_);
  frame_->document_results = &documents_->Results();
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
  // The property pages open over the frame; with them Properties, Versions, Sharing, Audit,
  // Notes and Tasks run.
  doc_pages_ =
      std::make_unique<ShellDocPages>(*frame_, documents_->Interface(), documents_->Operations());
  documents_->SetEditPages(doc_pages_.get());
  // The landed dialogs open over the frame.
  if (program_prompts != nullptr) program_prompts->SetFrame(frame_.get());
  features_ = std::make_unique<FrameFeatures>(
      *frame_, *prompts, services.sound != nullptr ? *services.sound : platform::SystemSound(),
      services.clock != nullptr ? *services.clock : platform::SystemClock(), *sender,
      UnreadCounts{[this] { return UnreadDocuments(); },
                   [this] {
                     return messages_ != nullptr ? messages_->Interface().GetNumUnreadMessages()
                                                 : 0;
                   }});
  frame_->FirstShow(kShow);
  Listen(services.socket_path.empty() ? InterOfficeSocketPath() : services.socket_path);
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
  doc_pages_.reset();
  ClearAreaCallbackHooks();
}

int32_t ProgramFrame::UnreadDocuments() {
  CDocInterface& docs = documents_->Interface();
  return docs.IsStarted() ? docs.GetTrulyUnreadCount() : 0;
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
  listener_ = std::make_unique<InterOfficeListener>(path, std::move(handlers));
  if (!listener_->Listen()) listener_.reset();
  // Export to Office offers the other instances in this socket's folder.
  documents_->export_targets = [path] {
    const std::string folder = path.substr(0, path.find_last_of('/'));
    return FindInterOfficeInstances(folder, path);
  };
}

}  // namespace vaulder_app
