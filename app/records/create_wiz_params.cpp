/*
 * Stores and loads the wizard's choices through one list of calls, whose order is the stored
 * layout in both directions.
 */
#include "app/records/create_wiz_params.h"

#include "engine/serialization/serializer.h"

void CreateWizParams::BufferizeMembers(vaulder_serializer& serializer) {
  serializer.bufferize(name);
  serializer.bufferize(folder_path);
  serializer.bufferize(status);
  serializer.bufferize(description);
  serializer.bufferize(version_description);
  serializer.bufferize(request_read_receipt);
  serializer.bufferize(share_list);
  serializer.bufferize(users_timestamp);
  serializer.bufferize(keep_locked);
  serializer.bufferize(spare_option);
  serializer.bufferize(secure_delete);
  // Overwrites whatever the object held before the read; storing leaves the choice untouched.
  if (!serializer.is_storing()) email_notification = false;
}
