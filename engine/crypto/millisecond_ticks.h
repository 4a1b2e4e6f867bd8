// A millisecond tick count for timing work inside the crypto manager.
//
// The passphrase hash keeps hashing until a minimum time has passed; it reads the time only
// through this seam, so that a test can supply a tick source that moves as it likes and
// check the stopping rule without waiting.
#ifndef ENGINE_CRYPTO_MILLISECOND_TICKS_H
#define ENGINE_CRYPTO_MILLISECOND_TICKS_H

#include <cstdint>

namespace vaulder {

using millisecond_tick_source = uint64_t (*)();

// Milliseconds since an arbitrary start (the monotonic clock unless a test has installed
// its own source). Never goes backwards. Any thread may call it.
uint64_t GetMillisecondTicks();

// Installs `source` (nullptr restores the monotonic clock). Tests install it before the
// timed work starts and restore it afterwards.
void SetMillisecondTickSourceForTesting(millisecond_tick_source source);

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_MILLISECOND_TICKS_H
