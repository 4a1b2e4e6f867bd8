/*
 * Makes the records that a test office hands out for documents, options and passphrases, and sets
 * a client's callbacks so that it can rebuild those records from their class tags. The two sides
 * have to agree: the makers and the class callbacks both switch on the object type, and both fall
 * back to ClearBuffer for types they don't handle. The field values set here come from the text,
 * user name or id passed in plus fixed constants, while passphrases are drawn at random. The
 * document office setup installs the plain makers first and then replaces some of them, so its
 * order matters. The message setup touches callbacks only.
 */
#include "testing/server/client_records.h"

#include <mutex>
#include <random>
#include <vector>

#include "app/records/document_classes.h"
#include "app/records/message.h"
#include "app/records/passphrase_validity.h"
#include "engine/base/fatal_error.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/serialization/engine_object_builder.h"
#include "security_tools/spell/spell_checker.h"
#include "testing/server/client_test_callbacks.h"

namespace vaulder::test_server {

namespace {

// Type 2 gets classes of its own only through use_client_message_records; the makers and the other
// callbacks here treat it like any other type that is not a document.
constexpr uint32_t kDocumentType = 1;
constexpr uint32_t kMessageType = 2;
// A constant instead of the clock, so notes and due times are the same in each run; tasks fall due
// at 1700086400.
constexpr int64_t kNoteTime = 1700000000;

// The metadata of the document named by `text`; `header`, when given, gets its summary.
std::unique_ptr<VaulderDocumentMetadata> make_metadata(const std::string& text,
                                                       VaulderDocument* header) {
  // Stands in when the caller gives no header, so the notes and tasks below are added the same way
  // in both cases.
  VaulderDocument scratch;
  auto metadata = std::make_unique<VaulderDocumentMetadata>();
  // Set before the note and task are added, because the summary has to reach the header as they go
  // in.
  metadata->SetHeader(header != nullptr ? header : &scratch);
  auto note = std::make_unique<CNote>();
  note->TimeWritten = kNoteTime;
  note->Subject = "About " + text;
  note->Text = "A note on " + text;
  note->Creator = "user01";
  metadata->AddNote(std::move(note));
  auto task = std::make_unique<CTask>();
  task->DueTime = kNoteTime + 86400;
  task->Description = "Review " + text;
  task->Creator = "user01";
  task->Recipients = {"user02"};
  metadata->AddTask(std::move(task));
  // Detaches the header before returning: scratch dies with this function, and a caller's header
  // may be destroyed before the metadata.
  metadata->SetHeader(nullptr);
  return metadata;
}

// Shared by the makers' unique_id_texts and the client's unique id callback, so both sides derive
// a document's identity from its header in the same way.
std::vector<std::string> document_key(const VaulderDocument& header) {
  std::vector<std::string> key;
  VaulderDocument::BuildUniqueID(header.GetLeadingString(), header.GetPathFolders(), key);
  return key;
}

// Callback 15: documents by their name and folders, as the office makes them (level 0).
void document_unique_id(uint32_t type, const vaulder_serialized_object& header,
                        vaulder_object_unique_id& out) {
  // The cast gives null for a header of another class, so even type 1 takes the office's default
  // id when its header is not a VaulderDocument.
  const auto* document = dynamic_cast<const VaulderDocument*>(&header);
  if (type != kDocumentType || document == nullptr) {
    return client_testing::office_unique_id(type, header, out);
  }
  client_testing::make_office_unique_id(document_key(*document), out);
}

uint32_t buffer_tag() { return ClearBuffer::kClassTag; }

}  // namespace

std::unique_ptr<COfficeOptions> client_records_policy(const std::string& office_name,
                                                      int32_t level) {
  auto policy = std::make_unique<COfficeOptions>();
  policy->Configured = true;
  policy->SecurityLevel = level;
  policy->KeyExpiryMonths = 12;
  policy->PasswordHistoryMonths = 6;
  policy->MinPasswordLength = 10;
  policy->EnableChat = false;
  policy->SetDefaultRecoveryAgents({"user01"});
  policy->SetCustomText(COfficeOptions::kWelcomeMessageSlot, "Welcome to " + office_name);
  // Comes after the setters, so whatever they do to the flag, the policy leaves here marked as
  // unchanged.
  policy->Changed = false;
  return policy;
}

// Draws candidates until one passes the check under the same policy that client_records_policy
// gives this office and level. A candidate looks like "aBc4-xYz0-Qrs7": three groups of three
// letters and a digit, joined by hyphens, 14 characters against the policy's minimum of 10. Each
// call gives a new result, so a caller that needs the passphrase again must keep it. After 1000
// refusals it ends in a fatal error.
std::string client_records_passphrase(const std::string& user_name, const std::string& office_name,
                                      int32_t level) {
  // Built on the first call and kept, so later calls reuse the same checker.
  static SpellChecker dictionary;
  const std::unique_ptr<COfficeOptions> policy = client_records_policy(office_name, level);
  std::random_device random;
  // random() is unsigned, so the remainder can't be negative: pick(26) gives 0 to 25.
  const auto pick = [&random](int count) { return static_cast<int>(random() % count); };
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string text;
    for (int word = 0; word < 3; ++word) {
      if (word > 0) text += '-';
      for (int letter = 0; letter < 3; ++letter) {
        // Picks the case first and then the offset: 'a' with an offset of 2 gives 'c', 'A' with 25
        // gives 'Z'.
        text += static_cast<char>((pick(2) == 0 ? 'a' : 'A') + pick(26));
      }
      text += static_cast<char>('0' + pick(10));
    }
    const ObfuscatedString candidate(text.c_str());
    // Zero means accepted; any other result discards the candidate and the loop draws a fresh one.
    if (CheckPassphraseValidity(*policy, candidate, user_name, std::string(), office_name,
                                std::string(), std::string(), std::string(), dictionary, nullptr,
                                nullptr) == 0) {
      return text;
    }
  }
  VAULDER_FATAL("client_records_passphrase");
}

