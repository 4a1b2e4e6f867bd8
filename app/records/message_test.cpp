// The message classes and the message state against bytes composed from their layouts, and
// the small tests on messages: unread, receipt due, the recipients text, the change merge.
#include "app/records/message.h"

#include <gtest/gtest.h>

#include "app/records/msg_state.h"
#include "app/records/testing/document_bytes.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/user.h"
#include "platform/clock.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

using strings = std::vector<std::string>;
using ids = std::vector<uint64_t>;

// Writes a u64 array as its length followed by the values. It returns the composer so that the
// next member can be chained on, as in u64s(c, masks).int32(201).
composer& u64s(composer& c, const ids& values) {
  c.varint(values.size());
  for (const uint64_t value : values) c.varint(value);
  return c;
}

TEST(MessageBytesTest, EachClassMatchesItsLayoutAndReadsBack) {
  VaulderMessage header;
  header.Subject = "Budget";
  header.Sender = "alice";
  header.Recipients = {"bob", "carol"};
  header.HasAttachments = true;
  header.IdChain = {7, 300};
  composer h;
  // The id chain has no composer method of its own, so it is added by u64s in the next statement;
  // the order of the two statements is the order of the members.
  h.header(0x10007, 2).text("Budget").text("alice").texts({"bob", "carol"}).boolean(true);
  u64s(h, {7, 300});
  EXPECT_EQ(written(header), envelope(h.get()));
  auto header_back = read<VaulderMessage>(envelope(h.get()));
  ASSERT_NE(header_back, nullptr);
  EXPECT_EQ(header_back->Recipients, (strings{"bob", "carol"}));
  EXPECT_EQ(header_back->IdChain, (ids{7, 300}));

  VaulderMessageMetadata metadata;
  metadata.Body = "Hello\nthere";
  metadata.ReadReceiptRequested = true;
  composer m;
  m.header(0x10008, 2).text("Hello\nthere").boolean(true).texts({});
  u64s(m, {});
  u64s(m, {});
  EXPECT_EQ(written(metadata), envelope(m.get()));

  // Another client's reserved members are kept as read.
  composer other;
  // A version 1 record with all three reserved lists filled, something this client does not write
  // itself. The lists have different lengths and values, so mixing them up would show.
  other.header(0x10008, 1).text("x").boolean(false).texts({"r"});
  u64s(other, {1});
  u64s(other, {2, 3});
  auto kept = read<VaulderMessageMetadata>(envelope(other.get()));
  ASSERT_NE(kept, nullptr);
  // The object remembers the version it was read with, yet writing ignores that: the same members
  // come out under version 2 below.
  EXPECT_EQ(kept->get_version(), 1u);
  EXPECT_EQ(kept->ReservedStrings, strings{"r"});
  composer rewritten;
  rewritten.header(0x10008, 2).text("x").boolean(false).texts({"r"});
  u64s(rewritten, {1});
  u64s(rewritten, {2, 3});
  EXPECT_EQ(written(*kept), envelope(rewritten.get())) << "written back as version 2";

  VaulderMessageVersionMetadata version;
  // A class without members still writes its tag and version.
  EXPECT_EQ(written(version), envelope(composer().header(0x10009, 2).get()));

  VaulderMessagePrivateData fresh;
  EXPECT_EQ(written(fresh), envelope(composer()
                                         .header(0x1000A, 2)
                                         .int32(0)
                                         .text("")
                                         .boolean(true)
                                         .boolean(false)
                                         .boolean(false)
                                         .boolean(false)
                                         .boolean(false)
                                         .texts({})
                                         .get()))
      << "a message nobody has touched reads as unread";
  // The five flags are written as false, true, false, false, true, so exchanging Unread with
  // Replied, or Hidden with ReceiptHandled, changes the bytes.
  VaulderMessagePrivateData flagged;
  flagged.FlagState = 4;
  flagged.FlagText = "call back";
  flagged.Unread = false;
  flagged.Replied = true;
  flagged.ReceiptHandled = true;
  const bytes private_bytes = envelope(composer()
                                           .header(0x1000A, 2)
                                           .int32(4)
                                           .text("call back")
                                           .boolean(false)
                                           .boolean(true)
                                           .boolean(false)
                                           .boolean(false)
                                           .boolean(true)
                                           .texts({})
                                           .get());
  EXPECT_EQ(written(flagged), private_bytes);
  auto private_back = read<VaulderMessagePrivateData>(private_bytes);
  ASSERT_NE(private_back, nullptr);
  EXPECT_EQ(private_back->GetFlagText(), "call back");
  EXPECT_TRUE(private_back->ReceiptHandled);
}

