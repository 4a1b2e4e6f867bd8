// The main frame: creation, first showing, timers, placement, closing, popups and the
// inter-office hand-over between running instances.
#include "app/shell/main_frame.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStandardPaths>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <chrono>
#include <fstream>

#include "app/core/engine_port.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/central/engine_callbacks.h"
#include "app/shell/client_status_bar.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/connection/connect_dlg.h"
#include "app/shell/connection/version_dialogs.h"
#include "app/shell/host/host_splash_view.h"
#include "app/shell/host/host_view.h"
#include "app/shell/session/secure_delete_flush_dialog.h"
#include "app/shell/session/secure_delete_manager.h"
#include "app/shell/tray/tray_notifications.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/log_file.h"
#include "engine/base/throttled_post.h"
#include "gui_components/images/bitmap_resources.h"
#include "gui_components/notify/taskbar_notifier.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "gui_components/secure_delete/secure_delete_list_box_dlg.h"
#include "gui_components/utilities/desktop_entries.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/shell_utilities.h"
#include "gui_components/warnings/warning_dialog.h"
#include "platform/profile_settings.h"
#include "security_tools/paths/database_path.h"
#include "security_tools/wipe/secure_wipe_prng.h"

namespace vaulder_app {

namespace {

// The window position and the bar layout are read back under these names at the next start, so
// changing one loses what users have stored.
constexpr const char* kMainWindowSettings = "Main Window Settings";
constexpr const char* kMainWindowPosition = "Main Window Position";
constexpr const char* kControlBars = "Main Window Settings/Control Bars";
constexpr const char* kBarState = "State";
// How often the checks run, every 30 seconds and every 60 seconds; what is due is decided by the
// handlers in parts_.
constexpr int kInactivityTimerMs = 30000;
constexpr int kBackupTimerMs = 60000;

// QRect's bottom() and right() name the last pixel inside, while FrameRect ends one past it. A
// 1024 by 768 screen at the origin has bottom 767 and right 1023 and becomes {0, 0, 768, 1024}, in
// the order top, left, bottom, right.
FrameRect ToFrameRect(const QRect& rect) {
  return {rect.top(), rect.left(), rect.bottom() + 1, rect.right() + 1};
}

}  // namespace

// ---- Dialogs -------------------------------------------------------------------------------

int FrameDialogs::RunConnectDialog(connection_parameters& profile, QWidget* frame) {
  // The dialog works on the caller's profile through the pointer, so the profile must stay alive
  // until exec() returns.
  CConnectDlg dialog(&profile, frame);
  return dialog.exec();
}

int FrameDialogs::ShowWarning(int kind, QWidget* frame) {
  CCentralInterface* central = CCentralInterface::Get();
  // The warning dialog needs the central interface; without one nothing is shown and the caller
  // gets the same answer as for a cancelled dialog.
  if (central == nullptr) return QDialog::Rejected;
  vaulder_gui::CWarningDlg dialog(*central, kind, frame);
  return dialog.DoModal();
}

int FrameDialogs::RunInvalidVersionDialog(SessionPort& engine, QWidget* frame) {
  InvalidVersionDialog dialog(frame, engine);
  return dialog.exec();
}

int FrameDialogs::RunUpdateVersionDialog(SessionPort& engine, QWidget* frame) {
  UpdateVersionDialog dialog(engine, frame);
  return dialog.exec();
}

// ---- What the central interface's dispatch and the filter tree ask of the frame -------------

// The frame's own part of the central interface's results: the areas register theirs
// themselves.
class CMainFrame::FrameResultsImpl final : public FrameResults {
 public:
  explicit FrameResultsImpl(CMainFrame& frame) : frame_(frame) {}
  void RefreshUserData() override {
    // The interface returns nothing, so a failed refresh can only be logged.
    if (!frame_.RefreshUserData()) vaulder::WriteLogLine("CMainFrame::RefreshUserData failed");
  }
  void AddLogMessage(const std::string& line) override { frame_.ShowLogLine(line); }
  bool IsLockedOut() override { return frame_.IsLockedOut(); }
  void ShowNotifierPopup(PopupKind kind, const std::string& text, int64_t first,
                         int64_t second) override {
    // Each kind owns two neighbouring messages, an even one for the click and the next one for
    // dismissal: kind 0 has 2026 and 2027, kind 3 has 2032 and 2033.
    const uint32_t click = 2026 + 2 * static_cast<uint32_t>(kind);
    // Each kind of balloon (a document's created or modified by `first`) has its user option;
    // 0 shows nothing.
    const COptions* options = frame_.GetCachedUserOptions();
    int32_t COptions::*option = BalloonOption(click + 1, static_cast<uintptr_t>(first));
    // The null checks must come before the option is read: there may be no cached user options,
    // and a kind may have no option at all. In both cases nothing is shown.
    if (options == nullptr || option == nullptr || options->*option == 0) return;
    frame_.ShowNotifierPopup(text, click, click + 1, first, second);
  }
  bool IsWaitingForServer() override { return frame_.IsWaitingForServer(); }
  void UpdateFilters() override {
    if (frame_.host_view_ != nullptr) frame_.host_view_->TreePane().UpdateFilters();
  }
  // Override cursors stack, so each call needs its own EndWaitCursor.
  void BeginWaitCursor() override { QApplication::setOverrideCursor(Qt::WaitCursor); }
  void EndWaitCursor() override { QApplication::restoreOverrideCursor(); }

