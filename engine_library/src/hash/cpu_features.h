// Run-time choice of the SHA extension (SHA-NI) code paths, with a switch that lets tests run
// the portable paths on a CPU that has the extension.
#ifndef QUILLON_HASH_CPU_FEATURES_H
#define QUILLON_HASH_CPU_FEATURES_H

namespace qn::hash {

// The CPU has the SHA extensions and SSE4.1.
[[nodiscard]] bool cpu_has_sha_extensions();
// The digest cores use the extensions: the CPU has them and they are not switched off.
[[nodiscard]] bool sha_extensions_enabled();
// Test switch: false forces the portable code; true restores the run-time choice.
void allow_sha_extensions(bool allowed);

}  // namespace qn::hash

#endif  // QUILLON_HASH_CPU_FEATURES_H
