// Every block the library releases has been overwritten with zeros first, and an allocation
// that fails anywhere in opening a session leaves nothing behind. A test callback table
// records each live block's size and inspects it when it is freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <span>

#include "core/callbacks.h"
#include "core/fault_switches.h"
#include "core/module.h"
#include "core/prepared_agreements.h"
#include "core/session_testing.h"
#include "core/sized_block.h"
#include "quillon.h"
#include "user/login_test_util.h"

namespace quillon::core {
namespace {

struct Tracker {
  std::map<void*, std::uint32_t> live;
  int unwiped_releases = 0;
  int allocations = 0;
  int fail_at = -1;               // index of the allocation that fails; -1: none
  std::uint32_t failed_size = 0;  // the size that allocation asked for
};

Tracker* g_tracker = nullptr;

void* track(void* p, std::uint32_t size) {
  if (p != nullptr) g_tracker->live[p] = size;
  return p;
}

bool fails_now(std::uint32_t size) {
  if (g_tracker->allocations++ != g_tracker->fail_at) return false;
  g_tracker->failed_size = size;
  return true;
}

// A login that cannot get a table of prepared agreements goes on without one.
bool only_the_prepared_agreements_failed() {
  return g_tracker->failed_size == sizeof(PreparedAgreements);
}

void* tracking_malloc(std::uint32_t size, void*) {
  if (static_cast<std::int32_t>(size) < 1 || fails_now(size)) return nullptr;
  return track(std::malloc(size), size);
}

void* tracking_calloc(std::uint32_t size, void*) {
  if (static_cast<std::int32_t>(size) < 1 || fails_now(size)) return nullptr;
  return track(std::calloc(1, size), size);
}

void tracking_free(void* block, void*) {
  if (block == nullptr) return;
  const auto it = g_tracker->live.find(block);
  ASSERT_NE(it, g_tracker->live.end()) << "free of a block the table did not allocate";
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  for (std::uint32_t i = 0; i < it->second; ++i) {
    if (bytes[i] != 0) {
      ++g_tracker->unwiped_releases;
      break;
    }
  }
  g_tracker->live.erase(it);
  std::free(block);
}

class MemoryHygieneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static_cast<void>(QN_Zeroize());
    g_tracker = &tracker_;
    QN_Callback_Table table{};
    ASSERT_EQ(QN_LoadDefaultCallbackFunctions(&table, nullptr), QN_OK);
    table.malloc_fn = tracking_malloc;
    table.calloc_fn = tracking_calloc;
    table.free_fn = tracking_free;
    install_callbacks_for_testing(&table);
  }
  void TearDown() override {
    static_cast<void>(QN_Zeroize());
    install_callbacks_for_testing(nullptr);
    g_tracker = nullptr;
  }

