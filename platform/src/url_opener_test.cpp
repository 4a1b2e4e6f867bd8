#include "platform/url_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/testing/temp_dir.h"

namespace platform {
namespace {

TEST(UrlOpenerTest, PassesTheUrlAsOneArgumentToTheProgram) {
  testing::TempDir dir;
  const auto script = dir / "handler";
  const auto seen = dir / "seen";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << seen.string() << ".tmp\"\n"
        << "mv \"" << seen.string() << ".tmp\" \"" << seen.string() << "\"\n";
  }
  ASSERT_EQ(chmod(script.c_str(), 0700), 0);

  const std::string url =
      "mailto:a@b.example?subject=x%20y&body=$(touch " + (dir / "pwned").string() + ") ' \" ;";
  ProgramUrlOpener opener(script.string());
  ASSERT_TRUE(opener.Open(url));
  std::string text;
  for (int i = 0; i < 2000 && text.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::ifstream in(seen);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(text, "1|" + url);
  struct stat info {};
  EXPECT_NE(stat((dir / "pwned").c_str(), &info), 0);
}

}  // namespace
}  // namespace platform
