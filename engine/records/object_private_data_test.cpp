// Object private data on every database of the factory list: sealed for its owner, read
// back after the owner adds a newer key set, handed to an object summary through the
// database, and refused with a log line (never a stop) when what the server sent does not
// fit, does not open or does not decode.
#include "engine/records/object_private_data.h"

#include <gtest/gtest.h>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/object_info.h"
#include "engine/records/testing/database_factories.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;
using records_testing::fixture_office;
using vaulder::test_support::log_capture;

constexpr uint64_t kObjectId = 4242;

// The members of a private-data record, composed from the format's rules.
struct record_fields {
  // The defaults describe a record that was never filled: timestamp 0, key index -1 and both
  // buffers empty. Tests change only the members they are about.
  uint64_t object_id = kObjectId;
  uint64_t timestamp = 0;
  std::string user_name = "alice";
  int64_t time = 1700000000;
  int32_t key_index = -1;
  bytes wrapped_key;
  bytes data;

  // Builds the bytes without calling the record's own bufferize, so a changed member order or
  // encoding there shows up as a mismatch instead of cancelling itself out.
  bytes envelope() const {
    return object_envelope(
        17, concat({varint(object_id), varint(timestamp), text(user_name), time8(time),
                    int32(key_index), clear_buffer(wrapped_key), clear_buffer(data)}));
  }
  std::unique_ptr<vaulder_object_private_data> read() const {
    return read_object<vaulder_object_private_data>(envelope());
  }
};

template <class Factory>
class ObjectPrivateDataTest : public ::testing::Test {
 protected:
  // The member initialisers below have already run, so `manager_` and `alice_` are usable here.
  // The renewal touches only this fixture's copy of alice, which then holds key sets 0 and 1.
  ObjectPrivateDataTest() {
    records_testing::fast_hashing fast;
    alice_->make_key_set(manager_, -1);  // alice renews her keys after sealing (below)
  }

  // A record of alice's sealed before she renewed her keys, stamped by the server.
  record_fields sealed_before_renewal() {
    // A new clone from the office does not have the key set added to `alice_`, so sealing with it
    // uses index 0. That gives data wrapped by the older of the two sets `alice_` holds.
    auto before = office_.clone_user("alice");
    vaulder_object_private_data record;
    record.set_object_id(kObjectId);
    record.set_username("alice");
    record.set_time(1700000000);
    record.set_private_data(&options_, manager_, *before);
    EXPECT_EQ(record.get_key_index(), 0);
    // Object id, user name and time are not copied over because the defaults of record_fields
    // equal the values set above. Changing one side means changing the other.
    record_fields fields;
    fields.timestamp = 77;
    fields.key_index = record.get_key_index();
    fields.wrapped_key = bytes_of(record.get_wrapped_data_key());
    fields.data = bytes_of(record.get_encrypted_data());
    return fields;
  }

  // Opens as the renewed alice, so a record with key index 0 exercises the lookup of a set that is
  // no longer the current one.
  bool read(const vaulder_object_private_data& record, vaulder_object_builder builder,
            uint32_t class_tag, std::unique_ptr<vaulder_serialized_object>& out) {
    return record.get_private_data(manager_, *alice_, builder, class_tag, out);
  }

  // Declaration order matters: `manager_` and `alice_` are initialised from `office_`, so it has
  // to come first.
  fixture_office& office_ = fixture_office::at_level(0);
  vaulder_crypto_manager& manager_ = office_.manager();
  std::unique_ptr<vaulder_user> alice_ = office_.clone_user("alice");
  ClearBuffer options_{"alice's view of object 4242"};
};
TYPED_TEST_SUITE(ObjectPrivateDataTest, records_testing::database_factories);

