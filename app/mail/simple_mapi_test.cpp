#include "app/mail/simple_mapi.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/testing/temp_dir.h"

namespace vaulder {
namespace {

// A recording `xdg-email` first on PATH: it writes its argument count and arguments (each
// ended by a NUL) and exits with the status the test chose.
class RecordingXdgEmail {
 public:
  RecordingXdgEmail() : old_path_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") {
    const std::filesystem::path script = dir_.path() / "xdg-email";
    std::ofstream(script) << "#!/bin/sh\n"
                             "out=\"$(dirname \"$0\")/record\"\n"
                             "printf '%s\\n' \"$#\" > \"$out\"\n"
                             "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out\"; done\n"
                             "exit $(cat \"$(dirname \"$0\")/status\")\n";
    chmod(script.c_str(), 0755);
    ExitWith(0);
    setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
  }
  ~RecordingXdgEmail() { setenv("PATH", old_path_.c_str(), 1); }
  void ExitWith(int status) { std::ofstream(dir_.path() / "status") << status << "\n"; }
  // The recorded arguments, the count line first.
  std::vector<std::string> Record() const {
    std::ifstream in(dir_.path() / "record", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<std::string> out;
    const size_t line = text.find('\n');
    if (line == std::string::npos) return out;
    out.push_back(text.substr(0, line));
    for (size_t start = line + 1; start < text.size();) {
      const size_t end = text.find('\0', start);
      if (end == std::string::npos) break;
      out.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }

 private:
  platform::testing::TempDir dir_;
  std::string old_path_;
};

MapiMessage Notification() {
  MapiMessage message;
  message.subject = "Über -x & y?";
  message.note_text = "Hi,\r\n--help\r\n";
  message.recips = {{MAPI_TO, "Bob", "SMTP:bob@example.com"},
                    {MAPI_TO, "Carol", "SMTP:-c@ex.io"},
                    {MAPI_CC, "Dan", "d@ex.io"}};
  return message;
}

TEST(SimpleMapiTest, HandsOneEncodedUrlToXdgEmail) {
  RecordingXdgEmail tool;
  ASSERT_EQ(LoadSimpleMAPI(), SUCCESS_SUCCESS);
  EXPECT_EQ(MAPISendMail(0, 0, Notification(), MAPI_LOGON_UI, 0), SUCCESS_SUCCESS);
  EXPECT_EQ(tool.Record(),
            (std::vector<std::string>{
                "1",
                "mailto:bob%40example%2ecom,%2dc%40ex%2eio?cc=d%40ex%2eio"
                "&subject=%c3%9cber%20%2dx%20%26%20y%3f&body=Hi%2c%0d%0a%2d%2dhelp%0d%0a"}));
  tool.ExitWith(3);
  EXPECT_EQ(MAPISendMail(0, 0, Notification(), MAPI_LOGON_UI, 0), MAPI_E_FAILURE);
  EXPECT_EQ(UnloadSimpleMAPI(), SUCCESS_SUCCESS);
  EXPECT_EQ(MAPISendMail(0, 0, Notification(), MAPI_LOGON_UI, 0), MAPI_E_FAILURE);
}

TEST(SimpleMapiTest, NoXdgEmailOnPathGivesTwo) {
  platform::testing::TempDir empty;
  const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", empty.path().c_str(), 1);
  EXPECT_EQ(LoadSimpleMAPI(), MAPI_E_FAILURE);
  EXPECT_EQ(MAPISendMail(0, 0, Notification(), MAPI_LOGON_UI, 0), MAPI_E_FAILURE);
  setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
}  // namespace vaulder
