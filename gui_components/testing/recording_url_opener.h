// A URL opener that records every URL it is given instead of starting the desktop's handler.
#ifndef GUI_COMPONENTS_TESTING_RECORDING_URL_OPENER_H
#define GUI_COMPONENTS_TESTING_RECORDING_URL_OPENER_H

#include <string>
#include <vector>

#include "platform/url_opener.h"

namespace vaulder_gui {

class RecordingUrlOpener final : public platform::UrlOpener {
 public:
  bool Open(const std::string& url) override {
    return Start(url) == platform::UrlOpenResult::kStarted;
  }
  platform::UrlOpenResult Start(const std::string& url) override {
    opened.push_back(url);
    return starts ? platform::UrlOpenResult::kStarted : failure;
  }
  std::vector<std::string> opened;
  bool starts = true;  // whether the handler starts
  platform::UrlOpenResult failure = platform::UrlOpenResult::kNoOpener;  // why not, when not
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_TESTING_RECORDING_URL_OPENER_H
