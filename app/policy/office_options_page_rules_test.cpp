// The pages' checks and harvests without widgets: every bad value with the control and the
// balloon it gives, the harvests' change tracking, and a round trip of a harvested policy and
// options through their serialized records.
#include "app/policy/office_options_page_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/policy/options_page_rules.h"
#include "app/policy/policy_controls.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/serialization_wrappers.h"

namespace vaulder_app {
namespace {

// One row of the table in the next test. `check` builds and validates its own page record, so a
// row can't disturb another. `title` is compared just for rows that expect a problem, which is why
// the good rows leave it empty.
struct BadValue {
  const char* what;
  std::function<PageCheck()> check;
  int control;  // 0: none expected
  const char* title;
};

// Starts from page records that pass and spoils them row by row, so a reported problem can only
// come from the changed member. Rows on both sides of a limit pin it: 60 months pass and 61 fail,
// 1000 days pass and 1001 fail.
TEST(PageRulesTest, EveryBadValueNamesItsControlAndBalloon) {
  // The passing baseline. Recovery is on with 5 agents and a threshold of 3 but no agent named, so
  // the check has to accept an empty agent list.
  KeyPageValues key;
  key.expiry = true;
  key.expiry_months = "24";
  key.account_recovery = true;
  key.total_agents = "5";
  key.threshold_agents = "3";
  PasswordPageValues password;
  password.expiry = true;
  password.expiry_days = "90";
  password.min_length = "8";
  MiscPageValues misc;
  misc.repetitions = "3";
  misc.force_inactivity = true;
  misc.max_minutes = "60";
  // Copies the baseline as it stands here, so the records above must be filled first. The inner
  // lambda holds its own copy and is `mutable` because `change` writes to it; running the same
  // check twice would apply the change on top of itself.
  auto key_with = [key](auto change) {
    return [key, change]() mutable {
      change(key);
      return ValidateKeyPage(key);
    };
  };
  auto password_with = [password](auto change) {
    return [password, change]() mutable {
      change(password);
      return ValidatePasswordPage(password);
    };
  };
  auto misc_with = [misc](auto change) {
    return [misc, change]() mutable {
      change(misc);
      return ValidateMiscPage(misc);
    };
  };
  const BadValue cases[] = {
      {"good key page", key_with([](KeyPageValues&) {}), 0, ""},
      {"expiry 0", key_with([](KeyPageValues& v) { v.expiry_months = "0"; }),
       kPolicyKeyExpiryMonths, "Invalid Expiry Time"},
      {"expiry 61", key_with([](KeyPageValues& v) { v.expiry_months = "61"; }),
       kPolicyKeyExpiryMonths, "Invalid Expiry Time"},
      {"expiry empty", key_with([](KeyPageValues& v) { v.expiry_months = ""; }),
       kPolicyKeyExpiryMonths, "Invalid Expiry Time"},
      {"expiry 60", key_with([](KeyPageValues& v) { v.expiry_months = "60"; }), 0, ""},
      {"expiry off", key_with([](KeyPageValues& v) {
         // Turning the switch off must also turn off the check of the edit beside it: the same
         // empty text is refused in the "expiry empty" row, where expiry is on.
         v.expiry = false;
         v.expiry_months = "";
       }),
       0, ""},
      {"total 1", key_with([](KeyPageValues& v) { v.total_agents = "1"; }), kPolicyTotalAgents,
       "Invalid Number of Recovery Agents"},
      {"total 256", key_with([](KeyPageValues& v) { v.total_agents = "256"; }), kPolicyTotalAgents,
       "Invalid Number of Recovery Agents"},
      {"threshold above total", key_with([](KeyPageValues& v) { v.threshold_agents = "6"; }),
       kPolicyThresholdAgents, "Invalid Number of Recovery Agents"},
      {"threshold 1", key_with([](KeyPageValues& v) { v.threshold_agents = "1"; }),
       kPolicyThresholdAgents, "Invalid Number of Recovery Agents"},
      {"recovery off", key_with([](KeyPageValues& v) {
         // A total of 1 is refused while recovery is on, yet must pass here because the agent
         // numbers are not in use.
         v.account_recovery = false;
         v.total_agents = "1";
       }),
       0, ""},
      {"days 0", password_with([](PasswordPageValues& v) { v.expiry_days = "0"; }),
       kPolicyPasswordExpiryDays, "Invalid Password Expiry"},
      {"days 1001", password_with([](PasswordPageValues& v) { v.expiry_days = "1001"; }),
       kPolicyPasswordExpiryDays, "Invalid Password Expiry"},
      {"days 1000", password_with([](PasswordPageValues& v) { v.expiry_days = "1000"; }), 0, ""},
      {"length 0", password_with([](PasswordPageValues& v) { v.min_length = "0"; }),
       kPolicyMinPasswordLength, "Invalid Minimum Password Length"},
      {"length 21", password_with([](PasswordPageValues& v) { v.min_length = "21"; }),
       kPolicyMinPasswordLength, "Invalid Minimum Password Length"},
      {"length empty", password_with([](PasswordPageValues& v) { v.min_length = ""; }),
       kPolicyMinPasswordLength, "Invalid Minimum Password Length"},
      {"repetitions 0", misc_with([](MiscPageValues& v) { v.repetitions = "0"; }),
       kPolicySecureDeleteRepetitions, "Invalid Number of Repetitions"},
      {"repetitions 51", misc_with([](MiscPageValues& v) { v.repetitions = "51"; }),
       kPolicySecureDeleteRepetitions, "Invalid Number of Repetitions"},
      {"minutes 121", misc_with([](MiscPageValues& v) { v.max_minutes = "121"; }),
       kPolicyMaxInactivityMinutes, "Invalid Timeout"},
      {"minutes empty", misc_with([](MiscPageValues& v) { v.max_minutes = ""; }),
       kPolicyMaxInactivityMinutes, "Invalid Timeout"},
      {"minutes unforced", misc_with([](MiscPageValues& v) {
         // With no forced timeout the maximum is unused, so the empty text refused in the row
         // above is accepted.
         v.force_inactivity = false;
         v.max_minutes = "";
       }),
       0, ""},
      {"no level", [] { return ValidateSecurityLevel({-1}); }, kPolicyLevelAes128, ""},
      {"recent 0",
       [] {
         // The third member is the recent count as typed. Zero is refused here, while 1000 passes
         // in the next row.
         return ValidateDocumentsPage({2, 0, "0", 2, true, true, 1, 1, false});
       },
       kOptionsRecentCount, "Invalid Recent Document Count"},
      {"recent 1000",
       [] {
         return ValidateDocumentsPage({2, 0, "1000", 2, true, true, 1, 1, false});
       },
       0, ""},
      {"reply prefix empty",
       [] {
         // The reply prefix is switched on but empty. The forward prefix is empty as well, but
         // switched off, so the reply control is the one to be named.
         return ValidateMessagesPage({0, true, true, "", false, "", "70", true, 1, true});
       },
       kOptionsReplyPrefix, "Invalid Reply Prefix"},
      {"forward prefix of 11",
       [] {
         // Eleven characters are one too many; the next row shows that ten are accepted.
         return ValidateMessagesPage(
             {0, true, false, "", true, "12345678901", "70", true, 1, true});
       },
       kOptionsForwardPrefix, "Invalid Forward Prefix"},
      {"prefix of ten characters",
       [] {
         // Nine accented letters and a ">" make ten characters but 19 bytes in UTF-8, so this row
         // fails if the limit is ever counted in bytes. Its line length of 15 is also the smallest
         // accepted one, as 14 is refused below.
         return ValidateMessagesPage({0, true, true, "ééééééééé>", false, "", "15", true, 1, true});
       },
       0, ""},
      {"line length 14",
       [] {
         return ValidateMessagesPage({0, true, true, "> ", false, "", "14", true, 1, true});
       },
       kOptionsLineLength, "Invalid Line Length"},
      {"line length unused",
       [] {
         // Both prefixes are off, so the line length has no use and even 3 must pass.
         return ValidateMessagesPage({0, true, false, "", false, "", "3", true, 1, true});
       },
       0, ""},
      {"smtp without server",
       [] {
         // The server holds just blanks, which must count as no server at all; a plain test for an
         // empty string would let this through.
         return ValidateLocalPage({true, "  ", {}, ""});
       },
       kOptionsSmtpServer, "Invalid SMTP Server"},
      {"custom sound without file",
       [] {
         // Sound choice 2 means a file of the user's own, so it needs a path, and a single blank
         // doesn't count as one. Index 1 belongs to the message sound, hence the control expected
         // below.
         LocalPageValues values;
         values.sounds[1] = {2, " "};
         return ValidateLocalPage(values);
       },
       kOptionsMessageSoundPath, "Invalid Filename"},
  };
  for (const BadValue& c : cases) {
    SCOPED_TRACE(c.what);
    const PageCheck problem = c.check();
    if (c.control == 0) {
      EXPECT_FALSE(problem);
      continue;
    }
    // The members read below exist only if there is a problem. A failed assertion leaves the whole
    // test, so the rows after it are not run.
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->control, c.control);
    EXPECT_EQ(problem->title, c.title);
  }
}

// A policy maximum caps the minutes shown, and 0 means there is no maximum: a stored 45 is shown
// as 30 under a maximum of 30, and as 45 under 0. The balloon's text follows the same split,
// naming a range only when a maximum exists.
TEST(PageRulesTest, InactivityMinutesAgainstThePolicyMaximum) {
  COptions options;
  options.InactivityMinutes = 45;
  EXPECT_EQ(ShownInactivityMinutes(options, 30), 30);
  EXPECT_EQ(ShownInactivityMinutes(options, 0), 45);
  SecurityPageValues values;
  values.minutes = "31";
  values.max_minutes = 30;
  const PageCheck problem = ValidateSecurityPage(values);
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->text,
            "You must enter a valid count value for inactivity timeout minutes.\nPlease enter a "
            "value between 1 and 30.");
  // The same 31 minutes that were refused under a maximum of 30 pass once there is none.
  values.max_minutes = 0;
  EXPECT_FALSE(ValidateSecurityPage(values));
  // The lower limit holds without a maximum too, but the message then has no upper number to give.
  values.minutes = "0";
  EXPECT_EQ(ValidateSecurityPage(values)->text,
            "You must enter a valid count value for inactivity timeout minutes.\nPlease enter a "
            "value greater than 1.");
}

