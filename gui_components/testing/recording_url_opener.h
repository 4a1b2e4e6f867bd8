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
    opened.push_back(url);
    return starts;
  }
  std::vector<std::string> opened;
  bool starts = true;  // what Open answers
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_TESTING_RECORDING_URL_OPENER_H
