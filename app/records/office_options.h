// COfficeOptions: the office's security policy, one record per office, written by a security
// officer and copied into every client at login.
//
// Serialized form (class tag 0x10014, versions 1..4), members in this order; a member marked
// "> v" is read only from records of a version above v and keeps its default otherwise:
//    1 Configured                                               bool
//    2 SecurityLevel, KeyExpiryMonths, PasswordResetMode         varint32 each
//    3 UseCustomQuestions bool, PasswordResetQuestions           string list
//    4 AccountRecoveryMode, RecoveryThreshold, RecoveryAgentCount varint32 each,
//      DefaultRecoveryAgents                                     string list
//    5 SecureDeleteMethod, SecureDeleteRepetitions               varint32 each
//    6 ForceEFS, AllowExport, AllowEmail, AllowArchive, AllowPrint,
//      AllowEmailNotification, AllowExportToOffice               bool each
//    7 DisplayLoginWarning (> 1)                                  bool
//    8 AllowRememberPassword, AllowWarningSuppression, AllowSecureDeleteSkip  bool each
//    9 MaxInactivityMinutes                                      varint32
//   10 AutoEmailNotificationDefault (> 2)                         bool
//   11 EnableMessages, EnableChat (> 3)                           bool each
//   12 CustomTexts slots 0..16, then 18 and 19                    string each
//   13 CustomTexts slot 17 (> 1)                                  string
//   14 PasswordExpiryDays, PasswordHistoryMonths, MinPasswordLength  varint32 each
//   15 DisallowKnownValues, DisallowDictionaryWords, AllowPhrases, DoQualityChecks,
//      DoBidirectionalChecks, ForcePasswordUpgrade               bool each
// Signed members travel as their unsigned bit pattern (-1 is FF FF FF FF 0F). Changed is
// never serialized.
//
// A policy arrives from another member of the office: it is kept exactly as read, and one that
// breaks the rules its readers rely on (see BrokenRules) is logged when read. The summary and
// the editor refuse such a policy with a message, and each reader that applies a member checks
// it where it uses it, instead of stopping every client that meets it.
#ifndef APP_RECORDS_OFFICE_OPTIONS_H
#define APP_RECORDS_OFFICE_OPTIONS_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/serialization/serialized_class.h"

class ClearBuffer;

class COfficeOptions : public vaulder::serialized_class<COfficeOptions, 0x10014, 1, 4> {
 public:
  static constexpr int kTextSlots = 20;
  static constexpr int kWarningKinds = 18;  // slots 0..17
  static constexpr int kWelcomeDocumentSlot = 18;
  static constexpr int kWelcomeMessageSlot = 19;
  static constexpr int32_t kUnlimitedHistory = 0x7FFFFFFF;

  COfficeOptions() = default;
  COfficeOptions(const COfficeOptions&) = default;
  COfficeOptions& operator=(const COfficeOptions&) = default;
  ~COfficeOptions() override = default;

  void bufferize(vaulder_serializer& serializer) override;

  // The names of the members that break a rule the policy's readers rely on: a mode outside
  // 0..2, a secure delete method outside 0..1, an agent count outside 2..255, a threshold
  // above the count, a history value outside the offered ones, expiring passwords without the
  // reuse check, phrases allowed without the dictionary rule. Empty for a sound policy.
  std::vector<std::string> BrokenRules() const;
  // Of those, the ones the summary shows: the two modes and the secure delete method.
  std::vector<std::string> BrokenSummaryRules() const;

  static std::string GetSecurityLevelName(int32_t level);
  static std::string GetCurveName(int32_t level);
  // Cipher, curve and MAC of a level; all three empty for an unknown level.
  static void GetSecurityLevelParts(int32_t level, std::string& cipher, std::string& curve,
                                    std::string& mac);

  // The 16 built-in questions, sorted byte-wise.
  static void GetDefaultPasswordResetQuestions(std::vector<std::string>& out);
  // The questions in force (the office's own or the built-in ones), sorted byte-wise.
  void GetPasswordResetQuestions(std::vector<std::string>& out) const;
  // Takes `questions` as the office's own unless they equal the questions in force.
  void SetPasswordResetQuestions(const std::vector<std::string>& questions);
  // Stores the names sorted ignoring case; Changed when they differ place by place from the
  // stored ones.
  void SetDefaultRecoveryAgents(const std::vector<std::string>& names);

  // The stored text of a slot (empty: the built-in text). A slot outside 0..19 is a fatal
  // stop.
  const std::string& GetCustomText(int slot) const;
  void SetCustomText(int slot, const std::string& text);

  // 13 bytes: PasswordHistoryMonths and MinPasswordLength (u32 LE each), then one byte each
  // for DisallowKnownValues, DisallowDictionaryWords, AllowPhrases, DoQualityChecks and
  // DoBidirectionalChecks. An unconfigured policy is a fatal stop.
  std::unique_ptr<ClearBuffer> GetPassphrasePolicySnapshotData() const;

  // The policy summary: label and value lines, values in one column (office_options_summary.cpp).
  // With `signed_policy` it starts with who last signed the policy and when; `password_only`
  // keeps the password rules alone. A mode outside 0..2 or a secure delete method outside 0..1
  // is a fatal stop.
  std::string ToString(bool signed_policy, const std::string& signer_name,
                       const std::string& signer_full_name, const std::string& time_text,
                       bool password_only) const;

  // The engine client's callbacks 7, 12 and 14: class tag, a new default policy, and the key
  // expiry of a policy object.
  static uint32_t get_class_tag_callback();
  static std::unique_ptr<vaulder_serialized_object> CreateDefaultOfficeOptionsCallback();
  static int32_t GetKeyExpiryMonthsCallback(vaulder_serialized_object& office_options);

  bool Changed = false;
  bool Configured = false;
  int32_t SecurityLevel = -1;
  int32_t KeyExpiryMonths = 24;
  int32_t PasswordResetMode = 0;
  std::vector<std::string> PasswordResetQuestions;
  bool UseCustomQuestions = false;
  int32_t AccountRecoveryMode = 0;
  int32_t RecoveryThreshold = 2;
  int32_t RecoveryAgentCount = 2;
  std::vector<std::string> DefaultRecoveryAgents;
  int32_t SecureDeleteMethod = 1;
  int32_t SecureDeleteRepetitions = 1;
  bool ForceEFS = false;
  bool AllowExport = true;
  bool AllowEmail = true;
  bool AllowArchive = true;
  bool AllowPrint = true;
  bool AllowEmailNotification = true;
  bool AllowExportToOffice = true;
  bool AllowRememberPassword = true;
  bool DisplayLoginWarning = false;
  bool AllowWarningSuppression = true;
  bool AllowSecureDeleteSkip = true;
  int32_t MaxInactivityMinutes = 60;
  bool AutoEmailNotificationDefault = false;
  bool EnableMessages = true;
  bool EnableChat = true;
  std::array<std::string, kTextSlots> CustomTexts;
  int32_t PasswordExpiryDays = -1;
  int32_t PasswordHistoryMonths = kUnlimitedHistory;
  int32_t MinPasswordLength = 8;
  bool DisallowKnownValues = true;
  bool DisallowDictionaryWords = true;
  bool AllowPhrases = true;
  bool DoQualityChecks = true;
  bool DoBidirectionalChecks = true;
  bool ForcePasswordUpgrade = true;
};

#endif  // APP_RECORDS_OFFICE_OPTIONS_H
