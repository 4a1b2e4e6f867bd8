// SearchOutputStream: a sink that looks for a text in the data (the Sunday variant of
// Boyer-Moore), across chunk boundaries. Without match case, ASCII letters match either case.
#ifndef ENGINE_STREAMS_SEARCH_OUTPUT_STREAM_H
#define ENGINE_STREAMS_SEARCH_OUTPUT_STREAM_H

#include <cstdint>
#include <vector>

#include "engine/secure/clear_buffer.h"
#include "engine/streams/output_stream.h"

class SearchOutputStream : public OutputStream {
 public:
  // Sets `found` to false; it becomes true once the text is seen and stays so. An empty text
  // is never found. `found` must outlive the sink.
  SearchOutputStream(const uint8_t* text, uint32_t length, bool match_case, bool& found);
  ~SearchOutputStream() override;

  [[nodiscard]] bool AppendData(const uint8_t* bytes, uint32_t length, bool last) override;
  [[nodiscard]] bool SetEndOfData() override { return true; }
  void Abort() override {}

 private:
  uint8_t Fold(uint8_t byte) const;
  bool Equal(const uint8_t* data) const;

  std::vector<uint8_t> text_;
  uint32_t shift_[256];
  const bool match_case_;
  bool& found_;
  ClearBuffer tail_;  // the last n - 1 bytes seen
};

#endif  // ENGINE_STREAMS_SEARCH_OUTPUT_STREAM_H
