// The creators of DocCreate that start from the user or another area: a new document and a new
// folder through the create wizard, a chat log and a message archive.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/email_notification_params.h"
#include "app/core/engine_port.h"
#include "app/documents/create/create_wiz_dlg.h"
#include "app/documents/create/doc_create.h"
#include "app/documents/create/doc_create_names.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_seams.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/chat_state.h"
#include "app/records/create_wiz_params.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/file_iterator.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

// These texts start the log lines below and tell QueueCreate which creator is calling.
constexpr char kCreateDocWizard[] = "CDocInterface::CreateDocWizard";
constexpr char kNewFolder[] = "CDocInterface::OnNewFolder";
constexpr char kChatLog[] = "CDocInterface::CreateChatLogDoc";
constexpr char kArchive[] = "CDocInterface::CreateMessageArchive";
// More tries than any folder holds names: an engine that finds every name ends the search.
constexpr int kMostNameTries = 100000;

// lstat looks at a symbolic link itself, so a link whose target is gone still counts as a taken
// name. That agrees with the O_NOFOLLOW opens below, which would refuse such a link.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// write may take fewer bytes than it was offered, so the loop continues from the count already
// written. A size of 0 succeeds without a call.
bool WriteAll(int fd, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t written = ::write(fd, bytes + done, size - done);
    // A signal that interrupts the call before anything was written is not an error; the same
    // bytes are offered again.
    if (written < 0 && errno == EINTR) continue;
    // A result of 0 counts as a failure too, otherwise the loop could repeat without progress.
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += separator;
    joined += part;
  }
  return joined;
}

}  // namespace

// Builds the notification for the documents about to be created: recipients from the share list,
// names from the iterator or, without one, from the typed name. The result is true only when this
// call added a document name, and the callers open the email wizard only then.
bool CreateWizParamsToEmailNotificationParams(const CreateWizParams& choices,
                                              const VaulderFileIterator* iterator,
                                              const vaulder_user_info& users,
                                              const std::string& own_name,
                                              EMAIL_NOTIFICATION_PARAMS& out) {
  const vaulder_object_share_list& list = choices.share_list;
  // With fewer than two shares the call ends before `out` is touched.
  if (list.get_share_count() < 2) return false;
  out.kind = EMAIL_NOTIFICATION_PARAMS::kDocuments;
  out.automatic = true;
  // get_next_share moves the position on as it reads, and -1 marks the end, so the loop header has
  // no step of its own.
  for (int32_t position = list.get_first_share_position(); position != -1;) {
    std::string name;
    uint32_t permissions = 0;
    list.get_next_share(&position, &name, &permissions);
    // The user who creates the document gets no mail about it.
    if (name == own_name) continue;
    // A share whose name is not in the user list stays a recipient, with empty full name and
    // address.
    const vaulder_user* user = users.lookup(name, false);
    out.AddRecipient(name, user != nullptr ? user->get_full_name() : std::string(),
                     user != nullptr ? user->get_email() : std::string(), true);
  }
  // `out` may arrive with names in it; comparing with this count keeps them from making the result
  // true.
  const size_t before = out.names.size();
  if (iterator != nullptr) {
    // The names the documents will have: a name the user typed replaces the file's own, as
    // the import's step names the document.
    for (int32_t index = 0; index < iterator->GetFileCount(); ++index) {
      std::vector<std::string> folders;
      std::string name;
      iterator->GetFileVaulderPath(index, folders, name);
      out.names.push_back(choices.name.empty() ? name : choices.name);
      out.folders.push_back(Joined(folders, "\\"));
    }
  } else if (!choices.name.empty()) {
    // Folders are required once there is a name: a document without a place is treated as a fatal
    // error, not as a refused notification.
    if (choices.folder_path.empty()) {
      VAULDER_FATAL("CDocInterface::CreateWizParamsToEmailNotificationParams");
    }
    out.names.push_back(choices.name);
    // The folders are joined with backslashes for the mail: {"Projects", "2026"} becomes
    // "Projects\2026".
    out.folders.push_back(Joined(choices.folder_path, "\\"));
  }
  return out.names.size() > before;
}

