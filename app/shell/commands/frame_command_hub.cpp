/*
 * Takes a command from the menus' callback or from a direct OnCommand, offers it to the handlers,
 * then to the menus if the handlers decline it, and refreshes the menus' state. Handlers, menus
 * and router call back through the hub's private base interfaces. The answers come from the hooks,
 * which are asked for the central interface and the host view at each call, so both may appear
 * after construction. The table of area targets is the shared state: it changes through SetAreas,
 * which updates handlers and menus together, also after Install.
 */
#include "app/shell/commands/frame_command_hub.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>

#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/central_command_facts.h"
#include "app/shell/host/host_view.h"

namespace vaulder_app {

// The frame and session targets are filled in before the handlers receive the table. The menus
// come second because they need the handlers' area tests.
FrameCommandHub::FrameCommandHub(QMainWindow* frame, FrameHooks hooks)
    : frame_(frame), hooks_(std::move(hooks)) {
  targets_.frame = this;
  targets_.session = this;
  commands_ = std::make_unique<FrameCommands>(targets_);
  // The bases are private, so the conversion has to happen in a member; std::make_unique could not
  // do it from a plain *this.
  SessionFactsSource& facts = static_cast<CommandFrame&>(*this);
  menus_ = std::make_unique<FrameMenus>(facts, commands_->AreaTests(),
                                        [this](uint32_t id, bool shift) { OnCommand(id, shift); });
  router_ = std::make_unique<FrameInputRouter>(static_cast<InputRoutingHost&>(*this));
}

FrameCommandHub::~FrameCommandHub() {
  // This body runs before router_ is destroyed, so the application lets go of the filter while it
  // still exists. Qt ignores the removal of a filter that was not installed, which covers a hub
  // whose Install returned false. qApp is null once the application object is gone.
  if (qApp != nullptr) qApp->removeEventFilter(router_.get());
}

void FrameCommandHub::SetMessageCommands(MessageCommands* messages) {
  // Through SetAreas, so that the menus' enabling asks the message area too, not only the
  // command route.
  SetAreas(targets_.documents, messages, targets_.backup, targets_.users, targets_.chat);
}

void FrameCommandHub::SetAreas(DocumentCommands* documents, MessageCommands* messages,
                               BackupCommands* backup, UserListCommands* users,
                               ChatCommands* chat) {
  targets_.documents = documents;
  targets_.messages = messages;
  targets_.backup = backup;
  targets_.users = users;
  targets_.chat = chat;
  // Handlers first: the tests handed to the menus are fetched from them after they have the new
  // table.
  commands_->SetTargets(targets_);
  menus_->SetAreaTests(commands_->AreaTests());
}

void FrameCommandHub::SetDocumentCommands(DocumentCommands* documents) {
  SetAreas(documents, targets_.messages, targets_.backup, targets_.users, targets_.chat);
}

void FrameCommandHub::SetChatCommands(ChatCommands* chat) {
  SetAreas(targets_.documents, targets_.messages, targets_.backup, targets_.users, chat);
}

void FrameCommandHub::SetUserList(UserListCommands* users) {
  SetAreas(targets_.documents, targets_.messages, targets_.backup, users, targets_.chat);
}

void FrameCommandHub::SetBackupCommands(BackupCommands* backup) {
  SetAreas(targets_.documents, targets_.messages, backup, targets_.users, targets_.chat);
}

bool FrameCommandHub::Install(const QString& templates_folder) {
  // A failed load returns before the frame is touched. A failed toolbar returns later, with the
  // menu bar already filled, but before accelerators, drops and event filter are set up.
  if (!menus_->Load(templates_folder)) return false;
  menus_->FillMenuBar(frame_->menuBar());
  QToolBar* bar = frame_->addToolBar(QStringLiteral("Standard"));
  // QMainWindow's saveState and restoreState identify a toolbar by its object name.
  bar->setObjectName(QStringLiteral("Standard"));
  bar->setMovable(false);
  if (!menus_->BuildToolBar(bar)) return false;
  menus_->AddAccelerators(frame_);
  menus_->SetStatusWindowSink([this](bool show) {
    if (CHostView* host = hooks_.host ? hooks_.host() : nullptr) host->SetStatusWindowVisible(show);
  });
  menus_->SetLogFilePathSource(hooks_.log_path);
  // The handlers were built before the menus, so they reach the New submenu's texts and files
  // through these callbacks.
  commands_->SetNewDocumentTypes(
      [this](uint32_t id, std::string& text) { return menus_->GetNewTypeText(id, text); },
      [this](const std::string& text, std::string& extension, std::string& template_path) {
        return menus_->GetNewTypeFiles(text, extension, template_path);
      });
  frame_->setAcceptDrops(true);
  qApp->installEventFilter(router_.get());
  return true;
}

void FrameCommandHub::OnCommand(uint32_t id, bool shift) {
  if (!commands_->OnCommand(id, shift)) menus_->OnFrameCommand(id, frame_);
  menus_->StateChanged();
}

void FrameCommandHub::SetContextMenuDefaults(const COptions* options, bool online_session) {
  vaulder_gui::ZRMenu& bar = menus_->Menu();
  // Without cached options or a documents area the menu keeps the default it had. With them,
  // command 23 makes Edit the default and 30 makes View; another number, such as 7, changes
  // nothing.
  if (options != nullptr && targets_.documents != nullptr && bar.GetSubMenu(1) != nullptr) {
    FrameMenus::SetDocumentContextMenuDefault(bar.GetSubMenu(1)->Menu(),
                                              targets_.documents->GetDefaultCommand());
  }
  if (bar.GetSubMenu(2) != nullptr) {
    // Double-click action 1 gives Reply when online with options; offline the same 1 gives View.
    // Null options pass false and 0, so they are not dereferenced.
    FrameMenus::SetMessageContextMenuDefault(
        bar.GetSubMenu(2)->Menu(), options != nullptr && online_session,
        options != nullptr ? options->MessageDoubleClickAction : 0);
  }
}

void FrameCommandHub::SetUserContextMenuDefault(QMenu* menu) {
  SessionFacts facts;
  ReadSessionFacts(facts);
  const bool online = facts.connection == kOnline;
  bool present_other_user = false;
  if (online && targets_.users != nullptr) {
    const std::vector<std::string> names = targets_.users->GetSelectedUserNames();
    bool present = false;
    // Only the first selected name counts: with amy present and bob not, {amy, bob} leads to New
    // Chat and {bob, amy} to New Message. An empty selection, an empty name or a failed read
    // leaves the flag false.
    if (!names.empty() && !names.front().empty() &&
        targets_.users->ReadUserPresence(names.front(), present)) {
      present_other_user = present && names.front() != GetUserName();
    }
  }
  FrameMenus::SetUserContextMenuDefault(menu, online, present_other_user);
}

void FrameCommandHub::ReadSessionFacts(SessionFacts& facts) {
  // Starts from fresh facts, so nothing left in the caller's struct survives. The frame's hook
  // runs last and its values win over those read from the central interface.
  facts = SessionFacts();
  ReadCentralFacts(hooks_.central ? hooks_.central() : nullptr, facts);
  if (hooks_.read_frame_facts) hooks_.read_frame_facts(facts);
}

bool FrameCommandHub::IsCentralStarted() {
  CCentralInterface* central = hooks_.central ? hooks_.central() : nullptr;
  return central != nullptr && central->IsStarted();
}

void FrameCommandHub::SetActiveType(int32_t type, uint32_t filter_id) {
  if (CCentralInterface* central = hooks_.central()) central->SetActiveType(type, filter_id);
}

void FrameCommandHub::FilterHistoryBack() {
  if (CCentralInterface* central = hooks_.central()) central->FilterHistoryBack();
}

void FrameCommandHub::FilterHistoryForward() {
  if (CCentralInterface* central = hooks_.central()) central->FilterHistoryForward();
}

uint32_t FrameCommandHub::GetFilter() {
  CCentralInterface* central = hooks_.central();
  return central != nullptr ? central->GetFilter() : 0;
}

uint32_t FrameCommandHub::GetNumObjIDsInFilter(uint32_t filter_id) {
  CHostView* host = hooks_.host ? hooks_.host() : nullptr;
  if (host == nullptr) return 0;
  // A negative count becomes 0; cast directly, -1 would turn into 4294967295.
  const int count = host->TreePane().GetNumObjIDsInFilter(filter_id);
  return count > 0 ? static_cast<uint32_t>(count) : 0;
}

bool FrameCommandHub::IsFilterHidden(uint32_t filter_id) {
  CCentralInterface* central = hooks_.central();
  return central != nullptr && central->GetCurrentUserOptions().IsFilterHidden(filter_id);
}

// Without a central interface there is no office policy to read, and the answer is no; AllowPrint
// does the same.
bool FrameCommandHub::AllowEmailNotification() {
  CCentralInterface* central = hooks_.central();
  return central != nullptr && central->GetCurrentOfficeOptions().AllowEmailNotification;
}

bool FrameCommandHub::AllowPrint() {
  CCentralInterface* central = hooks_.central();
  return central != nullptr && central->GetCurrentOfficeOptions().AllowPrint;
}

std::string FrameCommandHub::GetUserName() {
  CCentralInterface* central = hooks_.central();
  // With an empty name here, SetUserContextMenuDefault treats a present selected user as someone
  // else.
  return central != nullptr ? central->GetUserName() : std::string();
}

void FrameCommandHub::ShowMessage(const std::string& text) {
  if (hooks_.show_message) hooks_.show_message(text);
}

QWidget* FrameCommandHub::Frame() { return frame_; }

QWidget* FrameCommandHub::FilterTreePane() {
  CHostView* host = hooks_.host ? hooks_.host() : nullptr;
  // isVisible is also false while a parent is hidden, so the router gets no pane then. The pane
  // stays the host view's own.
  return host != nullptr && host->isVisible() ? &host->TreePane() : nullptr;
}

QWidget* FrameCommandHub::ListPane() {
  CHostView* host = hooks_.host ? hooks_.host() : nullptr;
  return host != nullptr && host->isVisible() ? &host->ListPane() : nullptr;
}

bool FrameCommandHub::IsEditing() {
  CHostView* host = hooks_.host ? hooks_.host() : nullptr;
  return host != nullptr && host->IsEditing();
}

int FrameCommandHub::HelpContext() {
  SessionFacts facts;
  ReadSessionFacts(facts);
  // 0 stands for no area when the session is not open.
  return facts.SessionOpen() ? facts.active_type : 0;
}

void FrameCommandHub::OnSessionCommand(uint32_t id) {
  if (hooks_.session_command) hooks_.session_command(id);
}

}  // namespace vaulder_app
