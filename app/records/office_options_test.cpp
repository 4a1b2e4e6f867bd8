// The office policy and the user's options against bytes composed from their layouts, their
// change tracking, the repair of a received policy that breaks the readers' rules, and the
// machine-local part of the options.
#include "app/records/office_options.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/records/options.h"
#include "engine/client/streaming_settings.h"
#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/secure/clear_buffer.h"
#include "platform/profile_settings.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;
using strings = std::vector<std::string>;

// Composes the expected bytes of the two records by hand and compares them with what the records
// write and read, so a change of layout shows up even when writing and reading still agree with
// each other. A string list is its count followed by each text, and the policy and options
// envelopes are put together from such pieces. Further tests call the records' own methods:
// setters and their Changed flag, the password rule snapshot, level names, trusted extensions and
// streaming sizes. The last groups install a settings store for the machine-local options and feed
// in policies that break the readers' rules.
bytes string_list(const strings& list) {
  bytes out = varint(list.size());
  for (const std::string& s : list) out = concat({out, text(s)});
  return out;
}

// The members of a policy as the layout lists them, with the table's defaults.
struct policy_fields {
  bool configured = false;
  int32_t level = -1, key_expiry = 24, reset_mode = 0;
  bool custom_questions = false;
  strings questions;
  int32_t recovery_mode = 0, threshold = 2, agent_count = 2;
  strings agents;
  int32_t delete_method = 1, delete_repetitions = 1;
  bool force_efs = false;
  bool login_warning = false;
  int32_t max_inactivity = 60;
  bool auto_email = false, messages = true, chat = true;
  // One entry for each of the twenty text slots, all empty. The index is the slot number, not the
  // place in the record: slot 17 is written apart from the others.
  strings texts = strings(20);
  // The default history, 0x7FFFFFFF, is the largest int32 and stands for unlimited; -1 is the
  // value for no expiry and for no history check.
  int32_t expiry_days = -1, history = 0x7FFFFFFF, min_length = 8;
  bool known = true, dictionary = true, phrases = true, quality = true, bidirectional = true,
       upgrade = true;
};

// An envelope of a policy of `version`: the members a version reads, in the layout's order.
bytes policy_envelope(const policy_fields& f, uint32_t version) {
  // These members come first in each version. The six ones at the end are flags that no test here
  // varies, so the struct has no members for them.
  bytes m = concat({boolean(f.configured),
                    int32(f.level),
                    int32(f.key_expiry),
                    int32(f.reset_mode),
                    boolean(f.custom_questions),
                    string_list(f.questions),
                    int32(f.recovery_mode),
                    int32(f.threshold),
                    int32(f.agent_count),
                    string_list(f.agents),
                    int32(f.delete_method),
                    int32(f.delete_repetitions),
                    boolean(f.force_efs),
                    {1, 1, 1, 1, 1, 1}});
  // Members added by later versions sit between older ones, not at the end. A gate that is off
  // shortens the record, and what follows moves up.
  if (version > 1) m = concat({m, boolean(f.login_warning)});
  m = concat({m, {1, 1, 1}, int32(f.max_inactivity)});
  if (version > 2) m = concat({m, boolean(f.auto_email)});
  if (version > 3) m = concat({m, boolean(f.messages), boolean(f.chat)});
  for (int slot = 0; slot < 20; ++slot) {
    // Slot 17 is skipped because version 1 has no such text. From version 2 on it follows slot 19,
    // so the order in the record is 0 to 16, 18, 19, 17.
    if (slot != 17) m = concat({m, text(f.texts[slot])});
  }
  if (version > 1) m = concat({m, text(f.texts[17])});
  m = concat({m, int32(f.expiry_days), int32(f.history), int32(f.min_length), boolean(f.known),
              boolean(f.dictionary), boolean(f.phrases), boolean(f.quality),
              boolean(f.bidirectional), boolean(f.upgrade)});
  // The class tag and the version go in front of the members, both as varints.
  return envelope(concat({varint(0x10014), varint(version), m}));
}

