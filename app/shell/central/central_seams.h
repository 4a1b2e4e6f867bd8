// What the central interface reaches beyond itself: the main frame, the host views and the
// areas (documents, messages with chat, backup jobs, users). The frame, the views and each
// area implement their side; the program builds the five areas in one place (ProgramFrame).
#ifndef APP_SHELL_CENTRAL_CENTRAL_SEAMS_H
#define APP_SHELL_CENTRAL_CENTRAL_SEAMS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/central/central_result_seams.h"
#include "platform/encrypting_file_system.h"

class COfficeOptions;
class COptions;

namespace platform {
class MessageTarget;
}

namespace vaulder_app {

struct Action;
class SecureDeleteQueue;

// A menu command for the frame's window, posted to its message target: wparam the command id,
// lparam 0 (the window message of a menu command).
constexpr uint32_t kFrameCommandMessage = 0x0111;

// The frame's connection states.
enum ConnectionState : int32_t {
  kDisconnected = 0,
  kOnline = 1,
  kOffline = 2,
  kConnecting = 3,
};

// The engine's record of the login completion (or the offline start) that starts a session.
struct SessionInfo {
  virtual ~SessionInfo() = default;
};

class CentralFrame {
 public:
  virtual ~CentralFrame() = default;
  virtual ConnectionState GetConnectionState() = 0;
  // The login-time checks are over (until then a failed request ends the session).
  virtual bool IsLoginWorkDone() = 0;
  // The frame's window: the pump message and the engine events go there; may be none.
  virtual platform::MessageTarget* GetMessageTarget() = 0;
  virtual void BeginTransaction() = 0;
  virtual void EndTransaction() = 0;
  virtual void SetStatusMessage(const std::string& text, const std::vector<std::string>& lines) = 0;
  virtual bool PrepareDisconnect(bool close_after) = 0;
  virtual void Disconnect(bool close_after) = 0;
  virtual void DoUserManager(Action& action) = 0;
  // The values the frame holds for the session.
  virtual std::string GetUserName() = 0;
  virtual std::string GetOfficeName() = 0;
  virtual std::string GetDataDirectory() = 0;
  // The frame's cached copies of the options; none when it holds none.
  virtual COptions* GetCachedUserOptions() = 0;
  virtual COfficeOptions* GetCachedOfficeOptions() = 0;
  // Message boxes: OK only without icon; Yes/No with the warning icon (true for Yes).
  virtual void ShowMessage(const std::string& text) = 0;
  virtual bool AskYesNo(const std::string& text) = 0;
  // The secure delete confirmation list: 0 confirmed, anything else cancelled.
  virtual int ConfirmSecureDelete(const std::string& title, const std::string& question,
                                  const std::vector<std::string>& paths) = 0;
  // Makes a working-folder shortcut; false when it could not be written.
  virtual bool CreateShortcut(const std::string& shortcut, const std::string& target,
                              const std::string& description) = 0;
  // The user's documents and desktop folders; empty when unknown.
  virtual std::string GetDocumentsFolder() = 0;
  virtual std::string GetDesktopFolder() = 0;
  // Whether the folder's file system encrypts it. Linux offers no way to switch encryption on
  // for a folder, so the frame only finds out (fscrypt, a dm-crypt device, eCryptfs).
  virtual platform::FolderEncryption UseEncryptedFileSystem(const std::string& folder) = 0;
  // The session's secure-delete manager, made and started (resuming left-over files).
  virtual std::unique_ptr<SecureDeleteQueue> MakeSecureDeleteManager(const std::string& wipe_folder,
                                                                     int32_t method,
                                                                     int32_t passes) = 0;
  // Asks the manager to finish and waits for it (the flush dialog), before it is deleted.
  virtual void FinishSecureDelete(SecureDeleteQueue& manager) = 0;
};

// What a list host remembers of a filter's view (scroll position, selection) so that Back
// and Forward can restore it.
struct FilterStateData {
  virtual ~FilterStateData() = default;
  uint32_t filter_id = 0;
};

class CentralHostView {
 public:
  virtual ~CentralHostView() = default;
  virtual void StartSession() = 0;
  virtual void StopSession() = 0;
  virtual void SetActiveType(int32_t type) = 0;
  virtual std::unique_ptr<FilterStateData> GetFilterStateData() = 0;
  virtual void SetFilterStateData(const FilterStateData& state) = 0;
  // The filter tree and the list host's type views (with their search controls), as a whole;
  // the log pane stays as it is.
  virtual void EnableViews(bool enable) = 0;
};

// One area of the user interface as the central interface drives it.
class CentralArea {
 public:
  virtual ~CentralArea() = default;
  virtual bool Start(SessionInfo& session) = 0;
  virtual void Stop() = 0;
  virtual void SetFilter(uint32_t filter_id, bool refresh) = 0;
  virtual void UpdateStatusText() = 0;
  virtual bool IsCommandEnabled(int32_t command) = 0;
};

// The document area's jobs and services the central interface calls.
class DocumentArea : public CentralArea {
 public:
  // Merges an action 8's changes into the objects' private data (the action's merged list).
  virtual bool ApplyPrivateDataChanges(Action& action) = 0;
  virtual void RemoveInUseTempFiles(std::vector<std::string>& files) = 0;
  // Asks the user to close the file; true when closed and to be tried again.
  virtual bool CanOpenFile(const std::string& path, bool exclusive, const std::string& reason) = 0;
  // Moves the documents of the folder at `source` (and below) to `destination` (folder names,
  // top-level first), which rebuilds the folders.
  virtual void MoveFolderToFolder(const std::vector<std::string>& destination,
                                  const std::vector<std::string>& source) = 0;
  // The folder at `path` was dragged out of this program's windows with the button held: the
  // desktop's drag carries it on to another running instance, which may take it as an export
  // of the folder. Returns once that drag has ended.
  virtual void DragFolderToDesktop(const std::vector<std::string>& path) = 0;
  // The jobs of action types 35 to 54, each with the action that carries its fields.
  virtual void RunJob(int32_t type, Action& action) = 0;
};

// The message area's (with chat) jobs of types 55 to 64 and its private data merge.
class MessageArea : public CentralArea {
 public:
  virtual bool ApplyPrivateDataChanges(Action& action) = 0;
  virtual void RunJob(int32_t type, Action& action) = 0;
  // The post-login work: the unsent compose windows of the last session reopen; false ends
  // the session.
  virtual bool RestoreComposeMessages() = 0;
  // Locks or unlocks the area's own windows with the frame.
  virtual void DoLockout(bool locked) = 0;
};

// The chat area: its windows lock with the frame.
class ChatArea : public CentralArea {
 public:
  virtual void DoLockout(bool locked) = 0;
};

// What the program assembles for the central interface: the five areas, and where each part's
// results and notifications go (each area registers its own part as it is made, the frame its
// own before the central interface is made).
struct CentralAreas {
  std::unique_ptr<CentralArea> backup;
  std::unique_ptr<CentralArea> users;
  std::unique_ptr<DocumentArea> documents;
  std::unique_ptr<MessageArea> messages;
  std::unique_ptr<ChatArea> chat;
  ResultRegistry results;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_CENTRAL_CENTRAL_SEAMS_H
