#include "hash/cpu_features.h"

namespace qn::hash {
namespace {

bool g_allowed = true;

}  // namespace

bool cpu_has_sha_extensions() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1");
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
  return g_allowed && has;
#else
  return false;
#endif
}

void allow_cpu_extensions(bool allowed) { g_allowed = allowed; }

}  // namespace qn::hash
