// The five digests against OpenSSL's EVP digests of the same message, on 64-byte and 64-KiB
// messages. The second argument switches the CPU-specific paths (SHA extensions, BMI2) off
// (0) or leaves the run-time choice (1).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "compare_with_openssl.h"
#include "hash/cpu_features.h"
#include "hash/md5.h"
#include "hash/sha1.h"
#include "hash/sha256.h"
#include "hash/sha512.h"

namespace {

using vaulder_bench::compare_with_openssl;

// Digests one constant message with our hash class and with the matching EVP digest, each from
// initialisation to final output. The wrappers below choose the pair, and the registered arguments
// choose the message size and whether CPU-specific code is allowed. That switch outlives the call,
// so it is set before the timing and put back afterwards.
template <class Hash>
void BM_Digest(benchmark::State& state, const EVP_MD* (*md)()) {
  const auto size = static_cast<std::size_t>(state.range(0));
  quillon::hash::allow_cpu_extensions(state.range(1) == 1);
  const std::vector<std::uint8_t> msg(size, 0x61);
  // 64 bytes hold the longest digest here, SHA-512's; the shorter ones fill just the front.
  std::uint8_t ours[64];
  std::uint8_t theirs[EVP_MAX_MD_SIZE];
  // One EVP context reused across calls, as our digest objects are.
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  compare_with_openssl(
      state, static_cast<std::int64_t>(size),
      [&] {
        Hash h;
        h.init();
        h.update(msg.data(), msg.size());
        h.finish(ours);
        benchmark::DoNotOptimize(ours);
      },
      [&] {
        unsigned int n = 0;
        // Initialising again resets the reused context, so no state carries over from the previous
        // message.
        EVP_DigestInit_ex(ctx, md(), nullptr);
        EVP_DigestUpdate(ctx, msg.data(), msg.size());
        EVP_DigestFinal_ex(ctx, theirs, &n);
        benchmark::DoNotOptimize(theirs);
      });
  EVP_MD_CTX_free(ctx);
  // Benchmarks that run later in the process would otherwise inherit the portable setting.
  quillon::hash::allow_cpu_extensions(true);
}

void BM_Md5(benchmark::State& state) { BM_Digest<quillon::hash::Md5>(state, EVP_md5); }
void BM_Sha1(benchmark::State& state) { BM_Digest<quillon::hash::Sha1>(state, EVP_sha1); }
void BM_Sha256(benchmark::State& state) { BM_Digest<quillon::hash::Sha256>(state, EVP_sha256); }
void BM_Sha384(benchmark::State& state) { BM_Digest<quillon::hash::Sha384>(state, EVP_sha384); }
void BM_Sha512(benchmark::State& state) { BM_Digest<quillon::hash::Sha512>(state, EVP_sha512); }

// At 64 bytes, set-up and padding weigh heavily: SHA-256 needs 64 + 9 = 73 bytes and so a second
// block, while SHA-512 fits its 128-byte block. At 64 KiB the block function dominates.
constexpr std::int64_t kSmall = 64;
constexpr std::int64_t kLarge = 64 * 1024;

// Registered with the run-time choice alone, as is SHA-384; the other three also run with the
// extensions off.
BENCHMARK(BM_Md5)->ArgNames({"bytes", "cpu_ext"})->Args({kSmall, 1})->Args({kLarge, 1});
BENCHMARK(BM_Sha1)->ArgNames({"bytes", "cpu_ext"})->ArgsProduct({{kSmall, kLarge}, {1, 0}});
BENCHMARK(BM_Sha256)->ArgNames({"bytes", "cpu_ext"})->ArgsProduct({{kSmall, kLarge}, {1, 0}});
BENCHMARK(BM_Sha384)->ArgNames({"bytes", "cpu_ext"})->Args({kSmall, 1})->Args({kLarge, 1});
BENCHMARK(BM_Sha512)->ArgNames({"bytes", "cpu_ext"})->ArgsProduct({{kSmall, kLarge}, {1, 0}});

}  // namespace
