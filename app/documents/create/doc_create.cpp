/*
 * Creates documents in two stages around the server's answer. QueueCreate packs a document's
 * header, metadata and open file into a create action; once the server has given the ids,
 * ServerResponseCreateSuccess turns each id into an upload action that takes over the matching
 * file and descriptor. CreateWelcomeDocument is a creator that writes its own file first. The
 * stages are tied together by index: ids, file names and handles of one action run in parallel.
 * checksums_ links an upload to TakeUploadChecksum, which must be called when that upload ends.
 */
#include "app/documents/create/doc_create.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_seams.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_version_metadata.h"
#include "app/records/options.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/streams/checksum_output_stream.h"
#include "engine/streams/file_constructor_input_stream.h"

namespace vaulder_app {

namespace {

constexpr char kWelcome[] = "CDocInterface::CreateWelcomeDocument";

// The checksum sink of an upload, over a list it shares with the documents area: the engine's
// thread writes it while the upload reads the file; the GUI thread reads it after the upload
// has finished.
class SharedChecksumSink final : public OutputStream {
 public:
  explicit SharedChecksumSink(std::shared_ptr<std::vector<uint32_t>> sums)
      : sums_(std::move(sums)), inner_(*sums_) {}
  bool AppendData(const uint8_t* bytes, uint32_t length, bool last) override {
    return inner_.AppendData(bytes, length, last);
  }
  bool SetEndOfData() override { return inner_.SetEndOfData(); }
  void Abort() override { inner_.Abort(); }

 private:
  // Declared before inner_ because members are built in this order and inner_ is constructed on
  // the list. The shared ownership keeps the list alive for the sink even after the map has
  // dropped its entry.
  std::shared_ptr<std::vector<uint32_t>> sums_;
  ChecksumOutputStream inner_;
};

// Writes all of `bytes`; false on any failure.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the data: if 6 of 10 bytes are taken, the next call starts at
    // offset 6 with 4 left. An interrupted call is repeated, while a result of 0 counts as failure
    // so that the loop cannot spin forever.
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// Gives an empty string when the action has no create parameters, the index is past their end, or
// the header is not a VaulderDocument.
std::string CreatedName(const Action& action, size_t index) {
  if (!action.create_parameters || index >= action.create_parameters->size()) return {};
  const auto* header =
      dynamic_cast<const VaulderDocument*>((*action.create_parameters)[index].header.get());
  return header != nullptr ? header->GetLeadingString() : std::string();
}

}  // namespace

DocCreate::DocCreate(CDocInterface& docs, DocumentsCentral& central, DocumentActions& actions,
                     WorkingFiles& working, EnginePort& engine,
                     std::function<std::string()> welcome_text)
    : docs_(docs),
      central_(central),
      actions_(actions),
      working_(working),
      engine_(engine),
      welcome_text_(std::move(welcome_text)) {}

DocCreate::~DocCreate() = default;

bool DocCreate::CreateWelcomeDocument(QWidget* parent) {
  // Checked before anything is written, so a refusal here leaves no file behind.
  if (central_.IsClosing() || central_.GetConnectionState() != kDocOnline ||
      !engine_.is_session_ready() || !engine_.is_online_session()) {
    return false;
  }
  const std::string user = central_.GetUserName();
  const std::vector<std::string> folders = {"Users", user + "'s documents"};
  std::string path;
  if (!working_.CreateWorkingFileName(parent, path, kWelcomeDocumentName, folders)) {
    vaulder::WriteLogLine(std::string(kWelcome) + " - unable to create working file name");
    return false;
  }
  // Owner-only, never executable; an earlier welcome file is replaced.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    vaulder::WriteLogLine(std::string(kWelcome) + " - unable to create welcome file");
    return false;
  }
  // From here the handle owns the descriptor, and the failure path below closes it before the file
  // is deleted.
  FileHandle handle(fd);
  std::string content = welcome_text_ ? welcome_text_() : std::string();
  // The closing zero byte is part of the file and is counted in document.size: a text of 100 bytes
  // makes a document of 101.
  content.push_back('\0');
  // The same descriptor is later handed to the upload's stream, so its position must go back from
  // the end of the written text to the start.
  if (!WriteAll(fd, content) || ::lseek(fd, 0, SEEK_SET) != 0) {
    handle.Close();
    central_.SecureDeleteFiles({path});
    vaulder::WriteLogLine(std::string(kWelcome) + " - unable to write welcome file");
    return false;
  }

