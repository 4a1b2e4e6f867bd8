/*
 * Opens the document dialogs modally over the main frame and answers what they ask while they are
 * open. The Run methods hand the caller's request to a dialog, execute it and return its result
 * code; versions, sharing and move write results back into the request only on kPageOk. The
 * versions and properties pages get this object as their host and call back into the later
 * methods, which forward to the document interface, the frame or the operations object. The
 * central interface is fetched from the frame for each use and checked for null first.
 */
#include "app/shell/documents/shell_doc_pages.h"

#include <QString>
#include <memory>

#include "app/core/engine_port.h"
#include "app/documents/create/create_wiz_folder_tree.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_responses.h"
#include "app/documents/edits/move_documents_dialog.h"
#include "app/documents/export/doc_archive.h"
#include "app/documents/export/doc_export.h"
#include "app/documents/properties/properties_audit.h"
#include "app/documents/properties/properties_basic_info.h"
#include "app/documents/properties/properties_notes.h"
#include "app/documents/properties/properties_sharing.h"
#include "app/documents/properties/properties_tasks.h"
#include "app/documents/properties/properties_versions.h"
#include "app/documents/workflows/doc_compare.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/doc_state.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/documents/shell_doc_operations.h"
#include "app/shell/documents/shell_property_pages.h"
#include "app/shell/main_frame.h"
#include "app/shell/users/shell_users_central.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/user_info.h"
#include "gui_components/utilities/launching.h"

