/*
 * Runs the profile functions against a real INI file in a temporary folder and checks both the
 * stored text and what reads back. The fixture owns the settings, the protection and a fixed
 * address list; a ProfileStore made from it is a short-lived view over them, so what one call
 * leaves for the next lies in the fixture's members. The tests cover name escaping, the exact
 * result of a save, remembering and forgetting a password, and the last profile's data folder.
 */
#include "app/shell/connection/connection_profiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/records/office_options.h"
#include "app/shell/connection/data_protection.h"
#include "engine/secure/clear_string.h"
#include "gui_components/qt_platform/qt_profile_settings.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// Reads raw bytes, so the comparison is exact. Callers read right after a write with no sync step
// of their own, and so rely on the settings having reached the disk by then.
std::string IniText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The returned string is built before `clear` is destroyed, so the caller gets an ordinary copy of
// its own.
std::string OpenedText(const ObfuscatedString& text) {
  ClearString clear;
  text.GetClearString(clear);
  return clear.text;
}

// Member order matters: `dir_` comes first because the settings and the key path are built from
// it, and it is destroyed last, after the objects that use files in it.
class ConnectionProfilesTest : public ::testing::Test {
 protected:
  std::filesystem::path Ini() const { return dir_ / "Vaulder.ini"; }
  // The store refers to the fixture's own settings and addresses, so several stores in one test
  // see the same state. Passing nullptr plays a computer without protection.
  ProfileStore Store(DataProtection* protection) {
    return ProfileStore{settings_, protection, addresses_, "/default/Vaulder Data/"};
  }

  platform::testing::TempDir dir_;
  vaulder_gui::QtProfileSettings settings_{QString::fromStdString(Ini().string())};
  DataProtection protection_{dir_ / DataProtection::kKeyFileName};
  // The one address lies in 192.168.x.x, so that range's flag is the one that bears on the
  // computed host choice.
  platform::ListedInterfaceAddresses addresses_{{{192, 168, 1, 5}}};
};

TEST_F(ConnectionProfilesTest, NamesAreEscapedIntoOneSectionElementAndBack) {
  // Some names already look escaped: "%2F" has to become "%252F", or unescaping would turn it into
  // "/".
  const std::string names[] = {"work", "a/b", "a\\b", "100%", "%2F", "%", "\\/%/\\"};
  for (const std::string& name : names) {
    const std::string escaped = EscapeProfileName(name);
    EXPECT_EQ(escaped.find_first_of("/\\"), std::string::npos) << name;
    EXPECT_EQ(UnescapeProfileName(escaped), name) << name;
    EXPECT_EQ(ProfileSection(name), "Connect Settings/" + escaped);
  }
  EXPECT_EQ(EscapeProfileName("a/b\\c%d"), "a%2Fb%5Cc%25d");
}

// The settings file a save leaves, byte for byte, in the INI format of QSettings (groups of
// the first element, keys sorted, blanks written as %20 and '%' as %25): the user password is
// not written, the host choice, Work Offline and Reset Local Database neither.
TEST_F(ConnectionProfilesTest, ASaveWritesExactlyTheProfilesValues) {
  // Fields that are not stored get values as well, so writing one by mistake would change the
  // compared text. The proxy password waits for the second save, because its protected bytes
  // differ from run to run and have no fixed text to compare.
  connection_parameters profile;
  profile.user_name = "alice";
  profile.password = "never written";
  profile.office_name = "orrinvale";
  profile.work_offline = true;
  profile.reset_local_database = true;
  profile.use_internet_server = true;
  profile.data_directory = "/data/vaulder/";
  profile.internet_server_host = "vault.example.com";
  profile.intranet_server_host = "vault.office.lan";
  profile.use_intranet_169_254 = false;
  profile.use_intranet_192_168 = false;
  profile.server_port = "443";
  profile.keep_alive_timeout = "30";
  profile.proxy_type = kProxyHttp;
  profile.proxy_server_host = "proxy.lan";
  profile.proxy_server_port = "80";
  profile.proxy_user_name = "carol";
  // The section name is encoded twice: the profile escaping turns "Work/Home" into "Work%2FHome",
  // then QSettings writes that '%' as "%25", giving "Work%252FHome". "Last Profile" is a value and
  // keeps the plain name.
  Store(&protection_).SaveProfile("Work/Home", profile);
  EXPECT_EQ(IniText(Ini()),
            "[Connect%20Settings]\n"
            "Last%20Profile=Work/Home\n"
            "Work%252FHome\\Connect%20Keep%20Alive%20Timeout=30\n"
            "Work%252FHome\\Data%20Directory=/data/vaulder/\n"
            "Work%252FHome\\Internet%20Server%20Host=vault.example.com\n"
            "Work%252FHome\\Intranet%20Server%20Host=vault.office.lan\n"
            "Work%252FHome\\Office%20Name=orrinvale\n"
            "Work%252FHome\\Proxy%20Server%20Host=proxy.lan\n"
            "Work%252FHome\\Proxy%20Server%20Port=80\n"
            "Work%252FHome\\Proxy%20Type=HTTP\n"
            "Work%252FHome\\Proxy%20User%20Name=carol\n"
            "Work%252FHome\\Server%20Port=443\n"
            "Work%252FHome\\Use%20Intranet%2010.x.x.x=true\n"
            "Work%252FHome\\Use%20Intranet%20169.254.x.x=false\n"
            "Work%252FHome\\Use%20Intranet%20172.16.31.x=true\n"
            "Work%252FHome\\Use%20Intranet%20192.168.x.x=false\n"
            "Work%252FHome\\User%20Name=alice\n");

  // A proxy password is written protected and reads back; an empty one removes the entry.
  profile.proxy_password = "proxy secret";
  Store(&protection_).SaveProfile("Work/Home", profile);
  EXPECT_EQ(IniText(Ini()).find("proxy secret"), std::string::npos);
  const std::string section = ProfileSection("Work/Home");
  // The entry must exist here, or its absence after the save with an empty password would prove
  // nothing.
  ASSERT_TRUE(settings_.GetProfileBinary(section, "Proxy Password"));
  const connection_parameters read = Store(&protection_).ReadProfile("Work/Home");
  EXPECT_EQ(OpenedText(read.proxy_password), "proxy secret");
  EXPECT_EQ(read.proxy_type, kProxyHttp);
  EXPECT_TRUE(read.use_internet_server);  // 192.168.1.5, with its range off
  profile.proxy_password.Empty();
  Store(&protection_).SaveProfile("Work/Home", profile);
  EXPECT_FALSE(settings_.GetProfileBinary(section, "Proxy Password"));
  // Without protection the proxy password is not kept at all, never in the clear.
  profile.proxy_password = "proxy secret";
  // The entry is already gone at this point, so this checks that a save without protection creates
  // none, neither as binary nor as a string.
  Store(nullptr).SaveProfile("Work/Home", profile);
  EXPECT_FALSE(settings_.GetProfileBinary(section, "Proxy Password"));
  EXPECT_FALSE(settings_.GetProfileString(section, "Proxy Password"));
}