  std::int32_t open_session(std::uint32_t* index) {
    return QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, index);
  }

  // Whether a block the table allocated and has not freed yet holds address p.
  bool live_block_holds(const void* p) const {
    const auto* at = static_cast<const std::uint8_t*>(p);
    return std::any_of(tracker_.live.begin(), tracker_.live.end(), [at](const auto& entry) {
      const auto* start = static_cast<const std::uint8_t*>(entry.first);
      return at >= start && at < start + entry.second;
    });
  }

  // Runs the slot's key through the AES and HMAC exports, so that the slot keeps the forms
  // they expand it to.
  void use_key(std::int32_t index, std::int32_t slot) {
    for (const auto init : {QN_Encrypt_AES_Init, QN_Decrypt_AES_Init}) {
      std::uint32_t h = 0;
      ASSERT_EQ(init(index, QN_MODE_ECB, slot, nullptr, 0, &h), QN_OK);
      ASSERT_EQ(QN_Encrypt_AES_Finalize(index, static_cast<std::int32_t>(h)), QN_OK);
    }
    std::uint32_t h = 0;
    std::uint8_t mac[32];
    std::uint32_t length = sizeof mac;
    ASSERT_EQ(QN_HMAC_Init(index, slot, QN_HASH_SHA256, &h), QN_OK);
    ASSERT_EQ(QN_HMAC_Finalize(index, static_cast<std::int32_t>(h), mac, &length), QN_OK);
    ASSERT_NE(find_session(index)->keys.derived(slot), nullptr);
  }

  // Fills every table and user field of a session with non-zero contents.
  void fill_session(std::int32_t index) {
    ASSERT_TRUE(testing::set_role(index, 'U'));
    using Init = int32_t (*)(int32_t, uint32_t*);
    using Update = int32_t (*)(int32_t, int32_t, const void*, uint32_t);
    const std::pair<Init, Update> families[] = {
        {QN_Hash_MD5_Init, QN_Hash_MD5_Update},       {QN_Hash_SHA1_Init, QN_Hash_SHA1_Update},
        {QN_Hash_SHA256_Init, QN_Hash_SHA256_Update}, {QN_Hash_SHA384_Init, QN_Hash_SHA384_Update},
        {QN_Hash_SHA512_Init, QN_Hash_SHA512_Update},
    };
    const std::uint8_t secret[40] = {0x5A, 0xA5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (const auto& [init, update] : families) {
      std::uint32_t h = 0;
      ASSERT_EQ(init(index, &h), QN_OK);
      ASSERT_EQ(update(index, static_cast<std::int32_t>(h), secret, sizeof(secret)), QN_OK);
    }
    std::uint32_t slot = 0;
    ASSERT_EQ(testing::put_key(index, secret, 32, 128, &slot), QN_OK);
    use_key(index, static_cast<std::int32_t>(slot));
    ASSERT_EQ(testing::put_key(index, secret, 24, 16, &slot), QN_OK);
    QN_Session* s = find_session(index);
    ASSERT_TRUE(s->keys.set_length(static_cast<std::int32_t>(slot), 20));  // shortened key
    ASSERT_TRUE(s->public_key.assign(secret, 29));
    ASSERT_TRUE(s->seed.assign(secret, 20));
    ASSERT_TRUE(s->salt.assign(secret, 16));
    for (OwnedObject* o : {&s->method_context, &s->ecc_private_key, &s->rsa_private_key}) {
      void* block = allocate_sized_block(64);
      ASSERT_NE(block, nullptr);
      copy(block, secret, sizeof(secret));
      o->adopt_sized_block(block);
    }
    ASSERT_TRUE(s->agreement_memo.remember(std::span<const std::uint8_t>(secret, 8),
                                           std::span<const std::uint8_t>(secret, 16),
                                           std::span<const std::uint8_t>(secret, 32)));
    s->prepared_agreements = PreparedAgreements::create();
    ASSERT_NE(s->prepared_agreements, nullptr);
    ASSERT_TRUE(s->prepared_agreements->put(std::span<const std::uint8_t>(secret, 16),
                                            std::span<const std::uint8_t>(secret, 32)));
    s->logged_in = 1;
    copy(s->blob_key, secret, 32);
  }

  Tracker tracker_;
};

TEST_F(MemoryHygieneTest, TheCheckerCatchesAnUnwipedRelease) {
  void* block = allocate(16);
  ASSERT_NE(block, nullptr);
  fill(block, 0x11, 16);
  release_unwiped(block);
  EXPECT_EQ(tracker_.unwiped_releases, 1);
}

TEST_F(MemoryHygieneTest, FinalizeWipesEverySessionBlock) {
  std::uint32_t a = 0, b = 0;
  ASSERT_EQ(open_session(&a), QN_OK);
  ASSERT_EQ(open_session(&b), QN_OK);
  fill_session(static_cast<std::int32_t>(a));
  fill_session(static_cast<std::int32_t>(b));
  ASSERT_EQ(QN_Finalize(static_cast<std::int32_t>(b)), QN_OK);
  EXPECT_EQ(tracker_.unwiped_releases, 0);
  ASSERT_EQ(QN_Finalize(static_cast<std::int32_t>(a)), QN_OK);
  EXPECT_EQ(tracker_.unwiped_releases, 0);
  EXPECT_TRUE(tracker_.live.empty()) << tracker_.live.size() << " blocks still allocated";
}

TEST_F(MemoryHygieneTest, ZeroizeAndHandleCloseWipeEverything) {
  std::uint32_t index = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(open_session(&index), QN_OK);
    fill_session(static_cast<std::int32_t>(index));
  }
  // A finished hash wipes its context at once (its block is kept, wiped, for the handle's next
  // context and released with the session).
  std::uint8_t digest[64];
  std::uint32_t length = sizeof(digest);
  ASSERT_EQ(QN_Hash_SHA512_Finalize(2, 0, digest, &length), QN_OK);
  find_session(1)->keys.remove(0);
  release_user_material(*find_session(0));
  EXPECT_EQ(tracker_.unwiped_releases, 0);
  ASSERT_EQ(QN_Zeroize(), QN_OK);
  EXPECT_EQ(tracker_.unwiped_releases, 0);
  EXPECT_TRUE(tracker_.live.empty());
}

