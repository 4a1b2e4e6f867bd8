// The peer's objects against a client at the level of messages: the object phase in pages
// brings every record the user may see byte for byte, a later phase brings changes and
// deletions, contents download within a budget, uploads are the user's own checked changes,
// and refusals, out-of-sync answers and short downloads end what they answer.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/messages/chunk_messages.h"
#include "engine/messages/sync_messages.h"
#include "engine/records/testing/fixture_objects.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/streams/testing/test_bytes.h"
#include "testing/peer/message_client.h"
#include "testing/peer/peer_connection.h"
#include "testing/peer/peer_office.h"
#include "testing/peer/peer_test_session.h"

namespace {
namespace VAULDER_UNITY_ID {

using namespace vaulder::test_peer;
using vaulder::records_testing::bytes_of;

// Five users and five objects; object 3 (created by user03) leaves out user02, and object 5
// has a version 3 that user01 has created but not uploaded.
office& five_objects() {
  static office* shared = new office(sized_office(5, 5));
  return *shared;
}

bool logged_in(message_client& client, office& o, const std::string& user_name) {
  return client.initialize() && client.log_in(o.name(), user_name, o.passphrase(user_name));
}

connection_settings pages_of_two() {
  connection_settings settings;
  settings.object_page = 2;
  return settings;
}

void expect_objects_of_office(const message_client& client, office& o,
                              const std::vector<uint64_t>& ids) {
  ASSERT_EQ(client.held().objects.size(), ids.size());
  for (const uint64_t id : ids) {
    ASSERT_EQ(client.held().objects.count(id), 1u) << id;
    const auto expected = o.object_copy(id);
    ASSERT_NE(expected, nullptr) << id;
    EXPECT_EQ(bytes_of(*client.held().objects.at(id)), bytes_of(*expected)) << id;
  }
}

TEST(PeerObjectsTest, PagesOfObjectsArriveByteForByteAndTheirContentsWithinABudget) {
  office& o = five_objects();
  {
    peer_session session(o, pages_of_two());
    message_client client(session.peer());
    ASSERT_TRUE(logged_in(client, o, "user03"));
    ASSERT_TRUE(client.synchronise());
    EXPECT_EQ(client.held().object_rounds, 3);  // 2 + 2 + 1 objects
    expect_objects_of_office(client, o, {1, 2, 3, 4, 5});
    // Audits by several users, every signature checked by the merge.
    const auto& audits = client.held().objects.at(1)->get_audits();
    std::set<std::string> signers;
    for (const auto& audit : audits) signers.insert(audit->get_user_name());
    EXPECT_EQ(signers, (std::set<std::string>{"user01", "user02", "user03"}));

    for (uint64_t id = 1; id <= 5; ++id) ASSERT_TRUE(client.download(id, 700)) << id;
    // Version 1 of object 1 holds 1,020 bytes and version 2 300: two requests of at most 700.
    EXPECT_GT(client.held().download_requests, 5);
    for (const auto& [key, content] : client.held().contents) {
      EXPECT_EQ(content, o.version_content(key.first, key.second)) << key.first;
    }
    EXPECT_EQ(client.held().contents.size(), 10u);  // two complete versions per object
    // Everything held: no further request.
    const int requests = client.held().download_requests;
    ASSERT_TRUE(client.download(1, 700));
    EXPECT_EQ(client.held().download_requests, requests);
    EXPECT_TRUE(session.peer().breaches().empty());
  }
  // user02 does not see object 3.
  peer_session session(o, pages_of_two());
  message_client client(session.peer());
  ASSERT_TRUE(logged_in(client, o, "user02"));
  ASSERT_TRUE(client.synchronise());
  expect_objects_of_office(client, o, {1, 2, 4, 5});
  EXPECT_TRUE(session.peer().breaches().empty());
}

TEST(PeerObjectsTest, ALaterSynchronisationBringsChangesAndDeletions) {
  // An office of its own, since this test changes and deletes objects.
  office o(sized_office(3, 4));
  message_client::holdings held;
  {
    peer_session session(o, pages_of_two());
    message_client client(session.peer());
    ASSERT_TRUE(logged_in(client, o, "user02"));
    ASSERT_TRUE(client.synchronise());
    held = std::move(client.held());
  }
  const int32_t held_audits = held.objects.at(1)->get_audits().back()->get_audit_number();
  o.change_object(1, "user03", [&](vaulder_object& object, vaulder_user& user) {
    uint32_t id = 0;
    vaulder::records_testing::add_version(o.manager(), object, user, 2, 2, 40, &id);
  });
  o.delete_object(2);

  peer_session session(o, pages_of_two());
  message_client client(session.peer(), std::move(held));
  ASSERT_TRUE(logged_in(client, o, "user02"));
  ASSERT_TRUE(client.synchronise());
  EXPECT_EQ(client.held().object_rounds, 1);
  EXPECT_GT(client.held().objects.at(1)->get_audits().back()->get_audit_number(), held_audits);
  expect_objects_of_office(client, o, {1, 3, 4});
  ASSERT_TRUE(client.download(1, 1 << 20));
  EXPECT_EQ(client.held().contents.at({1, 3}), o.version_content(1, 3));
  EXPECT_EQ(client.held().contents.at({1, 3}).size(), 80u);
  EXPECT_TRUE(session.peer().breaches().empty());
}

// user03 uploads version 3 of object 2 in two chunks; what the office refuses changes nothing.
TEST(PeerObjectsTest, UploadsAreTheUsersOwnChangesWithTheChunkTheyAdd) {
  office o(sized_office(3, 2));
  const uint64_t object_id = 2;  // the last object: version 3 created by user03, not uploaded
  peer_session session(o);
  message_client client(session.peer());
  ASSERT_TRUE(logged_in(client, o, "user03"));
  ASSERT_TRUE(client.synchronise());
  const auto chunk_of = [&](const std::string& actor, int32_t size, bool last) {
    return o.prepare_change(object_id, actor, [&](vaulder_object& object, vaulder_user& user) {
      object.action_upload_version_chunk(
          o.manager(), user, 3, last ? ClearBuffer("stream metadata") : ClearBuffer(),
          last ? ClearBuffer("stream hmac") : ClearBuffer(), size, last, last ? 1.0 : 0.5);
    });
  };
  const auto send = [&](std::unique_ptr<vaulder_object> change, uint32_t chunk_size) {
    msg_cr_upload_object_version_chunk upload;
    upload.object = std::move(change);
    upload.chunk.Set(std::vector<uint8_t>(chunk_size, 0x5A).data(), chunk_size);
    return client.exchange<msg_sr_upload_object_version_chunk>(upload);
  };

  const struct {
    const char* case_name;
    std::string actor;
    uint64_t retarget;  // another object id to send the change for, 0: none
    uint32_t chunk_size;
    const char* refusal;
  } refusals[] = {
      {"chunk shorter than the change says", "user03", 0, 199, "invalid chunk size"},
      {"chunk longer than the change says", "user03", 0, 201, "invalid chunk size"},
      {"another user's change", "user02", 0, 200, "invalid sender"},
      {"an object the office lacks", "user03", 99, 200, "unknown object"},
      {"a change of another object", "user03", 1, 200, "invalid change"},
  };
  for (const auto& row : refusals) {
    auto change = chunk_of(row.actor, 200, false);
    if (row.retarget != 0) change->set_object_id(row.retarget);
    const auto answer = send(std::move(change), row.chunk_size);
    ASSERT_NE(answer, nullptr) << row.case_name;
    EXPECT_FALSE(answer->success) << row.case_name;
    EXPECT_EQ(answer->error_text, row.refusal) << row.case_name;
    EXPECT_TRUE(o.version_content(object_id, 3).empty()) << row.case_name;
  }

  const auto first = send(chunk_of("user03", 200, false), 200);
  ASSERT_TRUE(first != nullptr && first->success);
  EXPECT_TRUE(o.gave_timestamp(first->object_timestamp));
  EXPECT_EQ(first->audit_time, office::kServerTime);
  EXPECT_EQ(o.object_copy(object_id)->get_timestamp(),
            static_cast<uint64_t>(first->object_timestamp));
  const auto last = send(chunk_of("user03", 100, true), 100);
  ASSERT_TRUE(last != nullptr && last->success);
  EXPECT_GT(last->object_timestamp, first->object_timestamp);
  EXPECT_EQ(o.version_content(object_id, 3), std::vector<uint8_t>(300, 0x5A));
  EXPECT_TRUE(o.object_copy(object_id)->get_versions().back()->is_complete());
  EXPECT_TRUE(session.peer().breaches().empty());
}

// A large upload is held whole: chunks that cross from the office's small blocks into the
// large ones made ahead (and from one large block into the next) read back the same, in whole
// and cut at any offset.
TEST(PeerObjectsTest, ALargeUploadIsHeldWholeAcrossTheOfficesBlocks) {
  office o(sized_office(3, 2));
  const uint64_t object_id = 2;  // version 3 created by user03, not uploaded
  peer_session session(o);
  message_client client(session.peer());
  ASSERT_TRUE(logged_in(client, o, "user03"));
  ASSERT_TRUE(client.synchronise());
  const std::vector<uint32_t> sizes = {700 << 10, 700 << 10, 3 << 20, 6 << 20, 100 << 10};
  std::vector<uint8_t> whole;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const bool last = i + 1 == sizes.size();
    const std::vector<uint8_t> chunk = vaulder::stream_testing::RandomBytes(sizes[i], i + 1);
    msg_cr_upload_object_version_chunk upload;
    upload.object =
        o.prepare_change(object_id, "user03", [&](vaulder_object& object, vaulder_user& user) {
          object.action_upload_version_chunk(
              o.manager(), user, 3, last ? ClearBuffer("stream metadata") : ClearBuffer(),
              last ? ClearBuffer("stream hmac") : ClearBuffer(), static_cast<int32_t>(sizes[i]),
              last, last ? 1.0 : 0.5);
        });
    upload.chunk.Set(chunk.data(), sizes[i]);
    const auto answer = client.exchange<msg_sr_upload_object_version_chunk>(upload);
    ASSERT_TRUE(answer != nullptr && answer->success) << i;
    whole.insert(whole.end(), chunk.begin(), chunk.end());
  }
  EXPECT_EQ(o.version_content(object_id, 3), whole);
  // Read as downloads read, in pieces of a prime size: no piece ends where a chunk did.
  std::vector<uint8_t> read;
  for (uint64_t at = 0; at < whole.size();) {
    const auto length = static_cast<uint32_t>(std::min<uint64_t>(999983, whole.size() - at));
    ClearBuffer piece;
    ASSERT_TRUE(
        o.read_versions(object_id, "user03", {3}, {static_cast<int64_t>(at)}, {length}, piece));
    read.insert(read.end(), piece.GetData(), piece.GetData() + piece.GetSize());
    at += length;
  }
  EXPECT_EQ(read, whole);
  EXPECT_TRUE(session.peer().breaches().empty());
}

// Reads of object 1's version 1 (1,020 bytes held) over and over, `total` bytes in all.
struct repeated_read {
  std::vector<int32_t> versions;
  std::vector<int64_t> offsets;
  std::vector<uint32_t> lengths;
};
repeated_read read_of(uint64_t total) {
  repeated_read out;
  for (uint64_t left = total; left > 0;) {
    const auto length = static_cast<uint32_t>(std::min<uint64_t>(1020, left));
    out.versions.push_back(1);
    out.offsets.push_back(0);
    out.lengths.push_back(length);
    left -= length;
  }
  return out;
}

// A range the office does not hold is refused before anything is allocated: a request for
// 4 GiB of a small version must not cost a block of that size, nor must a held range beside one
// that is not held, nor held ranges that come to more than one answer message carries. Object
// 1's version 1 holds 1,020 bytes, its version 2 300.
TEST(PeerObjectsTest, ARefusedReadAllocatesNothing) {
  office& o = five_objects();
  const repeated_read too_much = read_of(office::kMaximumReadBytes + 1);
  const struct {
    const char* case_name;
    std::vector<int32_t> versions;
    std::vector<int64_t> offsets;
    std::vector<uint32_t> lengths;
  } refusals[] = {
      {"the largest length", {1}, {0}, {0xFFFFFFFFu}},
      {"one byte past the end", {2}, {1}, {300}},
      {"a held range, then one that is not", {1, 2}, {0, 0}, {1020, 0xFFFFFFF0u}},
      {"a negative offset", {1}, {-1}, {1}},
      {"the largest offset and length", {1}, {INT64_MAX}, {0xFFFFFFFFu}},
      {"a version the office lacks", {77}, {0}, {1}},
      {"held ranges past what one answer carries", too_much.versions, too_much.offsets,
       too_much.lengths},
  };
  for (const auto& row : refusals) {
    ClearBuffer out;
    EXPECT_FALSE(o.read_versions(1, "user03", row.versions, row.offsets, row.lengths, out))
        << row.case_name;
    EXPECT_EQ(out.GetCapacity(), 0u) << row.case_name;
  }
  ClearBuffer held;
  ASSERT_TRUE(o.read_versions(1, "user03", {1, 2}, {1000, 0}, {20, 300}, held));
  const std::vector<uint8_t> first = o.version_content(1, 1);
  const std::vector<uint8_t> second = o.version_content(1, 2);
  ASSERT_EQ(first.size(), 1020u);
  std::vector<uint8_t> expected(first.begin() + 1000, first.end());
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(std::vector<uint8_t>(held.GetData(), held.GetData() + held.GetSize()), expected);
}

// The most one read gives fits in one answer message with the answer's other fields.
TEST(PeerObjectsTest, TheLargestReadFitsOneAnswerMessage) {
  office& o = five_objects();
  const repeated_read most = read_of(office::kMaximumReadBytes);
  msg_sr_download_object_version_chunks answer;
  ASSERT_TRUE(
      o.read_versions(1, "user03", most.versions, most.offsets, most.lengths, answer.chunk_data));
  EXPECT_EQ(answer.chunk_data.GetSize(), office::kMaximumReadBytes);
  answer.request_id = INT32_MAX;
  answer.success = true;
  ClearBuffer bytes;
  serialize_object_to_array(answer, bytes);
  EXPECT_LE(bytes.GetSize(), vaulder::kMaximumMessageSize);
}

// Each switch ends the step it answers, and none of them is the client's breach.
TEST(PeerObjectsTest, RefusalsOutOfSyncAnswersAndShortDownloadsAsATable) {
  office& o = five_objects();
  enum class step { synchronise, download };
  const struct {
    const char* case_name;
    uint32_t refused;
    uint32_t out_of_sync;
    bool short_download;
    step fails;
  } rows[] = {
      {"objects out of sync", 0, msg_cr_sync_objects::kType, false, step::synchronise},
      {"object ids refused", msg_cr_sync_objects::kType, 0, false, step::synchronise},
      {"changed objects refused", msg_cr_get_changed_objects::kType, 0, false, step::synchronise},
      {"download refused", msg_cr_download_object_version_chunks::kType, 0, false, step::download},
      {"download one byte short", 0, 0, true, step::download},
  };
  for (const auto& row : rows) {
    connection_settings settings = pages_of_two();
    if (row.refused != 0) settings.refused.insert(row.refused);
    if (row.out_of_sync != 0) settings.out_of_sync.insert(row.out_of_sync);
    settings.short_download = row.short_download;
    peer_session session(o, settings);
    message_client client(session.peer());
    ASSERT_TRUE(logged_in(client, o, "user04"));
    const bool synchronised = client.synchronise();
    EXPECT_EQ(synchronised, row.fails != step::synchronise) << row.case_name;
    if (synchronised) {
      EXPECT_FALSE(client.download(1, 4000)) << row.case_name;
      EXPECT_EQ(client.held().download_requests, 1) << row.case_name;
    }
    EXPECT_TRUE(session.peer().breaches().empty()) << row.case_name;
  }
}

// The newest audit numbers must match the ids of the page they answer, one for one.
TEST(PeerObjectsTest, AuditNumbersNotMatchingTheirIdsAreBreaches) {
  office& o = five_objects();
  const struct {
    const char* case_name;
    std::vector<int32_t> numbers;
    const char* breach;
  } rows[] = {
      {"one number short", {0}, "msg_cr_get_changed_objects: 1 audit numbers not matching 2 ids"},
      {"one number too many",
       {0, 0, 0},
       "msg_cr_get_changed_objects: 3 audit numbers not matching 2 ids"},
      {"an audit the object never had",
       {0, 999},
       "msg_cr_get_changed_objects: audit number 999 not matching object 2"},
      {"a negative number",
       {-1, 0},
       "msg_cr_get_changed_objects: audit number -1 not matching object 1"},
  };
  for (const auto& row : rows) {
    peer_session session(o, pages_of_two());
    message_client client(session.peer());
    ASSERT_TRUE(logged_in(client, o, "user01"));
    msg_cr_sync_users users;
    for (bool complete = false; !complete;) {
      const auto answer = client.exchange<msg_sr_sync_users>(users);
      ASSERT_NE(answer, nullptr);
      complete = answer->users_complete;
    }
    msg_cr_sync_objects sync;
    const auto ids = client.exchange<msg_sr_sync_objects>(sync);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->changed_object_ids, (std::vector<uint64_t>{1, 2}));
    msg_cr_get_changed_objects get;
    get.newest_audit_numbers = row.numbers;
    const auto changed = client.exchange<msg_sr_get_changed_objects>(get);
    ASSERT_NE(changed, nullptr);
    EXPECT_FALSE(changed->success) << row.case_name;
    EXPECT_EQ(session.peer().breaches(), std::vector<std::string>{row.breach}) << row.case_name;
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
