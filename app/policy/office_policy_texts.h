// The office policy's texts as the program shows them: a slot's custom text when the policy
// holds one, else the slot's built-in resource. The warning kinds (slots 0 to 17) follow the
// warning dialogs' own rule through an adapter of the policy record, which stays free of Qt;
// the welcome document (slot 18) and the welcome message (slot 19) have resources of their own
// (RTF 208 and TXT 203, in resources/). And what the user reads when a policy that breaks its
// own rules is refused.
#ifndef APP_POLICY_OFFICE_POLICY_TEXTS_H
#define APP_POLICY_OFFICE_POLICY_TEXTS_H

#include <optional>
#include <string>
#include <vector>

#include "app/records/office_options.h"
#include "gui_components/warnings/warning_options.h"

class QWidget;

namespace vaulder_app {

// The policy as the warning dialogs read it. The policy must outlive the adapter.
class OfficePolicyWarnings final : public vaulder_gui::WarningOfficePolicy {
 public:
  explicit OfficePolicyWarnings(const COfficeOptions& policy) : policy_(policy) {}
  bool AllowSuppression() const override { return policy_.AllowWarningSuppression; }
  bool DisplayLoginWarning() const override { return policy_.DisplayLoginWarning; }
  // Nothing for an empty slot; a kind outside 0..17 is a fatal stop.
  std::optional<std::string> CustomWarningText(int kind) const override;

 private:
  const COfficeOptions& policy_;
};

// The text of warning kind 0..17: the policy's own, else the kind's default resource; without
// a policy the default. A kind outside 0..17 is a fatal stop.
std::string GetWarningText(const COfficeOptions* policy, int kind);
// Whether the policy holds its own text for kind 0..17 (never without a policy). A kind outside
// 0..17 is a fatal stop.
bool IsWarningCustom(const COfficeOptions* policy, int kind);
// Slot 18, else the RTF resource 208; slot 19, else the TXT resource 203.
std::string GetWelcomeDocumentText(const COfficeOptions* policy);
std::string GetWelcomeMessageText(const COfficeOptions* policy);

// The summary and the editor refuse a policy whose members `broken` (of BrokenRules or
// BrokenSummaryRules) break its rules: a warning over `parent` says that it cannot be `shown`
// or `edited` (the word given as `use`), and a log line starting with `function` names the
// members. True, and nothing shown, when `broken` is empty.
bool AcceptPolicyRules(QWidget* parent, const std::vector<std::string>& broken, const char* use,
                       const char* function);

}  // namespace vaulder_app

#endif  // APP_POLICY_OFFICE_POLICY_TEXTS_H
