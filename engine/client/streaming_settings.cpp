/*
 * Checks each setting on its own and overwrites a bad one in place, so one wrong value does not
 * disturb the others.
 */
#include "engine/client/streaming_settings.h"

#include <string>

#include "engine/base/log.h"

namespace vaulder {

namespace {

constexpr const char* kPrefix = "vaulder_client::get_streaming_settings: ";

template <class T>
void take_default(T& value, T fallback, const char* name) {
  // Logged before the assignment, while the rejected value is still there: a factor of 1.5 gives
  // "invalid delta factor 1.500000, using 0.500000".
  WriteLogLine(std::string(kPrefix) + "invalid " + name + " " + std::to_string(value) + ", using " +
               std::to_string(fallback));
  value = fallback;
}

template <class T>
void require_positive(T& value, T fallback, const char* name) {
  if (value <= 0) take_default(value, fallback, name);
}

void require_block_multiple(int64_t& value, int64_t fallback, const char* name) {
  // Zero and -16 also leave no remainder, so the sign needs its own test. 100 leaves 4 and is
  // replaced; 262144 is 16 times 16384 and stays.
  if (value <= 0 || value % 16 != 0) take_default(value, fallback, name);
}

}  // namespace

void sanitize_streaming_settings(streaming_settings& settings) {
  // A default-constructed object supplies the fallbacks, so the defaults are written only once, in
  // the struct.
  const streaming_settings defaults;
  require_block_multiple(settings.upload_chunk_size, defaults.upload_chunk_size,
                         "upload chunk size");
  // Written so that NaN fails too.
  if (!(settings.delta_factor > 0.0 && settings.delta_factor < 1.0)) {
    take_default(settings.delta_factor, defaults.delta_factor, "delta factor");
  }
  // Evenness alone would let zero and negative even windows through, hence both conditions.
  if (settings.delta_window <= 0 || settings.delta_window % 2 != 0) {
    take_default(settings.delta_window, defaults.delta_window, "delta window");
  }
  require_positive(settings.delta_history_count, defaults.delta_history_count,
                   "delta history count");
  require_positive(settings.delta_minimum_match, defaults.delta_minimum_match,
                   "delta minimum match");
  require_positive(settings.upload_memory_limit, defaults.upload_memory_limit,
                   "upload memory limit");
  require_positive(settings.download_request_byte_limit, defaults.download_request_byte_limit,
                   "download request byte limit");
  require_block_multiple(settings.read_chunk_size, defaults.read_chunk_size, "read chunk size");
  require_positive(settings.reconstruction_memory_limit, defaults.reconstruction_memory_limit,
                   "reconstruction memory limit");
}

}  // namespace vaulder
