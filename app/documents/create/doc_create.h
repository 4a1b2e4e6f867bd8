// The creation of documents as the documents area sees it: a new document of a type (from the
// desktop's template, through the create wizard), a new folder (its description document), a
// chat log and a message archive (named uniquely here: "(n)" against the stored documents, then
// against a file left in the working folder), the welcome document a user's first login asks
// for, and the answer to a confirmed create: each created document's first version queued for
// upload at the head of the queue, in creation order, with its upload entry and, for a file in
// the working folder, its locked work entry. Every creator queues one create action (type 9)
// and posts the pump; a file it made is securely deleted when a later step fails.
//
// A work file's checksum is computed while the upload reads the file, on the engine's thread:
// the sink writes into a list of its own, and the list becomes the work entry's checksum only
// when the upload has finished (`TakeUploadChecksum`, GUI thread), so the state is never
// written from two threads. GUI thread only.
#ifndef APP_DOCUMENTS_CREATE_DOC_CREATE_H
#define APP_DOCUMENTS_CREATE_DOC_CREATE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/documents/create/create_wiz_seams.h"

class QWidget;
struct ChatStateInfo;
struct CreateWizParams;
class VaulderFileIterator;
class vaulder_object_share_list;
class vaulder_share_groups;
class vaulder_user_info;

namespace vaulder_app {

struct Action;
struct CreateWizDlgParams;
struct EMAIL_NOTIFICATION_PARAMS;
class CDocInterface;
class DocumentActions;
class DocumentsCentral;
class EnginePort;
class WorkingFiles;

// The welcome document's name and description.
inline constexpr char kWelcomeDocumentName[] = "Welcome to Vaulder.rtf";
inline constexpr char kWelcomeDocumentDescription[] = "Vaulder welcome document";

// What the creators need of the shell beyond the seams: the lockout, the modal wizards (the
// program runs the real ones; tests answer), the default folder of a new document, the filter
// tree's folders and the share page's services. Unset members take their defaults: not locked
// out, the real create wizard, no e-mail wizard (nothing sent), an empty default folder.
struct DocCreateHost {
  std::function<bool()> is_locked_out;
  std::function<int(CreateWizDlgParams&)> run_wizard;
  std::function<int(const EMAIL_NOTIFICATION_PARAMS&)> email_wizard;
  std::function<std::vector<std::string>(const std::string& file)> default_folders;
  std::function<std::vector<std::vector<std::string>>()> folder_nodes;
  CreateWizServices* services = nullptr;
  QWidget* owner = nullptr;
  std::string templates_folder;  // empty: the user's Templates folder
  // The imports' entry: the file can be opened exclusively (1 yes, 0 no, -1 the user
  // cancelled; unset: yes), the import warning (kind 2), and the first step of a registered
  // import (the file iterator's id and the group; unset: no import starts).
  std::function<int(const std::string& path)> can_open;
  std::function<void()> show_import_warning;
  std::function<bool(uint64_t iterator_id, int32_t group)> import_next_file;
};

// The recipients of an automatic e-mail notification and the documents it names: every member
// of the wizard's share list but `own_name`, with full name and address from `users`; the
// documents are the files of `iterator` (an import) at the folders it maps them to, else the
// wizard's one named document (whose folder path must not be empty). A name the user typed
// replaces each file's own, as the import names the document. False when the share list has
// fewer than two members or no document is named.
bool CreateWizParamsToEmailNotificationParams(const CreateWizParams& choices,
                                              const VaulderFileIterator* iterator,
                                              const vaulder_user_info& users,
                                              const std::string& own_name,
                                              EMAIL_NOTIFICATION_PARAMS& out);

// Queues the signatures the share page made as one set-key-signatures action in `group` at the
// tail, emptying `signatures`; nothing for none. True when one was queued.
bool QueueKeySignatureAction(DocumentActions& actions,
                             std::unique_ptr<CreateWizSignatures>& signatures, int32_t group = 0);

class DocCreate {
 public:
  // None is owned; all outlive this object. `welcome_text` gives the office's welcome text.
  // It takes the whole engine port: a creation asks the session's state, reads the users and
  // share groups for the wizard and makes and looks up the documents' unique ids.
  DocCreate(CDocInterface& docs, DocumentsCentral& central, DocumentActions& actions,
            WorkingFiles& working, EnginePort& engine, std::function<std::string()> welcome_text);
  ~DocCreate();
  DocCreate(const DocCreate&) = delete;
  DocCreate& operator=(const DocCreate&) = delete;