 private:
  CMainFrame& frame_;
};

// The host view lives as long as the frame; the central interface only for a session.
class CMainFrame::TreeCentral final : public HostTreeCentral {
 public:
  // Looks up the central interface anew in each method instead of keeping a pointer. Without one,
  // actions are dropped and the getters return neutral values: filter 0, the active documents, no
  // options.
  explicit TreeCentral(CMainFrame& frame) : frame_(frame) {}
  void SetFilter(uint32_t filter_id) override {
    if (CCentralInterface* central = frame_.Central()) central->SetFilter(filter_id);
  }
  uint32_t GetCurrentFilter() const override {
    CCentralInterface* central = frame_.Central();
    return central != nullptr ? central->GetCurrentFilter() : 0;
  }
  int32_t GetActiveType() const override {
    CCentralInterface* central = frame_.Central();
    return central != nullptr ? central->GetActiveType() : kActiveDocuments;
  }
  const COptions* GetFilterOptions() override {
    CCentralInterface* central = frame_.Central();
    return central != nullptr ? central->GetFilterOptions() : nullptr;
  }
  void MoveFolderToFolder(const QStringList& destination, const QStringList& source) override {
    if (CCentralInterface* central = frame_.Central()) {
      central->MoveFolderToFolder(destination, source);
    }
  }
  void DragFolderToDesktop(const QStringList& path) override {
    if (CCentralInterface* central = frame_.Central()) central->DragFolderToDesktop(path);
  }
  void SendFrameCommand(uint16_t command_id) override {
    if (CCentralInterface* central = frame_.Central()) central->SendFrameCommand(command_id);
  }