// The forms a key slot keeps of its key (cipher schedules, HMAC pad states, a copy of the
// key) are released, wiped, whichever way the key goes; a closed context's block, kept for
// the next context, is wiped at once.
TEST_F(MemoryHygieneTest, AKeySlotsKeptFormsGoWipedWithTheKey) {
  const std::uint8_t key[32] = {0x5A, 0xA5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  struct Case {
    const char* name;
    void (*remove)(std::int32_t session, std::int32_t slot);
  };
  const Case cases[] = {
      {"deleted", [](std::int32_t s, std::int32_t k) { ASSERT_EQ(QN_Delete_Key(s, k), QN_OK); }},
      {"length changed",
       [](std::int32_t s, std::int32_t k) {
         ASSERT_TRUE(find_session(s)->keys.set_length(k, 16));
       }},
      {"all keys removed",
       [](std::int32_t s, std::int32_t) { find_session(s)->keys.remove_all(); }},
      {"session closed", [](std::int32_t s, std::int32_t) { ASSERT_EQ(QN_Finalize(s), QN_OK); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t index = 0;
    ASSERT_EQ(open_session(&index), QN_OK);
    const auto session = static_cast<std::int32_t>(index);
    ASSERT_TRUE(testing::set_role(session, 'U'));
    ASSERT_TRUE(testing::set_logged_in(session, true));
    std::uint32_t slot = 0;
    ASSERT_EQ(testing::put_key(session, key, 32, QN_KEY_TYPE_AES256, &slot), QN_OK);
    use_key(session, static_cast<std::int32_t>(slot));
    void* kept = find_session(session)->keys.derived(static_cast<std::int32_t>(slot));
    ASSERT_TRUE(live_block_holds(kept));
    c.remove(session, static_cast<std::int32_t>(slot));
    EXPECT_FALSE(live_block_holds(kept));
    EXPECT_EQ(tracker_.unwiped_releases, 0);
    static_cast<void>(QN_Zeroize());  // the module is gone already after the last session
    EXPECT_TRUE(tracker_.live.empty());
    EXPECT_EQ(tracker_.unwiped_releases, 0);
  }
}

TEST_F(MemoryHygieneTest, AClosedContextIsWipedAtOnce) {
  std::uint32_t index = 0;
  ASSERT_EQ(open_session(&index), QN_OK);
  const auto session = static_cast<std::int32_t>(index);
  ASSERT_TRUE(testing::set_role(session, 'U'));
  const std::uint8_t secret[40] = {0x5A, 0xA5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  std::uint32_t h = 0;
  ASSERT_EQ(QN_Hash_SHA256_Init(session, &h), QN_OK);
  ASSERT_EQ(QN_Hash_SHA256_Update(session, static_cast<std::int32_t>(h), secret, sizeof secret),
            QN_OK);
  HandleTable& table = find_session(session)->sha256;
  const void* block = table.block(static_cast<std::int32_t>(h));
  ASSERT_NE(block, nullptr);
  const std::size_t size = sized_block_size(block);
  std::uint8_t digest[32];
  std::uint32_t length = sizeof digest;
  ASSERT_EQ(QN_Hash_SHA256_Finalize(session, static_cast<std::int32_t>(h), digest, &length), QN_OK);
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  EXPECT_EQ(std::count(bytes, bytes + size, 0), static_cast<std::ptrdiff_t>(size));
  // The next context on the handle starts from the wiped block, as from a fresh one.
  ASSERT_EQ(QN_Hash_SHA256_Init(session, &h), QN_OK);
  EXPECT_EQ(table.block(static_cast<std::int32_t>(h)), block);
}

TEST_F(MemoryHygieneTest, EveryFailedAllocationWhileOpeningLeavesNothing) {
  // Count the allocations of a complete opening (first session, then a second one).
  std::uint32_t index = 0;
  ASSERT_EQ(open_session(&index), QN_OK);
  const int first_opening = tracker_.allocations;
  ASSERT_EQ(open_session(&index), QN_OK);
  const int second_opening = tracker_.allocations - first_opening;
  ASSERT_EQ(QN_Zeroize(), QN_OK);

  for (int k = 0; k < first_opening; ++k) {
    tracker_.allocations = 0;
    tracker_.fail_at = k;
    tracker_.failed_size = 0;
    const std::int32_t status = open_session(&index);
    tracker_.fail_at = -1;
    if (only_the_prepared_agreements_failed()) {
      EXPECT_EQ(status, QN_OK) << "allocation " << k;
      ASSERT_EQ(QN_Zeroize(), QN_OK);
      EXPECT_TRUE(tracker_.live.empty()) << "allocation " << k;
      continue;
    }
    // An allocation of the self test fails it with the status of its step (-6 for a table,
    // 8 or 7 inside the login), and the module is wiped.
    EXPECT_NE(status, QN_OK) << "allocation " << k;
    EXPECT_FALSE(module_exists()) << "allocation " << k;
    EXPECT_TRUE(tracker_.live.empty()) << "allocation " << k;
  }

  ASSERT_EQ(open_session(&index), QN_OK);
  const std::size_t live_with_one = tracker_.live.size();
  for (int k = 0; k < second_opening; ++k) {
    tracker_.allocations = 0;
    tracker_.fail_at = k;
    tracker_.failed_size = 0;
    EXPECT_EQ(open_session(&index), QN_NO_RESOURCE) << "allocation " << k;
    tracker_.fail_at = -1;
    EXPECT_EQ(open_session_count(), 1u);
    EXPECT_EQ(tracker_.live.size(), live_with_one);
  }
  EXPECT_EQ(tracker_.unwiped_releases, 0);
}

// Whatever allocation fails, a login leaves no block behind and no user in the session, and
// is not counted as a failed login; logout releases everything a login built. (PBKDF2 frees
// its public salt copy unwiped, so releases are not checked here.)
TEST_F(MemoryHygieneTest, EveryFailedAllocationInLoginLeavesTheSessionAsItWas) {
  namespace user = quillon::user::testing;
  std::uint32_t index = 0;
  ASSERT_EQ(open_session(&index), QN_OK);
  ASSERT_EQ(open_session(&index), QN_OK);
  const auto s = static_cast<std::int32_t>(index);
  const user::Bytes blob = user::user_blob(user::ecc_inner(125, 'U', user::counting(32, 1)));
  const auto log_out = [&] {
    std::uint32_t length = 0;
    ASSERT_EQ(QN_Logout(s, nullptr, &length), QN_BUFFER_TOO_SMALL);
    user::Bytes out(length);
    ASSERT_EQ(QN_Logout(s, out.data(), &length), QN_OK);
  };
  const std::size_t live_before = tracker_.live.size();
  tracker_.allocations = 0;
  ASSERT_EQ(user::login_with(s, blob), QN_OK);
  const int allocations = tracker_.allocations;
  log_out();
  EXPECT_EQ(tracker_.live.size(), live_before);

  int failed = 0;
  for (int k = 0; k < allocations; ++k) {
    tracker_.allocations = 0;
    tracker_.fail_at = k;
    tracker_.failed_size = 0;
    const std::int32_t status = user::login_with(s, blob);
    tracker_.fail_at = -1;
    failed += status != QN_OK ? 1 : 0;
    if (status == QN_OK) {
      EXPECT_TRUE(only_the_prepared_agreements_failed()) << "allocation " << k;
      EXPECT_EQ(find_session(s)->prepared_agreements, nullptr) << "allocation " << k;
      log_out();
    } else {
      const QN_Session* session = find_session(s);
      ASSERT_NE(session, nullptr) << "allocation " << k;
      EXPECT_EQ(session->logged_in, 0u) << "allocation " << k;
      EXPECT_EQ(session->failed_logins, 0u) << "allocation " << k;
    }
    EXPECT_EQ(tracker_.live.size(), live_before) << "allocation " << k;
  }
  EXPECT_EQ(failed, allocations - 1);  // all but the table of prepared agreements
  ASSERT_EQ(user::login_with(s, blob), QN_OK);
  EXPECT_NE(find_session(s)->prepared_agreements, nullptr);
}

}  // namespace
}  // namespace quillon::core
