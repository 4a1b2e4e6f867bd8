/*
 * Compresses, pads and encrypts what it pulls from source_, one output chunk at a time. A
 * ProcessNextChunk call lets deflate write into output_ and makes a chunk only once that buffer is
 * full or the zlib stream has ended; until then avail_out carries the fill level from call to
 * call. The state moves from started_ to finished_ (last chunk made, HMAC and metadata set) and,
 * one further call later, to end_.
 */
#include "engine/streams/aes_constructor_input_stream.h"

#include "engine/base/fatal_error.h"

AesConstructorInputStream::AesConstructorInputStream(uint32_t nominal_chunk_size,
                                                     const vaulder::stream_identity& identity,
                                                     std::unique_ptr<OutputStreamArray> outputs,
                                                     std::unique_ptr<ConstructorInputStream> source,
                                                     vaulder_crypto_manager& manager,
                                                     const vaulder::symmetric_key_reference& key,
                                                     const ClearBuffer& iv)
    : ConstructorInputStream(nominal_chunk_size, identity, std::move(outputs)),
      source_(std::move(source)),
      encryptor_(manager, key, iv) {
  if (source_ == nullptr || nominal_chunk_size == 0 ||
      nominal_chunk_size % vaulder::kAesBlockSize != 0) {
    VAULDER_FATAL("AesConstructorInputStream::ACISInitialize");
  }
  source_->SetNominalChunkSize(nominal_chunk_size);
}

AesConstructorInputStream::~AesConstructorInputStream() = default;

void AesConstructorInputStream::Initialize() {
  static constexpr char kFunction[] = "AesConstructorInputStream::ProcessNextChunk";
  // Checked again because the nominal size can be set after construction, as this class does to
  // its source. A full output_ is encrypted without padding, so its size must be a whole number of
  // cipher blocks.
  if (nominal_chunk_size_ == 0 || nominal_chunk_size_ % vaulder::kAesBlockSize != 0) {
    VAULDER_FATAL(kFunction);
  }
  encryptor_.Start(kFunction);
  encryptor_.ProbeCompressibility();
  output_.SetSize(nominal_chunk_size_);
  encryptor_.stream().next_out = output_.GetData();
  encryptor_.stream().avail_out = nominal_chunk_size_;
  started_ = true;
}

void AesConstructorInputStream::Deflate() {
  // Z_FINISH has to be repeated until deflate answers Z_STREAM_END, which may take several output
  // chunks after the source has ended.
  last_deflate_result_ = encryptor_.Deflate(source_ended_ ? Z_FINISH : Z_NO_FLUSH,
                                            "AesConstructorInputStream::ProcessNextChunk");
}

bool AesConstructorInputStream::ProcessNextChunk() {
  chunk_valid_ = true;
  if (end_) VAULDER_FATAL_TEXT("AesConstructorInputStream::ProcessNextChunk", "invalid state");
  if (!started_) Initialize();
  chunk_size_ = 0;
  // The call after the last chunk yields no data: chunk_size_ stays 0 and end_ is set, which makes
  // a further call fatal.
  if (finished_) {
    end_ = true;
    return DistributeChunk();
  }

  z_stream& deflate = encryptor_.stream();
  // Input left over from the previous call goes first. If some still remains, output_ is full
  // again, so the pull below is skipped and next_in is not overwritten.
  if (deflate.avail_in != 0) Deflate();
  if (deflate.avail_in == 0) source_progress_before_ = source_->GetProgress();
  if (deflate.avail_out != 0 && last_deflate_result_ != Z_STREAM_END) {
    switch (vaulder::PullChunk(*source_, false)) {
      case vaulder::kPullFailed:
        return false;
      case vaulder::kPullPending:
        return DistributeChunk();
      case vaulder::kPullEnd:
        source_ended_ = true;
        break;
      default:
        deflate.next_in = const_cast<Bytef*>(source_->GetChunk());
        deflate.avail_in = source_->GetChunkSize();
        break;
    }
    Deflate();
  }
  finished_ = last_deflate_result_ == Z_STREAM_END;
  // chunk_size_ is still 0, so IsChunkReady answers false; the next call goes on writing behind
  // the bytes already in output_.
  if (deflate.avail_out != 0 && !finished_) return DistributeChunk();

  chunk_size_ = nominal_chunk_size_ - deflate.avail_out;
  if (!finished_) {
    // Only the write position is rewound. The bytes stay in output_ for the encryption below and
    // for the consumer, until deflate overwrites them in the next call.
    deflate.next_out = output_.GetData();
    deflate.avail_out = nominal_chunk_size_;
    encryptor_.CheckShrinking(nominal_chunk_size_);
  } else {
    // With a nominal size of 64 and 50 bytes of room left, 14 bytes of data are padded to 16. The
    // pad fits because output_ is itself a multiple of 16.
    chunk_size_ = encryptor_.Pad(output_.GetData(), chunk_size_);
  }
  encryptor_.Encrypt(output_.GetData(), chunk_size_);
  if (finished_) {
    // The HMAC covers the encrypted bytes, so Finish comes after the last Encrypt and before
    // Release.
    encryptor_.Finish(source_->GetMetadata(), source_->GetMetadataSize(), hmac_, metadata_block_);
    encryptor_.Release();
  }
  return DistributeChunk();
}

const uint8_t* AesConstructorInputStream::GetChunk() {
  if (output_.GetData() == nullptr) {
    VAULDER_FATAL_TEXT("AesConstructorInputStream::GetChunk", "output buffer not yet initialized");
  }
  return output_.GetData();
}

void AesConstructorInputStream::Abort() {
  AbortOutputStreams();
  source_->Abort();
  encryptor_.Release();
  output_.Clear();
}

double AesConstructorInputStream::GetProgress() {
  if (end_) return 1.0;
  const double source = source_->GetProgress();
  if (!started_) return source;
  const uint32_t size = source_->IsChunkReady() ? source_->GetChunkSize() : 0;
  // Interpolates over the source's current chunk: with 0.40 before the pull, 0.50 now and 250 of
  // 1000 bytes left, consumed is 0.75 and the progress 0.475.
  const double consumed = size == 0 ? 1.0
                                    : static_cast<double>(size - encryptor_.caller_input_left()) /
                                          static_cast<double>(size);
  const double progress = source_progress_before_ + (source - source_progress_before_) * consumed;
  return finished_ || progress < 1.0 ? progress : vaulder::kUnfinishedProgress;
}

// metadata_block_ and hmac_ belong to this stream, not to the encryptor, so they stay readable
// after the encryptor's release.
const uint8_t* AesConstructorInputStream::GetMetadata() {
  if (!finished_) VAULDER_FATAL("AesConstructorInputStream::GetMetadata");
  return metadata_block_.GetData();
}

uint32_t AesConstructorInputStream::GetMetadataSize() {
  if (!finished_) VAULDER_FATAL("AesConstructorInputStream::GetMetadataSize");
  return metadata_block_.GetSize();
}

const uint8_t* AesConstructorInputStream::GetHmac() {
  if (!finished_) VAULDER_FATAL("AesConstructorInputStream::GetHmac");
  return hmac_.GetData();
}

uint32_t AesConstructorInputStream::GetHmacSize() {
  if (!finished_) VAULDER_FATAL("AesConstructorInputStream::GetHmacSize");
  return hmac_.GetSize();
}
