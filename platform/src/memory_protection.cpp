/*
 * Encrypts memory in place with a ChaCha20 keystream under a random key drawn once per process.
 * Protecting and unprotecting are the same XOR, so both share one helper, which fetches the key,
 * turns the caller's tweak into a nonce and runs the cipher from block counter 0. The key is made
 * on first use; if that fails it is not tried again, and both operations return false from then
 * on. Random bytes come from getrandom first and /dev/urandom second.
 */
#include "platform/memory_protection.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <mutex>

namespace platform {
namespace {

constexpr size_t kKeySize = 32;

// c must lie in 1 to 31: c = 0 would shift by 32, which is undefined for a 32-bit value.
inline uint32_t rotl(uint32_t v, int c) { return (v << c) | (v >> (32 - c)); }

inline uint32_t load_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void quarter_round(uint32_t* s, int a, int b, int c, int d) {
  s[a] += s[b];
  s[d] = rotl(s[d] ^ s[a], 16);
  s[c] += s[d];
  s[b] = rotl(s[b] ^ s[c], 12);
  s[a] += s[b];
  s[d] = rotl(s[d] ^ s[a], 8);
  s[c] += s[d];
  s[b] = rotl(s[b] ^ s[c], 7);
}

// RFC 8439 section 2.3: one 64-byte keystream block.
void chacha20_block(const uint32_t input[16], uint8_t out[64]) {
  uint32_t s[16];
  std::memcpy(s, input, sizeof s);
  // One pass is a double round, so ten passes give twenty rounds: four quarter rounds on the
  // columns of the 4x4 state, then four on its diagonals.
  for (int round = 0; round < 10; ++round) {
    quarter_round(s, 0, 4, 8, 12);
    quarter_round(s, 1, 5, 9, 13);
    quarter_round(s, 2, 6, 10, 14);
    quarter_round(s, 3, 7, 11, 15);
    quarter_round(s, 0, 5, 10, 15);
    quarter_round(s, 1, 6, 11, 12);
    quarter_round(s, 2, 7, 8, 13);
    quarter_round(s, 3, 4, 9, 14);
  }
  // Adding the input back keeps the rounds from being undone from the output. Bytes leave lowest
  // first: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 16; ++i) {
    const uint32_t v = s[i] + input[i];
    out[4 * i] = static_cast<uint8_t>(v);
    out[4 * i + 1] = static_cast<uint8_t>(v >> 8);
    out[4 * i + 2] = static_cast<uint8_t>(v >> 16);
    out[4 * i + 3] = static_cast<uint8_t>(v >> 24);
  }
  explicit_bzero(s, sizeof s);
}

bool read_getrandom(void* out, size_t n) {
  auto* p = static_cast<uint8_t*>(out);
  while (n > 0) {
    const ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool read_random_device(void* out, size_t n) {
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  auto* p = static_cast<uint8_t*>(out);
  bool ok = true;
  while (n > 0) {
    const ssize_t got = read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    // End of file (0) must fail here, or the loop would never finish.
    if (got <= 0) {
      ok = false;
      break;
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
  close(fd);
  return ok;
}

struct process_key {
  uint8_t* key = nullptr;  // kKeySize bytes on a page of its own
  MemoryProtectionKeySource source = MemoryProtectionKeySource::kUnavailable;
};

process_key& key_state() {
  static process_key state;
  static std::once_flag once;
  // Concurrent first callers wait here. A plain return also counts as done, so a failure leaves
  // the key null for the life of the process.
  std::call_once(once, [] {
    const long page = sysconf(_SC_PAGESIZE);
    const size_t length = page > 0 ? static_cast<size_t>(page) : 4096;
    void* mapping =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return;
    // Best effort: a locked page never reaches swap, and the key stays out of core dumps.
    (void)mlock(mapping, length);
    (void)madvise(mapping, length, MADV_DONTDUMP);
    auto* key = static_cast<uint8_t*>(mapping);
    if (read_getrandom(key, kKeySize)) {
      state.source = MemoryProtectionKeySource::kSystemRandom;
    } else if (read_random_device(key, kKeySize)) {
      state.source = MemoryProtectionKeySource::kRandomDevice;
    } else {
      munmap(mapping, length);
      return;
    }
    // Set last, so a non-null key means that all its bytes were filled.
    state.key = key;
  });
  return state;
}

bool apply_keystream(void* data, size_t size, uint64_t tweak) {
  const process_key& state = key_state();
  // Checked before a byte is touched, so the data is unchanged on false.
  if (state.key == nullptr || size % kMemoryProtectionBlockSize != 0) return false;
  uint8_t nonce[12] = {};
  // Lowest byte first after four zero bytes: tweak 0x0102 gives nonce[4] = 2 and nonce[5] = 1.
  for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<uint8_t>(tweak >> (8 * i));
  ChaCha20Xor(state.key, nonce, 0, static_cast<uint8_t*>(data), size);
  return true;
}

}  // namespace

void ChaCha20Xor(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter, uint8_t* data,
                 size_t n) {
  uint32_t input[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (int i = 0; i < 8; ++i) input[4 + i] = load_le32(key + 4 * i);
  input[12] = counter;
  for (int i = 0; i < 3; ++i) input[13 + i] = load_le32(nonce + 4 * i);
  uint8_t stream[64];
  while (n > 0) {
    chacha20_block(input, stream);
    // The last block may be short: n = 100 takes 64 bytes, then 36.
    const size_t take = n < sizeof stream ? n : sizeof stream;
    for (size_t i = 0; i < take; ++i) data[i] ^= stream[i];
    data += take;
    n -= take;
    ++input[12];
  }
  explicit_bzero(stream, sizeof stream);
  explicit_bzero(input, sizeof input);
}

MemoryProtectionKeySource GetMemoryProtectionKeySource() { return key_state().source; }

bool ProtectMemory(void* data, size_t size, uint64_t tweak) {
  return apply_keystream(data, size, tweak);
}

// The tweak must equal the one given to ProtectMemory; another one still returns true but yields
// different bytes.
bool UnprotectMemory(void* data, size_t size, uint64_t tweak) {
  return apply_keystream(data, size, tweak);
}

bool DrawProtectionRandom(void* out, size_t n) {
  return read_getrandom(out, n) || read_random_device(out, n);
}

uint8_t DrawMaskByte() {
  for (;;) {
    uint8_t byte = 0;
    if (!DrawProtectionRandom(&byte, 1)) {
      // No random source at all: fall back to the clock, as the mask is only an in-memory
      // obfuscation and never a key.
      byte = static_cast<uint8_t>(static_cast<uint64_t>(clock()) % 255);
      // The remainder is 0 to 254, so replacing 0 keeps the result within 1 to 254.
      return byte == 0 ? 1 : byte;
    }
    if (byte != 0 && byte != 255) return byte;
  }
}

}  // namespace platform
