/*
 * Copies documents from one office to another through a folder of version files plus one master
 * collection that describes them. The sending half gathers document ids, builds a record for each
 * usable document, writes the version files and stores the collection last. The receiving half
 * loads that collection, strips unknown members from the share lists, runs the wizard and
 * registers a copy job in the document state object. From then on CopyNextFile works the job off
 * one version at a time, queueing an action that creates a document or a pair that adds a version.
 * The job's stored record and version indexes are the shared state that links the steps and lets
 * an interrupted job resume.
 */
#include "app/documents/export/doc_inter_office_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMessageBox>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/core/fixed_filters.h"
#include "app/documents/create/create_wiz_dlg.h"
#include "app/documents/create/doc_import.h"
#include "app/documents/create/doc_import_seams.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/doc_seams.h"
#include "app/documents/doc_targets.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/create_wiz_params.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_private_data.h"
#include "app/records/document_version_metadata.h"
#include "app/records/inter_office_documents.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/object_version_info.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "engine/streams/file_constructor_input_stream.h"
#include "engine/streams/output_stream.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

constexpr char kCopySend[] = "CDocInterface::DoInterOfficeCopySend";
constexpr char kCopyNextFile[] = "CDocInterface::CopyNextFile";
constexpr char kCopyWelcomeName[] = "Welcome to Vaulder.rtf";

// What the sender reads of each document.
constexpr uint32_t kCopySendParts =
    vaulder_object_info::kHeader | vaulder_object_info::kMetadata |
    vaulder_object_info::kHeaderSignature | vaulder_object_info::kShareList |
    vaulder_object_info::kShareListSignature | vaulder_object_info::kVersions |
    vaulder_object_info::kVersionMetadata | vaulder_object_info::kVersionSignatures |
    vaulder_object_info::kVersionSummary | vaulder_object_info::kPrivateData |
    vaulder_object_info::kLock;

std::string CopyCount(size_t n) { return std::to_string(n); }

// The signer and time of a signature, as the description marks write them.
std::string CopySignedBy(const vaulder_digital_signature& signature) {
  return signature.get_signer_name() + ", " + vaulder_gui::DateTimeString(signature.get_time());
}

// An empty description becomes the marks alone; otherwise a blank line separates the user's text
// from them.
std::string CopyWithMarks(const std::string& description, const std::string& marks) {
  return description.empty() ? marks : description + "\r\n\r\n" + marks;
}

// An enabled user of this office with a usable key; false for anybody else.
bool IsCopyUsableUser(const vaulder_user_info& users, const std::string& name, int32_t expiry) {
  const vaulder_user* user = users.lookup(name, false);
  return user != nullptr && user->is_enabled() && user->has_usable_key(expiry);
}

// The copy folder's file of a record's version name ("AA\BB\NNNNNNNN").
std::string CopyVersionPath(const std::string& folder, const std::string& name) {
  // With folder "/tmp/x/" and name "AA\BB\00000001" the result is "/tmp/x/AA/BB/00000001". The
  // folder must already end in a slash, since the two are simply joined.
  std::string relative = name;
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return folder + relative;
}

// ENOTDIR counts as not found because a part of the path that is no directory means the file
// cannot exist there.
std::string CopyOpenFailureText(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "Copy error: file not found: " + path;
    case EACCES:
    case EPERM:
      return "Copy error: file access denied: " + path;
    default:
      return "Copy error: unable to open file: " + path;
  }
}

uint32_t CopyChunkSize(const COptions* options) {
  // Without options, or with a value of zero or less, the chunk is 256 KB, which is 262144 bytes.
  const int32_t kb =
      options != nullptr && options->UploadChunkKB > 0 ? options->UploadChunkKB : 256;
  return static_cast<uint32_t>(kb) * 1024u;
}

}  // namespace

bool DocInterOfficeCopy::IsOnline() { return docs_.IsSessionReady(true); }

bool DocInterOfficeCopy::IsOnlineOrOffline() {
  // Weaker than IsOnline: an offline session passes too. Callers ask again after a modal dialog,
  // because the connection can change while it is open.
  const DocConnectionState state = central_.GetConnectionState();
  return state == kDocOnline || state == kDocOffline;
}

void DocInterOfficeCopy::Tell(const std::string& text) {
  vaulder_gui::MessageBoxes().Show(parent_, QStringLiteral("Vaulder"), QString::fromStdString(text),
                                   QMessageBox::NoIcon, QMessageBox::Ok);
}

void DocInterOfficeCopy::WipeFolder(const std::string& folder) {
  // Only regular files are collected for deletion, and an empty folder leads to no delete call.
  const std::vector<std::string> files = RegularFilesBelow(folder);
  if (!files.empty()) files_.SecureDeleteFiles(files, false);
}

std::vector<std::string> DocInterOfficeCopy::TargetFolders(
    const std::vector<std::string>& chosen, const VaulderInterOfficeDocument& record) {
  // The create step and the resume check both build a document's unique id from this path, so they
  // must get the same folders for the same record. A record without folders is fatal, since its
  // first folder is read below.
  const std::vector<std::string>& own = record.GetDocument().GetPathFolders();
  if (own.empty()) VAULDER_FATAL(kCopyNextFile);
  std::vector<std::string> folders = chosen;
  static const std::string kUsers = "'s documents";
  const std::string& first = own.front();
  // Another office's "<user>'s documents" lands below this office's "Users", as users'
  // folders do here.
  if (first.size() >= kUsers.size() &&
      first.compare(first.size() - kUsers.size(), kUsers.size(), kUsers) == 0) {
    folders.push_back("Users");
  }
  folders.insert(folders.end(), own.begin(), own.end());
  return folders;
}

