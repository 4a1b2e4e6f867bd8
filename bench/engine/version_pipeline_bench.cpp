// The version chunk pipelines as the engine client runs them, against the same work composed
// here from zlib and OpenSSL: deflate (level default, window bits 15), pad to 16, AES-128-CBC
// and HMAC-SHA256 over the result, handed out in 256 KiB chunks. Counter vs_openssl = the
// composed peer's CPU time / ours.
//   Whole:   a version stored whole (our memory source and AES stage).
//   Delta:   a new version stored as a delta against the previous one (the default delta
//            stage: 128 KiB windows, history 1, minimum match 5, under the AES stage); the peer
//            compresses and encrypts the new version itself.
//   Rebuild: the stored version checked, decrypted and inflated again; the peer does the same
//            with OpenSSL and zlib.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "compare_with_openssl.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/streams/aes_constructor_input_stream.h"
#include "engine/streams/aes_reconstructor_input_stream.h"
#include "engine/streams/delta/testing/delta_test_support.h"
#include "engine/streams/delta_constructor_input_stream.h"
#include "engine/streams/memory_constructor_input_stream.h"

namespace {

using vaulder::stream_testing::Bytes;
using vaulder_bench::compare_with_openssl;

// Each benchmark prepares its data and both sides' keys first, then hands compare_with_openssl two
// closures that do one full pass. Our closure builds a fresh stream chain and lets Drain pull it
// to its end, so constructing the streams is part of the measured work. The peer's closure makes
// new zlib and OpenSSL contexts in the same way and reuses the fetched HMAC method. An ours object
// holds the crypto manager, key and IV that its streams are built with, so Rebuild must encrypt
// and decrypt through one such object.
constexpr uint32_t kChunk = 262144;
// 8 MiB, which is 32 full chunks of plain input.
constexpr size_t kVersionSize = 8 << 20;

// Text with random stretches: compresses as documents do.
Bytes Document(size_t n, uint64_t seed) {
  // Random bytes fill the whole buffer first; the loop then overwrites three of every four 8 KiB
  // stretches with text, and what is left stays incompressible.
  Bytes out = vaulder::stream_testing::RandomBytes(n, seed);
  static const char kText[] = "It was the best of times, it was the worst of times; ";
  for (size_t i = 0; i < n; ++i) {
    // Offsets 0 to 8191 stay random, 8192 to 32767 become text, and 32768 starts the next random
    // stretch. The text index steps by 7 and slips by one more every 61 bytes, which breaks up
    // plain repetition: at 8192 it is (57344 + 134) % 53 = 26. The - 1 keeps the terminating NUL
    // out of the data.
    if ((i / 8192) % 4 != 0)
      out[i] = static_cast<uint8_t>(kText[(i * 7 + i / 61) % (sizeof kText - 1)]);
  }
  return out;
}

// The stream is given a pointer into `b`, and the callers here keep `b` alive until the stream is
// drained. The length is narrowed to 32 bits, so `b` must be smaller than 4 GiB.
std::unique_ptr<MemoryConstructorInputStream> Memory(const Bytes& b) {
  return std::make_unique<MemoryConstructorInputStream>(kChunk, vaulder::stream_identity{}, nullptr,
                                                        b.data(), static_cast<uint32_t>(b.size()));
}

// Pulls a stream to its end and returns the bytes it handed out, which gives the caller a result
// to keep from being optimised away.
size_t Drain(InputStream& stream) {
  size_t total = 0;
  while (!stream.IsEndOfData()) {
    // A failed step ends the process, so a pass that stopped early can't be reported as a fast
    // one.
    if (!stream.ProcessNextChunk()) std::abort();
    // A step may succeed without leaving a chunk ready, so the size is read after this test.
    if (stream.IsChunkReady()) total += stream.GetChunkSize();
  }
  return total;
}

// zlib, OpenSSL AES-128-CBC and HMAC-SHA256 over `data`, in 256 KiB steps.
class peer {
 public:
  // Fixed 16-byte key, IV and MAC key. Stored and Rebuild must use the same key and IV, or the
  // decrypted bytes would not inflate.
  peer() : key_(16, 0x42), iv_(16, 0x24), mac_key_(16, 0x17) {
    // The algorithm lookup is done once here, outside the timed passes; NewMac makes a context
    // from it for each pass.
    mac_method_ = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  }
  ~peer() { EVP_MAC_free(mac_method_); }
  // A copy would free mac_method_ a second time in its destructor.
  peer(const peer&) = delete;
  peer& operator=(const peer&) = delete;
  void Construct(const Bytes& data) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(cipher, EVP_aes_128_cbc(), nullptr, key_.data(), iv_.data());
    // Padding is off because the length is rounded to whole blocks by hand below, so no final call
    // is needed to flush a last block.
    EVP_CIPHER_CTX_set_padding(cipher, 0);
    EVP_MAC_CTX* mac = NewMac();
    Bytes out(kChunk + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    // With Z_FINISH and too little output room, deflate has to be called again with a fresh buffer
    // until it reports Z_STREAM_END.
    while (result != Z_STREAM_END) {
      z.next_out = out.data();
      z.avail_out = kChunk;
      result = deflate(&z, Z_FINISH);
      // Before the end deflate fills the buffer, so n is 262144, a multiple of 16, and the CBC
      // chain carries on with no partial block held back.
      uint32_t n = kChunk - z.avail_out;
      // The last step is rounded up to a whole block: 1000 bytes become 1008. Since kChunk is
      // itself a multiple of 16, the result still fits. The added bytes are whatever the buffer
      // held.
      if (result == Z_STREAM_END) n = (n + 15) & ~15u;
      int produced = 0;
      // Encrypts in place, then the MAC runs over the ciphertext, so these two calls can't be
      // swapped.
      EVP_EncryptUpdate(cipher, out.data(), &produced, out.data(), static_cast<int>(n));
      EVP_MAC_update(mac, out.data(), n);
    }
    FinishMac(mac);
    EVP_CIPHER_CTX_free(cipher);
    deflateEnd(&z);
  }
  void Rebuild(const Bytes& stored) {
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(cipher, EVP_aes_128_cbc(), nullptr, key_.data(), iv_.data());
    // With padding on, EVP_DecryptUpdate would hold back the last block. With it off, whole blocks
    // in give the same number of bytes out, so `plain` needs just kChunk bytes.
    EVP_CIPHER_CTX_set_padding(cipher, 0);
    EVP_MAC_CTX* mac = NewMac();
    z_stream z{};
    inflateInit2(&z, 15);
    Bytes plain(kChunk);
    Bytes out(kChunk);
    for (size_t at = 0; at < stored.size(); at += kChunk) {
      const int n = static_cast<int>(std::min<size_t>(kChunk, stored.size() - at));
      EVP_MAC_update(mac, stored.data() + at, static_cast<size_t>(n));
      int produced = 0;
      EVP_DecryptUpdate(cipher, plain.data(), &produced, stored.data() + at, n);
      z.next_in = plain.data();
      z.avail_in = static_cast<uInt>(produced);
      // One chunk of input can inflate to several chunks of output. A full output buffer means
      // more may be waiting, so inflate is called again before the next input is decrypted.
      do {
        z.next_out = out.data();
        z.avail_out = kChunk;
        // At the end of the stream inflate leaves the bytes added to fill the last AES block
        // unread.
        if (inflate(&z, Z_SYNC_FLUSH) == Z_STREAM_END) break;
      } while (z.avail_out == 0);
    }
    FinishMac(mac);
    inflateEnd(&z);
    EVP_CIPHER_CTX_free(cipher);
  }
  // A stream in the format for Rebuild to open.
  Bytes Stored(const Bytes& data) {
    // compressBound is the worst case for compress2, and the extra 16 bytes leave room for
    // rounding up to a block.
    Bytes compressed(compressBound(data.size()) + 16);
    // In: the room available. Out: the compressed length.
    uLongf length = compressed.size();
    compress2(compressed.data(), &length, data.data(), data.size(), Z_DEFAULT_COMPRESSION);
    // Cuts the buffer to the compressed length rounded up to 16, so 1001 bytes become 1008 and CBC
    // without padding accepts it.
    compressed.resize((length + 15) & ~15ul);
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(cipher, EVP_aes_128_cbc(), nullptr, key_.data(), iv_.data());
    EVP_CIPHER_CTX_set_padding(cipher, 0);
    int produced = 0;
    EVP_EncryptUpdate(cipher, compressed.data(), &produced, compressed.data(),
                      static_cast<int>(compressed.size()));
    EVP_CIPHER_CTX_free(cipher);
    return compressed;
  }