// What a login leaves behind, and what forgetting removes, step by step on one settings file.
TEST_F(ConnectionProfilesTest, RememberingAndForgettingFollowTheFlagAndTheOffice) {
  COfficeOptions allows;
  allows.AllowRememberPassword = true;
  COfficeOptions forbids;
  forbids.AllowRememberPassword = false;
  const ObfuscatedString password("correct horse");
  const std::string home = ProfileSection("home"), work = ProfileSection("work");
  // Gives the steps that pass an empty name a profile to fall back on.
  ASSERT_TRUE(settings_.WriteProfileString("Connect Settings", "Last Profile", "home"));
  // One action and the state expected after it. `section` names the profile to inspect, which need
  // not be the one acted on.
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* section;
    bool remembered;      // a "Remember Password" value that opens to the password
    const char* enabled;  // "Remember Password Enabled", or null when absent
  };
  // The order matters, since each step starts from what the earlier ones left. Step four does
  // nothing and shows that forgetting "work" spared "home". In the last step "home" still has the
  // password stored two steps before: forgetting without protection changes the flag to "false"
  // but leaves the value.
  const Step steps[] = {
      {"remembered for the last profile",
       [&] { Store(&protection_).DoRememberPassword("", true, password, allows); }, "home", true,
       "true"},
      {"another profile by name",
       [&] { Store(&protection_).DoRememberPassword("work", true, password, allows); }, "work",
       true, "true"},
      {"forgotten by name", [&] { Store(&protection_).ForgetPassword("work"); }, "work", false,
       "true"},
      {"the last profile untouched by that", [] {}, "home", true, "true"},
      {"a login without the flag deletes it",
       [&] { Store(&protection_).DoRememberPassword("", false, password, allows); }, "home", false,
       "true"},
      {"the office forbids it",
       [&] { Store(&protection_).DoRememberPassword("home", true, password, forbids); }, "home",
       false, "false"},
      {"the office allows it again",
       [&] { Store(&protection_).DoRememberPassword("home", true, password, allows); }, "home",
       true, "true"},
      {"without protection only the flag is written",
       [&] { Store(nullptr).DoRememberPassword("work", true, password, allows); }, "work", false,
       "false"},
      {"and forgetting without protection writes it too",
       [&] { Store(nullptr).ForgetPassword(""); }, "home", true, "false"},
  };
  for (const Step& step : steps) {
    step.act();
    const std::string section = ProfileSection(step.section);
    // Read through the fixture's own settings and protection, because the last two steps use a
    // store without protection while a value left behind must still be opened here.
    const auto value = settings_.GetProfileBinary(section, "Remember Password");
    ObfuscatedString opened;
    // An absent entry and one that does not open both count as not remembered; the && keeps an
    // absent value from being dereferenced.
    EXPECT_EQ(value && protection_.Unprotect("Remember Password", *value, opened), step.remembered)
        << step.what;
    if (step.remembered) EXPECT_EQ(OpenedText(opened), "correct horse") << step.what;
    EXPECT_EQ(settings_.GetProfileString(section, "Remember Password Enabled").value_or("(none)"),
              step.enabled)
        << step.what;
  }
  // The password is still remembered for "home" now, so the searched file does contain its
  // protected form.
  EXPECT_EQ(IniText(Ini()).find("correct horse"), std::string::npos);
}

TEST_F(ConnectionProfilesTest, TheLastProfilesDataDirectoryIsReadForStartUp) {
  // The starting text shows that a failed lookup empties `path` rather than leaving it as it was.
  std::string path = "unchanged";
  EXPECT_FALSE(Store(&protection_).GetLastProfileDataDirectory(path));
  EXPECT_EQ(path, "");
  // The name is stored plain but its section is escaped to "a%2Fb", so the lookup has to escape it
  // on the way.
  ASSERT_TRUE(settings_.WriteProfileString("Connect Settings", "Last Profile", "a/b"));
  ASSERT_TRUE(settings_.WriteProfileString(ProfileSection("a/b"), "Data Directory", "/srv/v/"));
  EXPECT_TRUE(Store(&protection_).GetLastProfileDataDirectory(path));
  EXPECT_EQ(path, "/srv/v/");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
