// AES, triple DES and PBKDF2 against OpenSSL's EVP implementations of the same work.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "cipher/aes.h"
#include "cipher/tdes.h"
#include "compare_with_openssl.h"
#include "quillon.h"

namespace {

using vaulder_bench::compare_with_openssl;

// The size is a multiple of both block sizes, giving 1024 AES blocks or 2048 DES blocks. Padding
// is off on the OpenSSL side, so a size that is not a whole number of blocks would break the
// comparison.
constexpr std::size_t kMessageSize = 16 * 1024;

// Any length other than 16 or 24 falls through to AES-256, so callers must pass only 16, 24 or 32.
const EVP_CIPHER* aes_cbc(std::size_t key_length) {
  return key_length == 16   ? EVP_aes_128_cbc()
         : key_length == 24 ? EVP_aes_192_cbc()
                            : EVP_aes_256_cbc();
}

// One EVP context, kept across calls like our cipher objects; updates only.
struct OpenSslCipher {
  OpenSslCipher(const EVP_CIPHER* cipher, const std::uint8_t* key, const std::uint8_t* iv,
                bool encrypt)
      : ctx(EVP_CIPHER_CTX_new()) {
    EVP_CipherInit_ex(ctx, cipher, nullptr, key, iv, encrypt ? 1 : 0);
    // With padding on, a decrypting update holds back the last block until the final call, which
    // is never made here. The setting has to follow the init call.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
  }
  ~OpenSslCipher() { EVP_CIPHER_CTX_free(ctx); }
  void update(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    int len = 0;
    // The context carries the CBC chaining value into the next call. The length written needs no
    // check: with whole blocks and no padding it equals n.
    EVP_CipherUpdate(ctx, out, &len, in, static_cast<int>(n));
  }
  EVP_CIPHER_CTX* ctx;
};

void BM_AesCbc(benchmark::State& state) {
  const std::size_t key_length = static_cast<std::size_t>(state.range(0));
  const bool encrypt = state.range(1) == 1;
  std::vector<std::uint8_t> key(key_length, 0x2b), in(kMessageSize, 0x5a), out(kMessageSize);
  std::uint8_t chain[16] = {}, iv[16] = {};
  // Both key schedules are built here, outside the compared lambdas, so key setup is not part of
  // the measured work.
  quillon::cipher::Aes enc, dec;
  if (!enc.init_encrypt(key.data(), key_length) || !dec.init_decrypt(key.data(), key_length)) {
    state.SkipWithError("key schedule");
    return;
  }
  OpenSslCipher theirs(aes_cbc(key_length), key.data(), iv, encrypt);
  const std::size_t blocks = kMessageSize / 16;
  compare_with_openssl(
      state, kMessageSize,
      [&] {
        if (encrypt) {
          enc.encrypt_cbc(chain, in.data(), out.data(), blocks);
        } else {
          dec.decrypt_cbc(chain, in.data(), out.data(), blocks);
        }
      },
      [&] { theirs.update(in.data(), out.data(), kMessageSize); });
  state.SetLabel(enc.uses_hardware() ? "AES-NI" : "portable");
}
// The first argument is the key length in bytes and the second is 1 to encrypt or 0 to decrypt,
// six runs in all.
BENCHMARK(BM_AesCbc)->ArgNames({"key", "encrypt"})->ArgsProduct({{16, 24, 32}, {1, 0}});

void BM_TdesCbc(benchmark::State& state) {
  const bool encrypt = state.range(0) == 1;
  std::vector<std::uint8_t> key(quillon::cipher::kTdesKeySize), in(kMessageSize, 0x5a),
      out(kMessageSize);
  // The bytes run 1, 38, 75 and so on, so the component keys differ. A constant fill would make
  // them equal, and encrypt-decrypt-encrypt would collapse to single DES.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 37 + 1);
  std::uint8_t chain[8] = {}, iv[8] = {};
  quillon::cipher::Tdes tdes;
  // The direction is fixed here, so the lambda's branch must test the same flag.
  tdes.init(key.data(), encrypt ? quillon::cipher::Tdes::Direction::kEncrypt
                                : quillon::cipher::Tdes::Direction::kDecrypt);
  OpenSslCipher theirs(EVP_des_ede3_cbc(), key.data(), iv, encrypt);
  const std::size_t blocks = kMessageSize / 8;
  compare_with_openssl(
      state, kMessageSize,
      [&] {
        if (encrypt) {
          tdes.encrypt_cbc(chain, in.data(), out.data(), blocks);
        } else {
          tdes.decrypt_cbc(chain, in.data(), out.data(), blocks);
        }
      },
      [&] { theirs.update(in.data(), out.data(), kMessageSize); });
}
BENCHMARK(BM_TdesCbc)->ArgName("encrypt")->Arg(1)->Arg(0);

// QN_pbkdf2 with c iterations runs c + 1 HMACs per block: OpenSSL is given c + 1.
void BM_Pbkdf2(benchmark::State& state) {
  const auto hash_id = static_cast<std::int32_t>(state.range(0));
  constexpr std::int32_t kIterations = 10000;
  // SHA-256 yields 32 bytes in one block, but SHA-1 yields 20 and needs two. The SHA-1 run
  // therefore costs 2 * 10001 = 20002 HMACs against 10001.
  constexpr std::int32_t kOutput = 32;
  QN_Callback_Table table{};
  QN_LoadDefaultCallbackFunctions(&table, nullptr);
  const char password[] = "correct horse battery staple";
  const unsigned char salt[32] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::uint8_t out[kOutput];
  // Id 2 selects SHA-1 and any other id SHA-256, so a new registered id needs its own case here
  // and in the label.
  const EVP_MD* md = hash_id == 2 ? EVP_sha1() : EVP_sha256();
  compare_with_openssl(
      state, kOutput,
      [&] {
        QN_pbkdf2(password, sizeof password - 1, salt, sizeof salt, kIterations, kOutput, hash_id,
                  &table, out);
      },
      [&] {
        PKCS5_PBKDF2_HMAC(password, sizeof password - 1, salt, sizeof salt, kIterations + 1, md,
                          kOutput, out);
      });
  state.SetLabel(hash_id == 2 ? "SHA-1" : "SHA-256");
}
BENCHMARK(BM_Pbkdf2)->ArgName("hash")->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