// The connection state and the engine's session must agree, online with online or offline with
// offline. The wizard methods ask again after their dialogs, because the session can end or change
// while the user is still choosing.
bool DocCreate::SessionUsable() {
  const DocConnectionState state = central_.GetConnectionState();
  return !central_.IsClosing() && engine_.is_session_ready() &&
         ((state == kDocOnline && engine_.is_online_session()) ||
          (state == kDocOffline && engine_.is_offline_session()));
}

void DocCreate::Inform(const std::string& text) {
  vaulder_gui::MessageBoxes().Show(host_.owner, QStringLiteral("Vaulder"),
                                   QString::fromStdString(text), QMessageBox::Warning,
                                   QMessageBox::Ok);
}

// Finds a name in two passes, first against the stored documents and then against files in the
// working folder. On success `name` and `path` belong together and no file stood at `path` when it
// was tested. If "X.rtf" is stored and a file "X(1).rtf" is left over, the first pass ends at
// "X(1).rtf" and the second at "X(1)(1).rtf".
bool DocCreate::UniqueWorkingName(const char* where, const std::string& first,
                                  const std::vector<std::string>& folders, std::string& name,
                                  std::string& path) {
  name = first;
  // The plain name is tested at n = 1, so the number in the tested name is one behind n. At n =
  // 100000 the name with (99999) has been tested, and the search gives up after 100000 lookups.
  for (int n = 1;; ++n) {
    std::vector<std::string> key;
    VaulderDocument::BuildUniqueID(name, folders, key);
    vaulder_object_unique_id id;
    uint64_t found = 0;
    // An engine that cannot answer ends the search: treating the failure as "free" could give two
    // documents the same unique id.
    if (!engine_.make_object_unique_id(key, id) ||
        !engine_.fetch_matching_object_unique_id(id, found)) {
      vaulder::WriteLogLine(std::string(where) + " - unable to test the document name");
      return false;
    }
    // A found id of 0 means no stored document has this name in these folders.
    if (found == 0) break;
    if (n == kMostNameTries) {
      vaulder::WriteLogLine(std::string(where) + " - no free document name");
      return false;
    }
    // The number is put into `first`, not into the last try, so the tries run "(1)", "(2)" instead
    // of piling up.
    name = NumberedName(first, n);
  }
  // A file left in the working folder counts too; its numbers go after the stored ones.
  const std::string base = name;
  // Numbering starts again from the name the first pass settled on. The path is made anew for each
  // try because it depends on the name.
  for (int n = 1;; ++n) {
    if (!working_.CreateWorkingFileName(host_.owner, path, name, folders)) {
      vaulder::WriteLogLine(std::string(where) + " - unable to create working file name");
      return false;
    }
    if (!Exists(path)) return true;
    if (n == kMostNameTries) {
      vaulder::WriteLogLine(std::string(where) + " - no free working file name");
      return false;
    }
    name = NumberedName(base, n);
  }
}

// The log is written to a new working file, and that open file is then queued as a document.
// Failures are logged without a message box, unlike those of the message archive.
bool DocCreate::CreateChatLogDoc(const ChatStateInfo& info) {
  const std::string user = central_.GetUserName();
  const std::vector<std::string> folders = {"Users", user + "'s documents", "My Chat Logs"};
  std::string name;
  std::string path;
  if (!UniqueWorkingName(
          kChatLog,
          ChatLogDocumentName(info.Participants, vaulder_gui::DateTimeString(info.EndTime)),
          folders, name, path)) {
    return false;
  }
  // The mode gives access to the file's owner alone, as it holds the conversation in clear text.
  // Read access is requested along with write because the same descriptor is handed on for the
  // upload.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    vaulder::WriteLogLine(std::string(kChatLog) + " - unable to create file");
    return false;
  }
  // The log with its terminating zero byte, as the reader of the document expects.
  if (!WriteAll(fd, info.Log.c_str(), info.Log.size() + 1) || ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    // A partly written file already holds chat text, so it goes through the secure delete rather
    // than a plain unlink.
    central_.SecureDeleteFiles({path});
    vaulder::WriteLogLine(std::string(kChatLog) + " - unable to write the chat log file");
    return false;
  }
  NewDocument document;
  document.name = name;
  document.folders = folders;
  // The description takes the participants' names as they are; only the document name needs the
  // mended form.
  document.description = "Chat Log\r\nCreator: " + info.Creator +
                         "\r\nParticipants: " + Joined(info.Participants, ", ") +
                         "\r\nStart Time: " + vaulder_gui::DateTimeString(info.StartTime) +
                         "\r\nEnd Time: " + vaulder_gui::DateTimeString(info.EndTime);
  // The size includes the zero byte written above: a log of 13 characters gives 14.
  document.size = static_cast<int64_t>(info.Log.size() + 1);
  document.progress_text = "Creating chat log...";
  document.completion_text = "Chat log created";
  // The descriptor is handed over here and is not closed in this method afterwards. When queueing
  // fails, what remains to be done here is to wipe the file.
  if (!QueueCreate(kChatLog, document, path, fd, false)) {
    central_.SecureDeleteFiles({path});
    return false;
  }
  return true;
}