// ---- Sending --------------------------------------------------------------------------------

bool DocInterOfficeCopy::DoInterOfficeCopySend(int32_t source, const std::string& given,
                                               bool& complete) {
  // The complete flag, not the return value, tells that a copy was written: success sets it and
  // returns false. True comes back when the user cancels the file writing, or as the result of the
  // download callback.
  complete = false;
  vaulder_gui::WaitCursor wait;
  std::string folder = given;
  // The trailing slash is needed later, when file paths are joined to the folder and subfolder
  // names are cut out by its length.
  if (folder.empty() || folder.back() != '/') folder += '/';

  std::vector<int64_t> ids;
  if (!SendSourceIds(source, ids)) return false;

  central_.SetStatusMessage("Preparing to copy...");
  const std::string user = central_.GetUserName();
  const bool offline = central_.GetConnectionState() == kDocOffline;
  auto collection = std::make_unique<VaulderInterOfficeDocuments>();
  std::vector<uint64_t> downloads;
  uint64_t missing = 0;
  bool skip_missing = false;
  VersionWriteList writes;
  writes.secure_folder = true;
  // One counter runs through the whole selection, so version files of different documents cannot
  // get the same number. If the first document uses 1 to 3, the next one starts at 4.
  uint32_t counter = 0;
  for (const int64_t signed_id : ids) {
    const uint64_t id = static_cast<uint64_t>(signed_id);
    vaulder_object_info info;
    // A document whose information cannot be read is left out without a message.
    if (!docs_.GetObjectInfo(info, id, kCopySendParts, true)) continue;
    // Content newer than what is held here has to be downloaded first.
    if (info.get_last_synchronized_version_id() < info.get_last_complete_version_id()) {
      if (offline) {
        // The question is asked once per send; after an OK, further documents that are not
        // downloaded are dropped silently.
        if (skip_missing) continue;
        const auto answer = vaulder_gui::MessageBoxes().Show(
            parent_, QStringLiteral("Vaulder"),
            QStringLiteral("One or more of the selected documents is not downloaded. You cannot "
                           "download these documents while you are offline.\n\nDo you wish to "
                           "continue without these documents?"),
            QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel);
        if (answer != QMessageBox::Ok) {
          central_.SetStatusMessage("Copy aborted");
          return false;
        }
        skip_missing = true;
        continue;
      }
      downloads.push_back(id);
      // The sizes add up over the selection, so the prompt after the loop can show one total.
      // Records built before the first such document are discarded, because this run then writes
      // nothing.
      missing += info.get_unsynchronized_versions_size();
      continue;
    }
    // After the first document that needs a download only the missing content counts.
    if (missing > 0) continue;
    AddCopyRecord(info, id, user, folder, counter, *collection, writes);
  }

  // Only a session that was online at the start gets here with a total, but it may have dropped
  // since, hence the new check.
  if (missing > 0) {
    if (!IsOnline()) return false;
    // A prompt callback, when set, replaces the modal dialog. Both receive the total size and
    // whether more than one document was selected.
    const int answer =
        download_prompt ? download_prompt(ids.size() > 1, missing)
                        : DownloadAndCommandPromptDialog(parent_, ids.size() > 1, "copied", "Copy",
                                                         false, central_.GetUserOptions(), missing)
                              .RunModal();
    // The status is set before the answer is looked at because this run ends either way: answers 2
    // and -2 stop it, and any other answer only starts the download.
    central_.SetStatusMessage("Copy aborted");
    if (answer == 2 || answer == -2) return false;
    return download && download(downloads);
  }
  return WriteCopyFolder(folder, writes, *collection, complete);
}

bool DocInterOfficeCopy::SendSourceIds(int32_t source, std::vector<int64_t>& ids) {
  // False means that the user cancelled or the session was lost. An empty id list still returns
  // true, so callers must cope with having nothing to copy.
  switch (source) {
    case kCopySelectedRows:
      ids = list_.GetSelectedIds();
      break;
    case kCopySelectedFolder: {
      const uint32_t folder_id = docs_.GetCurrentFilter();
      bool recursive = false;
      // The question about sub-folders appears only when there are some; otherwise the folder
      // alone is read by its path.
      if (HasSubFolders(filters_, folder_id)) {
        const auto answer = vaulder_gui::MessageBoxes().Show(
            parent_, QStringLiteral("Vaulder"),
            QStringLiteral("Do you wish to copy all sub-folders as well?"), QMessageBox::Question,
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel || !IsOnlineOrOffline()) return false;
        recursive = answer == QMessageBox::Yes;
      }
      if (recursive) {
        filters_.GetObjIDsInFilter(folder_id, ids, true);
      } else {
        std::vector<std::string> path;
        // A folder whose path cannot be found leaves the list empty instead of failing the send.
        if (GetFolderPath(filters_, folder_id, path)) {
          static_cast<void>(filters_.GetObjIDsInFolder(path, ids));
        }
      }
      break;
    }
    case kCopyAllDocuments:
      if (!filters_.IsFilterAvailable(kFilterAllDocuments)) {
        VAULDER_FATAL("CHostTreeView::GetObjIDsInFilter");
      }
      filters_.GetObjIDsInFilter(kFilterAllDocuments, ids, false);
      break;
    default:
      VAULDER_FATAL(kCopySend);
  }
  return true;
}

