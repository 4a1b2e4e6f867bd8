// A Sound for tests: records what would have been played and answers as told (a refusal with
// the reason it is given).
#ifndef PLATFORM_TESTING_RECORDING_SOUND_H
#define PLATFORM_TESTING_RECORDING_SOUND_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/sound.h"

namespace platform::testing {

class RecordingSound final : public Sound {
 public:
  struct Played {
    std::string file;  // the file played; empty for in-memory data
    std::string data;  // the bytes played from memory
  };
  bool PlayFile(const std::string& path) override {
    played_.push_back({path, {}});
    return answer_;
  }
  bool PlayData(std::string_view wav) override {
    played_.push_back({{}, std::string(wav)});
    return answer_;
  }
  std::string LastFailure() const override { return answer_ ? std::string() : failure_; }
  void SetAnswer(bool answer) { answer_ = answer; }
  // What a refused sound names as its reason.
  void SetFailure(const std::string& failure) { failure_ = failure; }
  const std::vector<Played>& played() const { return played_; }
  void Clear() { played_.clear(); }

 private:
  std::vector<Played> played_;
  bool answer_ = true;
  std::string failure_ = "No sound player is installed (looked for paplay and aplay).";
};

}  // namespace platform::testing

#endif  // PLATFORM_TESTING_RECORDING_SOUND_H
