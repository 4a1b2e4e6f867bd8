/*
 * Holds the office policy's stored layout, its consistency rules and the values derived from it,
 * such as level names, questions in force and the passphrase snapshot. Reading fills the members
 * in stream order, then runs BrokenRules and only logs what it finds, so other code can meet a
 * policy with values out of range. The setters compare with the stored value first and raise
 * Changed on a difference, while code that assigns the public members directly must raise it
 * itself.
 */
#include "app/records/office_options.h"

#include <algorithm>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/sorted_array.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/byte_order.h"
#include "engine/serialization/serializer.h"

namespace {

// The order here is free, since GetDefaultPasswordResetQuestions sorts its copy. The wording is
// not: SetPasswordResetQuestions compares it exactly to tell built-in questions from the office's
// own.
constexpr const char* kBuiltInQuestions[] = {
    "What are the first few words from the chorus of my favorite song?",
    "What happens to the main character in my favorite movie?",
    "What is the name of my favorite teacher?",
    "What is the name of the person who influenced me the most?",
    "What job would I most want to do?",
    "What is the name of my favorite musical group?",
    "What is the name of my favorite piece of music?",
    "What place would I most like to visit?",
    "What is my favorite hobby?",
    "What is my favorite book?",
    "Who is my favorite author?",
    "What is the item I most like to collect?",
    "What is the name of my favorite pet?",
    "What is my pet peeve?",
    "What is my best childhood memory?",
    "What was my favorite childhood toy?",
};

// BrokenRules accepts these month counts plus -1 and kUnlimitedHistory, so 12 passes and 7 is
// reported.
constexpr int32_t kHistoryMonthChoices[] = {1, 2, 3, 4, 5, 6, 12, 18, 24, 36};

void SortBytewise(std::vector<std::string>& list) {
  std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    return vaulder::CompareStrings(&a, &b) < 0;
  });
}

// The stable sort keeps names that compare equal without case in the order they were given.
void SortNoCase(std::vector<std::string>& list) {
  std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    return vaulder::CompareStringsNoCase(&a, &b) < 0;
  });
}

// CustomTexts is indexed without a check of its own, so this must run first. `function` names the
// accessor in the fatal stop.
void CheckSlot(int slot, const char* function) {
  if (slot < 0 || slot >= COfficeOptions::kTextSlots) VAULDER_FATAL(function);
}

}  // namespace

void COfficeOptions::bufferize(vaulder_serializer& s) {
  // A member added in layout v + 1 is handled when storing, or when the record read is newer
  // than v.
  const bool storing = s.is_storing();
  // For a version 2 record since(1) is true, while since(2) and since(3) are false: the login
  // warning is read, and the notification default and the message and chat switches keep their
  // present values. Storing writes all of them.
  const auto since = [&](uint32_t v) { return storing || get_version() > v; };

  s.bufferize(Configured);
  s.bufferize(SecurityLevel);
  s.bufferize(KeyExpiryMonths);
  s.bufferize(PasswordResetMode);
  s.bufferize(UseCustomQuestions);
  s.bufferize(PasswordResetQuestions);
  s.bufferize(AccountRecoveryMode);
  s.bufferize(RecoveryThreshold);
  s.bufferize(RecoveryAgentCount);
  s.bufferize(DefaultRecoveryAgents);
  s.bufferize(SecureDeleteMethod);
  s.bufferize(SecureDeleteRepetitions);
  // The order of this list is the stream order, so a new flag cannot simply be added here: older
  // records would be read out of step. It needs its own since() line and a higher class version.
  for (bool* flag : {&ForceEFS, &AllowExport, &AllowEmail, &AllowArchive, &AllowPrint,
                     &AllowEmailNotification, &AllowExportToOffice}) {
    s.bufferize(*flag);
  }
  if (since(1)) s.bufferize(DisplayLoginWarning);
  s.bufferize(AllowRememberPassword);
  s.bufferize(AllowWarningSuppression);
  s.bufferize(AllowSecureDeleteSkip);
  s.bufferize(MaxInactivityMinutes);
  if (since(2)) s.bufferize(AutoEmailNotificationDefault);
  if (since(3)) {
    s.bufferize(EnableMessages);
    s.bufferize(EnableChat);
  }
  // The login warning's text (slot 17) came with layout 2, after the other texts.
  for (int slot = 0; slot < kTextSlots; ++slot) {
    // With 20 slots this loop handles 19 texts in every version. Raising kTextSlots would make it
    // read more strings from old records and shift everything after them.
    if (slot != 17) s.bufferize(CustomTexts[slot]);
  }
  if (since(1)) s.bufferize(CustomTexts[17]);
  s.bufferize(PasswordExpiryDays);
  s.bufferize(PasswordHistoryMonths);
  s.bufferize(MinPasswordLength);
  for (bool* flag : {&DisallowKnownValues, &DisallowDictionaryWords, &AllowPhrases,
                     &DoQualityChecks, &DoBidirectionalChecks, &ForcePasswordUpgrade}) {
    s.bufferize(*flag);
  }

  // Checked only after the last member is read, because some rules compare members that lie far
  // apart in the stream. The log line carries member names and no values.
  if (!storing) {
    const std::vector<std::string> broken = BrokenRules();
    if (!broken.empty()) {
      std::string names;
      for (const std::string& name : broken) names += (names.empty() ? "" : ", ") + name;
      vaulder::WriteLogLine("COfficeOptions::bufferize: the policy read breaks its rules (" +
                            names + "); it is kept as read");
    }
  }
}