 private:
  CMainFrame& frame_;
};

// ---- Construction ----------------------------------------------------------------------------

CMainFrame::CMainFrame(MainFrameSetup setup, FrameParts& parts)
    : setup_(std::move(setup)),
      parts_(parts),
      settings_(setup_.settings != nullptr ? setup_.settings : &vaulder_gui::ApplicationProfile()),
      own_dialogs_(setup_.dialogs == nullptr ? std::make_unique<FrameDialogs>() : nullptr),
      dialogs_(setup_.dialogs != nullptr ? setup_.dialogs : own_dialogs_.get()),
      target_(std::make_unique<vaulder_gui::ObjectMessageTarget>(this)) {
  // No login may skip its checks: the setup must bring them (the program's are FrameLoginChecks).
  if (setup_.login_checks == nullptr) VAULDER_FATAL("CMainFrame::CMainFrame");
  // Without a supplied clock the frame counts milliseconds of the steady clock, cut to 32 bits.
  // The value wraps after about 49.7 days, so only unsigned differences between two ticks are
  // meaningful.
  if (!setup_.tick) {
    setup_.tick = [] {
      return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
    };
  }
  // The former registry is remembered so that the destructor can put it back.
  previous_popups_ = vaulder_gui::PopupRegistry::Current();
  vaulder_gui::PopupRegistry::SetCurrent(&popups_);
  setWindowTitle("Vaulder");
  setWindowIcon(vaulder_gui::LoadIconResource(vaulder_gui::kIconProgram));
  setAcceptDrops(true);
  CreateChildren();
  // The setup's engine is moved out, so setup_.engine is empty from here on and engine_ is the one
  // to use.
  engine_ = setup_.engine != nullptr ? std::move(setup_.engine) : MakeEnginePort();
  // The callbacks report to target_, which the initialiser list has already created.
  engine_->set_callbacks(MakeClientCallbacks(target_.get()));
  frame_results_ = std::make_unique<FrameResultsImpl>(*this);
  tree_central_ = std::make_unique<TreeCentral>(*this);
  if (setup_.connect_at_start) {
    // Posted, not called, so that connecting starts from the event loop and not inside the
    // constructor.
    vaulder::ThrottledPostMessage(target_.get(), kCommandMessage, kCommandConnect, 0);
  }
}

// The order matters: CreateCommands uses the host view's tree pane, and restoreState can only
// place bars that already exist, so the stored layout comes last.
void CMainFrame::CreateChildren() {
  // The client area holds either the host view or the splash view; the hidden one takes no
  // room.
  auto* client = new QWidget(this);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  host_view_ = new CHostView(settings_, client);
  splash_ = new CHostSplashView(client);
  layout->addWidget(host_view_);
  layout->addWidget(splash_);
  host_view_->hide();
  splash_->show();
  setCentralWidget(client);
  status_bar_ = new CClientStatusBar(this);
  // A status bar that fails is logged and the frame carries on.
  if (!status_bar_->Create()) vaulder::WriteLogLine("CMainFrame::OnCreate: status bar failed");
  setStatusBar(status_bar_);
  status_bar_->status_menu_requested = [this](const QPoint& point) { ShowStatusPopupMenu(point); };
  CreateCommands();
  const std::optional<std::vector<uint8_t>> bars =
      settings_->GetProfileBinary(kControlBars, kBarState);
  // Without a stored layout, as on a first start, the bars keep their default places.
  if (bars)
    restoreState(QByteArray(reinterpret_cast<const char*>(bars->data()),
                            static_cast<qsizetype>(bars->size())));
}

// The hooks capture this and read the members when they are called, so they see the current state,
// even of parts created later such as central_. The hub must therefore go before the members it
// reads; the destructor resets it early.
void CMainFrame::CreateCommands() {
  FrameHooks hooks;
  // The explicit return type hands out the flag itself; without it the lambda would return a copy
  // and the hub could not set busy_.
  hooks.busy = [this]() -> bool& { return busy_; };
  hooks.read_frame_facts = [this](SessionFacts& facts) {
    facts.locked_out = locked_out_;
    facts.waiting = waiting_for_server_;
    facts.connection = state_;
    facts.officer_level = security_officer_level_;
    facts.log_file_open = !vaulder::GetLogFilePath().empty();
  };
  hooks.log_path = [] { return vaulder::GetLogFilePath(); };
  hooks.central = [this] { return central_.get(); };
  hooks.host = [this] { return host_view_; };
  // Connecting, disconnecting and the user's status are handled by the frame; other session
  // commands go on to parts_.
  hooks.session_command = [this](uint32_t id) {
    if (id == kCommandConnect) {
      OnConnect();
    } else if (id == kCommandDisconnect) {
      OnDisconnect();
    } else if (IsStatusCommand(id)) {
      OnStatusCommand(static_cast<int32_t>(id));
    } else {
      parts_.OnSessionCommand(id);
    }
  };
  hooks.show_message = [this](const std::string& text) { ShowMessage(text); };
  commands_ = std::make_unique<FrameCommandHub>(this, std::move(hooks));
  if (!commands_->Install(vaulder_gui::TemplatesFolder())) {
    vaulder::WriteLogLine("CMainFrame::MyLoadFrame: the menu or the toolbar could not be loaded");
  }
  // The folder menu is tracked with the frame as its owner: its items show the frame's enable
  // states (a folder's commands act on the folder while the tree has the focus).
  host_view_->TreePane().exec_menu = [this](QMenu& menu, const QPoint& global) {
    commands_->Menus().UpdateMenu(&menu);
    // Submenus have items of their own, so those directly below the folder menu are updated as
    // well before it opens.
    for (QAction* item : menu.actions()) {
      if (item->menu() != nullptr) commands_->Menus().UpdateMenu(item->menu());
    }
    return menu.exec(global);
  };
}

void CMainFrame::CheckStatusItem(int32_t command, bool checked) {
  QAction* item =
      FrameMenus::FindAction(commands_->Menus().Menu().Menu(), static_cast<uint32_t>(command));
  // The command may have no item in the menu, in which case there is nothing to check.
  if (item == nullptr) return;
  item->setCheckable(true);
  item->setChecked(checked);
}

// Users go before what they use: the commands before the central interface and the host view they
// reach through their hooks, and the central interface before the engine whose plain pointer it
// was given.
CMainFrame::~CMainFrame() {
  notifier_.reset();
  commands_.reset();
  // An id of 0 means the timer was never started, as when the frame is destroyed before its first
  // showing.
  if (inactivity_timer_ != 0) killTimer(inactivity_timer_);
  if (backup_timer_ != 0) killTimer(backup_timer_);
  flush_dialog_.reset();
  if (central_ != nullptr) {
    central_->Stop();
    // The log pane belongs to the host view, which the base class destroys later; log lines must
    // stop going there first.
    CHostLogView::SetAsLogPane(nullptr);
  }
  central_.reset();
  ClearUserData();
  // The engine client's session has ended before (DoClose); its thread is waited for here.
  engine_.reset();
  // Restored only while this frame's registry is still the current one, so a registry installed
  // later is not displaced.
  if (vaulder_gui::PopupRegistry::Current() == &popups_) {
    vaulder_gui::PopupRegistry::SetCurrent(previous_popups_);
  }
}

platform::MessageTarget* CMainFrame::GetMessageTarget() { return target_.get(); }

// ---- First showing -------------------------------------------------------------------------

void CMainFrame::FirstShow(int32_t show) {
  // Later calls only change how the window is shown; the second stage below runs once.
  if (!first_show_pending_) {
    if (show == kShowMaximized) {
      showMaximized();
    } else if (show == kShowMinimized) {
      showMinimized();
    } else {
      this->show();
    }
    return;
  }
  // A missing entry becomes an empty string, and RestorePlacement decides what to make of it.
  const std::string stored =
      settings_->GetProfileString(kMainWindowSettings, kMainWindowPosition).value_or("");
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen a work area of 1024 by 768 is assumed.
  const FrameRect work =
      screen != nullptr ? ToFrameRect(screen->availableGeometry()) : FrameRect{0, 0, 768, 1024};
  const PlacementRestore placement = RestorePlacement(stored, work);
  // A stored show state wins over the one the caller asks for.
  const int32_t command = placement.show.value_or(show);
  // Only a maximised window without a stored rectangle skips this. With one, the rectangle is set
  // first, so that it becomes the normal position to return to after maximising.
  if (placement.move || command != kShowMaximized) {
    const FrameRect rect = placement.move ? placement.rect : DefaultPlacement(work);
    // The reverse of ToFrameRect: QRect takes its last pixel, so a right edge of 1024 becomes
    // 1023.
    setGeometry(QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1)));
  }
  if (command == kShowMaximized) {
    showMaximized();
  } else if (command == kShowMinimized) {
    showMinimized();
  } else {
    this->show();
  }
  // Second stage: the central interface, the host view, the disconnected state, the timers.
  // The areas come from the program's parts (ProgramFrame builds them).
  CentralAreas areas = parts_.MakeAreas();
  // Must come before the next line, which moves the areas into the central interface.
  areas.results.Register(*frame_results_);
  central_ = std::make_unique<CCentralInterface>(std::move(areas), settings_);
  // The central interface gets the engine as a plain pointer; the frame keeps ownership.
  central_->Initialize(host_view_, this, engine_.get());
  // After the central interface, so that whatever the tree asks while it is set up already reaches
  // it through tree_central_.
  host_view_->Initialize(tree_central_.get());
  // The View menu's Status Window shows the pane as the host view restored it.
  commands_->Menus().ShowStatusWindow(host_view_->IsStatusWindowVisible());
  CHostLogView::SetAsLogPane(&host_view_->LogPane(), central_->ShowsDebugMessages());
  SetDisconnected();
  inactivity_timer_ = startTimer(kInactivityTimerMs);
  backup_timer_ = startTimer(kBackupTimerMs);
  // Cleared last, so a further FirstShow takes the short way only when everything above exists.
  first_show_pending_ = false;
}

