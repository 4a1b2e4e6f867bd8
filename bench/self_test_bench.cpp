// The first QN_Initialize of a process: building the module and running the known-answer
// self test on session 0. Each iteration wipes the module first, so every QN_Initialize is a
// first one. OpenSSL's peer runs the same known answers (AES-128 and TDES ECB both ways, five
// digests of "abc", four HMACs) through its EVP interface. "ms_per_init" is the time of one
// first QN_Initialize; the budget is 300 ms.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "compare_with_openssl.h"
#include "quillon.h"

namespace {

void first_initialize() {
  static_cast<void>(QN_Zeroize());
  std::uint32_t session = 0;
  if (QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &session) != QN_OK) abort();
}

void openssl_known_answers() {
  unsigned char key[24] = {}, in[16] = {0x80}, out[32];
  int length = 0;
  for (const EVP_CIPHER* cipher : {EVP_aes_128_ecb(), EVP_des_ede3_ecb()}) {
    const int block = EVP_CIPHER_block_size(cipher);
    for (int enc : {1, 0}) {
      EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
      EVP_CipherInit_ex(ctx, cipher, nullptr, key, nullptr, enc);
      EVP_CIPHER_CTX_set_padding(ctx, 0);
      EVP_CipherUpdate(ctx, out, &length, in, block);
      EVP_CIPHER_CTX_free(ctx);
    }
  }
  unsigned char digest[64];
  unsigned int digest_length = 0;
  for (const EVP_MD* md : {EVP_sha1(), EVP_sha256(), EVP_sha384(), EVP_sha512(), EVP_md5()}) {
    EVP_Digest("abc", 3, digest, &digest_length, md, nullptr);
  }
  unsigned char hmac_key[20], data[50];
  for (unsigned char& b : hmac_key) b = 0xaa;
  for (unsigned char& b : data) b = 0xdd;
  for (const EVP_MD* md : {EVP_sha1(), EVP_sha256(), EVP_sha384(), EVP_sha512()}) {
    HMAC(md, hmac_key, sizeof hmac_key, data, sizeof data, digest, &digest_length);
  }
  benchmark::DoNotOptimize(digest);
}

void BM_FirstInitialize(benchmark::State& state) {
  vaulder_bench::compare_with_openssl(state, 0, first_initialize, openssl_known_answers);
  const auto start = std::chrono::steady_clock::now();
  first_initialize();
  const std::chrono::duration<double, std::milli> one = std::chrono::steady_clock::now() - start;
  state.counters["ms_per_init"] = one.count();
  static_cast<void>(QN_Zeroize());
}
BENCHMARK(BM_FirstInitialize)->Unit(benchmark::kMillisecond);

}  // namespace