namespace vaulder_app {

std::vector<std::string> SplitFolderPath(const std::string& path) {
  std::vector<std::string> names;
  // Without this return the push after the loop would turn an empty path into a list holding one
  // empty name.
  if (path.empty()) return names;
  size_t start = 0;
  for (size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', start)) {
    names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  // The last name has no separator behind it. If the path ends in a backslash, start equals the
  // path's length, which substr accepts and answers with an empty string.
  names.push_back(path.substr(start));
  return names;
}

// The dialog leaves its results in page_params, so they are read from there after exec. With a
// result other than kPageOk, params keeps what the caller put in.
int ShellDocPages::RunVersionsPage(VersionsPageParams& params) {
  VersionsDialogParams page_params;
  page_params.host = this;
  page_params.info = params.info;
  page_params.read_only = params.read_only;
  page_params.parent = &frame_;
  CDocVersionsDlg page(page_params);
  const int result = page.exec();
  if (result == kPageOk) {
    params.changed_versions = page_params.changed_versions;
    // A rollback the user may not make is never handed back.
    params.roll_back_to = params.may_roll_back ? page_params.rollback_version : 0;
  }
  return result;
}

// The users and services objects live on the stack and are declared before the page that uses
// them, so they are destroyed after it.
int ShellDocPages::RunSharingPage(SharingPageParams& params) {
  CCentralInterface* central = frame_.Central();
  if (central == nullptr) return kPageKilled;
  ShellUsersCentral users(*central, frame_.Engine(),
                          [central](const std::string& line) { central->DebugLog(line); });
  ShellSharingServices services(
      users, docs_.GetOfficeName(),
      [this](const std::vector<std::string>& path, vaulder_object_share_list& list) {
        // The two sides order their arguments differently: the service passes the path first, the
        // document interface takes the list first.
        return docs_.GetFolderShareList(list, path);
      });
  SharingDialogParams page_params;
  page_params.services = &services;
  page_params.users = params.users;
  page_params.groups = params.share_groups;
  page_params.read_only = params.read_only;
  page_params.share_list = params.share_list;
  page_params.parent = &frame_;
  page_params.folder = SplitFolderPath(params.folder_path);
  CDocSecurityDlg page(page_params);
  const int result = page.exec();
  // The signatures are optional even on kPageOk; when the page delivers none, the caller's
  // key_signatures stay as they were.
  if (result == kPageOk && page_params.signatures != nullptr) {
    params.key_signatures = std::move(*page_params.signatures);
  }
  return result;
}

// One parameter set serves three pages and params.mode picks which one runs. Nothing is copied
// back into params here.
int ShellDocPages::RunPropertiesPage(PropertiesPageParams& params) {
  DocDialogParams page_params;
  page_params.host = this;
  page_params.info = params.info;
  page_params.access = params.access_level;
  page_params.read_only = params.read_only;
  page_params.new_name = params.start_text;
  // The page's own copy of the filter tree's folders: the tree may change while it is open.
  page_params.folders = [folders = params.folders](vaulder_gui::TreeCtrlModel& items) {
    return std::unique_ptr<vaulder_gui::CFolderTree>(
        std::make_unique<CreateWizFolderTree>(items, folders));
  };
  page_params.parent = &frame_;
  switch (params.mode) {
    case PropertiesPageParams::kBasicInformation: {
      CDocBasicInfoDlg page(page_params);
      return page.exec();
    }
    case PropertiesPageParams::kTasks: {
      CDocTasksDlg page(page_params);
      return page.exec();
    }
    case PropertiesPageParams::kNotes: {
      CDocNotesDlg page(page_params);
      return page.exec();
    }
    // An unknown mode shows no dialog. It is logged, and the caller gets the same code as for a
    // cancelled page.
    default:
      vaulder::WriteLogLine("ShellDocPages: no properties page " + std::to_string(params.mode));
      return kPageCancel;
  }
}

// This page gets a ShellAuditHost over the users area instead of this object as its host.
int ShellDocPages::RunAuditPage(AuditPageParams& params) {
  CCentralInterface* central = frame_.Central();
  if (central == nullptr) return kPageKilled;
  ShellUsersCentral users(*central, frame_.Engine(),
                          [central](const std::string& line) { central->DebugLog(line); });
  ShellAuditHost host(users);
  AuditDialogParams page_params;
  page_params.info = params.info;
  page_params.host = &host;
  page_params.users = params.users;
  page_params.parent = &frame_;
  CObjectAuditDlg page(page_params);
  return page.exec();
}

// params.path is both input and output: the dialog receives it, and only kPageOk replaces it.
int ShellDocPages::RunMoveDialog(MoveDialogParams& params) {
  MoveDocumentsDialog dialog(params.folders, params.path, params.folder_move, &frame_);
  const int result = dialog.RunModal();
  if (result == kPageOk) params.path = dialog.Path();
  return result;
}

std::string ShellDocPages::GetCurrentUserName() { return docs_.GetCurrentUserName(); }

std::string ShellDocPages::GetUserFullName(const std::string& user) {
  std::string name;
  // A failed lookup drops whatever the engine may have put into name, so the page sees an empty
  // string.
  if (!frame_.Engine().get_user_full_name(user, name)) return {};
  return name;
}

std::vector<std::string> ShellDocPages::GetStatusTexts() { return docs_.GetStatusTexts(); }

bool ShellDocPages::HasWorkEntry(uint64_t id) {
  // The order matters: the state object is asked for only once it is known to exist. Without one,
  // no document counts as having a work entry.
  return docs_.HasStateObject() && docs_.GetStateObject().WorkEntries().count(id) != 0;
}

bool ShellDocPages::IsBeingEdited(uint64_t id) { return docs_.IsBeingEdited(id); }

const COfficeOptions& ShellDocPages::GetOfficeOptions() { return frame_.GetOfficeOptions(); }

const COptions& ShellDocPages::GetUserOptions() { return frame_.GetUserOptions(); }

void ShellDocPages::ShowViewWarning(QWidget* parent) {
  // Skipped when the user switched the warning off and the office allows it.
  CCentralInterface* central = frame_.Central();
  if (central == nullptr) return;
  ShellUsersCentral users(*central, frame_.Engine(),
                          [central](const std::string& line) { central->DebugLog(line); });
  users.ShowWarningDialog(1, parent);
}

// An empty result means there is no central interface, so callers must check for it before using
// the name as a path.
std::string ShellDocPages::CreateTempFileName(const std::string& name) {
  CCentralInterface* central = frame_.Central();
  return central != nullptr ? central->Folders().CreateTempFileName(name, {}, "") : std::string();
}

PropertyPageHost::WriteResult ShellDocPages::WriteVersionToDisk(uint64_t id, uint32_t version_id,
                                                                const std::string& path,
                                                                QWidget* parent) {
  // The copy lands in the session's temporary folder, which is wiped at its end.
  const VersionWriteResult result =
      ops_.Working().WriteVersionToDisk(parent, id, version_id, path, false, true, false);
  // Success is tested first; the cancelled flag only tells the two unsuccessful outcomes apart.
  if (result.success) return WriteResult::kWritten;
  return result.cancelled ? WriteResult::kCancelled : WriteResult::kFailed;
}

void ShellDocPages::LaunchNativeApp(const std::string& file, bool open_with, QWidget* parent,
                                    std::function<void(const QString& why)> failed) {
  // The parent is dereferenced in the call below, so a null one has to stop here.
  if (parent == nullptr) VAULDER_FATAL("ShellDocPages::LaunchNativeApp");
  vaulder_gui::LaunchNativeApp(QString::fromStdString(file), parent, open_with, QString(), *parent,
                               std::move(failed));
}

void ShellDocPages::ExportDocument(uint64_t id, uint32_t version_id, QWidget* parent) {
  // The host method returns nothing, so the export's result is dropped on purpose and the page
  // does not learn it.
  static_cast<void>(ops_.Export().ExportDocument(id, version_id, parent, true, nullptr));
}

void ShellDocPages::ArchiveDocuments(const std::vector<std::pair<uint64_t, uint32_t>>& versions,
                                     QWidget* parent) {
  // A named version takes exactly one document: each version is archived on its own.
  for (const auto& [id, version_id] : versions) {
    // For the pairs (5, 2) and (7, 1) this makes two calls, {5} with version 2, then {7} with
    // version 1. Results are dropped, so an unsuccessful call does not keep the later ones from
    // running.
    static_cast<void>(ops_.Archive().ArchiveDocuments({id}, version_id, parent, true));
  }
}

void ShellDocPages::ShowDifferences(const std::string& older, const std::string& newer,
                                    const std::string& result, QWidget*) {
  ops_.Compare().ShowDifferences(older, newer, result);
}

// Returns 1 when the file can be opened, -1 when the check was cancelled and 0 otherwise. Since -1
// also converts to true, compare the value rather than testing it as a bool.
int ShellDocPages::CanOpenFile(const std::string& file, const std::string& text, QWidget*) {
  bool cancelled = false;
  if (ops_.Responses().CanOpenFile(DocumentFileAccess::kExclusive, file, &text, &cancelled)) {
    return 1;
  }
  return cancelled ? -1 : 0;
}

void ShellDocPages::SecureDeleteFiles(const std::vector<std::string>& files) {
  // The session folders do the deleting; without a central interface the call does nothing.
  if (CCentralInterface* central = frame_.Central()) {
    static_cast<void>(central->Folders().SecureDeleteFiles(files, false));
  }
}

}  // namespace vaulder_app