  // Writes the welcome file and queues its creation (action 9, login-check mark); false (logged)
  // when the session is not online or a step failed.
  bool CreateWelcomeDocument(QWidget* parent);
  void SetHost(DocCreateHost host) { host_ = std::move(host); }

  // A new document through the wizard (mode 0) with a proposed name and the type's template
  // (empty: found by the extension); true when its creation was queued.
  bool CreateDocWizard(const std::string& default_name, const std::string& template_path);
  // A new folder through the wizard (mode 1): its description document.
  bool OnNewFolder();
  // The chat area's log of an ended chat, in "My Chat Logs"; false (the chat area keeps the
  // record) when it was not queued.
  bool CreateChatLogDoc(const ChatStateInfo& info);
  // The message area's archive file, moved (not copied) into "My Message Archives"; a file
  // that cannot be moved stays where it is.
  bool CreateMessageArchive(const std::string& path);
  // The import of chosen files (the Import command, files dropped on the area): the wizard in
  // mode 2, then a file iterator registered with the choices and its first step; true when
  // the import started. A file of the working folder stops it with a message.
  bool ImportFiles(std::vector<std::string> files);

  // Queues the created documents' uploads; true when any was processed.
  bool ServerResponseCreateSuccess(Action& action);
  // After an upload of `id` ended: when it `finished`, the checksum it computed becomes the work
  // entry's (when the document has one); an aborted one's is dropped. Nothing for an upload
  // without a checksum.
  void TakeUploadChecksum(uint64_t id, bool finished);

 private:
  // What a create action carries besides its file.
  struct NewDocument {
    std::string name;
    std::vector<std::string> folders;
    std::string status;
    std::string description;
    bool email_notification = false;
    std::string version_description;
    bool read_receipt = false;
    bool skip_unique_id_check = true;
    int64_t size = 0;
    // The share list; none: the current user as Manager.
    const vaulder_object_share_list* share_list = nullptr;
    std::string progress_text;
    std::string completion_text;
    bool keep_locked = false;
    bool second_upload = false;
    bool secure_delete_source = true;
  };
  // Builds the create action for the open file `handle` at `path` and queues it at the tail;
  // false (logged, nothing queued) when the user list or the unique id cannot be had.
  bool QueueCreate(const char* where, const NewDocument& document, const std::string& path, int fd,
                   bool welcome);
  // The name for a new chat log or archive in `folders`, unique among the stored documents and
  // then among the working folder's files, with its working path; false (logged) on failure.
  bool UniqueWorkingName(const char* where, const std::string& first,
                         const std::vector<std::string>& folders, std::string& name,
                         std::string& path);
  // The wizard's record, the user list and share groups of the engine for `mode`; false when
  // either cannot be read.
  bool FillWizard(CreateWizDlgParams& params, CreateWizParams& choices,
                  std::unique_ptr<vaulder_user_info>& users,
                  std::unique_ptr<vaulder_share_groups>& groups, int32_t mode,
                  const std::string& name);
  int RunWizard(CreateWizDlgParams& params);
  bool SessionUsable();
  bool LockedOut() { return host_.is_locked_out && host_.is_locked_out(); }
  void Inform(const std::string& text);

  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentActions& actions_;
  WorkingFiles& working_;
  EnginePort& engine_;
  std::function<std::string()> welcome_text_;
  DocCreateHost host_;
  // The checksums the running uploads fill, by document.
  std::map<uint64_t, std::shared_ptr<std::vector<uint32_t>>> checksums_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_CREATE_DOC_CREATE_H
