/*
 * Turns a source stream into a run of delta windows encoded against a base stream.
 * ProcessNextChunk first releases the piece handed out by the call before, then either hands out
 * more of the encoded bytes still pending or reads base and source data into one window buffer,
 * encodes it and appends the result to output_. Encoded windows and output chunks need not line
 * up, so pending_start_ and pending_end_ track what is left over. Once the source is drained and
 * nothing is pending, Finish runs the base to its end. Metadata can be asked for only after the
 * source has ended.
 */
#include "engine/streams/delta_constructor_input_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/base/fatal_error.h"
#include "engine/streams/delta_stage_metadata.h"

namespace {
constexpr char kProcess[] = "DeltaConstructorInputStream::ProcessNextChunk";
}  // namespace

DeltaConstructorInputStream::DeltaConstructorInputStream(
    uint32_t nominal_chunk_size, const vaulder::stream_identity& identity,
    std::unique_ptr<OutputStreamArray> outputs, uint32_t window_size,
    std::unique_ptr<InputStream> base, std::unique_ptr<ConstructorInputStream> source,
    DeltaComputor& computor, uint8_t history, uint8_t minimum_match)
    : ConstructorInputStream(nominal_chunk_size, identity, std::move(outputs)),
      base_(std::move(base)),
      source_(std::move(source)),
      computor_(computor),
      window_size_(window_size),
      history_(history),
      minimum_match_(minimum_match) {
  // The pointers were moved into the members before this check, so it tests the members, and it
  // must precede the calls on them below. The decoder refuses windows under the same minimum match
  // floor.
  if (base_ == nullptr || source_ == nullptr || nominal_chunk_size == 0 ||
      !vaulder::AreDeltaWindowParametersValid(window_size, history) ||
      minimum_match < vaulder::kDeltaMinimumMatchFloor) {
    VAULDER_FATAL("DeltaConstructorInputStream::DCISInitialize");
  }
  base_->SetNominalChunkSize(window_size / 2);
  source_->SetNominalChunkSize(window_size);
}

bool DeltaConstructorInputStream::IsChunkReady() {
  // A short remainder waits for more data until the source ends: with a nominal size of 1000, 400
  // pending bytes are not ready before then.
  return chunk_valid_ &&
         (Pending() >= nominal_chunk_size_ || (Pending() != 0 && source_->IsEndOfData()));
}

const uint8_t* DeltaConstructorInputStream::GetChunk() {
  if (output_.GetData() == nullptr) {
    VAULDER_FATAL_TEXT("DeltaConstructorInputStream::GetChunk",
                       "output buffer not yet initialized");
  }
  // The pointer holds until the next ProcessNextChunk, which may move or resize the buffer.
  return output_.GetData() + pending_start_;
}

uint32_t DeltaConstructorInputStream::GetChunkSize() {
  return std::min(Pending(), nominal_chunk_size_);
}

bool DeltaConstructorInputStream::IsLastChunk() {
  return source_->IsEndOfData() && Pending() <= nominal_chunk_size_;
}

bool DeltaConstructorInputStream::Finish() {
  // The base may be longer than the windows needed, so the rest is run through here. If that
  // fails, end_ stays unset.
  while (!base_->IsEndOfData()) {
    if (!base_->ProcessNextChunk()) return false;
  }
  end_ = true;
  return DistributeChunk();
}

bool DeltaConstructorInputStream::ProcessNextChunk() {
  chunk_valid_ = true;
  if (end_) VAULDER_FATAL_TEXT(kProcess, "illegal state");
  // The last piece is released here and not when it was handed out, so GetChunk and GetChunkSize
  // keep describing it between calls.
  pending_start_ += handed_size_;
  handed_size_ = 0;
  // One window can feed several calls: 2500 encoded bytes at a nominal 1000 go out as 1000 and
  // 1000, and the other 500 wait for the next window or the end of the source.
  if (IsChunkReady()) {
    handed_size_ = GetChunkSize();
    return DistributeChunk();
  }
  if (Pending() == 0 && source_->IsEndOfData()) return Finish();

  // Left until a window is needed, so a source that is already at its end allocates nothing.
  if (!window_.allocated()) {
    window_.Allocate(window_size_, history_, window_size_);
    output_.SetSize(window_size_);
  }
  uint64_t delivered = 0;
  bool first_pass = false;
  // The base is read first because the target bytes go directly behind it, at window_.size(), and
  // CreateDelta expects the two in one contiguous buffer.
  if (!window_.Read(*base_, delivered, first_pass)) return false;
  progress_before_ = source_->GetProgress();
  uint64_t target_size = 0;
  if (vaulder::GetUnbufferedStreamData(*source_, window_.data() + window_.size(), window_size_,
                                       target_size) < 0) {
    return false;
  }
  // No new source bytes: hand out a remainder too short to have been ready before, or finish if
  // there is none.
  if (target_size == 0) {
    if (Pending() == 0) return Finish();
    handed_size_ = GetChunkSize();
    return DistributeChunk();
  }
  source_read_ += target_size;
  Encode(static_cast<uint32_t>(target_size), first_pass, delivered);
  // Must follow Encode, which still reads the window at its current position.
  window_.Slide();
  ++window_count_;
  // If the encoding is still short of a chunk, handed_size_ stays 0 and the bytes remain pending.
  if (IsChunkReady()) handed_size_ = GetChunkSize();
  return DistributeChunk();
}

