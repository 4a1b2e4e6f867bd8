/*
 * Compresses pushed data into work_, encrypts the whole cipher blocks there in place and passes
 * them to forward_. AppendData and SetEndOfData both run Pump, which alternates deflate with
 * Forward, so work_ is emptied down to less than one block each round. The final round pads that
 * rest, finishes the HMAC and hands over the metadata block. An empty work_ marks a stream not yet
 * started, and last_received_ bars data after the last chunk.
 */
#include "engine/streams/aes_constructor_output_stream.h"

#include <cstring>

#include "engine/base/fatal_error.h"

namespace {
// Room for zlib's overhead beyond the first appended chunk.
constexpr uint32_t kWorkSlack = 1024;
// Rounds a length down to whole blocks: 37 becomes 32.
constexpr uint32_t kWholeBlocks = ~(vaulder::kAesBlockSize - 1);
}  // namespace

AesConstructorOutputStream::AesConstructorOutputStream(std::unique_ptr<OutputStream> forward,
                                                       vaulder_crypto_manager& manager,
                                                       const vaulder::symmetric_key_reference& key,
                                                       const ClearBuffer& iv)
    : forward_(std::move(forward)), encryptor_(manager, key, iv) {
  if (forward_ == nullptr) VAULDER_FATAL("AesConstructorOutputStream::AesConstructorOutputStream");
}

AesConstructorOutputStream::~AesConstructorOutputStream() { Release(); }

void AesConstructorOutputStream::Start(uint32_t buffer_size) {
  encryptor_.Start("AesConstructorOutputStream::AppendData");
  work_.SetSize(buffer_size);
  work_fill_ = 0;
}

bool AesConstructorOutputStream::AppendData(const uint8_t* bytes, uint32_t length, bool last) {
  static constexpr char kFunction[] = "AesConstructorOutputStream::AppendData";
  if (last_received_) VAULDER_FATAL_TEXT(kFunction, "invalid state");
  last_received_ = last;
  if (work_.GetData() == nullptr) {
    // The first chunk fixes the size of work_: 4096 bytes give 5120. Later chunks may be larger,
    // since Pump empties work_ as often as needed.
    if (length % vaulder::kAesBlockSize != 0 && !last) VAULDER_FATAL(kFunction);
    if (length > UINT32_MAX - kWorkSlack) VAULDER_FATAL(kFunction);
    Start(length + kWorkSlack);
  }
  // zlib reads the caller's bytes in place. Pump answers true only after all of them are consumed,
  // so no pointer into them is needed after a successful call.
  encryptor_.stream().next_in = const_cast<Bytef*>(bytes);
  encryptor_.stream().avail_in = length;
  return Pump(last);
}

bool AesConstructorOutputStream::Pump(bool last) {
  const uint32_t capacity = work_.GetSize();
  z_stream& deflate = encryptor_.stream();
  for (;;) {
    // Output goes behind the fewer than 16 bytes the previous round left over. As work_ holds at
    // least 1024 bytes, deflate has at least 1009 to write into.
    deflate.next_out = work_.GetData() + work_fill_;
    deflate.avail_out = capacity - work_fill_;
    const int result = encryptor_.Deflate(last ? Z_FINISH : Z_SYNC_FLUSH,
                                          "AesConstructorOutputStream::AppendData");
    work_fill_ = capacity - deflate.avail_out;
    // With a capacity of 5120 and 5110 bytes filled, only 10 are free: 5104 go out first, and the
    // remaining 6 are padded to 16 at the front.
    if (last && result == Z_STREAM_END) {
      // The pad needs room after the data: forward the whole blocks first when it has none.
      if (capacity - work_fill_ < vaulder::kAesBlockSize &&
          !Forward(work_fill_ & kWholeBlocks, false)) {
        return false;
      }
      work_fill_ = encryptor_.Pad(work_.GetData(), work_fill_);
      return Forward(work_fill_, true);
    }
    if (!Forward(work_fill_ & kWholeBlocks, false)) return false;
    // Without `last`, the flush is complete once deflate stops with room to spare.
    if (!last && deflate.avail_in == 0 && deflate.avail_out != 0) return true;
  }
}

// Encrypts and sends the first `length` bytes of work_, then moves the rest to the front. A zero
// length still goes through for the final block, because the metadata and the last flag must reach
// forward_.
bool AesConstructorOutputStream::Forward(uint32_t length, bool final_block) {
  if (length == 0 && !final_block) return true;
  uint8_t* block = work_.GetData();
  encryptor_.Encrypt(block, length);
  if (final_block) {
    ClearBuffer hmac;
    ClearBuffer metadata;
    // The inner metadata is read here, so SetMetadata has to be called before the last AppendData,
    // or before SetEndOfData if nothing was appended. The finished block is set on forward_ ahead
    // of the data flagged as last.
    encryptor_.Finish(metadata_.GetData(), metadata_.GetSize(), hmac, metadata);
    forward_->SetMetadata(metadata.GetData(), metadata.GetSize());
  }
  if (!forward_->AppendData(block, length, final_block)) {
    error_text_ = forward_->GetErrorText();
    return false;
  }
  const uint32_t rest = work_fill_ - length;
  if (rest >= vaulder::kAesBlockSize) {
    VAULDER_FATAL_TEXT("AesConstructorOutputStream::AppendData", "invalid state");
  }
  std::memmove(block, block + length, rest);
  work_fill_ = rest;
  return true;
}

bool AesConstructorOutputStream::SetEndOfData() {
  static constexpr char kFunction[] = "AesConstructorOutputStream::SetEndOfData";
  // Data without a last chunk cannot be completed here and is fatal; after a last chunk, Pump has
  // already sent everything and only the end is passed on.
  if (!last_received_) {
    if (work_.GetData() != nullptr) VAULDER_FATAL_TEXT(kFunction, "invalid state");
    // Nothing came: the stream is still one zlib stream of no bytes, padded and encrypted.
    Start(kWorkSlack);
    last_received_ = true;
    encryptor_.stream().next_in = Z_NULL;
    encryptor_.stream().avail_in = 0;
    if (!Pump(true)) return false;
  }
  if (!forward_->SetEndOfData()) {
    error_text_ = forward_->GetErrorText();
    return false;
  }
  Release();
  return true;
}

void AesConstructorOutputStream::Release() {
  encryptor_.Release();
  work_.Clear();
}

// Deflate is not drained and no pad or metadata is made; whatever rest work_ holds is dropped.
void AesConstructorOutputStream::Abort() {
  forward_->Abort();
  Release();
}
