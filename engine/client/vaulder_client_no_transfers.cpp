// The transfer operations the object requests and their handlers call, for a build without
// the version transfer drivers: no object is ever marked for an upload or a download, so there
// is nothing to cancel and nothing to wake. The drivers' own code replaces this file.
#include "engine/client/vaulder_client.h"

bool vaulder_client::is_enqueued_for_upload(uint64_t) { return false; }

bool vaulder_client::abort_request_upload_object_version(uint64_t) { return false; }

bool vaulder_client::abort_request_download_object_versions(uint64_t) { return false; }

void vaulder_client::kick_uploads() {}
