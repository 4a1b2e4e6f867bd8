/*
 * Drives QN_Split_Secret and QN_Recover_Secret through the key slots of a session. The split tests
 * first build the method context, then split a slot key or the session's blob key and mostly feed
 * the resulting slots back into recovery. The recovery tests store hand-built shares of threshold
 * 1, so their expected output depends neither on the split nor on random numbers. An ordinary key
 * returns in a new slot, while a blob key goes to the session record and leaves the output slot
 * number alone. The refusal tests change role and active state last, because those settings affect
 * the calls after them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "api/export_test_support.h"
#include "core/module.h"
#include "core/session_testing.h"
#include "keys/key_slots.h"
#include "pk/method_context.h"
#include "quillon.h"
#include "testing/support/hex.h"

namespace quillon::testing {
namespace {
namespace VAULDER_UNITY_ID {

using vaulder::test_support::Bytes;
using vaulder::test_support::from_hex;

// 2^255 - 19 (RFC 7748): chunks of 30 bytes, 32-byte field elements.
const char kPrime[] = "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed";

// A share of threshold 1: every y value is the secret's chunk itself.
Bytes threshold_one_share(const Bytes& secret, std::uint8_t type, std::uint8_t x) {
  // The header holds the type, the x value, the threshold 1 and the prime's length 32. A 16-byte
  // secret gives 4 + 32 + 32 = 68 bytes; a 32-byte secret needs chunks of 30 and 2 bytes and gives
  // 4 + 32 + 64 = 100.
  Bytes share = {type, x, 1, 32};
  const Bytes p = from_hex(kPrime);
  share.insert(share.end(), p.begin(), p.end());
  for (std::size_t start = 0; start < secret.size(); start += 30) {
    const std::size_t n = std::min<std::size_t>(30, secret.size() - start);
    // The zeros go in front, so the chunk keeps its value as a big-endian number: a full chunk of
    // 30 bytes gets 2 of them, a last chunk of 2 bytes gets 30. x has no influence on y, because
    // with threshold 1 the polynomial is a constant.
    Bytes y(32 - n, 0);
    y.insert(y.end(), secret.begin() + static_cast<long>(start),
             secret.begin() + static_cast<long>(start + n));
    share.insert(share.end(), y.begin(), y.end());
  }
  return share;
}

class ShareExportsTest : public UserSessionTest {
 protected:
  std::uint32_t put_share(const Bytes& share) {
    std::uint32_t slot = 0;
    // The slot type is 0xFFFFFFFF whatever type byte the share carries, so a recovered key with
    // another type must have taken it from the share's header. A failed store is reported here but
    // still returns slot 0, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(core::testing::put_key(session_, share.data(),
                                     static_cast<std::uint32_t>(share.size()), 0xFFFFFFFF, &slot),
              QN_OK);
    return slot;
  }
  QN_Session& record() { return *core::find_session(session_); }
  // The session generator lives in the method context that login builds.
  void give_generator() { ASSERT_EQ(quillon::pk::set_up_method(record(), 100), QN_OK); }
  Bytes slot_bytes(std::uint32_t slot) {
    const auto index = static_cast<std::int32_t>(slot);
    // The bytes are copied out, so a result stays usable for comparison after its slot is deleted
    // or filled again.
    return Bytes(record().keys.bytes(index),
                 record().keys.bytes(index) + record().keys.length(index));
  }
  std::uint32_t slots_in_use() {
    std::uint32_t used = 0;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(record().keys.capacity()); ++i) {
      used += record().keys.in_use(i) ? 1 : 0;
    }
    return used;
  }
};

TEST_F(ShareExportsTest, SplitChecksInOrder) {
  give_generator();
  const std::uint32_t key = put_share(Bytes(16, 7));
  const auto slot = static_cast<std::int32_t>(key);
  std::uint32_t shares[5] = {};
  std::uint32_t count = 5;
  EXPECT_EQ(QN_Split_Secret(session_ + 1, slot, 5, 3, shares, &count), QN_NOT_IN_USE);
  EXPECT_EQ(QN_Split_Secret(session_, slot + 1, 5, 3, shares, &count), QN_NOT_IN_USE);
  EXPECT_EQ(QN_Split_Secret(session_, slot, 5, 3, shares, nullptr), QN_NULL_POINTER);
  struct Counts {
    std::uint32_t n, k;
  };
  // These are a share count of 256, which the one-byte x field numbered from 1 cannot hold, a
  // threshold above the share count, and two thresholds of zero.
  for (const Counts c : {Counts{256, 2}, Counts{2, 3}, Counts{0, 0}, Counts{3, 0}}) {
    EXPECT_EQ(QN_Split_Secret(session_, slot, c.n, c.k, shares, &count), QN_BAD_ARGUMENT)
        << c.n << " " << c.k;
  }
  // Five shares do not fit in room for one, so the call reports the needed 5 in count. That value
  // then gives the next call enough room, which leaves the null array as its only fault.
  count = 1;
  EXPECT_EQ(QN_Split_Secret(session_, slot, 5, 3, shares, &count), QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(QN_Split_Secret(session_, slot, 5, 3, nullptr, &count), QN_NULL_POINTER);
  // Only the original key occupies a slot, so none of the refused splits left a share behind.
  EXPECT_EQ(slots_in_use(), 1u);
  ASSERT_TRUE(core::testing::set_role(session_, 'D'));
  EXPECT_EQ(QN_Split_Secret(session_, slot, 5, 3, shares, &count), QN_WRONG_ROLE);
  // The wrong role 'D' is still set here, so the status below shows that the active check comes
  // before the role check.
  ASSERT_TRUE(core::testing::set_active(session_, false));
  EXPECT_EQ(QN_Split_Secret(session_, slot, 5, 3, shares, &count), QN_SESSION_NOT_ACTIVE);
}

// Any k of the n shares give the key back with its type and length; k - 1 do not.
TEST_F(ShareExportsTest, SplitKeyRecoversFromEveryThresholdSubset) {
  give_generator();
  const Bytes key = from_hex("00112233445566778899aabbccddeeff0001020304050607");
  std::uint32_t key_slot = 0;
  ASSERT_EQ(core::testing::put_key(session_, key.data(), 24, 64, &key_slot), QN_OK);
  std::uint32_t shares[4] = {};
  std::uint32_t count = 4;
  ASSERT_EQ(QN_Split_Secret(session_, static_cast<std::int32_t>(key_slot), 4, 2, shares, &count),
            QN_OK);
  ASSERT_EQ(count, 4u);
  const Bytes first = slot_bytes(shares[0]);
  const std::size_t plen = first[3];
  for (std::uint32_t i = 0; i < 4; ++i) {
    const auto index = static_cast<std::int32_t>(shares[i]);
    const Bytes share = slot_bytes(shares[i]);
    EXPECT_EQ(record().keys.type(index), 64u);
    // A share is the 4-byte header, the prime and one y value, the last two both plen bytes long.
    // The 24-byte key fits in one chunk, hence a single y.
    EXPECT_EQ(share.size(), 4 + plen * 2);  // one chunk of at most 31 bytes
    EXPECT_EQ(share[0], 64);
    EXPECT_EQ(share[1], i + 1);
    EXPECT_EQ(share[2], 2);
    EXPECT_TRUE(std::equal(share.begin() + 4, share.begin() + 4 + static_cast<long>(plen),
                           first.begin() + 4));
  }
  for (std::uint32_t a = 0; a < 4; ++a) {
    const std::uint32_t one[1] = {shares[a]};
    std::uint32_t out = 0;
    EXPECT_EQ(QN_Recover_Secret(session_, one, 1, &out), QN_BAD_ARGUMENT);
    for (std::uint32_t b = a + 1; b < 4; ++b) {
      // The pair is passed with the higher x first, so recovery must work from the x stored in
      // each share and not from its position. The two loops cover all 6 pairs of the 4 shares.
      const std::uint32_t pair[2] = {shares[b], shares[a]};
      ASSERT_EQ(QN_Recover_Secret(session_, pair, 2, &out), QN_OK);
      EXPECT_EQ(slot_bytes(out), key) << a << b;
      EXPECT_EQ(record().keys.type(static_cast<std::int32_t>(out)), 64u);
      // Freeing the recovered key keeps the results of the six pairs from piling up in the slot
      // table.
      static_cast<void>(QN_Delete_Key(session_, static_cast<std::int32_t>(out)));
    }
  }
}

TEST_F(ShareExportsTest, SplitBlobKeyRecoversIntoTheSessionOnly) {
  give_generator();
  const Bytes blob_key =
      from_hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d0000");
  std::copy(blob_key.begin(), blob_key.end(), record().blob_key);
  std::uint32_t shares[3] = {};
  std::uint32_t count = 3;
  // Slot -1 selects the session's blob key, which was written straight into the record above.
  // Since the threshold equals the share count, leaving out one share must make recovery fail.
  ASSERT_EQ(QN_Split_Secret(session_, -1, 3, 3, shares, &count), QN_OK);
  EXPECT_EQ(record().keys.type(static_cast<std::int32_t>(shares[0])), 0xFFFFFFFFu);
  EXPECT_EQ(slot_bytes(shares[0])[0], 0xFF);
  std::uint32_t out = 77;
  EXPECT_EQ(QN_Recover_Secret(session_, shares, 2, &out), QN_BAD_ARGUMENT);
  ASSERT_EQ(QN_Recover_Secret(session_, shares, 3, &out), QN_OK);
  // The untouched 77 and the count of three used slots, all of them shares, show that the
  // recovered blob key was not placed in a slot.
  EXPECT_EQ(out, 77u);
  EXPECT_EQ(slots_in_use(), 3u);
  EXPECT_EQ(Bytes(record().recovered_blob_key, record().recovered_blob_key + 32), blob_key);
}

TEST_F(ShareExportsTest, AFullSlotTableReleasesTheSharesAlreadyMade) {
  give_generator();
  const std::uint32_t capacity = record().keys.capacity();
  // Adding 3 on the left avoids unsigned wrap-around for a tiny table. With a capacity of 20, for
  // example, i runs from 0 to 16 and fills 17 slots. Slot 0 has to be among them, as it is the key
  // split below.
  for (std::uint32_t i = 0; i + 3 < capacity; ++i) put_share(Bytes(16, 1));
  std::uint32_t shares[4] = {};
  std::uint32_t count = 4;
  EXPECT_EQ(QN_Split_Secret(session_, 0, 4, 2, shares, &count), QN_NO_RESOURCE);
  // Four shares cannot fit in three free slots. The count is back at its value from before the
  // call, so the shares stored before the failure were released; the split into three then fills
  // the table exactly.
  EXPECT_EQ(slots_in_use(), capacity - 3);
  EXPECT_EQ(count, 4u);
  ASSERT_EQ(QN_Split_Secret(session_, 0, 3, 2, shares, &count), QN_OK);
  EXPECT_EQ(slots_in_use(), capacity);
}

TEST_F(ShareExportsTest, RecoverChecksInOrder) {
  // Slot 19 is never filled in this test, so the two-entry call must fail on its second entry
  // although the first is a valid share.
  const std::uint32_t slots[2] = {put_share(threshold_one_share(Bytes(16, 1), 32, 1)), 19};
  std::uint32_t out = 77;
  EXPECT_EQ(QN_Recover_Secret(session_ + 1, slots, 1, &out), QN_NOT_IN_USE);
  EXPECT_EQ(QN_Recover_Secret(session_, slots, 1, nullptr), QN_NULL_POINTER);
  EXPECT_EQ(QN_Recover_Secret(session_, nullptr, 1, &out), QN_NULL_POINTER);
  EXPECT_EQ(QN_Recover_Secret(session_, slots, 2, &out), QN_NOT_IN_USE);
  EXPECT_EQ(QN_Recover_Secret(session_, slots, 0, &out), QN_BAD_ARGUMENT);
  // One share would satisfy the threshold of 1, yet naming the same slot twice is refused instead
  // of being counted once.
  const std::uint32_t twice[2] = {slots[0], slots[0]};
  EXPECT_EQ(QN_Recover_Secret(session_, twice, 2, &out), QN_BAD_ARGUMENT);
  ASSERT_TRUE(core::testing::set_role(session_, 'S'));
  EXPECT_EQ(QN_Recover_Secret(session_, slots, 1, &out), QN_WRONG_ROLE);
  ASSERT_TRUE(core::testing::set_active(session_, false));
  EXPECT_EQ(QN_Recover_Secret(session_, slots, 1, &out), QN_SESSION_NOT_ACTIVE);
  EXPECT_EQ(out, 77u);
}

TEST_F(ShareExportsTest, RecoveredKeyGoesToANewSlotWithItsTypeAndFullLength) {
  // An AES-256 key whose second chunk starts with zero bytes.
  const Bytes key = from_hex("0f0e0d0c0b0a09080706050403020100f0e0d0c0b0a09080706050403020000a");
  // Recovery gets two shares where one would do, with x values 3 and 5, so extra shares and gaps
  // in x must be accepted. The second chunk, 00 0a, has the value 10; written without its leading
  // zero it would shorten the key to 31 bytes, which the length check below would catch.
  const std::uint32_t slots[2] = {put_share(threshold_one_share(key, 128, 3)),
                                  put_share(threshold_one_share(key, 128, 5))};
  std::uint32_t out = 77;
  ASSERT_EQ(QN_Recover_Secret(session_, slots, 2, &out), QN_OK);
  const auto slot = static_cast<std::int32_t>(out);
  EXPECT_EQ(record().keys.type(slot), 128u);
  ASSERT_EQ(record().keys.length(slot), 32u);
  EXPECT_EQ(Bytes(record().keys.bytes(slot), record().keys.bytes(slot) + 32), key);
}

TEST_F(ShareExportsTest, RecoveredBlobKeyStaysInTheSession) {
  const Bytes key = from_hex("a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbd0000");
  const std::uint32_t slots[1] = {put_share(threshold_one_share(key, 0xFF, 1))};
  std::uint32_t out = 77;
  ASSERT_EQ(QN_Recover_Secret(session_, slots, 1, &out), QN_OK);
  EXPECT_EQ(out, 77u);
  EXPECT_EQ(Bytes(record().recovered_blob_key, record().recovered_blob_key + 32), key);
  // A blob-key share that does not hold 32 bytes is refused.
  const std::uint32_t short_share[1] = {put_share(threshold_one_share(Bytes(20, 9), 0xFF, 1))};
  EXPECT_EQ(QN_Recover_Secret(session_, short_share, 1, &out), QN_BAD_ARGUMENT);
  // The refused 20-byte share must leave the blob key recovered earlier in place.
  EXPECT_EQ(Bytes(record().recovered_blob_key, record().recovered_blob_key + 32), key);
}

// Shares keep the split key's type and are exported and imported like keys (password reset
// stores them so): a share of every kind of key comes back under its type, while a length
// beyond the longest exported form of the type is refused before anything is read.
TEST_F(ShareExportsTest, SharesImportUnderTheirTypeAndLongerFormsAreRefused) {
  give_generator();
  struct Kind {
    std::uint32_t type;
    std::size_t length;
  };
  const Kind kinds[] = {{16, 24}, {32, 16}, {64, 24}, {128, 32}, {120, 36}, {0xFFFFFFFF, 32}};
  const std::uint32_t wrapping = put_share(Bytes(32, 9));
  // put_share stores the 32 bytes under type 0xFFFFFFFF, so the slot has to be retyped before it
  // can serve as the AES-256 wrapping key.
  ASSERT_TRUE(record().keys.set_type(static_cast<std::int32_t>(wrapping), QN_KEY_TYPE_AES256));
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.type);
    std::uint32_t key = 0;
    ASSERT_EQ(core::testing::put_key(session_, Bytes(kind.length, 0x5c).data(),
                                     static_cast<std::uint32_t>(kind.length), kind.type, &key),
              QN_OK);
    std::uint32_t shares[2] = {};
    std::uint32_t count = 2;
    ASSERT_EQ(QN_Split_Secret(session_, static_cast<std::int32_t>(key), 2, 2, shares, &count),
              QN_OK);
    Bytes exported(4096);
    // The length goes in as the buffer's size and comes back as the size of the exported form,
    // which the import below passes on.
    auto length = static_cast<std::uint32_t>(exported.size());
    std::uint32_t type = 0;
    ASSERT_EQ(QN_Export_Key(session_, static_cast<std::int32_t>(wrapping),
                            static_cast<std::int32_t>(shares[0]), exported.data(), &length, &type),
              QN_OK);
    EXPECT_EQ(type, kind.type);
    std::uint32_t imported = 0;
    ASSERT_EQ(QN_Import_Key(session_, static_cast<std::int32_t>(wrapping), exported.data(), length,
                            type, &imported),
              QN_OK);
    EXPECT_EQ(slot_bytes(imported), slot_bytes(shares[0]));
    const std::size_t beyond = keys::largest_exported_length(kind.type) + 8;
    const Bytes too_long(beyond, 1);
    EXPECT_EQ(QN_Import_Key(session_, static_cast<std::int32_t>(wrapping), too_long.data(),
                            static_cast<std::uint32_t>(beyond), type, &imported),
              QN_BAD_ARGUMENT);
    // Each round uses four slots, which would add up to 24 over the six kinds. The wrapping key is
    // not in the list because later rounds need it.
    for (const std::uint32_t slot : {key, shares[0], shares[1], imported}) {
      ASSERT_EQ(QN_Delete_Key(session_, static_cast<std::int32_t>(slot)), QN_OK);
    }
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::testing