// Takes over a finished archive file by moving it into the working folder under a free name. No
// bytes are added, so the document's size is simply the moved file's size.
bool DocCreate::CreateMessageArchive(const std::string& source) {
  const std::string user = central_.GetUserName();
  const std::vector<std::string> folders = {"Users", user + "'s documents", "My Message Archives"};
  std::string name;
  std::string path;
  // The name carries the current time, while a chat log's name carries the time the chat ended.
  if (!UniqueWorkingName(
          kArchive, MessageArchiveDocumentName(vaulder_gui::DateTimeString(std::time(nullptr))),
          folders, name, path)) {
    return false;
  }
  // Until this succeeds the source is untouched, so a failed move leaves the archive where the
  // caller put it. rename works only within one file system, which source and working folder must
  // therefore share.
  if (std::rename(source.c_str(), path.c_str()) != 0) {
    vaulder::WriteLogLine(std::string(kArchive) + " - unable to move file");
    Inform("Unable to move file. Archive cannot continue.");
    return false;
  }
  // The content is complete, so reading is enough, and a fresh descriptor already stands at the
  // start; no rewind is needed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    vaulder::WriteLogLine(std::string(kArchive) + " - unable to open the archive file");
    Inform("Unable to open file. Archive cannot continue.");
    central_.SecureDeleteFiles({path});
    return false;
  }
  struct stat info {};
  // The size is taken from the open descriptor, so it belongs to the same file that will be
  // uploaded, whatever happens to the path.
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    vaulder::WriteLogLine(std::string(kArchive) + " - unable to read the archive file's size");
    Inform("Unable to get file size. Archive cannot continue.");
    central_.SecureDeleteFiles({path});
    return false;
  }
  NewDocument document;
  document.name = name;
  document.folders = folders;
  document.size = static_cast<int64_t>(info.st_size);
  document.progress_text = "Creating message archive...";
  document.completion_text = "Message archive created";
  if (!QueueCreate(kArchive, document, path, fd, false)) {
    central_.SecureDeleteFiles({path});
    return false;
  }
  return true;
}

// Shared start of the three wizard methods. PrepareCreateWizard runs first because the assignments
// below put the caller's name and the host's values over what it prepared. The caller owns
// `choices`, `users` and `groups` and keeps them until the wizard has closed.
bool DocCreate::FillWizard(CreateWizDlgParams& params, CreateWizParams& choices,
                           std::unique_ptr<vaulder_user_info>& users,
                           std::unique_ptr<vaulder_share_groups>& groups, int32_t mode,
                           const std::string& name) {
  if (!PrepareCreateWizard(engine_, docs_, central_, mode, choices, params, users, groups)) {
    return false;
  }
  choices.name = name;
  // The host's hooks are optional; without one the prepared value stays.
  if (host_.default_folders) choices.folder_path = host_.default_folders(name);
  if (host_.folder_nodes) params.folder_nodes = host_.folder_nodes();
  params.services = host_.services;
  params.templates_folder = host_.templates_folder;
  params.owner = host_.owner;
  return true;
}

// A host can answer in place of the real dialog; the result is read the same way by the callers.
int DocCreate::RunWizard(CreateWizDlgParams& params) {
  return host_.run_wizard ? host_.run_wizard(params) : RunCreateWizard(params, host_.owner);
}

