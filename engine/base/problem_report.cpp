/*
 * Builds the mail that follows a fatal stop and hands it to a URL opener as one link. The version
 * texts are gathered first and filled into a fixed body together with the fatal text; then subject
 * and body are escaped and joined.
 */
#include "engine/base/problem_report.h"

#include "engine/base/string_printf.h"
#include "engine/base/system_version.h"
#include "engine/base/url_escape.h"

namespace vaulder {

const char kProblemReportAddress[] = "support@orrinvale.example";

namespace {

constexpr char kSubject[] = "Vaulder problem occurrence report";

// Takes seven strings: fatal text, program version, two texts sharing the system line, and three
// library lines. The arguments in ProblemReportBody must keep this number and order.
constexpr char kBodyTemplate[] =
    "Vaulder has encountered a problem and the application must be restarted. Please submit "
    "this email which contains important debugging information.  This information will be used "
    "to identify and fix the issue that you have encountered.\n\nWe welcome any additional "
    "information you can provide in this email, such as a description of what you were doing "
    "in the application at the time this issue occurred.  We also welcome any comments or "
    "questions from you.\n\nPlease enter any further information, comments, or questions at the "
    "top of this email.\n\nThe information below includes select system version numbers and "
    "details about the problem.  No private information is transmitted.\n\n%s\n\nVaulder "
    "%s\n%s%s\n%s\n%s\n%s\n\n";

}  // namespace

ProblemReportVersions CurrentProblemReportVersions() {
  ProblemReportVersions versions;
  versions.system = GetSystemVersionText();
  // libraries[2] is left empty here, which gives a blank line in the body.
  versions.libraries[0] = GetCLibraryVersionText();
  versions.libraries[1] = GetCxxLibraryVersionText();
  return versions;
}

// A null `fatal_text` is replaced by an empty string, as %s needs a valid pointer.
std::string ProblemReportBody(const char* fatal_text, const ProblemReportVersions& versions) {
  const std::string version = StringPrintf("%d.%d.%d", 3, 0, 336);
  // The template's "%s%s" line carries the system text alone, so that it stands apart from the
  // library lines.
  return StringPrintf(kBodyTemplate, fatal_text != nullptr ? fatal_text : "", version.c_str(),
                      versions.system.c_str(), "", versions.libraries[0].c_str(),
                      versions.libraries[1].c_str(), versions.libraries[2].c_str());
}

// Subject and body are escaped separately, before joining: an & in the fatal text must not end the
// body field, while the link's own ? and & have to stay unescaped.
std::string MakeProblemReportLink(const char* fatal_text, const ProblemReportVersions& versions) {
  return std::string("mailto:") + kProblemReportAddress + "?subject=" + UrlEscape(kSubject) +
         "&body=" + UrlEscape(ProblemReportBody(fatal_text, versions));
}

void SendProblemReport(const char* fatal_text) {
  SendProblemReport(fatal_text, platform::SystemUrlOpener());
}

void SendProblemReport(const char* fatal_text, platform::UrlOpener& opener) {
  static_cast<void>(opener.Open(MakeProblemReportLink(fatal_text, CurrentProblemReportVersions())));
}

}  // namespace vaulder
