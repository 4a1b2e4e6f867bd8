// QN_Shared_Secret, QN_Generate_TEK and QN_Prepare_Agreement against OpenSSL's ECDH
// primitive, the minimal x and the hash-counter KDF composed from OpenSSL SHA-1.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "agree/ec_oracle_test.h"
#include "api/export_test_support.h"
#include "core/prepared_agreements.h"
#include "core/session.h"
#include "quillon.h"
#include "sig/session_keys.h"
#include "testing/support/openssl_oracle.h"
#include "user/login.h"

namespace quillon::agree {
namespace {
namespace VAULDER_UNITY_ID {

using testing::BigInt;
using testing::Bytes;
using testing::EcOracle;
using testing::minimal_bytes;

class AgreementTest : public quillon::testing::UserSessionTest,
                      public ::testing::WithParamInterface<std::uint32_t> {
 protected:
  void SetUp() override {
    quillon::testing::UserSessionTest::SetUp();
    oracle_ = std::make_unique<EcOracle>(GetParam());
    d_ = oracle_->random_scalar(rng_);
    testing::give_user_key(session_, GetParam(), d_, oracle_->length());
  }
  // Puts a private scalar into a slot (type: the method id) and returns the slot.
  std::int32_t put_scalar(const BigInt& e) {
    Bytes bytes(oracle_->length());
    EXPECT_TRUE(e.to_bytes_padded(bytes));
    std::uint32_t slot = 0;
    EXPECT_EQ(core::testing::put_key(session_, bytes.data(),
                                     static_cast<std::uint32_t>(bytes.size()), GetParam(), &slot),
              QN_OK);
    return static_cast<std::int32_t>(slot);
  }
  Bytes slot_bytes(std::uint32_t slot) {
    QN_Session* s = core::find_session(session_);
    const auto index = static_cast<std::int32_t>(slot);
    return Bytes(s->keys.bytes(index), s->keys.bytes(index) + s->keys.length(index));
  }

  std::mt19937_64 rng_{GetParam()};
  std::unique_ptr<EcOracle> oracle_;
  BigInt d_;
};

TEST_P(AgreementTest, SharedSecretMatchesOpenSslForEveryKeyTypeAndBothParties) {
  const BigInt peer = oracle_->random_scalar(rng_);
  const Bytes peer_blob = oracle_->blob(peer);
  const Bytes own_blob = oracle_->blob(d_);
  const std::int32_t peer_slot = put_scalar(peer);
  const std::pair<std::uint32_t, std::size_t> types[] = {{16, 24}, {32, 16}, {64, 24}, {128, 32}};
  for (const auto& [type, length] : types) {
    const Bytes expected = vaulder::test_support::openssl_hash_counter_kdf(
        minimal_bytes(oracle_->shared_x(d_, peer_blob)), {}, length);
    std::uint32_t mine = 0;
    ASSERT_EQ(QN_Shared_Secret(session_, -1, peer_blob.data(), 0, type, &mine), QN_OK);
    EXPECT_EQ(slot_bytes(mine), expected) << type;
    std::uint32_t theirs = 0;
    ASSERT_EQ(QN_Shared_Secret(session_, peer_slot, own_blob.data(), 0, type, &theirs), QN_OK);
    EXPECT_EQ(slot_bytes(theirs), expected) << type;
  }
}

TEST_P(AgreementTest, SharedSecretRefusals) {
  Bytes blob = oracle_->blob(oracle_->random_scalar(rng_));
  std::uint32_t slot = 0;
  EXPECT_EQ(QN_Shared_Secret(session_, 7, blob.data(), 0, 32, &slot), QN_NOT_IN_USE);
  EXPECT_EQ(QN_Shared_Secret(session_, -1, blob.data(), 0, 48, &slot), QN_BAD_ARGUMENT);
  Bytes other_method = blob;
  other_method[0] ^= 1;
  EXPECT_EQ(QN_Shared_Secret(session_, -1, other_method.data(), 0, 32, &slot), QN_BAD_ARGUMENT);
  Bytes off_curve = blob;
  off_curve.back() ^= 1;
  EXPECT_EQ(QN_Shared_Secret(session_, -1, off_curve.data(), 0, 32, &slot), QN_POINT_NOT_ON_CURVE);
  EXPECT_EQ(QN_Shared_Secret(session_, -1, nullptr, 0, 32, &slot), QN_NULL_POINTER);
  ASSERT_TRUE(core::testing::set_role(session_, 'S'));
  EXPECT_EQ(QN_Shared_Secret(session_, -1, blob.data(), 0, 32, &slot), QN_WRONG_ROLE);
}

// Every flag row: the two products of the table, their x summed in the field, then the KDF.
TEST_P(AgreementTest, TransportKeyFlagRowsMatchOpenSsl) {
  const BigInt e = oracle_->random_scalar(rng_);
  const std::int32_t e_slot = put_scalar(e);
  const Bytes b1 = oracle_->blob(oracle_->random_scalar(rng_));
  const Bytes b2 = oracle_->blob(oracle_->random_scalar(rng_));
  struct Row {
    std::uint32_t a, b;
    const BigInt* k1;
    const Bytes* p1;
    const BigInt* k2;
    const Bytes* p2;
  };
  const Row rows[] = {{1, 0, &e, &b1, &d_, &b1},
                      {1, 1, &e, &b1, &d_, &b2},
                      {0, 0, &d_, &b2, &d_, &b1},
                      {0, 1, &d_, &b2, &e, &b1}};
  for (const Row& r : rows) {
    const BigInt z =
        oracle_->field_sum(oracle_->shared_x(*r.k1, *r.p1), oracle_->shared_x(*r.k2, *r.p2));
    std::uint32_t slot = 0;
    ASSERT_EQ(QN_Generate_TEK(session_, r.a, r.b, b1.data(), 0, e_slot, b2.data(), 0, 128, &slot),
              QN_OK);
    EXPECT_EQ(slot_bytes(slot),
              vaulder::test_support::openssl_hash_counter_kdf(minimal_bytes(z), {}, 32))
        << r.a << r.b;
  }
}

// Sender: a one-off pair E = e*G in a slot and the recipient's blob Q (flag A set, B clear);
// recipient: its own blob Q and E (both flags clear). Same user key d on both sides.
TEST_P(AgreementTest, TransportKeyAgreesBetweenSenderAndRecipient) {
  const BigInt e = oracle_->random_scalar(rng_);
  const std::int32_t e_slot = put_scalar(e);
  const Bytes q = oracle_->blob(d_);
  const Bytes one_off = oracle_->blob(e);
  std::uint32_t sender = 0;
  std::uint32_t recipient = 0;
  ASSERT_EQ(QN_Generate_TEK(session_, 1, 0, q.data(), 0, e_slot, nullptr, 0, 32, &sender), QN_OK);
  ASSERT_EQ(QN_Generate_TEK(session_, 0, 0, q.data(), 0, 99, one_off.data(), 0, 32, &recipient),
            QN_OK);
  EXPECT_EQ(slot_bytes(sender), slot_bytes(recipient));

  std::uint32_t slot = 0;
  EXPECT_EQ(QN_Generate_TEK(session_, 1, 0, q.data(), 0, 99, nullptr, 0, 32, &slot), QN_NOT_IN_USE);
  EXPECT_EQ(QN_Generate_TEK(session_, 1, 0, q.data(), 0, e_slot, nullptr, 0, 48, &slot),
            QN_BAD_ARGUMENT);
  Bytes off_curve = one_off;
  off_curve[1] ^= 1;
  EXPECT_EQ(QN_Generate_TEK(session_, 0, 0, q.data(), 0, 0, off_curve.data(), 0, 32, &slot),
            QN_POINT_NOT_ON_CURVE);
}

// The transport key of a flag row for the user key d, from OpenSSL alone.
struct FlagRow {
  std::uint32_t a, b;
};
constexpr FlagRow kFlagRows[] = {{1, 0}, {1, 1}, {0, 0}, {0, 1}};

class RememberedAgreementTest : public AgreementTest {
 protected:
  void SetUp() override {
    AgreementTest::SetUp();
    e_ = oracle_->random_scalar(rng_);
    e_slot_ = put_scalar(e_);
  }
  Bytes expected(const BigInt& d, FlagRow r, const Bytes& b1, const Bytes& b2) {
    const BigInt& k1 = r.a ? e_ : d;
    const Bytes& p1 = r.a ? b1 : b2;
    const BigInt& k2 = (!r.a && r.b) ? e_ : d;
    const Bytes& p2 = (r.a && r.b) ? b2 : b1;
    const BigInt z = oracle_->field_sum(oracle_->shared_x(k1, p1), oracle_->shared_x(k2, p2));
    return vaulder::test_support::openssl_hash_counter_kdf(minimal_bytes(z), {}, 32);
  }
  Bytes tek(FlagRow r, const Bytes& b1, const Bytes& b2) {
    std::uint32_t slot = 0;
    EXPECT_EQ(QN_Generate_TEK(session_, r.a, r.b, b1.data(), 0, e_slot_, b2.data(), 0, 128, &slot),
              QN_OK);
    Bytes key = slot_bytes(slot);
    EXPECT_EQ(QN_Delete_Key(session_, static_cast<std::int32_t>(slot)), QN_OK);
    return key;
  }
  std::uint32_t remembered() { return core::find_session(session_)->agreement_memo.size(); }

