// Test support for the chunk streams: a crypto manager on the engine library with a key whose
// bytes the test knows (so OpenSSL can check what the streams make), a sink that records what
// it receives, a recording secure-delete queue, log capture and chain drivers.
#ifndef ENGINE_STREAMS_TESTING_STREAM_TEST_SUPPORT_H
#define ENGINE_STREAMS_TESTING_STREAM_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/quillon_calls.h"
#include "engine/streams/aes_constructor_input_stream.h"
#include "engine/streams/input_stream.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "engine/streams/output_stream.h"
#include "engine/streams/secure_delete_queue.h"
#include "engine/streams/testing/test_bytes.h"
#include "testing/support/log_capture.h"

namespace vaulder {

namespace stream_testing {

using sym_ref = vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data>;

inline Bytes Of(const ClearBuffer& b) { return Bytes(b.GetData(), b.GetData() + b.GetSize()); }
inline ClearBuffer Buffer(const Bytes& b) {
  ClearBuffer out;
  out.Set(b.data(), static_cast<uint32_t>(b.size()));
  return out;
}

using vaulder::test_support::log_capture;

// Records the files handed to it and removes them, as the shell's queue eventually does.
class recording_delete_queue final : public vaulder::SecureDeleteQueue {
 public:
  void EnqueueFile(const std::string& path) override {
    paths.push_back(path);
    contents.push_back(ReadFile(path));
    std::remove(path.c_str());
  }
  std::vector<std::string> paths;
  std::vector<Bytes> contents;
};

// A sink that keeps everything it is given.
class collecting_sink : public OutputStream {
 public:
  struct record {
    Bytes data;
    Bytes metadata;
    std::vector<uint32_t> chunks;
    std::vector<bool> last_flags;
    bool ended = false;
    bool aborted = false;
  };
  explicit collecting_sink(std::shared_ptr<record> r, int fail_at_chunk = -1)
      : record_(std::move(r)), fail_at_chunk_(fail_at_chunk) {}
  void SetMetadata(const uint8_t* bytes, uint32_t length) override {
    record_->metadata.assign(bytes, bytes + length);
  }
  bool AppendData(const uint8_t* bytes, uint32_t length, bool last) override {
    if (static_cast<int>(record_->chunks.size()) == fail_at_chunk_) {
      error_text_ = "sink refused";
      return false;
    }
    record_->data.insert(record_->data.end(), bytes, bytes + length);
    record_->chunks.push_back(length);
    record_->last_flags.push_back(last);
    return true;
  }
  bool SetEndOfData() override {
    record_->ended = true;
    return true;
  }
  void Abort() override { record_->aborted = true; }

 private:
  std::shared_ptr<record> record_;
  int fail_at_chunk_;
};

inline std::unique_ptr<OutputStreamArray> Sinks(std::vector<OutputStream*> sinks) {
  auto array = std::make_unique<OutputStreamArray>();
  for (OutputStream* s : sinks) array->Add(s);
  return array;
}

// Drives a stream to its end, collecting its chunks, and consuming each one as the upload
// driver does (InvalidateChunk). Progress must never go back, stay within 0 and 1, and be 1 at
// the end. False when a step fails or the loop passes its bound.
inline bool Drain(InputStream& stream, Bytes* out = nullptr, std::vector<uint32_t>* sizes = nullptr,
                  int max_steps = 1 << 22) {
  double progress = 0;
  for (int step = 0; step < max_steps; ++step) {
    if (stream.IsEndOfData()) {
      EXPECT_EQ(stream.GetProgress(), 1.0);
      return true;
    }
    if (!stream.ProcessNextChunk()) return false;
    const double now = stream.GetProgress();
    EXPECT_GE(now, progress);
    EXPECT_LE(now, 1.0);
    progress = now;
    if (stream.IsChunkReady()) {
      const uint8_t* chunk = stream.GetChunk();
      if (out != nullptr) out->insert(out->end(), chunk, chunk + stream.GetChunkSize());
      if (sizes != nullptr) sizes->push_back(stream.GetChunkSize());
      stream.InvalidateChunk();
    }
  }
  return false;
}

// A memory source that carries metadata, as a compound or delta source does.
class memory_with_metadata : public MemoryConstructorInputStream {
 public:
  memory_with_metadata(uint32_t chunk, const Bytes& block, const Bytes& metadata)
      : MemoryConstructorInputStream(chunk, vaulder::stream_identity{}, nullptr, block.data(),
                                     static_cast<uint32_t>(block.size())),
        metadata_(metadata) {}
  const uint8_t* GetMetadata() override { return metadata_.data(); }
  uint32_t GetMetadataSize() override { return static_cast<uint32_t>(metadata_.size()); }

