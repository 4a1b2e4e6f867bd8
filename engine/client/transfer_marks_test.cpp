// The enqueued marks: one transfer per object, its request id and flags read back, and the
// broken invariants of marking twice and of asking for a mark that is not there.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"
#include "testing/support/log_capture.h"

namespace {

TEST(TransferMarksTest, AMarkHoldsItsRequestIdAndFlagsUntilRemoved) {
  struct row {
    int32_t request_id;
    bool upload;
    bool keep_locked;
  };
  vaulder_client client;
  const row rows[] = {{1, true, true}, {2, true, false}, {0x7FFFFFFF, false, false}};
  for (const row& r : rows) {
    const uint64_t id = 0x100000000ull + static_cast<uint64_t>(r.request_id);
    client.mark_enqueued(id, r.request_id, r.upload, r.keep_locked);
    int32_t request_id = 0;
    bool upload = !r.upload;
    bool keep_locked = !r.keep_locked;
    ASSERT_TRUE(client.get_marked_enqueued(id, request_id, upload, keep_locked));
    EXPECT_EQ(request_id, r.request_id);
    EXPECT_EQ(upload, r.upload);
    EXPECT_EQ(keep_locked, r.keep_locked);
    EXPECT_EQ(client.get_marked_enqueued_request_id(id), r.request_id);
    EXPECT_EQ(client.get_marked_enqueued_keep_locked(id), r.keep_locked);
    EXPECT_TRUE(client.is_enqueued(id));
    EXPECT_EQ(client.is_enqueued_for_upload(id), r.upload);
    EXPECT_EQ(client.is_enqueued_for_download(id), !r.upload);
    client.unmark_enqueued(id);
    EXPECT_FALSE(client.is_enqueued(id));
    EXPECT_FALSE(client.is_enqueued_for_upload(id));
    EXPECT_FALSE(client.is_enqueued_for_download(id));
    EXPECT_FALSE(client.get_marked_enqueued(id, request_id, upload, keep_locked));
  }
}

TEST(TransferMarksDeathTest, MarkingTwiceOrAMissingMarkStopsTheProcess) {
  // The fatal stop's text reaches the death test through standard error.
  vaulder::SetLogSink(&vaulder::test_support::log_to_stderr);
  vaulder_client client;
  client.mark_enqueued(7, 1, false, false);
  EXPECT_DEATH(client.mark_enqueued(7, 2, true, false), "duplicate id");
  EXPECT_DEATH(client.unmark_enqueued(8), "invalid id");
  EXPECT_DEATH(static_cast<void>(client.get_marked_enqueued_request_id(8)), "invalid id");
}

}  // namespace
