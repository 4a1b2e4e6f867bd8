// BM_SessionStop: the end of a session's file work, with 1,000 temporary files of 50 KB in the
// session's temporary folder: every file handed to the secure-delete manager and the folders
// removed, then the manager asked to finish and waited for until it reports the queue empty
// (the flush the frame waits for before deleting the manager). The peer is coreutils'
// `shred -n <passes> -u` on the same files, written again with the same bytes, in the same
// run. Counter vs_shred: shred's time divided by ours.
//
// The arguments are the wipe's method and repetitions: the wipe's default (the three-pass
// DoD scheme once, against shred's three passes) and the office's single random pass.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/shell/central/session_folders.h"
#include "app/shell/secure_delete_manager.h"
#include "app/testing/locked_recording_target.h"
#include "security_tools/wipe/secure_file_wipe.h"
#include "security_tools/wipe/secure_wipe_prng.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vaulder_app::SecureDeleteQueue;
using vaulder_app::SessionFolderHost;

constexpr int kFiles = 1000;
constexpr size_t kFileBytes = 50 * 1000;

class BenchFolderHost final : public SessionFolderHost {
 public:
  std::string GetDataDirectory() override { return data; }
  std::string GetUserName() override { return "alice"; }
  std::string GetOfficeName() override { return "Orrinvale"; }
  SecureDeleteQueue* GetSecureDeleteQueue() override { return queue; }
  SecureWipePRNG& GetWipeGenerator() override { return generator; }
  void RemoveInUseTempFiles(std::vector<std::string>&) override {}
  bool AskToCloseFile(const std::string&, const std::string&) override { return false; }
  int ConfirmSecureDelete(const std::string&, const std::string&,
                          const std::vector<std::string>&) override {
    return 0;
  }
  void ShowMessage(const std::string&) override {}

  std::string data;
  SecureDeleteQueue* queue = nullptr;
  SecureWipePRNG generator;
};

// The session's temporary files: a few subfolders, as documents opened for viewing make.
std::vector<std::string> WriteFiles(const std::string& folder, const std::string& bytes) {
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path sub = fs::path(folder) / ("view" + std::to_string(i % 10));
    fs::create_directories(sub);
    const std::string path = (sub / ("document " + std::to_string(i) + ".pdf")).string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    paths.push_back(path);
  }
  return paths;
}

// Seconds `shred -n passes -u` takes over `paths`, or a negative value when it failed.
double ShredSeconds(int passes, const std::vector<std::string>& paths) {
  std::vector<std::string> args = {"shred", "-n", std::to_string(passes), "-u"};
  args.insert(args.end(), paths.begin(), paths.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, "shred", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SessionStop(benchmark::State& state) {
  const int32_t method = static_cast<int32_t>(state.range(0));
  const int32_t repetitions = static_cast<int32_t>(state.range(1));
  const int passes = (method == kWipeMethodDoD ? 3 : 1) * repetitions;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/session_stop_XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string root = pattern;
  std::string bytes(kFileBytes, '\0');
  std::mt19937_64 random(11);
  for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    const uint64_t word = random();
    std::memcpy(&bytes[i], &word, 8);
  }
  BenchFolderHost host;
  host.data = root + "/data";
  uint8_t seed[SecureWipePRNG::kSeedSize] = {5, 4, 3, 2, 1};
  host.generator.Seed(seed);
  vaulder_app::OpenFileProbe probe;
  vaulder_app::SessionFolders folders(host, probe);

  double ours = 0, peer = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vaulder_app::testing::LockedRecordingTarget frame;
    SecureWipePRNG generator;
    generator.Seed(seed);
    auto manager = std::make_unique<SecureDeleteManager>(
        &frame, folders.GetSecureDeleteTempFolder(), &generator, method, repetitions);
    manager->Start(false);
    host.queue = manager.get();
    WriteFiles(folders.GetTempFolder(true), bytes);
    ::sync();
    state.ResumeTiming();

    const auto start = std::chrono::steady_clock::now();
    folders.DeleteTempFolderContents();
    manager->RequestFinish();
    const bool finished = frame.WaitForCount(SecureDeleteManager::kFinishedMessage, 1);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    state.PauseTiming();
    host.queue = nullptr;
    const auto errors = frame.messages();
    manager.reset();
    if (!finished ||
        std::count(errors.begin(), errors.end(), SecureDeleteManager::kErrorMessage) != 0) {
      state.SkipWithError("the secure-delete manager did not finish cleanly");
      break;
    }
    if (!fs::is_empty(folders.GetSecureDeleteTempFolder())) {
      state.SkipWithError("files left in the wipe folder");
      break;
    }
    ours += seconds;
    const std::vector<std::string> paths = WriteFiles(root + "/peer", bytes);
    ::sync();
    const double shred = ShredSeconds(passes, paths);
    if (shred < 0) {
      state.SkipWithError("shred failed");
      break;
    }
    peer += shred;
    fs::remove_all(root + "/peer");
    state.ResumeTiming();
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  if (ours > 0 && peer > 0) state.counters["vs_shred"] = peer / ours;
  state.counters["passes"] = passes;
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileBytes));
}
BENCHMARK(BM_SessionStop)
    ->Args({kWipeMethodDoD, 1})
    ->Args({kWipeMethodPseudorandom, 1})
    ->ArgNames({"method", "repetitions"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