TEST(OfficeOptionsTest, DefaultPolicyIsVersionFourWithTheTableDefaults) {
  COfficeOptions policy;
  // An empty initializer takes the struct's own defaults, so this also checks that they agree with
  // those of a new record.
  const bytes golden = policy_envelope({}, 4);
  // The head of the members as the layout spells them out: not configured, level -1 as five
  // bytes, 24 months, reset off.
  const bytes head = {0x94, 0x80, 0x04, 0x04, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x18, 0x00};
  // The first five bytes belong to the envelope, so the comparison starts behind them.
  ASSERT_EQ(bytes(golden.begin() + 5, golden.begin() + 5 + head.size()), head);
  EXPECT_EQ(write_object(policy), golden);
  const auto read = read_object<COfficeOptions>(golden);
  EXPECT_EQ(read->get_version(), 4u);
  EXPECT_EQ(write_object(*read), golden);
}

TEST(OfficeOptionsTest, VersionOneRecordKeepsGatedDefaultsAndIsWrittenAsVersionFour) {
  // Members that differ from their defaults on both sides of the gaps. If a gated member were read
  // from a version 1 record, the later ones would be shifted and come out wrong.
  policy_fields f;
  f.configured = true;
  f.level = 2;
  f.max_inactivity = 30;
  f.texts[5] = "delete text";
  f.texts[18] = "welcome document";
  f.texts[19] = "welcome message";
  f.history = 12;
  f.min_length = 10;
  // What a version-4 writer would put where a version-1 record has nothing: values that
  // differ from the defaults, which the version-1 bytes must not reach.
  policy_fields newer = f;
  newer.login_warning = true;
  newer.auto_email = true;
  newer.messages = false;
  newer.chat = false;
  newer.texts[17] = "login";

  const auto read = read_object<COfficeOptions>(policy_envelope(f, 1));
  // The record remembers the version it was read with, yet writing below produces version 4.
  EXPECT_EQ(read->get_version(), 1u);
  EXPECT_TRUE(read->Configured);
  EXPECT_EQ(read->SecurityLevel, 2);
  EXPECT_EQ(read->MaxInactivityMinutes, 30);
  EXPECT_FALSE(read->DisplayLoginWarning);
  EXPECT_FALSE(read->AutoEmailNotificationDefault);
  EXPECT_TRUE(read->EnableMessages);
  EXPECT_TRUE(read->EnableChat);
  // The login text has its default, while slots 18 and 19, which come before it in the newer
  // layout, keep the texts from the record.
  EXPECT_EQ(read->CustomTexts[17], "");
  EXPECT_EQ(read->CustomTexts[5], "delete text");
  EXPECT_EQ(read->CustomTexts[18], "welcome document");
  EXPECT_EQ(read->CustomTexts[19], "welcome message");
  EXPECT_EQ(read->PasswordHistoryMonths, 12);
  EXPECT_EQ(read->MinPasswordLength, 10);
  // The same fields under version 4: what the old record lacked is written with its default, and
  // the rest carries over unchanged.
  EXPECT_EQ(write_object(*read), policy_envelope(f, 4));

  // Each gated member appears from its version on.
  const struct {
    uint32_t version;
    // The values expected after reading. login_warning and auto_email turn true once they are
    // read, and messages turns false, because newer holds the opposite of each default.
    bool login_warning, auto_email, messages;
  } rows[] = {{2, true, false, true}, {3, true, true, true}, {4, true, true, false}};
  // Version 2 brings the login warning and its text, version 3 the automatic email default,
  // version 4 messages and chat. For example, version 3 still has messages on, since the false in
  // newer is not part of that record.
  for (const auto& row : rows) {
    const auto newer_read = read_object<COfficeOptions>(policy_envelope(newer, row.version));
    EXPECT_EQ(newer_read->DisplayLoginWarning, row.login_warning) << row.version;
    EXPECT_EQ(newer_read->CustomTexts[17], "login") << row.version;
    EXPECT_EQ(newer_read->AutoEmailNotificationDefault, row.auto_email) << row.version;
    EXPECT_EQ(newer_read->EnableMessages, row.messages) << row.version;
    // Messages and chat came in with the same version, so one expected value serves both.
    EXPECT_EQ(newer_read->EnableChat, row.messages) << row.version;
  }
}

