// The crypto manager's pattern for engine results of variable size.
#ifndef ENGINE_CRYPTO_ENGINE_SIZE_QUERY_H
#define ENGINE_CRYPTO_ENGINE_SIZE_QUERY_H

#include <cstdint>

#include "engine/base/fatal_error.h"
#include "engine/secure/clear_buffer.h"

namespace vaulder {

// `call(bytes, length)` runs the engine export with an output pointer and an in/out length.
// A first call with a null output and length 0 must answer buffer-too-small (-21) with the
// needed length; `out` is sized to exactly that length; the second call must answer 0 and
// report the same length. Anything else is a broken invariant reported for `function`.
template <typename Call>
void QueryIntoBuffer(const char* function, ClearBuffer& out, Call call) {
  uint32_t needed = 0;
  int32_t status = call(static_cast<uint8_t*>(nullptr), &needed);
  if (status != -21) VAULDER_FATAL_CODE(function, status);
  out.Clear();
  out.SetSize(needed);
  uint32_t written = needed;
  status = call(out.GetData(), &written);
  if (status != 0) VAULDER_FATAL_CODE(function, status);
  if (written != needed) VAULDER_FATAL(function);
}

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_ENGINE_SIZE_QUERY_H