// One document's record with its complete versions, and the writes of their files.
void DocInterOfficeCopy::AddCopyRecord(vaulder_object_info& info, uint64_t id,
                                       const std::string& user, const std::string& folder,
                                       uint32_t& counter, VaulderInterOfficeDocuments& collection,
                                       VersionWriteList& writes) {
  // Both pointers are borrowed from info, which owns the objects until they are released into the
  // record near the end. Changes to the header before that point therefore travel with the copy.
  auto* header = dynamic_cast<VaulderDocument*>(info.get_header_object().get());
  auto* metadata = dynamic_cast<VaulderDocumentMetadata*>(info.get_metadata_object().get());
  if (header == nullptr || metadata == nullptr) {
    vaulder::WriteLogLine(std::string(kCopySend) +
                          " - a document without its header: " + std::to_string(id));
    return;
  }
  const std::string name = header->GetLeadingString();
  std::string joined;
  for (size_t i = 0; i < header->GetPathFolders().size(); ++i) {
    joined += (i == 0 ? "" : "\\") + header->GetPathFolders()[i];
  }
  // Only the document in the sender's own folder is skipped, such as "Users\anna's documents" for
  // user anna. One of the same name in another folder is copied.
  if (name == kCopyWelcomeName && joined == "Users\\" + user + "'s documents") {
    central_.SetStatusMessage("Skipping Welcome document");
    return;
  }

  // The sender's private data: the last read version as a position among the versions.
  auto private_data = std::make_unique<VaulderDocumentPrivateData>();
  if (const auto* held =
          dynamic_cast<const VaulderDocumentPrivateData*>(info.get_private_data_object().get())) {
    *private_data = *held;
  }
  auto& versions = info.get_versions();
  // When the sender wrote the newest complete version, the current version counts as read, even if
  // the private data says less.
  if (info.get_last_complete_version_create_username() == user) {
    private_data->LastReadVersionId = std::max(private_data->LastReadVersionId,
                                               static_cast<int32_t>(info.get_current_version_id()));
  }
  int32_t position = 0;
  for (int32_t i = 0; i < versions.GetSize(); ++i) {
    if (static_cast<int32_t>(versions[i]->version_id) == private_data->LastReadVersionId) {
      position = i + 1;
    }
  }
  if (position > 0) {
    if (position >= private_data->LastReadVersionId) private_data->LastReadVersionId = position;
  } else if (private_data->LastReadVersionId <= 0) {
    private_data->LastReadVersionId = 0;
  }
  // Only whether the share list was seen is carried over, as 1 or 0, and not the sender's own
  // time.
  private_data->ShareListSeenTimestamp = private_data->IsShareListUnseen(info, user) ? 0 : 1;

  // The names and times of the original signatures survive as plain text in the description. The
  // text is added to info's own header object, which moves into the record below.
  header->SetDescription(CopyWithMarks(
      header->GetDescription(), "Original metadata last modified: " +
                                    CopySignedBy(info.get_header_metadata_unique_id_signature()) +
                                    "\r\nOriginal share list last modified: " +
                                    CopySignedBy(info.get_share_list_signature())));

  auto record = std::make_unique<VaulderInterOfficeDocument>();
  info.get_share_list().copy_to(record->GetShareList());
  std::vector<uint32_t> version_ids;
  std::vector<std::string> version_files;
  for (int32_t i = 0; i < versions.GetSize(); ++i) {
    vaulder_object_version_info& version = *versions[i];
    // The loop stops at the first incomplete version, since later ones may be stored as
    // differences from it. With versions 1 and 3 complete but 2 incomplete, only version 1 is
    // copied.
    if (!version.complete) {
      if (i == 0) {
        central_.SetStatusMessage("Document is incomplete and will be skipped: " + name);
      } else {
        central_.SetStatusMessage("Document version is incomplete and will be skipped: " + name +
                                  ", version " + std::to_string(i + 1));
      }
      break;
    }
    auto* version_metadata =
        dynamic_cast<VaulderDocumentVersionMetadata*>(&version.get_metadata_object());
    // The metadata is copied because the description and receipt flag change only for the other
    // office. A version without metadata of the expected class gets an empty one.
    auto copy = version_metadata != nullptr
                    ? std::make_unique<VaulderDocumentVersionMetadata>(*version_metadata)
                    : std::make_unique<VaulderDocumentVersionMetadata>();
    copy->SetDescription(CopyWithMarks(
        copy->GetLeadingString(),
        "Original version created: " + CopySignedBy(version.get_datastream_signature()) +
            "\r\nOriginal version metadata last modified: " +
            CopySignedBy(version.get_metadata_signature())));
    // A read receipt asked for here is not passed on to the receiving office.
    copy->ReadReceiptRequested = 0;
    const std::string file = VaulderInterOfficeDocument::MakeVersionFilename(++counter);
    // Only the fact that a version is a difference is kept, not its parent's id. The receiver uses
    // the new document's current version as the parent.
    record->AddDocumentVersion(file, version.delta_parent_version_id != 0, std::move(copy));
    version_ids.push_back(version.version_id);
    version_files.push_back(CopyVersionPath(folder, file));
  }
  // With no complete version there is no record, no file to write and no number used from the
  // counter.
  if (version_ids.empty()) return;
  // Both were checked to be of these classes above.
  record->SetDocument(std::unique_ptr<VaulderDocument>(
      static_cast<VaulderDocument*>(info.get_header_object().release())));
  // Releasing takes the header and metadata out of info, so whatever needs them through info must
  // come before this point.
  record->SetDocumentMetadata(std::unique_ptr<VaulderDocumentMetadata>(
      static_cast<VaulderDocumentMetadata*>(info.get_metadata_object().release())));
  record->SetDocumentPrivateData(std::move(private_data));
  collection.Add(std::move(record));
  // The four lists run in parallel with one entry per version: a document with three versions adds
  // its id and name three times, next to three version ids and files.
  for (size_t i = 0; i < version_ids.size(); ++i) {
    writes.object_ids.push_back(id);
    writes.version_ids.push_back(version_ids[i]);
    writes.files.push_back(version_files[i]);
    writes.display_names.push_back(name);
  }
}

