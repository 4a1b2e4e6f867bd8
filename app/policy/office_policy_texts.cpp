#include "app/policy/office_policy_texts.h"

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

}  // namespace vaulder_app
