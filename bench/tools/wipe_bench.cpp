// The secure wipe of a 256 MiB file on a disk file system against coreutils' shred with the
// same number of passes (`shred -n 3 -u`), both timed by the wall clock in the same run, one
// after the other on a fresh file each. Counter vs_shred = shred's time / ours. The folder is
// $VAULDER_BENCH_DIR, else $TMPDIR, else /tmp; it must not be a tmpfs for the numbers to mean
// anything.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "security_tools/wipe/secure_file_wipe.h"
#include "security_tools/wipe/secure_wipe_prng.h"

namespace {

constexpr size_t kFileSize = 256u << 20;

std::string BenchFolder() {
  for (const char* name : {"VAULDER_BENCH_DIR", "TMPDIR"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != 0) return value;
  }
  return "/tmp";
}

void MakeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char> block(1 << 20, 'v');
  for (size_t done = 0; done < kFileSize; done += block.size()) {
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::abort();
  }
  ::fsync(fd);
  ::close(fd);
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RunShred(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::execlp("shred", "shred", "-n", "3", "-u", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

void BM_Wipe_DoD256MiB(benchmark::State& state) {
  SecureWipePRNG generator;
  uint8_t seed[SecureWipePRNG::kSeedSize] = {};
  for (size_t i = 0; i < sizeof(seed); ++i) seed[i] = static_cast<uint8_t>(i * 31 + 7);
  generator.Seed(seed);
  const std::string path = BenchFolder() + "/vaulder_wipe_bench.dat";
  double ours = 0, shred = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MakeFile(path);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    SecureFileWipe wipe;
    wipe.generator = &generator;
    wipe.method = kWipeMethodDoD;
    wipe.repetitions = 1;
    if (wipe.WipeFile(path) != kWipeSucceeded) state.SkipWithError(wipe.message_text.c_str());
    ours += Seconds(start);
    state.PauseTiming();
    MakeFile(path);
    const auto shred_start = std::chrono::steady_clock::now();
    RunShred(path);
    shred += Seconds(shred_start);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize * 3));
  state.counters["vs_shred"] = shred / ours;
}
BENCHMARK(BM_Wipe_DoD256MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