TEST(OfficeOptionsTest, VersionsOutsideOneToFourAreRefused) {
  // The values just below and just above the range. An unknown version cannot be read leniently,
  // as the places of the members depend on it.
  for (uint32_t version : {0u, 5u}) {
    serialization_test::log_capture log;
    EXPECT_THROW(read_object<COfficeOptions>(policy_envelope({}, version)),
                 vaulder_serialization_exception)
        << version;
  }
}

TEST(OfficeOptionsTest, SnapshotOfTheDefaultRules) {
  COfficeOptions policy;
  // Needed before the snapshot is asked for: an unconfigured policy stops the program, as the
  // death test below shows.
  policy.Configured = true;
  policy.PasswordExpiryDays = 90;  // not part of the snapshot
  policy.ForcePasswordUpgrade = false;
  const std::unique_ptr<ClearBuffer> snapshot = policy.GetPassphrasePolicySnapshotData();
  EXPECT_EQ(bytes_of(*snapshot),
            (bytes{0xFF, 0xFF, 0xFF, 0x7F, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01}));
  policy.PasswordHistoryMonths = 18;
  // Two different bytes show the byte order: 0x0102 comes out as 02 01 00 00. AllowPhrases is the
  // third flag, which turns to 0.
  policy.MinPasswordLength = 0x0102;
  policy.AllowPhrases = false;
  EXPECT_EQ(bytes_of(*policy.GetPassphrasePolicySnapshotData()),
            (bytes{18, 0, 0, 0, 0x02, 0x01, 0, 0, 1, 1, 0, 1, 1}));
}

TEST(OfficeOptionsDeathTest, SnapshotOfAnUnconfiguredPolicyStops) {
  // The death test matches its pattern against the standard error of the child process, so the log
  // has to go there for the message to be seen.
  SetLogSink(&log_to_stderr);
  COfficeOptions policy;
  EXPECT_DEATH(policy.GetPassphrasePolicySnapshotData(),
               "COfficeOptions::GetPassphrasePolicySnapshotData");
  // The sink is global, so it is reset for the tests that run after this one.
  SetLogSink(nullptr);
}

TEST(OfficeOptionsTest, SecurityLevelTexts) {
  const struct {
    int32_t level;
    const char *name, *cipher, *curve, *mac;
  } rows[] = {{0, "AES-128, ECC-NISTK283, HMAC-SHA256", "AES-128", "ECC-NISTK283", "HMAC-SHA256"},
              {1, "AES-192, ECC-NISTK409, HMAC-SHA384", "AES-192", "ECC-NISTK409", "HMAC-SHA384"},
              {2, "AES-256, ECC-NISTK571, HMAC-SHA512", "AES-256", "ECC-NISTK571", "HMAC-SHA512"},
              {-1, "", "", "", ""},
              {3, "", "", "", ""}};
  for (const auto& row : rows) {
    // Filled beforehand, so the rows for -1 and 3 show that a level outside 0 to 2 clears the
    // strings and does not just leave them alone.
    std::string cipher = "x", curve = "x", mac = "x";
    COfficeOptions::GetSecurityLevelParts(row.level, cipher, curve, mac);
    EXPECT_EQ(COfficeOptions::GetSecurityLevelName(row.level), row.name);
    EXPECT_EQ(COfficeOptions::GetCurveName(row.level), row.curve);
    EXPECT_EQ(cipher, row.cipher);
    EXPECT_EQ(curve, row.curve);
    EXPECT_EQ(mac, row.mac);
  }
}

TEST(OfficeOptionsTest, BuiltInQuestionsAreTheSixteenSortedByBytes) {
  // The leftover entry must be gone afterwards: the call replaces the list and does not append to
  // it.
  strings questions = {"left over"};
  COfficeOptions::GetDefaultPasswordResetQuestions(questions);
  ASSERT_EQ(questions.size(), 16u);
  EXPECT_EQ(questions.front(), "What are the first few words from the chorus of my favorite song?");
  EXPECT_EQ(questions.back(), "Who is my favorite author?");
  // std::string compares by byte, so this is the order meant, with upper case before lower case.
  EXPECT_TRUE(std::is_sorted(questions.begin(), questions.end()));
}