 private:
  // Returns a keyed context that the caller must pass to FinishMac, which frees it.
  EVP_MAC_CTX* NewMac() {
    EVP_MAC_CTX* mac = EVP_MAC_CTX_new(mac_method_);
    char digest_name[] = "SHA256";
    // The length 0 makes OpenSSL measure the string itself, and the end marker is required because
    // the array carries no count.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
        OSSL_PARAM_construct_end()};
    EVP_MAC_init(mac, mac_key_.data(), mac_key_.size(), params);
    return mac;
  }
  static void FinishMac(EVP_MAC_CTX* mac) {
    uint8_t digest[32];
    size_t length = 0;
    EVP_MAC_final(mac, digest, &length, sizeof digest);
    benchmark::DoNotOptimize(digest);
    EVP_MAC_CTX_free(mac);
  }

  Bytes key_;
  Bytes iv_;
  Bytes mac_key_;
  EVP_MAC* mac_method_ = nullptr;
};

// Our side's session and keys. The constructor's order matters: the session is opened first, then
// the common asymmetric key is fetched, because make_symmetric_key takes it. This happens once, so
// key creation stays outside the timed passes.
class ours {
 public:
  ours() {
    manager_.initialize_session();
    vaulder_crypto_manager::reference<vaulder_crypto_manager::asymmetric_key_data> common;
    manager_.get_common_asymmetric_key(0, common);
    manager_.make_symmetric_key(common, key_);
    manager_.make_iv(iv_);
  }
  std::unique_ptr<AesConstructorInputStream> Encryptor(
      std::unique_ptr<ConstructorInputStream> source) {
    return std::make_unique<AesConstructorInputStream>(kChunk, vaulder::stream_identity{}, nullptr,
                                                       std::move(source), manager_, key_, iv_);
  }
  // `metadata` must be what the encryptor of the same object reported for `stored`.
  std::unique_ptr<AesReconstructorInputStream> Decryptor(const Bytes& stored,
                                                         const Bytes& metadata) {
    ClearBuffer block;
    block.Set(metadata.data(), static_cast<uint32_t>(metadata.size()));
    return std::make_unique<AesReconstructorInputStream>(
        kChunk, vaulder::stream_identity{}, nullptr, &block, Memory(stored), manager_, key_, iv_);
  }
  // Public so that the delta benchmark can pass it to its stream; one computor serves all the
  // passes of a run.
  DeltaComputor computor;

