// The version chunk format computed with OpenSSL and zlib, independently of the streams:
// AES-CBC without padding, HMAC (level 0: HMAC-SHA256, the standard construction), and zlib
// streams with the format's parameters.
#ifndef ENGINE_STREAMS_TESTING_OPENSSL_ORACLE_H
#define ENGINE_STREAMS_TESTING_OPENSSL_ORACLE_H

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include "engine/streams/testing/test_bytes.h"

namespace vaulder {

namespace stream_testing {

inline Bytes Cbc(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in) {
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                             : key.size() == 24 ? EVP_aes_192_cbc()
                                                : EVP_aes_256_cbc();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  Bytes out(in.size());
  int n = 0;
  if (!in.empty()) EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

inline Bytes HmacSha256(const Bytes& key, const Bytes& data) {
  Bytes mac(32);
  unsigned int n = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), mac.data(),
       &n);
  return mac;
}

// zlib with level -1, window bits 15, memory level 8, default strategy.
inline Bytes Deflate(const Bytes& data) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Inflates one zlib stream from the front of `data`; `consumed` counts the bytes it took.
inline Bytes Inflate(const Bytes& data, size_t& consumed) {
  z_stream z{};
  inflateInit2(&z, 15);
  Bytes out;
  uint8_t block[65536];
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = block;
    z.avail_out = sizeof block;
    result = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), block, block + (sizeof block - z.avail_out));
  }
  EXPECT_EQ(result, Z_STREAM_END);
  consumed = z.total_in;
  inflateEnd(&z);
  return out;
}

}  // namespace stream_testing

}  // namespace vaulder

#endif  // ENGINE_STREAMS_TESTING_OPENSSL_ORACLE_H