// Each row changes a fresh policy and a fresh options record through one operation.
struct tracking_row {
  const char* name;
  std::function<void(COfficeOptions&, COptions&)> change;
  // What Changed has to be on the record the row touches. The other record stays fresh, so for a
  // false row both must be unchanged.
  bool changed;
};

TEST(RecordChangeTrackingTest, OnlyRealDifferencesSetChanged) {
  // The lambdas below capture these two lists by reference, so the lists have to live until the
  // last row has run.
  strings built_in;
  COfficeOptions::GetDefaultPasswordResetQuestions(built_in);
  strings reversed_built_in(built_in.rbegin(), built_in.rend());
  const std::vector<tracking_row> rows = {
      {"custom text, same", [](COfficeOptions& p, COptions&) { p.SetCustomText(3, ""); }, false},
      {"custom text, new", [](COfficeOptions& p, COptions&) { p.SetCustomText(3, "x"); }, true},
      {"custom text 19, new", [](COfficeOptions& p, COptions&) { p.SetCustomText(19, "hi"); },
       true},
      {"built-in questions in another order",
       [&](COfficeOptions& p, COptions&) { p.SetPasswordResetQuestions(reversed_built_in); },
       false},
      {"fifteen of the built-in questions",
       [&](COfficeOptions& p, COptions&) {
         // Leaves out the first question, so the list is a part of the built-in one and still
         // counts as a difference.
         p.SetPasswordResetQuestions(strings(built_in.begin() + 1, built_in.end()));
       },
       true},
      {"recovery agents, none",
       [](COfficeOptions& p, COptions&) { p.SetDefaultRecoveryAgents({}); }, false},
      {"recovery agents, two",
       [](COfficeOptions& p, COptions&) {
         p.SetDefaultRecoveryAgents({"bob", "Alice"});
       },
       true},
      {"document sound, same", [](COfficeOptions&, COptions& o) { o.SetDocumentSoundPath(""); },
       false},
      {"document sound, new", [](COfficeOptions&, COptions& o) { o.SetDocumentSoundPath("a.wav"); },
       true},
      {"message sound, same", [](COfficeOptions&, COptions& o) { o.SetMessageSoundPath(""); },
       false},
      {"message sound, new", [](COfficeOptions&, COptions& o) { o.SetMessageSoundPath("m.wav"); },
       true},
      {"chat sound, same", [](COfficeOptions&, COptions& o) { o.SetChatSoundPath(""); }, false},
      {"chat sound, new", [](COfficeOptions&, COptions& o) { o.SetChatSoundPath("c.wav"); }, true},
      {"reply prefix, same", [](COfficeOptions&, COptions& o) { o.SetReplyPrefix("> "); }, false},
      {"reply prefix, new", [](COfficeOptions&, COptions& o) { o.SetReplyPrefix(">"); }, true},
      {"forward prefix, same", [](COfficeOptions&, COptions& o) { o.SetForwardPrefix("> "); },
       false},
      {"forward prefix, new", [](COfficeOptions&, COptions& o) { o.SetForwardPrefix("| "); }, true},
      {"hidden filters, same", [](COfficeOptions&, COptions& o) { o.SetHiddenFilters({}); }, false},
      {"hidden filters, new",
       [](COfficeOptions&, COptions& o) {
         o.SetHiddenFilters({4, 2});
       },
       true},
      {"trusted extensions, same",
       [](COfficeOptions&, COptions& o) { o.SetTrustedExtensions(COptions().TrustedExtensions); },
       false},
      {"trusted extensions, one less",
       [](COfficeOptions&, COptions& o) {
         // Starts from the default list and drops its last entry, so the row keeps working when
         // the defaults change.
         strings fewer = COptions().TrustedExtensions;
         fewer.pop_back();
         o.SetTrustedExtensions(fewer);
       },
       true},
      {"add TXT", [](COfficeOptions&, COptions& o) { o.AddTrustedExtension("TXT"); }, false},
      {"add Vsd", [](COfficeOptions&, COptions& o) { o.AddTrustedExtension("Vsd"); }, true},
  };
  for (const tracking_row& row : rows) {
    COfficeOptions policy;
    COptions options;
    row.change(policy, options);
    // Either flag counts, so one expected value serves rows for the policy and rows for the
    // options.
    EXPECT_EQ(policy.Changed || options.Changed, row.changed) << row.name;
  }
}

