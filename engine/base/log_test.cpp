#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/base/test_time_zone.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}

void CaptureLine(const char* line) { Lines().push_back(line); }

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Lines().clear();
    SetLogSink(nullptr);
  }
  void TearDown() override { SetLogSink(nullptr); }
};

TEST_F(LogTest, LineIsLocalTimeInTheCLocaleFormThenTheText) {
  ScopedTimeZone utc("UTC");
  // strftime %c in the C locale is "%a %b %e %H:%M:%S %Y" (POSIX).
  EXPECT_EQ(FormatLogLine(0, "hello"), "Thu Jan  1 00:00:00 1970 - hello");
  EXPECT_EQ(FormatLogLine(1700000000, "x: y"), "Tue Nov 14 22:13:20 2023 - x: y");
}

TEST_F(LogTest, WritesToTheSinkOnlyWhenInstalledAndTheTextIsNotEmpty) {
  WriteLogLine("dropped: no sink yet");
  EXPECT_TRUE(Lines().empty());

  SetLogSink(&CaptureLine);
  EXPECT_EQ(GetLogSink(), &CaptureLine);
  WriteLogLine("");
  EXPECT_TRUE(Lines().empty());

  WriteLogLine("vaulder_user::verify: bad signature");
  ASSERT_EQ(Lines().size(), 1u);
  const std::string& line = Lines()[0];
  const std::string tail = " - vaulder_user::verify: bad signature";
  ASSERT_GT(line.size(), tail.size());
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

// Lines written under a hold reach the sink only when it is released, in order and after the
// lines released before them; an inner hold releases into the outer one, an unreleased one
// drops its lines, and a stopping process hands over every held line first.
TEST_F(LogTest, HeldLinesReachTheSinkOnlyWhenReleased) {
  SetLogSink(&CaptureLine);
  const auto texts = [] {
    std::vector<std::string> out;
    for (const std::string& line : Lines()) out.push_back(line.substr(line.find(" - ") + 3));
    return out;
  };
  {
    LogHold outer;
    WriteLogLine("a");
    {
      LogHold inner;
      WriteLogLine("b");
      inner.release();
      WriteLogLine("dropped with the inner hold");
    }
    {
      LogHold undone;
      WriteLogLine("dropped, never released");
    }
    WriteLogLine("c");
    EXPECT_TRUE(Lines().empty());
    outer.release();
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c"}));
    WriteLogLine("dropped with the outer hold");
  }
  WriteLogLine("d");
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c", "d"}));

  Lines().clear();
  {
    LogHold outer;
    WriteLogLine("e");
    LogHold inner;
    WriteLogLine("f");
    ReleaseHeldLogLines();
    WriteLogLine("g");
    EXPECT_EQ(texts(), (std::vector<std::string>{"e", "f", "g"}));
  }
  WriteLogLine("h");
  EXPECT_EQ(texts().back(), "h");

  // Lines written past the holds reach the sink at once, and the holds go on after; a release
  // for a stopping process inside takes the lines set aside too.
  Lines().clear();
  {
    LogHold outer;
    WriteLogLine("held, dropped");
    {
      const LogPassThrough through;
      WriteLogLine("i");
      LogHold inner;
      WriteLogLine("held inside, dropped");
    }
    WriteLogLine("held again, dropped");
    EXPECT_EQ(texts(), std::vector<std::string>{"i"});
  }
  Lines().clear();
  {
    LogHold outer;
    WriteLogLine("j");
    {
      const LogPassThrough through;
      ReleaseHeldLogLines();
    }
    WriteLogLine("k");
    EXPECT_EQ(texts(), (std::vector<std::string>{"j", "k"}));
  }
}

TEST_F(LogTest, LastErrorTextQuotesErrnoAndKeepsIt) {
  struct Case {
    int code;
    const char* expected;
  };
  const Case cases[] = {
      {ENOENT, "No such file or directory (2)"},
      {EACCES, "Permission denied (13)"},
      {0, "Success (0)"},
      {98765, "Unknown error 98765 (98765)"},
  };
  for (const Case& c : cases) {
    errno = c.code;
    EXPECT_EQ(GetLastErrorText(), c.expected);
    EXPECT_EQ(errno, c.code);
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