// The version files and the collection written into the copy folder.
bool DocInterOfficeCopy::WriteCopyFolder(const std::string& folder, const VersionWriteList& writes,
                                         VaulderInterOfficeDocuments& collection, bool& complete) {
  // The lists are read together by index, so different lengths are a programming error and fatal.
  if (writes.object_ids.size() != writes.version_ids.size() ||
      writes.object_ids.size() != writes.files.size() ||
      writes.object_ids.size() != writes.display_names.size()) {
    VAULDER_FATAL(kCopySend);
  }
  // The folder and the version files' two levels of folders, owner-only.
  bool folders_made = ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
  for (const std::string& file : writes.files) {
    // For folder "/tmp/x/" (7 characters) and file "/tmp/x/AA/BB/00000001", the first 9 characters
    // give "/tmp/x/AA" and the first 12 give "/tmp/x/AA/BB". The outer one has to be made first.
    const std::string first = file.substr(0, folder.size() + 2);
    const std::string second = file.substr(0, folder.size() + 5);
    for (const std::string& made : {first, second}) {
      // After the first failure the short circuit stops further mkdir calls, and the copy ends
      // below before any file is written.
      folders_made = folders_made && (::mkdir(made.c_str(), 0700) == 0 || errno == EEXIST);
    }
  }
  if (!folders_made) {
    Tell("Error: Unable to write document data to file.\n\nCopy will not continue.");
    central_.SetStatusMessage("Copy failed");
    return false;
  }
  // Nothing to write is not an error: the collection is then stored without version files.
  if (!writes.object_ids.empty()) {
    const VersionWriteResult written = working_.WriteDocumentToDisk(parent_, writes, false);
    if (!written.success) {
      if (written.cancelled) {
        central_.SetStatusMessage("Copy aborted");
        // Cancelling is the one way to return true here, and the complete flag stays false.
        return true;
      }
      if (written.content_missing) {
        Tell("Copy failed.\n\nOne or more of the selected documents needs to be downloaded.");
      } else {
        vaulder::WriteLogLine(
            "CDocInterface::DoInterofficeCopySend - WriteDocumentToDisk returned false - "
            "GetLastError = " +
            std::to_string(errno));
        Tell("Error: Unable to write document data to file.\n\nCopy will not continue.");
        central_.SetStatusMessage("Copy failed");
      }
      return false;
    }
  }
  // The collection is stored after the version files, so a failed or cancelled write never gets as
  // far as a new master file.
  if (!collection.StoreToFile(folder)) {
    Tell("Failed to write master copy file. Copy aborted.");
    if (IsOnlineOrOffline()) {
      central_.SetStatusMessage("Copy aborted");
      // Without a master file the version files just written are useless, so they are deleted
      // again.
      if (!writes.files.empty()) files_.SecureDeleteFiles(writes.files, false);
    }
    return false;
  }
  central_.SetStatusMessage("Copy preparation complete");
  complete = true;
  return false;
}

// ---- Receiving ------------------------------------------------------------------------------

