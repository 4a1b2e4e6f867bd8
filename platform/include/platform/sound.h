// Notification sounds: a WAV file or WAV bytes played by the desktop's sound player, without
// waiting for it.
#ifndef PLATFORM_SOUND_H
#define PLATFORM_SOUND_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Sound {
 public:
  virtual ~Sound() = default;
  // Starts playing the WAV file and returns at once; false when no player could be started.
  // Whether the player then manages to play it is not known.
  [[nodiscard]] virtual bool PlayFile(const std::string& path) = 0;
  // The same for a WAV held in memory (a built-in sound), handed to the player's standard
  // input.
  [[nodiscard]] virtual bool PlayData(std::string_view wav) = 0;
  // Why the last PlayFile or PlayData answered false, as a sentence a person can act on (the
  // players looked for when none is installed); empty after one that answered true.
  virtual std::string LastFailure() const = 0;
};

// Plays through the first of `players` (programs looked for on PATH, or paths) that this
// process may run: PulseAudio's `paplay`, else ALSA's `aplay`. The player runs detached, as
// ProgramUrlOpener starts its handler: a short-lived shell starts it in the background, so it
// is re-parented to init and no zombie is left behind; the file name is one argument, never
// parsed by a shell. When no player is installed the first attempt writes one line to `log`
// (which may be empty) and every attempt answers false, LastFailure naming the players looked
// for. Any thread, one call at a time.
class ProgramSound final : public Sound {
 public:
  using LogLine = std::function<void(const std::string&)>;
  explicit ProgramSound(std::vector<std::string> players = {"paplay", "aplay"}, LogLine log = {});
  bool PlayFile(const std::string& path) override;
  bool PlayData(std::string_view wav) override;
  std::string LastFailure() const override { return failure_; }

  // The player that would be started; empty when none is installed.
  std::string FindPlayer() const;

 private:
  bool Start(const std::string& player, const std::string* path, std::string_view data);
  bool PlayerOrLog(std::string& player);

  std::vector<std::string> players_;
  LogLine log_;
  bool missing_logged_ = false;
  std::string failure_;
};

// The program's sounds: a ProgramSound with the default players. `log` receives the one
// line about a missing player; set it before the first sound (not thread-safe against
// playing).
Sound& SystemSound();
void SetSystemSoundLog(ProgramSound::LogLine log);

}  // namespace platform

#endif  // PLATFORM_SOUND_H
