// Office data on every database of the factory list: OpenSSL verifies the officer's signature
// at each level from the SHA-1 digest and H composed here; every signed field tampered fails;
// the refusals without a signature check (not set, another signer expected, a signer the
// database lacks) answer false instead of stopping.
#include "engine/records/office_data.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/testing/database_factories.h"
#include "engine/records/testing/signature_fields.h"
#include "engine/records/testing/signature_oracle.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;
using records_testing::fixture_office;
using vaulder::test_support::log_capture;

constexpr char kMethod[] = "vaulder_office_data::verify_signature";

// True when at least one captured line starts with the prefix; rfind with position 0 can match
// only at the start of a line, not further in.
bool logged_prefix(const std::string& prefix) {
  const auto& lines = log_capture::lines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// Builds a record that is set but not yet signed: its signature stays at the default until the
// caller runs sign.
std::unique_ptr<vaulder_office_data> options_data(int32_t level) {
  auto data = std::make_unique<vaulder_office_data>();
  data->set_set(true);
  data->set_security_level(level);
  data->set_data(ClearBuffer("the office options envelope"));
  return data;
}

template <class Factory>
class OfficeDataTest : public ::testing::Test {
 protected:
  // The typed tests reach this through this->, because their base class depends on the factory
  // type and a plain name would not be looked up there.
  std::unique_ptr<records_testing::database_under_test> database_at(int32_t level) {
    return records_testing::office_database<Factory>(level);
  }
};
TYPED_TEST_SUITE(OfficeDataTest, records_testing::database_factories);

TYPED_TEST(OfficeDataTest, OpenSslVerifiesTheOfficersSignatureAtEveryLevel) {
  for (int32_t level = 0; level < 3; ++level) {
    fixture_office& office = fixture_office::at_level(level);
    auto alice = office.clone_user("alice");
    auto data = options_data(level);
    // A fixed time lets the signature's time be compared exactly below.
    platform::FakeClock clock(1800000000);
    data->sign(office.manager(), *alice, clock);

    // The digest is SHA-1 at every level: u32 LE level, then the data.
    const bytes digest = records_testing::hash_input()
                             .le(static_cast<uint32_t>(level), 4)
                             .raw(data->get_data())
                             .sha1();
    ClearBuffer computed;
    data->get_digest(office.manager(), computed);
    EXPECT_EQ(bytes_of(computed), digest);
    const vaulder_digital_signature& signature = data->get_signature();
    EXPECT_EQ(signature.get_signer_name(), "alice");
    EXPECT_EQ(signature.get_signer_office_name(), records_testing::kOfficeName);
    EXPECT_EQ(signature.get_key_index(), 0);
    EXPECT_EQ(signature.get_kind(), 0);
    EXPECT_EQ(signature.get_time(), 1800000000);
    // Checks the signature outside the engine's own verify path, so signing and verifying cannot
    // agree on a shared mistake unnoticed.
    EXPECT_TRUE(records_testing::openssl_verifies(
        alice->get_signing_public_key(0), records_testing::signed_message(signature, digest, level),
        signature.get_signature()))
        << level;

    auto database = this->database_at(level);
    // With no expected signer the name in the signature alone picks the user; the next call also
    // requires that name to be alice.
    EXPECT_TRUE(data->verify_signature(office.manager(), database->database(), std::nullopt));
    EXPECT_TRUE(data->verify_signature(office.manager(), database->database(), "alice"));
  }
}

TYPED_TEST(OfficeDataTest, EverySignedFieldTamperedFails) {
  fixture_office& office = fixture_office::at_level(0);
  auto database = this->database_at(0);
  // alice with a second key set signs with key index 1, so that the key index matters.
  auto alice = office.renewed_user("alice").clone();
  database->store_user(*alice);
  // So is carol, whose name the signer-name row puts in the signature.
  database->store_user(office.renewed_user("carol"));
  auto signed_data = options_data(0);
  signed_data->sign(office.manager(), *alice);
  // Index 1 proves that the second key set signed. With index 0 the rows that touch the key index
  // would not exercise the choice between two sets.
  ASSERT_EQ(signed_data->get_signature().get_key_index(), 1);
  // The untouched record has to verify first, otherwise each row below could fail for a reason
  // that has nothing to do with its change.
  ASSERT_TRUE(signed_data->verify_signature(office.manager(), database->database(), "alice"));

  using row = records_testing::tamper_row<vaulder_office_data>;
  // Each row changes one thing and leaves the old signature in place. The length row cuts the text
  // to its first ten characters, so the remaining bytes are unchanged and only the end is missing.
  std::vector<row> rows = {
      {"security level", [](vaulder_office_data& d) { d.set_security_level(1); }},
      {"data byte",
       [](vaulder_office_data& d) {
         ClearBuffer data = d.get_data();
         // Flips the lowest bit of the fourth byte, here the space after "the": 0x20 becomes 0x21.
         // The length stays the same, so only the content differs.
         data[3] ^= 0x01;
         d.set_data(data);
       }},
      {"data length", [](vaulder_office_data& d) { d.set_data(ClearBuffer("the office")); }},
  };
  // The accessor spells out its reference return type; a deduced one would be a value, and the
  // rows would then alter a temporary instead of the record's signature.
  for (auto& r : records_testing::signature_tamper_rows<vaulder_office_data>(
           [](vaulder_office_data& d) -> vaulder_digital_signature& { return d.get_signature(); },
           "carol")) {
    rows.push_back(r);
  }
  for (const row& r : rows) {
    // A fresh copy for each row keeps the changes from adding up.
    vaulder_office_data tampered(*signed_data);
    r.tamper(tampered);
    log_capture log;
    EXPECT_FALSE(tampered.verify_signature(office.manager(), database->database(), std::nullopt))
        << r.field;
    // The common prefix accepts different reasons, since a row may be refused while finding the
    // signer or while checking the signature.
    EXPECT_TRUE(logged_prefix(std::string(kMethod) + ": invalid")) << r.field;
  }
}

TYPED_TEST(OfficeDataTest, RefusalsBeforeTheSignatureAnswerFalseWithTheirLines) {
  fixture_office& office = fixture_office::at_level(0);
  auto database = this->database_at(0);
  auto data = options_data(0);
  // dave signs, an officer the database does not hold yet (office data can come first).
  records_testing::fast_hashing fast;
  auto dave = records_testing::make_user(office.manager(), "dave", 0, "dave's passphrase");
  data->sign(office.manager(), *dave);

  log_capture log;
  EXPECT_FALSE(data->verify_signature(office.manager(), database->database(), std::nullopt));
  // Comparing the whole list also proves that exactly one line was written.
  EXPECT_EQ(log.lines(), std::vector<std::string>{std::string(kMethod) + ": invalid user"});
  log_capture::clear();
  // The record is signed by dave, so expecting alice is refused with the same line as an unknown
  // signer.
  EXPECT_FALSE(data->verify_signature(office.manager(), database->database(), "alice"));
  EXPECT_EQ(log.lines(), std::vector<std::string>{std::string(kMethod) + ": invalid user"});

  database->store_user(*dave);
  // The same record now verifies, which shows that the first refusal came from the missing user
  // and not from a bad signature.
  EXPECT_TRUE(data->verify_signature(office.manager(), database->database(), "dave"));

  // Not set: false without a line.
  log_capture::clear();
  // The signature and the database are as they were in the successful call, so the false below can
  // come only from the set flag.
  data->set_set(false);
  EXPECT_FALSE(data->verify_signature(office.manager(), database->database(), "dave"));
  EXPECT_TRUE(log.lines().empty());
}

TEST(OfficeDataRecordTest, DefaultsCopiesAndTheComposedBytes) {
  const bytes default_signature = records_testing::default_signature_bytes();
  vaulder_office_data data;
  // Level -1 is written as a varint of its 32 bits: four bytes of FF carry seven bits each, 28 in
  // all, and 0F carries the last four.
  EXPECT_EQ(write_object(data), object_envelope(83, concat({boolean(false),
                                                            {0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
                                                            clear_buffer({}),
                                                            default_signature})));
  auto filled = options_data(2);
  const bytes written = write_object(*filled);
  // Level 2 fits in a single varint byte. The record was never signed, so the default signature
  // bytes are expected here too.
  EXPECT_EQ(written, object_envelope(83, concat({boolean(true),
                                                 {2},
                                                 clear_buffer(bytes_of(filled->get_data())),
                                                 default_signature})));
  vaulder_office_data copy;
  // Goes through reading and copy_from in turn, so a member dropped by either would change the
  // bytes written next.
  copy.copy_from(*read_object<vaulder_office_data>(written));
  EXPECT_EQ(write_object(copy), written);
  // A cleared record must be indistinguishable from a new one, byte for byte.
  copy.clear();
  EXPECT_EQ(write_object(copy), write_object(data));
}

TEST(OfficeDataRecordDeathTest, SigningDataThatIsNotSetStops) {
  fixture_office& office = fixture_office::at_level(0);
  auto alice = office.clone_user("alice");
  // A default record is not set, so sign has to stop even though the user and the manager are
  // good.
  vaulder_office_data data;
  EXPECT_VAULDER_FATAL(data.sign(office.manager(), *alice),
                       "Function: vaulder_office_data::sign\n");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