void DocInterOfficeCopy::DoInterOfficeCopyReceive(const std::string& given) {
  // Receiving needs an online session, because it creates documents and checks members against
  // this office's user list.
  if (!IsOnline()) return;
  vaulder_gui::WaitCursor wait;
  std::string folder = given;
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::unique_ptr<vaulder_user_info> users;
  std::unique_ptr<vaulder_share_groups> groups;
  // A failure here is only logged; the folder is left alone, so the copy can be received again.
  if (!users_.get_user_info(users) || users == nullptr || !users_.get_share_groups(groups) ||
      groups == nullptr) {
    vaulder::WriteLogLine("CDocInterface::DoInterOfficeCopyReceive - no user list or share groups");
    return;
  }
  std::unique_ptr<VaulderInterOfficeDocuments> master;
  if (!VaulderInterOfficeDocuments::LoadFromFile(folder, master) || master == nullptr) {
    Tell("Unable to load master copy file.");
    return;
  }

  // Only enabled members of this office with a usable key stay in the sent share lists.
  const COfficeOptions* policy = central_.GetOfficeOptions();
  // Without an office policy the key check receives -1 as its expiry.
  const int32_t expiry = policy != nullptr ? policy->KeyExpiryMonths : -1;
  bool removed = false;
  vaulder_object_share_list combined;
  for (int32_t i = 0; i < master->GetCount(); ++i) {
    vaulder_object_share_list& list = master->Get(i).GetShareList();
    std::vector<std::string> strangers;
    // The names are collected first and removed afterwards, because removing a share during the
    // walk could upset the position that get_next_share advances. A negative position ends the
    // walk.
    for (int32_t position = list.get_first_share_position(); position >= 0;) {
      std::string name;
      uint32_t permissions = 0;
      list.get_next_share(&position, &name, &permissions);
      if (!IsCopyUsableUser(*users, name, expiry)) strangers.push_back(name);
    }
    for (const std::string& name : strangers) static_cast<void>(list.remove(name));
    // A list that lost its Manager would no longer load at the next session's resume; the
    // receiving user manages every document the copy creates anyway.
    if (!strangers.empty()) {
      list.set_manager(central_.GetUserName());
      removed = true;
    }
    // The merged list of all the records is what the wizard starts from. Each record keeps its own
    // list for the create step.
    combined.combine_with(list);
  }
  // The file is rewritten only if a member was removed. A failure ends the receive before the
  // wizard opens, so no job exists yet.
  if (removed && !master->StoreToFile(folder)) {
    Tell("Unable to write updated master copy file back to disk.");
    return;
  }
  combined.set_manager(central_.GetUserName());
  auto choices = std::make_unique<CreateWizParams>();
  combined.copy_to(choices->share_list);
  choices->users_timestamp = users->get_newest_timestamp();

  // The wizard gets plain pointers to the choices, users and groups held by this function. They
  // must stay alive and in place until it returns, so the choices are moved into the job only
  // afterwards.
  CreateWizDlgParams params;
  params.mode = kCreateWizInterOfficeCopy;
  params.params = choices.get();
  params.docs = &docs_;
  params.users = users.get();
  params.share_groups = groups.get();
  params.frame = &central_;
  if (folder_nodes) params.folder_nodes = folder_nodes();
  params.owner = parent_;
  // With no wizard callback set the answer counts as a cancel, which also wipes the folder.
  const int answer = run_wizard ? run_wizard(params) : kCreateWizCancel;
  // The answer -2 leaves the folder and the status untouched, unlike a cancel.
  if (answer == -2) return;
  // Finishing is not enough: if the session was lost while the wizard was open, the copy is
  // dropped and its files are deleted.
  if (answer != kCreateWizFinish || !IsOnlineOrOffline()) {
    WipeFolder(folder);
    central_.SetStatusMessage("Copy aborted");
    return;
  }
  // Signatures confirmed in the wizard are queued ahead of the job's first step, in a group of
  // their own.
  if (params.key_signatures != nullptr && !params.key_signatures->empty()) {
    auto sign = std::make_unique<Action>();
    sign->type = kActionSetUserKeySignatures;
    sign->group_id = actions_.NewActionGroupId();
    sign->progress_text = "Updating key signatures...";
    sign->completion_text = "Key signatures updated";
    sign->key_signatures = std::move(*params.key_signatures);
    static_cast<void>(actions_.EnqueueAction(std::move(sign), true));
  }
  // The job takes over the collection and the choices. From here on they are reached only through
  // the job id.
  const uint64_t job =
      docs_.GetStateObject().AddCopyJob(folder, std::move(master), std::move(choices));
  static_cast<void>(CopyNextFile(job, false));
}

// ---- The copy job ---------------------------------------------------------------------------

bool DocInterOfficeCopy::SkipRecord(uint64_t job_id, int32_t document_index, int32_t group) {
  // Storing version -1 makes CopyNextFile begin the next record with its create step. Skipping
  // record 2 stores (3, -1), which then advances to (3, 0). After the last record the index passes
  // the end and the job finishes.
  docs_.GetStateObject().UpdateCopyJobInfo(job_id, document_index + 1, -1);
  auto next = std::make_unique<Action>();
  next->type = kActionCopyNextFile;
  // The group is that of an action queued just before for the same record, or 0 when there is
  // none.
  next->group_id = group;
  next->copy_job_id = job_id;
  if (!actions_.EnqueueAction(std::move(next), true)) return false;
  actions_.PostPumpActions();
  return true;
}

// The step of a copy job about to be queued: record d's version v, its file and the numbers
// its progress texts show.
struct DocInterOfficeCopy::CopyStep {
  // Both indexes count from zero: v 0 is the version that goes in with the create step, and higher
  // values are added later.
  uint64_t job_id;
  int32_t d;
  int32_t v;
  int32_t versions;
  // Record and choices are references into the job, so a step must not outlive it.
  VaulderInterOfficeDocument& record;
  CreateWizParams& choices;
  uint64_t created;  // the document made for record d, 0 before its create step
  std::string path;
  std::string place;    // d + 1
  std::string records;  // the records in the job
  bool more;            // versions after v: the document stays locked
};

