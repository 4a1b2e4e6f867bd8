/*
 * Drives the crypto manager while the engine calls it makes are recorded, and checks both its
 * answers and the calls that reached the engine. Each test opens a recording scope before it makes
 * a manager, since constructing one may already call the engine. The usual path is to open a
 * session, get a level's common key, make symmetric keys under it, and then release references or
 * close the session and compare the recorded openings with the closings. Misuse and engine
 * refusals end the process, so those cases run as death tests in a child process and leave the
 * parent's manager and recording unchanged.
 */
#include "engine/crypto/crypto_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/base/log.h"
#include "engine/crypto/process_wide_lock.h"
#include "engine/crypto/quillon_calls.h"
#include "engine/crypto/security_levels.h"
#include "engine/crypto/testing/recording_quillon.h"
#include "quillon.h"
#include "testing/support/log_capture.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using manager = vaulder_crypto_manager;
using asym_ref = manager::reference<manager::asymmetric_key_data>;
using sym_ref = manager::reference<manager::symmetric_key_data>;

using recording_quillon::CountCalls;

// Every engine session, key slot and context handle opened was closed exactly once, but for
// the global stub, which is never finalized.
void ExpectEverythingClosedOnce(const recording_quillon::record& r) {
  // The trailing " #" ends the number, so the stub's session 1 would not also excuse session 12.
  const std::string stub = "session " + std::to_string(GetGlobalStubContext()) + " #";
  recording_quillon::ExpectEverythingClosedOnce(
      r, [&](const std::string& opening) { return opening.rfind(stub, 0) == 0; });
}

// The calls recorded exactly as `call` ("finalize 3").
int Exactly(const recording_quillon::record& r, const std::string& call) {
  // Compares whole strings, so "finalize 3" does not count "finalize 31"; CountCalls is given just
  // the name of the call.
  return static_cast<int>(std::count(r.calls.begin(), r.calls.end(), call));
}

// Both accepted modes are constructed side by side after the refusal, which shows that two
// managers can exist at once.
TEST(CryptoManagerTest, ModeOutsideZeroAndOneStops) {
  recording_quillon::scope record;
  EXPECT_EXIT(manager m(2), ::testing::ExitedWithCode(255), "");
  manager m0(0);
  manager m1(1);
}

TEST(CryptoManagerTest, EngineSessionsOpenWithTheModesCapacities) {
  recording_quillon::scope record;
  manager m(1);
  m.initialize_session();
  // Opening an embedded context initializes an engine session, and that call carries the
  // capacities compared below.
  m.get_embedded_context(0);
  EXPECT_EQ(record->capacities, (std::vector<uint32_t>{32, 10000, 0, 10000, 10000, 10000, 10000, 0,
                                                       10000, 10000, 10000}));
}

// Two managers open and close sessions in turn, four rounds each, which gives eight ids. They have
// to differ between the managers as well as over time, so that a reference from one session can
// never pass for one of another.
TEST(CryptoManagerTest, SessionIdsAreNeverReused) {
  recording_quillon::scope record;
  manager a(0);
  manager b(0);
  std::vector<int32_t> ids;
  for (int i = 0; i < 4; ++i) {
    // Between sessions the id is -1, which no open session uses, as all ids are above 0.
    EXPECT_EQ(a.get_session(), -1);
    a.initialize_session();
    b.initialize_session();
    ids.push_back(a.get_session());
    ids.push_back(b.get_session());
    a.close_session();
    b.close_session();
  }
  std::sort(ids.begin(), ids.end());
  // After sorting, equal ids would stand next to each other, so finding no such pair means that
  // there are no duplicates.
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_GT(ids.front(), 0);
}

