/*
 * Turns an encrypted version chunk stream back into plain data, pulling from source_ and handing
 * out chunks of the nominal size, the last one possibly shorter. The constructor takes the
 * expected HMAC, the pad length and the inner metadata from the metadata block. ProcessNextChunk
 * then authenticates and decrypts a source chunk into input_ through TakeSourceChunk, and Inflate
 * fills output_ from it, often over several calls. The HMAC can only be compared at the last
 * source chunk, so a failure may follow chunks already handed out.
 */
#include "engine/streams/aes_reconstructor_input_stream.h"

#include "engine/base/fatal_error.h"
#include "engine/streams/wiping_zlib.h"

namespace {
constexpr char kProcess[] = "AesReconstructorInputStream::ProcessNextChunk";
}  // namespace

// Without metadata of its own the stream gives the base its source, if that is a
// ReconstructorInputStream. The base is built before source_ takes the pointer over, so
// source.get() is still valid there.
AesReconstructorInputStream::AesReconstructorInputStream(
    uint32_t nominal_chunk_size, const vaulder::stream_identity& identity,
    std::unique_ptr<OutputStreamArray> outputs, const ClearBuffer* metadata,
    std::unique_ptr<InputStream> source, vaulder_crypto_manager& manager,
    const vaulder::symmetric_key_reference& key, const ClearBuffer& iv)
    : ReconstructorInputStream(
          nominal_chunk_size, identity, std::move(outputs), metadata,
          metadata == nullptr ? dynamic_cast<ReconstructorInputStream*>(source.get()) : nullptr),
      source_(std::move(source)),
      manager_(manager),
      key_(key),
      iv_(iv) {
  static constexpr char kFunction[] = "AesReconstructorInputStream::ARISInitialize";
  if (source_ == nullptr) VAULDER_FATAL(kFunction);
  source_->SetNominalChunkSize(nominal_chunk_size);
  ClearBuffer inner;
  const char* reason = nullptr;
  // Bad metadata is reported through Fail and not by a fatal stop; the inner metadata is then not
  // distributed.
  if (!vaulder::ParseAesStageMetadata(manager_, key_, metadata_, expected_hmac_, pad_length_, inner,
                                      reason)) {
    Fail(kFunction, reason);
    return;
  }
  DistributeMetadata(inner);
}

AesReconstructorInputStream::~AesReconstructorInputStream() { Release(); }

void AesReconstructorInputStream::Initialize() {
  const uint32_t source_chunk = source_->GetNominalChunkSize();
  // Only the source's size must be a multiple of the cipher block, since source chunks are
  // decrypted one by one. Inflate can fill an output of any size above 0.
  if (nominal_chunk_size_ == 0 || source_chunk == 0 || source_chunk % vaulder::kAesBlockSize != 0) {
    VAULDER_FATAL(kProcess);
  }
  manager_.initialize_aes_decrypt(key_, iv_, aes_);
  manager_.initialize_hmac(key_, hmac_context_);
  // Must precede inflateInit2, which already allocates through the allocator set in the stream.
  vaulder::UseWipingAllocator(inflate_);
  if (inflateInit2(&inflate_, 15) != Z_OK) VAULDER_FATAL_TEXT(kProcess, "inflateInit failed");
  inflate_open_ = true;
  output_.SetSize(nominal_chunk_size_);
  input_.SetSize(source_chunk);
  inflate_.next_out = output_.GetData();
  inflate_.avail_out = nominal_chunk_size_;
  started_ = true;
}

bool AesReconstructorInputStream::TakeSourceChunk() {
  const uint32_t size = source_->GetChunkSize();
  // hmac_checked_ means the source has delivered its last chunk, so further data would lie outside
  // the HMAC.
  if (hmac_checked_) return Fail(kProcess, "data after the last chunk");
  // input_ has the source's nominal size, so a larger chunk would not fit the decryption below.
  if (size % vaulder::kAesBlockSize != 0 || size > input_.GetSize()) {
    return Fail(kProcess, "illegal source chunk size");
  }
  const uint8_t* encrypted = source_->GetChunk();
  // The HMAC runs over the encrypted bytes; decryption writes to input_ and leaves the source's
  // chunk as it was.
  manager_.hmac_chunk(hmac_context_, encrypted, size);
  manager_.decrypt_aes_chunk(aes_, encrypted, size, input_.GetData());
  input_length_ = size;
  if (source_->IsLastChunk()) {
    ClearBuffer hmac;
    manager_.finalize_hmac(hmac_context_, hmac);
    if (hmac != expected_hmac_) return Fail(kProcess, "invalid HMAC");
    hmac_checked_ = true;
    // The pad must lie within the last chunk. Of 48 decrypted bytes with a pad length of 5,
    // inflate gets 43.
    if (pad_length_ > input_length_) return Fail(kProcess, "illegal pad size");
    input_length_ -= pad_length_;
  }
  inflate_.next_in = input_.GetData();
  inflate_.avail_in = input_length_;
  return true;
}

