// The policy summary text: an ordered list of label and value lines rendered with every value
// at one column, W + 4, where W is the longest label (an indented label counts 4 more).
//   line  = [4 spaces if indented] label, spaces up to W, 4 spaces, value, "\n"
//   blank = W + 4 spaces, "\n"
// Lengths are bytes of the UTF-8 text.
#include <string>
#include <vector>

#include "app/records/office_options.h"
#include "engine/base/fatal_error.h"

namespace {

// Builds the summary in two steps: lines are collected in display order, then rendered together.
// COfficeOptions::ToString adds the signer lines when asked for, the policy section unless only
// the password rules are wanted, and then the password section. Rendering has to come last,
// because one long label anywhere moves the value column of the whole text. Notes and blank lines
// sit in the same list as labels without a value. Modes outside their known values stop the
// program instead of being printed.
struct Line {
  std::string label;
  std::string value;
  bool indent = false;
};

class Lines {
 public:
  void Add(std::string label, std::string value) {
    lines_.push_back({std::move(label), std::move(value), false});
  }
  void Note(std::string text) { lines_.push_back({std::move(text), "", true}); }
  void Blank() { lines_.push_back({}); }
  // Frames the texts with a blank line on each side. Nothing here wraps, so the caller splits a
  // long sentence into one text per printed line.
  void Notes(std::initializer_list<const char*> texts) {
    Blank();
    for (const char* text : texts) Note(text);
    Blank();
  }

  std::string Render() const {
    size_t width = 0;
    // First pass: find W before writing anything. "Key expiry:" counts 11, while an indented note
    // of 49 bytes counts 53; with that note the longest, values start at column 57.
    for (const Line& line : lines_) {
      width = std::max(width, line.label.size() + (line.indent ? 4 : 0));
    }
    std::string out;
    for (const Line& line : lines_) {
      std::string text = line.indent ? "    " + line.label : line.label;
      // W is at least the size of each text, so resize only pads and cannot cut a label. A blank
      // line becomes W spaces here and gets its last 4 below.
      text.resize(width, ' ');
      out += text + "    " + line.value + "\n";
    }
    return out;
  }