TYPED_TEST(ObjectPrivateDataTest, ReadsBackAfterANewerKeySetAndThroughTheDatabase) {
  const record_fields fields = this->sealed_before_renewal();
  const auto record = fields.read();
  std::unique_ptr<vaulder_serialized_object> out;
  ASSERT_TRUE(
      this->read(*record, &vaulder_engine_serializer::object_builder, ClearBuffer::kClassTag, out));
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(*static_cast<ClearBuffer*>(out.get()) == this->options_);

  // Sealed now, the current (newer) key set is used.
  vaulder_object_private_data fresh;
  // The same call gave index 0 for the clone without the renewal; here `alice_` has two sets and
  // the current one is 1.
  fresh.set_private_data(&this->options_, this->manager_, *this->alice_);
  EXPECT_EQ(fresh.get_key_index(), 1);
  // Comparing the written bytes covers each serialized member at once, the two buffers included.
  EXPECT_EQ(write_object(*fresh.clone()), write_object(fresh));

  auto database = TypeParam::make(this->manager_, *this->alice_);
  database->store_object_private_data(*record);
  vaulder_object_info summary;
  summary.begin(vaulder_object_info::kPrivateData, 1, kObjectId, 9);
  summary.fill_private_data(database->database(), this->manager_,
                            &vaulder_engine_serializer::object_builder, ClearBuffer::kClassTag);
  ASSERT_NE(summary.get_private_data_object(), nullptr);
  EXPECT_TRUE(*static_cast<ClearBuffer*>(summary.get_private_data_object().get()) ==
              this->options_);

  // No record of this object, or only another user's: none, and the out object untouched.
  record_fields bobs = fields;
  // This record keeps alice's sealed buffers and changes only the name and object id, so the
  // lookup of 99 must fail on the user name. Object 5 has no record at all.
  bobs.user_name = "bob";
  bobs.object_id = 99;
  database->store_object_private_data(*bobs.read());
  for (const uint64_t object_id : {uint64_t{5}, uint64_t{99}}) {
    // A lookup that finds no record leaves the caller's object alone, whereas get_private_data
    // clears it before anything else. The "kept" value tells the two apart.
    std::unique_ptr<vaulder_serialized_object> kept = std::make_unique<ClearBuffer>("kept");
    EXPECT_FALSE(database->database().get_current_user_object_private_data(
        this->manager_, object_id, &vaulder_engine_serializer::object_builder,
        ClearBuffer::kClassTag, kept));
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(*static_cast<ClearBuffer*>(kept.get()) == ClearBuffer("kept"));
    // The summary still holds the object filled in above, so starting again for another object
    // must also drop that one.
    summary.begin(vaulder_object_info::kPrivateData, 1, object_id, 9);
    summary.fill_private_data(database->database(), this->manager_,
                              &vaulder_engine_serializer::object_builder, ClearBuffer::kClassTag);
    EXPECT_EQ(summary.get_private_data_object(), nullptr);
  }
}

TYPED_TEST(ObjectPrivateDataTest, ARecordWithoutDataYetReadsAsNone) {
  // Both buffers are empty and the timestamp is 0, so reading returns true before the key index is
  // looked at; the default -1 does no harm here.
  const auto record = record_fields().read();
  std::unique_ptr<vaulder_serialized_object> out = std::make_unique<ClearBuffer>("stale");
  EXPECT_TRUE(
      this->read(*record, &vaulder_engine_serializer::object_builder, ClearBuffer::kClassTag, out));
  EXPECT_EQ(out, nullptr);

  auto database = TypeParam::make(this->manager_, *this->alice_);
  database->store_object_private_data(*record);
  out = std::make_unique<ClearBuffer>("stale");
  // True with a null object means that a record was found but holds no data. A missing record
  // gives false instead, as the test above shows.
  EXPECT_TRUE(database->database().get_current_user_object_private_data(
      this->manager_, kObjectId, &vaulder_engine_serializer::object_builder, ClearBuffer::kClassTag,
      out));
  EXPECT_EQ(out, nullptr);
}

// A builder that knows no class at all.
std::unique_ptr<vaulder_serialized_object> no_class(uint32_t) {
  // Throws instead of returning null, so the row using it checks that an exception from a builder
  // ends as a false result and a log line and does not escape get_private_data.
  vaulder::throw_serialization_failure("no_class: unknown class tag");
}

