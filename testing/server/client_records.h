// The application's own records in the test office: the office policy inside the office data,
// each user's options as the user's private data, and the objects as documents (header,
// metadata with a note and a task, version metadata asking for read receipts, each member's
// private data), as `vaulder-test-server --client-records` serves them, and the engine
// callbacks a client needs to read them.
#ifndef TESTING_SERVER_CLIENT_RECORDS_H
#define TESTING_SERVER_CLIENT_RECORDS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_private_data.h"
#include "app/records/document_version_metadata.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "engine/client/vaulder_client.h"
#include "testing/peer/peer_office.h"

namespace vaulder::test_server {

// A configured policy at the office's `level`, with values of its own in a few members so
// that a read-back shows them (the welcome message names the office).
std::unique_ptr<COfficeOptions> client_records_policy(const std::string& office_name,
                                                      int32_t level);
// A new random passphrase for `user_name` that the policy above accepts (three words of three
// letters with a digit each, "Kqx7-Zrt2-Wmb9"): what the demo office prints, so that a person
// logs in without first being made to change it.
std::string client_records_passphrase(const std::string& user_name, const std::string& office_name,
                                      int32_t level);
// Every member of the office `options` makes gets such a passphrase (for the options' office
// name and level as they stand now), set under that policy's passphrase rules: the program's own
// login checks then find nothing to force.
void use_client_passphrases(test_peer::office_options& options);
// Options of `user_name` that differ from the defaults (the reserved string list names the user).
std::unique_ptr<COptions> client_records_options(const std::string& user_name);

// The document the office makes for the text naming an object ("object 3"): named after it
// with ".txt", in the folders Office\Shared, its metadata holding one note and one task of
// the object's creator-to-be user01 and the header summarising them.
std::unique_ptr<VaulderDocument> client_records_header(const std::string& text);
std::unique_ptr<VaulderDocumentMetadata> client_records_metadata(const std::string& text);
// Every version asks its readers for a read receipt; the description names the kind.
std::unique_ptr<VaulderDocumentVersionMetadata> client_records_version_metadata(uint32_t kind);
// `user_name`'s private data of object `id`: a flag whose note names both.
std::unique_ptr<VaulderDocumentPrivateData> client_records_private_data(
    const std::string& user_name, uint64_t id);

// Plugs the makers into `makers`, the policy at `level`; objects of type 1 become documents
// (other types keep the office's byte buffers).
void use_client_records(test_peer::record_makers& makers, int32_t level);

// The documents office: the records above, with the documents spread over the places a
// documents list tells apart. Object k ("object k") is "document k.txt" in
// Office\Shared\Plans (k % 4 == 1), Users\user01's documents (2), user01's backups (3) or
// Office\Shared (0); every member's private data of it is flagged (Blue) when k % 3 == 0 and
// marked for deletion when k % 5 == 0, with its first version read.
struct client_document_facts {
  std::string name;
  std::vector<std::string> folders;
  int32_t flag = 0;
  bool hidden = false;
};
client_document_facts client_document_office_facts(uint64_t id);
void use_client_document_office(test_peer::record_makers& makers, int32_t level);

// The engine's builder, which also makes the records and the document classes for their tags.
std::unique_ptr<vaulder_serialized_object> client_records_builder(uint32_t class_tag);
// Callbacks 1 to 5, 6, 7, 10, 11, 12, 14, 15 and 17 set to the records' own: documents (type
// 1) by their classes, their unique id from the header's name and folders; other types as in
// client_test_callbacks.h.
void use_client_records(vaulder_client_callbacks& callbacks);
// After the above: messages (type 2) as the application's message classes too, and the user
// manager's log as such a message to the officer.
void use_client_message_records(vaulder_client_callbacks& callbacks);

}  // namespace vaulder::test_server

#endif  // TESTING_SERVER_CLIENT_RECORDS_H
