// AesConstructorOutputStream: a sink that writes the data pushed into it in the version chunk
// format (aes_constructor_input_stream.h) and forwards the encrypted blocks, then the
// metadata block, to another sink. It flushes zlib after every appended chunk, so the blocks
// it forwards vary in size (always multiples of 16); the stream and metadata are the same
// format. The metadata it receives through SetMetadata becomes the inner metadata.
#ifndef ENGINE_STREAMS_AES_CONSTRUCTOR_OUTPUT_STREAM_H
#define ENGINE_STREAMS_AES_CONSTRUCTOR_OUTPUT_STREAM_H

#include <memory>

#include "engine/crypto/crypto_manager.h"
#include "engine/streams/aes_stage_metadata.h"
#include "engine/streams/output_stream.h"
#include "engine/streams/version_chunk_encryptor.h"

class AesConstructorOutputStream : public OutputStream {
 public:
  // Owns `forward`. The manager must outlive the sink.
  AesConstructorOutputStream(std::unique_ptr<OutputStream> forward, vaulder_crypto_manager& manager,
                             const vaulder::symmetric_key_reference& key, const ClearBuffer& iv);
  ~AesConstructorOutputStream() override;

  [[nodiscard]] bool AppendData(const uint8_t* bytes, uint32_t length, bool last) override;
  [[nodiscard]] bool SetEndOfData() override;
  void Abort() override;

 private:
  void Start(uint32_t buffer_size);
  // Deflates the pending input into the work buffer, forwarding every whole block.
  bool Pump(bool last);
  bool Forward(uint32_t length, bool final_block);
  void Release();

  std::unique_ptr<OutputStream> forward_;
  vaulder::version_chunk_encryptor encryptor_;
  ClearBuffer work_;
  uint32_t work_fill_ = 0;
  bool last_received_ = false;
};

#endif  // ENGINE_STREAMS_AES_CONSTRUCTOR_OUTPUT_STREAM_H
