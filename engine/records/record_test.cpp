// The record base: counted ownership through vaulder_record_pointer, the two fatal stops of
// the count, and that neither the record number nor the count travels with the bytes.
#include "engine/records/record.h"

#include <gtest/gtest.h>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/global_values.h"
#include "engine/records/record_pointer.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using crypto_objects_test::read_object;
using crypto_objects_test::write_object;

// A stored record that reports its destruction.
class probe : public vaulder_record {
 public:
  explicit probe(int* destroyed) : destroyed_(destroyed) {}
  // Counts destructions instead of setting a flag, so a double delete would show as 2. The counter
  // must outlive the probe.
  ~probe() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(RecordTest, ANewRecordHasNoNumberAndNoReferencesAndIsDeletedDirectly) {
  int destroyed = 0;
  auto* record = new probe(&destroyed);
  EXPECT_EQ(record->get_record_number(), static_cast<int32_t>(0x80000000u));
  EXPECT_EQ(record->get_reference_count(), 0);
  delete record;
  EXPECT_EQ(destroyed, 1);
}

// Follows one record through copy, move, self-assignment and reset.
TEST(RecordTest, TheLastOfTheCountedReferencesDeletesTheRecordOnce) {
  int destroyed = 0;
  auto* record = new probe(&destroyed);
  vaulder_record_pointer<probe> first(record);
  {
    // The copy raises the count from 1 to 2. The move into third leaves it at 2 and empties
    // second, so leaving the scope releases one reference, not two.
    vaulder_record_pointer<probe> second = first;
    vaulder_record_pointer<probe> third(std::move(second));
    EXPECT_EQ(record->get_reference_count(), 2);
    EXPECT_FALSE(second);
  }
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(record->get_reference_count(), 1);
  // Self-assignment must neither leak a reference nor drop the last one.
  first = first;
  EXPECT_EQ(record->get_reference_count(), 1);
  first.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(RecordTest, ReassigningAPointerReleasesWhatItHeld) {
  int destroyed = 0;
  vaulder_record_pointer<probe> pointer(new probe(&destroyed));
  // The first record goes from count 1 to 0 and is deleted; the new one is held at 1.
  pointer.reset(new probe(&destroyed));
  EXPECT_EQ(destroyed, 1);
  vaulder_record_pointer<probe> other(new probe(&destroyed));
  // Deletes the second record. The third changes holder without a new reference, so its count
  // stays 1.
  pointer = std::move(other);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(pointer->get_reference_count(), 1);
}

// A fresh record's count goes from 0 to -1, which meets the fatal check before the delete is
// considered.
TEST(RecordDeathTest, ReleasingARecordWithoutReferencesStops) {
  EXPECT_VAULDER_FATAL(
      {
        int destroyed = 0;
        probe record(&destroyed);
        record.decrement_reference_count();
      },
      "Function: vaulder_record::decrement_reference_count\n(.|\n)*Error: invalid reference count");
}

// Here the count is 1 when the destructor runs, with no pointer class involved.
TEST(RecordDeathTest, DeletingARecordThatIsStillReferencedStops) {
  EXPECT_VAULDER_FATAL(
      {
        auto* record = new vaulder_global_values();
        record->add_reference();
        delete record;
      },
      "Function: vaulder_record::~vaulder_record\n(.|\n)*Error: invalid reference count");
}

TEST(RecordTest, NeitherTheNumberNorTheCountTravelsWithTheBytes) {
  vaulder_record_pointer<vaulder_global_values> cached(new vaulder_global_values());
  // With number 42 and count 1, both members differ from their defaults, so either one leaking
  // into the bytes would show in the copy.
  cached->set_record_number(42);
  const auto copy = read_object<vaulder_global_values>(write_object(*cached));
  EXPECT_EQ(copy->get_record_number(), vaulder_record::kNoRecordNumber);
  EXPECT_EQ(copy->get_reference_count(), 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
