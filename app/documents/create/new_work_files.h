// Detection of new work files: files in the working folder that no document stands for (an
// application saved a copy under another name, the user copied files in, or made a read-only
// viewing copy writable and changed it). The command lists them (reporting when there are
// none); before a disconnect the same search runs quietly and may delete them or hold the
// disconnect. The files the user keeps are imported through the create wizard (detected-files
// mode); a file lying directly in the working folder is first moved into the user's own folder.
//
// Linux file names are case-sensitive: a known work file is matched byte for byte, so a file
// differing from it only in case is a new file. Only regular files count (a link, pipe or device
// in the working folder cannot be imported). GUI thread only.
#ifndef APP_DOCUMENTS_CREATE_NEW_WORK_FILES_H
#define APP_DOCUMENTS_CREATE_NEW_WORK_FILES_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;
struct CreateWizParams;

namespace vaulder_app {

class CDocInterface;
class CreateWizServices;
class DocumentActions;
class DocumentsCentral;
class SessionPort;
class UsersKeysPort;
class WorkingFiles;
struct CreateWizDlgParams;

// One candidate as the list shows it.
struct DetectedFile {
  std::string path;
  std::string name;
  std::string folder;  // the document folder text, names joined by '/'
  bool root = false;   // directly in the working folder
};

// What CDetectNewFilesDialog ends with.
enum DetectNewFilesAnswer : int {
  kDetectImport = 1,
  kDetectCancel = 2,
  kDetectIgnore = 1181,
};

// What only the shell can show or start. Unset members: no dialog (Cancel), every file
// openable, no warning, the real create wizard, no import (fails).
struct NewWorkFilesHost {
  // The list of candidates; Import gives the checked rows' positions in row order.
  std::function<int(const std::vector<DetectedFile>& files, bool ignore_allowed,
                    std::vector<size_t>& checked)>
      run_dialog;
  // The file can be opened exclusively: 1 yes, 0 no (the user answered No, or it is gone), -1
  // the user cancelled.
  std::function<int(const std::string& path)> can_open;
  // The import warning (kind 2).
  std::function<void()> show_import_warning;
  std::function<int(CreateWizDlgParams&)> run_wizard;
  // Starts the import of the files in `group` with the wizard's choices; false when it did not.
  std::function<bool(int32_t group, const std::vector<std::string>& files,
                     const CreateWizParams& choices)>
      import_file_list;
  std::function<std::vector<std::vector<std::string>>()> folder_nodes;
  CreateWizServices* services = nullptr;
  QWidget* owner = nullptr;
};

class NewWorkFiles {
 public:
  // None is owned; all outlive this object.
  NewWorkFiles(CDocInterface& docs, DocumentsCentral& central, DocumentActions& actions,
               WorkingFiles& working, SessionPort& session, UsersKeysPort& users)
      : docs_(docs),
        central_(central),
        actions_(actions),
        working_(working),
        session_(session),
        users_(users) {}

  void SetHost(NewWorkFilesHost host) { host_ = std::move(host); }

  // The command (`report`) or the check before a disconnect; true when a disconnect must wait
  // (the user cancelled, or an import has just started).
  bool DetectNewWorkFiles(bool report);

  // The working folder's regular files, hidden ones included, at any depth (links are not
  // followed), in the order of their paths.
  static std::vector<std::string> WorkFolderFiles(const std::string& working_folder);

 private:
  bool ReadySession(bool allow_offline);
  void Message(const std::string& text, bool information);

  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentActions& actions_;
  WorkingFiles& working_;
  SessionPort& session_;
  UsersKeysPort& users_;
  NewWorkFilesHost host_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_CREATE_NEW_WORK_FILES_H
