// A frame test's home: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME below the test's own folder, so
// that remembered passwords, the default data folder and the working-folder shortcuts stay
// inside it, and an in-memory profile as the application profile and the user options' local
// store. The destructor gives the process its environment back and removes the folder.
// Header-only.
#ifndef APP_TESTING_FRAME_TEST_HOME_H
#define APP_TESTING_FRAME_TEST_HOME_H

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/records/options.h"
#include "gui_components/qt_platform/application_profile.h"
#include "platform/profile_settings.h"

namespace vaulder_app::testing {

class FrameTestHome {
 public:
  // `root` is emptied and made, with "home/Documents" in it.
  explicit FrameTestHome(std::filesystem::path root) : root_(std::move(root)) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "home" / "Documents");
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* value = getenv(name);
      saved_.emplace_back(name,
                          value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    vaulder_gui::SetApplicationProfile(&settings_);
    COptions::SetLocalSettingsStore(&settings_);
  }
  ~FrameTestHome() {
    COptions::SetLocalSettingsStore(nullptr);
    vaulder_gui::SetApplicationProfile(nullptr);
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::filesystem::remove_all(root_);
  }
  FrameTestHome(const FrameTestHome&) = delete;
  FrameTestHome& operator=(const FrameTestHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  platform::InMemoryProfileSettings& settings() { return settings_; }

 private:
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  platform::InMemoryProfileSettings settings_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_FRAME_TEST_HOME_H