bool AesReconstructorInputStream::Inflate() {
  if (stream_ended_) return true;
  const int result = inflate(&inflate_, Z_SYNC_FLUSH);
  if (result == Z_STREAM_END) {
    // The zlib stream must end exactly where the verified data ends, before the pad bytes.
    if (!hmac_checked_) return Fail(kProcess, "inflate failed");
    if (inflate_.avail_in != 0) return Fail(kProcess, "data after the compressed stream");
    stream_ended_ = true;
  } else if (result != Z_OK && result != Z_BUF_ERROR) {
    return Fail(kProcess, "inflate failed");
  }
  // avail_out is reset only after a chunk was handed out, so this counts the bytes gathered over
  // all calls since then.
  output_fill_ = nominal_chunk_size_ - inflate_.avail_out;
  return true;
}

bool AesReconstructorInputStream::ProcessNextChunk() {
  chunk_valid_ = true;
  if (end_) VAULDER_FATAL_TEXT(kProcess, "illegal state");
  if (failed_) return false;
  if (!started_) Initialize();
  // The previous chunk had to stay in output_ for the consumer; only now may it be overwritten.
  if (handed_out_) {
    handed_out_ = false;
    output_fill_ = 0;
    inflate_.next_out = output_.GetData();
    inflate_.avail_out = nominal_chunk_size_;
  }
  // Reached one call after the zlib stream ended, so the last data goes out first and the end is
  // told by a call without data.
  if (stream_ended_) {
    end_ = true;
    return Distribute();
  }
  // Input that did not fit the last output chunk is inflated before more is pulled. Once the
  // source has ended, the calls only drain what inflate still holds.
  if (inflate_.avail_in == 0 && !source_ended_) {
    source_progress_before_ = source_->GetProgress();
    switch (vaulder::PullChunk(*source_, false)) {
      case vaulder::kPullFailed:
        return Fail(kProcess, "");
      case vaulder::kPullPending:
        return Distribute();
      case vaulder::kPullEnd:
        source_ended_ = true;
        break;
      default:
        if (!TakeSourceChunk()) return false;
        break;
    }
  }
  if (!Inflate()) return false;
  if (source_ended_ && !stream_ended_) {
    if (!hmac_checked_) return Fail(kProcess, "stream ends before its HMAC was checked");
    // With no input left, room in output_ means inflate has nothing more to give although its end
    // marker never came. A full output_ is no error yet: the next call may bring the rest.
    if (inflate_.avail_out != 0) return Fail(kProcess, "compressed stream ends early");
  }
  handed_out_ = IsChunkReady();
  return Distribute();
}

// With a nominal size of 4096, 1000 bytes are not ready while the stream goes on, but are once it
// has ended.
bool AesReconstructorInputStream::IsChunkReady() {
  return chunk_valid_ && output_fill_ != 0 &&
         (output_fill_ == nominal_chunk_size_ || stream_ended_);
}

const uint8_t* AesReconstructorInputStream::GetChunk() {
  if (output_.GetData() == nullptr) {
    VAULDER_FATAL_TEXT("AesReconstructorInputStream::GetChunk",
                       "output buffer not yet initialized");
  }
  return output_.GetData();
}

uint32_t AesReconstructorInputStream::GetChunkSize() { return IsChunkReady() ? output_fill_ : 0; }

// May run repeatedly, as after Abort and again in the destructor: inflate_open_ keeps inflateEnd
// to one call per successful init.
void AesReconstructorInputStream::Release() {
  if (inflate_open_) inflateEnd(&inflate_);
  inflate_open_ = false;
  aes_.reset();
  hmac_context_.reset();
  output_.Clear();
  input_.Clear();
}

void AesReconstructorInputStream::Abort() {
  AbortOutputStreams();
  source_->Abort();
  Release();
}

uint32_t AesReconstructorInputStream::GetBufferMemory() {
  // Counts output_ and input_ at the sizes Initialize gives them, then the source's own buffers.
  return nominal_chunk_size_ + source_->GetNominalChunkSize() + source_->GetBufferMemory();
}

double AesReconstructorInputStream::GetProgress() {
  if (end_ || stream_ended_) return 1.0;
  if (!started_) return 0.0;
  // An input length of 0 counts as fully consumed, which also avoids dividing by zero. With 40 of
  // 160 bytes left and the source gone from 0.20 to 0.30, consumed is 0.75 and the progress 0.275.
  const double consumed =
      input_length_ == 0 ? 1.0
                         : static_cast<double>(input_length_ - inflate_.avail_in) / input_length_;
  const double source = source_->GetProgress();
  return vaulder::ReportedProgress(
      source_progress_before_ + (source - source_progress_before_) * consumed, false);
}

// Parses the metadata block again into local HMAC and pad variables, so the values used for
// decoding stay untouched. `out` ends up empty if the stream has failed, has no metadata or the
// parse fails, even when the parser had already written to it.
void AesReconstructorInputStream::GetSlaveMetadata(ClearBuffer& out) {
  out.Clear();
  if (failed_ || metadata_.GetSize() == 0) return;
  ClearBuffer hmac;
  uint8_t pad = 0;
  const char* reason = nullptr;
  if (!vaulder::ParseAesStageMetadata(manager_, key_, metadata_, hmac, pad, out, reason))
    out.Clear();
}
