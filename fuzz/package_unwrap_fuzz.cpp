// Encrypted packages as a member receives them from other members, opened through the crypto
// manager's soft path (check_decrypt_buffer_with_symmetric_key) on the engine library.
//
// One manager session and one fixed key (AES-128 / HMAC-SHA256, derived in the engine from
// a fixed passphrase), made once. Input byte 0 is the package's format byte; the rest is the
// clear encrypted part (salt, pad length, pad, u32 data length, data). When that is whole
// AES blocks the target encrypts it under the key with a fixed IV; otherwise it goes in as
// it is (and fails the block-size check). The target then computes the package's HMAC over
// it and sequence 0, so every check behind the MAC is reached. A package either opens or is
// refused with a log line: any fatal stop, crash or oversized allocation is a finding. Run
// it with the options in package_unwrap.options (a malloc limit of 256 MiB), which the
// corpus replay in the test build applies as ASan's largest allocation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/quillon_calls.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/byte_order.h"
#include "fuzz_target.h"
#include "quillon.h"

namespace {

using manager = vaulder_crypto_manager;

constexpr uint8_t kIv[16] = {0x5b, 0x1e, 0x77, 0x02, 0x9c, 0x44, 0xd0, 0x3a,
                             0x61, 0xee, 0x18, 0x85, 0x2f, 0xb3, 0x4c, 0x90};
constexpr int32_t kLevel = 0;
constexpr uint32_t kMacSize = 32;

struct fixture {
  manager m{0};
  manager::reference<manager::symmetric_key_data> key;

  fixture() {
    m.initialize_session();
    manager::reference<manager::asymmetric_key_data> common;
    m.get_common_asymmetric_key(kLevel, common);
    static const char kPassphrase[] = "package fuzzing key";
    static const uint8_t kSalt[] = "fixed salt";
    uint32_t slot = 0;
    if (vaulder::QuillonCalls().generate_key_passphrase(
            common.get_data()->engine_session, kPassphrase, sizeof(kPassphrase) - 1, kSalt,
            sizeof(kSalt) - 1, QN_KEY_TYPE_AES128, QN_HASH_SHA256, &slot) != 0) {
      std::abort();
    }
    m.hand_out(m.new_symmetric_key_data(common, static_cast<int32_t>(slot)), key);
  }
};

fixture& Fixture() {
  static fixture f;
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  fixture& f = Fixture();
  const uint32_t e = static_cast<uint32_t>(size - 1);
  std::vector<uint8_t> package(4 + 1 + sizeof kIv + kMacSize + e);
  uint8_t* encrypted = package.data() + 4 + 1 + sizeof kIv + kMacSize;
  vaulder::byte_order::store_le32(package.data(), static_cast<uint32_t>(package.size()));
  package[4] = data[0];
  std::copy(kIv, kIv + sizeof kIv, package.begin() + 5);
  std::copy(data + 1, data + size, encrypted);
  if (e % 16 == 0 && e > 0) {
    ClearBuffer iv;
    iv.Set(kIv, sizeof kIv);
    manager::reference<manager::aes_context_data> aes;
    f.m.initialize_aes_encrypt(f.key, iv, aes);
    f.m.encrypt_aes_chunk(aes, encrypted, e, encrypted);
  }
  manager::reference<manager::hmac_context_data> hmac;
  f.m.initialize_hmac(f.key, hmac);
  const uint8_t sequence[8] = {};
  // The engine wants a real pointer even for no bytes.
  f.m.hmac_chunk(hmac, e > 0 ? encrypted : sequence, e);
  f.m.hmac_chunk(hmac, sequence, sizeof sequence);
  ClearBuffer mac;
  f.m.finalize_hmac(hmac, mac);
  if (mac.GetSize() != kMacSize) std::abort();
  std::copy(mac.GetData(), mac.GetData() + kMacSize, package.begin() + 5 + sizeof kIv);

  ClearBuffer sealed;
  sealed.Set(package.data(), static_cast<uint32_t>(package.size()));
  ClearBuffer plain;
  if (f.m.check_decrypt_buffer_with_symmetric_key(f.key, sealed, plain)) {
    // Only a package of whole blocks opens, and what it opens to is exactly the data length
    // its clear part claims.
    const uint8_t* clear = data + 1;
    const uint32_t salt = (data[0] & 0x40) != 0 ? 16 : 0;
    const uint32_t claimed = vaulder::byte_order::load_le32(clear + salt + 1 + clear[salt]);
    if (plain.GetSize() != claimed) std::abort();
  }
  return 0;
}
