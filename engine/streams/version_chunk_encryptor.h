// The writing half of the version chunk format, shared by the pull stage
// (AesConstructorInputStream) and the push sink (AesConstructorOutputStream): one zlib
// deflate stream (level default, window bits 15, memory level 8, default strategy), random
// pad bytes to a multiple of 16 at the end, AES-CBC under the stream's key with the IV (no
// cipher padding) and the HMAC under the same key over every encrypted byte, then the
// metadata block (aes_stage_metadata.h).
#ifndef ENGINE_STREAMS_VERSION_CHUNK_ENCRYPTOR_H
#define ENGINE_STREAMS_VERSION_CHUNK_ENCRYPTOR_H

#include <zlib.h>

#include <memory>

#include "engine/crypto/crypto_manager.h"
#include "engine/secure/clear_buffer.h"
#include "engine/streams/aes_stage_metadata.h"
#include "engine/streams/stored_zlib_writer.h"

namespace vaulder {

class version_chunk_encryptor {
 public:
  // The manager must outlive the encryptor.
  version_chunk_encryptor(vaulder_crypto_manager& manager, const symmetric_key_reference& key,
                          const ClearBuffer& iv)
      : manager_(manager), key_(key), iv_(iv) {}
  ~version_chunk_encryptor() { Release(); }
  version_chunk_encryptor(const version_chunk_encryptor&) = delete;
  version_chunk_encryptor& operator=(const version_chunk_encryptor&) = delete;

  // Starts the cipher, the HMAC and deflate; a deflate that does not start is a broken
  // invariant of `function`.
  void Start(const char* function);
  bool started() const { return deflate_open_; }
  z_stream& stream() { return deflate_; }
  // deflate with `flush`; any result but OK, "no progress possible" and, when finishing, the
  // end of the stream is a broken invariant of `function`.
  int Deflate(int flush, const char* function);
  // At the end of a full output chunk of `chunk_size` bytes: when the input that went into it
  // did not shrink, the following Deflate calls switch the rest of the stream to stored blocks
  // (level 0), which every inflater reads, instead of deflating bytes that are already
  // compressed or encrypted. The pull stage calls it; the push sink keeps its level.
  void CheckShrinking(uint32_t chunk_size);
  // Called once after Start, before any input: the stream's first kProbeBytes are gathered
  // (whatever the source's chunks) and deflated at the fastest level. When that does not
  // shrink them by at least 1/64 the whole stream is written as fixed stored blocks
  // (stored_zlib_writer) and deflate is never run on it: a compressed or encrypted file costs
  // no full-level deflate of its first chunks. A shorter stream, or one whose sample shrinks,
  // is deflated as always. The choice and the bytes depend on the data alone, so a stream
  // rebuilt with another chunk size to resume an upload is the same. The pull stage calls it.
  void ProbeCompressibility() { probing_ = true; }
  // The bytes of the caller's last input not yet taken: the stream's own input while the
  // sample goes first is the sample, not the caller's chunk.
  uInt caller_input_left() const { return feeding_sample_ ? held_avail_ : deflate_.avail_in; }
  static constexpr uint32_t kProbeBytes = 16 * 1024;
  // Fills the bytes after `length` with random bytes up to a multiple of 16 and returns the
  // new length; the pad length goes into the metadata.
  uint32_t Pad(uint8_t* block, uint32_t length);
  // Encrypts whole blocks in place, continuing the chain, and feeds them to the HMAC.
  void Encrypt(uint8_t* block, uint32_t length);
  // Ends the stream: the HMAC, and the metadata block holding `inner` as inner metadata.
  void Finish(const uint8_t* inner, uint32_t inner_size, ClearBuffer& hmac, ClearBuffer& metadata);
  // Releases deflate and the contexts.
  void Release();

 private:
  vaulder_crypto_manager& manager_;
  symmetric_key_reference key_;
  ClearBuffer iv_;
  vaulder_crypto_manager::reference<vaulder_crypto_manager::aes_context_data> aes_;
  vaulder_crypto_manager::reference<vaulder_crypto_manager::hmac_context_data> hmac_;
  z_stream deflate_{};
  bool deflate_open_ = false;
  uLong chunk_start_in_ = 0;    // deflate's total_in at the start of the current output chunk
  bool storing_ = false;        // the level has been lowered to 0 (stored blocks)
  bool store_pending_ = false;  // the next Deflate switches to level 0
  uint8_t pad_length_ = 0;

  // Deflates, or writes stored blocks once the probe chose them, on the stream's input.
  int Run(int flush);
  // Takes input into the sample; true once the choice is made (the sample then goes first).
  bool Probe(int flush);
  bool SampleShrinks() const;

  bool probing_ = false;  // the first input is still being gathered
  ClearBuffer sample_;    // the gathered first input, fed first once the choice is made
  uint32_t sample_size_ = 0;
  bool feeding_sample_ = false;
  const Bytef* held_in_ = nullptr;  // the caller's input left while the sample goes first
  uInt held_avail_ = 0;
  std::unique_ptr<stored_zlib_writer> stored_;  // set when the probe chose stored blocks
};

}  // namespace vaulder

#endif  // ENGINE_STREAMS_VERSION_CHUNK_ENCRYPTOR_H