// Moves the signatures chosen in the wizard into an action of their own. The pointer is null
// afterwards on both paths, so the same signatures cannot be queued twice. The result tells the
// caller whether an action is now waiting and needs a pump even if the creation itself fails.
bool QueueKeySignatureAction(DocumentActions& actions,
                             std::unique_ptr<CreateWizSignatures>& signatures, int32_t group) {
  if (signatures == nullptr || signatures->empty()) {
    signatures.reset();
    return false;
  }
  auto action = std::make_unique<Action>();
  action->type = kActionSetUserKeySignatures;
  action->group_id = group;
  action->key_signatures = std::move(*signatures);
  action->progress_text = "Updating key signatures...";
  action->completion_text = "Key signatures updated";
  signatures.reset();
  return actions.EnqueueAction(std::move(action), true);
}

// Runs the wizard, moves the file it prepared to its place in the working folder and queues it.
// Everything that can end the call quietly comes before the signatures are queued; after that
// point each early return must also post the pump.
bool DocCreate::CreateDocWizard(const std::string& default_name, const std::string& template_path) {
  if (LockedOut()) return false;
  CreateWizParams choices;
  std::vector<std::string> files;
  CreateWizDlgParams params;
  std::unique_ptr<vaulder_user_info> users;
  // The block ends the wait cursor before the wizard opens.
  std::unique_ptr<vaulder_share_groups> groups;
  {
    // The share groups and users are loaded under this cursor; false here means no wizard could be
    // prepared.
    vaulder_gui::WaitCursor wait;
    if (!FillWizard(params, choices, users, groups, kCreateWizNewDocument, default_name)) {
      return false;
    }
  }
  params.template_name = template_path;
  // The wizard reports the prepared file through this list, which is why an empty list after a
  // finished wizard ends the call.
  params.file_names = &files;
  const int result = RunWizard(params);
  if (result != kCreateWizFinish || !SessionUsable() || files.empty()) return false;
  // The mail is asked for while nothing is queued yet, so a killed email wizard can return without
  // undoing anything. Other results of it let the creation go on.
  if (choices.email_notification && host_.email_wizard) {
    EMAIL_NOTIFICATION_PARAMS mail;
    if (CreateWizParamsToEmailNotificationParams(choices, nullptr, *users, central_.GetUserName(),
                                                 mail) &&
        host_.email_wizard(mail) == vaulder_gui::kPopupKilled) {
      return false;
    }
  }
  // The signatures are the user's decision apart from the document: they stay queued when a later
  // file step fails.
  const bool signatures = QueueKeySignatureAction(actions_, params.key_signatures);
  // Shows the reason and still starts the queue when signatures wait in it; without the pump they
  // would sit there until something else starts it.
  const auto fail = [&](const std::string& text) {
    Inform(text);
    if (signatures) actions_.PostPumpActions();
    return false;
  };
  std::string path;
  if (!working_.CreateWorkingFileName(host_.owner, path, choices.name, choices.folder_path)) {
    if (signatures) actions_.PostPumpActions();
    return false;
  }
  // A leftover file is removed instead of numbered around, as a chat log's would be, because the
  // document must keep the name chosen in the wizard.
  if (Exists(path)) {
    central_.SecureDeleteFiles({path});
    // The wipe's outcome is read from the disk: what counts is whether the name is free for the
    // move.
    if (Exists(path)) {
      vaulder::WriteLogLine(std::string(kCreateDocWizard) +
                            " - DoSecureDelete failed, GetLastError = " + std::to_string(errno));
      return fail(
          "Unable to create new document because the following file already exists on disk and "
          "could not be removed:\n\n" +
          path);
    }
  }
  // The prepared file is moved, not copied, so no second clear copy stays behind.
  if (std::rename(files.front().c_str(), path.c_str()) != 0) {
    vaulder::WriteLogLine(std::string(kCreateDocWizard) +
                          " - MoveFile failed, GetLastError = " + std::to_string(errno));
    return fail(
        "Unable to create new document because one the file could not be moved to its work "
        "location.");
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    central_.SecureDeleteFiles({path});
    return fail("Unable to open new document file.");
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    central_.SecureDeleteFiles({path});
    return fail("Unable to get file size for new document.");
  }
  NewDocument document;
  document.name = choices.name;
  document.folders = choices.folder_path;
  document.status = choices.status;
  document.description = choices.description;
  document.email_notification = choices.email_notification;
  document.version_description = choices.version_description;
  document.read_receipt = choices.request_read_receipt;
  // The chosen name has not been looked up among the stored documents, so the check stays on and a
  // name in use is reported when the object is created. The chat log and archive names were looked
  // up by UniqueWorkingName and leave this field alone.
  document.skip_unique_id_check = false;
  document.size = static_cast<int64_t>(info.st_size);
  // This points into the local `choices`, which lives until the method returns; QueueCreate must
  // have taken what it needs by then.
  document.share_list = &choices.share_list;
  document.progress_text = "Creating new document: " + choices.name + "...";
  document.completion_text = "Document created";
  document.keep_locked = choices.keep_locked;
  document.second_upload = choices.spare_option;
  document.secure_delete_source = choices.secure_delete;
  if (!QueueCreate(kCreateDocWizard, document, path, fd, false)) {
    central_.SecureDeleteFiles({path});
    if (signatures) actions_.PostPumpActions();
    return false;
  }
  return true;
}

