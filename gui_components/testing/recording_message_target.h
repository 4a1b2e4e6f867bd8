// A message target that records every post and accepts it: the main frame of the tests.
#ifndef GUI_COMPONENTS_TESTING_RECORDING_MESSAGE_TARGET_H
#define GUI_COMPONENTS_TESTING_RECORDING_MESSAGE_TARGET_H

#include <cstdint>
#include <tuple>
#include <vector>

#include "platform/message_target.h"

namespace vaulder_gui {

class RecordingMessageTarget final : public platform::MessageTarget {
 public:
  using Posted = std::tuple<uint32_t, uintptr_t, intptr_t>;
  bool Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    posted.emplace_back(message, wparam, lparam);
    return true;
  }
  std::vector<Posted> posted;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_TESTING_RECORDING_MESSAGE_TARGET_H
