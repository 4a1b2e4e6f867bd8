#include "engine/crypto/crypto_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/crypto/testing/fake_quillon.h"

namespace vaulder {

namespace {

using manager = vaulder_crypto_manager;
using asym_ref = manager::reference<manager::asymmetric_key_data>;
using sym_ref = manager::reference<manager::symmetric_key_data>;

int Count(const std::vector<std::string>& calls, const std::string& prefix) {
  return static_cast<int>(std::count_if(
      calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// Every engine session, key slot and context handle opened after the global stub was
// closed exactly once.
void ExpectEverythingClosedOnce(const fake_quillon::engine& e) {
  for (const auto& [name, opened] : e.opened) {
    if (name == "session 0") continue;  // the global stub is never finalized
    EXPECT_EQ(opened, 1) << name;
    const auto it = e.closed.find(name);
    EXPECT_EQ(it == e.closed.end() ? 0 : it->second, 1) << name;
  }
  for (const auto& [name, closed] : e.closed) EXPECT_EQ(e.opened.count(name), 1u) << name;
}

TEST(CryptoManagerTest, ModeOutsideZeroAndOneStops) {
  fake_quillon::scope fake;
  EXPECT_EXIT(manager m(2), ::testing::ExitedWithCode(255), "");
  manager m0(0);
  manager m1(1);
  // The second constructor found the global stub open.
  EXPECT_EQ(Count(fake->calls, "initialize"), 1);
}

TEST(CryptoManagerTest, EngineSessionsOpenWithTheModesCapacities) {
  fake_quillon::scope fake;
  manager m(1);
  EXPECT_EQ(fake->capacities, (std::vector<uint32_t>{32, 10000, 0, 10000, 10000, 10000, 10000, 0,
                                                     10000, 10000, 10000}));
  m.initialize_session();
  m.get_embedded_context(0);
  EXPECT_EQ(fake->capacities[0], 32u);
}

TEST(CryptoManagerTest, SessionIdsAreNeverReused) {
  fake_quillon::scope fake;
  manager a(0);
  manager b(0);
  std::vector<int32_t> ids;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a.get_session(), -1);
    a.initialize_session();
    b.initialize_session();
    ids.push_back(a.get_session());
    ids.push_back(b.get_session());
    a.close_session();
    b.close_session();
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_GT(ids.front(), 0);
}

TEST(CryptoManagerTest, SessionStateMisuseStops) {
  fake_quillon::scope fake;
  manager m(0);
  EXPECT_EXIT(m.close_session(), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(m.make_iv(*std::make_unique<ClearBuffer>()), ::testing::ExitedWithCode(255), "");
  m.initialize_session();
  EXPECT_EXIT(m.initialize_session(), ::testing::ExitedWithCode(255), "");
}

TEST(CryptoManagerTest, CopiesCloseTheRecordOnceWhenTheLastGoes) {
  fake_quillon::scope fake;
  manager m(0);
  m.initialize_session();
  asym_ref holder;
  m.get_common_asymmetric_key(0, holder);
  auto first = std::make_unique<sym_ref>();
  m.make_symmetric_key(holder, *first);
  auto second = std::make_unique<sym_ref>(*first);
  sym_ref third;
  third = *second;
  third = third;   // self-assignment changes nothing
  third = *first;  // the same record: stays alive
  EXPECT_EQ(first->get_data()->reference_count, 3);
  first.reset();
  second.reset();
  EXPECT_EQ(Count(fake->calls, "delete_key"), 1);  // the embedded context's private key
  third.reset();
  EXPECT_EQ(Count(fake->calls, "delete_key"), 2);
  EXPECT_EQ(m.table_sizes()[3], 0);
}

TEST(CryptoManagerTest, ClosingTheSessionClosesEverythingOnceInOrder) {
  fake_quillon::scope fake;
  auto m = std::make_unique<manager>(0);
  fake->manager = m.get();
  m->initialize_session();
  ClearBuffer passphrase("a passphrase");
  ClearBuffer public_key;
  ClearBuffer blob;
  asym_ref own;
  m->make_asymmetric_key(passphrase, 1, public_key, blob, own);
  sym_ref key;
  m->make_symmetric_key(own, key);
  const int32_t s = own.get_data()->engine_session;
  // One context of each kind on the key's session, as the operations that use them open them.
  manager::reference<manager::aes_context_data> aes;
  m->hand_out(m->new_aes_context_data(own, fake_quillon::OpenHandle("aes", s)), aes);
  manager::reference<manager::hash_context_data> hash;
  m->hand_out(m->new_hash_context_data(own, fake_quillon::OpenHandle("sha384", s), false), hash);
  manager::reference<manager::hash_context_data> sha1;
  m->hand_out(m->new_hash_context_data(own, fake_quillon::OpenHandle("sha1", s), true), sha1);
  manager::reference<manager::hmac_context_data> hmac;
  m->hand_out(m->new_hmac_context_data(own, fake_quillon::OpenHandle("hmac", s)), hmac);
  ClearBuffer random;
  m->make_pseudorandom_bytes(40, true, random);  // makes level 0's common key
  own.reset();                                   // the contexts and the key keep the session alive

  m->close_session();
  EXPECT_EQ(m->table_sizes(), std::vector<int>(7, 0));
  // The key's slot is deleted before its holder's session is finalized, once.
  const auto& calls = fake->calls;
  const auto slot = std::find(calls.begin(), calls.end(), "delete_key " + std::to_string(s) + " 0");
  const auto fin = std::find(calls.begin(), calls.end(), "finalize " + std::to_string(s));
  EXPECT_LT(slot, fin);
  EXPECT_EQ(Count(calls, "finalize " + std::to_string(s)), 1);

  m.reset();                                  // closes the embedded context of level 1
  EXPECT_EQ(Count(fake->calls, "login"), 4);  // embedded levels 0 and 1, two key sessions
  ExpectEverythingClosedOnce(*fake);
  EXPECT_EQ(fake->lock_violations, 0);
}

TEST(CryptoManagerTest, DestroyingWithASessionOpenClosesItFirst) {
  fake_quillon::scope fake;
  sym_ref survivor;
  {
    manager m(0);
    m.initialize_session();
    asym_ref holder;
    m.get_common_asymmetric_key(2, holder);
    m.make_symmetric_key(holder, survivor);
  }
  ExpectEverythingClosedOnce(*fake);
  EXPECT_FALSE(survivor.is_valid());
  survivor.reset();  // outlived its manager: only let go (ASan sees no freed memory touched)
}

TEST(CryptoManagerTest, StaleReferencesAreRefusedWhereUsedAndOnlyLetGo) {
  fake_quillon::scope fake;
  manager m(0);
  m.initialize_session();
  asym_ref holder;
  m.get_common_asymmetric_key(0, holder);
  sym_ref two_back;
  m.make_symmetric_key(holder, two_back);
  m.close_session();
  m.initialize_session();
  m.get_common_asymmetric_key(0, holder);  // assigning over a stale reference lets it go
  sym_ref one_back;
  m.make_symmetric_key(holder, one_back);
  m.close_session();
  const size_t calls_before = fake->calls.size();
  EXPECT_FALSE(two_back.is_valid());
  EXPECT_FALSE(one_back.is_valid());
  ClearBuffer wrapped;
  // Refused with no session open, and with a later session open.
  EXPECT_EXIT(m.make_symmetric_key(one_back, one_back), ::testing::ExitedWithCode(255), "");
  m.initialize_session();
  m.get_common_asymmetric_key(0, holder);
  sym_ref live;
  m.make_symmetric_key(holder, live);
  EXPECT_EXIT(m.encrypt_symmetric_key_with_symmetric_key(live, two_back, wrapped),
              ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(m.make_symmetric_key(one_back, live), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(sym_ref copy(two_back), ::testing::ExitedWithCode(255), "");
  const size_t calls_live = fake->calls.size();
  two_back = sym_ref();
  one_back.reset();
  EXPECT_EQ(fake->calls.size(), calls_live);
  EXPECT_GT(calls_live, calls_before);
}

TEST(CryptoManagerTest, EmbeddedContextsOpenOnceAndCloseWithTheManager) {
  fake_quillon::scope fake;
  {
    manager m(0);
    m.initialize_session();
    const int32_t first = m.get_embedded_context(1);
    EXPECT_EQ(m.get_embedded_context(1), first);
    EXPECT_EQ(Count(fake->calls, "login"), 1);
    EXPECT_EQ(fake->sessions[first].user_id, "K409");
    EXPECT_EQ(fake->sessions[first].passphrase, "BrindleFawn");
    EXPECT_EXIT(m.get_embedded_context(3), ::testing::ExitedWithCode(255), "");
    m.close_session();
  }
  EXPECT_EQ(Count(fake->calls, "finalize"), 1);
  EXPECT_EQ(Count(fake->calls, "initialize"), 2);
}

TEST(CryptoManagerTest, EmbeddedPasswordIsASetting) {
  fake_quillon::scope fake;
  SetEmbeddedAccountPassword("another password");
  manager m(0);
  m.initialize_session();
  const int32_t s = m.get_embedded_context(2);
  EXPECT_EQ(fake->sessions[s].passphrase, "another password");
  asym_ref common;
  m.get_common_asymmetric_key(2, common);
  EXPECT_EQ(fake->sessions[common.get_data()->engine_session].passphrase, "another password");
  SetEmbeddedAccountPassword("BrindleFawn");
}

TEST(CryptoManagerTest, CommonKeyPrefersTheFirstValidLevel) {
  fake_quillon::scope fake;
  manager m(0);
  m.initialize_session();
  asym_ref key;
  m.get_common_asymmetric_key(2, key);
  asym_ref any;
  m.get_common_asymmetric_key(any);
  EXPECT_EQ(any.get_data()->level, 2u);
  m.get_common_asymmetric_key(0, key);
  m.get_common_asymmetric_key(any);
  EXPECT_EQ(any.get_data()->level, 0u);
  EXPECT_EQ(m.table_sizes()[2], 2);
}

}  // namespace

}  // namespace vaulder
