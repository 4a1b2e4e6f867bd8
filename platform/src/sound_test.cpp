#include "platform/sound.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/testing/temp_dir.h"

namespace platform {
namespace {

// A stand-in player that writes its arguments and what it read from standard input to
// `<seen>` (through a rename, so that a reader never sees half of it).
std::string MakePlayer(const testing::TempDir& dir, const std::string& name,
                       const std::filesystem::path& seen) {
  const auto script = dir / name;
  {
    std::ofstream out(script);
    out << "#!/bin/sh\n{ printf '%s|' \"$#\" \"$@\"; printf '\\n'; cat; } > \"" << seen.string()
        << ".tmp\"\nmv \"" << seen.string() << ".tmp\" \"" << seen.string() << "\"\n";
  }
  chmod(script.c_str(), 0700);
  return script.string();
}

std::string WaitForFile(const std::filesystem::path& path) {
  std::string text;
  for (int i = 0; i < 5000 && text.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return text;
}

TEST(ProgramSoundTest, PlaysAFileThroughTheFirstInstalledPlayer) {
  testing::TempDir dir;
  const auto seen = dir / "seen";
  const std::string second = MakePlayer(dir, "second-player", seen);
  std::vector<std::string> lines;
  ProgramSound sound({(dir / "no-such-player").string(), second},
                     [&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(sound.FindPlayer(), second);

  // A name that a shell or the player would read as something else arrives as one argument
  // after the end of the options.
  const std::string file = "-d x; $(touch " + (dir / "pwned").string() + ").wav";
  ASSERT_TRUE(sound.PlayFile(file));
  EXPECT_EQ(WaitForFile(seen), "2|--|" + file + "|\n");
  struct stat info {};
  EXPECT_NE(stat((dir / "pwned").c_str(), &info), 0);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(sound.LastFailure(), "");
}

TEST(ProgramSoundTest, HandsInMemorySoundsToTheStandardInput) {
  testing::TempDir dir;
  const auto seen = dir / "seen";
  ProgramSound sound({MakePlayer(dir, "player", seen)});
  // Past a default pipe's 64 KiB and with every byte value, NUL included.
  std::string wav;
  for (int i = 0; i < 200000; ++i) wav.push_back(static_cast<char>(i * 7 % 256));
  ASSERT_TRUE(sound.PlayData(wav));
  EXPECT_EQ(WaitForFile(seen), "0|\n" + wav);
}

TEST(ProgramSoundTest, WithoutAPlayerEveryAttemptFailsAndOneLineIsLogged) {
  testing::TempDir dir;
  std::vector<std::string> lines;
  ProgramSound sound({"vaulder-no-such-player", (dir / "missing").string()},
                     [&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(sound.FindPlayer(), "");
  EXPECT_FALSE(sound.PlayFile("/tmp/a.wav"));
  EXPECT_FALSE(sound.PlayData("RIFF"));
  EXPECT_FALSE(sound.PlayFile("/tmp/b.wav"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("vaulder-no-such-player"), std::string::npos);
  // What a person is told names every player looked for.
  EXPECT_EQ(sound.LastFailure(),
            "No sound player is installed (looked for vaulder-no-such-player and " +
                (dir / "missing").string() + ").");
}

}  // namespace
}  // namespace platform
