// The security policy editor's pages without their widgets: each page fills a plain value
// record from its controls, and these functions check it (the first bad value, with the
// control to point at and the balloon's texts) and copy it into the policy, setting `Changed`
// only where a member really changes.
#ifndef APP_POLICY_OFFICE_OPTIONS_PAGE_RULES_H
#define APP_POLICY_OFFICE_OPTIONS_PAGE_RULES_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/records/office_options.h"

namespace vaulder_app {

// A bad value: the control to focus, and the balloon's title and text (a message box with
// the text alone when `message_box`).
struct PageProblem {
  PageProblem(int control_id, std::string title_text, std::string message, bool box = false)
      : control(control_id),
        title(std::move(title_text)),
        text(std::move(message)),
        message_box(box) {}
  int control = 0;
  std::string title;
  std::string text;
  bool message_box = false;
};
using PageCheck = std::optional<PageProblem>;

// A number typed into an edit: decimal digits alone (surrounding blanks ignored), or none.
std::optional<int64_t> ParseDecimal(const std::string& text);

// Stores `value` into `member`, setting `changed` when they differ.
template <class T>
void TrackedSet(T& member, const T& value, bool& changed) {
  if (member == value) return;
  member = value;
  changed = true;
}

// Security level page: the checked button's level (0, 1, 2), -1 for none.
struct SecurityLevelValues {
  int32_t level = -1;
};
PageCheck ValidateSecurityLevel(const SecurityLevelValues& values);
void HarvestSecurityLevel(const SecurityLevelValues& values, COfficeOptions& policy);

// Key policy page.
struct KeyPageValues {
  bool expiry = false;
  std::string expiry_months;
  bool password_reset = false;
  std::vector<std::string> questions;  // the rows, as shown
  bool reset_to_built_in = false;
  bool account_recovery = false;
  std::string total_agents;
  std::string threshold_agents;
  std::vector<std::string> agents;  // the rows' user names
  // The user list could be read when the page opened (or the agents were chosen since):
  // without it the page shows no agents and the stored ones are kept.
  bool agents_known = true;
};
PageCheck ValidateKeyPage(const KeyPageValues& values);
void HarvestKeyPage(const KeyPageValues& values, COfficeOptions& policy);

// Password policy page.
struct PasswordPageValues {
  bool expiry = false;
  std::string expiry_days;
  bool reuse = false;
  int32_t history_choice = COfficeOptions::kUnlimitedHistory;  // the selected item's value
  std::string min_length;
  bool known_values = false;
  bool dictionary_words = false;
  bool phrases = false;
  bool quality = false;
  bool bidirectional = false;
  bool force_upgrade = false;
};
PageCheck ValidatePasswordPage(const PasswordPageValues& values);
void HarvestPasswordPage(const PasswordPageValues& values, COfficeOptions& policy);

// The reuse list's items, in order: text and value.
struct HistoryChoice {
  const char* text;
  int32_t value;
};
extern const HistoryChoice kHistoryChoices[11];

// Miscellaneous page.
struct MiscPageValues {
  int32_t method = 1;
  std::string repetitions;
  bool force_inactivity = false;
  std::string max_minutes;
  bool force_efs = false;
  bool allow_secure_delete_skip = false;
  bool allow_remember_password = false;
  bool display_login_warning = false;
  bool allow_warning_suppression = false;
  bool allow_export = false;
  bool allow_archive = false;
  bool allow_email = false;
  bool allow_print = false;
  bool allow_email_notification = false;
  bool allow_export_to_office = false;
  bool enable_messages = false;
  bool enable_chat = false;
  bool auto_email_notification = false;
};
PageCheck ValidateMiscPage(const MiscPageValues& values);
void HarvestMiscPage(const MiscPageValues& values, COfficeOptions& policy);
// The values of a policy as the page shows them when it opens.
MiscPageValues MiscPageValuesOf(const COfficeOptions& policy);

// The text slots: the name the editor shows and the file extension of import and export.
const char* TextSlotName(int slot);
const char* TextSlotExtension(int slot);
// Slots the editor refuses to customise.
bool IsTextSlotFixed(int slot);
// The serializer's limit on one string: a longer text can never be stored or sent.
inline constexpr int64_t kLargestText = 0x800000;

}  // namespace vaulder_app

#endif  // APP_POLICY_OFFICE_OPTIONS_PAGE_RULES_H
