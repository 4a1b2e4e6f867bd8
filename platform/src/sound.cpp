#include "platform/sound.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/process_start.h"

namespace platform {
namespace {

// Built-in sounds are tens of kilobytes; a pipe is asked to hold up to this much, so that the
// whole sound is written before the player starts and the caller never waits for it.
constexpr int kPipeBytes = 1 << 20;

}  // namespace

ProgramSound::ProgramSound(std::vector<std::string> players, LogLine log)
    : players_(std::move(players)), log_(std::move(log)) {}

std::string ProgramSound::FindPlayer() const {
  for (const std::string& player : players_) {
    std::string found;
    if (FindProgram(player, &found) == ProgramLookup::kFound) return found;
  }
  return {};
}

bool ProgramSound::PlayerOrLog(std::string& player) {
  player = FindPlayer();
  if (!player.empty()) return true;
  std::string names;
  for (size_t i = 0; i < players_.size(); ++i) {
    names += (i == 0 ? "" : i + 1 == players_.size() ? " and " : ", ") + players_[i];
  }
  failure_ = "No sound player is installed (looked for " + names + ").";
  if (!missing_logged_) {
    missing_logged_ = true;
    if (log_) log_("ProgramSound::Play - " + failure_ + " Sounds stay silent.");
  }
  return false;
}

bool ProgramSound::PlayFile(const std::string& path) {
  failure_.clear();
  std::string player;
  if (path.empty()) {
    failure_ = "No sound file is named.";
    return false;
  }
  if (!PlayerOrLog(player)) return false;
  if (Start(player, &path, {})) return true;
  failure_ = "The sound player " + player + " could not be started.";
  return false;
}

bool ProgramSound::PlayData(std::string_view wav) {
  failure_.clear();
  std::string player;
  if (wav.empty()) {
    failure_ = "The sound is empty.";
    return false;
  }
  if (!PlayerOrLog(player)) return false;
  if (Start(player, nullptr, wav)) return true;
  failure_ = "The sound player " + player + " could not be started.";
  return false;
}

bool ProgramSound::Start(const std::string& player, const std::string* path,
                         std::string_view data) {
  if (path != nullptr) return StartDetached(player, {"--", *path});
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  if (static_cast<int64_t>(data.size()) > 65536) fcntl(fds[1], F_SETPIPE_SZ, kPipeBytes);
  bool written = true;
  while (!data.empty()) {
    const ssize_t n = write(fds[1], data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;  // the pipe is full: the sound is too long to hand over without waiting
      break;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  close(fds[1]);
  // The player reads with blocking calls; the descriptor it inherits must not be non-blocking.
  fcntl(fds[0], F_SETFL, 0);
  const bool started = written && StartDetached(player, {}, fds[0]);
  close(fds[0]);
  return started;
}

namespace {
std::mutex g_system_sound_mutex;
ProgramSound::LogLine g_system_sound_log;
}  // namespace

void SetSystemSoundLog(ProgramSound::LogLine log) {
  std::lock_guard<std::mutex> lock(g_system_sound_mutex);
  g_system_sound_log = std::move(log);
}

Sound& SystemSound() {
  static ProgramSound sound({"paplay", "aplay"}, [](const std::string& line) {
    ProgramSound::LogLine log;
    {
      std::lock_guard<std::mutex> lock(g_system_sound_mutex);
      log = g_system_sound_log;
    }
    if (log) log(line);
  });
  return sound;
}

}  // namespace platform
