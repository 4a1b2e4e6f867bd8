// A Sound for tests: records what would have been played and answers as told.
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
  void SetAnswer(bool answer) { answer_ = answer; }
  const std::vector<Played>& played() const { return played_; }
  void Clear() { played_.clear(); }

 private:
  std::vector<Played> played_;
  bool answer_ = true;
};

}  // namespace platform::testing

#endif  // PLATFORM_TESTING_RECORDING_SOUND_H
