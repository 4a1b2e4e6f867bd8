// AES-NI block routines. Each is compiled for the AES and SSE4.1 instruction sets only
// (function target attributes), so the rest of the library stays portable; callers check
// available() first. ECB and CBC decryption keep eight independent blocks in flight to hide
// the instruction latency; CBC encryption is inherently serial.
#include "cipher/aes_ni.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

#include <type_traits>

// The helpers need this attribute as well: GCC refuses to inline the intrinsics into a function
// compiled without the matching target options.
#define QN_TARGET_AESNI __attribute__((target("aes,sse4.1")))

namespace quillon::cipher::aes_ni {
namespace {

constexpr std::size_t kLanes = 8;

template <int Nr>
QN_TARGET_AESNI inline void load_keys(const std::uint8_t* rk, __m128i* k) {
#pragma GCC unroll 15
  for (int i = 0; i <= Nr; ++i)
    k[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk + 16 * i));
}

QN_TARGET_AESNI inline __m128i load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

QN_TARGET_AESNI inline void store(std::uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Nr counts the final round, which has its own instruction because it skips MixColumns. With Nr =
// 10, k[0] is XORed in first, k[1] to k[9] feed the loop and k[10] goes to the last step.
template <int Nr>
QN_TARGET_AESNI inline __m128i encrypt1(const __m128i* k, __m128i b) {
  b = _mm_xor_si128(b, k[0]);
#pragma GCC unroll 14
  for (int r = 1; r < Nr; ++r) b = _mm_aesenc_si128(b, k[r]);
  return _mm_aesenclast_si128(b, k[Nr]);
}

// k must hold the decryption schedule, since aesdec applies InvMixColumns to the state before it
// adds the round key; the plain encryption keys would give wrong output.
template <int Nr>
QN_TARGET_AESNI inline __m128i decrypt1(const __m128i* k, __m128i b) {
  b = _mm_xor_si128(b, k[0]);
#pragma GCC unroll 14
  for (int r = 1; r < Nr; ++r) b = _mm_aesdec_si128(b, k[r]);
  return _mm_aesdeclast_si128(b, k[Nr]);
}

// Runs the rounds over kLanes blocks at once; b holds the blocks already loaded.
template <int Nr, bool Decrypt>
QN_TARGET_AESNI inline void rounds8(const __m128i* k, __m128i* b) {
#pragma GCC unroll 8
  for (std::size_t j = 0; j < kLanes; ++j) b[j] = _mm_xor_si128(b[j], k[0]);
#pragma GCC unroll 14
  // The lane loop sits inside the round loop, so the eight instructions of one round do not wait
  // for each other.
  for (int r = 1; r < Nr; ++r) {
#pragma GCC unroll 8
    for (std::size_t j = 0; j < kLanes; ++j) {
      b[j] = Decrypt ? _mm_aesdec_si128(b[j], k[r]) : _mm_aesenc_si128(b[j], k[r]);
    }
  }
#pragma GCC unroll 8
  for (std::size_t j = 0; j < kLanes; ++j) {
    b[j] = Decrypt ? _mm_aesdeclast_si128(b[j], k[Nr]) : _mm_aesenclast_si128(b[j], k[Nr]);
  }
}

// Works for in == out because each group is loaded in full before any of it is stored. With 19
// blocks, two groups of eight go through rounds8 and the last three through the single-block loop;
// with zero blocks nothing is written.
template <int Nr, bool Decrypt>
QN_TARGET_AESNI void ecb(const std::uint8_t* rk, const std::uint8_t* in, std::uint8_t* out,
                         std::size_t blocks) {
  __m128i k[Nr + 1];
  load_keys<Nr>(rk, k);
  std::size_t i = 0;
  for (; i + kLanes <= blocks; i += kLanes) {
    __m128i b[kLanes];
#pragma GCC unroll 8
    for (std::size_t j = 0; j < kLanes; ++j) b[j] = load(in + 16 * (i + j));
    rounds8<Nr, Decrypt>(k, b);
#pragma GCC unroll 8
    for (std::size_t j = 0; j < kLanes; ++j) store(out + 16 * (i + j), b[j]);
  }
  for (; i < blocks; ++i) {
    const __m128i b = load(in + 16 * i);
    store(out + 16 * i, Decrypt ? decrypt1<Nr>(k, b) : encrypt1<Nr>(k, b));
  }
}

template <int Nr>
QN_TARGET_AESNI void cbc_encrypt(const std::uint8_t* rk, std::uint8_t* chain,
                                 const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  __m128i k[Nr + 1];
  load_keys<Nr>(rk, k);
  __m128i c = load(chain);
  for (std::size_t i = 0; i < blocks; ++i) {
    // k[0] is folded into the plaintext off the chaining dependency.
    c = _mm_xor_si128(c, _mm_xor_si128(load(in + 16 * i), k[0]));
#pragma GCC unroll 14
    for (int r = 1; r < Nr; ++r) c = _mm_aesenc_si128(c, k[r]);
    c = _mm_aesenclast_si128(c, k[Nr]);
    store(out + 16 * i, c);
  }
  // Hands the last ciphertext block back, so that a following call can continue the same message;
  // with zero blocks the chain keeps its value.
  store(chain, c);
}

template <int Nr>
QN_TARGET_AESNI void cbc_decrypt(const std::uint8_t* rk, std::uint8_t* chain,
                                 const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  __m128i k[Nr + 1];
  load_keys<Nr>(rk, k);
  __m128i prev = load(chain);
  std::size_t i = 0;
  for (; i + kLanes <= blocks; i += kLanes) {
    // c keeps the ciphertext while b is decrypted. In place, the stores below overwrite the input,
    // yet each plaintext block still needs the ciphertext block before it; for the first lane that
    // is prev, from the group before or the caller's chain.
    __m128i c[kLanes];
    __m128i b[kLanes];
#pragma GCC unroll 8
    for (std::size_t j = 0; j < kLanes; ++j) b[j] = c[j] = load(in + 16 * (i + j));
    rounds8<Nr, true>(k, b);
    store(out + 16 * i, _mm_xor_si128(b[0], prev));
#pragma GCC unroll 7
    for (std::size_t j = 1; j < kLanes; ++j)
      store(out + 16 * (i + j), _mm_xor_si128(b[j], c[j - 1]));
    prev = c[kLanes - 1];
  }
  for (; i < blocks; ++i) {
    const __m128i c = load(in + 16 * i);
    store(out + 16 * i, _mm_xor_si128(decrypt1<Nr>(k, c), prev));
    prev = c;
  }
  store(chain, prev);
}

}  // namespace

// For ten rounds, output key 0 is input key 10, output key 3 is input key 7 after InvMixColumns,
// and output key 10 is input key 0. The buffers must not overlap, because input key 0 is read
// last, after output key 0 has been written.
QN_TARGET_AESNI void inverse_round_keys(const std::uint8_t* encryption, int rounds,
                                        std::uint8_t* decryption) {
  store(decryption, load(encryption + 16 * rounds));
  for (int r = 1; r < rounds; ++r) {
    store(decryption + 16 * r, _mm_aesimc_si128(load(encryption + 16 * (rounds - r))));
  }
  store(decryption + 16 * rounds, load(encryption));
}

bool available() {
  // The processor is queried once, on the first call, and the initialization of a local static is
  // thread-safe. A zero return from __get_cpuid means leaf 1 is not supported, which counts as no
  // AES-NI.
  static const bool has = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ecx & bit_AES) != 0 && (ecx & bit_SSE4_1) != 0;
  }();
  return has;
}