// Both functions copy the office name and level when they are installed, so these must be set in
// options before this call; later changes to them have no effect here.
void use_client_passphrases(test_peer::office_options& options) {
  options.passphrase_text = [office_name = options.office_name,
                             level = options.level](const std::string& user_name) {
    return client_records_passphrase(user_name, office_name, level);
  };
  options.makers.passphrase_policy = [office_name = options.office_name, level = options.level] {
    // The policy is a temporary that lives only to the end of this expression, so the snapshot is
    // put into a ClearBuffer of its own before the policy goes.
    return ClearBuffer(
        *client_records_policy(office_name, level)->GetPassphrasePolicySnapshotData());
  };
}

std::unique_ptr<COptions> client_records_options(const std::string& user_name) {
  auto options = std::make_unique<COptions>();
  options->RecentDocumentCount = 20;
  options->UploadChunkKB = 128;
  // Each member's own mark, in a list no window shows (a reply prefix naming the member would
  // read as if the quoted text were the replier's).
  options->ReservedStringList = {user_name};
  options->SetHiddenFilters({3, 5});
  options->AddTrustedExtension("vsd");
  options->Changed = false;
  return options;
}

std::unique_ptr<VaulderDocument> client_records_header(const std::string& text) {
  auto header = std::make_unique<VaulderDocument>();
  header->SetDocumentName(text + ".txt");
  header->SetPathFolders({"Office", "Shared"});
  header->SetStatus("Draft");
  header->SetDescription("made by the test office for " + text);
  // Called only for the summary it leaves in the header; the metadata it returns is dropped.
  // client_records_metadata builds the same note and task from the same text, so the two records
  // agree although they are made separately.
  make_metadata(text, header.get());
  return header;
}

std::unique_ptr<VaulderDocumentMetadata> client_records_metadata(const std::string& text) {
  return make_metadata(text, nullptr);
}