  NewDocument document;
  document.name = kWelcomeDocumentName;
  document.folders = folders;
  document.description = kWelcomeDocumentDescription;
  document.size = static_cast<int64_t>(content.size());
  document.progress_text = "Creating welcome document...";
  document.completion_text = "Welcome document created";
  // Ownership passes to QueueCreate, which closes the descriptor on its own failures; only the
  // file at the path is left to delete here.
  const int fd_for_action = handle.Release();
  if (!QueueCreate(kWelcome, document, path, fd_for_action, true)) {
    central_.SecureDeleteFiles({path});
    return false;
  }
  return true;
}

bool DocCreate::QueueCreate(const char* where, const NewDocument& document, const std::string& path,
                            int fd, bool welcome) {
  // Wrapped before the first check so that each early return below closes the descriptor. The
  // caller must not use or close fd after the call, whatever the result.
  FileHandle handle(fd);
  const std::string user = central_.GetUserName();
  std::vector<vaulder_client_create_object_parameters> parameters(1);
  // A reference into the one-element vector: it must not be used after the vector has been moved
  // into the action, and the vector must not grow while it is in use.
  vaulder_client_create_object_parameters& p = parameters[0];
  // The welcome document takes the timestamp of the current user's own record; other documents
  // take the newest one of the whole user list.
  if (welcome) {
    std::unique_ptr<vaulder_user> me;
    if (!engine_.get_current_user(me) || me == nullptr) {
      vaulder::WriteLogLine(std::string(where) + " - unable to read the current user");
      return false;
    }
    p.last_known_user_timestamp = me->get_timestamp();
  } else {
    std::unique_ptr<vaulder_user_info> users;
    if (!engine_.get_user_info(users) || users == nullptr) {
      vaulder::WriteLogLine(std::string(where) + " - unable to read the user list");
      return false;
    }
    p.last_known_user_timestamp = users->get_newest_timestamp();
  }
  p.object_type = kDocumentObject;
  p.skip_unique_id_check = document.skip_unique_id_check;
  p.first_version = true;
  auto header = std::make_unique<VaulderDocument>();
  header->SetDocumentName(document.name);
  header->SetPathFolders(document.folders);
  header->SetStatus(document.status);
  header->SetDescription(document.description);
  header->AutomaticEmailNotification = document.email_notification;
  auto metadata = std::make_unique<VaulderDocumentMetadata>();
  // The metadata is given the header's address. Moving the unique_ptr into the parameters later
  // does not move the object, so that address stays the same.
  metadata->SetHeader(header.get());
  std::vector<std::string> key;
  VaulderDocument::BuildUniqueID(document.name, document.folders, key);
  if (!engine_.make_object_unique_id(key, p.unique_id)) {
    vaulder::WriteLogLine(std::string(where) + " - unable to make the unique id");
    return false;
  }
  if (document.share_list != nullptr) {
    document.share_list->copy_to(p.share_list);
  } else {
    p.share_list.set_permissions(user, vaulder_object_share_list::kManager);
  }
  p.version_count = 1;
  auto version = std::make_unique<VaulderDocumentVersionMetadata>();
  version->FileSize = document.size;
  version->SetDescription(document.version_description);
  version->ReadReceiptRequested = document.read_receipt ? 1 : 0;
  p.first_version_metadata = std::move(version);
  p.header = std::move(header);
  p.metadata = std::move(metadata);

  auto action = std::make_unique<Action>();
  action->InitCreateObjects(actions_.NewActionGroupId(), kDocumentObject, std::move(parameters));
  action->takes_created_ids = !welcome;
  action->progress_text = document.progress_text;
  action->completion_text = document.completion_text;
  // One path, one handle and version 1, matching the single object created: the server's answer
  // looks up path and handle by the index of the id, here 0.
  action->file_names = {path};
  action->open_handles.push_back(std::move(handle));
  action->version_ids = {1};
  action->keep_locked = document.keep_locked;
  action->second_upload = document.second_upload;
  action->secure_delete_source = document.secure_delete_source;
  if (welcome) {
    action->foreground = true;
    action->login_check = true;
  }
  if (!actions_.EnqueueAction(std::move(action), true)) return false;
  actions_.PostPumpActions();
  return true;
}