bool DocInterOfficeCopy::CopyNextFile(uint64_t job_id, bool resume) {
  // Returns true when a further action was queued, and false when the job is finished or cannot go
  // on now. For a first record with two versions, the stored pair moves from (-1, -1) to (0, 0)
  // for the create, (0, 1) for the added version and (1, 0) for the next record.
  CDocState& state = docs_.GetStateObject();
  std::string folder;
  VaulderInterOfficeDocuments* master = nullptr;
  CreateWizParams* choices = nullptr;
  int32_t d = -1;
  int32_t v = -1;
  uint64_t created = 0;
  state.GetCopyJobInfo(job_id, folder, master, choices, d, v, created);
  // A version index without a record index cannot come from a normal step, so it is fatal, like a
  // job without its data.
  if (master == nullptr || choices == nullptr || (d < 0 && v >= 0)) VAULDER_FATAL(kCopyNextFile);
  const int32_t count = master->GetCount();

  // The stored step again, when the server did not take it before the session ended.
  bool redo_create = false;
  bool redo_add = false;
  if (resume && d >= 0 && d < count && v >= 0 && v < master->Get(d).GetDocumentVersionCount()) {
    VaulderInterOfficeDocument& record = master->Get(d);
    // Queued uploads ask for their source file to be deleted, so a file that is still there
    // suggests the stored step did not finish. If it is gone, the job simply moves on.
    struct stat file {};
    if (::lstat(CopyVersionPath(folder, record.GetDocumentVersionFilename(v)).c_str(), &file) ==
        0) {
      // The id is built from the same name and folders as in the create step, which finds the
      // document even if the job never learned its id. A stored value of 0 means that no such
      // document exists.
      std::vector<std::string> key;
      VaulderDocument::BuildUniqueID(record.GetDocument().GetLeadingString(),
                                     TargetFolders(choices->folder_path, record), key);
      vaulder_object_unique_id unique_id;
      uint64_t stored = 0;
      if (!objects_.make_object_unique_id(key, unique_id) ||
          !objects_.fetch_matching_object_unique_id(unique_id, stored)) {
        return false;
      }
      if (stored != 0 && (created == 0 || stored == created)) {
        vaulder_object_info info;
        // The current version must equal the zero-based v. With v 1 stored, a document at version
        // 1 still lacks its second version and gets it again; one at version 2 already has it, so
        // the job advances.
        if (docs_.GetObjectInfo(info, stored, vaulder_object_info::kVersionSummary, true) &&
            static_cast<int32_t>(info.get_current_version_id()) == v) {
          if (created == 0) state.SetCopyJobDocID(job_id, stored);
          created = stored;
          redo_add = true;
        }
      } else if (stored == 0 && v < 1) {
        // No document exists and the stored step was the create, so the create is repeated.
        redo_create = true;
      }
    }
  }
  if (!redo_create && !redo_add) {
    if (d < 0) {
      d = 0;
      v = 0;
    } else if (d < count && v + 1 < master->Get(d).GetDocumentVersionCount()) {
      // From here the flag no longer means a repeat but selects the step: add a version if the
      // record was already created (v at least 0), or create it after a skip left v at -1.
      redo_add = v >= 0;
      ++v;
    } else {
      ++d;
      v = 0;
    }
  }
  if (d >= count) {
    // The job is removed before its files are wiped, so an interruption in between leaves no job
    // that points at deleted files.
    state.RemoveCopyJob(job_id);
    WipeFolder(folder);
    central_.SetStatusMessage("Copy complete");
    return false;
  }
  VaulderInterOfficeDocument& record = master->Get(d);
  const int32_t versions = record.GetDocumentVersionCount();
  if (v >= versions) {
    // A record without versions (never written by a sender) has nothing to create.
    vaulder::WriteLogLine(std::string(kCopyNextFile) + " - a record without versions, skipped");
    return SkipRecord(job_id, d, 0);
  }
  // The values are matched to the CopyStep fields by position, so this list and the struct must
  // change together.
  const CopyStep step{job_id,
                      d,
                      v,
                      versions,
                      record,
                      *choices,
                      created,
                      CopyVersionPath(folder, record.GetDocumentVersionFilename(v)),
                      CopyCount(static_cast<size_t>(d) + 1),
                      CopyCount(static_cast<size_t>(count)),
                      v + 1 < versions};
  return redo_add ? QueueAddVersionStep(step) : QueueCreateStep(step);
}

FileHandle DocInterOfficeCopy::OpenVersion(const std::string& path, int64_t& size) {
  const int fd = OpenImportFile(path, size);
  if (fd < 0) {
    // The error number is saved before anything else runs, because building the text or showing
    // the dialog can overwrite errno.
    const int error = errno;
    Tell(CopyOpenFailureText(error, path));
  }
  // A failed open returns an invalid handle after the user has been told; both callers then skip
  // the whole record.
  return FileHandle(fd);
}

bool DocInterOfficeCopy::StepQueued(const CopyStep& step) {
  // The position is stored when the step is queued, not when it is done. That is why a resume must
  // check whether the stored step took effect.
  docs_.GetStateObject().UpdateCopyJobInfo(step.job_id, step.d, step.v);
  actions_.PostPumpActions();
  return true;
}