TEST(RecordChangeTrackingTest, SettersStoreWhatTheyWereGiven) {
  COfficeOptions policy;
  // Given out of order and read back sorted. A list that differs from the built-in one also turns
  // UseCustomQuestions on.
  policy.SetPasswordResetQuestions({"Q2", "Q1"});
  EXPECT_TRUE(policy.UseCustomQuestions);
  strings questions;
  policy.GetPasswordResetQuestions(questions);
  EXPECT_EQ(questions, (strings{"Q1", "Q2"}));

  // Agents are kept sorted ignoring case; the same names in another order still count as a
  // change, since they are compared place by place.
  policy.SetDefaultRecoveryAgents({"carol", "Bob", "alice"});
  EXPECT_EQ(policy.DefaultRecoveryAgents, (strings{"alice", "Bob", "carol"}));
  // Changed stays set until someone clears it, so it is cleared by hand before each step that is
  // to be judged alone.
  policy.Changed = false;
  policy.SetDefaultRecoveryAgents({"alice", "Bob", "carol"});
  EXPECT_FALSE(policy.Changed);
  policy.SetDefaultRecoveryAgents({"Bob", "alice", "carol"});
  EXPECT_TRUE(policy.Changed);

  // An empty text restores the built-in one.
  policy.SetCustomText(17, "Authorised use only");
  // Cleared again, so that the flag below comes from removing the text and not from setting it.
  policy.Changed = false;
  policy.SetCustomText(17, "");
  EXPECT_TRUE(policy.Changed);
  EXPECT_EQ(policy.GetCustomText(17), "");

  COptions options;
  options.AddTrustedExtension("Vsd");
  // The new extension is stored in lower case and at its sorted place, between "txt" and "xls",
  // not at the end.
  const auto vsd =
      std::find(options.TrustedExtensions.begin(), options.TrustedExtensions.end(), "vsd");
  // An assertion, because the neighbours are read through this iterator below.
  ASSERT_NE(vsd, options.TrustedExtensions.end());
  EXPECT_EQ(*(vsd - 1), "txt");
  EXPECT_EQ(*(vsd + 1), "xls");
}

TEST(OptionsTest, TrustedExtensions) {
  COptions options;
  EXPECT_EQ(options.TrustedExtensions.size(), 21u);
  EXPECT_EQ(options.TrustedExtensions.front(), "avi");
  EXPECT_EQ(options.TrustedExtensions.back(), "zip");
  // The extension is what follows the last dot of the file name, compared without case. A dot in a
  // folder name does not count with either kind of separator, only the last of several dots does,
  // and a dot at the very end leaves no extension.
  const struct {
    const char* name;
    bool trusted;
  } rows[] = {{"report.PDF", true},
              {"C:\\work\\v1.2\\README", false},
              {"/home/dana/v1.2/README", false},
              {"archive.tar.zip", true},
              {"Quarterly plan.odt", true},
              {"Budget.ods", true},
              {"Slides.odp", true},
              {"notes", false},
              {"setup.exe", false},
              {"trailing.", false}};
  for (const auto& row : rows)
    EXPECT_EQ(options.IsExtensionTrusted(row.name), row.trusted) << row.name;
  // With the restriction off, names without an extension are accepted too, so the same rows must
  // all pass.
  options.OpenTrustedExtensionsOnly = false;
  for (const auto& row : rows) EXPECT_TRUE(options.IsExtensionTrusted(row.name)) << row.name;
}