TYPED_TEST(ObjectPrivateDataTest, WhatTheServerSentThatDoesNotFitIsRefusedWithALine) {
  const record_fields good = this->sealed_before_renewal();
  // Each call starts from a new copy of `good`, so a row differs from a readable record only by
  // its own change.
  const auto with = [&](const std::function<void(record_fields&)>& change) {
    record_fields fields = good;
    change(fields);
    return fields.read();
  };
  constexpr char kMethod[] = "vaulder_object_private_data::get_private_data: ";
  // The reason tells which step refused the record. `alice_` holds sets 0 and 1, so indexes 2 and
  // -1 fail the range check, while 1 passes it and fails later because set 0 wrapped the key.
  // "invalid data" means that a buffer did not open, "corrupt data" that it opened but did not
  // give an object of the wanted class.
  const struct {
    const char* name;
    std::unique_ptr<vaulder_object_private_data> record;
    vaulder_object_builder builder;
    uint32_t class_tag;
    const char* reason;
  } rows[] = {
      {"a timestamp but no data", with([](record_fields& f) {
         // The timestamp stays 77, so this record does not count as one without data yet, although
         // both buffers are empty.
         f.wrapped_key.clear();
         f.data.clear();
       }),
       &vaulder_engine_serializer::object_builder, ClearBuffer::kClassTag, "invalid private data"},
      {"no wrapped key", with([](record_fields& f) { f.wrapped_key.clear(); }),
       &vaulder_engine_serializer::object_builder, ClearBuffer::kClassTag, "invalid private data"},
      {"no data", with([](record_fields& f) { f.data.clear(); }),
       &vaulder_engine_serializer::object_builder, ClearBuffer::kClassTag, "invalid private data"},
      {"a key index without key set", with([](record_fields& f) { f.key_index = 2; }),
       &vaulder_engine_serializer::object_builder, ClearBuffer::kClassTag, "invalid key index"},
      {"a negative key index", with([](record_fields& f) { f.key_index = -1; }),
       &vaulder_engine_serializer::object_builder, ClearBuffer::kClassTag, "invalid key index"},
      {"the key of the other key set", with([](record_fields& f) { f.key_index = 1; }),
       &vaulder_engine_serializer::object_builder, ClearBuffer::kClassTag, "invalid data"},
      {"a wrapped key that does not open",
       with([](record_fields& f) { f.wrapped_key[f.wrapped_key.size() / 2] ^= 0x01; }),
       &vaulder_engine_serializer::object_builder, ClearBuffer::kClassTag, "invalid data"},
      {"data that does not open", with([](record_fields& f) { f.data.back() ^= 0x01; }),
       &vaulder_engine_serializer::object_builder, ClearBuffer::kClassTag, "invalid data"},
      {"data that does not decode", with([](record_fields&) {}), &no_class, ClearBuffer::kClassTag,
       "corrupt data"},
      {"data of another class", with([](record_fields&) {}),
       &vaulder_engine_serializer::object_builder, ObfuscatedString::kClassTag, "corrupt data"},
  };
  auto database = TypeParam::make(this->manager_, *this->alice_);
  // Taken by reference because a row owns its record through a unique_ptr and cannot be copied.
  for (const auto& row : rows) {
    // Made anew for each row, so the last line checked below comes from this row's read.
    log_capture log;
    std::unique_ptr<vaulder_serialized_object> out;
    EXPECT_FALSE(this->read(*row.record, row.builder, row.class_tag, out)) << row.name;
    EXPECT_EQ(out, nullptr) << row.name;
    // Stops here when nothing was logged, since back() on an empty list is undefined.
    ASSERT_FALSE(log.lines().empty()) << row.name;
    // The whole line is compared, so the method name, the separator and the reason wording in the
    // record's code must stay in step with this table.
    EXPECT_EQ(log.lines().back(), std::string(kMethod) + row.reason) << row.name;

    // Through the database and a summary: no private data, and the process goes on.
    database->store_object_private_data(*row.record);
    vaulder_object_info summary;
    summary.begin(vaulder_object_info::kPrivateData, 1, kObjectId, 9);
    summary.fill_private_data(database->database(), this->manager_, row.builder, row.class_tag);
    // The fill gives no result that is checked here; a refused record shows as a null object in
    // the summary.
    EXPECT_EQ(summary.get_private_data_object(), nullptr) << row.name;
  }
}

TEST(ObjectPrivateDataRecordTest, TheComposedBytesAndClones) {
  // Pins the bytes of an untouched record: zero id, timestamp and time, an empty name, index -1,
  // and two empty buffers that are still written as embedded objects.
  vaulder_object_private_data fresh;
  EXPECT_EQ(
      write_object(fresh),
      object_envelope(
          17,
          concat({{0}, {0}, text(""), time8(0), int32(-1), clear_buffer({}), clear_buffer({})})));
  record_fields fields;
  fields.timestamp = 300;
  fields.key_index = 2;
  // Arbitrary bytes are enough, and key index 2 needs no matching key set, because reading and
  // writing the record neither opens the buffers nor checks the index.
  fields.wrapped_key = pattern(1, 40);
  fields.data = pattern(9, 70);
  const auto read = fields.read();
  EXPECT_EQ(read->get_username(), "alice");
  EXPECT_EQ(read->get_object_id(), kObjectId);
  EXPECT_EQ(read->get_timestamp(), 300u);
  // Bytes go to a record, to its clone and back to bytes, so a member lost in reading, copying or
  // writing makes this fail.
  EXPECT_EQ(write_object(*read->clone()), fields.envelope());
}

TEST(ObjectPrivateDataRecordDeathTest, SealingNothingStops) {
  fixture_office& office = fixture_office::at_level(0);
  auto alice = office.clone_user("alice");
  vaulder_object_private_data record;
  // The null object is passed straight on to the sealing call, which stops the process. The
  // expected text is the method name handed over with it, so renaming that string breaks this
  // test.
  EXPECT_VAULDER_FATAL(record.set_private_data(nullptr, office.manager(), *alice),
                       "Function: vaulder_object_private_data::set_private_data\n");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