// Create step: record d with its first version.
bool DocInterOfficeCopy::QueueCreateStep(const CopyStep& step) {
  const uint64_t job_id = step.job_id;
  const int32_t d = step.d;
  const int32_t v = step.v;
  VaulderInterOfficeDocument& record = step.record;
  const CreateWizParams* const choices = &step.choices;
  const std::string& path = step.path;
  const std::string& place = step.place;
  const std::string& records = step.records;
  const std::vector<std::string> folders = TargetFolders(choices->folder_path, record);
  const std::string name = record.GetDocument().GetLeadingString();
  std::vector<std::string> key;
  VaulderDocument::BuildUniqueID(name, folders, key);
  vaulder_object_unique_id unique_id;
  uint64_t existing = 0;
  // On failure the stored position is unchanged, so the same step can be tried again.
  if (!objects_.make_object_unique_id(key, unique_id) ||
      !objects_.fetch_matching_object_unique_id(unique_id, existing)) {
    return false;
  }
  if (existing != 0) {
    // Only the private data of a document this office already holds is replaced.
    const int32_t group = actions_.NewActionGroupId();
    auto changes = std::make_unique<VaulderDocumentPrivateDataChanges>();
    changes->SetFromPrivateData(record.GetDocumentPrivateData());
    PrivateDataChangeList list;
    list.push_back(std::move(changes));
    auto action = std::make_unique<Action>();
    action->InitSetPrivateData(group, kDocumentObject, {existing}, std::move(list));
    action->progress_text =
        "Document exists, updating private data (document " + place + " of " + records + ")...";
    action->completion_text = "Private data update complete";
    static_cast<void>(actions_.EnqueueAction(std::move(action), true));
    return SkipRecord(job_id, d, group);
  }
  int64_t size = 0;
  FileHandle file = OpenVersion(path, size);
  // The file is opened before anything is taken out of the record, so a missing file costs no more
  // than the skip.
  if (!file.valid()) return SkipRecord(job_id, d, 0);
  std::unique_ptr<vaulder_user_info> users;
  if (!users_.get_user_info(users) || users == nullptr) return false;
  const COfficeOptions* policy = central_.GetOfficeOptions();
  const int32_t expiry = policy != nullptr ? policy->KeyExpiryMonths : -1;
  const std::string me = central_.GetUserName();

  std::vector<vaulder_client_create_object_parameters> create(1);
  vaulder_client_create_object_parameters& p = create[0];
  p.last_known_user_timestamp = users->get_newest_timestamp();
  p.object_type = kDocumentObject;
  p.skip_unique_id_check = false;
  p.first_version = true;
  unique_id.copy_to(p.unique_id);
  // The list starts with the wizard's choices, and the record's own members are laid over it with
  // the permissions they were sent with.
  static_cast<void>(p.share_list.update_from(choices->share_list));
  const vaulder_object_share_list& sent = record.GetShareList();
  for (int32_t position = sent.get_first_share_position(); position >= 0;) {
    std::string member;
    uint32_t permissions = 0;
    sent.get_next_share(&position, &member, &permissions);
    // Members are checked again against a fresh user list, because the job may run long after the
    // shares were first cleaned.
    if (IsCopyUsableUser(*users, member, expiry)) p.share_list.set_permissions(member, permissions);
  }
  // The manager is set last so that nothing in the sent list can displace the receiving user.
  p.share_list.set_manager(me);

  // Taking the document empties that part of the record, so the name, the folders and the unique
  // id had to be read from it above.
  std::unique_ptr<VaulderDocument> header = record.TakeDocument();
  header->SetPathFolders(folders);
  std::unique_ptr<VaulderDocumentMetadata> metadata = record.TakeDocumentMetadata();
  // The metadata keeps a plain pointer to the header. It stays valid because moving the unique_ptr
  // below does not move the header object itself.
  metadata->SetHeader(header.get());
  // Notes and tasks of people this office does not know go, last to first.
  const auto usable = [&](const std::string& who) { return IsCopyUsableUser(*users, who, expiry); };
  const auto keep_usable = [&](const std::vector<std::string>& names) {
    std::vector<std::string> kept;
    for (const std::string& who : names) {
      if (usable(who)) kept.push_back(who);
    }
    return kept;
  };
  // Counting down keeps removals from shifting entries still to be visited: three notes are
  // handled as 2, 1, 0. Recipients are filtered first, then the note goes if its creator is not
  // usable here.
  for (int32_t i = static_cast<int32_t>(metadata->GetNotes().size()); i-- > 0;) {
    metadata->SetNoteRecipients(i, keep_usable(metadata->GetNoteRecipients(i)));
    if (!usable(metadata->GetNoteCreator(i))) metadata->RemoveNote(i, me);
  }
  for (int32_t i = static_cast<int32_t>(metadata->GetTasks().size()); i-- > 0;) {
    metadata->SetTaskRecipients(i, keep_usable(metadata->GetTaskRecipients(i)));
    std::string completer;
    const bool complete = metadata->GetTaskCompletor(i, completer);
    // A task also goes when it was completed by somebody who is not usable here, even if its
    // creator is.
    if (!usable(metadata->GetTaskCreator(i)) || (complete && !usable(completer))) {
      metadata->RemoveTask(i, me);
    }
  }
  std::unique_ptr<VaulderDocumentVersionMetadata> first = record.TakeDocumentVersion(v);
  // The size comes from the file opened here, not from what the sender recorded.
  first->FileSize = size;
  p.version_count = 1;
  p.first_version_metadata = std::move(first);
  p.private_data = std::make_unique<VaulderDocumentPrivateData>(record.GetDocumentPrivateData());
  p.header = std::move(header);
  p.metadata = std::move(metadata);

  auto action = std::make_unique<Action>();
  action->InitCreateObjects(0, kDocumentObject, std::move(create));
  action->progress_text = "Creating document: " + name + " (" + place + " of " + records + ")...";
  action->file_names = {path};
  // The action takes over the open handle, so the file is not opened a second time by path for the
  // upload.
  action->open_handles.push_back(std::move(file));
  action->version_ids = {1};
  action->secure_delete_source = true;
  action->second_upload = false;
  // While more versions follow, the document stays locked here; the add-version step refuses a
  // document without a local lock.
  action->keep_locked = step.more;
  action->copy_job_id = job_id;
  static_cast<void>(actions_.EnqueueAction(std::move(action), true));
  return StepQueued(step);
}

