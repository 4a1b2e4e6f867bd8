/*
 * Runs the opener against small shell scripts in a temporary directory and checks what the handler
 * receives and which result each kind of failure gives. Open returns before the handler has
 * finished, so the first test polls for the file its script leaves behind.
 */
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
    // The inner scope closes the script before it is run: Linux refuses to execute a file that is
    // still open for writing.
    std::ofstream out(script);
    // The script writes its argument count and first argument to a temporary name and then renames
    // it, so the polling loop sees either no file or the whole text.
    out << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << seen.string() << ".tmp\"\n"
        << "mv \"" << seen.string() << ".tmp\" \"" << seen.string() << "\"\n";
  }
  ASSERT_EQ(chmod(script.c_str(), 0700), 0);

  // Spaces, quotes, a semicolon and a command substitution would split the argument or create the
  // "pwned" file if a shell ever interpreted the URL.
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
  // The leading 1 is the argument count.
  EXPECT_EQ(text, "1|" + url);
  struct stat info {};
  EXPECT_NE(stat((dir / "pwned").c_str(), &info), 0);
}

TEST(UrlOpenerTest, SaysWhyTheHandlerCouldNotBeStarted) {
  testing::TempDir dir;
  const auto handler = dir / "handler";
  const auto not_runnable = dir / "not-runnable";
  const auto document = dir / "a b.txt";
  // The three files have the same contents; the modes set below decide which of them can be run.
  for (const auto& file : {handler, not_runnable, document}) std::ofstream(file) << "#!/bin/sh\n";
  ASSERT_EQ(chmod(handler.c_str(), 0700), 0);
  ASSERT_EQ(chmod(not_runnable.c_str(), 0600), 0);
  // The directory exists and the file does not, which must give kNotFound rather than kRefused.
  const std::string missing_file = "file://" + (dir / "missing.txt").string();
  const struct {
    std::string program;
    std::string url;
    UrlOpenResult result;
  } cases[] = {
      {handler.string(), "https://www.vaulder.example/", UrlOpenResult::kStarted},
      {handler.string(), "file://" + dir.path().string() + "/a%20b.txt", UrlOpenResult::kStarted},
      {handler.string(), "file://localhost" + document.string(), UrlOpenResult::kStarted},
      {handler.string(), document.string(), UrlOpenResult::kStarted},
      {(dir / "no-such-handler").string(), "https://www.vaulder.example/",
       UrlOpenResult::kNoOpener},
      {"vaulder-no-such-handler", "https://www.vaulder.example/", UrlOpenResult::kNoOpener},
      {not_runnable.string(), "https://www.vaulder.example/", UrlOpenResult::kRefused},
      {handler.string(), missing_file, UrlOpenResult::kNotFound},
      {handler.string(), (dir / "missing.txt").string(), UrlOpenResult::kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + c.url);
    ProgramUrlOpener opener(c.program);
    EXPECT_EQ(opener.Start(c.url), c.result);
    // Open reduces the result to a bool, true for kStarted alone. Rows that start the handler
    // therefore run it twice, which is harmless as the script does nothing.
    EXPECT_EQ(opener.Open(c.url), c.result == UrlOpenResult::kStarted);
  }
}

}  // namespace
}  // namespace platform