// The layout of a default options record, member by member.
bytes default_options_envelope() {
  const strings extensions = {"avi", "bmp", "doc",  "docx", "gif", "htm", "html",
                              "jpg", "mp3", "mpeg", "mpg",  "odp", "ods", "odt",
                              "pdf", "ppt", "psd",  "rtf",  "txt", "xls", "zip"};
  // A double in little-endian order: 0.5 is 3FE0000000000000 in hexadecimal, so the bytes that are
  // not zero come last.
  const bytes half = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F};  // 0.5
  // Numbers below 128 are written as bare bytes, which is what their varint is; 256 and above go
  // through varint. -1 takes the same five bytes as in the policy.
  const bytes m = concat({
      {10, 2, 15},
      {0xFF, 0xFF, 0xFF, 0xFF, 0x0F},  // counts, folder, minutes, ReservedValue
      {0, 2, 0},                       // secure delete off, prompt, no other files
      {1},
      varint(0x40000),
      {0},  // auto download up to 256 KB; view
      text("> "),
      text("> "),
      {70},                         // prefixes, line length
      {1, 1, 1, 1, 1, 1, 1, 1, 1},  // timeout on, eight warnings shown
      {1, 1, 1, 1, 1, 0, 1, 1, 1},  // check-in .. reserved flag
      {1, 1, 1, 1},                 // balloons
      {1, 1},                       // spell check, filter counts
      {0},
      {0},
      string_list(extensions),  // filters, reserved list, extensions
      varint(256),
      half,
      varint(128),
      {1, 5, 4},
      varint(256),
      varint(256),
      varint(256),
      {1, 1},  // chat balloons, chat spell check
  });
  // Here the version is a bare 9, which is its own varint. The machine-local members have no place
  // in this layout.
  return envelope(concat({varint(0xFFFF), {9}, m}));
}

TEST(OptionsTest, DefaultRecordBytes) {
  COptions options;
  const bytes golden = default_options_envelope();
  EXPECT_EQ(write_object(options), golden);
  const auto read = read_object<COptions>(golden);
  EXPECT_EQ(read->ReservedValue, -1);
  EXPECT_EQ(read->TrustedExtensions, options.TrustedExtensions);
  // Writing what was read must give the same bytes, which also covers members that are not
  // compared one by one.
  EXPECT_EQ(write_object(*read), golden);
}

TEST(OptionsTest, StreamingSettingsInBytes) {
  COptions options;
  // Each member gets its own value, different from the others, so that two swapped members cannot
  // pass unnoticed.
  options.UploadChunkKB = 16;
  options.DeltaCandidate = 0.25;
  options.DeltaWindowKB = 1024;
  options.DeltaWindows = 3;
  options.DeltaKeySize = 7;
  options.UploadMemoryMB = 64;
  options.DownloadChunkKB = 512;
  options.ReconChunkKB = 32;
  options.ReconMemoryMB = 1024;
  streaming_settings out;
  COptions::GetStreamingSettingsCallback(options, out);
  // Sizes in KB are multiplied by 1024: 16 becomes 16384 and 1024 becomes 1048576. The factor, the
  // window count and the minimum match are passed on as they are.
  EXPECT_EQ(out.upload_chunk_size, 16384);
  EXPECT_EQ(out.delta_factor, 0.25);
  EXPECT_EQ(out.delta_window, 1048576);
  EXPECT_EQ(out.delta_history_count, 3);
  EXPECT_EQ(out.delta_minimum_match, 7);
  EXPECT_EQ(out.upload_memory_limit, 67108864);
  EXPECT_EQ(out.download_request_byte_limit, 524288);
  EXPECT_EQ(out.read_chunk_size, 32768);
  // MB are multiplied by 1048576, so 64 gives 67108864. 1024 MB gives 1073741824, which still fits
  // a signed 32-bit number; 2048 MB would not.
  EXPECT_EQ(out.reconstruction_memory_limit, 1073741824);
  // The tags the envelopes above are composed with, here taken from the classes themselves.
  EXPECT_EQ(COptions::get_class_tag_callback(), 0xFFFFu);
  EXPECT_EQ(COfficeOptions::get_class_tag_callback(), 0x10014u);
  auto policy = COfficeOptions::CreateDefaultOfficeOptionsCallback();
  EXPECT_EQ(COfficeOptions::GetKeyExpiryMonthsCallback(*policy), 24);
}

