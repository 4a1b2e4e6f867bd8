// ChecksumOutputStream: a sink that fills the caller's checksum list, used to tell whether a
// file still equals a version:
//
//   element 0, 1   high and low 32 bits of the data length
//   then           the adler32 of the data from its start (initial value 1), one value
//                  after each full MiB (1,048,576 bytes), and one after the last byte when
//                  the length is not a multiple of a MiB
//
// Empty data gives 0, 0, 1.
#ifndef ENGINE_STREAMS_CHECKSUM_OUTPUT_STREAM_H
#define ENGINE_STREAMS_CHECKSUM_OUTPUT_STREAM_H

#include <cstdint>
#include <vector>

#include "engine/streams/output_stream.h"

class ChecksumOutputStream : public OutputStream {
 public:
  static constexpr uint32_t kChecksumBlock = 1u << 20;

  // `checksums` must outlive the sink.
  explicit ChecksumOutputStream(std::vector<uint32_t>& checksums) : checksums_(checksums) {}

  [[nodiscard]] bool AppendData(const uint8_t* bytes, uint32_t length, bool last) override;
  [[nodiscard]] bool SetEndOfData() override;
  void Abort() override { checksums_.clear(); }

 private:
  std::vector<uint32_t>& checksums_;
  uint64_t length_ = 0;
  uint32_t running_ = 1;
  bool started_ = false;
  bool final_value_ = false;  // the value after the last byte is in the list
};

#endif  // ENGINE_STREAMS_CHECKSUM_OUTPUT_STREAM_H