std::vector<std::string> COfficeOptions::BrokenSummaryRules() const {
  std::vector<std::string> broken;
  if (PasswordResetMode < 0 || PasswordResetMode > 2) broken.emplace_back("PasswordResetMode");
  if (AccountRecoveryMode < 0 || AccountRecoveryMode > 2) {
    broken.emplace_back("AccountRecoveryMode");
  }
  if (SecureDeleteMethod < 0 || SecureDeleteMethod > 1) broken.emplace_back("SecureDeleteMethod");
  return broken;
}

std::vector<std::string> COfficeOptions::BrokenRules() const {
  std::vector<std::string> broken = BrokenSummaryRules();
  if (RecoveryAgentCount < 2 || RecoveryAgentCount > 255) {
    broken.emplace_back("RecoveryAgentCount");
  }
  // Compared with the count as read, even when that count is itself out of range, so one bad count
  // can report both members.
  if (RecoveryThreshold > RecoveryAgentCount) broken.emplace_back("RecoveryThreshold");
  const bool offered = PasswordHistoryMonths == -1 || PasswordHistoryMonths == kUnlimitedHistory ||
                       std::find(std::begin(kHistoryMonthChoices), std::end(kHistoryMonthChoices),
                                 PasswordHistoryMonths) != std::end(kHistoryMonthChoices);
  // The value -1 is accepted only while passwords do not expire. PasswordExpiryDays 90 with
  // history -1 is reported, 90 with 12 passes, and so do the defaults, -1 with kUnlimitedHistory.
  if (!offered || (PasswordExpiryDays != -1 && PasswordHistoryMonths == -1)) {
    broken.emplace_back("PasswordHistoryMonths");
  }
  if (AllowPhrases && !DisallowDictionaryWords) broken.emplace_back("AllowPhrases");
  return broken;
}

// Each name is the cipher, curve and MAC from GetSecurityLevelParts joined by commas, so the two
// must be changed together. The default level -1 yields an empty string.
std::string COfficeOptions::GetSecurityLevelName(int32_t level) {
  switch (level) {
    case 0:
      return "AES-128, ECC-NISTK283, HMAC-SHA256";
    case 1:
      return "AES-192, ECC-NISTK409, HMAC-SHA384";
    case 2:
      return "AES-256, ECC-NISTK571, HMAC-SHA512";
    default:
      return "";
  }
}

std::string COfficeOptions::GetCurveName(int32_t level) {
  switch (level) {
    case 0:
      return "ECC-NISTK283";
    case 1:
      return "ECC-NISTK409";
    case 2:
      return "ECC-NISTK571";
    default:
      return "";
  }
}