void DeltaConstructorInputStream::Encode(uint32_t target_size, bool first_pass,
                                         uint64_t base_delivered) {
  std::optional<uint32_t> shortcut;
  if (base_delivered != 0) {
    // Half the history span: a history of 4 and a window of 65536 give 131072. The product is
    // formed in 64 bits before it is halved. Without new base bytes no shortcut is passed.
    shortcut = first_pass ? 0u : static_cast<uint32_t>(uint64_t{history_} * window_size_ / 2);
  }
  computor_.CreateDelta(window_.data(), window_.size(), shortcut, target_size, minimum_match_);
  const uint32_t encoded = computor_.GetEncodedDeltaSize();
  // Moves the pending bytes to the front to reuse released space before growing: offsets 3000 to
  // 3500 become 0 to 500. The ranges may overlap, hence memmove.
  if (pending_start_ != 0) {
    std::memmove(output_.GetData(), output_.GetData() + pending_start_, Pending());
    pending_end_ -= pending_start_;
    pending_start_ = 0;
  }
  if (output_.GetSize() - pending_end_ < encoded) {
    const uint64_t wanted = uint64_t{pending_end_} + encoded;
    if (wanted > UINT32_MAX) VAULDER_FATAL(kProcess);
    // Relies on SetSize keeping the pending bytes already in the buffer.
    output_.SetSize(static_cast<uint32_t>(wanted));
  }
  computor_.GetEncodedDelta(output_.GetData() + pending_end_);
  pending_end_ += encoded;
  last_encoded_size_ = encoded;
}

void DeltaConstructorInputStream::Abort() {
  AbortOutputStreams();
  base_->Abort();
  source_->Abort();
  output_.Clear();
  // These offsets index output_, so they are zeroed along with it.
  pending_start_ = pending_end_ = handed_size_ = 0;
}

double DeltaConstructorInputStream::GetProgress() {
  if (end_) return 1.0;
  const double source = source_->GetProgress();
  // Without a pending encoding there is no share to work out, and a last size of 0 would be a
  // divisor below.
  if (Pending() == 0 || window_count_ == 0 || last_encoded_size_ == 0) {
    return vaulder::ReportedProgress(source, false);
  }
  // Between the source's progress before the current window and after it, by the share of
  // the window's encoding already handed out.
  const double handed =
      1.0 - std::min(1.0, static_cast<double>(Pending()) / static_cast<double>(last_encoded_size_));
  // Going from 0.2 to 0.4 with 250 of 1000 encoded bytes pending gives 0.35. Leftovers of earlier
  // windows can make Pending() exceed the last size, which the clamp counts as nothing handed out.
  return vaulder::ReportedProgress(progress_before_ + (source - progress_before_) * handed, false);
}

uint32_t DeltaConstructorInputStream::GetBufferMemory() {
  // Worked out from the parameters, not from current allocations: a history of 4 counts as 7
  // windows, even if output_ has grown.
  return base_->GetBufferMemory() + source_->GetBufferMemory() +
         (uint32_t{history_} + 3) * window_size_;
}

uint32_t DeltaConstructorInputStream::GetProgressWeight() {
  return base_->GetProgressWeight() + source_->GetProgressWeight() + 200;
}

void DeltaConstructorInputStream::BuildMetadata() {
  // The total size and window count are final only once the source has ended. The block is built
  // once, so either getter may come first and repeated calls return the same block.
  if (!source_->IsEndOfData()) VAULDER_FATAL("DeltaConstructorInputStream::GetMetadata");
  if (metadata_built_) return;
  vaulder::delta_stage_parameters parameters;
  parameters.history = history_;
  parameters.total_size = source_read_;
  parameters.window_size = window_size_;
  parameters.window_count = window_count_;
  vaulder::BuildDeltaStageMetadata(parameters, source_->GetMetadata(), source_->GetMetadataSize(),
                                   metadata_block_);
  metadata_built_ = true;
}

const uint8_t* DeltaConstructorInputStream::GetMetadata() {
  BuildMetadata();
  return metadata_block_.GetData();
}

uint32_t DeltaConstructorInputStream::GetMetadataSize() {
  BuildMetadata();
  return metadata_block_.GetSize();
}
