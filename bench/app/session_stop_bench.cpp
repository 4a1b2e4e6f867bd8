// BM_SessionStop: the end of a session's file work, with 1,000 temporary files of 50 KB in the
// session's temporary folder: every file handed to the secure-delete manager and the folders
// removed, then the manager asked to finish and waited for until it reports the queue empty
// (the flush the frame waits for before deleting the manager). The peer is coreutils'
// `shred -n <passes> -u` on the same files, written again with the same bytes, in the same
// run. Counter vs_shred: shred's time divided by ours.
//
// The arguments are the wipe's method and repetitions: the wipe's default (the three-pass
// DoD scheme once, against shred's three passes) and the office's single random pass.
//
// Both sides run under the same conditions:
// - The files lie on a memory file system (/dev/shm when it is one, else TMPDIR or /tmp). On a
//   disk both sides wait for the disk at every pass (each pass ends with fdatasync, and shred
//   also syncs the folder at each of its renames), so a disk shared with other work measured
//   its queue, not the wipe: 100 files took shred 7.8 s there against 0.18 s in memory.
// - shred runs at the idle scheduling class the manager's worker runs at. Under other load an
//   idle thread waits for every other runnable thread; shred at normal priority against it
//   compared the two scheduling classes (shred itself ran about 9 times slower at the idle
//   class on a busy core).
// - The frame's queue records every post and wakes the waiting thread only for the finish: a
//   wake at each of the worker's 50,000 progress posts put a context switch between any two
//   of them on the pinned core, which timed the waiting thread rather than the wipe.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "app/shell/central/session_folders.h"
#include "app/shell/session/secure_delete_manager.h"
#include "platform/message_target.h"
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

// The frame's queue: takes every post (the messages are read after the finish) and wakes
// the waiting thread for the finish only.
class FrameQueue final : public platform::MessageTarget {
 public:
  bool Post(uint32_t message, uintptr_t, intptr_t) override {
    std::lock_guard<std::mutex> hold(mutex_);
    messages_.push_back(message);
    if (message == SecureDeleteManager::kFinishedMessage) finished_.notify_all();
    return true;
  }
  // True once the manager reported its finish, waiting at most `patience`.
  bool WaitForFinish(std::chrono::seconds patience) {
    std::unique_lock<std::mutex> hold(mutex_);
    return finished_.wait_for(hold, patience, [this] {
      return std::find(messages_.begin(), messages_.end(), SecureDeleteManager::kFinishedMessage) !=
             messages_.end();
    });
  }
  std::vector<uint32_t> messages() {
    std::lock_guard<std::mutex> hold(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<uint32_t> messages_;  // guarded by mutex_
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

// The folder the files go in: /dev/shm when it is a memory file system, else TMPDIR or /tmp.
std::string BenchFolder() {
  struct statfs info {};
  if (::statfs("/dev/shm", &info) == 0 && info.f_type == TMPFS_MAGIC) return "/dev/shm";
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// Seconds `shred -n passes -u` takes over `paths` at the idle scheduling class (through
// util-linux's chrt: posix_spawn sets only the real-time classes and SCHED_OTHER), or a
// negative value when it failed.
double ShredSeconds(int passes, const std::vector<std::string>& paths) {
  std::vector<std::string> args = {"chrt", "--idle", "0", "shred", "-n", std::to_string(passes),
                                   "-u"};
  args.insert(args.end(), paths.begin(), paths.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, "chrt", nullptr, nullptr, argv.data(), environ) != 0) return -1;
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
  std::string pattern = BenchFolder() + "/session_stop_XXXXXX";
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
    FrameQueue frame;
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
    const bool finished = frame.WaitForFinish(std::chrono::seconds(600));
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