void COfficeOptions::GetSecurityLevelParts(int32_t level, std::string& cipher, std::string& curve,
                                           std::string& mac) {
  static constexpr const char* kCiphers[] = {"AES-128", "AES-192", "AES-256"};
  static constexpr const char* kMacs[] = {"HMAC-SHA256", "HMAC-SHA384", "HMAC-SHA512"};
  // Guards the array indexing below, as the level may be -1 or any number read from a record.
  const bool known = level >= 0 && level <= 2;
  cipher = known ? kCiphers[level] : "";
  curve = GetCurveName(level);
  mac = known ? kMacs[level] : "";
}

void COfficeOptions::GetDefaultPasswordResetQuestions(std::vector<std::string>& out) {
  out.assign(std::begin(kBuiltInQuestions), std::end(kBuiltInQuestions));
  SortBytewise(out);
}

void COfficeOptions::GetPasswordResetQuestions(std::vector<std::string>& out) const {
  if (!UseCustomQuestions) {
    GetDefaultPasswordResetQuestions(out);
    return;
  }
  out = PasswordResetQuestions;
  SortBytewise(out);
}

void COfficeOptions::SetPasswordResetQuestions(const std::vector<std::string>& questions) {
  // Both sides are sorted before comparing, so a new order alone changes nothing: B, A equals A, B
  // in force. Handing back the built-in list while it is in force leaves UseCustomQuestions false.
  // A real change is stored in the caller's order and sorted again on each get.
  std::vector<std::string> in_force;
  GetPasswordResetQuestions(in_force);
  std::vector<std::string> sorted = questions;
  SortBytewise(sorted);
  if (sorted == in_force) return;
  Changed = true;
  UseCustomQuestions = true;
  PasswordResetQuestions = questions;
}

void COfficeOptions::SetDefaultRecoveryAgents(const std::vector<std::string>& names) {
  // The comparison must come before the assignment, and it sees the names as passed, not yet
  // sorted.
  if (names != DefaultRecoveryAgents) Changed = true;
  DefaultRecoveryAgents = names;
  SortNoCase(DefaultRecoveryAgents);
}

// The reference points into this object, so a later SetCustomText on the same slot changes what
// the caller sees.
const std::string& COfficeOptions::GetCustomText(int slot) const {
  CheckSlot(slot, "COfficeOptions::GetCustomText");
  return CustomTexts[slot];
}

void COfficeOptions::SetCustomText(int slot, const std::string& text) {
  CheckSlot(slot, "COfficeOptions::SetCustomText");
  if (CustomTexts[slot] != text) Changed = true;
  CustomTexts[slot] = text;
}

std::unique_ptr<ClearBuffer> COfficeOptions::GetPassphrasePolicySnapshotData() const {
  if (!Configured) VAULDER_FATAL("COfficeOptions::GetPassphrasePolicySnapshotData");
  auto out = std::make_unique<ClearBuffer>();
  // Two 4-byte numbers and five flag bytes make 13, with the flags at offsets 8 to 12. Another
  // flag needs a larger size here. By default the history 0x7FFFFFFF gives FF FF FF 7F and the
  // length 8 gives 08 00 00 00.
  out->SetSize(13);
  uint8_t* data = out->GetData();
  vaulder::byte_order::store_le32(data, static_cast<uint32_t>(PasswordHistoryMonths));
  vaulder::byte_order::store_le32(data + 4, static_cast<uint32_t>(MinPasswordLength));
  const bool flags[] = {DisallowKnownValues, DisallowDictionaryWords, AllowPhrases, DoQualityChecks,
                        DoBidirectionalChecks};
  for (size_t i = 0; i < std::size(flags); ++i) data[8 + i] = flags[i] ? 1 : 0;
  return out;
}

uint32_t COfficeOptions::get_class_tag_callback() { return kClassTag; }

std::unique_ptr<vaulder_serialized_object> COfficeOptions::CreateDefaultOfficeOptionsCallback() {
  return build();
}

int32_t COfficeOptions::GetKeyExpiryMonthsCallback(vaulder_serialized_object& office_options) {
  // The pointer form of the cast yields null for another class instead of throwing, so a wrong
  // object ends in the fatal stop below.
  auto* options = dynamic_cast<COfficeOptions*>(&office_options);
  if (options == nullptr) VAULDER_FATAL("COfficeOptions::GetKeyExpiryMonthsCallback");
  return options->KeyExpiryMonths;
}
