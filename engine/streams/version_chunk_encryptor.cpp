/*
 * Turns a stream's clear bytes into compressed, padded, encrypted and authenticated output, with
 * one z_stream carried from Start to Release. The caller sets that stream's input and output and
 * runs Deflate; the output then goes through Pad and Encrypt, and Finish yields the HMAC and
 * metadata. Compression takes one of three routes: deflate at the default level, deflate lowered
 * to level 0 after a full chunk that did not shrink, or the stored writer picked by the probe.
 * While the probe's sample is fed, the stream's input points at the sample and the caller's input
 * waits in held_in_ and held_avail_.
 */
#include "engine/streams/version_chunk_encryptor.h"

#include <algorithm>
#include <cstring>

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
  // Set only after deflateInit2 succeeded, so Release ends no deflate that was not started.
  deflate_open_ = true;
  chunk_start_in_ = 0;
  storing_ = false;
  store_pending_ = false;
  probing_ = false;
  sample_size_ = 0;
  feeding_sample_ = false;
  held_in_ = nullptr;
  held_avail_ = 0;
  stored_.reset();
}

void version_chunk_encryptor::CheckShrinking(uint32_t chunk_size) {
  if (!deflate_open_ || storing_) return;
  // With a chunk_size of 65536, 200000 bytes consumed means the data shrank and the level stays;
  // 65536 or fewer means it did not. The subtraction is unsigned, so it holds even when total_in
  // wraps.
  const uLong consumed = deflate_.total_in - chunk_start_in_;
  chunk_start_in_ = deflate_.total_in;
  if (consumed <= chunk_size) store_pending_ = true;
}

// Errs towards compressing: a trial that cannot start or does not reach its end counts as
// shrinking, and the stream is deflated as usual.
bool version_chunk_encryptor::SampleShrinks() const {
  z_stream probe{};
  UseWipingAllocator(probe);
  // Raw deflate: only the sample's size matters, so no header or check is made.
  if (deflateInit2(&probe, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return true;
  ClearBuffer out;
  // deflateBound gives room for the worst case, so a single Z_FINISH call can complete the trial.
  out.SetSize(static_cast<uint32_t>(deflateBound(&probe, sample_size_)));
  probe.next_in = const_cast<Bytef*>(sample_.GetData());
  probe.avail_in = sample_size_;
  probe.next_out = out.GetData();
  probe.avail_out = out.GetSize();
  const int result = deflate(&probe, Z_FINISH);
  const uLong size = probe.total_out;
  deflateEnd(&probe);
  return result != Z_STREAM_END || size + sample_size_ / 64 < sample_size_;
}

bool version_chunk_encryptor::Probe(int flush) {
  if (sample_.GetSize() == 0) sample_.SetSize(kProbeBytes);
  const uint32_t take =
      std::min(kProbeBytes - sample_size_, static_cast<uint32_t>(deflate_.avail_in));
  if (take != 0) {
    std::memcpy(sample_.GetData() + sample_size_, deflate_.next_in, take);
    sample_size_ += take;
    deflate_.next_in += take;
    deflate_.avail_in -= take;
  }
  // The input taken so far has been copied, so the caller may reuse its buffer while Deflate
  // answers Z_OK without output.
  if (sample_size_ < kProbeBytes && flush != Z_FINISH) return false;
  probing_ = false;
  if (sample_size_ == kProbeBytes && !SampleShrinks()) {
    stored_ = std::make_unique<stored_zlib_writer>();
    storing_ = true;
  }
  // The sample goes in first; what is left of the caller's input follows it.
  held_in_ = deflate_.next_in;
  held_avail_ = deflate_.avail_in;
  deflate_.next_in = sample_.GetData();
  deflate_.avail_in = sample_size_;
  feeding_sample_ = true;
  return true;
}

int version_chunk_encryptor::Run(int flush) {
  for (;;) {
    // While the sample goes first the caller's input follows it: not yet the stream's end.
    const bool sample_first = feeding_sample_;
    const int step = sample_first && held_avail_ != 0 ? Z_NO_FLUSH : flush;
    const int result =
        stored_ != nullptr ? stored_->Write(deflate_, step) : deflate(&deflate_, step);
    // Sample bytes left over mean the output is full: the next call goes on with them, and the
    // caller's input stays held until they are used up.
    if (!sample_first || deflate_.avail_in != 0) return result;
    feeding_sample_ = false;
    deflate_.next_in = const_cast<Bytef*>(held_in_);
    deflate_.avail_in = held_avail_;
    held_in_ = nullptr;
    held_avail_ = 0;
    if (result == Z_STREAM_END || deflate_.avail_out == 0 ||
        (deflate_.avail_in == 0 && flush != Z_FINISH)) {
      return result;
    }
  }
}

int version_chunk_encryptor::Deflate(int flush, const char* function) {
  // deflateParams first compresses the input it holds with the old level (Z_BLOCK) into the
  // output room; when that did not fit it answers Z_BUF_ERROR, and the switch is tried again
  // at the next call. The output buffer is the next chunk's by then.
  if (probing_ && !Probe(flush)) return Z_OK;
  if (store_pending_ && deflateParams(&deflate_, 0, Z_DEFAULT_STRATEGY) == Z_OK) {
    storing_ = true;
    store_pending_ = false;
  }
  const int result = Run(flush);
  if (result != Z_OK && result != Z_BUF_ERROR && !(flush == Z_FINISH && result == Z_STREAM_END)) {
    VAULDER_FATAL_TEXT(function, "deflate failed");
  }
  return result;
}

uint32_t version_chunk_encryptor::Pad(uint8_t* block, uint32_t length) {
  // A length of 100 leaves 4 over, so 12 bytes are added to make 112. The outer remainder turns
  // the 16 that a length of 32 would give into 0. The block needs up to 15 spare bytes after
  // length.
  const uint32_t pad = (kAesBlockSize - length % kAesBlockSize) % kAesBlockSize;
  if (pad != 0) manager_.make_pseudorandom_bytes(pad, false, block + length);
  pad_length_ = static_cast<uint8_t>(pad);
  return length + pad;
}

void version_chunk_encryptor::Encrypt(uint8_t* block, uint32_t length) {
  manager_.encrypt_aes_chunk(aes_, block, length, block);
  // Must follow the encryption, which works in place: only now does the block hold the bytes the
  // HMAC covers.
  manager_.hmac_chunk(hmac_, block, length);
}

void version_chunk_encryptor::Finish(const uint8_t* inner, uint32_t inner_size, ClearBuffer& hmac,
                                     ClearBuffer& metadata) {
  manager_.finalize_hmac(hmac_, hmac);
  BuildAesStageMetadata(manager_, key_, hmac, pad_length_, inner, inner_size, metadata);
}

// May run more than once, since the destructor calls it too; clearing deflate_open_ keeps
// deflateEnd from running twice.
void version_chunk_encryptor::Release() {
  if (deflate_open_) deflateEnd(&deflate_);
  stored_.reset();
  sample_.Clear();
  held_in_ = nullptr;
  deflate_open_ = false;
  aes_.reset();
  hmac_.reset();
}

}  // namespace vaulder