// Timer 0 is the inactivity timer and 1 the backup timer; any other number counts as not running.
bool CMainFrame::TimerRunning(int timer) const {
  return timer == 0 ? inactivity_timer_ != 0 : timer == 1 ? backup_timer_ != 0 : false;
}

void CMainFrame::timerEvent(QTimerEvent* event) {
  if (event->timerId() == inactivity_timer_) {
    parts_.OnInactivityTimer();
  } else if (event->timerId() == backup_timer_) {
    parts_.OnBackupScheduleTimer();
  } else {
    VaulderFrameWnd::timerEvent(event);
  }
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  VaulderFrameWnd::resizeEvent(event);
  if (splash_ != nullptr && splash_->isVisible()) splash_->update();
}

// ---- Closing -----------------------------------------------------------------------------

void CMainFrame::SavePlacement() {
  const bool minimized = isMinimized();
  // Minimised is passed on separately, so a minimised window that is not maximised is stored as
  // normal plus that flag.
  const int32_t show = isMaximized() ? kShowMaximized : kShowNormal;
  // The restored rectangle, also while maximised, as the placement's normal position.
  const QRect rect = isMaximized() ? normalGeometry() : geometry();
  // When no text can be made for the placement, the stored one is left as it was.
  if (const std::optional<std::string> text = FormatPlacement(ToFrameRect(rect), show, minimized)) {
    static_cast<void>(
        settings_->WriteProfileString(kMainWindowSettings, kMainWindowPosition, *text));
  }
  const QByteArray bars = saveState();
  // A failed write is ignored, as it should not keep the program from closing.
  static_cast<void>(settings_->WriteProfileBinary(kControlBars, kBarState,
                                                  std::vector<uint8_t>(bars.begin(), bars.end())));
  // Nothing of the session stays on the clipboard.
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear();
}

