// OutputStream: the sink end of a chunk stream chain.
//
// A stream hands every chunk it produces to each of its sinks in order (AppendData, `last`
// set on its final chunk), then tells them the data has ended (SetEndOfData), which finishes
// the target. Abort undoes the target instead. A sink that fails keeps a text for the user in
// its error text, which the stream copies into its own.
//
// A sink is owned by the output array of the stream it is attached to; one thread at a time.
#ifndef ENGINE_STREAMS_OUTPUT_STREAM_H
#define ENGINE_STREAMS_OUTPUT_STREAM_H

#include <cstdint>
#include <string>

#include "engine/base/smart_array.h"
#include "engine/secure/clear_buffer.h"

class OutputStream {
 public:
  OutputStream() = default;
  // Wipes the metadata block.
  virtual ~OutputStream() = default;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // Keeps its own copy of a metadata block: what the sink needs to rebuild its target (such
  // as a file list), handed down by the stage that unwrapped it.
  virtual void SetMetadata(const uint8_t* bytes, uint32_t length);
  // Consumes the next chunk; `last` is set for the stream's final chunk.
  [[nodiscard]] virtual bool AppendData(const uint8_t* bytes, uint32_t length, bool last) = 0;
  // The stream has ended: finish the target.
  [[nodiscard]] virtual bool SetEndOfData() = 0;
  // Undo: discard what was written. May be called more than once.
  virtual void Abort() = 0;

  std::string GetErrorText() const { return error_text_; }

 protected:
  std::string error_text_;
  ClearBuffer metadata_;
};

using OutputStreamArray = CSmartArray<OutputStream*>;

#endif  // ENGINE_STREAMS_OUTPUT_STREAM_H
