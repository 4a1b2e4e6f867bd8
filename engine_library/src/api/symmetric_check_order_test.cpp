// Argument-check order of the AES, TDES and HMAC exports: with any one or two failures
// present, the status is the one of the failure that comes first in the export's order.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/session_testing.h"
#include "quillon.h"

namespace {
namespace VAULDER_UNITY_ID {

namespace support = quillon::core::testing;

// Each value is an index into a Has vector, where true means the call is made with that failure
// present. The order here carries no meaning, since ExportCase::order decides precedence, but
// kFailureCount must stay last because it sizes the vectors.
enum Failure {
  kSession,      // session index not in use
  kSlot,         // key slot not in use
  kHandle,       // handle not in use
  kInactive,     // session not active
  kRole,         // role other than 'U'
  kKeyLength,    // key of a length the export refuses (HMAC: an empty key)
  kMode,         // mode 2
  kNullIv,       // CBC without an IV
  kIvLength,     // CBC IV of a length the export refuses
  kHashId,       // hash id 5
  kNullIn,       // input or data pointer null
  kBlockLength,  // length not a multiple of the block
  kNullLength,   // length pointer null
  kShortLength,  // output buffer one byte short
  kNullOut,      // output (or out handle) pointer null
  kFailureCount
};

using Has = std::vector<bool>;
using InitFn = int32_t (*)(int32_t, int32_t, int32_t, const uint8_t*, uint32_t, uint32_t*);
using UpdateFn = int32_t (*)(int32_t, uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t*);
using FinalizeFn = int32_t (*)(int32_t, int32_t);

// Good and bad argument sizes for one family. The address of the object also identifies the
// family: open_handle and release compare pointers, so the cases must point at the three constants
// below and not at copies.
struct Cipher {
  InitFn encrypt_init;
  std::uint32_t block;
  std::uint32_t key_length, bad_key_length;
  std::uint32_t iv_length, bad_iv_length;
};

// Each bad value is wrong for its own family only: an 8-byte IV is refused by AES but right for
// TDES, and 16 bytes the other way round.
const Cipher kAes = {QN_Encrypt_AES_Init, 16, 32, 20, 16, 8};
const Cipher kTdes = {QN_Encrypt_TDES_Init, 8, 24, 16, 8, 16};
// Only the key lengths are used: 20 bytes for the good key and 0 for the empty one. encrypt_init
// is null, so code that opens handles must test for this family before calling it.
const Cipher kHmac = {nullptr, 0, 20, 0, 0, 0};

// What one export case works with. handle stays -1 for the Init exports, which need none opened
// beforehand.
struct Env {
  std::int32_t session = -1;
  std::int32_t good_slot = -1;
  std::int32_t bad_slot = -1;
  std::int32_t handle = -1;
};

// One export with its expected check order. For AES and TDES just the function pointer that
// matches call is set; the HMAC rows leave all three null because their callers name the export
// directly.
struct ExportCase {
  std::string name;
  // Each failure is paired with the status it must give. A check added to or moved in an export
  // has to be mirrored at the same position here.
  std::vector<std::pair<Failure, std::int32_t>> order;  // checked failures, in order
  const Cipher* cipher;
  bool needs_handle;
  InitFn init;
  UpdateFn update;
  FinalizeFn finalize;
  std::int32_t (*call)(const ExportCase&, const Env&, const Has&);
};

// Slot 20 must stay unused for this to count as a failure. With both failures present the unused
// slot wins, which fits the orders below, where the slot check precedes the key length check.
std::int32_t slot_for(const Env& e, const Has& has) {
  return has[kSlot] ? 20 : has[kKeyLength] ? e.bad_slot : e.good_slot;
}

// Handle 10 likewise must never be one that is open.
std::int32_t handle_for(const Env& e, const Has& has) { return has[kHandle] ? 10 : e.handle; }

std::int32_t call_init(const ExportCase& c, const Env& e, const Has& has) {
  // 32 bytes covers the longest IV length passed, so a bad length never reads past the buffer.
  const std::vector<std::uint8_t> iv(32, 1);
  std::uint32_t handle = 0;
  // CBC is the valid mode used here because the two IV failures are defined for CBC.
  return c.init(e.session, has[kMode] ? 2 : QN_MODE_CBC, slot_for(e, has),
                has[kNullIv] ? nullptr : iv.data(),
                has[kIvLength] ? c.cipher->bad_iv_length : c.cipher->iv_length,
                has[kNullOut] ? nullptr : &handle);
}

std::int32_t call_update(const ExportCase& c, const Env& e, const Has& has) {
  std::vector<std::uint8_t> in(64, 3), out(64);
  // The bad length is 20 for AES and 12 for TDES, the good one 32 and 16; all fit the 64-byte
  // buffers.
  const std::uint32_t length = has[kBlockLength] ? c.cipher->block + 4 : 2 * c.cipher->block;
  // One byte short of the need: 31 for AES, 15 for TDES.
  std::uint32_t out_length = has[kShortLength] ? length - 1 : length;
  const std::int32_t status = c.update(
      e.session, static_cast<std::uint32_t>(handle_for(e, has)), has[kNullIn] ? nullptr : in.data(),
      length, has[kNullOut] ? nullptr : out.data(), has[kNullLength] ? nullptr : &out_length);
  // A refusal for size must also write the needed length back, so that the caller can retry with a
  // large enough buffer.
  if (status == QN_BUFFER_TOO_SMALL) {
    EXPECT_EQ(out_length, length);
  }
  return status;
}

// Only the session and handle failures show in the arguments. Inactive and role are session state,
// set by the test loop before the call.
std::int32_t call_finalize(const ExportCase& c, const Env& e, const Has& has) {
  return c.finalize(e.session, handle_for(e, has));
}

std::int32_t call_hmac_init(const ExportCase&, const Env& e, const Has& has) {
  std::uint32_t handle = 0;
  // Hash id 2 is the valid choice, the same one open_handle uses, and yields the 20-byte MAC that
  // call_hmac_finalize expects.
  return QN_HMAC_Init(e.session, slot_for(e, has), has[kHashId] ? 5 : 2,
                      has[kNullOut] ? nullptr : &handle);
}

std::int32_t call_hmac_update(const ExportCase&, const Env& e, const Has& has) {
  const std::uint8_t data[4] = {};
  return QN_HMAC_Update(e.session, handle_for(e, has), has[kNullIn] ? nullptr : data, 4);
}

std::int32_t call_hmac_finalize(const ExportCase&, const Env& e, const Has& has) {
  std::uint8_t mac[20];
  std::uint32_t length = has[kShortLength] ? 19 : 20;
  const std::int32_t status =
      QN_HMAC_Finalize(e.session, handle_for(e, has), has[kNullOut] ? nullptr : mac,
                       has[kNullLength] ? nullptr : &length);
  if (status == QN_BUFFER_TOO_SMALL) {
    EXPECT_EQ(length, 20u);
  }
  return status;
}

std::vector<ExportCase> all_exports() {
  const std::pair<Failure, std::int32_t> session{kSession, QN_NOT_IN_USE},
      slot{kSlot, QN_NOT_IN_USE}, handle{kHandle, QN_NOT_IN_USE},
      inactive{kInactive, QN_SESSION_NOT_ACTIVE}, role{kRole, QN_WRONG_ROLE},
      key_length{kKeyLength, QN_BAD_ARGUMENT}, mode{kMode, QN_BAD_ARGUMENT},
      null_iv{kNullIv, QN_NULL_POINTER}, iv_length{kIvLength, QN_BAD_ARGUMENT},
      block_length{kBlockLength, QN_BAD_ARGUMENT}, null_length{kNullLength, QN_NULL_POINTER},
      short_length{kShortLength, QN_BUFFER_TOO_SMALL}, null_out{kNullOut, QN_NULL_POINTER},
      null_handle_out{kNullOut, QN_NULL_POINTER};
  // The same null pointer failure gives one of two statuses depending on the export, so the
  // families below choose per direction.
  const std::pair<Failure, std::int32_t> in_4097{kNullIn, QN_NULL_POINTER},
      in_4099{kNullIn, QN_NULL_DATA_POINTER}, out_4099{kNullOut, QN_NULL_DATA_POINTER};
  const auto init_order = std::vector{session, slot,    inactive,  role,           key_length,
                                      mode,    null_iv, iv_length, null_handle_out};
  // The Update exports share one order; only the statuses for null input and null output differ.
  auto update_order = [&](auto in, auto out) {
    return std::vector{session,      handle,      inactive,     role, in,
                       block_length, null_length, short_length, out};
  };
  const auto finalize_order = std::vector{session, handle, inactive, role};

  std::vector<ExportCase> cases;
  // In the arrays, index 0 is encrypt and index 1 is decrypt, matching the loop variable d.
  struct Family {
    const char* name;
    const Cipher* cipher;
    InitFn init[2];
    UpdateFn update[2];
    FinalizeFn finalize[2];
    std::pair<Failure, std::int32_t> null_in[2], null_out[2];
  };
  // AES swaps its two null statuses between directions: encrypt reports 4099 for input and 4097
  // for output, decrypt the reverse. TDES gives 4099 for input and 4097 for output both ways.
  const Family families[] = {
      {"AES",
       &kAes,
       {QN_Encrypt_AES_Init, QN_Decrypt_AES_Init},
       {QN_Encrypt_AES_Update, QN_Decrypt_AES_Update},
       {QN_Encrypt_AES_Finalize, QN_Decrypt_AES_Finalize},
       {in_4099, in_4097},
       {null_out, out_4099}},
      {"TDES",
       &kTdes,
       {QN_Encrypt_TDES_Init, QN_Decrypt_TDES_Init},
       {QN_Encrypt_TDES_Update, QN_Decrypt_TDES_Update},
       {QN_Encrypt_TDES_Finalize, QN_Decrypt_TDES_Finalize},
       {in_4099, in_4099},
       {null_out, null_out}},
  };
  for (const Family& f : families) {
    for (int d = 0; d < 2; ++d) {
      const std::string prefix = std::string(d ? "QN_Decrypt_" : "QN_Encrypt_") + f.name;
      cases.push_back(
          {prefix + "_Init", init_order, f.cipher, false, f.init[d], nullptr, nullptr, call_init});
      cases.push_back({prefix + "_Update", update_order(f.null_in[d], f.null_out[d]), f.cipher,
                       true, nullptr, f.update[d], nullptr, call_update});
      cases.push_back({prefix + "_Finalize", finalize_order, f.cipher, true, nullptr, nullptr,
                       f.finalize[d], call_finalize});
    }
  }
  cases.push_back(
      {"QN_HMAC_Init",
       {session, slot, inactive, role, key_length, {kHashId, QN_BAD_ARGUMENT}, null_handle_out},
       &kHmac,
       false,
       nullptr,
       nullptr,
       nullptr,
       call_hmac_init});
  cases.push_back({"QN_HMAC_Update",
                   {session, handle, inactive, role, in_4097},
                   &kHmac,
                   true,
                   nullptr,
                   nullptr,
                   nullptr,
                   call_hmac_update});
  cases.push_back({"QN_HMAC_Finalize",
                   {session, handle, inactive, role, null_length, short_length, null_out},
                   &kHmac,
                   true,
                   nullptr,
                   nullptr,
                   nullptr,
                   call_hmac_finalize});
  return cases;
}

// Opens with the encrypt Init even for the decrypt exports. That is enough because the calls under
// test are refused before the handle's direction could matter.
std::int32_t open_handle(const ExportCase& c, const Env& e) {
  std::uint32_t h = 0;
  std::int32_t status;
  if (c.cipher == &kHmac) {
    status = QN_HMAC_Init(e.session, e.good_slot, 2, &h);
  } else {
    // 16 bytes suits both ciphers; TDES passes a length of 8 and uses the front half.
    const std::vector<std::uint8_t> iv(16, 0);
    status = c.cipher->encrypt_init(e.session, QN_MODE_CBC, e.good_slot, iv.data(),
                                    c.cipher->iv_length, &h);
  }
  EXPECT_EQ(status, QN_OK) << c.name;
  return static_cast<std::int32_t>(h);
}

// Every combination refuses the call before anything changes, so one module and one session
// serve all of them; each export gets its keys and handle once.
class SymmetricCheckOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { static_cast<void>(QN_Zeroize()); }
  void TearDown() override { static_cast<void>(QN_Zeroize()); }
};

// Closes what an export case opened, with the session back in order.
void release(const ExportCase& c, const Env& e) {
  // The last combination leaves its failure in place. For a Finalize export that is the wrong
  // role, and without this reset the closing calls below would be refused as well.
  ASSERT_TRUE(support::set_active(e.session, true));
  ASSERT_TRUE(support::set_role(e.session, QN_ROLE_USER));
  if (c.needs_handle) {
    if (c.cipher == &kHmac) {
      std::uint8_t mac[20];
      std::uint32_t length = sizeof mac;
      ASSERT_EQ(QN_HMAC_Finalize(e.session, e.handle, mac, &length), QN_OK);
    } else {
      const FinalizeFn finalize =
          c.cipher == &kAes ? QN_Encrypt_AES_Finalize : QN_Encrypt_TDES_Finalize;
      ASSERT_EQ(finalize(e.session, e.handle), QN_OK);
    }
  }
  // Both slots are given back after each export. The 15 cases store 30 keys in all, so keeping
  // them could bring slot 20 into use and spoil the unused-slot failure.
  ASSERT_EQ(QN_Delete_Key(e.session, e.good_slot), QN_OK);
  ASSERT_EQ(QN_Delete_Key(e.session, e.bad_slot), QN_OK);
}

TEST_F(SymmetricCheckOrderTest, FirstFailureInOrderDecides) {
  std::uint32_t session = 0;
  ASSERT_EQ(support::open_user_session(&session), QN_OK);
  std::size_t checked = 0;
  for (const ExportCase& c : all_exports()) {
    Env env;
    env.session = static_cast<std::int32_t>(session);
    // The good and bad keys share these bytes and differ only in the length stored; 32 covers the
    // longest.
    const std::vector<std::uint8_t> key(32, 0x5a);
    std::uint32_t slot = 0;
    ASSERT_EQ(support::put_key(env.session, key.data(), c.cipher->key_length, 0, &slot), QN_OK);
    env.good_slot = static_cast<std::int32_t>(slot);
    ASSERT_EQ(support::put_key(env.session, key.data(), c.cipher->bad_key_length, 0, &slot), QN_OK);
    env.bad_slot = static_cast<std::int32_t>(slot);
    if (c.needs_handle) env.handle = open_handle(c, env);
    const std::size_t n = c.order.size();
    for (std::size_t i = 0; i < n; ++i) {
      // Starting at j = i includes each failure alone. Since i is never after j, order[i] is the
      // failure that must decide.
      for (std::size_t j = i; j < n; ++j) {
        Has has(kFailureCount, false);
        has[c.order[i].first] = true;
        has[c.order[j].first] = true;
        // A null length pointer has no value to be too short, so the two cannot occur in one call.
        if (has[kNullLength] && has[kShortLength]) continue;  // one length argument

        // Both settings are written for each combination, in either sense, because the previous
        // one may have left the session inactive or without its role.
        ASSERT_TRUE(support::set_active(env.session, !has[kInactive]));
        ASSERT_TRUE(support::set_role(env.session, has[kRole] ? QN_ROLE_NONE : QN_ROLE_USER));
        Env call_env = env;
        // Changes only the copy: the real index is still needed for the state setters and for
        // release. The session check is first in each order, so it is set while i is 0 and j runs
        // over the list, which tries an index below the range and one above it.
        if (has[kSession]) call_env.session = (j % 2) ? -1 : 100;

        EXPECT_EQ(c.call(c, call_env, has), c.order[i].second)
            << c.name << ": " << c.order[i].first << " with " << c.order[j].first;
        ++checked;
      }
    }
    release(c, env);
  }
  // The tables give 466 combinations: 45 for each of four Init, 44 for each of four Update, 10 for
  // each of four Finalize, and 28, 15 and 27 for the HMAC exports. The bound leaves some room but
  // catches an emptied table.
  EXPECT_GT(checked, 400u);  // the loops ran
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
