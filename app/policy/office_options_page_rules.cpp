/*
 * Checks the values entered on the policy pages, stores them in the office options and supplies
 * fixed tables of choices and text slot names. Page values come in as plain structs; a Validate
 * function returns the first problem found or nothing, and the matching Harvest function runs the
 * same check again, stops with a fatal error if it fails and then writes the policy. So a caller
 * has to validate first and harvest only when no problem is returned. Typed numbers go through
 * ParseDecimal for checking as well as for storing, so both steps see the same value.
 */
#include "app/policy/office_options_page_rules.h"

#include <algorithm>

#include "app/policy/policy_controls.h"
#include "engine/base/fatal_error.h"
#include "engine/base/sorted_array.h"

namespace vaulder_app {

// The second member is what counts, not the index: "12 months" is entry 7 but has the value 12.
const HistoryChoice kHistoryChoices[11] = {
    {"Unlimited", COfficeOptions::kUnlimitedHistory},
    {"1 month", 1},
    {"2 months", 2},
    {"3 months", 3},
    {"4 months", 4},
    {"5 months", 5},
    {"6 months", 6},
    {"12 months", 12},
    {"18 months", 18},
    {"24 months", 24},
    {"36 months", 36},
};

namespace {

// Indexed by slot number, so the order must not change on its own. A list that is too long doesn't
// compile, but one too short leaves null pointers at the end.
constexpr const char* kSlotNames[COfficeOptions::kTextSlots] = {
    "Edit Warning",
    "View Warning",
    "Import Warning",
    "Export Warning",
    "Work Warning",
    "Secure Delete Warning",
    "Trust List Warning",
    "Key Generation Warning",
    "Key Recovery Warning",
    "Account Recovery Threshold Warning",
    "Unsafe Path Warning",
    "Key Trust Level Warning",
    "Remember Password Warning",
    "Email Warning",
    "Password Read Me",
    "Password Reset Read Me",
    "Account Recovery Read Me",
    "Login Warning",
    "Welcome Document",
    "Welcome Message",
};

// Both limits are included; text that ParseDecimal rejects is out of range.
bool InRange(const std::string& text, int64_t low, int64_t high) {
  const std::optional<int64_t> number = ParseDecimal(text);
  return number && *number >= low && *number <= high;
}

// For text that has already passed a Validate function; a failure here is fatal and reported under
// the name given in function.
int32_t Number(const std::string& text, const char* function) {
  const std::optional<int64_t> number = ParseDecimal(text);
  if (!number || *number > INT32_MAX) VAULDER_FATAL(function);
  return static_cast<int32_t>(*number);
}

void SortBytewise(std::vector<std::string>& list) {
  std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    return vaulder::CompareStrings(&a, &b) < 0;
  });
}

}  // namespace

// Accepts digits with spaces or tabs around them: " 12 " gives 12, while "", "1 2" and "-1" give
// nothing. No sign is read, so a result is at least 0.
std::optional<int64_t> ParseDecimal(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const size_t last = text.find_last_not_of(" \t");
  int64_t value = 0;
  for (size_t i = first; i <= last; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so value is at most 2147483647 before the next multiplication and
    // can't overflow 64 bits. 2147483648 is refused at its last digit.
    if (value > 0x7FFFFFFF) return std::nullopt;
  }
  return value;
}

PageCheck ValidateSecurityLevel(const SecurityLevelValues& values) {
  if (values.level >= 0 && values.level <= 2) return std::nullopt;
  return PageProblem{kPolicyLevelAes128, "", "You must select a security level.", true};
}

void HarvestSecurityLevel(const SecurityLevelValues& values, COfficeOptions& policy) {
  if (ValidateSecurityLevel(values)) VAULDER_FATAL("COfficeOptionsSecurityLevelPage::HarvestData");
  TrackedSet(policy.SecurityLevel, values.level, policy.Changed);
}

// Fields whose check box is off aren't looked at, so a leftover or empty expiry text can't block
// the page.
PageCheck ValidateKeyPage(const KeyPageValues& values) {
  if (values.expiry && !InRange(values.expiry_months, 1, 60)) {
    return PageProblem{kPolicyKeyExpiryMonths, "Invalid Expiry Time",
                       "The expiry time must be between 1 and 60 months."};
  }
  if (values.account_recovery) {
    if (!InRange(values.total_agents, 2, 255)) {
      return PageProblem{kPolicyTotalAgents, "Invalid Number of Recovery Agents",
                         "The total number of recovery agents must be between 2 and 255."};
    }
    // The dereference relies on the check above, which returns if the total can't be parsed. With
    // a total of 5, a threshold of 5 passes and 6 doesn't.
    if (!InRange(values.threshold_agents, 2, *ParseDecimal(values.total_agents))) {
      return PageProblem{kPolicyThresholdAgents, "Invalid Number of Recovery Agents",
                         "The threshold number of recovery agents must be between 2 and the "
                         "total number of agents."};
    }
  }
  return std::nullopt;
}

