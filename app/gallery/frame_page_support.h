// What the gallery pages that log a frame in to the in-process test server share: the page's
// own home and desktop folders for the time of the page (remembered passwords, their key and
// the working-folder shortcuts stay there), the frame's dialogs with the connect dialog
// answered by the page, and a program frame logged in to an office of its own. For the pages
// built with the test server.
#ifndef APP_GALLERY_FRAME_PAGE_SUPPORT_H
#define APP_GALLERY_FRAME_PAGE_SUPPORT_H

#include <stdlib.h>

#include <QDialog>
#include <QSize>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/main_frame.h"
#include "platform/profile_settings.h"
#include "platform/testing/recording_sound.h"

#ifdef VAULDER_GALLERY_TEST_SERVER
#include "app/shell/program_frame.h"
#include "gui_components/utilities/message_box.h"
#include "testing/server/test_server.h"
#endif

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

#ifdef VAULDER_GALLERY_TEST_SERVER
// The program's frame of page `page` (its home folder and the name its message boxes are told
// under), on a two-user office whose records `records` makes with `object_count` objects, its
// own test server, and user01's connect dialog answered. Destruction ends the session and says
// on the error stream what message boxes the page met.
class LoggedInFramePage {
 public:
  using MakeRecords = void (*)(vaulder::test_peer::record_makers&, int32_t level);

  LoggedInFramePage(const std::string& page, MakeRecords records, int object_count, QSize size);
  ~LoggedInFramePage();
  LoggedInFramePage(const LoggedInFramePage&) = delete;
  LoggedInFramePage& operator=(const LoggedInFramePage&) = delete;

  // Connects and waits until the frame is online with its login work done; false when it
  // never was.
  bool LogIn();

  const std::filesystem::path& Root() const { return home_.Root(); }
  ProgramFrame& Program() { return *program_; }
  CMainFrame& Frame() { return program_->Frame(); }

 private:
  std::string page_;
  ScopedGalleryHome home_;
  platform::InMemoryProfileSettings settings_;
  vaulder::test_peer::office_options options_;
  std::optional<vaulder::test_peer::office> office_;
  std::optional<vaulder::test_server::server> server_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  GalleryDialogs dialogs_;
  platform::testing::RecordingSound sound_;
  std::optional<ProgramFrame> program_;
};
#endif  // VAULDER_GALLERY_TEST_SERVER

}  // namespace vaulder_app::gallery

#endif  // APP_GALLERY_FRAME_PAGE_SUPPORT_H