 private:
  // Declared before key_, so it is destroyed after the key reference.
  vaulder_crypto_manager manager_{0};
  vaulder::symmetric_key_reference key_;
  ClearBuffer iv_;
};

void BM_VersionPipeline_Whole(benchmark::State& state) {
  const Bytes version = Document(kVersionSize, 1);
  ours o;
  peer p;
  compare_with_openssl(
      state, static_cast<int64_t>(version.size()),
      [&] { benchmark::DoNotOptimize(Drain(*o.Encryptor(Memory(version)))); },
      [&] { p.Construct(version); });
}

void BM_VersionPipeline_Delta(benchmark::State& state) {
  const Bytes previous = Document(kVersionSize, 2);
  // The new version is the previous one with substitutions, so the delta stage finds long matches
  // while the peer has to compress the full text.
  const Bytes next =
      vaulder::delta_testing::Edited(previous, vaulder::delta_testing::edit::kSubstitute, 3);
  ours o;
  peer p;
  compare_with_openssl(
      state, static_cast<int64_t>(next.size()),
      [&] {
        // Both sources are rebuilt for each pass because a drained stream has nothing left to
        // give. The encryptor then takes ownership of the delta stage and pulls from it.
        auto delta = std::make_unique<DeltaConstructorInputStream>(
            kChunk, vaulder::stream_identity{}, nullptr, 131072, Memory(previous), Memory(next),
            o.computor, 1, 5);
        benchmark::DoNotOptimize(Drain(*o.Encryptor(std::move(delta))));
      },
      [&] { p.Construct(next); });
}

void BM_VersionPipeline_Rebuild(benchmark::State& state) {
  const Bytes version = Document(kVersionSize, 4);
  ours o;
  peer p;
  auto encryptor = o.Encryptor(Memory(version));
  Bytes stored;
  // The same loop as Drain, but it keeps the bytes; each chunk is copied out before the next step
  // is asked for.
  while (!encryptor->IsEndOfData()) {
    if (!encryptor->ProcessNextChunk()) std::abort();
    if (encryptor->IsChunkReady()) {
      stored.insert(stored.end(), encryptor->GetChunk(),
                    encryptor->GetChunk() + encryptor->GetChunkSize());
    }
  }
  // Read after the loop, when the whole version has gone through the encryptor.
  const Bytes metadata(encryptor->GetMetadata(),
                       encryptor->GetMetadata() + encryptor->GetMetadataSize());
  // Each side opens a stream that it wrote itself; the rate is still based on the plain size.
  const Bytes peer_stored = p.Stored(version);
  compare_with_openssl(
      state, static_cast<int64_t>(version.size()),
      [&] { benchmark::DoNotOptimize(Drain(*o.Decryptor(stored, metadata))); },
      [&] { p.Rebuild(peer_stored); });
}

BENCHMARK(BM_VersionPipeline_Whole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VersionPipeline_Delta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VersionPipeline_Rebuild)->Unit(benchmark::kMillisecond);

}  // namespace