// Closes the frame for good. The session must have ended before; an engine still online or offline
// in session is a fatal error. Further calls return at once, so the placement is saved a single
// time.
void CMainFrame::DoClose() {
  if (closing_) return;
  if (engine_->is_online_session() || engine_->is_offline_session()) {
    VAULDER_FATAL("CMainFrame::DoClose");
  }
  SavePlacement();
  closing_ = true;
  // Queued, so the caller's work finishes before the window closes. By then closing_ is set and
  // closeEvent accepts.
  QMetaObject::invokeMethod(
      this, [this] { close(); }, Qt::QueuedConnection);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  // A close by the user is refused at first and goes to OnClose, which may ask or disconnect; the
  // window really closes only once DoClose has set closing_.
  event->ignore();
  OnClose();
}

// Gathers the state into one structure and leaves the choice to DecideClose, so the rules for
// closing sit in one place and this function only carries them out.
void CMainFrame::OnClose() {
  CloseState state;
  state.closing = closing_;
  state.busy = busy_;
  state.engine_in_session = engine_->is_online_session() || engine_->is_offline_session();
  state.locked_out = locked_out_;
  state.central_online = central_ != nullptr && central_->IsOnline(false);
  state.offline = state_ == kOffline;
  state.waiting_for_server = waiting_for_server_;
  state.transaction = transaction_;
  switch (DecideClose(state)) {
    case CloseDecision::kClose:
      close();
      return;
    case CloseDecision::kIgnore:
      return;
    case CloseDecision::kDoClose:
      DoClose();
      return;
    case CloseDecision::kQueueDisconnect: {
      // The guard sets busy_ until the block is left, so anything that tests the flag meanwhile
      // finds the frame occupied.
      AccessControl guard(&busy_);
      if (central_ == nullptr) return;
      // The disconnect is only queued here; PostPumpActions then gets the queue worked on, and the
      // window stays open for now.
      central_->QueueDisconnect(true, 0);
      central_->PostPumpActions();
      return;
    }
    case CloseDecision::kAskTransaction: {
      // The question runs its own event loop, in which another close can arrive; busy_ is set
      // first, so DecideClose is told about it.
      AccessControl guard(&busy_);
      if (AskYesNo("There is currently a transaction in progress.\nIf you choose to close now, you "
                   "may lose data.\nIt is recommended that you wait until the transaction is "
                   "complete.\n\nDo you wish to disconnect now?")) {
        Disconnect(true);
      }
      return;
    }
  }
}

