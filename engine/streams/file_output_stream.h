// FileOutputStream: the sink that writes a rebuilt version to a file, plain or as a file
// container (file_container.h) that keeps the inner metadata (received through SetMetadata)
// after the data.
//
// With a path, the data goes to a new temporary file beside the target (created exclusively,
// never through a symbolic link; 0600 with the secure flag, else 0666 less the umask, in a
// folder created 0700 or with ordinary permissions), and the target is replaced only by
// SetEndOfData, which the chain reaches only after the data was verified. A regular file that
// was at the target is exchanged atomically and its old contents handed to the secure-delete
// queue; a failed or abandoned rebuild (Abort, or destruction before the end) hands the
// temporary file to the queue and leaves the target untouched.
//
// With a descriptor given by the caller, the data is written into it from offset 0 and the
// descriptor is closed at the end; Abort then hands the file at the path to the queue.
#ifndef ENGINE_STREAMS_FILE_OUTPUT_STREAM_H
#define ENGINE_STREAMS_FILE_OUTPUT_STREAM_H

#include <string>

#include "engine/base/file_utilities.h"
#include "engine/streams/output_stream.h"
#include "engine/streams/secure_delete_queue.h"

class FileOutputStream : public OutputStream {
 public:
  // The queue must outlive the sink.
  FileOutputStream(bool container, const std::string& path, bool secure,
                   vaulder::SecureDeleteQueue& secure_delete,
                   int handle = vaulder::kInvalidFileHandle);
  ~FileOutputStream() override;

  [[nodiscard]] bool AppendData(const uint8_t* bytes, uint32_t length, bool last) override;
  [[nodiscard]] bool SetEndOfData() override;
  void Abort() override;

 private:
  bool Open(const char* function);
  bool WritePlaceholder();
  bool WriteMetadata();
  bool Replace();
  void Close();

  const bool container_;
  const std::string path_;
  const bool secure_;
  vaulder::SecureDeleteQueue& secure_delete_;
  int handle_;
  const bool given_handle_;
  std::string temporary_;  // our file, until it replaces the target
  bool opened_ = false;
  bool placeholder_pending_;
  bool trailer_pending_;
  bool finished_ = false;
  bool aborted_ = false;
};

#endif  // ENGINE_STREAMS_FILE_OUTPUT_STREAM_H