// Runs after the server has confirmed a create action. An iterator, backup or copy job must have
// exactly one id, and there must be a path for each id and at least one version id; anything else
// is a fatal error, since ids and files could not be paired.
bool DocCreate::ServerResponseCreateSuccess(Action& action) {
  const bool job =
      action.file_iterator_id != 0 || action.backup_marker != 0 || action.copy_job_id != 0;
  if (job && action.object_ids.size() != 1) {
    VAULDER_FATAL("CDocInterface::ServerResponseCreateSuccess");
  }
  if (action.file_names.size() < action.object_ids.size() || action.version_ids.empty()) {
    VAULDER_FATAL("CDocInterface::ServerResponseCreateSuccess");
  }
  CDocState& state = docs_.GetStateObject();
  const COptions* options = central_.GetUserOptions();
  // UploadChunkKB is in units of 1024 bytes; without user options the chunk is 256 * 1024 = 262144
  // bytes.
  const uint32_t chunk =
      static_cast<uint32_t>((options != nullptr ? options->UploadChunkKB : 256) * 1024);
  const uint32_t version_id = action.version_ids.front();
  bool any = false;
  // Paired with ResumeStores after the loop; an early return added in between would leave the
  // stores suspended.
  state.SuspendStores();
  // Walks backwards because each upload goes to the head of the queue: for ids 11, 12, 13 the
  // calls insert 13, 12, 11, which leaves 11 in front and the creation order intact.
  for (size_t i = action.object_ids.size(); i-- > 0;) {
    const uint64_t id = action.object_ids[i];
    const std::string& path = action.file_names[i];
    auto outputs = std::make_unique<OutputStreamArray>();
    // Only a file in the work folder that is not a backup gets a work entry. Its checksum starts
    // empty and is filled by TakeUploadChecksum; other uploads have no sink, so that call finds
    // nothing for them.
    if (state.IsInWorkFolder(path) && action.backup_marker == 0) {
      state.SetWorkInfo(id, static_cast<int32_t>(version_id), true, path, {});
      auto sums = std::make_shared<std::vector<uint32_t>>();
      checksums_[id] = sums;
      outputs->Add(new SharedChecksumSink(sums));
    }
    if (action.copy_job_id != 0) state.SetCopyJobDocID(action.copy_job_id, id);
    // Stays -1 when the action carries no valid handle at this index, leaving the stream just the
    // path. Otherwise Release gives the descriptor away, so clearing open_handles at the end does
    // not close it under the stream.
    int fd = -1;
    if (i < action.open_handles.size() && action.open_handles[i].valid()) {
      fd = action.open_handles[i].Release();
    }
    vaulder::stream_identity identity;
    identity.object_id = id;
    identity.version_id = version_id;
    auto stream = std::make_unique<FileConstructorInputStream>(chunk, identity, std::move(outputs),
                                                               path, fd, false);
    auto upload = std::make_unique<Action>();
    upload->InitUploadVersion(action.group_id, action.object_type, id, version_id, false,
                              std::move(stream), path, action.keep_locked,
                              action.secure_delete_source, action.second_upload, false);
    upload->file_iterator_id = action.file_iterator_id;
    upload->backup_marker = action.backup_marker;
    upload->copy_job_id = action.copy_job_id;
    if (action.backup_marker == 0) {
      upload->completion_text = "Document created: " + CreatedName(action, i);
    }
    static_cast<void>(actions_.EnqueueAction(std::move(upload), false));
    state.SetUploadInfo(id, static_cast<int32_t>(version_id), path, action.keep_locked,
                        action.secure_delete_source, action.second_upload, action.file_iterator_id,
                        action.backup_marker, action.copy_job_id);
    any = true;
  }
  state.ResumeStores();
  action.open_handles.clear();
  docs_.RefreshDocuments(action.object_ids, action.first_file);
  return any;
}

void DocCreate::TakeUploadChecksum(uint64_t id, bool finished) {
  const auto found = checksums_.find(id);
  if (found == checksums_.end()) return;
  // Moved out before the erase, which destroys the map's own pointer. The entry goes before
  // `finished` is looked at, so an aborted upload leaves nothing behind.
  const std::shared_ptr<std::vector<uint32_t>> sums = std::move(found->second);
  checksums_.erase(found);
  if (!finished) return;
  CDocState& state = docs_.GetStateObject();
  // The work entry may be gone by the time the upload ends; the checksum is then dropped.
  if (!state.HasWork(id)) return;
  state.GetWorkChecksum(id) = *sums;
  state.Store();
}

}  // namespace vaulder_app
