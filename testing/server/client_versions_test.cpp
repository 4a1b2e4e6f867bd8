// Version transfers end to end: one client uploads a document's first version and a delta
// version, another downloads them, and both rebuild byte-identical to the source blocks.
#include "testing/server/client_versions_test_support.h"

namespace vaulder::client_testing {
namespace {

class ClientVersionsTest : public client_versions_test {};

// A second version: a block of the first replaced, a block inserted, the tail cut.
Bytes edited(const Bytes& first) {
  Bytes out(first.begin(), first.begin() + 40000);
  const Bytes inserted = stream_testing::RandomBytes(5000, 7);
  out.insert(out.end(), inserted.begin(), inserted.end());
  out.insert(out.end(), first.begin() + 40000, first.end() - 3000);
  std::fill(out.begin() + 70000, out.begin() + 71000, 0x5A);
  return out;
}

TEST_F(ClientVersionsTest, FirstAndDeltaVersionsReachTheOtherMemberByteIdentical) {
  start_server();
  const Bytes first = stream_testing::RandomBytes(100000, 1);
  const Bytes second = edited(first);
  const uint64_t id = office()->create_document(kUser1);

  synchronise(kUser1);
  const uint32_t v1 = create_version(id, 0);
  ASSERT_NO_FATAL_FAILURE(upload(id, v1, first));
  const uint32_t v2 = create_version(id, v1);
  ASSERT_NO_FATAL_FAILURE(upload(id, v2, second));
  expect_version(id, v2, false, second);
  stop_and_wait();
  // The delta carries the edits, not the whole second version.
  EXPECT_LT(office()->version_content(id, v2).size(), second.size() / 4);
  expect_data_file_matches_records(kUser1, id);

  recorder_.clear();
  synchronise(kUser2);
  download(id);
  expect_version(id, v1, true, first);
  expect_version(id, v2, false, second);
  stop_and_wait();
  expect_data_file_matches_records(kUser2, id);
  EXPECT_TRUE(server_->breaches().empty());
}

}  // namespace
}  // namespace vaulder::client_testing
