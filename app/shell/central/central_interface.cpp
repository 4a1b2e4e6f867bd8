/*
 * Runs the central part of the main window for one session at a time. Initialize connects it to
 * the host view, the frame and the engine; Start then checks the working folder, prepares secure
 * deletion and starts the areas, and Stop takes this down again. Between them, a filter choice
 * goes through SetFilter to SetActiveType, which switches the areas and records the step in a back
 * and forward history. Options, names and dialogs come from the frame, and the current area, its
 * filter and the history position are the state the methods share.
 */
#include "app/shell/central/central_interface.h"

#include <atomic>
#include <cstring>

#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/shell/central/secure_delete_queue.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "platform/message_target.h"
#include "platform/profile_settings.h"

namespace vaulder_app {

namespace {

constexpr const char* kMainWindowSection = "Main Window Settings";
constexpr const char* kActiveTypeEntry = "Active Type";
constexpr uint32_t kNoFilter = 0xFFFFFFFF;  // -1: no area's filter

// Read on a connection's event thread (the store-all-states callback) while the GUI thread
// makes and ends the interface: published with release, read with acquire.
std::atomic<CCentralInterface*> g_central{nullptr};

// explicit_bzero is used because a compiler may drop a plain memset on a buffer that is not read
// again.
void Wipe(uint8_t* bytes, size_t length) { explicit_bzero(bytes, length); }

// The policy asks for an encrypted working folder and it is not, or that could not be found
// out. The program cannot switch encryption on for a folder, so the person decides whether
// to go on with it as it is.
std::string UnencryptedFolderQuestion(platform::FolderEncryption found, const std::string& root) {
  const std::string why = found == platform::FolderEncryption::kNotEncrypted
                              ? vaulder::StringPrintf(
                                    "The working folder \"%s\" is not on an encrypted file system "
                                    "(fscrypt, a dm-crypt or LUKS volume, or eCryptfs)",
                                    root.c_str())
                              : vaulder::StringPrintf(
                                    "Vaulder could not find out whether the working folder \"%s\" "
                                    "is on an encrypted file system",
                                    root.c_str());
  return why +
         ", and Vaulder cannot switch encryption on for a folder.\nDo you want to proceed "
         "without encrypting the working folder?";
}

}  // namespace

CCentralInterface::CCentralInterface(CentralAreas areas, platform::ProfileSettings* settings)
    : areas_(std::move(areas)), settings_(settings), folders_(*this, probe_) {
  // The other methods use the areas without a null test, so a missing one ends the program here.
  if (!areas_.backup || !areas_.users || !areas_.documents || !areas_.messages || !areas_.chat) {
    VAULDER_FATAL("CCentralInterface::CCentralInterface");
  }
  area_state_[AreaIndex(kActiveDocuments)].filter = 101;  // "Recent"
  area_state_[AreaIndex(kActiveBackupJobs)].filter = 301;
  area_state_[AreaIndex(kActiveUsers)].filter = 401;
  area_state_[AreaIndex(kActiveMessages)].filter = 201;
  if (settings_ != nullptr) {
    const auto stored = settings_->GetProfileString(kMainWindowSection, kActiveTypeEntry);
    // Only the exact texts "1" to "4" are accepted, which makes the digit arithmetic below valid;
    // "7" or "2 " leaves the default type in place.
    if (stored && (*stored == "1" || *stored == "2" || *stored == "3" || *stored == "4")) {
      active_type_ = (*stored)[0] - '0';
    }
  }
  // Comes last, so that a thread which reads the pointer also sees the fields set above.
  g_central.store(this, std::memory_order_release);
}

CCentralInterface::~CCentralInterface() {
  ClearAllActions();
  if (settings_ != nullptr) {
    static_cast<void>(settings_->WriteProfileString(kMainWindowSection, kActiveTypeEntry,
                                                    std::to_string(active_type_)));
  }
  CCentralInterface* self = this;
  // Clears the pointer only if it still names this object, so an interface published in the
  // meantime stays. The exchange writes the value it found into its first argument, hence the
  // local copy of this.
  g_central.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

CCentralInterface* CCentralInterface::Get() { return g_central.load(std::memory_order_acquire); }

const char* CCentralInterface::ActionTypeToName(int32_t type) {
  return vaulder_app::ActionTypeToName(type);
}

void CCentralInterface::Initialize(CentralHostView* host, CentralFrame* frame, EnginePort* engine) {
  if (host == nullptr || frame == nullptr || engine == nullptr) {
    VAULDER_FATAL("CCentralInterface::Initialize");
  }
  // The three are set together, which is why later methods that test frame_ alone may go on to use
  // engine_.
  host_ = host;
  frame_ = frame;
  engine_ = engine;
}

// Maps the area types to slots counted from zero, so type 1 uses slot 0 and type 4 slot 3. A type
// out of range stops the program before it can index past the array.
size_t CCentralInterface::AreaIndex(int32_t type) {
  if (type < kActiveDocuments || type > kActiveUsers) VAULDER_FATAL("CCentralInterface::AreaIndex");
  return static_cast<size_t>(type - 1);
}

CentralArea& CCentralInterface::Area(int32_t type) {
  switch (type) {
    case kActiveDocuments:
      return *areas_.documents;
    case kActiveMessages:
      return *areas_.messages;
    case kActiveBackupJobs:
      return *areas_.backup;
    case kActiveUsers:
      return *areas_.users;
    default:
      VAULDER_FATAL("CCentralInterface::SetActiveType");
  }
}

// Finds the area by number range: 105 and 1101 belong to documents, 203 to messages. Numbers in
// the gaps, such as 112 or 500, and kNoFilter give 0, which SetFilter treats as fatal.
int32_t CCentralInterface::AreaOfFilter(uint32_t filter_id) {
  if (filter_id >= 101 && filter_id <= 111) return kActiveDocuments;
  if (filter_id >= 1101 && filter_id != kNoFilter) return kActiveDocuments;
  if (filter_id >= 201 && filter_id <= 207) return kActiveMessages;
  if (filter_id == 301) return kActiveBackupJobs;
  if (filter_id == 401) return kActiveUsers;
  return 0;
}

bool CCentralInterface::Start(SessionInfo* session) {
  if (session == nullptr || frame_ == nullptr) VAULDER_FATAL("CCentralInterface::Start");
  // IsOnline answers false for as long as this flag is set, so a new session has to clear it
  // first.
  session_ending_ = false;
  const COfficeOptions& office = GetCurrentOfficeOptions();
  const int32_t office_method = office.SecureDeleteMethod;
  const int32_t passes = office.SecureDeleteRepetitions;
  const std::string root = folders_.GetUserRootFolder(true);
  if (office.ForceEFS) {
    const platform::FolderEncryption found = frame_->UseEncryptedFileSystem(root);
    // Only a folder found to be encrypted passes without a question. A No ends Start before the
    // secure delete manager, the shortcuts or the areas have been touched.
    if (found != platform::FolderEncryption::kEncrypted &&
        !frame_->AskYesNo(UnencryptedFolderQuestion(found, root))) {
      return false;
    }
  }
  // The policy comes from the server as it was read: a method it does not know wipes with
  // pseudorandom data, the policy's default.
  if (office_method != 0 && office_method != 1) {
    vaulder::WriteLogLine("CCentralInterface::Start: the policy's secure delete method " +
                          std::to_string(office_method) + " is unknown; pseudorandom data is used");
  }
  // Policy 0 becomes method 1; policy 1 and the unknown values reported above become method 3.
  wipe_method_ = office_method == 0 ? 1 : 3;
  wipe_passes_ = passes;
  uint8_t seed[SecureWipePRNG::kSeedSize];
  // The wipe generator is seeded from the engine's random bytes; without them the session does not
  // start. The seed is cleared from the stack once the generator has taken it.
  if (!engine_->make_pseudorandom_bytes(sizeof seed, seed)) return false;
  wipe_generator_.Seed(seed);
  Wipe(seed, sizeof seed);
  secure_delete_ = frame_->MakeSecureDeleteManager(folders_.GetSecureDeleteTempFolder(),
                                                   wipe_method_, wipe_passes_);
  MakeShortcuts();
  host_->StartSession();
  // Runs while started_ is still false, so PreUpdateFilterHistory returns at once, and
  // PostUpdateFilterHistory makes the first history entry at position 0. With started_ already
  // true, the position of -1 would be fatal there. The area itself is not started yet, so its
  // choice is only recorded.
  SetActiveType(active_type_, 0);
  started_ = true;
  AreaState& users = area_state_[AreaIndex(kActiveUsers)];
  // The users area gets its filter here even when another area is the one shown.
  areas_.users->SetFilter(users.filter, true);
  users.started = true;
  // The areas start in this order, and the first failure keeps the later ones from being started.
  // started_ is already true, so a SetFilter call made from within one of them is not ignored.
  const bool areas_started = areas_.documents->Start(*session) &&
                             areas_.messages->Start(*session) && areas_.backup->Start(*session) &&
                             areas_.chat->Start(*session);
  if (!areas_started) {
    started_ = false;
    return false;
  }
  area_state_[AreaIndex(kActiveDocuments)].started = true;
  area_state_[AreaIndex(kActiveMessages)].started = true;
  area_state_[AreaIndex(kActiveBackupJobs)].started = true;
  return true;
}

void CCentralInterface::MakeShortcuts() {
  shortcut_paths_.clear();
  const std::string working = folders_.GetWorkingFolder(true);
  std::string documents = frame_->GetDocumentsFolder();
  // Without a documents folder no shortcut is made; that is no error, and the session starts all
  // the same.
  if (documents.empty()) return;
  if (documents.back() != '/') documents.push_back('/');
  // A desktop entry is the shortcut here; its name keeps the product's pattern.
  const std::string name = vaulder::StringPrintf("My Vaulder Files for %s - %s.desktop",
                                                 GetUserName().c_str(), GetOfficeName().c_str());
  const std::string description = vaulder::StringPrintf(
      "Link to Vaulder working folder for %s - %s", GetUserName().c_str(), GetOfficeName().c_str());
  // The user and office names become part of a file name, so the result is checked as a single
  // path element before it is joined to a folder.
  if (!IsAcceptedPathElement(name)) return;
  if (!frame_->CreateShortcut(documents + name, working, description)) return;
  // Only paths that were really written are remembered, because Stop unlinks each path in this
  // list.
  shortcut_paths_.push_back(documents + name);
  std::string desktop = frame_->GetDesktopFolder();
  if (desktop.empty()) return;
  if (desktop.back() != '/') desktop.push_back('/');
  if (frame_->CreateShortcut(desktop + name, working, description)) {
    shortcut_paths_.push_back(desktop + name);
  }
}

void CCentralInterface::Stop() {
  // Done even without a running session, unlike the rest; a second Stop therefore does no more
  // than this.
  if (host_ != nullptr) host_->SetActiveType(kActiveUsers);
  if (!started_) return;
  // Lowered before the areas stop, so a SetFilter or folder call that reaches this object
  // meanwhile is ignored.
  started_ = false;
  queue_.DeleteCurrentAction();
  for (const std::string& path : shortcut_paths_) ::unlink(path.c_str());
  shortcut_paths_.clear();
  host_->StopSession();
  // With started false, choosing one of these areas only records its filter and does not call the
  // area, which is about to stop.
  for (int32_t type : {kActiveUsers, kActiveBackupJobs}) {
    area_state_[AreaIndex(type)].active = false;
    area_state_[AreaIndex(type)].started = false;
  }
  areas_.users->Stop();
  areas_.backup->Stop();
  areas_.chat->Stop();
  areas_.messages->Stop();
  areas_.documents->Stop();
  area_state_[AreaIndex(kActiveMessages)].started = false;
  area_state_[AreaIndex(kActiveDocuments)].started = false;
  folders_.DeleteTempFolderContents();
  // The manager is passed by reference, so it has to finish before the reset below destroys it.
  if (secure_delete_ != nullptr) frame_->FinishSecureDelete(*secure_delete_);
  secure_delete_.reset();
  // Follows the clearing of the temp folder and the end of secure deletion, so that folders
  // emptied by those steps can go too.
  static_cast<void>(folders_.RemoveEmptyFolders());
  // Position -1 and an empty history belong together: PostUpdateFilterHistory stops the program
  // when it finds -1 with entries left.
  history_position_ = -1;
  navigating_ = false;
  history_.clear();
}

bool CCentralInterface::ResumeSession() {
  // With no session there is nothing to restore, which counts as success.
  return !started_ || areas_.messages->RestoreComposeMessages();
}

void CCentralInterface::DoLockout(bool locked) {
  areas_.messages->DoLockout(locked);
  areas_.chat->DoLockout(locked);
}

bool CCentralInterface::IsOnline(bool require_ready) {
  if (session_ending_ || frame_ == nullptr) return false;
  if (frame_->GetConnectionState() != kOnline) return false;
  // The frame's connection state is enough for a caller that does not require readiness; otherwise
  // the engine must also have a ready session, and an online one.
  return !require_ready || (engine_->is_session_ready() && engine_->is_online_session());
}

void CCentralInterface::SetActiveType(int32_t type, uint32_t filter_id) {
  // Has to come before active_type_ changes, because it stores GetFilter(), which reads the filter
  // of the area being left.
  PreUpdateFilterHistory();
  if (type < kActiveDocuments || type > kActiveUsers)
    VAULDER_FATAL("CCentralInterface::SetActiveType");
  active_type_ = type;
  if (host_ != nullptr) host_->SetActiveType(type);
  // The area being left is told to let go before the chosen one is activated. Its filter stays in
  // area_state_, so it can be restored later.
  for (int32_t other = kActiveDocuments; other <= kActiveUsers; ++other) {
    AreaState& state = area_state_[AreaIndex(other)];
    if (other == type || !state.active) continue;
    state.active = false;
    Area(other).SetFilter(state.filter, false);
  }
  AreaState& chosen = area_state_[AreaIndex(type)];
  // A filter_id of 0 means the area's own last filter. With documents active on 101, a call with 0
  // or 101 changes nothing, while 105 is stored and passed on. Coming back from users with 0
  // brings documents up with the filter they had.
  if (!chosen.active || (filter_id != 0 && filter_id != chosen.filter)) {
    chosen.active = true;
    if (filter_id != 0) chosen.filter = filter_id;
    if (chosen.started) Area(type).SetFilter(chosen.filter, true);
  }
  PostUpdateFilterHistory();
}

void CCentralInterface::SetFilter(uint32_t filter_id) {
  if (!started_) return;
  const int32_t type = AreaOfFilter(filter_id);
  // Unlike SetActiveType, which takes 0 as a filter, this needs a number that belongs to an area.
  if (type == 0) VAULDER_FATAL("CCentralInterface::SetFilter");
  SetActiveType(type, filter_id);
}

uint32_t CCentralInterface::GetFilter() const {
  return area_state_[AreaIndex(active_type_)].filter;
}

void CCentralInterface::UpdateStatusMessage() { Area(active_type_).UpdateStatusText(); }

void CCentralInterface::EnableViews() {
  if (host_ != nullptr) host_->EnableViews(true);
}

void CCentralInterface::DisableViews() {
  if (host_ != nullptr) host_->EnableViews(false);
}

bool CCentralInterface::ShowsDebugMessages() {
  // The setting is read on the first call and the answer kept; only the exact text "true" switches
  // the messages on.
  if (!show_debug_) {
    std::optional<std::string> value;
    if (settings_ != nullptr)
      value = settings_->GetProfileString(kMainWindowSection, "Show Debug Messages");
    show_debug_ = value && *value == "true";
  }
  return *show_debug_;
}

void CCentralInterface::DebugLog(const std::string& text) {
  if (ShowsDebugMessages()) Results().Frame().AddLogMessage(text);
}

void CCentralInterface::PreUpdateFilterHistory() {
  if (!started_) return;
  // Once started there is an entry at the current position, made by the SetActiveType call in
  // Start.
  if (history_position_ < 0 || history_position_ >= static_cast<int32_t>(history_.size())) {
    VAULDER_FATAL("CCentralInterface::PreUpdateFilterHistory");
  }
  std::unique_ptr<FilterStateData> state = host_->GetFilterStateData();
  if (state == nullptr) VAULDER_FATAL("CCentralInterface::PreUpdateFilterHistory");
  // The host supplies the state of its view, and the filter number is added here so that going
  // back can find the area again.
  state->filter_id = GetFilter();
  history_[static_cast<size_t>(history_position_)] = std::move(state);
}

void CCentralInterface::PostUpdateFilterHistory() {
  // Going back or forward moves within the existing entries, so no new one is added and the
  // forward ones are kept.
  if (navigating_) return;
  if (history_position_ >= static_cast<int32_t>(history_.size())) {
    VAULDER_FATAL("CCentralInterface::PostUpdateFilterHistory");
  }
  if (history_position_ == -1) {
    if (!history_.empty()) VAULDER_FATAL("CCentralInterface::PostUpdateFilterHistory");
    history_position_ = 0;
  } else {
    ++history_position_;
    // A new choice cuts off the forward entries. At position 1 of 4 entries, the position becomes
    // 2, entries 2 and 3 are dropped, and the push below makes the new entry 2. It is a
    // placeholder until PreUpdateFilterHistory fills it when it is left.
    history_.resize(static_cast<size_t>(history_position_));
  }
  history_.push_back(std::make_unique<FilterStateData>());
}

void CCentralInterface::FilterHistoryBack() {
  if (history_position_ < 1) return;
  navigating_ = true;
  const FilterStateData& entry = *history_[static_cast<size_t>(history_position_ - 1)];
  // SetFilter saves the view being left at history_position_, so the position moves only
  // afterwards; moved earlier, the save would overwrite the entry to be restored.
  SetFilter(entry.filter_id);
  host_->SetFilterStateData(*history_[static_cast<size_t>(history_position_ - 1)]);
  --history_position_;
  navigating_ = false;
}

void CCentralInterface::FilterHistoryForward() {
  // Position -1 needs its own test, since adding 1 gives 0, which would pass for a valid entry if
  // the history held one.
  if (history_position_ == -1 || history_position_ + 1 >= static_cast<int32_t>(history_.size())) {
    return;
  }
  navigating_ = true;
  SetFilter(history_[static_cast<size_t>(history_position_ + 1)]->filter_id);
  // The filter is switched first and the stored view state applied on top of it, as in
  // FilterHistoryBack.
  host_->SetFilterStateData(*history_[static_cast<size_t>(history_position_ + 1)]);
  ++history_position_;
  navigating_ = false;
}

std::vector<uint32_t> CCentralInterface::GetFilterHistory() const {
  std::vector<uint32_t> ids;
  // The entry at the current position is filled only when it is left, so its number may not yet
  // match GetFilter().
  for (const auto& entry : history_) ids.push_back(entry->filter_id);
  return ids;
}

COptions& CCentralInterface::GetCurrentUserOptions() {
  COptions* cached = frame_ != nullptr ? frame_->GetCachedUserOptions() : nullptr;
  // Refers to the frame's cached options when there are some, else to this object's own. The
  // choice is made anew at each call, so a reference kept for long can end up naming the set no
  // longer in use.
  return cached != nullptr ? *cached : own_user_options_;
}

const COptions* CCentralInterface::GetFilterOptions() { return &GetCurrentUserOptions(); }

namespace {

std::vector<std::string> FolderNames(const QStringList& path) {
  std::vector<std::string> out;
  for (const QString& name : path) out.push_back(name.toStdString());
  return out;
}

}  // namespace

void CCentralInterface::MoveFolderToFolder(const QStringList& destination,
                                           const QStringList& source) {
  if (started_) areas_.documents->MoveFolderToFolder(FolderNames(destination), FolderNames(source));
}

void CCentralInterface::DragFolderToDesktop(const QStringList& path) {
  if (started_) areas_.documents->DragFolderToDesktop(FolderNames(path));
}

void CCentralInterface::SendFrameCommand(uint16_t command_id) {
  platform::MessageTarget* target = frame_ != nullptr ? frame_->GetMessageTarget() : nullptr;
  // A missing target and a refused post end alike, in a log line; the caller gets no result.
  if (target == nullptr || !target->Post(kFrameCommandMessage, command_id, 0)) {
    vaulder::WriteLogLine(vaulder::StringPrintf(
        "CCentralInterface::SendFrameCommand: command %u not posted", command_id));
  }
}

COfficeOptions& CCentralInterface::GetCurrentOfficeOptions() {
  COfficeOptions* cached = frame_ != nullptr ? frame_->GetCachedOfficeOptions() : nullptr;
  return cached != nullptr ? *cached : own_office_options_;
}

std::string CCentralInterface::GetUserName() {
  return frame_ != nullptr ? frame_->GetUserName() : std::string();
}
std::string CCentralInterface::GetOfficeName() {
  return frame_ != nullptr ? frame_->GetOfficeName() : std::string();
}
std::string CCentralInterface::GetDataDirectory() {
  return frame_ != nullptr ? frame_->GetDataDirectory() : std::string();
}

void CCentralInterface::GetAllUserNames(std::vector<std::string>& names) {
  names.clear();
  if (frame_ == nullptr) return;
  const ConnectionState state = frame_->GetConnectionState();
  const bool ready = engine_->is_session_ready();
  // The frame's state and the engine's session have to agree. If the frame is online while the
  // engine still has an offline session, the list stays empty.
  if ((state == kOnline && ready && engine_->is_online_session()) ||
      (state == kOffline && ready && engine_->is_offline_session())) {
    static_cast<void>(engine_->get_usernames(names));
  }
}

bool CCentralInterface::AllowSuppression() const {
  // The getter is not const because it returns options that can be changed; the cast is for
  // reading only, here and in the const methods below.
  return const_cast<CCentralInterface*>(this)->GetCurrentOfficeOptions().AllowWarningSuppression;
}

bool CCentralInterface::DisplayLoginWarning() const {
  return const_cast<CCentralInterface*>(this)->GetCurrentOfficeOptions().DisplayLoginWarning;
}

std::optional<std::string> CCentralInterface::CustomWarningText(int kind) const {
  // The range is tested before the lookup. An unknown kind and an empty text both give no value,
  // so callers have a single case to handle.
  if (kind < 0 || kind >= COfficeOptions::kWarningKinds) return std::nullopt;
  const std::string& text =
      const_cast<CCentralInterface*>(this)->GetCurrentOfficeOptions().GetCustomText(kind);
  if (text.empty()) return std::nullopt;
  return text;
}

namespace {

// Finds the option behind a warning kind. Kinds without one, such as 6 or 12, give null:
// GetShowWarning then answers true and SetShowWarning does nothing, so such a warning cannot be
// switched off.
bool* ShowFlag(COptions& options, int kind) {
  switch (kind) {
    case 0:
      return &options.ShowEditWarning;
    case 1:
      return &options.ShowViewWarning;
    case 2:
      return &options.ShowImportWarning;
    case 3:
      return &options.ShowExportWarning;
    case 4:
      return &options.ShowWorkWarning;
    case 5:
      return &options.ShowSecureDeleteWarning;
    case 11:
      return &options.ShowKeyTrustWarning;
    case 13:
      return &options.ShowEmailWarning;
    default:
      return nullptr;
  }
}

}  // namespace

bool CCentralInterface::GetShowWarning(int kind) const {
  const bool* flag = ShowFlag(const_cast<CCentralInterface*>(this)->GetCurrentUserOptions(), kind);
  return flag == nullptr || *flag;
}

void CCentralInterface::SetShowWarning(int kind, bool show) {
  COptions& options = GetCurrentUserOptions();
  bool* flag = ShowFlag(options, kind);
  // An unchanged value returns before Changed is set, so it causes no needless update.
  if (flag == nullptr || *flag == show) return;
  *flag = show;
  // The changed options reach the server with the next pump.
  options.Changed = true;
}

void CCentralInterface::RemoveInUseTempFiles(std::vector<std::string>& files) {
  areas_.documents->RemoveInUseTempFiles(files);
}

bool CCentralInterface::AskToCloseFile(const std::string& path, const std::string& reason) {
  return areas_.documents->CanOpenFile(path, true, reason);
}

int CCentralInterface::ConfirmSecureDelete(const std::string& title, const std::string& question,
                                           const std::vector<std::string>& paths) {
  return frame_->ConfirmSecureDelete(title, question, paths);
}

void CCentralInterface::ShowMessage(const std::string& text) {
  if (frame_ != nullptr) frame_->ShowMessage(text);
}

}  // namespace vaulder_app
