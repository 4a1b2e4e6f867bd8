// The entries of the slow object requests the background thread builds: setting the logged-in
// user's private data of objects, creating objects, changing their metadata and changing their
// share lists. Each entry owns the user interface's objects it hands over; a request's array
// of entries is shared between the caller and the queued work (object_request_payload), so it
// lives until both are done with it, however either ends.
#ifndef ENGINE_CLIENT_OBJECT_REQUEST_PARAMETERS_H
#define ENGINE_CLIENT_OBJECT_REQUEST_PARAMETERS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/records/object_unique_id.h"
#include "engine/records/share_list.h"
#include "engine/serialization/serialized_object.h"

// The private data the logged-in user keeps about one object.
struct vaulder_client_object_private_data_entry {
  uint64_t object_id = 0;
  std::unique_ptr<vaulder_serialized_object> object;
};

struct vaulder_client_create_object_parameters {
  // The user-list timestamp the share list was made against.
  int64_t last_known_user_timestamp = 0;
  uint32_t object_type = 0;  // 1 document, 2 message
  // True for documents the client makes itself (chat logs, archives, the welcome document):
  // no search for a stored object of the same unique id; sent as the change's flag.
  bool skip_unique_id_check = false;
  // Handed to the new-object builder: true for documents (the first version is created and
  // the object locked for its upload), false for messages.
  bool first_version = false;
  std::unique_ptr<vaulder_serialized_object> header;
  std::unique_ptr<vaulder_serialized_object> metadata;
  vaulder_object_unique_id unique_id;  // null for messages
  vaulder_object_share_list share_list;
  uint32_t version_count = 1;
  std::unique_ptr<vaulder_serialized_object> first_version_metadata;  // documents only
  std::unique_ptr<vaulder_serialized_object> private_data;            // may be null
};

struct vaulder_client_modify_object_metadata_parameters {
  uint64_t object_id = 0;
  bool skip_unique_id_check = false;  // sent as the change's flag
  bool keep_lock = false;             // false: the change also releases the object's lock
  std::unique_ptr<vaulder_serialized_object> header;
  std::unique_ptr<vaulder_serialized_object> metadata;
  vaulder_object_unique_id unique_id;
  std::unique_ptr<vaulder_serialized_object> private_data;  // may be null
};

struct vaulder_client_modify_object_share_list_parameters {
  int64_t last_known_user_timestamp = 0;
  uint64_t object_id = 0;
  bool keep_lock = false;  // false: the change also releases the object's lock
  // Permissions as the share-list editor leaves them, without its editing marks.
  vaulder_object_share_list share_list;
  std::unique_ptr<vaulder_serialized_object> private_data;  // may be null
};

template <class Entry>
using object_request_payload = std::shared_ptr<std::vector<Entry>>;

#endif  // ENGINE_CLIENT_OBJECT_REQUEST_PARAMETERS_H