  BigInt e_;
  std::int32_t e_slot_ = -1;
};

// A sync's pattern: a few long-term peers met again and again, each time with a fresh
// one-off point, in every flag row. Every key equals OpenSSL's, and the session remembers one
// product per distinct pair of the user's key with a peer, not one per call.
TEST_P(RememberedAgreementTest, RepeatedPeersGiveTheSameKeysAsFreshAgreements) {
  const Bytes peers[] = {oracle_->blob(oracle_->random_scalar(rng_)),
                         oracle_->blob(oracle_->random_scalar(rng_))};
  for (const FlagRow r : kFlagRows) {
    ASSERT_EQ(QN_Zeroize(), QN_OK);
    SetUp();
    for (int round = 0; round < 3; ++round) {
      for (const Bytes& peer : peers) {
        const Bytes one_off = oracle_->blob(oracle_->random_scalar(rng_));
        // The remembered product is with the first blob when flag B is clear.
        const bool peer_first = r.b == 0;
        const Bytes& b1 = peer_first ? peer : one_off;
        const Bytes& b2 = peer_first ? one_off : peer;
        EXPECT_EQ(tek(r, b1, b2), expected(d_, r, b1, b2)) << r.a << r.b << " round " << round;
      }
    }
    EXPECT_EQ(remembered(), 2u) << r.a << r.b;
  }
}

// Both blobs the same peer: the remembered product and the fresh one coincide in value. With
// no flags both products are d*P, whose sum is zero in a binary field: refused, whether the
// product was remembered or not.
TEST_P(RememberedAgreementTest, SamePeerInBothBlobs) {
  const Bytes peer = oracle_->blob(oracle_->random_scalar(rng_));
  for (int round = 0; round < 2; ++round) {
    for (const FlagRow r : kFlagRows) {
      if (oracle_->binary() && r.a == 0 && r.b == 0) {
        std::uint32_t slot = 0;
        EXPECT_EQ(QN_Generate_TEK(session_, 0, 0, peer.data(), 0, 0, peer.data(), 0, 128, &slot),
                  QN_BAD_ARGUMENT);
        continue;
      }
      EXPECT_EQ(tek(r, peer, peer), expected(d_, r, peer, peer)) << r.a << r.b;
    }
  }
  EXPECT_EQ(remembered(), 1u);
}

// After a logout and another user's login, a key replaced in place, or a new key installed,
// no product of the old key is used: the keys equal fresh agreements with the new key.
TEST_P(RememberedAgreementTest, NothingRememberedOutlivesTheUserKey) {
  const Bytes peer = oracle_->blob(oracle_->random_scalar(rng_));
  const Bytes one_off = oracle_->blob(oracle_->random_scalar(rng_));
  const FlagRow recipient{0, 0};
  ASSERT_EQ(tek(recipient, peer, one_off), expected(d_, recipient, peer, one_off));
  ASSERT_EQ(remembered(), 1u);
  QN_Session* s = core::find_session(session_);

  // Logout, then another user.
  quillon::user::end_login(*s);
  EXPECT_EQ(remembered(), 0u);
  ASSERT_TRUE(core::testing::set_role(session_, QN_ROLE_USER));
  ASSERT_TRUE(core::testing::set_logged_in(session_, true));
  const BigInt other = oracle_->random_scalar(rng_);
  testing::give_user_key(session_, GetParam(), other, oracle_->length());
  e_slot_ = put_scalar(e_);
  EXPECT_EQ(tek(recipient, peer, one_off), expected(other, recipient, peer, one_off));

  // The same session given a new key.
  const BigInt next = oracle_->random_scalar(rng_);
  testing::give_user_key(session_, GetParam(), next, oracle_->length());
  EXPECT_EQ(remembered(), 0u);
  EXPECT_EQ(tek(recipient, peer, one_off), expected(next, recipient, peer, one_off));

  // A key changed where nothing told the memo: the owner no longer matches.
  ASSERT_EQ(remembered(), 1u);
  const BigInt replaced = oracle_->random_scalar(rng_);
  *const_cast<BigInt*>(quillon::sig::user_ecc_private_key(*s)) = replaced;
  EXPECT_EQ(tek(recipient, peer, one_off), expected(replaced, recipient, peer, one_off));
  EXPECT_EQ(remembered(), 1u);
}

// Every blob is read and checked before anything remembered is looked at: a point off the
// curve, or a blob of another method, is refused with its code even when the bytes of a
// remembered peer are close to it.
TEST_P(RememberedAgreementTest, BadBlobsAreRefusedWhenAPeerIsRemembered) {
  const Bytes peer = oracle_->blob(oracle_->random_scalar(rng_));
  const Bytes one_off = oracle_->blob(oracle_->random_scalar(rng_));
  const FlagRow recipient{0, 0};
  ASSERT_EQ(tek(recipient, peer, one_off), expected(d_, recipient, peer, one_off));
  ASSERT_EQ(remembered(), 1u);

  Bytes off_curve = peer;
  off_curve.back() ^= 1;
  Bytes other_method = peer;
  other_method[0] ^= 1;
  struct Case {
    const Bytes* b1;
    const Bytes* b2;
    std::int32_t status;
  };
  const Case cases[] = {{&off_curve, &one_off, QN_POINT_NOT_ON_CURVE},
                        {&other_method, &one_off, QN_BAD_ARGUMENT},
                        {&peer, &off_curve, QN_POINT_NOT_ON_CURVE},
                        {&peer, &other_method, QN_BAD_ARGUMENT}};
  for (const Case& c : cases) {
    std::uint32_t slot = 0;
    EXPECT_EQ(QN_Generate_TEK(session_, 0, 0, c.b1->data(), 0, 0, c.b2->data(), 0, 128, &slot),
              c.status);
  }
  EXPECT_EQ(remembered(), 1u);
  EXPECT_EQ(tek(recipient, peer, one_off), expected(d_, recipient, peer, one_off));
}

class PreparedAgreementTest : public RememberedAgreementTest {
 protected:
  std::int32_t prepare(const Bytes& blob, std::uint32_t length) {
    return QN_Prepare_Agreement(session_, blob.data(), length);
  }
  std::int32_t prepare(const Bytes& blob) {
    return prepare(blob, static_cast<std::uint32_t>(blob.size()));
  }
  std::uint32_t prepared() {
    const core::PreparedAgreements* table = core::find_session(session_)->prepared_agreements;
    return table == nullptr ? 0 : table->size();
  }
  Bytes one_off() { return oracle_->blob(oracle_->random_scalar(rng_)); }
  // As after a login that could not allocate the table.
  void drop_table() {
    QN_Session* s = core::find_session(session_);
    core::PreparedAgreements::destroy(s->prepared_agreements);
    s->prepared_agreements = nullptr;
  }
};

constexpr FlagRow kRecipient{0, 0};

// With both flags clear the fresh product d*B2 is taken from the table, once (the next key
// for the same point multiplies again). No other row takes anything, though the table holds
// d times each of its points: taken for a product with e it would give a wrong key, and
// taken for the remembered product it would leave the table one entry short.
TEST_P(PreparedAgreementTest, OnlyTheRecipientsFreshProductIsTaken) {
  const Bytes peer = one_off();
  for (const FlagRow r : kFlagRows) {
    const Bytes point = one_off();
    ASSERT_EQ(prepare(peer), QN_OK);
    ASSERT_EQ(prepare(point), QN_OK);
    const bool takes = r.a == 0 && r.b == 0;
    for (int round = 0; round < 2; ++round) {
      const std::uint32_t before = prepared();
      EXPECT_EQ(tek(r, peer, point), expected(d_, r, peer, point)) << r.a << r.b << round;
      EXPECT_EQ(prepared(), before - (takes && round == 0 ? 1 : 0)) << r.a << r.b << round;
    }
  }
}

// Objects may share a point: each preparation stands for one transport key, so a point
// prepared three times is taken three times from one entry, wiped with the last; a fourth key
// multiplies.
TEST_P(PreparedAgreementTest, APointPreparedAgainIsTakenAsOftenAsPrepared) {
  const Bytes peer = one_off();
  const Bytes point = one_off();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(prepare(point), QN_OK);
  EXPECT_EQ(prepared(), 1u);
  const Bytes key = expected(d_, kRecipient, peer, point);
  for (const std::uint32_t left : {1u, 1u, 0u, 0u}) {
    EXPECT_EQ(tek(kRecipient, peer, point), key);
    EXPECT_EQ(prepared(), left);
  }
}

// Two more points than the table holds: the two oldest were replaced and are multiplied
// afresh; the newest and the oldest kept are taken; a point prepared after a take fills the
// freed entry instead of replacing another.
TEST_P(PreparedAgreementTest, AFullTableReplacesItsOldest) {
  constexpr std::uint32_t kCapacity = core::PreparedAgreements::kCapacity;
  const Bytes peer = one_off();
  std::vector<Bytes> points;
  for (std::uint32_t i = 0; i < kCapacity + 3; ++i) points.push_back(one_off());
  for (std::uint32_t i = 0; i < kCapacity + 2; ++i) ASSERT_EQ(prepare(points[i]), QN_OK) << i;
  EXPECT_EQ(prepared(), kCapacity);
  struct Step {
    std::uint32_t prepare;  // index of a point to prepare first, or 0 for none
    std::uint32_t point;
    std::uint32_t left;
  };
  const Step steps[] = {{0, 0, kCapacity},
                        {0, 1, kCapacity},
                        {0, kCapacity + 1, kCapacity - 1},
                        {0, 2, kCapacity - 2},
                        {kCapacity + 2, 3, kCapacity - 2},
                        {0, kCapacity + 2, kCapacity - 3}};
  for (const Step& step : steps) {
    if (step.prepare != 0) ASSERT_EQ(prepare(points[step.prepare]), QN_OK);
    const Bytes& point = points[step.point];
    EXPECT_EQ(tek(kRecipient, peer, point), expected(d_, kRecipient, peer, point)) << step.point;
    EXPECT_EQ(prepared(), step.left) << step.point;
  }
}

// A value prepared with one key is never taken with another: replacing the key clears the
// table, a logout releases it.
TEST_P(PreparedAgreementTest, NothingPreparedOutlivesTheUserKey) {
  const Bytes peer = one_off();
  const Bytes point = one_off();
  ASSERT_EQ(prepare(point), QN_OK);
  const BigInt next = oracle_->random_scalar(rng_);
  testing::give_user_key(session_, GetParam(), next, oracle_->length());
  EXPECT_EQ(prepared(), 0u);
  EXPECT_EQ(tek(kRecipient, peer, point), expected(next, kRecipient, peer, point));

  ASSERT_EQ(prepare(point), QN_OK);
  QN_Session* s = core::find_session(session_);
  quillon::user::end_login(*s);
  EXPECT_EQ(s->prepared_agreements, nullptr);
  ASSERT_TRUE(core::testing::set_role(session_, QN_ROLE_USER));
  ASSERT_TRUE(core::testing::set_logged_in(session_, true));
  const BigInt other = oracle_->random_scalar(rng_);
  testing::give_user_key(session_, GetParam(), other, oracle_->length());
  e_slot_ = put_scalar(e_);
  EXPECT_EQ(prepared(), 0u);
  EXPECT_EQ(tek(kRecipient, peer, point), expected(other, kRecipient, peer, point));
}

// Each case adds its failure to those of the next one, so that its status shows the check
// comes before theirs.
TEST_P(PreparedAgreementTest, CheckOrder) {
  struct Case {
    const char* name;
    bool other_session = false, role_s = false, inactive = false, null_blob = false,
         short_blob = false, other_method = false, rsa = false, no_key = false, off_curve = false,
         infinity = false, no_table = false;
    std::int32_t status;
  };
  const Case cases[] = {
      {.name = "session", .other_session = true, .role_s = true, .status = QN_NOT_IN_USE},
      {.name = "role", .role_s = true, .inactive = true, .status = QN_WRONG_ROLE},
      {.name = "active", .inactive = true, .null_blob = true, .status = QN_SESSION_NOT_ACTIVE},
      {.name = "null", .null_blob = true, .short_blob = true, .status = QN_NULL_POINTER},
      {.name = "length", .short_blob = true, .no_key = true, .status = QN_BAD_ARGUMENT},
      {.name = "method", .other_method = true, .no_key = true, .status = QN_BAD_ARGUMENT},
      {.name = "rsa", .rsa = true, .no_key = true, .status = QN_UNKNOWN_METHOD},
      {.name = "key", .no_key = true, .no_table = true, .status = QN_NOT_LOGGED_IN},
      {.name = "table", .off_curve = true, .no_table = true, .status = QN_NO_RESOURCE},
      {.name = "curve", .off_curve = true, .infinity = true, .status = QN_POINT_NOT_ON_CURVE},
      {.name = "infinity", .infinity = true, .status = QN_BAD_ARGUMENT},
      {.name = "none", .status = QN_OK},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(QN_Zeroize(), QN_OK);
    SetUp();
    QN_Session* s = core::find_session(session_);
    Bytes blob = one_off();
    // n*Q is the point at infinity for every Q of the group.
    if (c.infinity) {
      testing::give_user_key(session_, GetParam(), oracle_->order(), oracle_->length());
    }
    if (c.off_curve) blob.back() ^= 1;
    if (c.other_method) blob[0] ^= 1;
    if (c.rsa) {
      ASSERT_EQ(pk::set_up_method(*s, QN_METHOD_RSA512), QN_OK);
      blob.assign(1 + 512 / 8 + 6, 0x5A);
      blob[0] = QN_METHOD_RSA512;
    }
    if (c.no_key) s->ecc_private_key.reset();
    if (c.no_table) drop_table();
    if (c.role_s) ASSERT_TRUE(core::testing::set_role(session_, QN_ROLE_SIGNER));
    if (c.inactive) ASSERT_TRUE(core::testing::set_active(session_, false));
    const auto length = static_cast<std::uint32_t>(blob.size() - (c.short_blob ? 1 : 0));
    EXPECT_EQ(QN_Prepare_Agreement(session_ + (c.other_session ? 1 : 0),
                                   c.null_blob ? nullptr : blob.data(), length),
              c.status)
        << c.name;
    EXPECT_EQ(prepared(), c.status == QN_OK ? 1u : 0u) << c.name;
  }
  // Without a table the transport key multiplies its products itself.
  drop_table();
  const Bytes peer = one_off();
  const Bytes point = one_off();
  EXPECT_EQ(tek(kRecipient, peer, point), expected(d_, kRecipient, peer, point));
}

// The host's pattern: helper threads prepare the points of a page, and verify signatures,
// while the session thread agrees the transport keys of the same points in order, taking
// whatever is prepared by then. Every key equals OpenSSL's, every signature verifies.
TEST_P(PreparedAgreementTest, HelperThreadsPrepareWhileTheSessionAgrees) {
  constexpr std::size_t kPoints = 64;
  constexpr std::size_t kThreads = 6;
  const Bytes peer = one_off();
  std::vector<Bytes> points;
  std::vector<Bytes> keys;
  for (std::size_t i = 0; i < kPoints; ++i) {
    points.push_back(one_off());
    keys.push_back(expected(d_, kRecipient, peer, points.back()));
  }
  const Bytes own = oracle_->blob(d_);
  const Bytes digest(20, 0x3C);
  Bytes signature(2 * oracle_->length());
  auto signature_length = static_cast<std::uint32_t>(signature.size());
  ASSERT_EQ(QN_Sign(session_, digest.data(), 20, signature.data(), &signature_length), QN_OK);

  std::vector<std::vector<std::int32_t>> statuses(kThreads);
  std::vector<std::thread> helpers;
  for (std::size_t t = 0; t < kThreads; ++t) {
    helpers.emplace_back([&, t] {
      for (std::size_t i = t; i < kPoints; i += kThreads) {
        statuses[t].push_back(prepare(points[i]));
        statuses[t].push_back(QN_Verify(session_, own.data(),
                                        static_cast<std::uint32_t>(own.size()), digest.data(), 20,
                                        signature.data(), signature_length));
      }
    });
  }
  for (std::size_t i = 0; i < kPoints; ++i) {
    EXPECT_EQ(tek(kRecipient, peer, points[i]), keys[i]) << i;
  }
  for (std::thread& helper : helpers) helper.join();
  for (const std::vector<std::int32_t>& s : statuses) {
    EXPECT_EQ(s, std::vector<std::int32_t>(s.size(), QN_OK));
  }
  // Whatever was prepared after its key was agreed is still right to take.
  for (std::size_t i = 0; i < kPoints; ++i) {
    EXPECT_EQ(tek(kRecipient, peer, points[i]), keys[i]) << i;
  }
  EXPECT_EQ(prepared(), 0u);
}

INSTANTIATE_TEST_SUITE_P(PrimeCurves, AgreementTest, ::testing::Values(105u, 125u, 145u));
// The Koblitz curves K-163 to K-571 (variable-point multiplication by Frobenius expansion) and
// two random binary curves.
INSTANTIATE_TEST_SUITE_P(KoblitzCurves, AgreementTest,
                         ::testing::Values(100u, 110u, 120u, 130u, 140u));
INSTANTIATE_TEST_SUITE_P(RandomBinaryCurves, AgreementTest, ::testing::Values(101u, 141u));
INSTANTIATE_TEST_SUITE_P(Curves, RememberedAgreementTest,
                         ::testing::Values(105u, 145u, 100u, 140u, 101u));
// The largest points (B-571: 144 bytes) fill the table's entries exactly.
INSTANTIATE_TEST_SUITE_P(Curves, PreparedAgreementTest, ::testing::Values(105u, 145u, 100u, 141u));

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::agree