// A folder is made by creating a document in it: a text file with the folder's description, named
// after the folder. The file is written to a private temporary folder instead of the working
// folder and is marked for secure deletion.
bool DocCreate::OnNewFolder() {
  if (LockedOut()) return false;
  CreateWizParams choices;
  CreateWizDlgParams params;
  std::unique_ptr<vaulder_user_info> users;
  std::unique_ptr<vaulder_share_groups> groups;
  // The name passed here is not the document's; that one is derived from the last folder once the
  // wizard has closed.
  if (!FillWizard(params, choices, users, groups, kCreateWizNewFolder, "x.x")) return false;
  const int result = RunWizard(params);
  // The folder path must not be empty, since its last element is read below.
  if (result != kCreateWizFinish || !SessionUsable() || choices.folder_path.empty()) return false;
  const bool signatures = QueueKeySignatureAction(actions_, params.key_signatures);
  const auto fail = [&](const std::string& text) {
    Inform(text);
    if (signatures) actions_.PostPumpActions();
    return false;
  };
  // For {"Clients", "Project"} the document is "Project Folder.txt" inside Project.
  const std::string file_name = FolderDescriptionFileName(choices.folder_path.back());
  // mkdtemp writes the unique ending over the six X in place, so the text must be a modifiable
  // string that is kept for building the path.
  std::string folder = central_.GetTempFolder() + "folder-XXXXXX";
  // The empty test comes first: without a temp folder the template would be a relative path and
  // the folder would land in the current directory.
  if (central_.GetTempFolder().empty() || ::mkdtemp(folder.data()) == nullptr) {
    return fail("Unable to open folder description file.");
  }
  // The folder's own name may hold what no file name can; the document keeps it, the temporary
  // file only needs a place.
  std::string local_name = file_name;
  // A slash is the one printable character that would split the file name into a folder and a
  // file; the others may stay.
  for (char& c : local_name) {
    if (c == '/') c = '-';
  }
  const std::string path = folder + "/" + local_name;
  // The folder was made a moment ago, so the file cannot exist yet; O_EXCL turns an unexpected one
  // into a failure instead of overwriting it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail("Unable to open folder description file.");
  // The description is written without a closing zero byte, unlike a chat log. An empty
  // description is accepted and makes a file of 0 bytes.
  if (!WriteAll(fd, choices.description.data(), choices.description.size()) ||
      ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    central_.SecureDeleteFiles({path});
    return fail("Unable to write to folder description file.");
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    central_.SecureDeleteFiles({path});
    return fail("Unable to get folder description file size.");
  }
  NewDocument document;
  // The document takes the name before the slashes were replaced.
  document.name = file_name;
  document.folders = choices.folder_path;
  document.description = "This document contains a description of this folder.";
  document.skip_unique_id_check = false;
  document.size = static_cast<int64_t>(info.st_size);
  document.share_list = &choices.share_list;
  document.progress_text = "Creating new document: " + file_name + "...";
  document.completion_text = "Document created";
  document.keep_locked = choices.keep_locked;
  document.second_upload = choices.spare_option;
  // This is set regardless of the wizard's choice, because the source is a temporary file the user
  // has never seen.
  document.secure_delete_source = true;
  if (!QueueCreate(kNewFolder, document, path, fd, false)) {
    central_.SecureDeleteFiles({path});
    if (signatures) actions_.PostPumpActions();
    return false;
  }
  return true;
}

