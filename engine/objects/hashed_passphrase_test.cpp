/*
 * Checks the passphrase record from two sides. The expiry tests build records directly from
 * serialized bytes and move a fake clock around the expected second, with the time zone pinned so
 * that local midnight is known. The validation tests use a real account and manager: they set a
 * record, write it, read it back or alter its bytes, and compare both the answer and the exact log
 * line, which tells which check refused it. The policy MAC is also compared with one composed
 * separately through OpenSSL helpers.
 */
#include "engine/objects/hashed_passphrase.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <ctime>

#include "engine/base/test_time_zone.h"
#include "engine/objects/key_records_test_support.h"
#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/serialization/byte_order.h"
#include "testing/support/openssl_oracle.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {
namespace {

using namespace crypto_objects_test;

constexpr int64_t kDay = 86400;
constexpr uint32_t kSha512 = 3;  // the engine library's hash id

// A set record with this creation time and expiry days, read from its serialized form.
std::unique_ptr<vaulder_hashed_passphrase> set_record(int64_t creation_time, int32_t expiry_days) {
  // The members follow the order of bufferize: set, time, days, snapshot, MAC, verifier, count,
  // salt. The MAC and verifier are mere patterns, which is enough here because is_expired reads
  // neither.
  return read_object<vaulder_hashed_passphrase>(object_envelope(
      20, concat({boolean(true), time8(creation_time), int32(expiry_days), varint(7),
                  clear_buffer(pattern(1, 64)), clear_buffer(pattern(2, 64)), int32(16384),
                  clear_buffer(pattern(3, 32))})));
}

TEST(HashedPassphraseExpiry, TheShorterLifetimeCountsFromTheMidnightOfTheCreationDay) {
  // This rule puts June in daylight time, so 1 June begins at 04:00 UTC. Counting from UTC
  // midnight or from the creation moment would miss the expected second.
  ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
  // 15:00 local on 1 June 2023; the day began at midnight local.
  const int64_t creation = local_time(2023, 6, 1, 15);
  // No clock change falls on this day, so taking off 15 hours lands exactly on local midnight.
  const int64_t midnight = creation - 15 * 3600;
  const struct {
    int32_t stored;
    int32_t limit;
    int32_t effective;  // -1: never expires
  } rows[] = {
      {-1, -1, -1}, {-1, 90, 90}, {30, 90, 30}, {30, 10, 10}, {30, -1, 30}, {30, 30, 30},
  };
  for (const auto& row : rows) {
    auto record = set_record(creation, row.stored);
    // 400 days is past the longest lifetime in the table, 90 days, so the row that never expires
    // is tested at a time when the others would have expired.
    platform::FakeClock clock(creation + 400 * kDay);
    if (row.effective == -1) {
      EXPECT_FALSE(record->is_expired(row.limit, clock)) << row.stored << " " << row.limit;
      continue;
    }
    const int64_t expiry = midnight + row.effective * kDay;
    // Both sides of the boundary are tried: with 30 stored and a limit of 10, midnight + 864000
    // seconds is still valid and one second more is expired.
    clock.Set(expiry);
    EXPECT_FALSE(record->is_expired(row.limit, clock)) << row.stored << " " << row.limit;
    clock.Set(expiry + 1);
    EXPECT_TRUE(record->is_expired(row.limit, clock)) << row.stored << " " << row.limit;
  }
}

TEST(HashedPassphraseExpiry, ACreationTimeOutsideTheCalendarCountsAsExpired) {
  ScopedTimeZone zone("UTC0");
  // With the clock at 0, far before this creation time, plain arithmetic would answer "not
  // expired", so true has to come from the failed calendar conversion. The stored 30 matters too:
  // with -1 on both sides the answer would be false before the conversion is tried.
  auto record = set_record(INT64_MAX, 30);
  platform::FakeClock clock(0);
  EXPECT_TRUE(record->is_expired(-1, clock));
}

}  // namespace