 private:
  std::vector<Line> lines_;
};

std::string YesNo(bool value) { return value ? "yes" : "no"; }
std::string Enabled(bool value) { return value ? "enabled" : "disabled"; }

// Shared by Password Reset and Account Recovery. A value outside 0 to 2 ends the process, so the
// callers need no error text.
std::string Mode(int32_t mode) {
  switch (mode) {
    case 0:
      return "disabled";
    case 1:
      return "enabled";
    case 2:
      return "optional";
    default:
      VAULDER_FATAL("COfficeOptions::ToString");
  }
}

// Indexed by text slot: the label at a position describes the same position of CustomTexts, so
// slot 17 is "Custom Login Warning:". Keep both orders in step. A slot added without a label would
// leave a null pointer here, from which no std::string can be built.
constexpr const char* kTextLabels[COfficeOptions::kTextSlots] = {
    "Custom Edit Warning:",
    "Custom View Warning:",
    "Custom Import Warning:",
    "Custom Export Warning:",
    "Custom Work Warning:",
    "Custom Secure Delete Warning:",
    "Custom Trust List Warning:",
    "Custom Key Generation Warning:",
    "Custom Key Recovery Warning:",
    "Custom Account Recovery Warning:",
    "Custom Unsafe Path Warning:",
    "Custom Key Trust Level Warning:",
    "Custom Remember Password Warning:",
    "Custom Email Warning:",
    "Custom Password Read Me:",
    "Custom Password Reset Read Me:",
    "Custom Account Recovery Read Me:",
    "Custom Login Warning:",
    "Custom Welcome Document:",
    "Custom Welcome Message:",
};

void AddPolicySection(const COfficeOptions& policy, Lines& lines) {
  std::string cipher, curve, mac;
  // A level without parts, such as the default -1, leaves all three strings empty. The three lines
  // are still added, so the layout does not depend on the level.
  COfficeOptions::GetSecurityLevelParts(policy.SecurityLevel, cipher, curve, mac);
  lines.Add("Cryptographic security level:", cipher);
  lines.Add("", curve);
  lines.Add("", mac);
  lines.Blank();

  // -1 gives "none", 1 gives "1 month" and 24 gives "24 months"; 0 would give "0 months".
  const int32_t months = policy.KeyExpiryMonths;
  lines.Add("Key expiry:",
            months == -1 ? "none" : std::to_string(months) + " month" + (months == 1 ? "" : "s"));
  lines.Blank();

  lines.Add("Password Reset:", Mode(policy.PasswordResetMode));
  lines.Add("Custom Password Reset suggested questions:", YesNo(policy.UseCustomQuestions));
  lines.Add("Account Recovery:", Mode(policy.AccountRecoveryMode));
  // Mode has just stopped on values outside 0 to 2, so nonzero means enabled or optional here.
  // With recovery disabled the stored counts have no effect, and "N/A" hides them.
  const bool recovery = policy.AccountRecoveryMode != 0;
  lines.Add("Account Recovery total agents:",
            recovery ? std::to_string(policy.RecoveryAgentCount) : "N/A");
  lines.Add("Account Recovery threshold agents:",
            recovery ? std::to_string(policy.RecoveryThreshold) : "N/A");
  std::string agents;
  for (const std::string& name : policy.DefaultRecoveryAgents) {
    // The separator depends on the text joined so far, so none precedes the first name: "bob" and
    // "Carol" give "bob, Carol". Names keep their stored order.
    agents += (agents.empty() ? "" : ", ") + name;
  }
  lines.Add("Default Recovery agents:", agents.empty() ? "none" : agents);
  lines.Blank();

  // Checked before the choice below, which would otherwise print any method but 0 as "Pseudorandom
  // Data".
  if (policy.SecureDeleteMethod != 0 && policy.SecureDeleteMethod != 1) {
    VAULDER_FATAL("COfficeOptions::ToString");
  }
  lines.Add("Secure delete procedure:",
            policy.SecureDeleteMethod == 0 ? "DoD 5220.22-M" : "Pseudorandom Data");
  lines.Add("Secure delete iterations:", std::to_string(policy.SecureDeleteRepetitions));
  lines.Blank();

  lines.Add("Require an encrypted working folder:", YesNo(policy.ForceEFS));
  lines.Blank();

  // Zero and negative limits both mean no timeout. The unit stays plural, so 1 gives "1 minutes".
  lines.Add("Inactivity timeout maximum:",
            policy.MaxInactivityMinutes < 1
                ? "none"
                : std::to_string(policy.MaxInactivityMinutes) + " minutes");
  lines.Add("Secure delete and work file protection skip:", Enabled(policy.AllowSecureDeleteSkip));
  lines.Add("\"Remember My Password\" command:", Enabled(policy.AllowRememberPassword));
  lines.Add("Display Login Warning:", YesNo(policy.DisplayLoginWarning));
  lines.Add("Warning suppression options:", Enabled(policy.AllowWarningSuppression));
  lines.Add("Export command:", Enabled(policy.AllowExport));
  lines.Add("Email command:", Enabled(policy.AllowEmail));
  lines.Add("Archive command:", Enabled(policy.AllowArchive));
  lines.Add("Print command:", Enabled(policy.AllowPrint));
  lines.Add("Email Notification command:", Enabled(policy.AllowEmailNotification));
  lines.Add("Export to Office command:", Enabled(policy.AllowExportToOffice));
  lines.Add("Message functionality:", Enabled(policy.EnableMessages));
  lines.Add("Chat functionality:", Enabled(policy.EnableChat));
  lines.Add("Automatic Email Notification Default:",
            policy.AutoEmailNotificationDefault ? "on" : "off");
  lines.Blank();

  // Tells only whether a custom text is set; the text itself is not printed. An empty string
  // counts as not set.
  for (int slot = 0; slot < COfficeOptions::kTextSlots; ++slot) {
    lines.Add(kTextLabels[slot], YesNo(!policy.CustomTexts[slot].empty()));
  }
  lines.Blank();
}

void AddPasswordSection(const COfficeOptions& policy, bool password_only, Lines& lines) {
  lines.Add("Password expiry:", policy.PasswordExpiryDays == -1
                                    ? "none"
                                    : std::to_string(policy.PasswordExpiryDays) + " days");
  // The label changes with the setting: "within:" appears only when there is a period to show.
  // Anything that looks a line up by label has to know both forms.
  if (policy.PasswordHistoryMonths == -1) {
    lines.Add("Disallow reuse of previous passwords:", "disabled");
  } else {
    lines.Add("Disallow reuse of previous passwords within:",
              policy.PasswordHistoryMonths == COfficeOptions::kUnlimitedHistory
                  ? "unlimited"
                  : std::to_string(policy.PasswordHistoryMonths) + " months");
    lines.Notes({"Check for substrings of previous passwords.",
                 "Minimum matching substring length is 4.", "Comparison is case-insensitive."});
  }
  lines.Add("Minimum password length:", std::to_string(policy.MinPasswordLength) + " characters");

  lines.Add("Disallow known values:", YesNo(policy.DisallowKnownValues));
  if (policy.DisallowKnownValues) {
    lines.Notes({"Check for substrings of username, full name,", "office name, etc.",
                 "Minimum matching substring length is 4.", "Comparison is case-insensitive."});
  }
  lines.Add("Disallow dictionary words:", YesNo(policy.DisallowDictionaryWords));
  if (policy.DisallowDictionaryWords) {
    lines.Notes({"Match dictionary words of length 3 or more.", "Comparison is case-insensitive."});
  }
  // Phrases matter only as an exception to the dictionary rule, so without that rule the stored
  // flag is not shown, and the note below is left out too.
  lines.Add("Allow phrases:",
            policy.DisallowDictionaryWords ? YesNo(policy.AllowPhrases) : std::string("N/A"));
  if (policy.DisallowDictionaryWords && policy.AllowPhrases) {
    lines.Notes({"A phrase is a password with at least 3 words."});
  }
  lines.Add("Do quality check:", YesNo(policy.DoQualityChecks));
  if (policy.DoQualityChecks) {
    lines.Notes({"Require 3 of 4 character classes (digit, upper,", "lower, other).",
                 "Check for patterns ('aaa', 'abc', 'abab') of", "length 3 or more.",
                 "Check that a majority of the characters are", "unique.",
                 "Check that a majority of the characters are", "high-entropy (lower or upper)."});
  }
  lines.Add("Do bi-directional checks:", YesNo(policy.DoBidirectionalChecks));
  if (policy.DoBidirectionalChecks) {
    lines.Notes({"Check for reverse known values, dictionary words,", "and previous passwords."});
  }
  // Left out of the password-only text, even though it is about passwords.
  if (!password_only) {
    lines.Add("Force users to upgrade existing passwords:", YesNo(policy.ForcePasswordUpgrade));
    if (policy.ForcePasswordUpgrade) {
      lines.Notes({"Users required to select a new password when the",
                   "password policy is changed and user's existing",
                   "password does not conform to new policy."});
    }
  }
}

}  // namespace

// The signer arguments and the time are read only when signed_policy is set. An empty full name is
// accepted and drops the parentheses.
std::string COfficeOptions::ToString(bool signed_policy, const std::string& signer_name,
                                     const std::string& signer_full_name,
                                     const std::string& time_text, bool password_only) const {
  Lines lines;
  if (signed_policy) {
    // The details follow as notes, which are labels, so a long signer name can widen W and move
    // every value to the right.
    lines.Add("Security policy last modified:", "");
    // A signer the user list no longer names is shown by user name alone.
    lines.Note(signer_full_name.empty() ? "User: " + signer_name
                                        : "User: " + signer_name + " (" + signer_full_name + ")");
    lines.Note("Date: " + time_text);
    lines.Blank();
  }
  // The mode and delete method checks live in this section, so a password-only text can be made
  // from a policy whose full summary would stop.
  if (!password_only) AddPolicySection(*this, lines);
  AddPasswordSection(*this, password_only, lines);
  return lines.Render();
}
