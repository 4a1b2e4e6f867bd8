// Run-time choice of the CPU-specific digest paths (SHA extensions for SHA-1 and SHA-256,
// BMI2 rotates for SHA-512), with a switch that lets tests run the portable paths on a CPU
// that has the extensions.
#ifndef QUILLON_HASH_CPU_FEATURES_H
#define QUILLON_HASH_CPU_FEATURES_H

namespace quillon::hash {

// The CPU has the SHA extensions and SSE4.1.
[[nodiscard]] bool cpu_has_sha_extensions();
// The digest cores use the extensions: the CPU has them and they are not switched off.
[[nodiscard]] bool sha_extensions_enabled();
// The SHA-512 family uses its BMI2 build: the CPU has BMI2 and it is not switched off.
[[nodiscard]] bool bmi2_enabled();
// Test switch: false forces the portable code everywhere; true restores the run-time choice.
void allow_cpu_extensions(bool allowed);

}  // namespace quillon::hash

#endif  // QUILLON_HASH_CPU_FEATURES_H