TEST(MessageBytesTest, VersionsOutsideOneToTwoAreRefused) {
  // The nearest values on either side of the accepted range. The class has no members and the
  // envelope is valid, so the version is all that can be refused.
  for (const uint32_t version : {0u, 3u}) {
    EXPECT_EQ(
        read<VaulderMessageVersionMetadata>(envelope(composer().header(0x10009, version).get())),
        nullptr)
        << version;
  }
}

TEST(MessageTest, RecipientsTextAndSenderAmongRecipients) {
  VaulderMessage header;
  EXPECT_EQ(header.GetRecipientsText(), "");
  header.Recipients = {"ann", "bob"};
  EXPECT_EQ(header.GetRecipientsText(), "ann; bob");
  header.Sender = "bob";
  EXPECT_TRUE(header.IsSenderRecipient());
  header.Sender = "Bob";
  EXPECT_FALSE(header.IsSenderRecipient()) << "names compare byte for byte";
}

// The values not selected by a bit must stay as stored, although the change record carries a
// different value for every one of them.
TEST(MessageTest, PrivateDataChangesSetOnlyTheirBits) {
  struct Row {
    const char* name;
    uint32_t bits;
    bool unread, replied, forwarded, hidden, receipt;
    int32_t flag;
    const char* text;
  };
  // Stored: unread, flag 2 "old", nothing else; each change record carries the opposite
  // values and flag 5 with an empty text.
  const Row rows[] = {
      {"nothing", 0, true, false, false, false, false, 2, "old"},
      {"flag only", 0x8, true, false, false, false, false, 5, ""},
      {"unread and receipt", 0x21, false, false, false, false, true, 2, "old"},
      {"replied and forwarded", 0x6, true, true, true, false, false, 2, "old"},
      {"hidden", 0x10, true, false, false, true, false, 2, "old"},
      {"all", 0x3F, false, true, true, true, true, 5, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VaulderMessagePrivateData data;
    data.FlagState = 2;
    data.FlagText = "old";
    // No change bit covers the reserved strings, so they must come through every row untouched.
    data.ReservedStrings = {"kept"};
    VaulderMessagePrivateDataChanges change;
    change.NewUnread = false;
    change.NewReplied = change.NewForwarded = change.NewHidden = change.NewReceiptHandled = true;
    change.NewFlagState = 5;
    // The bits add up per row: 0x21 is unread 0x1 with receipt handled 0x20, 0x6 is replied 0x2
    // with forwarded 0x4, and 0x3F is all six.
    change.ChangeBits = row.bits;
    // Every row uses known bits only, so nothing may be left over, neither in the result nor in
    // the record.
    EXPECT_EQ(change.ApplyTo(data), 0u);
    EXPECT_EQ(change.ChangeBits, 0u);
    EXPECT_EQ(data.Unread, row.unread);
    EXPECT_EQ(data.Replied, row.replied);
    EXPECT_EQ(data.Forwarded, row.forwarded);
    EXPECT_EQ(data.Hidden, row.hidden);
    EXPECT_EQ(data.ReceiptHandled, row.receipt);
    EXPECT_EQ(data.FlagState, row.flag);
    EXPECT_EQ(data.FlagText, row.text);
    EXPECT_EQ(data.ReservedStrings, strings{"kept"});
  }
  VaulderMessagePrivateDataChanges unknown;
  // 0x40 lies just above the highest known bit, and 0x1 is added to show that a known bit is still
  // applied and cleared beside it.
  unknown.ChangeBits = 0x41;
  VaulderMessagePrivateData data;
  EXPECT_EQ(unknown.ApplyTo(data), 0x40u) << "a bit nobody handles is answered";
}

// A user source that keeps apart the two ways of not finding someone: an unknown name answers true
// with a null user, while a failed lookup answers false.
class FixtureUsers final : public MessageUserSource {
 public:
  bool fails = false;
  std::vector<std::unique_ptr<vaulder_user>> users;
  bool GetUser(const std::string& name, std::unique_ptr<vaulder_user>& out) override {
    // Cleared first, so no user from an earlier call is left in the output on either path.
    out.reset();
    if (fails) return false;
    for (const auto& user : users) {
      // The caller receives a copy of its own, so the list stays intact from row to row.
      if (user->get_username() == name) out = user->clone();
    }
    return true;
  }
};

TEST(MessageTest, UnreadAndReceiptDue) {
  auto& office = vaulder::records_testing::fixture_office::at_level(0);
  FixtureUsers users;
  users.users.push_back(office.clone_user("alice"));
  // The user is cloned before being disabled, so the shared fixture office is left unchanged for
  // other tests.
  auto disabled = office.clone_user("bob");
  disabled->set_enabled(false);
  users.users.push_back(std::move(disabled));
  auto keyless = std::make_unique<vaulder_user>();
  keyless->set_username("dave");
  users.users.push_back(std::move(keyless));
  // A clock fixed shortly after the fixture's own time keeps the key expiry check independent of
  // the day the test runs.
  platform::FakeClock clock(vaulder::records_testing::kFixtureTime + 100);

  // Each row carries two expectations, because the same message can be unread without owing a
  // receipt.
  struct Row {
    const char* name;
    const char* sender;
    bool requested, handled, unread, lookup_fails;
    bool expect_unread, expect_due;
  };
  const Row rows[] = {
      {"from alice, asked", "alice", true, false, true, false, true, true},
      {"not asked", "alice", false, false, true, false, true, false},
      {"already handled", "alice", true, true, false, false, false, false},
      {"from oneself with the unread flag set", "carol", true, false, true, false, false, false},
      {"disabled sender", "bob", true, false, true, false, true, false},
      {"sender without keys", "dave", true, false, true, false, true, false},
      {"unknown sender", "erin", true, false, true, false, true, false},
      {"lookup fails", "alice", true, false, true, true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VaulderMessage header;
    header.Sender = row.sender;
    VaulderMessageMetadata metadata;
    metadata.ReadReceiptRequested = row.requested;
    VaulderMessagePrivateData data;
    data.ReceiptHandled = row.handled;
    data.Unread = row.unread;
    users.fails = row.lookup_fails;
    // No lookup takes part in the unread test, so the rows with a failing lookup or an unknown
    // sender still expect true.
    EXPECT_EQ(IsMessageUnread(header, data, "carol"), row.expect_unread);
    EXPECT_EQ(IsReceiptDue(header, metadata, data, "carol", users, -1, clock), row.expect_due);
  }
}

// ---- The message state ----

class Window final : public MsgStateWindow {
 public:
  // Without compose info the window presents itself as a view window, which the state must not
  // save as a message.
  Window(int32_t id, const ComposeMsgInfo* info)
      : id_(id), snapshot_(std::make_shared<ComposeSnapshot>()) {
    if (info != nullptr) {
      snapshot_->Set(*info);
    } else {
      snapshot_->SetViewWindow();
    }
  }
  int32_t GetComposeId() const override { return id_; }
  // The pointer is shared, not the content copied, so an edit made through snapshot() is seen by
  // everyone who holds it.
  std::shared_ptr<ComposeSnapshot> GetComposeSnapshot() const override { return snapshot_; }
  ComposeSnapshot& snapshot() { return *snapshot_; }

 private:
  int32_t id_;
  std::shared_ptr<ComposeSnapshot> snapshot_;
};

// Counts the stores without serializing anything. HasNullKey returns whether the check itself
// worked and gives its answer through the output, so a test can make either go wrong.
class CountingStore final : public MsgStateStore {
 public:
  bool test_works = true, null_key = false;
  int stored = 0;
  bool HasNullKey(bool& out) override {
    out = null_key;
    return test_works;
  }
  bool StoreMessageState(vaulder_serialized_object&) override {
    ++stored;
    return true;
  }
};

// One compose record inside a state. It has no class header of its own, and its arguments come in
// the same order as those of Info, so a record and its bytes can be set side by side.
composer& compose_record(composer& c, int32_t kind, uint64_t original, bool receipt,
                         const strings& recipients, const std::string& subject,
                         const std::string& body, const ids& chain) {
  c.int32(kind).varint(original).boolean(receipt).texts(recipients).text(subject).text(body);
  return u64s(c, chain);
}

ComposeMsgInfo Info(int32_t kind, uint64_t original, bool receipt, const strings& recipients,
                    const std::string& subject, const std::string& body, const ids& chain) {
  ComposeMsgInfo info;
  info.Fill(kind, original, receipt, recipients, subject, body, chain);
  return info;
}

TEST(MsgStateTest, TwoComposeWindowsOneEmptyAndAnUnsentRecordWithAndWithoutTheCache) {
  const ComposeMsgInfo reply = Info(1, 42, true, {"bob", "carol"}, "Re: Plans", "ok", {40, 42});
  // This one has a recipient but no subject and no body, and it still counts as empty; recipients
  // alone do not make a message worth saving.
  const ComposeMsgInfo empty = Info(0, 0, false, {"bob"}, "", "", {});
  Window open_reply(0, &reply), open_empty(1, &empty), view(2, nullptr);
  CMsgState state;
  CountingStore store;
  state.SetStore(&store);
  state.AddFrame(&open_reply);
  state.AddFrame(&open_empty);
  state.AddFrame(&view);
  // Each AddFrame stores the state, the one for the view window included.
  EXPECT_EQ(store.stored, 3);
  state.UnsentMessages().push_back(
      std::make_unique<ComposeMsgInfo>(Info(2, 9, false, {}, "Fwd: x", "", {})));
  state.ActiveFilter = 204;

  composer records;
  // Two records out of three windows and one unsent message: the reply and the forward. The view
  // window and the empty one are left out, and open windows come before the unsent records.
  records.header(0x1000B, 3).varint(2);
  compose_record(records, 1, 42, true, {"bob", "carol"}, "Re: Plans", "ok", {40, 42});
  compose_record(records, 2, 9, false, {}, "Fwd: x", "", {});
  // The composer is copied here so that the forms with and without the cache can share the same
  // beginning.
  composer without = records;
  // False says that no cache follows, so the active filter comes directly after it.
  without.boolean(false).int32(204);
  EXPECT_EQ(written(state), envelope(without.get())) << "the empty window is not kept";

  // A cache is written only once the session recorded it.
  auto filters = std::make_unique<CMsgState::CachedFilters>();
  filters->LastObjectTimestamp = 5000;
  filters->LastPrivateDataTimestamp = 6000;
  // Filter 206 has no ids, yet it must be written with a length of zero and not be skipped.
  for (const auto& [id, list] : std::vector<std::pair<int32_t, ids>>{{201, {3, 4}}, {206, {}}}) {
    auto info = std::make_unique<CMsgState::CachedFilterInfo>();
    info->FilterId = id;
    info->Ids = list;
    filters->Filters.push_back(std::move(info));
  }
  auto masks = std::make_unique<CMsgState::SavedMasks>();
  masks->Ids = {3, 4};
  masks->Masks = {0x7FF, 0x602};
  state.ReplaceCache(std::move(filters), std::move(masks));
  // The cache is in place but not marked as recorded, so the bytes are still the same as before.
  EXPECT_EQ(written(state), envelope(without.get()));
  state.SetCacheRecorded(true);
  composer with = records;
  // With the cache, true is followed by the two timestamps, the number of filters, each filter's
  // id and list, the mask ids and the masks, and last the active filter.
  with.boolean(true).varint(5000).varint(6000).varint(2).int32(201);
  u64s(with, {3, 4}).int32(206);
  u64s(with, {});
  u64s(with, {3, 4});
  u64s(with, {0x7FF, 0x602}).int32(204);
  EXPECT_EQ(written(state), envelope(with.get()));

  // Read back, open windows come back as unsent records and the cache as read but unrecorded.
  auto back = read<CMsgState>(envelope(with.get()));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->UnsentMessages().size(), 2u);
  EXPECT_EQ(*back->UnsentMessages()[0], reply);
  EXPECT_EQ(back->ActiveFilter, 204);
  EXPECT_EQ(back->GetCachedFilters().Filters.size(), 2u);
  EXPECT_EQ(back->GetSavedMasks().Masks, (ids{0x7FF, 0x602}));
  // The cache that was read can be queried but does not count as recorded, so writing the state
  // again leaves it out. The former window now comes from the unsent list at the same place, so
  // the other bytes do not change.
  EXPECT_EQ(written(*back), envelope(without.get()));

  // An edit reaches the state through the window's copy.
  open_empty.snapshot().Set(Info(0, 0, false, {"bob"}, "Now", "", {}));
  composer after;
  // Three records now: the two windows in the order they were added, then the unsent one.
  after.header(0x1000B, 3).varint(3);
  compose_record(after, 1, 42, true, {"bob", "carol"}, "Re: Plans", "ok", {40, 42});
  compose_record(after, 0, 0, false, {"bob"}, "Now", "", {});
  compose_record(after, 2, 9, false, {}, "Fwd: x", "", {});
  after.boolean(true).varint(5000).varint(6000).varint(2).int32(201);
  u64s(after, {3, 4}).int32(206);
  u64s(after, {});
  u64s(after, {3, 4});
  u64s(after, {0x7FF, 0x602}).int32(204);
  EXPECT_EQ(written(state), envelope(after.get()));

  // Starts as true, so the false expected below must have been written by the call.
  bool now_empty = true;
  EXPECT_EQ(state.GetFrameWnd(1, true, &now_empty), &open_empty);
  EXPECT_FALSE(now_empty);
  // Three windows were added, so the call with true has also taken the window out of the state.
  EXPECT_EQ(state.WindowCount(), 2u);
  // Three of the four stores belong to the AddFrame calls, so exactly one of all the later steps
  // stored the state; changing the unsent list, the cache and the snapshot did not each cost a
  // store.
  EXPECT_EQ(store.stored, 4);
}

TEST(MsgStateTest, StatesThatAreRefusedStartFresh) {
  // Builds a state with one record, a cache without filters and two mask ids. Version, kind and
  // masks are the parts that vary, and the envelope is valid each time, so a refusal comes from
  // one of these three.
  auto state_with = [](uint32_t version, int32_t kind, const ids& masks) {
    composer c;
    c.header(0x1000B, version).varint(1);
    compose_record(c, kind, 0, false, {}, "s", "", {});
    c.boolean(true).varint(1).varint(2).varint(0);
    u64s(c, {1, 2});
    u64s(c, masks).int32(201);
    return envelope(c.get());
  };
  // This accepted state is the control: it proves that the composed bytes are otherwise readable,
  // so the refusals below mean something. It also marks 3 as the highest kind, with 4 and -1 just
  // outside.
  EXPECT_NE(read<CMsgState>(state_with(3, 3, {1, 2})), nullptr) << "kind 3 is accepted";
  // Unlike the message classes, the state accepts a single version: both 2 and 4 are refused.
  EXPECT_EQ(read<CMsgState>(state_with(2, 0, {1, 2})), nullptr);
  EXPECT_EQ(read<CMsgState>(state_with(4, 0, {1, 2})), nullptr);
  EXPECT_EQ(read<CMsgState>(state_with(3, 4, {1, 2})), nullptr);
  EXPECT_EQ(read<CMsgState>(state_with(3, -1, {1, 2})), nullptr);
  // Ids and masks belong together by position, so two ids with one mask cannot be matched up.
  EXPECT_EQ(read<CMsgState>(state_with(3, 0, {1})), nullptr) << "ids and masks differ";
  CMsgState fresh;
  EXPECT_EQ(fresh.ActiveFilter, 201);
  EXPECT_TRUE(fresh.UnsentMessages().empty());
}

TEST(MsgStateTest, StoreNeedsAKeySetAndNotClosing) {
  CMsgState state;
  CountingStore store;
  state.SetStore(&store);
  // First a check that works and reports a null key.
  store.null_key = true;
  state.Store();
  // The null key is withdrawn before the check is made to fail, so the second attempt is held back
  // by the failure alone: an unknown answer blocks the store just as a null key does.
  store.null_key = false;
  store.test_works = false;
  state.Store();
  EXPECT_EQ(store.stored, 0);
  store.test_works = true;
  // The key check passes again here, so closing is the only thing left that can prevent the store.
  state.SetClosing(true);
  state.Store();
  EXPECT_EQ(store.stored, 0);
  state.SetClosing(false);
  // With every obstacle gone the same call stores once, which shows that the zero counts above
  // were not due to a store that is never reached.
  state.Store();
  EXPECT_EQ(store.stored, 1);
  // Compose ids start at 0 and go up by one with each call.
  EXPECT_EQ(state.TakeComposeId(), 0);
  EXPECT_EQ(state.TakeComposeId(), 1);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