std::unique_ptr<VaulderDocumentVersionMetadata> client_records_version_metadata(uint32_t kind) {
  auto metadata = std::make_unique<VaulderDocumentVersionMetadata>();
  metadata->SetDescription("version of kind " + std::to_string(kind));
  metadata->ReadReceiptRequested = 1;
  return metadata;
}

std::unique_ptr<VaulderDocumentPrivateData> client_records_private_data(
    const std::string& user_name, uint64_t id) {
  auto data = std::make_unique<VaulderDocumentPrivateData>();
  data->LastReadVersionId = 1;
  data->FlagValue = 2;
  data->FlagNote = "flag of " + user_name + " on object " + std::to_string(id);
  return data;
}

// The makers are kept and called later, so level is captured by value.
void use_client_records(test_peer::record_makers& makers, int32_t level) {
  using object_ptr = test_peer::record_makers::object_ptr;
  makers.office_options = [level](const std::string& office_name) {
    return object_ptr(client_records_policy(office_name, level));
  };
  makers.user_options = [](const std::string& user_name) {
    return object_ptr(client_records_options(user_name));
  };
  // Other object types keep the office's byte buffers (the makers' defaults).
  makers.header = [](uint32_t type, const std::string& text) -> object_ptr {
    if (type == kDocumentType) return client_records_header(text);
    return std::make_unique<ClearBuffer>(("header of " + text).c_str());
  };
  makers.metadata = [](uint32_t type, const std::string& text) -> object_ptr {
    if (type == kDocumentType) return client_records_metadata(text);
    return std::make_unique<ClearBuffer>(("metadata of " + text).c_str());
  };
  makers.version_metadata = [](uint32_t type, uint32_t kind) -> object_ptr {
    if (type == kDocumentType) return client_records_version_metadata(kind);
    return std::make_unique<ClearBuffer>("version metadata");
  };
  makers.private_data = [](uint32_t type, const std::string& user_name, uint64_t id) -> object_ptr {
    if (type == kDocumentType) return client_records_private_data(user_name, id);
    return std::make_unique<ClearBuffer>(
        ("notes of " + user_name + " on object " + std::to_string(id)).c_str());
  };
  makers.unique_id_texts = [](uint32_t type, const std::string& text) {
    if (type != kDocumentType) return std::vector<std::string>{text};
    // Builds a throwaway header just to read its key, so the texts match the header that the
    // header maker gives for the same text.
    return document_key(*client_records_header(text));
  };
}

// Derives a document's name, place and marks from its id alone, so the header and private data
// makers agree without sharing state. Id 30 gives "document 30.txt" in "Users" / "user01's
// documents" (30 % 4 is 2), flagged with 2 (divisible by 3) and hidden (divisible by 5). Id 1
// lands in "Plans", neither flagged nor hidden. The combinations repeat every 60 ids.
client_document_facts client_document_office_facts(uint64_t id) {
  client_document_facts facts;
  facts.name = "document " + std::to_string(id) + ".txt";
  switch (id % 4) {
    case 1:
      facts.folders = {"Office", "Shared", "Plans"};
      break;
    case 2:
      facts.folders = {"Users", "user01's documents"};
      break;
    case 3:
      facts.folders = {"user01's backups"};
      break;
    default:
      facts.folders = {"Office", "Shared"};
      break;
  }
  facts.flag = id % 3 == 0 ? 2 : 0;
  facts.hidden = id % 5 == 0;
  return facts;
}

