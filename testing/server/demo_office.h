// The demo office's content, made the way its members make it: each member's own engine
// client, with the application's record classes, logs in through the running server, creates
// documents and uploads their versions (the client's version construction: delta,
// compression, encryption and chunks, so any client can rebuild, view, archive and export
// them), checks a second version in, and sends messages. The members log out again, so the
// office starts with nobody online.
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

// Makes the documents and messages above through the server listening on 127.0.0.1 at
// `port` over `office`, each member's client working in its own folder below a fresh one of
// `scratch_folder`'s, which it removes. False, with `failure` naming the member and the step,
// when a step did not complete within a minute.
[[nodiscard]] bool make_demo_content(uint16_t port, test_peer::office& office,
                                     const std::string& scratch_folder, std::string* failure);

}  // namespace vaulder::test_server

#endif  // TESTING_SERVER_DEMO_OFFICE_H
