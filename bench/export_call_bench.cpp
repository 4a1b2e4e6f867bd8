// The per-call cost of the context exports for the short inputs a synchronisation feeds them
// (a record's digest, a cached verdict's MAC, a header's decryption): a whole Init / Update /
// Finalize cycle on a session, against OpenSSL's one-shot EVP call for the same work.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "compare_with_openssl.h"
#include "core/session_testing.h"
#include "quillon.h"

namespace {

using vaulder_bench::compare_with_openssl;

// A user session with one AES-256 key in a slot; the module is wiped when it goes.
struct UserSession {
  UserSession() : key(32) {
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 29 + 7);
    std::uint32_t index = 0;
    if (quillon::core::testing::open_user_session(&index) != QN_OK) std::abort();
    session = static_cast<std::int32_t>(index);
    std::uint32_t s = 0;
    if (quillon::core::testing::put_key(session, key.data(), 32, QN_KEY_TYPE_AES256, &s) != QN_OK) {
      std::abort();
    }
    slot = static_cast<std::int32_t>(s);
  }
  ~UserSession() { static_cast<void>(QN_Zeroize()); }

  std::vector<std::uint8_t> key;
  std::int32_t session = 0;
  std::int32_t slot = 0;
};

void BM_ExportCall_Sha256(benchmark::State& state) {
  UserSession u;
  const auto bytes = static_cast<std::uint32_t>(state.range(0));
  std::vector<std::uint8_t> in(bytes, 0x5a);
  std::uint8_t digest[32];
  compare_with_openssl(
      state, bytes,
      [&] {
        std::uint32_t h = 0;
        std::uint32_t length = sizeof digest;
        if (QN_Hash_SHA256_Init(u.session, &h) != QN_OK ||
            QN_Hash_SHA256_Update(u.session, static_cast<std::int32_t>(h), in.data(), bytes) !=
                QN_OK ||
            QN_Hash_SHA256_Finalize(u.session, static_cast<std::int32_t>(h), digest, &length) !=
                QN_OK) {
          std::abort();
        }
      },
      [&] { EVP_Digest(in.data(), bytes, digest, nullptr, EVP_sha256(), nullptr); });
}
BENCHMARK(BM_ExportCall_Sha256)->ArgName("bytes")->Arg(200)->Arg(600);

void BM_ExportCall_HmacSha256(benchmark::State& state) {
  UserSession u;
  const auto bytes = static_cast<std::uint32_t>(state.range(0));
  std::vector<std::uint8_t> in(bytes, 0x5a);
  std::uint8_t mac[32];
  unsigned int their_length = 0;
  compare_with_openssl(
      state, bytes,
      [&] {
        std::uint32_t h = 0;
        std::uint32_t length = sizeof mac;
        if (QN_HMAC_Init(u.session, u.slot, QN_HASH_SHA256, &h) != QN_OK ||
            QN_HMAC_Update(u.session, static_cast<std::int32_t>(h), in.data(), bytes) != QN_OK ||
            QN_HMAC_Finalize(u.session, static_cast<std::int32_t>(h), mac, &length) != QN_OK) {
          std::abort();
        }
      },
      [&] { HMAC(EVP_sha256(), u.key.data(), 32, in.data(), bytes, mac, &their_length); });
}
BENCHMARK(BM_ExportCall_HmacSha256)->ArgName("bytes")->Arg(200);

// The peer's AES-256-CBC of `in` (whole blocks) on a reused context, key set up each time.
void openssl_aes256_cbc(EVP_CIPHER_CTX* ctx, bool encrypt, const std::vector<std::uint8_t>& key,
                        const std::uint8_t* iv, const std::vector<std::uint8_t>& in,
                        std::vector<std::uint8_t>& out) {
  int length = 0;
  EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, out.data(), &length, in.data(), static_cast<int>(in.size()));
  EVP_CipherFinal_ex(ctx, out.data() + length, &length);
}

// One AES-256-CBC pass over `in` under `slot` through a fresh context: Init, Update, Finalize.
bool aes_cbc_through_exports(std::int32_t session, std::int32_t slot, bool encrypt,
                             const std::uint8_t* iv, const std::vector<std::uint8_t>& in,
                             std::vector<std::uint8_t>& out) {
  std::uint32_t h = 0;
  auto length = static_cast<std::uint32_t>(in.size());
  const auto init = encrypt ? QN_Encrypt_AES_Init : QN_Decrypt_AES_Init;
  const auto update = encrypt ? QN_Encrypt_AES_Update : QN_Decrypt_AES_Update;
  const auto finalize = encrypt ? QN_Encrypt_AES_Finalize : QN_Decrypt_AES_Finalize;
  return init(session, QN_MODE_CBC, slot, iv, 16, &h) == QN_OK &&
         update(session, h, in.data(), length, out.data(), &length) == QN_OK &&
         finalize(session, static_cast<std::int32_t>(h)) == QN_OK;
}

// What both AES benchmarks feed the two sides: `bytes` of input (a multiple of 16), room for
// the output, an IV and the peer's context.
struct AesCbcInputs {
  explicit AesCbcInputs(std::uint32_t bytes) : in(bytes, 0x5a), out(bytes + 16) {}
  ~AesCbcInputs() { EVP_CIPHER_CTX_free(ctx); }
  AesCbcInputs(const AesCbcInputs&) = delete;
  AesCbcInputs& operator=(const AesCbcInputs&) = delete;

  std::vector<std::uint8_t> in;
  std::vector<std::uint8_t> out;
  const std::uint8_t iv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
};

// AES-256-CBC over `bytes` (a multiple of 16) through a fresh context each time.
void BM_ExportCall_AesCbc(benchmark::State& state) {
  UserSession u;
  const auto bytes = static_cast<std::uint32_t>(state.range(0));
  const bool encrypt = state.range(1) == 1;
  AesCbcInputs a(bytes);
  compare_with_openssl(
      state, bytes,
      [&] {
        if (!aes_cbc_through_exports(u.session, u.slot, encrypt, a.iv, a.in, a.out)) std::abort();
      },
      [&] { openssl_aes256_cbc(a.ctx, encrypt, u.key, a.iv, a.in, a.out); });
}
BENCHMARK(BM_ExportCall_AesCbc)->ArgNames({"bytes", "encrypt"})->ArgsProduct({{64, 256}, {0, 1}});

// The same decryption under a key that is used once: stored into a slot, used, deleted (the
// wrapped keys of a synchronisation's records come and go so); the peer sets its key up
// once per message too.
void BM_ExportCall_AesCbcOneUseKey(benchmark::State& state) {
  UserSession u;
  const auto bytes = static_cast<std::uint32_t>(state.range(0));
  AesCbcInputs a(bytes);
  compare_with_openssl(
      state, bytes,
      [&] {
        std::uint32_t slot = 0;
        if (quillon::core::testing::put_key(u.session, u.key.data(), 32, QN_KEY_TYPE_AES256,
                                            &slot) != QN_OK ||
            !aes_cbc_through_exports(u.session, static_cast<std::int32_t>(slot), false, a.iv, a.in,
                                     a.out) ||
            QN_Delete_Key(u.session, static_cast<std::int32_t>(slot)) != QN_OK) {
          std::abort();
        }
      },
      [&] { openssl_aes256_cbc(a.ctx, false, u.key, a.iv, a.in, a.out); });
}
BENCHMARK(BM_ExportCall_AesCbcOneUseKey)->ArgName("bytes")->Arg(64);

}  // namespace
