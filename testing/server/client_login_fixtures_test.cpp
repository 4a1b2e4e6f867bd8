// The test office's login-check fixtures as an engine client sees them after logging in, one
// row per fixture: officer flags and section paths, a disabled member, a member without a key
// set, keys and passphrase made long ago (expired) or yesterday, trust with and without the
// members' key signatures, password-reset enrolment, and an office without office data.
#include <ctime>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testing/server/client_session_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

const std::string kUser1 = test_peer::office::user_name(0);
const std::string kUser2 = test_peer::office::user_name(1);
const std::string kUser3 = test_peer::office::user_name(2);

struct fixture_case {
  const char* name;
  std::function<void(test_peer::office_options&)> shape;
  const std::string* user;  // who logs in
  // What the logged-in client reports, as text.
  std::function<std::string(vaulder_client&)> seen;
  const char* expected;
};

void PrintTo(const fixture_case& row, std::ostream* out) { *out << row.name; }

int64_t days_ago(int64_t days) { return static_cast<int64_t>(std::time(nullptr)) - days * 86400; }

// One of the client's yes/no queries: "-" when it gives no answer. The query runs before its
// answer is read.
std::string answer(const std::function<bool(bool&)>& query) {
  bool value = false;
  if (!query(value)) return "-";
  return value ? "yes" : "no";
}

// The current user's key sets, their expiry under the office's limit (12 months from the test
// callbacks), the passphrase's age and password-reset enrolment as the login checks read them.
std::string key_state(vaulder_client& c) {
  std::unique_ptr<vaulder_user> me;
  if (!c.get_current_user(me)) return "-";
  std::ostringstream out;
  out << me->get_key_set_count() << " key sets, key expired "
      << answer([&](bool& value) { return c.current_user_has_expired_key(12, value); })
      << ", passphrase expired after 90 days "
      << answer([&](bool& value) { return c.current_user_has_expired_passphrase(90, value); })
      << ", password reset "
      << (me->get_master_keys().is_password_reset_set() ? "enrolled" : "not enrolled");
  return out.str();
}

std::string user_state(vaulder_client& c, const std::string& name) {
  std::unique_ptr<vaulder_user> user;
  if (!c.get_user(name, user)) return "-";
  std::ostringstream out;
  out << name << (user->is_security_officer() ? " officer" : " member")
      << (user->is_enabled() ? " enabled" : " disabled") << " section";
  for (const std::string& element : user->get_section_path()) out << " \\" << element;
  return out.str();
}

// Each user's trust as the logged-in user's client computed it, with the signers on its path.
std::string trust_state(vaulder_client& c) {
  std::ostringstream out;
  for (const std::string& name : {kUser1, kUser2, kUser3}) {
    std::unique_ptr<vaulder_user> user;
    if (!c.get_user(name, user)) return "-";
    if (name != kUser1) out << "; ";
    out << name << " " << vaulder::get_trust_level_text(user->get_trust_path().level);
    for (const auto& entry : user->get_trust_path().entries) out << " <" << entry->user_name;
  }
  return out.str();
}

// Each test makes its own office.
class per_test_office : public client_session_test {
 protected:
  static void SetUpTestSuite() {}
  static void TearDownTestSuite() {}
  void TearDown() override {
    client_session_test::TearDown();
    delete office_;
    office_ = nullptr;
  }
  // Logs `user` in to a server over an office of `options` and waits for the end of the
  // synchronisation.
  void log_in(const test_peer::office_options& options, const std::string& user) {
    office_ = new test_peer::office(options);
    start_server();
    ASSERT_TRUE(open_client(user));
    ASSERT_TRUE(client_->start_online());
    ASSERT_TRUE(recorder_.wait_for(kEventSynchronisationSummary));
    client_->release_blocked_notifications();
  }
};

class ClientLoginFixturesTest : public per_test_office,
                                public ::testing::WithParamInterface<fixture_case> {};

