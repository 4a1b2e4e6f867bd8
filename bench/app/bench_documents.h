// What the documents area's benchmarks share: a sink appending every chunk to one plain file
// (the peer's side: a write(2) per chunk) and the upload of one complete version through the
// engine port (the steps of the tests' UploadDocument, without their test assertions).
#ifndef BENCH_APP_BENCH_DOCUMENTS_H
#define BENCH_APP_BENCH_DOCUMENTS_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/records/document_version_metadata.h"
#include "app/testing/logged_in_engine.h"
#include "engine/records/object.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "engine/streams/output_stream.h"

namespace bench_documents {

// Appends every chunk to one file.
class BareFileSink final : public OutputStream {
 public:
  explicit BareFileSink(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}
  ~BareFileSink() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool AppendData(const uint8_t* bytes, uint32_t length, bool) override {
    while (length > 0) {
      const ssize_t written = ::write(fd_, bytes, length);
      if (written <= 0) return false;
      bytes += written;
      length -= static_cast<uint32_t>(written);
    }
    return true;
  }
  bool SetEndOfData() override { return fd_ >= 0; }
  void Abort() override {}

 private:
  int fd_;
};

// One complete version of `content` for the member's document `id` (the steps of the tests'
// UploadDocument, without their test assertions).
inline bool Upload(vaulder_app::testing::LoggedInEngine& session, uint64_t id,
                   const std::vector<uint8_t>& content, uint32_t& version_id) {
  vaulder_app::EnginePort& port = session.engine();
  auto& recorder = session.recorder();
  int32_t request = 0;
  if (!port.request_lock_objects({id}, request) ||
      recorder.completion(request) != vaulder::kEventRequestSucceeded) {
    return false;
  }
  VaulderDocumentVersionMetadata metadata;
  if (!port.request_create_object_version(id, true, 3, 0, &metadata, nullptr, request) ||
      recorder.completion(request) != vaulder::kEventRequestSucceeded) {
    return false;
  }
  version_id = session.office().object_copy(id)->get_versions().back()->get_version_id();
  auto source = std::make_unique<MemoryConstructorInputStream>(
      64 * 1024, vaulder::stream_identity{}, nullptr, content.data(),
      static_cast<uint32_t>(content.size()));
  return port.request_upload_object_version(id, false, version_id, false, std::move(source),
                                            request) &&
         recorder.wait_for_event(vaulder::kEventUploadFinished, request, 300);
}

}  // namespace bench_documents

#endif  // BENCH_APP_BENCH_DOCUMENTS_H
