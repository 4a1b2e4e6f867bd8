// CompoundFileOutputStream: the sink that writes a rebuilt compound stream back to its files
// under a base folder, as its file list (compound_file_list.h, received through SetMetadata)
// describes them.
//
// The list comes from another member's version, so before any file is made every name is
// checked to stay a plain path under the base folder (stream_path.h); a malformed list, a bad
// name or a stream whose length differs from the sum of the listed sizes is a logged failure.
// Files are created only where nothing exists yet, never through a symbolic link (0600 with
// the secure flag); a name that is taken stops the rebuild with a text for the user, and
// Abort hands every file still open to the secure-delete queue. At the end the files are
// closed and the read-only ones made read-only.
#ifndef ENGINE_STREAMS_COMPOUND_FILE_OUTPUT_STREAM_H
#define ENGINE_STREAMS_COMPOUND_FILE_OUTPUT_STREAM_H

#include <string>
#include <vector>

#include "engine/streams/output_stream.h"
#include "engine/streams/secure_delete_queue.h"

class CompoundFileOutputStream : public OutputStream {
 public:
  // `selection` is empty (every file) or lists every entry's index once in ascending order;
  // `handles` is empty or holds one open descriptor per selected file (the sink then owns
  // them). An empty base folder is a broken invariant. The queue must outlive the sink.
  CompoundFileOutputStream(bool secure, vaulder::SecureDeleteQueue& secure_delete,
                           const std::vector<uint32_t>& selection, const std::string& base_folder,
                           const std::vector<int>& handles = {});
  ~CompoundFileOutputStream() override;

  [[nodiscard]] bool AppendData(const uint8_t* bytes, uint32_t length, bool last) override;
  [[nodiscard]] bool SetEndOfData() override;
  void Abort() override;

 private:
  struct target {
    std::string path;
    bool read_only = false;
    int handle = -1;
    uint64_t start = 0;  // range in the stream
    uint64_t length = 0;
  };

  bool Initialize();
  // Logs "<function>: <reason>" and latches the failure; returns false.
  bool Fail(const char* function, const std::string& reason);
  void CloseAll(bool apply_read_only);

  const bool secure_;
  vaulder::SecureDeleteQueue& secure_delete_;
  const std::vector<uint32_t> selection_;
  std::string base_folder_;
  std::vector<int> given_handles_;
  std::vector<target> targets_;
  size_t cursor_ = 0;  // the first target that ends after the stream position
  uint64_t position_ = 0;
  uint64_t total_ = 0;
  bool initialized_ = false;
  bool failed_ = false;
};

#endif  // ENGINE_STREAMS_COMPOUND_FILE_OUTPUT_STREAM_H