// Checks the chosen files, runs the wizard once for all of them and registers an iterator that the
// host's file step works through. The list is taken by value because files are removed from it
// here and the wizard gets it to change.
bool DocCreate::ImportFiles(std::vector<std::string> files) {
  if (LockedOut() || files.empty()) return false;
  {
    vaulder_gui::WaitCursor wait;
    CDocState& state = docs_.GetStateObject();
    // Walking from the end keeps the erase below from shifting files not yet visited: when index 1
    // of three is erased, old index 2 moves down, but it has been tested already.
    for (size_t i = files.size(); i-- > 0;) {
      if (state.IsInWorkFolder(files[i])) {
        Inform(
            "One or more of the selected files is located in your work directory.\nIf this file is "
            "a known Vaulder document, you should work with and check in this document\nthrough "
            "the Vaulder interface.\nIf this file is not yet a Vaulder document, you should use "
            "the \"Detect New Work Files\" command.");
        return false;
      }
      // Below 0 stops the import, 0 leaves this file out and anything above keeps it. Without the
      // hook each file counts as openable.
      const int openable = host_.can_open ? host_.can_open(files[i]) : 1;
      if (openable < 0) return false;
      if (openable == 0) files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  if (files.empty()) return false;
  if (host_.show_import_warning) host_.show_import_warning();
  // The questions and the warning may have stayed open for a while, so the session is tested
  // before the wizard is prepared.
  if (!SessionUsable()) return false;
  CreateWizParams choices;
  CreateWizDlgParams params;
  std::unique_ptr<vaulder_user_info> users;
  std::unique_ptr<vaulder_share_groups> groups;
  // A single file offers its name for editing. With several the name stays empty, which makes the
  // mail list each file under its own name.
  const std::string name = files.size() == 1 ? FileNameOfPath(files[0]) : std::string();
  if (!FillWizard(params, choices, users, groups, kCreateWizImportDocuments, name)) return false;
  // The hook is asked again, now with the full path instead of the bare file name, and this answer
  // replaces the one from FillWizard.
  if (host_.default_folders) choices.folder_path = host_.default_folders(files[0]);
  choices.spare_option = false;
  params.file_names = &files;
  if (RunWizard(params) != kCreateWizFinish || files.empty() || !SessionUsable()) return false;
  // The group ties the signatures to the import: removing it withdraws both when the import does
  // not start.
  const int32_t group = actions_.NewActionGroupId();
  // The result is not needed, as the group is removed on failure and the queue is pumped on
  // success whether signatures were queued or not.
  static_cast<void>(QueueKeySignatureAction(actions_, params.key_signatures, group));
  // Built after the wizard, when the file list and folders are final, and before the mail, which
  // reads the documents' names and folders from it.
  auto iterator = std::make_unique<VaulderFileIterator>(files, choices.folder_path);
  if (choices.email_notification && host_.email_wizard) {
    EMAIL_NOTIFICATION_PARAMS mail;
    if (CreateWizParamsToEmailNotificationParams(choices, iterator.get(), *users,
                                                 central_.GetUserName(), mail) &&
        host_.email_wizard(mail) == vaulder_gui::kPopupKilled) {
      actions_.RemoveGroup(group);
      return false;
    }
  }
  // The state takes over the iterator and the choices; from here they are reached through the id,
  // and the local `choices` has been moved from.
  const uint64_t id = docs_.GetStateObject().AddFileIteratorInfo(
      std::move(iterator), std::make_unique<CreateWizParams>(std::move(choices)));
  if (!host_.import_next_file) {
    vaulder::WriteLogLine("CDocInterface::ImportFiles: the import's file step is not available");
    // The iterator is already registered, so it must be taken out again; otherwise its files would
    // stay held for an import that does not run.
    docs_.GetStateObject().RemoveFileIteratorInfo(id);
    actions_.RemoveGroup(group);
    return false;
  }
  // The file step ends the iterator itself when no file of it could be created.
  if (!host_.import_next_file(id, group)) {
    actions_.RemoveGroup(group);
    return false;
  }
  // The queue is started once, after the signatures and the first file step are both in place.
  actions_.PostPumpActions();
  return true;
}

}  // namespace vaulder_app
