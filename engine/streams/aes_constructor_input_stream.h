// AesConstructorInputStream: the pull stage that turns its source into the version chunk
// format: zlib (level default, window bits 15, memory level 8), random pad bytes up to a
// multiple of 16, AES-CBC under the stream's key with the given IV (no cipher padding), and an
// HMAC under the same key over every encrypted byte. It hands the encrypted stream out in
// chunks of its nominal size (a multiple of 16), the last one holding the rest; once the last
// chunk is out, GetHmac and GetMetadata (aes_stage_metadata.h) are final.
#ifndef ENGINE_STREAMS_AES_CONSTRUCTOR_INPUT_STREAM_H
#define ENGINE_STREAMS_AES_CONSTRUCTOR_INPUT_STREAM_H

#include <memory>

#include "engine/crypto/crypto_manager.h"
#include "engine/streams/aes_stage_metadata.h"
#include "engine/streams/input_stream.h"
#include "engine/streams/version_chunk_encryptor.h"

class AesConstructorInputStream : public ConstructorInputStream {
 public:
  // A nominal chunk size that is not a multiple of 16 is a broken invariant. The source gets
  // this stream's chunk size. The manager must outlive the stream.
  AesConstructorInputStream(uint32_t nominal_chunk_size, const vaulder::stream_identity& identity,
                            std::unique_ptr<OutputStreamArray> outputs,
                            std::unique_ptr<ConstructorInputStream> source,
                            vaulder_crypto_manager& manager,
                            const vaulder::symmetric_key_reference& key, const ClearBuffer& iv);
  ~AesConstructorInputStream() override;

  [[nodiscard]] bool ProcessNextChunk() override;
  bool IsChunkReady() override { return chunk_valid_ && chunk_size_ != 0; }
  const uint8_t* GetChunk() override;
  uint32_t GetChunkSize() override { return chunk_size_; }
  bool IsEndOfData() override { return end_; }
  bool IsLastChunk() override { return finished_; }
  void Abort() override;
  double GetProgress() override;
  uint64_t GetTotalSize() override { return source_->GetTotalSize(); }
  uint32_t GetBufferMemory() override { return nominal_chunk_size_ + source_->GetBufferMemory(); }
  uint32_t GetProgressWeight() override { return source_->GetProgressWeight() + 100; }

  // Fatal before the last chunk has been made.
  const uint8_t* GetMetadata() override;
  uint32_t GetMetadataSize() override;
  const uint8_t* GetHmac();
  uint32_t GetHmacSize();

 private:
  void Initialize();
  void Deflate();

  std::unique_ptr<ConstructorInputStream> source_;
  vaulder::version_chunk_encryptor encryptor_;
  int last_deflate_result_ = Z_OK;
  bool source_ended_ = false;
  ClearBuffer output_;
  uint32_t chunk_size_ = 0;
  double source_progress_before_ = 0.0;
  bool started_ = false;
  bool finished_ = false;
  bool end_ = false;
  ClearBuffer hmac_;
  ClearBuffer metadata_block_;
};

#endif  // ENGINE_STREAMS_AES_CONSTRUCTOR_INPUT_STREAM_H