// Harvests into a default policy and looks at `Changed`. A page that is opened and confirmed
// without edits must leave it clear, so the "as stored" rows spell out the default policy's values
// and break when those defaults change.
TEST(PageRulesTest, HarvestsSetChangedOnlyOnRealDifferences) {
  const COfficeOptions stored;
  struct Case {
    const char* what;
    std::function<void(COfficeOptions&)> harvest;
    bool changed;
  };
  // Filled by position, in the order of `KeyPageValues`: expiry on at 24 months, password reset
  // off, no questions, recovery off with 2 of 2 agents. Adding or moving a member there shifts the
  // meaning of this list.
  KeyPageValues unchanged_key{true, "24", false, {}, false, false, "2", "2", {}, true};
  const Case cases[] = {
      {"key page as stored", [=](COfficeOptions& p) { HarvestKeyPage(unchanged_key, p); }, false},
      {"expiry turned off",
       [=](COfficeOptions& p) {
         KeyPageValues v = unchanged_key;
         v.expiry = false;
         HarvestKeyPage(v, p);
         // Expiry off is stored as -1 rather than 0, the same mark the password page uses for its
         // own expiry.
         EXPECT_EQ(p.KeyExpiryMonths, -1);
       },
       true},
      {"built-in questions through the setter",
       [=](COfficeOptions& p) {
         KeyPageValues v = unchanged_key;
         v.password_reset = true;
         // The built-in questions are handed over back to front with `reset_to_built_in` left
         // false. They must still be recognised as the built-in set, so the comparison can't
         // depend on the order of the rows.
         COfficeOptions::GetDefaultPasswordResetQuestions(v.questions);
         std::reverse(v.questions.begin(), v.questions.end());
         HarvestKeyPage(v, p);
         EXPECT_FALSE(p.UseCustomQuestions);
         EXPECT_EQ(p.PasswordResetMode, 1);
       },
       true},
      {"recovery off keeps 2 and 2",
       [=](COfficeOptions& p) {
         // A direct assignment doesn't touch `Changed`, so the flag tested afterwards reflects the
         // harvest alone.
         p.RecoveryThreshold = 2;
         HarvestKeyPage(unchanged_key, p);
         EXPECT_EQ(p.AccountRecoveryMode, 0);
         EXPECT_TRUE(p.DefaultRecoveryAgents.empty());
       },
       false},
      {"password page as stored",
       [](COfficeOptions& p) {
         HarvestPasswordPage({false, "", true, COfficeOptions::kUnlimitedHistory, "8", true, true,
                              true, true, true, true},
                             p);
       },
       false},
      {"history disabled",
       [](COfficeOptions& p) {
         // Reuse is off, so the 12 still selected in the list must be ignored and -1 stored.
         HarvestPasswordPage({false, "", false, 12, "8", true, true, true, true, true, true}, p);
         EXPECT_EQ(p.PasswordHistoryMonths, -1);
       },
       true},
      {"misc page as stored", [](COfficeOptions& p) { HarvestMiscPage(MiscPageValuesOf(p), p); },
       false},
      {"level chosen", [](COfficeOptions& p) { HarvestSecurityLevel({0}, p); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each row, because `Changed` stays set once a harvest has set it.
    COfficeOptions policy = stored;
    c.harvest(policy);
    EXPECT_EQ(policy.Changed, c.changed);
  }
}

// The same change tracking for the user's own options. Several rows also check that a value whose
// switch is off stays out of the record.
TEST(PageRulesTest, OptionHarvestsSetChangedOnlyOnRealDifferences) {
  struct Case {
    const char* what;
    std::function<void(COptions&)> harvest;
    bool changed;
  };
  const Case cases[] = {
      {"documents as stored",
       [](COptions& o) {
         HarvestDocumentsPage({2, 0, "10", 2, true, true, 1, 1, false}, o);
       },
       false},
      {"recent 1000",
       [](COptions& o) {
         HarvestDocumentsPage({2, 0, "1000", 2, true, true, 1, 1, false}, o);
         EXPECT_EQ(o.RecentDocumentCount, 1000);
       },
       true},
      {"forward prefix unused is not written",
       [](COptions& o) {
         // The forward prefix is off, so the "#" left in its edit must not replace the stored
         // prefix.
         HarvestMessagesPage({0, true, true, "> ", false, "#", "70", true, 1, true}, o);
         EXPECT_EQ(o.ForwardPrefix, "> ");
       },
       false},
      {"default sound keeps flag and empties the path",
       [](COptions& o) {
         LocalPageValues v{false, "", {}, COptions::kDefaultCompareCommand};
         HarvestLocalPage(v, o);
       },
       false},
      {"custom sound trimmed",
       [](COptions& o) {
         LocalPageValues v{false, "", {}, COptions::kDefaultCompareCommand};
         // Index 2 is the chat sound. The blanks around the path are dropped before it is stored.
         v.sounds[2] = {2, "  /tmp/chat.wav "};
         HarvestLocalPage(v, o);
         EXPECT_EQ(o.ChatSoundPath, "/tmp/chat.wav");
       },
       true},
      {"no sound keeps the path",
       [](COptions& o) {
         o.DocumentSoundPath = "/tmp/doc.wav";
         LocalPageValues v{false, "", {}, COptions::kDefaultCompareCommand};
         // Choice 0 clears the flag but must leave the stored path alone, whatever its edit holds,
         // so the earlier file is still there when the sound is turned on again.
         v.sounds[0] = {0, "/tmp/other.wav"};
         v.sounds[1] = {1, ""};
         HarvestLocalPage(v, o);
         EXPECT_FALSE(o.DocumentUseSound);
         EXPECT_EQ(o.DocumentSoundPath, "/tmp/doc.wav");
       },
       true},
      {"other as stored",
       [](COptions& o) {
         HarvestOtherPage({true, 256, {}, true, 1, StreamingValuesOf(o)}, o);
       },
       false},
      {"delta candidate of 7 per cent stored as 0.07",
       [](COptions& o) {
         // The page shows whole per cents while the record keeps a fraction, and 0.07 has no exact
         // binary form. Going to 7 and back must not count as a change, or merely confirming the
         // page would set `Changed`.
         o.DeltaCandidate = 0.07;
         StreamingValues s = StreamingValuesOf(o);
         EXPECT_EQ(s.delta_candidate_percent, 7);
         HarvestOtherPage({true, 256, {}, true, 1, s}, o);
       },
       false},
      {"auto download limit in KB",
       [](COptions& o) {
         // The page works in KB and the record in bytes: 1024 typed becomes 1048576 stored.
         HarvestOtherPage({true, 1024, {}, true, 1, StreamingValuesOf(o)}, o);
         EXPECT_EQ(o.AutoDownloadLimit, 1024 * 1024);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    COptions options;
    // Clears whatever the constructor left in the flag, so that the harvest alone decides the
    // result.
    options.Changed = false;
    c.harvest(options);
    EXPECT_EQ(options.Changed, c.changed);
  }
  // Hidden filters are compared as sets: another order is no difference, while a missing or
  // replaced id is one.
  EXPECT_FALSE(HiddenFiltersDiffer({102, 204}, {204, 102}));
  EXPECT_TRUE(HiddenFiltersDiffer({102}, {}));
  EXPECT_TRUE(HiddenFiltersDiffer({102}, {103}));
  // What follows the last dot is taken and put in lower case. Text without a dot is taken whole,
  // and a dot at the end leaves nothing to add.
  EXPECT_EQ(ExtensionToAdd("Report.Final.PDF"), "pdf");
  EXPECT_EQ(ExtensionToAdd("Vsd"), "vsd");
  EXPECT_EQ(ExtensionToAdd("name."), "");
}

// Writes a record to bytes and builds a new one from them, so the tests below compare what was
// really stored and not the object in memory. Callers check the pointer before using it.
template <class Record>
std::unique_ptr<Record> RoundTrip(Record& record) {
  ClearBuffer bytes;
  vaulder::serialize_object_to_array(record, bytes);
  std::unique_ptr<Record> out;
  vaulder::serialize_object_from_array(bytes, out);
  return out;
}

// Fills a policy and an options record through the page harvests, then checks the copies that come
// back from their serialized form. This catches a member that a harvest sets but the record fails
// to write or read.
TEST(PageRulesTest, WhatThePagesWriteIsWhatTheRecordsReadBack) {
  COfficeOptions policy;
  HarvestSecurityLevel({2}, policy);
  // Questions and agents are passed out of order on purpose: the copy read back must list "Apple?"
  // before "Zebra?" and "Bob" before "carol".
  HarvestKeyPage(
      {true, "12", true, {"Zebra?", "Apple?"}, false, true, "4", "3", {"carol", "Bob"}, true},
      policy);
  // Expiry comes with a reuse history, and phrases stay off because dictionary words are allowed.
  // The password page stops with a fatal error on a policy that breaks either pairing.
  HarvestPasswordPage({true, "90", true, 18, "12", true, false, false, true, false, true}, policy);
  // Starts from the policy's own values, so the four members set below are the only ones that
  // differ.
  MiscPageValues misc = MiscPageValuesOf(policy);
  misc.method = 0;
  misc.repetitions = "7";
  misc.max_minutes = "30";
  misc.enable_chat = false;
  HarvestMiscPage(misc, policy);
  policy.SetCustomText(19, "Welcome!");
  const std::unique_ptr<COfficeOptions> read = RoundTrip(policy);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->SecurityLevel, 2);
  EXPECT_EQ(read->KeyExpiryMonths, 12);
  EXPECT_EQ(read->PasswordResetQuestions, (std::vector<std::string>{"Apple?", "Zebra?"}));
  EXPECT_TRUE(read->UseCustomQuestions);
  EXPECT_EQ(read->RecoveryAgentCount, 4);
  EXPECT_EQ(read->RecoveryThreshold, 3);
  EXPECT_EQ(read->DefaultRecoveryAgents, (std::vector<std::string>{"Bob", "carol"}));
  EXPECT_EQ(read->PasswordExpiryDays, 90);
  EXPECT_EQ(read->PasswordHistoryMonths, 18);
  EXPECT_EQ(read->MinPasswordLength, 12);
  EXPECT_FALSE(read->AllowPhrases);
  EXPECT_EQ(read->SecureDeleteMethod, 0);
  EXPECT_EQ(read->SecureDeleteRepetitions, 7);
  EXPECT_EQ(read->MaxInactivityMinutes, 30);
  EXPECT_FALSE(read->EnableChat);
  EXPECT_EQ(read->CustomTexts[19], "Welcome!");
  EXPECT_TRUE(read->BrokenRules().empty()) << "the editor never writes a broken policy";

  COptions options;
  HarvestDocumentsPage({1, 3, "25", 0, false, false, 2, 0, true}, options);
  // This time the forward prefix is switched on, so ">>" must reach the record.
  HarvestMessagesPage({2, false, true, "| ", true, ">>", "40", false, 0, false}, options);
  HarvestChatPage({2, false}, options);
  SecurityPageValues security;
  // The minutes are expected to be stored even though the timeout is off, so the number isn't lost
  // while it is unused.
  security.timeout = false;
  security.minutes = "20";
  // Alternating values, so that a warning stored in its neighbour's place would show up in the
  // checks on the edit and email warnings.
  security.show_warnings = {false, true, false, true, false, true, false, true};
  HarvestSecurityPage(security, options);
  HarvestExtensionsPage({false, {"pdf", "txt"}}, options);
  StreamingValues streaming = StreamingValuesOf(options);
  streaming.delta_candidate_percent = 35;
  streaming.recon_memory_mb = 512;
  // The limit of 64 is in KB and is read back as 65536 bytes.
  HarvestOtherPage({false, 64, {102, 204}, false, 2, streaming}, options);
  const std::unique_ptr<COptions> back = RoundTrip(options);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->DocumentDoubleClickAction, 1);
  EXPECT_EQ(back->RecentDocumentCount, 25);
  EXPECT_EQ(back->ReplyPrefix, "| ");
  EXPECT_EQ(back->ForwardPrefix, ">>");
  EXPECT_EQ(back->LineLength, 40);
  EXPECT_EQ(back->NewChatBalloons, 2);
  EXPECT_FALSE(back->InactivityTimeoutEnabled);
  EXPECT_EQ(back->InactivityMinutes, 20);
  EXPECT_FALSE(back->ShowEditWarning);
  EXPECT_TRUE(back->ShowEmailWarning);
  EXPECT_EQ(back->TrustedExtensions, (std::vector<std::string>{"pdf", "txt"}));
  EXPECT_EQ(back->HiddenFilters, (std::vector<uint32_t>{102, 204}));
  EXPECT_EQ(back->AutoDownloadLimit, 64 * 1024);
  EXPECT_DOUBLE_EQ(back->DeltaCandidate, 0.35);
  EXPECT_EQ(back->ReconMemoryMB, 512);
}

}  // namespace
}  // namespace vaulder_app