// True lets the desktop session end. Without an online or offline session that is immediate, and a
// Yes disconnects at once first. A No queues an orderly disconnect and returns false to hold the
// shutdown back.
bool CMainFrame::OnQueryEndSession() {
  if (!IsOnline(false) && !IsOffline(false)) return true;
  if (AskYesNo("Shutting down immediately instead of waiting for Vaulder\nto close normally may "
               "result in loss of data.\n\nDo you want to shut down immediately?")) {
    Disconnect(true);
    return true;
  }
  if (central_ != nullptr) {
    central_->QueueDisconnect(true, 0);
    central_->PostPumpActions();
  }
  return false;
}

// ---- Popups ----------------------------------------------------------------------------------

void CMainFrame::KillAllPopups() { popups_.KillAllPopups(); }

void CMainFrame::ShowNotifierPopup(const std::string& text, uint32_t click_message,
                                   uint32_t dismiss_message, int64_t first, int64_t second) {
  // The notifier is made for the first balloon and reused for later ones, so its skin and font are
  // set just once.
  if (notifier_ == nullptr) {
    notifier_ = std::make_unique<vaulder_gui::CTaskbarNotifier>();
    notifier_->CreateNotifierWindow(target_.get());
    static_cast<void>(notifier_->SetSkinBitmap(vaulder_gui::kBitmapNotifierSkin));
    notifier_->SetTextFonts("Arial", 90, 0, 4);
  }
  notifier_->ShowPopup(QString::fromStdString(text), click_message, dismiss_message,
                       static_cast<uintptr_t>(first), static_cast<intptr_t>(second), 500, 7000,
                       200);
}

// ---- Inter-office hand-over ------------------------------------------------------------------

bool CMainFrame::CanAcceptInterOfficeExport() {
  AcceptState state;
  state.busy = busy_;
  state.engine_online_session = engine_->get_state() == kEngineOnlineSession;
  state.transaction = transaction_;
  state.locked_out = locked_out_;
  state.open_popups = popups_.Count();
  // The qualifier is needed: the plain name would find this member function, which takes no
  // argument, and not the free function that decides.
  return vaulder_app::CanAcceptInterOfficeExport(state);
}

int CMainFrame::OnAcceptInterOfficeExportQuery() {
  AccessControl guard(&busy_);
  // WasSet tells that someone else held the flag before this guard, so the frame is occupied and
  // declines.
  if (guard.WasSet()) return 0;
  // The guard has set busy_ itself, and CanAcceptInterOfficeExport reads that flag; it is let go
  // first so that the frame does not take its own guard for other work.
  guard.Release();
  return CanAcceptInterOfficeExport() ? 1 : 0;
}

