// The application's own records in the test office: the office policy inside the office data
// and each user's options as the user's private data, as `vaulder-test-server
// --client-records` serves them, and the engine callbacks a client needs to read them.
#ifndef TESTING_SERVER_CLIENT_RECORDS_H
#define TESTING_SERVER_CLIENT_RECORDS_H

#include <cstdint>
#include <memory>
#include <string>

#include "app/records/office_options.h"
#include "app/records/options.h"
#include "engine/client/vaulder_client.h"
#include "testing/peer/peer_office.h"

namespace vaulder::test_server {

// A configured policy at the office's `level`, with values of its own in a few members so
// that a read-back shows them (the welcome message names the office).
std::unique_ptr<COfficeOptions> client_records_policy(const std::string& office_name,
                                                      int32_t level);
// Options of `user_name` that differ from the defaults (the reply prefix names the user).
std::unique_ptr<COptions> client_records_options(const std::string& user_name);

// Plugs both makers into `makers`, the policy at `level`.
void use_client_records(test_peer::record_makers& makers, int32_t level);

// The engine's builder, which also makes the two records for their class tags.
std::unique_ptr<vaulder_serialized_object> client_records_builder(uint32_t class_tag);
// Callbacks 1, 6, 7, 11, 12, 14 and 17 set to the records' own.
void use_client_records(vaulder_client_callbacks& callbacks);

}  // namespace vaulder::test_server

#endif  // TESTING_SERVER_CLIENT_RECORDS_H