// Closing without a session, drawing an IV without one and opening a second one on top of the
// first all end the process.
TEST(CryptoManagerTest, SessionStateMisuseStops) {
  recording_quillon::scope record;
  manager m(0);
  EXPECT_EXIT(m.close_session(), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(m.make_iv(*std::make_unique<ClearBuffer>()), ::testing::ExitedWithCode(255), "");
  m.initialize_session();
  EXPECT_EXIT(m.initialize_session(), ::testing::ExitedWithCode(255), "");
}

TEST(CryptoManagerTest, CopiesCloseTheRecordOnceWhenTheLastGoes) {
  recording_quillon::scope record;
  manager m(0);
  m.initialize_session();
  asym_ref holder;
  m.get_common_asymmetric_key(0, holder);
  // Kept on the heap so that each can be released at a chosen moment.
  auto first = std::make_unique<sym_ref>();
  m.make_symmetric_key(holder, *first);
  auto second = std::make_unique<sym_ref>(*first);
  sym_ref third;
  third = *second;
  third = third;   // self-assignment changes nothing
  third = *first;  // the same record: stays alive
  // One count each for first, second and third; neither the self-assignment nor the assignment of
  // the same record changed the total.
  EXPECT_EQ(first->get_data()->reference_count, 3);
  first.reset();
  second.reset();
  EXPECT_EQ(CountCalls(*record, "delete_key"), 1);  // the embedded context's private key
  third.reset();
  // The second deletion is the symmetric key's slot, and it happens only now that the last of the
  // three copies is gone.
  EXPECT_EQ(CountCalls(*record, "delete_key"), 2);
  EXPECT_EQ(m.table_sizes()[3], 0);
}

// Builds up records of every kind used here, closes the session while references to them are still
// held, and checks that the engine saw each thing closed once and in a workable order.
TEST(CryptoManagerTest, ClosingTheSessionClosesEverythingOnceInOrder) {
  recording_quillon::scope record;
  auto m = std::make_unique<manager>(0);
  record->managers = {m.get()};
  m->initialize_session();
  ClearBuffer passphrase("a passphrase");
  ClearBuffer public_key;
  ClearBuffer blob;
  asym_ref own;
  m->make_asymmetric_key(passphrase, 1, public_key, blob, own);
  sym_ref key;
  m->make_symmetric_key(own, key);
  // Saved now because `own` is released before the close, and the number is needed afterwards to
  // find the session's calls.
  const int32_t s = own.get_data()->engine_session;
  // One context of each kind on the key's session, opened on the engine directly and handed
  // to the manager as the operations that use them do.
  uint32_t handles[4] = {};
  {
    recording_quillon::unchecked outside_the_managers_operations;
    const quillon_calls& calls = QuillonCalls();
    const uint8_t iv[16] = {1};
    ASSERT_EQ(calls.encrypt_aes_init(s, QN_MODE_CBC, key.get_data()->key_slot, iv, 16, &handles[0]),
              0);
    ASSERT_EQ(calls.sha384_init(s, &handles[1]), 0);
    ASSERT_EQ(calls.sha1_init(s, &handles[2]), 0);
    ASSERT_EQ(calls.hmac_init(s, key.get_data()->key_slot, QN_HASH_SHA384, &handles[3]), 0);
  }
  manager::reference<manager::aes_context_data> aes;
  m->hand_out(m->new_aes_context_data(own, static_cast<int32_t>(handles[0])), aes);
  manager::reference<manager::hash_context_data> hash;
  m->hand_out(m->new_hash_context_data(own, static_cast<int32_t>(handles[1]), false), hash);
  manager::reference<manager::hash_context_data> sha1;
  // The last argument is true for the SHA-1 handle and false for the SHA-384 one above.
  m->hand_out(m->new_hash_context_data(own, static_cast<int32_t>(handles[2]), true), sha1);
  manager::reference<manager::hmac_context_data> hmac;
  m->hand_out(m->new_hmac_context_data(own, static_cast<int32_t>(handles[3])), hmac);
  ClearBuffer random;
  m->make_pseudorandom_bytes(40, true, random);  // makes level 0's common key
  own.reset();                                   // the contexts and the key keep the session alive

  m->close_session();
  // All seven tables are empty although key, aes, hash, sha1 and hmac still refer to records:
  // closing the session does not wait for references to go.
  EXPECT_EQ(m->table_sizes(), std::vector<int>(7, 0));
  // The key's slot is deleted before its holder's session is finalized, once.
  const auto& calls = record->calls;
  const auto slot = std::find(calls.begin(), calls.end(), "delete_key " + std::to_string(s));
  const auto fin = std::find(calls.begin(), calls.end(), "finalize " + std::to_string(s));
  // If the deletion were missing, `slot` would be the end of the list and this would fail.
  EXPECT_LT(slot, fin);
  // Also covers a missing finalize, which would put `fin` at the end of the list and let the order
  // check above pass.
  EXPECT_EQ(Exactly(*record, "finalize " + std::to_string(s)), 1);

  m.reset();                                   // closes the embedded context of level 1
  EXPECT_EQ(CountCalls(*record, "login"), 4);  // embedded levels 0 and 1, two key sessions
  ExpectEverythingClosedOnce(*record);
  EXPECT_EQ(record->lock_violations, 0);
}

// The reference is declared outside the manager's scope, so it outlives both the session and the
// manager. The destructor must close everything by itself, as nobody calls close_session here.
TEST(CryptoManagerTest, DestroyingWithASessionOpenClosesItFirst) {
  recording_quillon::scope record;
  sym_ref survivor;
  {
    manager m(0);
    m.initialize_session();
    asym_ref holder;
    m.get_common_asymmetric_key(2, holder);
    m.make_symmetric_key(holder, survivor);
  }
  ExpectEverythingClosedOnce(*record);
  EXPECT_FALSE(survivor.is_valid());
  survivor.reset();  // outlived its manager: only let go (ASan sees no freed memory touched)
}

// Follows two keys through three sessions: `two_back` is made in the first and `one_back` in the
// second, and both are tried in the third. Using or copying a stale reference ends the process,
// while overwriting or resetting it is allowed.
TEST(CryptoManagerTest, StaleReferencesAreRefusedWhereUsedAndOnlyLetGo) {
  recording_quillon::scope record;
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
  // Asked while live, then again once the session closed: the answer follows the close.
  EXPECT_TRUE(one_back.is_valid());
  m.close_session();
  const size_t calls_before = record->calls.size();
  EXPECT_FALSE(two_back.is_valid());
  EXPECT_FALSE(one_back.is_valid());
  ClearBuffer wrapped;
  // Refused with no session open, and with a later session open.
  EXPECT_EXIT(m.make_symmetric_key(one_back, one_back), ::testing::ExitedWithCode(255), "");
  m.initialize_session();
  m.get_common_asymmetric_key(0, holder);
  sym_ref live;
  m.make_symmetric_key(holder, live);
  // The wrapping key is live, so the refusal can only come from the stale key that is to be
  // wrapped.
  EXPECT_EXIT(m.encrypt_symmetric_key_with_symmetric_key(live, two_back, wrapped),
              ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(m.make_symmetric_key(one_back, live), ::testing::ExitedWithCode(255), "");
  // A copy would have to count a record that is gone, so copying is refused as well.
  EXPECT_EXIT(sym_ref copy(two_back), ::testing::ExitedWithCode(255), "");
  // Taken just before the references are dropped: letting go of a stale reference must not reach
  // the engine, whose slot was already deleted when its session closed.
  const size_t calls_live = record->calls.size();
  two_back = sym_ref();
  one_back.reset();
  EXPECT_EQ(record->calls.size(), calls_live);
  EXPECT_GT(calls_live, calls_before);
}

// Asks twice for the same level and expects a single login, then counts the closings after the
// manager is gone.
TEST(CryptoManagerTest, EmbeddedContextsOpenOnceAndCloseWithTheManager) {
  recording_quillon::scope record;
  {
    manager m(0);  // the global stub is open from here on
    // Drops the calls that opened the stub, so the counts below cover only what this manager does.
    record->calls.clear();
    m.initialize_session();
    const int32_t first = m.get_embedded_context(1);
    EXPECT_EQ(m.get_embedded_context(1), first);
    EXPECT_EQ(CountCalls(*record, "login"), 1);
    // The number returned for a context is its engine session, and the recorded logins are looked
    // up by it.
    EXPECT_EQ(record->logins[first].user_id, "K409");
    EXPECT_EQ(record->logins[first].passphrase, "BrindleFawn");
    // Levels run from 0 to 2, so 3 is the first one refused.
    EXPECT_EXIT(m.get_embedded_context(3), ::testing::ExitedWithCode(255), "");
    m.close_session();
  }
  // One initialize and one finalize: the embedded context is closed and the stub stays open.
  EXPECT_EQ(CountCalls(*record, "finalize"), 1);
  EXPECT_EQ(CountCalls(*record, "initialize"), 1);
}

// The embedded accounts' password is a setting: with level 2's blob rewrapped under another
// password, the embedded context and the common key of that level log in with it.
TEST(CryptoManagerTest, EmbeddedPasswordIsASetting) {
  recording_quillon::scope record;
  const char kOther[] = "another password";
  {
    // A manager has to exist before the direct calls below, because constructing one opens the
    // stub session.
    manager opens_the_library(0);
    ClearBuffer password;
    ClearBuffer blob;
    GetEmbeddedAccountPassword(password);
    GetEmbeddedAccountBlob(2, blob);
    static const uint32_t kCapacities[11] = {};
    uint32_t session = 0;
    // The direct calls run outside any manager operation, so the process-wide lock is taken here
    // by hand.
    process_wide_lock_scope lock;
    ASSERT_EQ(QuillonCalls().initialize(kCapacities, kCapacityTableBytes, nullptr, nullptr, 0, 0,
                                        nullptr, 0, &session),
              0);
    const auto s = static_cast<int32_t>(session);
    const auto* user = reinterpret_cast<const uint8_t*>("K571");
    ASSERT_EQ(QuillonCalls().login(s, user, 4, password.GetData(), password.GetSize(),
                                   blob.GetData(), blob.GetSize()),
              0);
    std::vector<uint8_t> rewrapped(blob.GetSize() + 64);
    // Goes in as the room available, 64 bytes more than the old blob, and comes back as the size
    // of the new one, which is what gets stored.
    auto length = static_cast<uint32_t>(rewrapped.size());
    ASSERT_EQ(QuillonCalls().set_user_passphrase(s, user, 4, password.GetData(), password.GetSize(),
                                                 reinterpret_cast<const uint8_t*>(kOther),
                                                 sizeof(kOther) - 1, rewrapped.data(), &length),
              0);
    ASSERT_EQ(QuillonCalls().finalize(s), 0);
    SetEmbeddedAccountBlob(2, rewrapped.data(), length);
  }
  // The blob and the password are separate settings and have to agree before the next manager logs
  // in; the blob was replaced just above.
  SetEmbeddedAccountPassword(kOther);
  {
    manager m(0);
    m.initialize_session();
    const int32_t s = m.get_embedded_context(2);
    EXPECT_EQ(record->logins[s].passphrase, kOther);
    asym_ref common;
    m.get_common_asymmetric_key(2, common);
    // The common key has an engine session of its own, so its login is checked apart from that of
    // the embedded context.
    EXPECT_EQ(record->logins[common.get_data()->engine_session].passphrase, kOther);
  }
  // The settings outlive the managers, so they are put back for the tests that follow.
  ResetEmbeddedAccountsForTesting();
}

// An engine refusal where the manager expects success is a broken invariant that names the
// operation and carries the engine's status.
TEST(CryptoManagerTest, EngineRefusalsStopWithTheirStatus) {
  recording_quillon::scope record;
  manager m(0);
  m.initialize_session();
  asym_ref holder;
  // Only level 1 is opened in advance. The cases below ask for the contexts of levels 0 and 2,
  // which therefore still have to be initialized and logged in, and that is where the failure
  // strikes.
  m.get_common_asymmetric_key(1, holder);
  // Names the engine call that is made to fail, the status it returns, an operation that reaches
  // it, and the function that the fatal message must name.
  struct Case {
    const char* entry;
    int32_t status;
    void (*operation)(manager&, const asym_ref&);
    const char* function;
  };
  const Case cases[] = {
      {"initialize", 8, [](manager& m, const asym_ref&) { m.get_embedded_context(0); },
       "vaulder_crypto_manager::open_embedded_context"},
      {"login", 26, [](manager& m, const asym_ref&) { m.get_embedded_context(2); },
       "vaulder_crypto_manager::open_embedded_context"},
      {"generate_key", -6,
       [](manager& m, const asym_ref& holder) {
         sym_ref key;
         m.make_symmetric_key(holder, key);
       },
       "vaulder_crypto_manager::make_symmetric_key"},
  };
  for (const Case& c : cases) {
    // The failure is armed inside the child process, so one case does not affect the next. The log
    // goes to stderr there because a death test matches its pattern against stderr; the middle of
    // the pattern spans any lines between the function name and the status.
    EXPECT_EXIT(
        {
          SetLogSink(&vaulder::test_support::log_to_stderr);
          record->fail(c.entry, 1, c.status);
          c.operation(m, holder);
        },
        ::testing::ExitedWithCode(255),
        std::string("Function: ") + c.function + "\n(.|\n)*Error: " + std::to_string(c.status))
        << c.entry;
  }
}

// With only level 2 present, a request without a level returns that one; once level 0 exists too,
// it is preferred.
TEST(CryptoManagerTest, CommonKeyPrefersTheFirstValidLevel) {
  recording_quillon::scope record;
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
  // Two common keys exist, so the requests without a level reused them instead of making more. The
  // one of level 2 is still counted although no reference in this test holds it any longer, so the
  // manager keeps it itself.
  EXPECT_EQ(m.table_sizes()[2], 2);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
