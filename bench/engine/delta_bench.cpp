// The delta encoder against xdelta3 (run as a process, as a user would: its wall time includes
// starting it and its file input and output) on whole files of 1 MB and 20 MB, each encoded
// by us as one window: a version with inserted, deleted or moved blocks, and a low-entropy
// one. Counters: vs_xdelta3 = xdelta3's wall time / ours, size_vs_xdelta3 = our delta's size /
// xdelta3's (-e -S none -A -n: no secondary compression, no application header, no
// checksum), cpu_vs_xdelta3 = the same time ratio in CPU time, and stage_size_vs_xdelta3 for the
// default delta stage (128 KB windows, history 1, minimum match 5), which cannot reach data moved
// by more than half a window.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compare_with_openssl.h"
#include "engine/streams/delta/delta_computor.h"
#include "engine/streams/delta/testing/delta_test_support.h"
#include "engine/streams/delta/testing/xdelta3_process.h"
#include "engine/streams/delta_constructor_input_stream.h"
#include "engine/streams/memory_constructor_input_stream.h"

namespace {

using vaulder::stream_testing::Bytes;
using vaulder::stream_testing::RandomBytes;

constexpr uint32_t kMinimumMatch = 5;

enum class kind { kInsert, kDelete, kMove, kLowEntropy };

// A base of `size` bytes and a new version with 32 edits of 1 to 16 KB spread over it.
void MakeVersions(kind k, size_t size, Bytes& base, Bytes& next) {
  base =
      k == kind::kLowEntropy ? vaulder::delta_testing::LowEntropy(size, 1) : RandomBytes(size, 1);
  const Bytes fresh = RandomBytes(1 << 20, 2);
  const Bytes positions = RandomBytes(64, 3);
  constexpr int kEdits = 32;
  const size_t stride = size / kEdits;
  next.clear();
  size_t at = 0;
  for (int e = 0; e < kEdits; ++e) {
    const size_t block = 1024 * (1 + positions[e] % 16);
    const size_t edit = e * stride + positions[32 + e] * (stride - block) / 256;
    next.insert(next.end(), base.begin() + at, base.begin() + edit);
    at = edit;
    switch (k) {
      case kind::kInsert:
      case kind::kLowEntropy:
        next.insert(next.end(), fresh.begin() + e * 16384, fresh.begin() + e * 16384 + block);
        break;
      case kind::kDelete:
        at += block;
        break;
      case kind::kMove: {
        // The block from the far side of the file takes this place.
        const size_t from = (edit + size / 2) % (size - block);
        next.insert(next.end(), base.begin() + from, base.begin() + from + block);
        at += block;
        break;
      }
    }
  }
  next.insert(next.end(), base.begin() + at, base.end());
}

// CPU time of the finished child processes (xdelta3), user and system.
double ChildrenCpuTime() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

size_t StageDeltaSize(const Bytes& base, const Bytes& next) {
  DeltaComputor computor;
  auto old_version = std::make_unique<MemoryConstructorInputStream>(
      65536, vaulder::stream_identity{}, nullptr, base.data(), static_cast<uint32_t>(base.size()));
  auto new_version = std::make_unique<MemoryConstructorInputStream>(
      65536, vaulder::stream_identity{}, nullptr, next.data(), static_cast<uint32_t>(next.size()));
  DeltaConstructorInputStream stage(262144, {}, nullptr, 131072, std::move(old_version),
                                    std::move(new_version), computor, 1, kMinimumMatch);
  size_t total = 0;
  while (!stage.IsEndOfData()) {
    if (!stage.ProcessNextChunk()) return 0;
    if (stage.IsChunkReady()) total += stage.GetChunkSize();
  }
  return total;
}

void BM_Delta_Encode(benchmark::State& state, kind k) {
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  Bytes base;
  Bytes next;
  MakeVersions(k, size, base, next);
  Bytes buffer = base;
  buffer.insert(buffer.end(), next.begin(), next.end());

  DeltaComputor computor;
  Bytes encoded;
  auto encode = [&] {
    computor.CreateDelta(buffer.data(), static_cast<uint32_t>(base.size()), std::nullopt,
                         static_cast<uint32_t>(next.size()), kMinimumMatch);
    encoded.resize(computor.GetEncodedDeltaSize());
    computor.GetEncodedDelta(encoded.data());
  };
  encode();
  double ours = 0;
  const auto ours_cpu_start = vaulder_bench::thread_cpu_time();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    encode();
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(encoded.data());
  }
  const double ours_cpu = (vaulder_bench::thread_cpu_time() - ours_cpu_start).count();

  char folder_pattern[] = "/tmp/vaulder-delta-bench-XXXXXX";
  const std::filesystem::path folder = mkdtemp(folder_pattern);
  const std::string old_file = folder / "old";
  const std::string new_file = folder / "new";
  const std::string delta_file = folder / "delta";
  vaulder::stream_testing::WriteFile(old_file, base);
  vaulder::stream_testing::WriteFile(new_file, next);
  const std::vector<std::string> arguments = {"-e", "-S", "none",   "-A",     "-n",
                                              "-f", "-s", old_file, new_file, delta_file};
  vaulder::delta_testing::RunXdelta3(arguments);
  double theirs = 0;
  const double theirs_cpu_start = ChildrenCpuTime();
  for (int64_t i = 0; i < state.iterations(); ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!vaulder::delta_testing::RunXdelta3(arguments)) state.SkipWithError("xdelta3 failed");
    theirs += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double theirs_cpu = ChildrenCpuTime() - theirs_cpu_start;
  const double their_size = static_cast<double>(std::filesystem::file_size(delta_file));
  std::filesystem::remove_all(folder);

  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(next.size()));
  state.counters["vs_xdelta3"] = theirs / ours;
  // The same ratio in CPU time, which a loaded machine disturbs less.
  state.counters["cpu_vs_xdelta3"] = theirs_cpu / ours_cpu;
  state.counters["size_vs_xdelta3"] = static_cast<double>(encoded.size()) / their_size;
  state.counters["stage_size_vs_xdelta3"] =
      static_cast<double>(StageDeltaSize(base, next)) / their_size;
}

void BM_Delta_EncodeInsert(benchmark::State& state) { BM_Delta_Encode(state, kind::kInsert); }
void BM_Delta_EncodeDelete(benchmark::State& state) { BM_Delta_Encode(state, kind::kDelete); }
void BM_Delta_EncodeMove(benchmark::State& state) { BM_Delta_Encode(state, kind::kMove); }
void BM_Delta_EncodeLowEntropy(benchmark::State& state) {
  BM_Delta_Encode(state, kind::kLowEntropy);
}

BENCHMARK(BM_Delta_EncodeInsert)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Delta_EncodeDelete)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Delta_EncodeMove)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Delta_EncodeLowEntropy)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
