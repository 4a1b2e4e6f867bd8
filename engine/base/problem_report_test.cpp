/*
 * Checks the report mail by decoding a link built from fixed version texts and comparing it with
 * the expected body. A recording opener then shows what the hook hands on, and the version texts
 * are held against what the running system reports through uname.
 */
#include "engine/base/problem_report.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <string>
#include <vector>

#include "engine/base/system_version.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

// An independent RFC 3986 percent-decoder.
std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Decodes only when two characters follow the percent sign, so %20 gives a space while a cut
    // %2 at the end is copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

TEST(ProblemReportTest, LinkCarriesSubjectAndTheFilledBody) {
  ProblemReportVersions versions;
  versions.system = "Linux 6.1 (#1) x86_64";
  versions.libraries[0] = "glibc version 2.36";
  versions.libraries[1] = "libstdc++ version 12";
  versions.libraries[2] = "Qt version 6.4.2";
  // Holds newlines, spaces and an &, the characters that would break the link if left unescaped.
  const char* fatal = "Vaulder has encountered a problem.\n\nFile: a.cpp\nError: x & y";
  const std::string link = MakeProblemReportLink(fatal, versions);

  const std::string head = std::string("mailto:") + kProblemReportAddress +
                           "?subject=Vaulder%20problem%20occurrence%20report&body=";
  ASSERT_EQ(link.substr(0, head.size()), head);
  const std::string body = link.substr(head.size());
  // A raw & or = could be read as the start of another field.
  EXPECT_EQ(body.find_first_of("&?= \n"), std::string::npos);
  const std::string expected_end =
      "No private information is transmitted.\n\n"
      "Vaulder has encountered a problem.\n\nFile: a.cpp\nError: x & y\n\n"
      "Vaulder 3.0.336\nLinux 6.1 (#1) x86_64\nglibc version 2.36\nlibstdc++ version 12\n"
      "Qt version 6.4.2\n\n";
  const std::string decoded = PercentDecode(body);
  ASSERT_GE(decoded.size(), expected_end.size());
  EXPECT_EQ(decoded.substr(decoded.size() - expected_end.size()), expected_end);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(decoded.rfind("Vaulder has encountered a problem and the application must be "
                          "restarted. Please submit this email",
                          0),
            0u);
}

class RecordingOpener final : public platform::UrlOpener {
 public:
  bool Open(const std::string& url) override {
    urls.push_back(url);
    // Reports a failed open, which the hook discards; the test needs only the recorded link.
    return false;
  }
  std::vector<std::string> urls;
};

TEST(ProblemReportTest, HookHandsTheLinkForThisSystemToTheOpener) {
  RecordingOpener opener;
  SendProblemReport("Vaulder has encountered a problem", opener);
  ASSERT_EQ(opener.urls.size(), 1u);
  // The versions are gathered a second time here, so their texts must be the same on each call
  // within one run.
  EXPECT_EQ(opener.urls[0], MakeProblemReportLink("Vaulder has encountered a problem",
                                                  CurrentProblemReportVersions()));
}

TEST(SystemVersionTest, TextsDescribeTheRunningSystem) {
  struct utsname name {};
  ASSERT_EQ(uname(&name), 0);
  const std::string system = GetSystemVersionText();
  EXPECT_EQ(system.rfind(std::string(name.sysname) + " " + name.release + " (", 0), 0u);
  EXPECT_EQ(CurrentProblemReportVersions().system, system);
  // This and the next check tie the test to glibc 2.x and libstdc++.
  EXPECT_EQ(GetCLibraryVersionText().rfind("glibc version 2.", 0), 0u);
  EXPECT_EQ(GetCxxLibraryVersionText().rfind("libstdc++ version ", 0), 0u);
  EXPECT_TRUE(IsMMXAvailable());
  std::string message = "unchanged";
  EXPECT_TRUE(CheckPlatformRequirements(&message));
  // When the requirements are met, the caller's message must be left alone.
  EXPECT_EQ(message, "unchanged");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