// Installs a settings store for the options records while alive.
class installed_settings {
 public:
  // Only the address is handed over, so the settings must outlive this object. Declare them first,
  // and C++ destroys them last.
  explicit installed_settings(platform::ProfileSettings& settings) {
    COptions::SetLocalSettingsStore(&settings);
  }
  // Resets the store to none, not to an earlier one, so these objects must not be nested.
  ~installed_settings() { COptions::SetLocalSettingsStore(nullptr); }
};

TEST(OptionsLocalSettingsTest, ReadRecordTakesThisMachinesValues) {
  platform::InMemoryProfileSettings first_machine;
  platform::InMemoryProfileSettings second_machine;
  bytes stored;
  {
    // The inner scope ends the first machine's installation before the second one begins.
    installed_settings installed(first_machine);
    COptions options;
    options.EmailTransport = 1;
    options.SmtpServer = "smtp.first.example";
    options.MessageUseSound = false;
    options.ChatSoundPath = "/first/chat.wav";
    options.CompareCommand = "meld %1 %2";
    // Writing the record also puts the machine-local values into the installed store; the bytes
    // returned are only the shared part.
    stored = write_object(options);
  }
  // The store holds text, so numbers and flags appear as digits, with false as "0".
  EXPECT_EQ(first_machine.GetProfileString("User Options", "E-mail Transport"), "1");
  EXPECT_EQ(first_machine.GetProfileString("User Options", "Message Use Sound"), "0");
  EXPECT_EQ(first_machine.GetProfileString("User Options", "Compare Command"), "meld %1 %2");
  // The record itself carries none of it.
  EXPECT_EQ(stored, default_options_envelope());

  // Entries made before the record is read, as that is when this machine's values are picked up.
  // Only two are set here, and the rest of the store is empty.
  ASSERT_TRUE(second_machine.WriteProfileString("User Options", "SMTP Server", "mail.second"));
  ASSERT_TRUE(second_machine.WriteProfileString("User Options", "Document Use Sound", "0"));
  installed_settings installed(second_machine);
  const auto read = read_object<COptions>(stored);
  // The first machine had 1 here. The second has no such entry, so it gets the default and not the
  // other machine's value; the same goes for the message sound and the chat sound path.
  EXPECT_EQ(read->EmailTransport, 0);
  EXPECT_EQ(read->SmtpServer, "mail.second");
  EXPECT_FALSE(read->DocumentUseSound);
  EXPECT_TRUE(read->MessageUseSound);
  EXPECT_EQ(read->ChatSoundPath, "");
  EXPECT_EQ(read->CompareCommand, "meld %1 %2");
}

TEST(OptionsLocalSettingsTest, DamagedValuesTakeTheirDefaults) {
  const struct {
    const char* entry;
    const char* value;
    // A number outside the allowed values is logged; a text that is no number, or an empty one,
    // takes the default silently.
    bool logged;
  } rows[] = {{"E-mail Transport", "2", true},
              {"E-mail Transport", "-1", true},
              {"E-mail Transport", "smtp", false},
              {"Chat Use Sound", "7", true},
              {"Chat Use Sound", "", false}};
  for (const auto& row : rows) {
    platform::InMemoryProfileSettings settings;
    ASSERT_TRUE(settings.WriteProfileString("User Options", row.entry, row.value));
    // The store and the log capture must be in place before the options are constructed, because
    // the constructor reads the entries and logs what it rejects.
    installed_settings installed(settings);
    serialization_test::log_capture log;
    COptions options;
    // Both members are checked in each row, so a damaged entry must not disturb the other one
    // either.
    EXPECT_EQ(options.EmailTransport, 0) << row.entry << "=" << row.value;
    EXPECT_TRUE(options.ChatUseSound) << row.entry << "=" << row.value;
    // Exactly one line for a logged row, so a value reported twice would fail as well.
    EXPECT_EQ(log.lines().size(), row.logged ? 1u : 0u) << row.entry << "=" << row.value;
  }
}

