// Deleted-object records: opaque members written and read back unchanged.
#include "engine/records/deleted_object.h"

#include <gtest/gtest.h>

#include "engine/objects/testing/crypto_objects_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;

// Checks the layout twice: a default record against composed bytes, then a filled one read in and
// written out again.
TEST(DeletedObjectTest, MembersReadBackAsWritten) {
  vaulder_deleted_object fresh;
  // Even an empty record embeds a complete share list object: tag 6, version 2, then two zero
  // bytes.
  EXPECT_EQ(write_object(fresh),
            object_envelope(16, concat({{0}, {0}, text(""), time8(0), {6, 2, 0, 0}})));

  // The largest 64-bit value and a negative time would show any narrowing or lost sign.
  const bytes members = concat({varint(0xFFFFFFFFFFFFFFFFull),
                                varint(77),
                                text("gone.doc"),
                                time8(-5),
                                {6, 2, 3, 1, 0, 5, 2},
                                text("bob"),
                                varint(0x80000FFF)});
  const auto read = read_object<vaulder_deleted_object>(object_envelope(16, members));
  EXPECT_EQ(read->first_value, 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(read->second_value, 77u);
  EXPECT_EQ(read->text, "gone.doc");
  EXPECT_EQ(read->time, -5);
  EXPECT_EQ(read->share_list.get_list_version(), 3u);
  // Also covers the share list bytes that no expectation above looks at.
  EXPECT_EQ(write_object(*read), object_envelope(16, members));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