void HarvestKeyPage(const KeyPageValues& values, COfficeOptions& policy) {
  constexpr const char* kFunction = "COfficeOptionsKeyPage::HarvestData";
  if (ValidateKeyPage(values)) VAULDER_FATAL(kFunction);
  bool& changed = policy.Changed;
  // -1 means no expiry; the valid range starts at 1, so the two can't be confused.
  TrackedSet(policy.KeyExpiryMonths, values.expiry ? Number(values.expiry_months, kFunction) : -1,
             changed);
  if (values.password_reset) {
    TrackedSet(policy.PasswordResetMode, 1, changed);
    // The built-in questions are recorded as an empty custom list with the custom flag off, and
    // values.questions is ignored. With password reset off, the stored questions stay untouched.
    if (values.reset_to_built_in) {
      TrackedSet(policy.UseCustomQuestions, false, changed);
      TrackedSet(policy.PasswordResetQuestions, std::vector<std::string>{}, changed);
    } else {
      std::vector<std::string> questions = values.questions;
      SortBytewise(questions);
      policy.SetPasswordResetQuestions(questions);
    }
  } else {
    TrackedSet(policy.PasswordResetMode, 0, changed);
  }
  if (values.account_recovery) {
    TrackedSet(policy.AccountRecoveryMode, 1, changed);
    TrackedSet(policy.RecoveryThreshold, Number(values.threshold_agents, kFunction), changed);
    TrackedSet(policy.RecoveryAgentCount, Number(values.total_agents, kFunction), changed);
    // False when the page couldn't read the user list; its empty list must not replace the stored
    // agents then.
    if (values.agents_known) {
      std::vector<std::string> agents = values.agents;
      std::sort(agents.begin(), agents.end(), [](const std::string& a, const std::string& b) {
        return vaulder::CompareStringsNoCase(&a, &b) < 0;
      });
      policy.SetDefaultRecoveryAgents(agents);
    }
  } else {
    // 2 and 2 keep the threshold no larger than the agent count, which the key page demands when
    // it loads the policy even with recovery off.
    TrackedSet(policy.AccountRecoveryMode, 0, changed);
    TrackedSet(policy.RecoveryThreshold, 2, changed);
    TrackedSet(policy.RecoveryAgentCount, 2, changed);
    policy.SetDefaultRecoveryAgents({});
  }
}

PageCheck ValidatePasswordPage(const PasswordPageValues& values) {
  if (values.expiry && !InRange(values.expiry_days, 1, 1000)) {
    return PageProblem{kPolicyPasswordExpiryDays, "Invalid Password Expiry",
                       "The expiry time must be between 1 and 1000 days."};
  }
  if (!InRange(values.min_length, 1, 20)) {
    return PageProblem{kPolicyMinPasswordLength, "Invalid Minimum Password Length",
                       "The minimum password length must be between 1 and 20 characters."};
  }
  return std::nullopt;
}

void HarvestPasswordPage(const PasswordPageValues& values, COfficeOptions& policy) {
  constexpr const char* kFunction = "COfficeOptionsPassphrasePage::HarvestData";
  if (ValidatePasswordPage(values)) VAULDER_FATAL(kFunction);
  bool& changed = policy.Changed;
  TrackedSet(policy.PasswordExpiryDays, values.expiry ? Number(values.expiry_days, kFunction) : -1,
             changed);
  // With reuse off the history choice is ignored and -1 stored.
  TrackedSet(policy.PasswordHistoryMonths, values.reuse ? values.history_choice : -1, changed);
  TrackedSet(policy.MinPasswordLength, Number(values.min_length, kFunction), changed);
  TrackedSet(policy.DisallowDictionaryWords, values.dictionary_words, changed);
  TrackedSet(policy.AllowPhrases, values.phrases, changed);
  TrackedSet(policy.DisallowKnownValues, values.known_values, changed);
  TrackedSet(policy.DoQualityChecks, values.quality, changed);
  TrackedSet(policy.DoBidirectionalChecks, values.bidirectional, changed);
  TrackedSet(policy.ForcePasswordUpgrade, values.force_upgrade, changed);
}

