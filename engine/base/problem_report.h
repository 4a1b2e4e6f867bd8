// The problem-report mail that follows a fatal stop: a "mailto:" link (RFC 6068) with the
// fatal text and the version texts, for the user interface's problem-report hook to open.
#ifndef ENGINE_BASE_PROBLEM_REPORT_H
#define ENGINE_BASE_PROBLEM_REPORT_H

#include <string>

#include "platform/url_opener.h"

namespace vaulder {

// The support address the reports go to.
extern const char kProblemReportAddress[];

// The version texts the report quotes: the system and up to three libraries, each on a line
// of its own (an empty text leaves its line empty).
struct ProblemReportVersions {
  std::string system;
  std::string libraries[3];
};

// System text, C library and C++ library texts; the third library line is free for the user
// interface toolkit's version.
ProblemReportVersions CurrentProblemReportVersions();

// The mail body with the fatal text and the versions, not yet escaped.
std::string ProblemReportBody(const char* fatal_text, const ProblemReportVersions& versions);

// "mailto:<address>?subject=<escaped subject>&body=<escaped body>".
std::string MakeProblemReportLink(const char* fatal_text, const ProblemReportVersions& versions);

// The problem-report hook: hands the link for this system to `opener` (the desktop's handler
// by default) and returns at once; whether a mail opens is not reported.
void SendProblemReport(const char* fatal_text);
void SendProblemReport(const char* fatal_text, platform::UrlOpener& opener);

}  // namespace vaulder

#endif  // ENGINE_BASE_PROBLEM_REPORT_H