namespace {

using namespace key_records_test;
using crypto_objects_test::bytes_of;
using vaulder::test_support::log_capture;

// The policy MAC composed independently: the engine's HMAC-SHA-512 (64-byte pads) over the
// three fields, keyed by the passphrase symmetric key, which is PBKDF2 (1024 + 1 rounds of
// the same HMAC) of the passphrase key and its salt.
bytes reference_policy_mac(account& user, int64_t creation_time, int32_t expiry_days,
                           uint32_t snapshot) {
  // The account's passphrase key must be open here, since get_key without a passphrase is fatal on
  // a closed one.
  const auto* data = user.passphrase_key.get_key().get_data();
  ClearBuffer hashed;
  data->key.GetClearBuffer(hashed);
  const bytes key = test_support::openssl_pbkdf2_plus_one(kSha512, bytes_of(hashed),
                                                          bytes_of(data->salt), 1024, 32);
  uint8_t fields[16];
  byte_order::store_le64(fields, static_cast<uint64_t>(creation_time));
  byte_order::store_le32(fields + 8, static_cast<uint32_t>(expiry_days));
  byte_order::store_le32(fields + 12, snapshot);
  // All 16 bytes go in at once, while the record feeds them as chunks of 8, 4 and 4; an HMAC
  // depends on the bytes and not on how they are split, so both must agree.
  return test_support::openssl_hmac64(kSha512, key, bytes(fields, fields + 16));
}

// The clear bytes of an open passphrase key.
ClearBuffer passphrase_bytes(const vaulder_passphrase_key::key_reference& key) {
  ClearBuffer out;
  key.get_data()->key.GetClearBuffer(out);
  return out;
}

class HashedPassphraseTest : public KeyRecordsTest {};

TEST_F(HashedPassphraseTest, ValidatesTheRightPassphraseAndItsPolicyMac) {
  account user("alice", "correct horse");
  vaulder_hashed_passphrase record;
  record.set_passphrase(user.manager, kCreated, 90, 0x12345678u, user.typed,
                        user.passphrase_key.get_key());
  EXPECT_EQ(record.get_iteration_count(),
            static_cast<int32_t>(vaulder_crypto_manager::kMinimumIterationCount));
  EXPECT_EQ(record.get_salt().GetSize(), 32u);
  EXPECT_EQ(record.get_verifier().GetSize(), 64u);
  EXPECT_EQ(bytes_of(record.get_policy_mac()),
            reference_policy_mac(user, kCreated, 90, 0x12345678u));

  // Read back in a later session, with the passphrase key record read back too.
  auto stored = round_trip(record);
  auto passphrase_key = round_trip(user.passphrase_key);
  user.new_session();
  {
    log_capture log;
    EXPECT_FALSE(
        stored->validate(user.manager, ObfuscatedString("correct horsf"), *passphrase_key));
    EXPECT_EQ(log_capture::lines(),
              std::vector<std::string>{"vaulder_hashed_passphrase::validate: invalid passphrase"});
    // The verifier failed first, so validate returned before it asked for the key.
    EXPECT_FALSE(passphrase_key->is_open());
  }
  EXPECT_TRUE(stored->validate(user.manager, user.typed, *passphrase_key));
  // Opening the key is a side effect of the successful validate, and the get_key call without a
  // passphrase below relies on it.
  EXPECT_TRUE(passphrase_key->is_open());

  // A new snapshot keeps the passphrase and renews the MAC.
  stored->change_passphrase_policy_snapshot(user.manager, 7, passphrase_key->get_key());
  int32_t days = 0;
  uint32_t snapshot = 0;
  stored->get_passphrase_policy_snapshot(&days, &snapshot);
  EXPECT_EQ(days, 90);
  EXPECT_EQ(snapshot, 7u);
  // This would fail if the snapshot had changed without its MAC, as the MAC is now checked over
  // snapshot 7.
  EXPECT_TRUE(stored->validate(user.manager, user.typed, *passphrase_key));
}

TEST_F(HashedPassphraseTest, AlteredLifetimeOrSnapshotFailsValidation) {
  account user("alice");
  vaulder_hashed_passphrase record;
  record.set_passphrase(user.manager, kCreated, 30, 0xABCDu, user.typed,
                        user.passphrase_key.get_key());
  const bytes written = write_object(record);
  // Offsets in the object (after the 5-byte envelope header and the 2-byte object header):
  // set at 0, creation time at 1..8, expiry days 1E (one byte) at 9, snapshot CD D7 02 at 10.
  const struct {
    const char* name;
    size_t offset;
    uint8_t value;
    const char* log;
  } rows[] = {
      {"creation time", 7 + 1, 0x01, "vaulder_hashed_passphrase::validate: invalid policy MAC"},
      {"expiry days", 7 + 9, 0x7F, "vaulder_hashed_passphrase::validate: invalid policy MAC"},
      {"policy snapshot", 7 + 10, 0xCE, "vaulder_hashed_passphrase::validate: invalid policy MAC"},
  };
  // Guards the hand-counted offsets: if the layout moved, the rows below would alter some other
  // field.
  ASSERT_EQ(written[7 + 9], 30);
  for (const auto& row : rows) {
    bytes object(written.begin() + 5, written.end());
    // Row offsets count from the start of the envelope, which has been cut off, so expiry days at
    // 16 becomes index 11. Each new value keeps its field's encoded length: 7F is still a single
    // byte, and CE keeps the continuation bit of CD.
    object[row.offset - 5] = row.value;
    auto altered = read_object<vaulder_hashed_passphrase>(crypto_objects_test::envelope(object));
    log_capture log;
    // The passphrase is right and the verifier, salt and count are unaltered, so the check gets
    // past the verifier and it is the MAC that refuses.
    EXPECT_FALSE(altered->validate(user.manager, user.typed, user.passphrase_key)) << row.name;
    EXPECT_EQ(log_capture::lines(), std::vector<std::string>{row.log}) << row.name;
  }
}

TEST_F(HashedPassphraseTest, ACountOrSaltTheHashWouldRefuseIsAnInvalidRecord) {
  account user("alice");
  // Each row breaks one condition: the count in the first two, then a salt of the right length
  // that is all zero, then a salt one byte short.
  const struct {
    int32_t count;
    bytes salt;
  } rows[] = {
      {16383, crypto_objects_test::pattern(1, 32)},
      {-1, crypto_objects_test::pattern(1, 32)},
      {16384, bytes(32, 0)},
      {16384, crypto_objects_test::pattern(1, 31)},
  };
  for (const auto& row : rows) {
    auto record = read_object<vaulder_hashed_passphrase>(crypto_objects_test::object_envelope(
        20,
        crypto_objects_test::concat(
            {crypto_objects_test::boolean(true), crypto_objects_test::time8(kCreated),
             crypto_objects_test::int32(-1), crypto_objects_test::varint(0),
             crypto_objects_test::clear_buffer(crypto_objects_test::pattern(9, 64)),
             crypto_objects_test::clear_buffer(crypto_objects_test::pattern(8, 64)),
             crypto_objects_test::int32(row.count), crypto_objects_test::clear_buffer(row.salt)})));
    log_capture log;
    // The patterned verifier would not match either, so the "invalid record" line shows that the
    // shape is checked before anything is hashed.
    EXPECT_FALSE(record->validate(user.manager, user.typed, user.passphrase_key));
    EXPECT_EQ(log_capture::lines(),
              std::vector<std::string>{"vaulder_hashed_passphrase::validate: invalid record"});
  }
}

TEST_F(HashedPassphraseTest, PassphraseKeyOpensAgainOnlyWithThePassphrase) {
  account user("alice");
  const ClearBuffer first = passphrase_bytes(user.passphrase_key.get_key());
  EXPECT_EQ(user.passphrase_key.get_salt().GetSize(), 32u);
  user.new_session();
  EXPECT_FALSE(user.passphrase_key.is_open());
  // A new session closes the key, and without the passphrase there is nothing to reopen it with,
  // so this call is a fatal stop and not a failed result.
  EXPECT_VAULDER_FATAL(user.passphrase_key.get_key(), "vaulder_passphrase_key::get_key");
  const auto& reopened = user.passphrase_key.get_key(user.manager, user.typed);
  // The same passphrase on the same record must give the same key bytes in every session, or MACs
  // made earlier would stop matching.
  EXPECT_EQ(passphrase_bytes(reopened), first);
  vaulder_passphrase_key unset;
  // A record that was never set is fatal even when a passphrase is supplied.
  EXPECT_VAULDER_FATAL(unset.get_key(user.manager, user.typed), "vaulder_passphrase_key::get_key");
}

}  // namespace
}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
