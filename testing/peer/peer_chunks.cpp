// The connection's version chunks: uploads of the user's own changes with the chunk they add,
// and downloads of versions' bytes.
#include <string>

#include "engine/messages/chunk_messages.h"
#include "engine/messages/object_messages.h"
#include "testing/peer/peer_connection.h"

namespace vaulder::test_peer {

void connection::handle_upload_chunk(msg& request, reply& out) {
  auto& upload = static_cast<msg_cr_upload_object_version_chunk&>(request);
  check_timestamp("msg_cr_upload_object_version_chunk: object timestamp",
                  static_cast<int64_t>(upload.object->get_timestamp()));
  msg_sr_upload_object_version_chunk response;
  std::string refusal;
  std::vector<office::object_notice> notices;
  if (!office_.accept_upload(user_name_, *upload.object, upload.chunk_bytes(), upload.chunk_size(),
                             &response.object_timestamp, &refusal, &notices)) {
    return fail(request, refusal.c_str(), out);
  }
  start_answer(request, response);
  response.audit_time = office_.audit_time();
  answer(response, out);
  // The members who share the object learn of the grown version as of any other change: the
  // finished upload's change marks the version complete, and their clients can fetch it then.
  for (office::object_notice& notice : notices) {
    msg_sn_modify_objects message;
    message.objects = std::move(notice.objects);
    message.user_name = user_name_;
    out.notices.emplace_back(notice.reader, push(message));
  }
}

void connection::handle_download_chunks(msg& request, reply& out) {
  auto& download = static_cast<msg_cr_download_object_version_chunks&>(request);
  msg_sr_download_object_version_chunks response;
  if (!office_.read_versions(download.object_id, user_name_, download.version_ids, download.offsets,
                             download.lengths, response.chunk_data)) {
    return fail(request, "invalid request", out);
  }
  if (settings_.short_download && response.chunk_data.GetSize() != 0) {
    response.chunk_data.SetSize(response.chunk_data.GetSize() - 1);
  }
  start_answer(request, response);
  answer(response, out);
}

}  // namespace vaulder::test_peer
