// The demo office's content, made the way its members make it: each member's own engine
// client, with the application's record classes, logs in through the running server, signs
// keys, creates documents and uploads their versions (the client's version construction:
// delta, compression, encryption and chunks, so any client can rebuild, view, archive and
// export them), checks a second version in, and sends messages. The members log out again, so
// the office starts with nobody online.
//
// The office must serve the application's records (use_client_records) and hold user01 to
// user03 with key sets.
#ifndef TESTING_SERVER_DEMO_OFFICE_H
#define TESTING_SERVER_DEMO_OFFICE_H

#include <cstdint>
#include <string>
#include <vector>

#include "testing/peer/peer_office.h"

namespace vaulder::test_server {

// One document: where it lies, who made it, and each version's author and content (the
// first version is the creator's, each later one a check-in by its author).
struct demo_document {
  std::string name;
  std::vector<std::string> folders;
  std::string description;
  struct version {
    std::string author;
    std::string description;
    std::string content;
  };
  std::vector<version> versions;
};
const std::vector<demo_document>& demo_documents();

// One message; `reply_to` is the index of the message it answers (-1: none).
struct demo_message {
  std::string sender;
  std::vector<std::string> recipients;
  std::string subject;
  std::string body;
  int reply_to = -1;
};
const std::vector<demo_message>& demo_messages();

// One key signature a member makes with its own client, as Key Signing does; `transitive`
// lets the signer's trust pass on through the signed key (offered for an officer's key only).
struct demo_key_signature {
  std::string signer;
  std::string signed_user;
  bool transitive = false;
};
// user02 and user03 sign user01's key transitively: with the signatures the office holds
// already (user01 signs every member's key transitively), every member trusts every other,
// so a member's first message, reply or chat to another asks nothing about untrusted users.
const std::vector<demo_key_signature>& demo_key_signatures();

// The demo office's policy: the test offices' policy (client_records_policy) with chat
// switched on, so that a person trying the program reaches every area. After
// use_client_records, whose policy maker it replaces.
void use_demo_policy(test_peer::record_makers& makers, int32_t level);

// Makes the key signatures, documents and messages above through the server listening on
// 127.0.0.1 at `port` over `office`, each member's client working in its own folder below a
// fresh one of `scratch_folder`'s, which it removes. False, with `failure` naming the member
// and the step, when a step did not complete within a minute.
[[nodiscard]] bool make_demo_content(uint16_t port, test_peer::office& office,
                                     const std::string& scratch_folder, std::string* failure);

}  // namespace vaulder::test_server

#endif  // TESTING_SERVER_DEMO_OFFICE_H