PageCheck ValidateMiscPage(const MiscPageValues& values) {
  if (!InRange(values.repetitions, 1, 50)) {
    return PageProblem{
        kPolicySecureDeleteRepetitions, "Invalid Number of Repetitions",
        "The number of secure delete procedure repetitions must be between 1 and 50."};
  }
  if (values.force_inactivity && !InRange(values.max_minutes, 1, 120)) {
    return PageProblem{kPolicyMaxInactivityMinutes, "Invalid Timeout",
                       "The maximum inactivity timeout time in minutes must be between 1 and 120."};
  }
  return std::nullopt;
}

void HarvestMiscPage(const MiscPageValues& values, COfficeOptions& policy) {
  constexpr const char* kFunction = "COfficeOptionsMiscPage::HarvestData";
  if (ValidateMiscPage(values)) VAULDER_FATAL(kFunction);
  bool& changed = policy.Changed;
  TrackedSet(policy.SecureDeleteMethod, values.method, changed);
  TrackedSet(policy.SecureDeleteRepetitions, Number(values.repetitions, kFunction), changed);
  // 0 stands for no forced timeout. It can't come from the field, whose valid range is 1 to 120.
  TrackedSet(policy.MaxInactivityMinutes,
             values.force_inactivity ? Number(values.max_minutes, kFunction) : 0, changed);
  TrackedSet(policy.ForceEFS, values.force_efs, changed);
  TrackedSet(policy.AllowSecureDeleteSkip, values.allow_secure_delete_skip, changed);
  TrackedSet(policy.AllowRememberPassword, values.allow_remember_password, changed);
  TrackedSet(policy.DisplayLoginWarning, values.display_login_warning, changed);
  TrackedSet(policy.AllowWarningSuppression, values.allow_warning_suppression, changed);
  TrackedSet(policy.AllowExport, values.allow_export, changed);
  TrackedSet(policy.AllowArchive, values.allow_archive, changed);
  TrackedSet(policy.AllowEmail, values.allow_email, changed);
  TrackedSet(policy.AllowPrint, values.allow_print, changed);
  TrackedSet(policy.AllowEmailNotification, values.allow_email_notification, changed);
  TrackedSet(policy.AllowExportToOffice, values.allow_export_to_office, changed);
  TrackedSet(policy.EnableMessages, values.enable_messages, changed);
  TrackedSet(policy.EnableChat, values.enable_chat, changed);
  TrackedSet(policy.AutoEmailNotificationDefault, values.auto_email_notification, changed);
}

// Counterpart of HarvestMiscPage: an inactivity limit of 15 becomes a ticked box with "15" and is
// harvested as 15, while 0 becomes an unticked box with empty text and is harvested as 0.
MiscPageValues MiscPageValuesOf(const COfficeOptions& policy) {
  MiscPageValues values;
  values.method = policy.SecureDeleteMethod;
  // ValidateMiscPage refuses 0 repetitions, so a stored 0 is offered as 1, and harvesting the page
  // unedited then stores 1.
  values.repetitions =
      policy.SecureDeleteRepetitions != 0 ? std::to_string(policy.SecureDeleteRepetitions) : "1";
  values.force_inactivity = policy.MaxInactivityMinutes > 0;
  values.max_minutes =
      policy.MaxInactivityMinutes > 0 ? std::to_string(policy.MaxInactivityMinutes) : "";
  values.force_efs = policy.ForceEFS;
  values.allow_secure_delete_skip = policy.AllowSecureDeleteSkip;
  values.allow_remember_password = policy.AllowRememberPassword;
  values.display_login_warning = policy.DisplayLoginWarning;
  values.allow_warning_suppression = policy.AllowWarningSuppression;
  values.allow_export = policy.AllowExport;
  values.allow_archive = policy.AllowArchive;
  values.allow_email = policy.AllowEmail;
  values.allow_print = policy.AllowPrint;
  values.allow_email_notification = policy.AllowEmailNotification;
  values.allow_export_to_office = policy.AllowExportToOffice;
  values.enable_messages = policy.EnableMessages;
  values.enable_chat = policy.EnableChat;
  values.auto_email_notification = policy.AutoEmailNotificationDefault;
  return values;
}

// Slots run from 0 to kTextSlots - 1; anything else is fatal, as it would read outside the table.
const char* TextSlotName(int slot) {
  if (slot < 0 || slot >= COfficeOptions::kTextSlots) VAULDER_FATAL("TextSlotName");
  return kSlotNames[slot];
}

// There is no range test here, so a number that isn't a slot yields "rtf".
const char* TextSlotExtension(int slot) {
  return slot == COfficeOptions::kWelcomeMessageSlot ? "txt" : "rtf";
}

// The numbers are positions in kSlotNames, the Unsafe Path and Remember Password warnings, and
// have to follow if that table is reordered.
bool IsTextSlotFixed(int slot) { return slot == 10 || slot == 12; }

}  // namespace vaulder_app
