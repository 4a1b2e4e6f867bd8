#include "engine/streams/version_chunk_encryptor.h"

#include "engine/base/fatal_error.h"
#include "engine/streams/wiping_zlib.h"

namespace vaulder {

void version_chunk_encryptor::Start(const char* function) {
  pad_length_ = 0;
  manager_.initialize_aes_encrypt(key_, iv_, aes_);
  manager_.initialize_hmac(key_, hmac_);
  deflate_ = z_stream{};
  UseWipingAllocator(deflate_);
  if (deflateInit2(&deflate_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    VAULDER_FATAL_TEXT(function, "deflateInit failed");
  }
  deflate_open_ = true;
  chunk_start_in_ = 0;
  storing_ = false;
  store_pending_ = false;
}

void version_chunk_encryptor::CheckShrinking(uint32_t chunk_size) {
  if (!deflate_open_ || storing_) return;
  const uLong consumed = deflate_.total_in - chunk_start_in_;
  chunk_start_in_ = deflate_.total_in;
  if (consumed <= chunk_size) store_pending_ = true;
}

int version_chunk_encryptor::Deflate(int flush, const char* function) {
  // deflateParams first compresses the input it holds with the old level (Z_BLOCK) into the
  // output room; when that did not fit it answers Z_BUF_ERROR, and the switch is tried again
  // at the next call. The output buffer is the next chunk's by then.
  if (store_pending_ && deflateParams(&deflate_, 0, Z_DEFAULT_STRATEGY) == Z_OK) {
    storing_ = true;
    store_pending_ = false;
  }
  const int result = deflate(&deflate_, flush);
  if (result != Z_OK && result != Z_BUF_ERROR && !(flush == Z_FINISH && result == Z_STREAM_END)) {
    VAULDER_FATAL_TEXT(function, "deflate failed");
  }
  return result;
}

uint32_t version_chunk_encryptor::Pad(uint8_t* block, uint32_t length) {
  const uint32_t pad = (kAesBlockSize - length % kAesBlockSize) % kAesBlockSize;
  if (pad != 0) manager_.make_pseudorandom_bytes(pad, false, block + length);
  pad_length_ = static_cast<uint8_t>(pad);
  return length + pad;
}

void version_chunk_encryptor::Encrypt(uint8_t* block, uint32_t length) {
  manager_.encrypt_aes_chunk(aes_, block, length, block);
  manager_.hmac_chunk(hmac_, block, length);
}

void version_chunk_encryptor::Finish(const uint8_t* inner, uint32_t inner_size, ClearBuffer& hmac,
                                     ClearBuffer& metadata) {
  manager_.finalize_hmac(hmac_, hmac);
  BuildAesStageMetadata(manager_, key_, hmac, pad_length_, inner, inner_size, metadata);
}

void version_chunk_encryptor::Release() {
  if (deflate_open_) deflateEnd(&deflate_);
  deflate_open_ = false;
  aes_.reset();
  hmac_.reset();
}

}  // namespace vaulder
