// A key slot keeps its AES schedules and HMAC pad states across calls: whatever happens to
// the slot's key in between (bytes rewritten in place, length changed, the slot deleted and
// taken by another key), the AES, HMAC and key wrap exports answer as OpenSSL does for the
// key the slot holds now, on the first call after the change and on the calls after it.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "api/export_test_support.h"
#include "core/module.h"
#include "quillon.h"
#include "testing/support/key_wrap_oracle.h"
#include "testing/support/openssl_oracle.h"

namespace {
namespace VAULDER_UNITY_ID {

using namespace vaulder::test_support;  // NOLINT(build/namespaces)
using namespace quillon::testing;       // NOLINT(build/namespaces)

class SlotSchedulesTest : public UserSessionTest {
 protected:
  QN_Session& session() { return *quillon::core::find_session(session_); }

  Bytes key_of(std::int32_t slot) {
    const std::uint8_t* bytes = session().keys.bytes(slot);
    return Bytes(bytes, bytes + session().keys.length(slot));
  }

  Bytes aes_cbc(bool encrypt, std::int32_t slot, const Bytes& iv, const Bytes& in) {
    const auto init = encrypt ? QN_Encrypt_AES_Init : QN_Decrypt_AES_Init;
    const auto update = encrypt ? QN_Encrypt_AES_Update : QN_Decrypt_AES_Update;
    const auto finalize = encrypt ? QN_Encrypt_AES_Finalize : QN_Decrypt_AES_Finalize;
    std::uint32_t h = 0;
    EXPECT_EQ(init(session_, QN_MODE_CBC, slot, iv.data(), 16, &h), QN_OK);
    Bytes out(in.size());
    auto length = static_cast<std::uint32_t>(in.size());
    EXPECT_EQ(update(session_, h, in.data(), length, out.data(), &length), QN_OK);
    EXPECT_EQ(finalize(session_, static_cast<std::int32_t>(h)), QN_OK);
    return out;
  }

  Bytes hmac(std::int32_t slot, std::int32_t hash_id, const Bytes& message) {
    std::uint32_t h = 0;
    EXPECT_EQ(QN_HMAC_Init(session_, slot, hash_id, &h), QN_OK);
    EXPECT_EQ(QN_HMAC_Update(session_, static_cast<std::int32_t>(h), message.data(),
                             static_cast<std::uint32_t>(message.size())),
              QN_OK);
    Bytes mac(64);
    auto length = static_cast<std::uint32_t>(mac.size());
    EXPECT_EQ(QN_HMAC_Finalize(session_, static_cast<std::int32_t>(h), mac.data(), &length), QN_OK);
    mac.resize(length);
    return mac;
  }

  // Every keyed export against OpenSSL under the slot's key as it is now, twice over: a new
  // key's first uses expand it each time, the later ones build the kept forms and use them.
  void expect_outputs_of_current_key(std::int32_t slot, std::uint32_t wrap_type,
                                     std::int32_t other_slot, const std::string& step) {
    SCOPED_TRACE(step);
    std::mt19937 rng(static_cast<unsigned>(step.size()) * 7919u);
    const Bytes key = key_of(slot);
    const Bytes iv = random_bytes(rng, 16);
    const Bytes plain = random_bytes(rng, 48);
    const Bytes message = random_bytes(rng, 200);
    const Bytes cipher_text = openssl_aes_cbc(true, key, iv.data(), plain);
    const Bytes other = key_of(other_slot);
    const Bytes wrapped = openssl_key_wrap(wrap_type, key, compose_pad(other));
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(aes_cbc(true, slot, iv, plain), cipher_text);
      EXPECT_EQ(aes_cbc(false, slot, iv, cipher_text), plain);
      for (const std::int32_t hash_id : {QN_HASH_SHA256, QN_HASH_SHA1, QN_HASH_SHA256}) {
        EXPECT_EQ(hmac(slot, hash_id, message),
                  openssl_hmac64(static_cast<std::uint32_t>(hash_id), key, message));
      }
      Bytes exported(64);
      auto length = static_cast<std::uint32_t>(exported.size());
      std::uint32_t type = 0;
      ASSERT_EQ(QN_Export_Key(session_, slot, other_slot, exported.data(), &length, &type), QN_OK);
      exported.resize(length);
      EXPECT_EQ(exported, wrapped);
      std::uint32_t imported = 0;
      ASSERT_EQ(QN_Import_Key(session_, slot, exported.data(), length, type, &imported), QN_OK);
      EXPECT_EQ(key_of(static_cast<std::int32_t>(imported)), other);
      ASSERT_EQ(QN_Delete_Key(session_, static_cast<std::int32_t>(imported)), QN_OK);
    }
  }
};

TEST_F(SlotSchedulesTest, OutputsFollowTheSlotsKeyThroughEveryChange) {
  ASSERT_TRUE(quillon::core::testing::set_logged_in(session_, true));
  std::mt19937 rng(86);
  const std::int32_t other = put(random_bytes(rng, 16));
  std::uint32_t taken = 0;
  ASSERT_EQ(quillon::core::testing::put_key(session_, random_bytes(rng, 32).data(), 32,
                                            QN_KEY_TYPE_AES256, &taken),
            QN_OK);
  const auto slot = static_cast<std::int32_t>(taken);

  struct Step {
    std::string name;
    std::uint32_t wrap_type;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"first key", QN_KEY_TYPE_AES256, [] {}},
      {"bytes rewritten in place", QN_KEY_TYPE_AES256,
       [&] {
         const Bytes fresh = random_bytes(rng, 32);
         std::copy(fresh.begin(), fresh.end(), session().keys.bytes(slot));
       }},
      {"one byte rewritten in place", QN_KEY_TYPE_AES256,
       [&] { session().keys.bytes(slot)[31] ^= 0x01; }},
      {"shortened to 16 bytes", QN_KEY_TYPE_AES128,
       [&] {
         ASSERT_TRUE(session().keys.set_length(slot, 16));
         ASSERT_TRUE(session().keys.set_type(slot, QN_KEY_TYPE_AES128));
       }},
      {"deleted, its slot taken by a 24-byte key", QN_KEY_TYPE_AES192,
       [&] {
         ASSERT_EQ(QN_Delete_Key(session_, slot), QN_OK);
         std::uint32_t again = 0;
         ASSERT_EQ(quillon::core::testing::put_key(session_, random_bytes(rng, 24).data(), 24,
                                                   QN_KEY_TYPE_AES192, &again),
                   QN_OK);
         ASSERT_EQ(static_cast<std::int32_t>(again), slot);
       }},
  };
  for (const Step& step : steps) {
    step.change();
    expect_outputs_of_current_key(slot, step.wrap_type, other, step.name);
  }
}

// Keys the kept forms do not take (an HMAC key longer than the pad block, AES refused for a
// key of another length) keep the exports' answers and statuses.
TEST_F(SlotSchedulesTest, KeysOutsideTheKeptFormsAnswerAsBefore) {
  std::mt19937 rng(87);
  const Bytes long_key = random_bytes(rng, 100);
  const std::int32_t slot = put(long_key);
  const Bytes message = random_bytes(rng, 200);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(hmac(slot, QN_HASH_SHA512, message),
              openssl_hmac64(QN_HASH_SHA512, long_key, message));
    std::uint32_t h = 0;
    EXPECT_EQ(QN_Decrypt_AES_Init(session_, QN_MODE_ECB, slot, nullptr, 0, &h), QN_BAD_ARGUMENT);
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
