/*
 * Probes the running system for the start-up check and builds version texts for the kernel and the
 * C and C++ libraries. Preprocessor macros choose the branch for each library, and a version that
 * cannot be had becomes an empty string.
 */
#include "engine/base/system_version.h"

#include <sys/random.h>
#include <sys/utsname.h>

#include <cerrno>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

#include "engine/base/string_printf.h"

namespace vaulder {

bool IsMMXAvailable() {
#if defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("mmx");
#else
  return true;
#endif
}

std::string GetSystemVersionText() {
  struct utsname name {};
  if (uname(&name) != 0) return std::string();
  return StringPrintf("%s %s (%s) %s", name.sysname, name.release, name.version, name.machine);
}

std::string GetCLibraryVersionText() {
#if defined(__GLIBC__)
  return StringPrintf("glibc version %s", gnu_get_libc_version());
#else
  return std::string();
#endif
}

std::string GetCxxLibraryVersionText() {
#if defined(_GLIBCXX_RELEASE)
  // This number is fixed at compile time, while the glibc version is asked of the library at run
  // time.
  return StringPrintf("libstdc++ version %d", _GLIBCXX_RELEASE);
#elif defined(_LIBCPP_VERSION)
  return StringPrintf("libc++ version %d", _LIBCPP_VERSION);
#else
  return std::string();
#endif
}

bool CheckPlatformRequirements(std::string* message) {
  unsigned char probe = 0;
  // Asking for zero bytes only tests that the call exists: ENOSYS means the kernel lacks it, and a
  // failure with another error still passes.
  if (getrandom(&probe, 0, GRND_NONBLOCK) < 0 && errno == ENOSYS) {
    *message = "Vaulder requires Linux 3.17 or later (the getrandom system call)";
    return false;
  }
  return true;
}

}  // namespace vaulder
