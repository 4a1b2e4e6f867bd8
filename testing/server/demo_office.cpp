/*
 * Fills a running test server's office with sample content by driving one real engine client per
 * member. The lists of signatures, documents and messages are plain data; make_demo_content walks
 * them once per member and hands each member's entries to a member_session. The session sends a
 * request through its client, then blocks on its event recorder until the matching event arrives,
 * so the asynchronous client is used as if it were synchronous. Ids from earlier turns are carried
 * to later ones: check-ins need the document's id and replies the id of the message they answer.
 * The first failure stops further work and leaves its text in the caller's string.
 */
#include "testing/server/demo_office.h"

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_version_metadata.h"
#include "app/records/message.h"
#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "testing/server/client_event_recorder.h"
#include "testing/server/client_records.h"
#include "testing/server/client_test_callbacks.h"

namespace vaulder::test_server {

namespace {

using client_testing::event_recorder;

constexpr uint32_t kDocumentType = 1;
constexpr uint32_t kMessageType = 2;
// The limit applies to each wait, not to a whole operation: check_in waits in turn for the lock,
// the download, the new version and the upload, so it can take up to four times this long.
constexpr int kPatienceSeconds = 60;
// The application's chunk size when the user's options name none (UploadChunkKB).
constexpr uint32_t kChunkSize = 256 * 1024;

// Describes the lists further down by hand, so a change to the documents, messages, signatures or
// policy has to be repeated in this text.
const char kWelcome[] =
    "Welcome to the demo office of Vaulder.\n"
    "\n"
    "This office lives as long as the test server that scripts/run.sh started: its keys,\n"
    "passphrases and content are new at every start, and nothing of it is kept.\n"
    "\n"
    "Its members are user01 (the security officer), user02 and user03. They made what you\n"
    "find here with their own clients:\n"
    "\n"
    "- this document, which View opened in the desktop's program for .txt files;\n"
    "- \"Project plan.txt\": user01 wrote the first version, user02 checked in the second\n"
    "  (Properties, Versions shows both);\n"
    "- \"Budget.csv\", made by user03;\n"
    "- a welcome message from user01, user02's reply, and a note from user03.\n"
    "\n"
    "user01 has signed every member's key, and user02 and user03 have signed user01's, so\n"
    "each member trusts the others: messages, replies and chats between members go without\n"
    "the question about untrusted users. Chat is switched on in the office's policy.\n"
    "\n"
    "Start a second member's client beside this one with\n"
    "\n"
    "    scripts/run.sh --second user02\n"
    "\n"
    "and the Users list shows both of you online.\n";

const char kPlanFirst[] =
    "Project plan\n"
    "\n"
    "1. Move the shared documents of the office into Vaulder.\n"
    "2. Every member signs the keys of the members they work with.\n"
    "3. Weekly backups of the office's local folders.\n";

// Holds the first version's text unchanged and adds to its end, which gives the second version a
// small difference from its parent.
const char kPlanSecond[] =
    "Project plan\n"
    "\n"
    "1. Move the shared documents of the office into Vaulder.\n"
    "2. Every member signs the keys of the members they work with.\n"
    "3. Weekly backups of the office's local folders.\n"
    "4. Archive the finished projects as self-extracting archives for the auditors.\n"
    "\n"
    "(user02: added the archive step.)\n";

const char kBudget[] =
    "Item,Quarter,Amount\n"
    "Licences,Q1,1200\n"
    "Training,Q1,800\n"
    "Backup disks,Q2,450\n"
    "Audit,Q3,2000\n";

// Runs one member's engine client with the application's record classes in a folder of its
// own: logs in through the server, synchronises, makes what it is asked to, and logs out when
// it goes. Each step waits at most kPatienceSeconds for its event.
class member_session {
 public:
  // The office and the failure string are borrowed and must outlive the session. Nothing is sent
  // yet; log_in opens the profile and connects.
  member_session(std::string user, uint16_t port, test_peer::office& office,
                 std::filesystem::path folder, std::string* failure)
      : user_(std::move(user)),
        port_(port),
        office_(office),
        folder_(std::move(folder)),
        failure_(failure) {
    // The record makers are added to the callbacks before the client gets them, and the recorder
    // observes the client before log_in, so no event of the session is missed.
    vaulder_client_callbacks callbacks = client_testing::test_callbacks(&recorder_);
    use_client_records(callbacks);
    use_client_message_records(callbacks);
    client_.set_callbacks(callbacks);
    recorder_.observe(&client_);
  }
  // The order matters: end the session while the recorder can still see it, detach the recorder,
  // let the event thread finish, and only then delete the folder the client worked in.
  ~member_session() {
    // A session that never came online, for instance because the profile did not open, has nothing
    // to stop and goes straight to the clean-up.
    if (client_.is_online_session()) {
      client_.stop_online();
      client_testing::eventually([&] { return client_.get_state() == vaulder_client::kClosed; },
                                 kPatienceSeconds);
    }
    recorder_.observe(nullptr);
    client_.wait_for_event_thread();
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do; a folder left behind is tolerated.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // The callbacks hold the address of this object's recorder, and two copies would share one
  // folder that each would delete.
  member_session(const member_session&) = delete;
  member_session& operator=(const member_session&) = delete;

  // What a check-in names: the version's content and description, and its delta parent.
  struct demo_version_ref {
    std::string name;
    // Borrowed, like the description: both strings must stay alive for the whole check-in.
    const std::string* content;
    const std::string* description;
    // Version ids count from 1 while the list's index counts from 0, so the entry at index 1 has
    // parent 1, the version made from index 0.
    uint32_t parent;
  };

  [[nodiscard]] bool log_in() {
    if (!client_.open(client_testing::loopback_settings(
            port_, folder_.string() + "/", user_, office_.name(), office_.passphrase(user_)))) {
      return fail("the profile does not open");
    }
    // Going online only starts the synchronisation. The later steps read the user list and send
    // requests, so the summary event is awaited first.
    if (!client_.start_online()) return fail("the session does not start");
    if (!recorder_.wait_for(kEventSynchronisationSummary, kPatienceSeconds)) {
      return fail("no synchronisation");
    }
    // Notifications the client still holds back reach the recorder only on release, and the waits
    // of the later steps depend on them.
    client_.release_blocked_notifications();
    return true;
  }

  // A new document with its first version, as the create wizard makes it: shared with every
  // other member as an author, the creator its manager. Its id, 0 after a failure.
  uint64_t create_document(const demo_document& document) {
    // Needs at least one version in the list; front() on an empty one is undefined.
    const demo_document::version& first = document.versions.front();
    vaulder_client_create_object_parameters entry;
    entry.object_type = kDocumentType;
    entry.first_version = true;
    auto header = std::make_unique<VaulderDocument>();
    header->SetDocumentName(document.name);
    header->SetPathFolders(document.folders);
    header->SetDescription(document.description);
    std::vector<std::string> key;
    // The unique id is built from the name and the folders alone; the description and the content
    // play no part in it.
    VaulderDocument::BuildUniqueID(document.name, document.folders, key);
    if (!client_.make_object_unique_id(key, entry.unique_id)) return fail_id("no unique id");
    auto metadata = std::make_unique<VaulderDocumentMetadata>();
    // The header is set and at once cleared again, so the metadata is not left pointing at an
    // object whose ownership moves to the entry below.
    metadata->SetHeader(header.get());
    metadata->SetHeader(nullptr);
    auto version = std::make_unique<VaulderDocumentVersionMetadata>();
    version->FileSize = static_cast<int64_t>(first.content.size());
    version->SetDescription(first.description);
    // Also fills in the timestamp of the user list that the share list was based on.
    if (!share_with_everyone(entry.share_list, vaulder_object_share_list::kAuthor,
                             entry.last_known_user_timestamp)) {
      return fail_id("no user list");
    }
    entry.header = std::move(header);
    entry.metadata = std::move(metadata);
    entry.first_version_metadata = std::move(version);
    const uint64_t id = create(std::move(entry), document.name);
    // The first version was created along with the document and has id 1, so only its content is
    // still to be sent. A 0 after a failed upload does not mean that the document is absent from
    // the office.
    if (id == 0 || !upload(id, 1, first.content, document.name)) return 0;
    return id;
  }

  // A check-out and check-in of `version` as the next version of document `id`, a delta of
  // its current one: locked and downloaded, the version created, its content uploaded and the
  // lock released.
  [[nodiscard]] bool check_in(uint64_t id, const demo_version_ref& version) {
    // One variable serves all the requests in turn, which works because each request's event is
    // awaited before the next call overwrites the id.
    int32_t request_id = 0;
    if (!client_.request_lock_objects({id}, request_id) || !succeeded(request_id)) {
      return fail("the lock on " + version.name + " was refused");
    }
    // Waits for the download's own finishing event rather than for the request's success, as
    // upload does for its content.
    if (!client_.request_download_object_versions(id, request_id) ||
        !event_of(kEventDownloadFinished, request_id)) {
      return fail("the download of " + version.name + " did not finish");
    }
    VaulderDocumentVersionMetadata metadata;
    metadata.FileSize = static_cast<int64_t>(version.content->size());
    metadata.SetDescription(*version.description);
    uint32_t version_id = 0;
    // The server's choice of version id comes back in version_id; a 0 counts as failure even when
    // the request succeeded, since the upload needs a real id.
    if (!client_.request_create_object_version(id, true, 1, version.parent, &metadata, nullptr,
                                               request_id, &version_id) ||
        !succeeded(request_id) || version_id == 0) {
      return fail("no new version of " + version.name);
    }
    return upload(id, version_id, *version.content, version.name);
  }

  // A signature on `signed_user`'s current key set, sent as Key Signing's OK sends it.
  [[nodiscard]] bool sign_key(const std::string& signed_user, bool transitive) {
    // Takes the user's record from the client, lets the client make the signature, and then sends
    // it as a separate request; only that last part waits for the server.
    std::unique_ptr<vaulder_user> target;
    if (!client_.get_user(signed_user, target) || target == nullptr) {
      return fail("no record of " + signed_user);
    }
    // The request takes a list, so the single signature is made directly in the first slot of a
    // list of one.
    std::vector<std::unique_ptr<vaulder_user_key_signature>> signatures(1);
    if (!client_.sign_user_key_set(*target, transitive, signatures[0]) ||
        signatures[0] == nullptr) {
      return fail("no signature on " + signed_user + "'s key");
    }
    int32_t request_id = 0;
    if (!client_.request_set_user_key_signatures(signatures, request_id) ||
        !succeeded(request_id)) {
      return fail("the signature on " + signed_user + "'s key was refused");
    }
    return true;
  }

  // A message as the compose window sends it: the recipients readers, the sender its manager.
  // Its id, 0 after a failure.
  uint64_t send_message(const demo_message& message, const std::vector<uint64_t>& chain) {
    vaulder_client_create_object_parameters entry;
    entry.object_type = kMessageType;
    auto header = std::make_unique<VaulderMessage>();
    header->Subject = message.subject;
    header->Sender = user_;
    header->Recipients = message.recipients;
    header->IdChain = chain;
    auto metadata = std::make_unique<VaulderMessageMetadata>();
    metadata->Body = message.body;
    std::unique_ptr<vaulder_user_info> users;
    if (!client_.get_user_info(users) || users == nullptr) return fail_id("no user list");
    // The timestamp comes from the client's own user list, as for documents, but the share list
    // names just the recipients and the sender, not the whole office.
    entry.last_known_user_timestamp = users->get_newest_timestamp();
    for (const std::string& name : message.recipients) {
      entry.share_list.set_permissions(name, vaulder_object_share_list::kReader);
    }
    entry.share_list.set_manager(user_);
    // Unlike a document, a message gets no id derived from its name, so its subject is not used to
    // tell it from others.
    entry.unique_id.set_null();
    entry.header = std::move(header);
    entry.metadata = std::move(metadata);
    // The body travels inside the metadata, so no upload follows the creation.
    return create(std::move(entry), "the message \"" + message.subject + "\"");
  }

 private:
  // Returns false so that a caller can report and leave in one statement. Each call overwrites the
  // text, so callers that pass on a helper's failure, such as create_document after upload, do not
  // call it again.
  bool fail(const std::string& what) {
    *failure_ = user_ + ": " + what;
    WriteLogLine("make_demo_content: " + *failure_);
    return false;
  }
  uint64_t fail_id(const std::string& what) {
    fail(what);
    return 0;
  }

  // Reports nothing itself; the caller does. The names come straight from the office object, the
  // timestamp from the client, and the session's own user is left out of the loop because it
  // becomes the manager.
  bool share_with_everyone(vaulder_object_share_list& list, uint32_t others,
                           int64_t& user_timestamp) {
    std::unique_ptr<vaulder_user_info> users;
    if (!client_.get_user_info(users) || users == nullptr) return false;
    user_timestamp = users->get_newest_timestamp();
    for (const std::string& name : office_.user_names()) {
      if (name != user_) list.set_permissions(name, others);
    }
    list.set_manager(user_);
    return true;
  }

  // The event of `code` for `parameter`, waited for; null when none came.
  std::optional<engine_event> event_of(int32_t code, int32_t parameter) {
    // The wait tells only whether the event came, so the recorded events are then searched for it
    // and the first match is returned.
    if (!recorder_.wait_for_event(code, parameter, kPatienceSeconds)) return std::nullopt;
    for (const engine_event& e : recorder_.events()) {
      if (e.code == code && e.parameter == parameter) return e;
    }
    return std::nullopt;
  }

  // Any result other than success counts as failure, so callers need not tell a refusal from the
  // rest.
  bool succeeded(int32_t request_id) {
    return recorder_.completion(request_id, kPatienceSeconds) == kEventRequestSucceeded;
  }

  // Takes the entry by value because its header and metadata are owned pointers that move into the
  // payload.
  uint64_t create(vaulder_client_create_object_parameters entry, const std::string& what) {
    auto payload = std::make_shared<std::vector<vaulder_client_create_object_parameters>>();
    payload->push_back(std::move(entry));
    int32_t request_id = -1;
    if (!client_.enqueue_request_create_objects(payload, request_id) || !succeeded(request_id)) {
      return fail_id(what + " was not created");
    }
    // The completion gave only the code; the event itself is needed for its data_id, under which
    // the client keeps the request's result.
    const std::optional<engine_event> done = event_of(kEventRequestSucceeded, request_id);
    std::unique_ptr<vaulder_client_request_data> created;
    // One entry was sent, so exactly one id must come back; any other number is treated as a
    // failure.
    if (!done || !client_.pop_request_data(done->data_id, created) || created == nullptr ||
        created->first_ids.size() != 1) {
      return fail_id(what + ": no id");
    }
    return static_cast<uint64_t>(created->first_ids[0]);
  }

  bool upload(uint64_t id, uint32_t version_id, const std::string& content,
              const std::string& what) {
    // Names the same object and version as the request below, so the stream and the upload agree
    // on what the content belongs to.
    vaulder::stream_identity identity;
    identity.object_id = id;
    identity.version_id = version_id;
    // The stream gets a raw pointer and a 32-bit size. The demo texts live in a static list, so
    // they remain valid even if the wait below gives up first.
    auto source = std::make_unique<MemoryConstructorInputStream>(
        kChunkSize, identity, nullptr, reinterpret_cast<const uint8_t*>(content.data()),
        static_cast<uint32_t>(content.size()));
    int32_t request_id = 0;
    if (!client_.request_upload_object_version(id, false, version_id, false, std::move(source),
                                               request_id) ||
        !event_of(kEventUploadFinished, request_id)) {
      return fail("the upload of " + what + " did not finish");
    }
    return true;
  }

  const std::string user_;
  const uint16_t port_;
  test_peer::office& office_;
  const std::filesystem::path folder_;
  std::string* failure_;
  // Declared before the client so that it is destroyed after it: the client's callbacks refer to
  // this recorder.
  event_recorder recorder_;
  vaulder_client client_;
};

}  // namespace

// Names must be unique, since make_demo_content keeps the ids by name. Versions stand in order,
// and the author of a later one must have a turn after the author before it, as user02 does after
// user01.
const std::vector<demo_document>& demo_documents() {
  static const std::vector<demo_document> documents = {
      {"Welcome to the demo office.txt",
       {"Office", "Shared"},
       "What the demo office holds",
       {{"user01", "First version", kWelcome}}},
      {"Project plan.txt",
       {"Office", "Shared", "Plans"},
       "The office's plan for the year",
       {{"user01", "First draft", kPlanFirst}, {"user02", "Added the archive step", kPlanSecond}}},
      {"Budget.csv",
       {"Office", "Shared", "Plans"},
       "Figures for the year",
       {{"user03", "", kBudget}}},
  };
  return documents;
}

// A reply must answer a message whose sender has an earlier turn, or one earlier in the list by
// the same sender; otherwise the answered id is still 0. Here entry 1 by user02 answers entry 0 by
// user01.
const std::vector<demo_message>& demo_messages() {
  static const std::vector<demo_message> messages = {
      {"user01",
       {"user02", "user03"},
       "Welcome to the demo office",
       "Hello both,\n\nthe project plan and the welcome document are in Office\\Shared. user02, "
       "please add the archive step to the plan.\n\nuser01",
       -1},
      {"user02",
       {"user01"},
       "Re: Welcome to the demo office",
       "Done: the plan has a second version now.\n\nuser02> Hello both,\nuser02> the project plan "
       "and the welcome document are in Office\\Shared.",
       0},
      {"user03", {"user01"}, "Budget", "The budget for the year is in Office\\Shared\\Plans.", -1},
  };
  return messages;
}

const std::vector<demo_key_signature>& demo_key_signatures() {
  static const std::vector<demo_key_signature> signatures = {
      {"user02", "user01", true},
      {"user03", "user01", true},
  };
  return signatures;
}

// The level is captured by value because the maker runs after this function has returned. Changed
// is cleared last, so the policy goes out unmarked although chat was just switched on.
void use_demo_policy(test_peer::record_makers& makers, int32_t level) {
  makers.office_options = [level](const std::string& office_name) {
    std::unique_ptr<COfficeOptions> policy = client_records_policy(office_name, level);
    policy->EnableChat = true;
    policy->Changed = false;
    return test_peer::record_makers::object_ptr(std::move(policy));
  };
}

bool make_demo_content(uint16_t port, test_peer::office& office, const std::string& scratch_folder,
                       std::string* failure) {
  // mkdtemp replaces the X characters in place, so the string must be writable and afterwards
  // holds the real folder's path.
  std::string pattern = (std::filesystem::path(scratch_folder) / "vaulder-demo-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    *failure = "no scratch folder in " + scratch_folder;
    return false;
  }
  const std::filesystem::path scratch = pattern;
  // Each member in turn does its share: keys it signs, documents it creates, versions it checks
  // in, messages it sends, in the order of the lists.
  std::map<std::string, uint64_t> document_ids;
  std::vector<uint64_t> message_ids(demo_messages().size(), 0);
  bool made = true;
  // The turn order carries the dependencies between the lists. An entry by a member not named here
  // would be passed over without an error.
  for (const std::string user : {"user01", "user02", "user03"}) {
    if (!made) break;
    // Lives for one pass of the loop, so this member is logged out and its folder removed before
    // the next one logs in.
    member_session member(user, port, office, scratch / user, failure);
    made = member.log_in();
    for (const demo_key_signature& signature : demo_key_signatures()) {
      if (made && signature.signer == user) {
        made = member.sign_key(signature.signed_user, signature.transitive);
      }
    }
    for (const demo_document& document : demo_documents()) {
      // For the project plan, user01's turn creates the document from index 0 and skips index 1;
      // user02's turn skips index 0 and checks in index 1 with parent 1.
      for (size_t i = 0; made && i < document.versions.size(); ++i) {
        if (document.versions[i].author != user) continue;
        if (i == 0) {
          document_ids[document.name] = member.create_document(document);
          made = document_ids[document.name] != 0;
        } else {
          made = member.check_in(document_ids[document.name],
                                 {document.name, &document.versions[i].content,
                                  &document.versions[i].description, static_cast<uint32_t>(i)});
        }
      }
    }
    for (size_t i = 0; made && i < demo_messages().size(); ++i) {
      const demo_message& message = demo_messages()[i];
      if (message.sender != user) continue;
      // Holds only the message answered directly, not that message's own chain; it stays empty for
      // a message that starts a conversation.
      std::vector<uint64_t> chain;
      if (message.reply_to >= 0)
        chain.push_back(message_ids[static_cast<size_t>(message.reply_to)]);
      message_ids[i] = member.send_message(message, chain);
      made = message_ids[i] != 0;
    }
  }
  // The last session has ended by now, so no client still uses the folder. This also runs after a
  // failure, while content already made stays in the office.
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return made;
}

}  // namespace vaulder::test_server
