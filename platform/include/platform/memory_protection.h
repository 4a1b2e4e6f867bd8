// In-place memory protection for secrets held in memory while they are not in use.
//
// Protected bytes are the clear bytes XORed with a ChaCha20 keystream (RFC 8439) under a
// per-process key drawn once from the system's random source; the key lives on its own
// page, locked in memory (mlock) and left out of core dumps (MADV_DONTDUMP) where the
// system allows. Protection is bound to the process, not to the address: protected bytes
// copied elsewhere in the same process unprotect with the same tweak. The tweak (a per-
// buffer random value) makes the keystream differ between buffers.
#ifndef PLATFORM_MEMORY_PROTECTION_H
#define PLATFORM_MEMORY_PROTECTION_H

#include <cstddef>
#include <cstdint>

namespace platform {

// Protection works on whole blocks of this many bytes.
inline constexpr size_t kMemoryProtectionBlockSize = 16;

// Where the process key came from.
enum class MemoryProtectionKeySource {
  kSystemRandom,  // the getrandom system call
  kRandomDevice,  // /dev/urandom, on systems without getrandom
  kUnavailable,   // neither: protection cannot be used
};

// The source of the process key, drawing the key on the first call. Thread-safe.
MemoryProtectionKeySource GetMemoryProtectionKeySource();

// Protects (or unprotects) `size` bytes in place; `size` must be a multiple of the block
// size. False when no key is available or the size is not whole blocks; the bytes are then
// unchanged.
[[nodiscard]] bool ProtectMemory(void* data, size_t size, uint64_t tweak);
[[nodiscard]] bool UnprotectMemory(void* data, size_t size, uint64_t tweak);

// Fills `out` with n bytes from the system's random source (getrandom, else /dev/urandom).
// False when neither answers.
[[nodiscard]] bool DrawProtectionRandom(void* out, size_t n);

// A mask byte for in-memory obfuscation, uniformly drawn from 1..254.
uint8_t DrawMaskByte();

// XORs n bytes with the ChaCha20 keystream of (key, nonce) starting at block `counter`
// (RFC 8439 section 2.4). Exposed for known-answer tests.
void ChaCha20Xor(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter, uint8_t* data,
                 size_t n);

}  // namespace platform

#endif  // PLATFORM_MEMORY_PROTECTION_H
