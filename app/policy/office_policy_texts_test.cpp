// The policy's texts: each warning kind's default is the resource the policy's slot table
// names (read here from the source tree, not through the program's resources), a custom text
// wins unchanged, the welcome texts have resources of their own, and the warning dialogs' rule
// sees the record through the adapter.
#include "app/policy/office_policy_texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "security_tools/rtf/rtf_reader.h"
#include "testing/support/log_capture.h"

namespace vaulder_app {
namespace {

// The repository's root: Qt's test library names the folder of the test program's sources
// (app/).
std::string SourceRoot() { return std::string(QT_TESTCASE_SOURCEDIR) + "/.."; }

std::string SourceFile(const std::string& path) {
  std::ifstream in(SourceRoot() + "/" + path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The default text of each slot, 0 to 17, as the policy's slot table gives it.
constexpr int kDefaultResources[COfficeOptions::kWarningKinds] = {
    64, 104, 66, 65, 159, 67, 70, 71, 226, 231, 152, 155, 162, 216, 63, 225, 59, 405};

TEST(OfficePolicyTextsTest, WarningTextIsTheSlotsOwnElseItsResource) {
  COfficeOptions policy;
  policy.SetCustomText(6, "{\\rtf1 our own trust list text}");
  policy.SetCustomText(12, "plain text arrives as it is");
  policy.SetCustomText(COfficeOptions::kWelcomeDocumentSlot, "{\\rtf1 not a warning}");
  for (int kind = 0; kind < COfficeOptions::kWarningKinds; ++kind) {
    SCOPED_TRACE(kind);
    const std::string resource = SourceFile("gui_components/resources/rtf/" +
                                            std::to_string(kDefaultResources[kind]) + ".rtf");
    ASSERT_EQ(resource.rfind("{\\rtf1", 0), 0u);
    EXPECT_EQ(GetWarningText(nullptr, kind), resource);
    EXPECT_FALSE(IsWarningCustom(nullptr, kind));
    const bool custom = kind == 6 || kind == 12;
    EXPECT_EQ(IsWarningCustom(&policy, kind), custom);
    EXPECT_EQ(GetWarningText(&policy, kind), custom ? policy.CustomTexts[kind] : resource);
  }
  // An empty text restores the default.
  policy.SetCustomText(6, "");
  EXPECT_FALSE(IsWarningCustom(&policy, 6));
  EXPECT_EQ(GetWarningText(&policy, 6), SourceFile("gui_components/resources/rtf/70.rtf"));
}

// What the warning dialogs read of the policy, through the adapter they are given.
TEST(OfficePolicyTextsTest, TheDialogsSeeThePolicyThroughTheAdapter) {
  COfficeOptions policy;
  policy.AllowWarningSuppression = false;
  policy.DisplayLoginWarning = true;
  policy.SetCustomText(17, "{\\rtf1 Authorised use only.}");
  const OfficePolicyWarnings adapter(policy);
  EXPECT_FALSE(adapter.AllowSuppression());
  EXPECT_TRUE(adapter.DisplayLoginWarning());
  EXPECT_EQ(adapter.CustomWarningText(5), std::nullopt);
  EXPECT_EQ(adapter.CustomWarningText(17), "{\\rtf1 Authorised use only.}");
  EXPECT_EQ(vaulder_gui::GetWarningText(&adapter, 17), "{\\rtf1 Authorised use only.}");
  EXPECT_EQ(vaulder_gui::GetWarningText(&adapter, 16),
            SourceFile("gui_components/resources/rtf/59.rtf"));
  // The adapter reads the record as it is now, not as it was when made.
  policy.AllowWarningSuppression = true;
  policy.SetCustomText(5, "secure delete, our way");
  EXPECT_TRUE(adapter.AllowSuppression());
  EXPECT_EQ(adapter.CustomWarningText(5), "secure delete, our way");
}

TEST(OfficePolicyTextsTest, WelcomeTextsAreTheSlotsOwnElseTheirResources) {
  const std::string document = SourceFile("app/policy/resources/rtf/208.rtf");
  const std::string message = SourceFile("app/policy/resources/txt/203.txt");
  // The welcome document becomes an RTF file of its own: it must read as RTF.
  const auto read = vaulder::ReadRtf(document);
  ASSERT_TRUE(read.has_value());
  EXPECT_NE(vaulder::PlainText(*read).find("Welcome to Vaulder"), std::string::npos);
  EXPECT_EQ(message.rfind("Welcome to Vaulder.", 0), 0u);

  COfficeOptions policy;
  const COfficeOptions* const without_and_with[] = {nullptr, &policy};
  for (const COfficeOptions* p : without_and_with) {
    EXPECT_EQ(GetWelcomeDocumentText(p), document);
    EXPECT_EQ(GetWelcomeMessageText(p), message);
  }
  policy.SetCustomText(COfficeOptions::kWelcomeDocumentSlot, "{\\rtf1 hello}");
  EXPECT_EQ(GetWelcomeDocumentText(&policy), "{\\rtf1 hello}");
  EXPECT_EQ(GetWelcomeMessageText(&policy), message);
  policy.SetCustomText(COfficeOptions::kWelcomeMessageSlot, "Hello from the officers");
  EXPECT_EQ(GetWelcomeMessageText(&policy), "Hello from the officers");
}

TEST(OfficePolicyTextsDeathTest, KindsOutsideTheWarningsAreTheFatalStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  COfficeOptions policy;
  EXPECT_VAULDER_FATAL(GetWarningText(&policy, 18), "Function: COfficeOptions::GetWarningText")
      << "the welcome document's slot as a warning";
  EXPECT_VAULDER_FATAL(GetWarningText(nullptr, -1), "Function: COfficeOptions::GetWarningText")
      << "a negative kind without a policy";
  EXPECT_VAULDER_FATAL(OfficePolicyWarnings(policy).CustomWarningText(19),
                       "Function: COfficeOptions::GetWarningText")
      << "the adapter asked for slot 19";
  EXPECT_VAULDER_FATAL(IsWarningCustom(nullptr, -1), "Function: COfficeOptions::IsWarningCustom")
      << "IsWarningCustom below 0";
  EXPECT_VAULDER_FATAL(IsWarningCustom(&policy, 18), "Function: COfficeOptions::IsWarningCustom")
      << "IsWarningCustom of slot 18";
}

}  // namespace
}  // namespace vaulder_app