TEST_P(ClientLoginFixturesTest, SeenByTheClientAsTheLoginChecksSeeIt) {
  const fixture_case& row = GetParam();
  test_peer::office_options options;
  options.user_count = 3;
  options.object_count = 1;
  row.shape(options);
  log_in(options, *row.user);
  const std::string seen = row.seen(*client_);
  EXPECT_EQ(seen, row.expected);
  std::printf("%-24s %s\n", row.name, seen.c_str());
  EXPECT_TRUE(server_->breaches().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ClientLoginFixturesTest,
    ::testing::Values(
        fixture_case{"default_office", [](test_peer::office_options&) {}, &kUser2,
                     [](vaulder_client& c) {
                       return user_state(c, kUser1) + "; " + user_state(c, kUser2) + "; " +
                              user_state(c, kUser3);
                     },
                     "user01 officer enabled section; user02 member enabled section; user03 member "
                     "enabled section"},
        fixture_case{
            "officer_and_section",
            [](test_peer::office_options& o) {
              o.members[kUser2].officer = true;
              o.members[kUser2].section_path = {"Sales", "North"};
              o.members[kUser1].officer = false;
            },
            &kUser2,
            [](vaulder_client& c) { return user_state(c, kUser1) + "; " + user_state(c, kUser2); },
            "user01 member enabled section; user02 officer enabled section \\Sales \\North"},
        fixture_case{"disabled_member",
                     [](test_peer::office_options& o) { o.members[kUser3].disabled = true; },
                     &kUser1, [](vaulder_client& c) { return user_state(c, kUser3); },
                     "user03 member disabled section"},
        fixture_case{
            "without_a_key_set",
            [](test_peer::office_options& o) {
              o.members[kUser3].without_key_set = true;
              o.members[kUser3].key_time = days_ago(1);
            },
            &kUser3, key_state,
            "0 key sets, key expired no, passphrase expired after 90 days no, password reset not "
            "enrolled"},
        fixture_case{
            "default_trust", [](test_peer::office_options&) {}, &kUser2, trust_state,
            "user01 Untrusted; user02 Fully trusted <user02; user03 Fully trusted <user02"},
        fixture_case{
            "keys_made_400_days_ago",
            [](test_peer::office_options& o) { o.members[kUser2].key_time = days_ago(400); },
            &kUser2, [](vaulder_client& c) { return key_state(c) + "; " + trust_state(c); },
            "1 key sets, key expired yes, passphrase expired after 90 days yes, password reset not "
            "enrolled; user01 Untrusted; user02 Untrusted; user03 Untrusted"},
        fixture_case{
            "keys_made_400_days_ago_seen_by_another",
            [](test_peer::office_options& o) { o.members[kUser2].key_time = days_ago(400); },
            &kUser1, trust_state,
            "user01 Fully trusted <user01; user02 Untrusted; user03 Fully trusted <user01"},
        fixture_case{"without_key_signatures",
                     [](test_peer::office_options& o) { o.with_key_set_signatures = false; },
                     &kUser2, trust_state,
                     "user01 Untrusted; user02 Fully trusted <user02; user03 Untrusted"},
        fixture_case{
            "password_reset_enrolment",
            [](test_peer::office_options& o) {
              o.members[kUser2].password_reset_enrolled = true;
              o.members[kUser2].key_time = days_ago(1);
            },
            &kUser2, key_state,
            "1 key sets, key expired no, passphrase expired after 90 days no, password reset "
            "enrolled"},
        fixture_case{"without_office_data",
                     [](test_peer::office_options& o) { o.with_office_data = false; }, &kUser1,
                     [](vaulder_client& c) {
                       std::unique_ptr<vaulder_serialized_object> options;
                       int32_t level = -2;
                       ClearBuffer signature;
                       if (!c.get_office_data(options, level, signature)) return std::string("-");
                       return "level " + std::to_string(level) + ", signature of " +
                              std::to_string(signature.GetSize()) + " bytes";
                     },
                     "level -1, signature of 0 bytes"}),
    [](const ::testing::TestParamInfo<fixture_case>& info) {
      return std::string(info.param.name);
    });

class ClientRecordMakersTest : public per_test_office {};

std::string text_of(const vaulder_serialized_object* object) {
  const auto* buffer = dynamic_cast<const ClearBuffer*>(object);
  if (buffer == nullptr) return "none";
  const std::string text(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetSize());
  return text.substr(0, text.find('\0'));
}

// The office's objects come from the record makers a test plugs in, and reach the client as
// such: the office options, the user's options, and an object's header, metadata, version
// metadata and private data.
TEST_F(ClientRecordMakersTest, TheOfficeHoldsWhatTheMakersMake) {
  test_peer::office_options options;
  options.user_count = 2;
  options.object_count = 1;
  test_peer::record_makers& m = options.makers;
  m.office_options = [](const std::string& office) {
    return std::make_unique<ClearBuffer>(("policy of " + office).c_str());
  };
  m.user_options = [](const std::string& user) {
    return std::make_unique<ClearBuffer>(("options of " + user).c_str());
  };
  // The test callbacks derive an object's unique id from a header "header of <text>".
  m.header = [](uint32_t type, const std::string& text) {
    return std::make_unique<ClearBuffer>(
        ("header of " + text + (type == 1 ? "" : " of another type")).c_str());
  };
  m.metadata = [](uint32_t, const std::string& text) {
    return std::make_unique<ClearBuffer>(("properties of " + text).c_str());
  };
  m.version_metadata = [](uint32_t, uint32_t kind) {
    return std::make_unique<ClearBuffer>(("kind " + std::to_string(kind) + " version").c_str());
  };
  m.private_data = [](uint32_t, const std::string& user, uint64_t id) {
    return std::make_unique<ClearBuffer>((user + " marks " + std::to_string(id)).c_str());
  };
  log_in(options, kUser2);

  std::unique_ptr<vaulder_serialized_object> office_options;
  int32_t level = -2;
  ClearBuffer signature;
  ASSERT_TRUE(client_->get_office_data(office_options, level, signature));
  EXPECT_EQ(text_of(office_options.get()), "policy of Orrinvale Office");
  std::unique_ptr<vaulder_serialized_object> user_options;
  ASSERT_TRUE(client_->get_current_user_private_data(user_options));
  EXPECT_EQ(text_of(user_options.get()), "options of user02");
  vaulder_object_info info;
  ASSERT_TRUE(client_->get_object_info(
      1,
      vaulder_object_info::kHeader | vaulder_object_info::kMetadata |
          vaulder_object_info::kVersions | vaulder_object_info::kVersionMetadata |
          vaulder_object_info::kPrivateData,
      info));
  EXPECT_EQ(text_of(info.get_header_object().get()), "header of object 1");
  EXPECT_EQ(text_of(info.get_metadata_object().get()), "properties of object 1");
  ASSERT_GT(info.get_versions().GetSize(), 0);
  EXPECT_EQ(text_of(&info.get_version_metadata_object(0)), "kind 3 version");
  EXPECT_EQ(text_of(info.get_private_data_object().get()), "user02 marks 1");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