namespace {

// Calls f with the round count as a compile-time constant.
template <class F>
void with_rounds(int rounds, F f) {
  switch (rounds) {
    case 10:
      f(std::integral_constant<int, 10>{});
      break;
    case 12:
      f(std::integral_constant<int, 12>{});
      break;
    // Any value other than 10 or 12 runs as fourteen rounds and reads 15 round keys, so callers
    // must pass the count that belongs to the schedule.
    default:
      f(std::integral_constant<int, 14>{});
      break;
  }
}

}  // namespace

void encrypt_ecb(const std::uint8_t* rk, int rounds, const std::uint8_t* in, std::uint8_t* out,
                 std::size_t blocks) {
  // nr is an integral_constant whose type carries the value, so it can serve as a template
  // argument although it is a lambda parameter.
  with_rounds(rounds, [&](auto nr) { ecb<nr, false>(rk, in, out, blocks); });
}

void decrypt_ecb(const std::uint8_t* rk, int rounds, const std::uint8_t* in, std::uint8_t* out,
                 std::size_t blocks) {
  with_rounds(rounds, [&](auto nr) { ecb<nr, true>(rk, in, out, blocks); });
}

void encrypt_cbc(const std::uint8_t* rk, int rounds, std::uint8_t* chain, const std::uint8_t* in,
                 std::uint8_t* out, std::size_t blocks) {
  with_rounds(rounds, [&](auto nr) { cbc_encrypt<nr>(rk, chain, in, out, blocks); });
}

void decrypt_cbc(const std::uint8_t* rk, int rounds, std::uint8_t* chain, const std::uint8_t* in,
                 std::uint8_t* out, std::size_t blocks) {
  with_rounds(rounds, [&](auto nr) { cbc_decrypt<nr>(rk, chain, in, out, blocks); });
}

}  // namespace quillon::cipher::aes_ni

#else  // not x86

namespace quillon::cipher::aes_ni {
// Because this returns false, Aes does not mark a schedule as hardware and does not reach the
// empty bodies below; they only let its calls link.
bool available() { return false; }
void inverse_round_keys(const std::uint8_t*, int, std::uint8_t*) {}
void encrypt_ecb(const std::uint8_t*, int, const std::uint8_t*, std::uint8_t*, std::size_t) {}
void decrypt_ecb(const std::uint8_t*, int, const std::uint8_t*, std::uint8_t*, std::size_t) {}
void encrypt_cbc(const std::uint8_t*, int, std::uint8_t*, const std::uint8_t*, std::uint8_t*,
                 std::size_t) {}
void decrypt_cbc(const std::uint8_t*, int, std::uint8_t*, const std::uint8_t*, std::uint8_t*,
                 std::size_t) {}
}  // namespace quillon::cipher::aes_ni

#endif