namespace {

// The object's number in the text the office names it by ("object 3"); 0 when none.
uint64_t number_of(const std::string& text) {
  // Only what follows the last space counts, so earlier words may contain spaces too.
  const size_t space = text.rfind(' ');
  if (space == std::string::npos) return 0;
  try {
    // An empty tail, one that doesn't start with a number, or a number too large makes stoull
    // throw, which ends as 0. Trailing characters are ignored: "object 3x" gives 3.
    return std::stoull(text.substr(space + 1));
  } catch (...) {
    return 0;
  }
}

// Starts from the plain header and overrides its name and folders, keeping the status, description
// and summary. "object 3" becomes "document 3.txt" in "user01's backups", while its description
// still speaks of "object 3".
std::unique_ptr<VaulderDocument> office_document_header(const std::string& text) {
  auto header = client_records_header(text);
  const client_document_facts facts = client_document_office_facts(number_of(text));
  header->SetDocumentName(facts.name);
  header->SetPathFolders(facts.folders);
  return header;
}

}  // namespace

void use_client_document_office(test_peer::record_makers& makers, int32_t level) {
  using object_ptr = test_peer::record_makers::object_ptr;
  // Must run first, since it assigns the same makers and would otherwise undo the replacements
  // below.
  use_client_records(makers, level);
  makers.header = [](uint32_t type, const std::string& text) -> object_ptr {
    if (type == kDocumentType) return office_document_header(text);
    return std::make_unique<ClearBuffer>(("header of " + text).c_str());
  };
  makers.private_data = [](uint32_t type, const std::string& user_name, uint64_t id) -> object_ptr {
    if (type != kDocumentType) {
      return std::make_unique<ClearBuffer>(
          ("notes of " + user_name + " on object " + std::to_string(id)).c_str());
    }
    auto data = client_records_private_data(user_name, id);
    const client_document_facts facts = client_document_office_facts(id);
    data->FlagValue = facts.flag;
    // Without a flag the note goes too, so an unflagged document, such as id 4, carries no flag
    // text.
    if (facts.flag == 0) data->FlagNote.clear();
    data->Hidden = facts.hidden;
    return data;
  };
  // Has to be replaced together with the header maker: the key comes from the name and folders,
  // and the plain version would still describe "object 3.txt" in "Office" / "Shared".
  makers.unique_id_texts = [](uint32_t type, const std::string& text) {
    if (type != kDocumentType) return std::vector<std::string>{text};
    return document_key(*office_document_header(text));
  };
}

// Tries the options classes, then the document classes, where null means the tag is not one of
// theirs, and leaves the rest to the engine's builder.
std::unique_ptr<vaulder_serialized_object> client_records_builder(uint32_t class_tag) {
  if (class_tag == COfficeOptions::kClassTag) return COfficeOptions::build();
  if (class_tag == COptions::kClassTag) return COptions::build();
  std::unique_ptr<vaulder_serialized_object> document =
      vaulder_app::MakeDocumentClassObject(class_tag);
  if (document != nullptr) return document;
  return vaulder_engine_serializer::object_builder(class_tag);
}

// The class tags returned here must match the classes that the record makers produce for the same
// type, and client_records_builder must know each of them.
void use_client_records(vaulder_client_callbacks& callbacks) {
  callbacks.object_builder = client_records_builder;
  callbacks.header_object_class = [](uint32_t type) -> uint32_t {
    return type == kDocumentType ? VaulderDocument::kClassTag : buffer_tag();
  };
  callbacks.metadata_object_class = [](uint32_t type) -> uint32_t {
    return type == kDocumentType ? VaulderDocumentMetadata::kClassTag : buffer_tag();
  };
  callbacks.version_metadata_object_class = [](uint32_t type, uint32_t) -> uint32_t {
    return type == kDocumentType ? VaulderDocumentVersionMetadata::kClassTag : buffer_tag();
  };
  callbacks.private_data_object_class = [](uint32_t type) -> uint32_t {
    return type == kDocumentType ? VaulderDocumentPrivateData::kClassTag : buffer_tag();
  };
  callbacks.private_data_default_object = [](int32_t type) {
    // The type arrives signed in this callback, unlike in the class callbacks above, hence the
    // cast.
    if (type == static_cast<int32_t>(kDocumentType)) return VaulderDocumentPrivateData::build();
    return client_testing::new_options();
  };
  callbacks.unique_id = document_unique_id;
  callbacks.user_options_class = COptions::get_class_tag_callback;
  callbacks.office_options_class = COfficeOptions::get_class_tag_callback;
  callbacks.default_user_options = COptions::CreateDefaultUserOptionsCallback;
  callbacks.default_office_options = COfficeOptions::CreateDefaultOfficeOptionsCallback;
  callbacks.key_expiry_months = COfficeOptions::GetKeyExpiryMonthsCallback;
  callbacks.streaming_settings = COptions::GetStreamingSettingsCallback;
}

