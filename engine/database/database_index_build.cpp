// Building the local database index from every record of the store: the slow path taken
// when no stored index can be used, and after every renumbering (abort, compaction).
//
// Each record kind that the database stores has one case below: its key goes to its map, a
// one-of-a-kind record's number to its slot. A record of any other class, one that does not
// decode, a second one-of-a-kind record or two records under one key make the build fail with
// a reason; the records come from a file, so the caller decides whether that is damage to
// report (at open) or a broken invariant (after our own writes).
#include <string>

#include "engine/database/database_index.h"
#include "engine/database/record_decoding.h"
#include "engine/records/global_values.h"
#include "engine/records/user.h"
#include "engine/records/user_activity.h"

namespace {

// The reason for a failed build, naming the record where there is one.
std::string about_record(uint32_t record_number, const char* why) {
  return "record " + std::to_string(record_number) + ": " + why;
}

}  // namespace

bool vaulder_database::index::build_indexes(vaulder_datastore& store, std::string* failure) {
  require_type("vaulder_database::index::build_indexes");
  for (uint64_t position = store.get_record_number_iterator();
       position != vaulder_datastore::index::kEndPosition;) {
    const uint32_t number = store.get_next_record_number(position);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    store.read_record(number, &data, &size);
    const std::unique_ptr<vaulder_serialized_object> record =
        vaulder::decode_store_record(data, size);
    if (record == nullptr) {
      *failure = about_record(number, "deserialization failed");
      return false;
    }
    const char* why = nullptr;
    switch (record->get_class_tag()) {
      case vaulder_global_values::kClassTag:
        if (global_values_record != kNoRecord) {
          why = "unexpected global values record";
        } else {
          global_values_record = number;
        }
        break;
      case vaulder_user::kClassTag:
        why = try_update_user_index(static_cast<vaulder_user&>(*record).get_username(), number);
        break;
      case vaulder_user_activity::kClassTag:
        why = try_update_user_activity_index(static_cast<vaulder_user_activity&>(*record).user_name,
                                             number);
        break;
      default:
        why = "invalid object type";
        break;
    }
    if (why != nullptr) {
      *failure = about_record(number, why);
      return false;
    }
  }
  if (global_values_record == kNoRecord) {
    *failure = "missing global values record";
    return false;
  }
  return true;
}
