#include "platform/system_random.h"

#include <string.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

// getrandom never returns fewer bytes than asked for requests of up to 256 bytes once the pool
// is initialised, and is not interrupted by signals for them; larger requests may be. Drawing
// in such blocks makes any short answer a genuine failure.
constexpr size_t kBlock = 256;

class GetrandomSource final : public RandomSource {
 public:
  bool Fill(uint8_t* buffer, size_t length) override { return GetSystemRandom(buffer, length); }
};

}  // namespace

bool GetSystemRandom(uint8_t* buffer, size_t length) {
  for (size_t done = 0; done < length;) {
    const size_t want = std::min(kBlock, length - done);
    const ssize_t got = getrandom(buffer + done, want, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(want)) {
      if (got >= 0) errno = EIO;
      explicit_bzero(buffer, length);
      return false;
    }
    done += want;
  }
  return true;
}

RandomSource& SystemRandom() {
  static GetrandomSource source;
  return source;
}

}  // namespace platform