namespace {

// Callback 1 with the message classes beside the records' own.
std::unique_ptr<vaulder_serialized_object> message_records_builder(uint32_t class_tag) {
  // Null means the tag is not a message class; the document, options and engine classes then stay
  // reachable through the other builder.
  std::unique_ptr<vaulder_serialized_object> message =
      vaulder_app::MakeMessageClassObject(class_tag);
  if (message != nullptr) return message;
  return client_records_builder(class_tag);
}

}  // namespace

// Leaves the unique id, options, key expiry and streaming callbacks as they were, so a client that
// needs those from use_client_records must call that first. Calling it afterwards would replace
// the builder and class callbacks set here and lose the message classes.
void use_client_message_records(vaulder_client_callbacks& callbacks) {
  callbacks.object_builder = message_records_builder;
  callbacks.header_object_class = [](uint32_t type) -> uint32_t {
    if (type == kMessageType) return VaulderMessage::kClassTag;
    return type == kDocumentType ? VaulderDocument::kClassTag : buffer_tag();
  };
  callbacks.metadata_object_class = [](uint32_t type) -> uint32_t {
    if (type == kMessageType) return VaulderMessageMetadata::kClassTag;
    return type == kDocumentType ? VaulderDocumentMetadata::kClassTag : buffer_tag();
  };
  callbacks.version_metadata_object_class = [](uint32_t type, uint32_t) -> uint32_t {
    if (type == kMessageType) return VaulderMessageVersionMetadata::kClassTag;
    return type == kDocumentType ? VaulderDocumentVersionMetadata::kClassTag : buffer_tag();
  };
  callbacks.private_data_object_class = [](uint32_t type) -> uint32_t {
    if (type == kMessageType) return VaulderMessagePrivateData::kClassTag;
    return type == kDocumentType ? VaulderDocumentPrivateData::kClassTag : buffer_tag();
  };
  callbacks.private_data_default_object = [](int32_t type) {
    if (type == static_cast<int32_t>(kMessageType)) return VaulderMessagePrivateData::build();
    if (type == static_cast<int32_t>(kDocumentType)) return VaulderDocumentPrivateData::build();
    return client_testing::new_options();
  };
  // Turns a log text into a message from the user to the same user, handing back its type, header
  // and metadata through the reference parameters. The time and the ClearBuffer are not used.
  callbacks.user_manager_log = [](const std::string& user_name, int64_t, const std::string& text,
                                  int32_t& type, vaulder_client_callbacks::object_ptr& header,
                                  vaulder_client_callbacks::object_ptr& metadata, ClearBuffer&,
                                  vaulder_serialized_object& share_list) {
    type = static_cast<int32_t>(kMessageType);
    auto log = std::make_unique<VaulderMessage>();
    log->Subject = "User Manager Log";
    log->Sender = user_name;
    log->Recipients = {user_name};
    auto body = std::make_unique<VaulderMessageMetadata>();
    body->Body = text;
    // Moved only once filled in, as the out parameters take over ownership and leave log and body
    // null.
    header = std::move(log);
    metadata = std::move(body);
    // The cast is unchecked, so the caller must pass a vaulder_object_share_list; the user becomes
    // its manager.
    static_cast<vaulder_object_share_list&>(share_list).set_manager(user_name);
  };
}

}  // namespace vaulder::test_server
