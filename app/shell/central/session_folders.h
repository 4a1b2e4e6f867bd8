// The session's folders: the user root below the data directory ("<user> - <office>/") with
// its "temp/", "work/", "copy/" and "wipe/" folders, unique names in them, the tests whether
// another program still holds a file, and the deletion of plaintext files, which always goes
// through the secure-delete manager.
//
// Every folder path ends with '/'. Below the data directory each folder is made one element
// at a time (mode 0700) relative to its parent's descriptor, and an element that is a
// symbolic link, or that the path conventions refuse (empty, ".", "..", holding '/', NUL or a
// control character), is never entered: a link planted in the tree cannot send a folder, a
// temporary file or a deletion elsewhere. The walks that delete or remove never follow a
// link either; they remove the link itself.
//
// A folder that cannot be made ends the program after a message (the client cannot work
// without its plaintext folders); a path too long for the file system gets the text that
// points at the database path. GUI thread.
#ifndef APP_SHELL_CENTRAL_SESSION_FOLDERS_H
#define APP_SHELL_CENTRAL_SESSION_FOLDERS_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class SecureWipePRNG;

namespace vaulder_app {

class SecureDeleteQueue;

// What the folders need of the central interface, the frame and the document area.
class SessionFolderHost {
 public:
  virtual ~SessionFolderHost() = default;
  virtual std::string GetDataDirectory() = 0;
  virtual std::string GetUserName() = 0;
  virtual std::string GetOfficeName() = 0;
  // The session's secure-delete manager; none outside a session.
  virtual SecureDeleteQueue* GetSecureDeleteQueue() = 0;
  virtual SecureWipePRNG& GetWipeGenerator() = 0;
  // Drops the files of uploads still running (they are open on purpose).
  virtual void RemoveInUseTempFiles(std::vector<std::string>& files) = 0;
  // Asks the user to close the program holding `path`; true when the user closed it and
  // wants the operation tried again.
  virtual bool AskToCloseFile(const std::string& path, const std::string& reason) = 0;
  // The confirmation list: 0 confirmed, 1 (or anything else) cancelled.
  virtual int ConfirmSecureDelete(const std::string& title, const std::string& question,
                                  const std::vector<std::string>& paths) = 0;
  // A plain message box with OK only.
  virtual void ShowMessage(const std::string& text) = 0;
};

// How a file's use by other programs is seen: through a lease, else through the open files of
// the user's processes. Tests replace the lease to reach the second way.
class OpenFileProbe {
 public:
  virtual ~OpenFileProbe() = default;
  // fcntl(F_SETLEASE) with F_WRLCK or F_RDLCK: 0, else the errno (EAGAIN: held elsewhere).
  virtual int TakeLease(int fd, int lease_type);
  // The /proc folder to search for holders.
  virtual std::string ProcFolder() { return "/proc"; }
};

class SessionFolders {
 public:
  SessionFolders(SessionFolderHost& host, OpenFileProbe& probe);

  std::string GetUserRootFolder(bool create);
  std::string GetTempFolder(bool create);
  std::string GetWorkingFolder(bool create);
  std::string GetCopyFolder(bool create);
  std::string GetSecureDeleteTempFolder();
  std::string MakeUniqueTempSubdir();
  std::string MakeUniqueCopySubdir();

  // A path in the temporary folder (below the given subfolders, which are created) naming no
  // existing entry; the file itself is not created. Names come from other members too: a
  // subfolder or a name the conventions refuse gives an empty result, logged.
  std::string CreateTempFileName(const std::string& name,
                                 const std::vector<std::string>& subfolders,
                                 const std::string& prefix);

  // Whether the file can be opened now without another program holding it: no other holder
  // at all; or no other writer, for reading or for writing. None of them shows anything.
  bool CanOpenFileExclusive(const std::string& path);
  bool CanOpenFileRead(const std::string& path);
  bool CanOpenFileWrite(const std::string& path);

  // Removes every empty folder below `folder` (empty: the user root), the folder itself when
  // nothing is left; links met on the way are removed as links. True when it was removed.
  bool RemoveEmptyFolders(const std::string& folder = std::string());
  // Whether every temporary and work file could be deleted now (the disconnect check).
  bool AllTempAndWorkFilesDeletable();
  bool AllTempFilesDeletable(const std::string& folder);
  void DeleteTempFolderContents();
  // Securely deletes every file below `folder`, removes links as links, then the folders.
  void DeleteAllTempFiles(const std::string& folder);

  bool SecureDeleteFile(const std::string& path, bool ask);
  bool SecureDeleteFiles(const std::vector<std::string>& paths, bool ask);

  // The draw behind the unique subfolder names; tests replace it to force collisions.
  void SetDrawForTesting(uint32_t (*draw)()) { draw_ = draw; }

  // The two texts of a folder that cannot be made.
  struct FolderTexts;

 private:
  std::string GetSubfolder(const char* name, bool create, const FolderTexts& texts,
                           const char* function);
  // Makes every element of `relative` below `base` (an existing folder); errno on failure.
  bool MakeFoldersBelow(const std::string& base, const std::string& relative);
  [[noreturn]] void FailFolder(int error, const FolderTexts& texts, const char* function,
                               const char* fatal_text = nullptr);
  std::string MakeUniqueSubdir(const std::string& parent, const char* prefix,
                               const char* failure_text, const char* function);
  void CheckBelowDataDirectory(const std::string& folder, const char* function);
  void CollectFiles(const std::string& folder, std::vector<std::string>& files);
  bool OpenFileTest(const std::string& path, bool exclusive, bool for_write, const char* function);

  SessionFolderHost& host_;
  OpenFileProbe& probe_;
  uint32_t (*draw_)();
};

// Whether another process of this user (or this process) has the file open; with
// `writers_only` only descriptors open for writing count.
bool IsHeldByAProcess(const std::string& proc_folder, dev_t device, ino_t inode, bool writers_only);

// Whether `name` is one path element the conventions accept.
bool IsAcceptedPathElement(const std::string& name);

}  // namespace vaulder_app

#endif  // APP_SHELL_CENTRAL_SESSION_FOLDERS_H
