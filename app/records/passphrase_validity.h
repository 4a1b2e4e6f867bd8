// The passphrase rules of the office policy: which rules a candidate fails, and the line the
// user sees for each. The dialogs that set a passphrase run them on every keystroke.
//
// The candidate is UTF-8: lengths count bytes, the letter and digit classes are ASCII (bytes
// from 0x80 count as "other"), and ignoring case lowers ASCII capitals only. Candidates and
// earlier passphrases stay masked; each comparison works on masked copies, unmasking one
// character at a time, and the copies are wiped when released.
#ifndef APP_RECORDS_PASSPHRASE_VALIDITY_H
#define APP_RECORDS_PASSPHRASE_VALIDITY_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"

class COfficeOptions;
class ObfuscatedString;
class SpellChecker;

// The failed-rule bits CheckPassphraseValidity answers (0: the candidate is valid).
enum PassphraseRule : int {
  kPreviousPassword = 0x1,
  kPreviousPasswordReversed = 0x2,
  kTooShort = 0x4,
  kDictionaryWord = 0x8,
  kDictionaryWordReversed = 0x10,
  kUserName = 0x20,
  kUserNameReversed = 0x40,
  kFullName = 0x80,
  kFullNameReversed = 0x100,
  kOfficeName = 0x200,
  kOfficeNameReversed = 0x400,
  kEmailAddress = 0x800,
  kEmailAddressReversed = 0x1000,
  kDescription = 0x2000,
  kDescriptionReversed = 0x4000,
  kPhoneNumber = 0x8000,
  kPhoneNumberReversed = 0x10000,
  kTooFewClasses = 0x20000,
  kPattern = 0x40000,
  kTooFewDistinct = 0x80000,
  kTooFewLetters = 0x100000,
};

// Runs every rule the policy switches on; no failed rule stops the others. `history` and
// `dates` are the earlier passphrases and their times (seconds since 1970) as the engine
// client delivers them, oldest first: both null, or both given with the same count (else a
// fatal stop). A month limit on the history counts from today in `clock`'s local date.
int CheckPassphraseValidity(const COfficeOptions& policy, const ObfuscatedString& candidate,
                            std::string user_name, std::string full_name, std::string office_name,
                            std::string email_address, std::string description,
                            std::string phone_number, SpellChecker& checker,
                            const std::vector<ObfuscatedString>* history,
                            const std::vector<int64_t>* dates,
                            platform::Clock& clock = platform::SystemClock());

// Appends one line per set bit, lowest bit first, to `out`, which must be empty (else a
// fatal stop).
void GetPassphraseValidityErrors(int bits, std::vector<std::string>& out,
                                 const COfficeOptions& policy, const std::string& user_name,
                                 const std::string& full_name, const std::string& office_name,
                                 const std::string& email_address, const std::string& description,
                                 const std::string& phone_number);

// The dictionary rule: true unless a word of three or more ASCII letters is a dictionary word.
// With phrases allowed, a candidate of three or more words passes as a phrase.
bool PassphraseHasNoDictionaryWord(SpellChecker& checker, const ObfuscatedString& candidate,
                                   bool phrases_allowed);

#endif  // APP_RECORDS_PASSPHRASE_VALIDITY_H
