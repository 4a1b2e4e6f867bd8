// Changes from the server, as other members make them, merged into stored object records.
//
// Built once: the level-0 fixture office; alice creates an object shared with bob (author)
// and carol (reader) and uploads its first version, bob changes its metadata and adds a delta
// version, alice changes the share list and unlocks (that last change stays undelivered). Two
// records receive the input: alice's stored copy (her key localized, merged with her as the current
// user) and the server's copy (every key entry, no current user).
//
// Input: byte 0 bit 0 picks the record (0 alice's, 1 the server's), bit 1 the copy-
// synchronized-size flag; the rest is the envelope of the change (any class; only an object
// record is merged), whose format byte and checksum the target sets right so that the reads
// and the merge run. Oracles: a refused merge leaves the record byte for byte as it was; an
// accepted one keeps the record's shape, and merging the same change again changes nothing.
// Nothing an input holds may stop the process.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/records/object.h"
#include "engine/records/sealed_object.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/memory_database.h"
#include "engine/records/testing/office_object.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/serialization/engine_object_builder.h"
#include "fuzz_target.h"

namespace vaulder {
namespace {

using records_testing::fixture_office;

std::vector<uint8_t> bytes_of(vaulder_serialized_object& object) {
  ClearBuffer out;
  serialize_object_to_array(object, out);
  return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

void require(bool condition) {
  if (!condition) std::abort();
}

struct merge_fixture {
  merge_fixture() : office(fixture_office::at_level(0)) {
    records_testing::store_office_users(database, office);
    alice = office.clone_user("alice");
    bob = office.clone_user("bob");
    vaulder_crypto_manager& m = office.manager();
    changes.push_back(records_testing::office_object_creation(m, *alice, database, "first"));
    const int32_t created = changes.back()->get_audits().back()->get_audit_number();
    deliver(*changes.back());
    std::unique_ptr<vaulder_object> uploaded = alice_stored->clone();
    uploaded->action_upload_version_chunk(m, *alice, 1, ClearBuffer("m"), ClearBuffer("h"), 64,
                                          true, 1.0);
    changes.push_back(uploaded->get_change("alice", created, true));
    deliver(*changes.back());

    vaulder_object bob_stored;
    bool rolled_back = false;
    require(bob_stored.merge_change(m, database, bob.get(), *server, true, false, &rolled_back));
    std::unique_ptr<vaulder_object> bob_copy = bob_stored.clone();
    const int32_t last = bob_copy->get_audits().back()->get_audit_number();
    vaulder_object_unique_id unique_id;
    unique_id.make(m, 0, {"renamed"});
    ClearBuffer renamed("renamed");
    ClearBuffer metadata("metadata");
    bob_copy->action_modify_metadata(m, *bob, unique_id, &renamed, &metadata);
    uint32_t id = 0;
    bob_copy->action_create_version(m, *bob, 2, 1, &metadata, &id);
    bob_copy->action_upload_version_chunk(m, *bob, id, ClearBuffer("m2"), ClearBuffer("h2"), 9,
                                          true, 1.0);
    changes.push_back(bob_copy->get_change("bob", last, true));
    deliver(*changes.back());

    std::unique_ptr<vaulder_object> alice_copy = alice_stored->clone();
    const int32_t alice_last = alice_copy->get_audits().back()->get_audit_number();
    vaulder_object_share_list list = records_testing::office_share_list();
    list.set_permissions("carol", 0x3FF);
    require(alice_copy->action_modify_share_list(m, *alice, list, 2000, database, false));
    alice_copy->action_unlock(m, *alice, false);
    changes.push_back(alice_copy->get_change("alice", alice_last, true));
    // Kept undelivered: a valid change the records have not seen.
  }

  void deliver(vaulder_object& change) {
    change.set_timestamp(++time);
    bool rolled_back = false;
    if (server == nullptr) server = std::make_unique<vaulder_object>();
    if (alice_stored == nullptr) alice_stored = std::make_unique<vaulder_object>();
    require(server->merge_change(office.manager(), database, nullptr, change, false, true,
                                 &rolled_back));
    require(alice_stored->merge_change(office.manager(), database, alice.get(), change, true, true,
                                       &rolled_back));
  }

  fixture_office& office;
  records_testing::memory_database database;
  std::unique_ptr<vaulder_user> alice;
  std::unique_ptr<vaulder_user> bob;
  std::unique_ptr<vaulder_object> server;
  std::unique_ptr<vaulder_object> alice_stored;
  std::vector<std::unique_ptr<vaulder_object>> changes;
  uint64_t time = 100;
};

merge_fixture& fixture() {
  static merge_fixture* made = new merge_fixture();
  return *made;
}

int merge_one(const uint8_t* data, size_t size) {
  merge_fixture& f = fixture();
  if (size < 6) return 0;
  std::vector<uint8_t> fixed(data + 1, data + size);
  fixed[0] = 1;
  const uLong sum = adler32(1, fixed.data() + 5, static_cast<uInt>(fixed.size() - 5));
  for (int i = 0; i < 4; ++i) fixed[1 + i] = static_cast<uint8_t>(sum >> (8 * i));
  ClearBuffer envelope;
  envelope.Set(fixed.data(), static_cast<uint32_t>(fixed.size()));
  std::unique_ptr<vaulder_serialized_object> decoded;
  if (!vaulder::decode_supplied_object(envelope, &vaulder_engine_serializer::object_builder,
                                       vaulder_object::kClassTag, decoded)) {
    return 0;
  }
  const auto& change = static_cast<const vaulder_object&>(*decoded);
  const bool to_server = (data[0] & 1) != 0;
  const bool copy_synchronized_size = (data[0] & 2) != 0;
  std::unique_ptr<vaulder_object> record = (to_server ? f.server : f.alice_stored)->clone();
  vaulder_user* user = to_server ? nullptr : f.alice.get();
  const std::vector<uint8_t> before = bytes_of(*record);
  bool rolled_back = false;
  if (!record->merge_change(f.office.manager(), f.database, user, change, !to_server,
                            copy_synchronized_size, &rolled_back)) {
    require(bytes_of(*record) == before);
    return 0;
  }
  require(record->check_structure("object_merge_fuzz"));
  const std::vector<uint8_t> merged = bytes_of(*record);
  require(record->merge_change(f.office.manager(), f.database, user, change, !to_server,
                               copy_synchronized_size, &rolled_back));
  require(bytes_of(*record) == merged);
  return 0;
}

}  // namespace
}  // namespace vaulder

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vaulder::merge_one(data, size);
}
