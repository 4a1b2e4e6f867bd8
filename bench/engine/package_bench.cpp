// Encrypted package wrap and unwrap (level 0, uncompressed, unsalted) as the crypto manager
// does them on the engine library (AES-128-CBC and HMAC-SHA256 in a key slot of an engine
// session, a fresh cipher and HMAC context per operation), against the same layout sealed and
// opened with OpenSSL's EVP AES and HMAC: one copy in, CBC in place, HMAC over ciphertext and
// sequence number.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "compare_with_openssl.h"
#include "engine/crypto/crypto_manager.h"

namespace {

using vaulder_bench::compare_with_openssl;

constexpr std::size_t kMac = 32;
// Where the encrypted part begins: bytes 0 to 4 stay zero from resize, the IV is at 5 to 20 and
// the MAC at 21 to 52, so ciphertext starts at 53.
constexpr std::size_t kHeader = 21 + kMac;

// A level-0 symmetric key in the session of the level's common key.
struct manager_key {
  // The session is set up before any key is requested. The common key is needed only to make the
  // symmetric key, so it stays local to the constructor.
  manager_key() {
    manager.initialize_session();
    vaulder_crypto_manager::reference<vaulder_crypto_manager::asymmetric_key_data> common;
    manager.get_common_asymmetric_key(0, common);
    manager.make_symmetric_key(common, key);
  }
  // Declared before key so that key is destroyed first, while the manager still exists.
  vaulder_crypto_manager manager{0};
  vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data> key;
};

// Owns its OpenSSL contexts through raw pointers that the destructor frees, so an instance must
// not be copied: both copies would free the same contexts.
struct openssl_package {
  explicit openssl_package(const std::vector<uint8_t>& key_bytes) : key(key_bytes) {}
  // Works in place. Passing key and IV at each call starts a new CBC chain in the reused context.
  void cbc(bool encrypt, const uint8_t* iv, uint8_t* data, std::size_t length) {
    EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0);
    // With padding off, length must be a multiple of 16. Update then puts out every block, so no
    // Final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int produced = 0;
    EVP_CipherUpdate(ctx, data, &produced, data, static_cast<int>(length));
  }
  void mac(const uint8_t* data, std::size_t length, uint8_t* out) {
    const uint8_t sequence[8] = {};
    char digest[] = "SHA256";
    // A length of 0 makes OpenSSL take the string's own length. The array is not const because the
    // function wants a char pointer.
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_END};
    EVP_MAC_init(hmac, key.data(), key.size(), params);
    EVP_MAC_update(hmac, data, length);
    EVP_MAC_update(hmac, sequence, 8);
    std::size_t n = 0;
    EVP_MAC_final(hmac, out, &n, kMac);
  }
  void wrap(const std::vector<uint8_t>& data, std::vector<uint8_t>& package) {
    const std::size_t n = data.size();
    // Brings the pad byte, padding, 4 more bytes and data to whole AES blocks. For n = 8192, 5 + n
    // leaves 5 over 16, so pad is 11 and e is 8208, or 513 blocks.
    const std::size_t pad = (16 - (5 + n) % 16) % 16;
    const std::size_t e = 1 + pad + 4 + n;
    package.resize(kHeader + e);
    uint8_t* out = package.data();
    for (int i = 0; i < 16; ++i) out[5 + i] = static_cast<uint8_t>(i + 1);
    uint8_t* encrypted = out + kHeader;
    encrypted[0] = static_cast<uint8_t>(pad);
    std::memset(encrypted + 1, 0x5A, pad);
    std::memcpy(encrypted + 5 + pad, data.data(), n);
    cbc(true, out + 5, encrypted, e);
    // Must follow cbc, because the MAC covers the ciphertext and unwrap checks it before
    // decrypting.
    mac(encrypted, e, out + 21);
  }
  bool unwrap(const std::vector<uint8_t>& package, std::vector<uint8_t>& data) {
    // Needs a package of at least kHeader bytes, as wrap makes; a shorter one would wrap this
    // unsigned subtraction around.
    const std::size_t e = package.size() - kHeader;
    uint8_t computed[kMac];
    mac(package.data() + kHeader, e, computed);
    if (CRYPTO_memcmp(computed, package.data() + 21, kMac) != 0) return false;
    // Decryption overwrites its input, and the benchmark opens the same package at each iteration,
    // so it works on a copy.
    std::vector<uint8_t> work(package.begin() + kHeader, package.end());
    cbc(false, package.data() + 5, work.data(), e);
    // Reverses wrap's layout: with a pad byte of 11 it skips 16 bytes, which leaves 8192 of 8208.
    const std::size_t skip = 1 + work[0] + 4;
    data = std::vector<uint8_t>(work.begin() + skip, work.end());
    OPENSSL_cleanse(work.data(), work.size());
    return true;
  }
  ~openssl_package() {
    EVP_CIPHER_CTX_free(ctx);
    EVP_MAC_CTX_free(hmac);
    EVP_MAC_free(hmac_method);
  }
  std::vector<uint8_t> key;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_MAC* hmac_method = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  // Its initializer reads hmac_method, so it has to be declared after it.
  EVP_MAC_CTX* hmac = EVP_MAC_CTX_new(hmac_method);
};

void BM_Package(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const bool wrap = state.range(1) == 1;
  // Only the OpenSSL side uses this key. Ours uses the one from manager_key, so each side opens
  // the package it wrapped itself.
  const std::vector<uint8_t> key(16, 0x2b);
  const std::vector<uint8_t> data(size, 0x5a);
  manager_key ours;
  openssl_package theirs(key);
  ClearBuffer package;
  // Both packages are made here, ahead of the comparison, so the unwrap runs have input.
  ours.manager.wrap_package(ours.key, false, false, 0, data.data(), static_cast<uint32_t>(size),
                            package);
  std::vector<uint8_t> their_package;
  theirs.wrap(data, their_package);
  std::vector<uint8_t> their_data;
  ClearBuffer opened;
  compare_with_openssl(
      state, static_cast<int64_t>(size),
      [&] {
        if (wrap) {
          // A new buffer at each call, as on the OpenSSL side, so both pay for allocating their
          // output.
          ClearBuffer out;
          ours.manager.wrap_package(ours.key, false, false, 0, data.data(),
                                    static_cast<uint32_t>(size), out);
          benchmark::DoNotOptimize(out.GetData());
        } else if (!ours.manager.unwrap_package(ours.key, 0, package.GetData(), package.GetSize(),
                                                opened)) {
          state.SkipWithError("unwrap");
        }
      },
      [&] {
        if (wrap) {
          std::vector<uint8_t> out;
          theirs.wrap(data, out);
          benchmark::DoNotOptimize(out.data());
        } else if (!theirs.unwrap(their_package, their_data)) {
          state.SkipWithError("openssl unwrap");
        }
      });
}
// Four runs: 8 KiB and 1 MiB, each wrapped and unwrapped.
BENCHMARK(BM_Package)->ArgNames({"bytes", "wrap"})->ArgsProduct({{8192, 1 << 20}, {1, 0}});

}  // namespace
