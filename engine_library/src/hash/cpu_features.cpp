/*
 * Decides whether the digest code may take its CPU-specific paths. The hardware probes run once
 * and are cached, while the two "enabled" queries also read a process-wide switch on every call.
 * On other architectures the answers are false.
 */
#include "hash/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace quillon::hash {
namespace {

bool g_allowed = true;

#if defined(__x86_64__) || defined(__i386__)
// CPUID leaf 7, sub-leaf 0, EBX bit 29: the SHA extensions. Read directly because not every
// compiler's __builtin_cpu_supports knows the "sha" feature.
bool cpuid_has_sha() {
  unsigned int eax = 0;
  unsigned int ebx = 0;
  unsigned int ecx = 0;
  unsigned int edx = 0;
  // A zero return means the CPU does not offer leaf 7, so there are no feature bits to test.
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ebx & (1u << 29)) != 0;
}
#endif

}  // namespace

bool cpu_has_sha_extensions() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = [] {
    __builtin_cpu_init();
    return cpuid_has_sha() && __builtin_cpu_supports("sse4.1");
  }();
  return has;
#else
  return false;
#endif
}

bool sha_extensions_enabled() { return g_allowed && cpu_has_sha_extensions(); }

bool bmi2_enabled() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi2");
  }();
  // The switch stays outside the cached value, so flipping it still works after the first call.
  return g_allowed && has;
#else
  return false;
#endif
}

void allow_cpu_extensions(bool allowed) { g_allowed = allowed; }

}  // namespace quillon::hash
