// What the gallery pages that log a frame in to the in-process test server share: the page's
// own home and desktop folders for the time of the page (remembered passwords, their key and
// the working-folder shortcuts stay there), and the frame's dialogs with the connect dialog
// answered by the page. Header-only, for the pages built with the test server.
#ifndef APP_GALLERY_FRAME_PAGE_SUPPORT_H
#define APP_GALLERY_FRAME_PAGE_SUPPORT_H

#include <stdlib.h>

#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/main_frame.h"

namespace vaulder_app::gallery {

// HOME, XDG_DATA_HOME and XDG_CONFIG_HOME below `root` (made empty) until destruction, which
// puts the previous values back and removes the folder.
class ScopedGalleryHome {
 public:
  explicit ScopedGalleryHome(std::filesystem::path root) : root_(std::move(root)) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "xdg");
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* value = getenv(name);
      saved_.emplace_back(name,
                          value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  ~ScopedGalleryHome() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::filesystem::remove_all(root_);
  }
  ScopedGalleryHome(const ScopedGalleryHome&) = delete;
  ScopedGalleryHome& operator=(const ScopedGalleryHome&) = delete;
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The connect dialog answered once by `answer` (then refused), every warning accepted.
class GalleryDialogs final : public FrameDialogs {
 public:
  int RunConnectDialog(connection_parameters& profile, QWidget*) override {
    if (!answer) return QDialog::Rejected;
    answer(profile);
    answer = nullptr;
    return QDialog::Accepted;
  }
  int ShowWarning(int, QWidget*) override { return QDialog::Accepted; }
  std::function<void(connection_parameters&)> answer;
};

}  // namespace vaulder_app::gallery

#endif  // APP_GALLERY_FRAME_PAGE_SUPPORT_H