// Add-version step: version v of the document created for record d.
bool DocInterOfficeCopy::QueueAddVersionStep(const CopyStep& step) {
  const uint64_t job_id = step.job_id;
  const int32_t d = step.d;
  const int32_t v = step.v;
  const uint64_t created = step.created;
  const bool more = step.more;
  const std::string& path = step.path;
  VaulderInterOfficeDocument& record = step.record;
  // A version can only be added once the job knows the document's id, so a zero here is fatal.
  if (created == 0) VAULDER_FATAL(kCopyNextFile);
  vaulder_object_info info;
  if (!docs_.GetObjectInfo(
          info, created, vaulder_object_info::kLock | vaulder_object_info::kVersionSummary, true)) {
    // During closing or after a lost session the missing information proves nothing, so the job
    // keeps its position for a later resume. Otherwise the document is gone and the rest of its
    // record is skipped.
    if (central_.IsClosing() || !IsOnlineOrOffline()) return false;
    central_.SetStatusMessage("Copy error: document does not exist, skipping");
    return SkipRecord(job_id, d, 0);
  }
  std::string reason;
  // Adding a version needs a document that is locked here, has its previous version complete and
  // is fully downloaded. The first condition that fails is the one reported.
  if (!info.get_is_locked_locally()) {
    reason = "no local lock";
  } else if (info.get_has_incomplete_version()) {
    reason = "previous version is not complete";
  } else if (info.get_is_unsynchronized()) {
    reason = "not downloaded";
  }
  if (!reason.empty()) {
    central_.SetStatusMessage("Copy error: bad document state (" + reason + "), skipping");
    return SkipRecord(job_id, d, 0);
  }
  int64_t size = 0;
  FileHandle file = OpenVersion(path, size);
  if (!file.valid()) return SkipRecord(job_id, d, 0);
  const uint32_t current = info.get_current_version_id();
  // The difference flag is read before the version is taken out of the record on the next line.
  const bool delta = record.GetDocumentVersionDelta(v);
  std::unique_ptr<VaulderDocumentVersionMetadata> metadata = record.TakeDocumentVersion(v);
  metadata->FileSize = size;

  // Creating the version and uploading its content are two actions that belong together, so they
  // share one group.
  const int32_t group = actions_.NewActionGroupId();
  auto version = std::make_unique<Action>();
  // A difference names the document's current version as its parent, such as 2 when two versions
  // exist; a full version passes 0.
  version->InitCreateVersion(
      group, kDocumentObject, created, static_cast<int64_t>(info.get_timestamp()), 1,
      delta ? static_cast<int32_t>(current) : 0, std::move(metadata), nullptr, true);
  version->progress_text = "Beginning copy document version upload (version " +
                           CopyCount(static_cast<size_t>(v) + 1) + " of " +
                           CopyCount(static_cast<size_t>(step.versions)) + ", document " +
                           step.place + " of " + step.records + ")...";
  version->file_path = path;
  version->keep_locked = more;
  version->secure_delete_source = true;
  version->second_upload = false;
  version->copy_job_id = job_id;

  vaulder::stream_identity identity;
  identity.object_id = created;
  // The version does not exist yet when the stream is built, so its id is left at 0, as in the
  // upload action below.
  identity.version_id = 0;
  // The stream receives the descriptor that the handle gives up, so the handle no longer closes it
  // when this function returns.
  auto stream = std::make_unique<FileConstructorInputStream>(
      CopyChunkSize(central_.GetUserOptions()), identity, std::make_unique<OutputStreamArray>(),
      path, file.Release(), false);
  auto upload = std::make_unique<Action>();
  upload->InitUploadVersion(group, kDocumentObject, created, 0, !delta, std::move(stream), path,
                            more, true, false, true);
  upload->completion_text = "Copy document version upload complete";
  upload->copy_job_id = job_id;
  // The version must be queued ahead of its upload, which needs it to exist. Only then does
  // StepQueued record the position and start the queue.
  static_cast<void>(actions_.EnqueueAction(std::move(version), true));
  static_cast<void>(actions_.EnqueueAction(std::move(upload), true));
  return StepQueued(step);
}

}  // namespace vaulder_app
