// Building the local database index from every record of the store: the slow path taken
// when no stored index can be used, after a compaction (which renumbers the records) and after
// an abort (the store keeps its numbers, but these maps followed the transaction's writes).
//
// Each record kind that the database stores has one case below: its key goes to its map, a
// one-of-a-kind record's number to its slot. A record of any other class, one that does not
// decode, a second one-of-a-kind record or two records under one key make the build fail with
// a reason; the records come from a file, so the caller decides whether that is damage to
// report (at open) or a broken invariant (after our own writes).
#include <string>

#include "engine/database/database_index.h"
#include "engine/database/record_decoding.h"
#include "engine/records/cached_reconstructed_version.h"
#include "engine/records/deleted_object.h"
#include "engine/records/global_values.h"
#include "engine/records/object.h"
#include "engine/records/object_private_data.h"
#include "engine/records/office_data.h"
#include "engine/records/persistent_state.h"
#include "engine/records/share_groups.h"
#include "engine/records/user.h"
#include "engine/records/user_activity.h"

namespace {

// Takes `number` as the one record of its kind; null, or `doubled` when there is one already.
const char* take_single(uint32_t* slot, uint32_t number, const char* doubled) {
  if (*slot != vaulder_database::kNoRecord) return doubled;
  *slot = number;
  return nullptr;
}

}  // namespace

bool vaulder_database::index::build_indexes(vaulder_datastore& store, std::string* failure) {
  require_type("vaulder_database::index::build_indexes");
  const auto take = [this](uint32_t number, vaulder_serialized_object& record) -> const char* {
    const char* why = nullptr;
    switch (record.get_class_tag()) {
      case vaulder_global_values::kClassTag:
        why = take_single(&global_values_record, number, "unexpected global values record");
        break;
      case vaulder_office_data::kClassTag:
        why = take_single(&office_data_record, number, "unexpected office data record");
        break;
      case vaulder_share_groups::kClassTag:
        why = take_single(&share_groups_record, number, "unexpected share groups record");
        break;
      case vaulder_user::kClassTag:
        why = try_update_user_index(static_cast<vaulder_user&>(record).get_username(), number);
        break;
      case vaulder_user_activity::kClassTag:
        why = try_update_user_activity_index(static_cast<vaulder_user_activity&>(record).user_name,
                                             number);
        break;
      case vaulder_cached_reconstructed_version::kClassTag: {
        const auto& version = static_cast<vaulder_cached_reconstructed_version&>(record);
        why = try_update_cached_reconstructed_version_index(
            static_cast<int64_t>(version.get_object_id()),
            static_cast<int32_t>(version.get_version_id()), number);
        break;
      }
      case vaulder_deleted_object::kClassTag:
        // The record's first value is the id of the object it stands for.
        why = try_update_deleted_object_index(
            static_cast<vaulder_deleted_object&>(record).first_value, number);
        break;
      case vaulder_object_private_data::kClassTag: {
        const auto& data = static_cast<vaulder_object_private_data&>(record);
        why =
            try_update_object_private_data_index(data.get_username(), data.get_object_id(), number);
        break;
      }
      case vaulder_object::kClassTag: {
        const auto& object = static_cast<const vaulder_object&>(record);
        const vaulder_object_unique_id& unique_id = object.get_unique_id();
        // A unique id that is neither null nor of whole words has no approximation.
        if (!unique_id.is_null() &&
            (unique_id.get_id().GetSize() == 0 || unique_id.get_id().GetSize() % 4 != 0)) {
          why = "invalid unique id";
          break;
        }
        why = try_update_object_index(
            static_cast<int64_t>(object.get_object_id()), 0, object.get_type(), unique_id.is_null(),
            unique_id.is_null() ? 0 : unique_id.get_approximation(), number);
        break;
      }
      case vaulder_persistent_state::kClassTag:
        why = try_set_persistent_state_record(
            static_cast<vaulder_persistent_state&>(record).get_kind(), number);
        break;
      default:
        why = "invalid object type";
        break;
    }
    return why;
  };
  return vaulder::decode_store_records(store, take, failure) && has_single_records(failure);
}
