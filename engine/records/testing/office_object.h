// The object most record tests, the object_merge fuzz target and the object benchmark start
// from, without GoogleTest: the fixture office's users in an in-memory database (alice
// current), and the creation change of an object alice shares with bob (author, 0x3FF) and
// carol (reader).
//
// Test code only.
#ifndef ENGINE_RECORDS_TESTING_OFFICE_OBJECT_H
#define ENGINE_RECORDS_TESTING_OFFICE_OBJECT_H

#include <memory>

#include "engine/base/fatal_error.h"
#include "engine/records/object.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/memory_database.h"

namespace vaulder::records_testing {

// Stores every user of `office` in `database`, alice its current user.
inline void store_office_users(memory_database& database, const fixture_office& office) {
  for (const auto& user : office.users()) database.store_user(*user);
  database.set_current_user("alice");
}

// alice 0xFFF, bob 0x3FF, carol 0x1.
inline vaulder_object_share_list office_share_list() {
  vaulder_object_share_list list;
  list.set_permissions("alice", 0xFFF);
  list.set_permissions("bob", 0x3FF);
  list.set_permissions("carol", 0x1);
  return list;
}

// The change of `alice` creating the object (unique id "object", type 1), locked and with a
// first version when `first_version` is given; its key entries are wrapped for the server.
inline std::unique_ptr<vaulder_object> office_object_creation(vaulder_crypto_manager& manager,
                                                              vaulder_user& alice,
                                                              vaulder_record_database& database,
                                                              const char* first_version) {
  vaulder_object_unique_id unique_id;
  unique_id.make(manager, 0, {"object"});
  ClearBuffer header("header of the object");
  ClearBuffer metadata("metadata of the object");
  ClearBuffer version_metadata(first_version);
  vaulder_object created;
  if (!created.action_create(
          manager, alice, office_share_list(), 2000, database, 1, &header, &metadata, unique_id, 1,
          first_version == nullptr ? nullptr : &version_metadata, first_version != nullptr)) {
    VAULDER_FATAL_TEXT("office_object_creation", "the fixture's keys were refused");
  }
  return created.get_change("alice", 0, true);
}

}  // namespace vaulder::records_testing

#endif  // ENGINE_RECORDS_TESTING_OFFICE_OBJECT_H
