// AesReconstructorInputStream: the pull stage that checks, decrypts and inflates a stream in
// the version chunk format (aes_stage_metadata.h, aes_constructor_input_stream.h).
//
// Its source hands out the stored encrypted stream in chunks of any multiple of 16 bytes.
// The HMAC is checked (in constant time) when the source's last chunk is decrypted, before
// any byte of that chunk is handed out; bytes of earlier chunks reach the sinks unverified,
// so sinks must not commit their target before the end of data. Everything read here comes
// from other members: a bad metadata block, HMAC, pad length, chunk size or zlib stream, a
// zlib stream that ends early or late, or a source that ends without its HMAC checked makes
// the stage fail with a logged reason (ReconstructorInputStream::Fail).
#ifndef ENGINE_STREAMS_AES_RECONSTRUCTOR_INPUT_STREAM_H
#define ENGINE_STREAMS_AES_RECONSTRUCTOR_INPUT_STREAM_H

#include <zlib.h>

#include <memory>

#include "engine/crypto/crypto_manager.h"
#include "engine/streams/aes_stage_metadata.h"
#include "engine/streams/input_stream.h"

class AesReconstructorInputStream : public ReconstructorInputStream {
 public:
  // The metadata block is `metadata` when given, else the source's GetSlaveMetadata (the
  // source must then be a ReconstructorInputStream). Sinks attached here receive the inner
  // metadata. The source gets this stream's chunk size. The manager must outlive the stream.
  AesReconstructorInputStream(uint32_t nominal_chunk_size, const vaulder::stream_identity& identity,
                              std::unique_ptr<OutputStreamArray> outputs,
                              const ClearBuffer* metadata, std::unique_ptr<InputStream> source,
                              vaulder_crypto_manager& manager,
                              const vaulder::symmetric_key_reference& key, const ClearBuffer& iv);
  ~AesReconstructorInputStream() override;

  [[nodiscard]] bool ProcessNextChunk() override;
  bool IsChunkReady() override;
  const uint8_t* GetChunk() override;
  uint32_t GetChunkSize() override;
  bool IsEndOfData() override { return end_; }
  bool IsLastChunk() override { return stream_ended_; }
  void Abort() override;
  double GetProgress() override;
  uint64_t GetTotalSize() override { return source_->GetTotalSize(); }
  uint32_t GetBufferMemory() override;
  uint32_t GetProgressWeight() override { return source_->GetProgressWeight() + 100; }
  // The inner metadata, without the pad length; empty when there is none or the block is bad.
  void GetSlaveMetadata(ClearBuffer& out) override;

 private:
  void Initialize();
  bool TakeSourceChunk();
  bool Inflate();
  void Release();

  std::unique_ptr<InputStream> source_;
  vaulder_crypto_manager& manager_;
  vaulder::symmetric_key_reference key_;
  ClearBuffer iv_;
  vaulder_crypto_manager::reference<vaulder_crypto_manager::aes_context_data> aes_;
  vaulder_crypto_manager::reference<vaulder_crypto_manager::hmac_context_data> hmac_context_;
  z_stream inflate_{};
  bool inflate_open_ = false;
  ClearBuffer output_;
  uint32_t output_fill_ = 0;
  ClearBuffer input_;
  uint32_t input_length_ = 0;
  ClearBuffer expected_hmac_;
  uint8_t pad_length_ = 0;
  double source_progress_before_ = 0.0;
  bool started_ = false;
  bool handed_out_ = false;    // the previous step ended with a chunk ready
  bool source_ended_ = false;  // the source reported its end
  bool hmac_checked_ = false;  // the source's last chunk was decrypted and verified
  bool stream_ended_ = false;  // inflate reached the end of the zlib stream
  bool end_ = false;
};

#endif  // ENGINE_STREAMS_AES_RECONSTRUCTOR_INPUT_STREAM_H
