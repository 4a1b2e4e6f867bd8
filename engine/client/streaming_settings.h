// The nine transfer values the user interface reads from the user's options (callback 17 of
// the engine client), with the values of the default options.
#ifndef ENGINE_CLIENT_STREAMING_SETTINGS_H
#define ENGINE_CLIENT_STREAMING_SETTINGS_H

#include <cstdint>

namespace vaulder {

struct streaming_settings {
  int64_t upload_chunk_size = 262144;
  double delta_factor = 0.5;
  int32_t delta_window = 131072;
  int32_t delta_history_count = 1;
  int32_t delta_minimum_match = 5;
  int64_t upload_memory_limit = 4194304;
  int64_t download_request_byte_limit = 262144;
  int64_t read_chunk_size = 262144;
  int64_t reconstruction_memory_limit = 268435456;
};

// Replaces every value the streams would refuse by its default, with one log line each: a
// value of zero or below, an odd delta window, a chunk size that is no multiple of 16 (the
// AES block), a delta factor outside (0, 1). Options come from a file any user may edit, so
// such values are the user's mistake, not a broken invariant of ours.
void sanitize_streaming_settings(streaming_settings& settings);

}  // namespace vaulder

#endif  // ENGINE_CLIENT_STREAMING_SETTINGS_H