 private:
  Bytes metadata_;
};

inline std::unique_ptr<MemoryConstructorInputStream> Memory(const Bytes& block, uint32_t chunk,
                                                            const Bytes& metadata = {}) {
  return std::make_unique<memory_with_metadata>(chunk, block, metadata);
}

// A stream in the version chunk format as the constructor makes it.
struct stored_stream {
  Bytes bytes;
  Bytes metadata;
  Bytes hmac;
  std::vector<uint32_t> chunks;
};

inline stored_stream Construct(vaulder_crypto_manager& manager, const sym_ref& key,
                               const ClearBuffer& iv,
                               std::unique_ptr<ConstructorInputStream> source, uint32_t chunk) {
  AesConstructorInputStream stream(chunk, {}, nullptr, std::move(source), manager, key, iv);
  stored_stream out;
  EXPECT_TRUE(Drain(stream, &out.bytes, &out.chunks));
  out.metadata.assign(stream.GetMetadata(), stream.GetMetadata() + stream.GetMetadataSize());
  out.hmac.assign(stream.GetHmac(), stream.GetHmac() + stream.GetHmacSize());
  return out;
}

// A crypto manager session on the engine library with keys whose bytes the test knows.
class crypto_fixture : public ::testing::Test {
 protected:
  void SetUp() override { manager_.initialize_session(); }

  // A key of `level` (AES-128/192/256 with HMAC-SHA256/384/512) that the engine derives with
  // PBKDF2-HMAC-SHA256 (1025 iterations) from a passphrase; OpenSSL derives the same bytes.
  sym_ref KnownKey(int32_t level, Bytes& key_bytes) {
    vaulder_crypto_manager::reference<vaulder_crypto_manager::asymmetric_key_data> common;
    manager_.get_common_asymmetric_key(level, common);
    static const char kPassphrase[] = "stream test key";
    static const uint8_t kSalt[] = "stream test salt";
    key_bytes.assign(level == 0 ? 16 : level == 1 ? 24 : 32, 0);
    PKCS5_PBKDF2_HMAC(kPassphrase, sizeof(kPassphrase) - 1, kSalt, sizeof(kSalt) - 1, 1025,
                      EVP_sha256(), static_cast<int>(key_bytes.size()), key_bytes.data());
    uint32_t slot = 0;
    const int32_t type = level == 0 ? 32 : level == 1 ? 64 : 128;
    EXPECT_EQ(QuillonCalls().generate_key_passphrase(common.get_data()->engine_session, kPassphrase,
                                                     sizeof(kPassphrase) - 1, kSalt,
                                                     sizeof(kSalt) - 1, type, 4, &slot),
              0);
    sym_ref key;
    manager_.hand_out(manager_.new_symmetric_key_data(common, static_cast<int32_t>(slot)), key);
    return key;
  }
  // A fresh key whose bytes nobody knows.
  sym_ref Key(int32_t level) {
    vaulder_crypto_manager::reference<vaulder_crypto_manager::asymmetric_key_data> common;
    manager_.get_common_asymmetric_key(level, common);
    sym_ref key;
    manager_.make_symmetric_key(common, key);
    return key;
  }
  ClearBuffer Iv() {
    ClearBuffer iv;
    manager_.make_iv(iv);
    return iv;
  }

  vaulder_crypto_manager manager_{0};
};

}  // namespace stream_testing

}  // namespace vaulder

#endif  // ENGINE_STREAMS_TESTING_STREAM_TEST_SUPPORT_H
