/*
 * Picks the text to show for an office policy: each lookup takes a slot number and a policy
 * pointer that may be null, and falls back to a built-in text when the policy gives none. Warning
 * kinds pass through an adapter to the warning dialogs' own lookup, while the two welcome texts
 * share one local helper. AcceptPolicyRules stands apart and turns a list of broken rules into a
 * log line and a message box.
 */
#include "app/policy/office_policy_texts.h"

#include <QString>

#include "engine/base/log.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/warnings/warning_kinds.h"

namespace vaulder_app {
namespace {

constexpr int kWelcomeDocumentResource = 208;
constexpr int kWelcomeMessageResource = 203;

// The slot's own text, else the resource: an empty slot means the built-in text.
std::string TextOrResource(const COfficeOptions* policy, int slot, int resource, const char* type) {
  if (policy != nullptr && !policy->GetCustomText(slot).empty()) {
    return policy->GetCustomText(slot);
  }
  return vaulder_gui::LoadRTF(resource, type);
}

}  // namespace

std::optional<std::string> OfficePolicyWarnings::CustomWarningText(int kind) const {
  // The result is dropped: the call is here for its range check. It must come before the read,
  // because slots 18 and 19 hold welcome texts, not warnings.
  vaulder_gui::WarningKindOf(kind, "COfficeOptions::GetWarningText");
  const std::string& text = policy_.GetCustomText(kind);
  if (text.empty()) return std::nullopt;
  return text;
}

std::string GetWarningText(const COfficeOptions* policy, int kind) {
  if (policy == nullptr) return vaulder_gui::GetWarningText(nullptr, kind);
  const OfficePolicyWarnings adapter(*policy);
  return vaulder_gui::GetWarningText(&adapter, kind);
}

bool IsWarningCustom(const COfficeOptions* policy, int kind) {
  // Checked before the null test, so kind -1 is a fatal stop even without a policy.
  vaulder_gui::WarningKindOf(kind, "COfficeOptions::IsWarningCustom");
  return policy != nullptr && !policy->GetCustomText(kind).empty();
}

std::string GetWelcomeDocumentText(const COfficeOptions* policy) {
  return TextOrResource(policy, COfficeOptions::kWelcomeDocumentSlot, kWelcomeDocumentResource,
                        "RTF");
}

std::string GetWelcomeMessageText(const COfficeOptions* policy) {
  return TextOrResource(policy, COfficeOptions::kWelcomeMessageSlot, kWelcomeMessageResource,
                        "TXT");
}

bool AcceptPolicyRules(QWidget* parent, const std::vector<std::string>& broken, const char* use,
                       const char* function) {
  if (broken.empty()) return true;
  std::string names;
  for (const std::string& name : broken) names += (names.empty() ? "" : ", ") + name;
  vaulder::WriteLogLine(std::string(function) + ": the office security policy breaks its rules (" +
                        names + ") and is not " + use);
  // The two-argument arg fills %1 and %2 in one pass, so a percent sign in a member name is not
  // replaced again.
  vaulder_gui::MessageBoxes().Show(
      parent, QStringLiteral("Vaulder"),
      QStringLiteral("The office security policy breaks its own rules (%1), so it cannot be %2.\n\n"
                     "A Security Officer of the office needs to set the policy again.")
          .arg(QString::fromStdString(names), QString::fromLatin1(use)),
      QMessageBox::Warning, QMessageBox::Ok);
  return false;
}

}  // namespace vaulder_app