int CMainFrame::OnInterOfficeHandOver(const std::string& sender, const std::vector<uint8_t>& data) {
  // Checked again, because the frame may have become busy or locked since the query. The guard
  // follows the check, as its own flag would otherwise count against it.
  if (!CanAcceptInterOfficeExport()) return 0;
  AccessControl guard(&busy_);
  parts_.ReceiveInterOfficeExport(sender, data);
  return 1;
}

// ---- CentralFrame services -----------------------------------------------------------------

void CMainFrame::DoUserManager(Action& action) { parts_.DoUserManager(action); }

void CMainFrame::ShowMessage(const std::string& text) {
  vaulder_gui::MessageBoxes().Show(this, "Vaulder", QString::fromStdString(text),
                                   QMessageBox::NoIcon, QMessageBox::Ok);
}

bool CMainFrame::AskYesNo(const std::string& text) {
  // Only Yes gives true; any other way of leaving the box counts as No.
  return vaulder_gui::MessageBoxes().Show(this, "Vaulder", QString::fromStdString(text),
                                          QMessageBox::Warning,
                                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int CMainFrame::ConfirmSecureDelete(const std::string& title, const std::string& question,
                                    const std::vector<std::string>& paths) {
  QStringList lines;
  for (const std::string& path : paths) lines << QString::fromStdString(path);
  vaulder_gui::SecureDeleteListBoxDlg dialog(this, QString::fromStdString(title),
                                             QString::fromStdString(question), QString(), lines,
                                             true);
  return dialog.exec();
}

bool CMainFrame::CreateShortcut(const std::string& shortcut, const std::string& target,
                                const std::string& description) {
  // An existing shortcut of the same name is overwritten.
  std::ofstream file(shortcut, std::ios::trunc);
  file << vaulder_gui::MakeLinkEntry(description, target, "folder");
  // Closed before the test, because buffered data may fail only when it is flushed. A file that
  // could not be opened also ends up as false here.
  file.close();
  return static_cast<bool>(file);
}

std::string CMainFrame::GetDocumentsFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

std::string CMainFrame::GetDesktopFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
}

// Only finds out (and logs) whether the folder's file system encrypts it: Linux offers no
// per-folder encryption to switch on (see app/README.md). A few kernel files and a statx on the
// working folder, which was made on this thread just before.
platform::FolderEncryption CMainFrame::UseEncryptedFileSystem(const std::string& folder) {
  return vaulder::UseEncryptedFileSystem(folder);
}

std::unique_ptr<SecureDeleteQueue> CMainFrame::MakeSecureDeleteManager(
    const std::string& wipe_folder, int32_t method, int32_t passes) {
  // One generator per frame, seeded again for each session's manager (the last one has
  // finished by then).
  if (wipe_generator_ == nullptr) wipe_generator_ = std::make_unique<SecureWipePRNG>();
  uint8_t seed[SecureWipePRNG::kSeedSize];
  // No manager is started on a generator without a fresh seed; a failure here is fatal.
  if (!engine_->make_pseudorandom_bytes(sizeof seed, seed)) {
    VAULDER_FATAL("CMainFrame::MakeSecureDeleteManager");
  }
  wipe_generator_->Seed(seed);
  // The seed is not read again, so a plain memset could be optimised away; explicit_bzero is not.
  explicit_bzero(seed, sizeof seed);
  // The manager gets plain pointers to the target and the generator, which the frame owns, so it
  // must be finished before either goes.
  auto manager = std::make_unique<SecureDeleteManager>(target_.get(), wipe_folder,
                                                       wipe_generator_.get(), method, passes);
  manager->Start(true);
  return manager;
}

void CMainFrame::FinishSecureDelete(SecureDeleteQueue& manager) {
  // The cast is unchecked: it holds for queues made by MakeSecureDeleteManager, and no other kind
  // may be passed in.
  static_cast<SecureDeleteManager&>(manager).RequestFinish();
  // The request to finish comes first, so the work is already ending while the dialog waits.
  // exec() blocks until the dialog closes, and is skipped when it reports that it has finished.
  if (flush_dialog_ != nullptr && !flush_dialog_->Finished()) flush_dialog_->exec();
}

}  // namespace vaulder_app