// A received policy that breaks a rule its readers rely on is kept exactly as read: the broken
// members are named in one log line, and the record writes the bytes it was read from.
TEST(OfficeOptionsReadTest, BrokenMembersAreKeptAsReadAndLoggedOnce) {
  const struct {
    const char* name;
    std::function<void(policy_fields&)> damage;
    std::vector<std::string> broken;
    // Whether BrokenSummaryRules names the member too. That holds for the two modes and the delete
    // method, the members for which ToString stops the program.
    bool in_summary;
  } rows[] = {
      {"reset mode 3", [](policy_fields& f) { f.reset_mode = 3; }, {"PasswordResetMode"}, true},
      {"recovery mode -1",
       [](policy_fields& f) { f.recovery_mode = -1; },
       {"AccountRecoveryMode"},
       true},
      {"delete method 2",
       [](policy_fields& f) { f.delete_method = 2; },
       {"SecureDeleteMethod"},
       true},
      {"threshold above count",
       [](policy_fields& f) {
         // Four agents would be needed where only three exist. Each number is fine alone; the
         // threshold is the one named.
         f.agent_count = 3;
         f.threshold = 4;
       },
       {"RecoveryThreshold"},
       false},
      {"count 256 with threshold 200",
       [](policy_fields& f) {
         // 256 is one above the largest count. The threshold of 200 stays below the count, so only
         // the count is named.
         f.agent_count = 256;
         f.threshold = 200;
       },
       {"RecoveryAgentCount"},
       false},
      {"history 7", [](policy_fields& f) { f.history = 7; }, {"PasswordHistoryMonths"}, false},
      {"expiry without history",
       [](policy_fields& f) {
         // Both values are allowed alone: the edges below keep a history of -1 without an expiry.
         // It is the expiry of 90 days that makes a disabled history a broken rule, and the
         // history is the member named.
         f.expiry_days = 90;
         f.history = -1;
       },
       {"PasswordHistoryMonths"},
       false},
      {"phrases without dictionary rule",
       [](policy_fields& f) { f.dictionary = false; },
       {"AllowPhrases"},
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    policy_fields f;
    row.damage(f);
    serialization_test::log_capture log;
    // Version 4, since that is what the record writes; an older version could not come back byte
    // for byte.
    const bytes stored = policy_envelope(f, 4);
    const auto read = read_object<COfficeOptions>(stored);
    EXPECT_EQ(write_object(*read), stored);
    EXPECT_EQ(read->BrokenRules(), row.broken);
    EXPECT_EQ(read->BrokenSummaryRules(), row.in_summary ? row.broken : std::vector<std::string>{});
    // Must hold before the first line is read below. It also shows that reading, writing and both
    // rule queries together log just once.
    ASSERT_EQ(log.lines().size(), 1u);
    // Each row breaks a single rule, so the first name is the whole list in the message.
    EXPECT_EQ(log.lines()[0], "COfficeOptions::bufferize: the policy read breaks its rules (" +
                                  row.broken[0] + "); it is kept as read");
  }
  // Rules kept: the edges of each range read unchanged and unlogged.
  policy_fields edges;
  edges.reset_mode = 2;
  edges.recovery_mode = 2;
  edges.delete_method = 0;
  // The largest count, with a threshold equal to it: all agents may be required, but not one more.
  edges.agent_count = 255;
  edges.threshold = 255;
  // Allowed because the expiry keeps its default of -1. The phrases go off together with the
  // dictionary rule for the same reason: each pair has to agree.
  edges.history = -1;
  edges.phrases = false;
  edges.dictionary = false;
  serialization_test::log_capture log;
  const bytes golden = policy_envelope(edges, 4);
  const auto read = read_object<COfficeOptions>(golden);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(read->BrokenRules().empty());
  EXPECT_EQ(write_object(*read), golden);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
