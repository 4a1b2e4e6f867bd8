/*
 * Each ProcessNextChunk call hands out a chunk of decoded bytes or works towards one. Bytes
 * pending in output_ are served first; when they do not make a chunk, DecodeWindow reads the base
 * into window_, takes one encoding from GetNextDelta and appends its target to output_. The delta
 * stream's chunks are collected in deltas_, as their borders need not match the windows. A chunk
 * or encoding that was handed out is dropped on the following call, so its bytes stay in place
 * until then. When the whole version is processed, Finish checks the window count and reads both
 * streams to their ends.
 */
#include "engine/streams/delta_reconstructor_input_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/base/fatal_error.h"
#include "engine/streams/delta/delta_format.h"

namespace {

constexpr char kProcess[] = "DeltaReconstructorInputStream::ProcessNextChunk";
constexpr char kNextDelta[] = "DeltaReconstructorInputStream::GetNextDelta";

// The longest encoding accepted for a window of `window_size` target bytes. Our encoder never
// needs more than 1.5 bytes per target byte plus its header; the bound is checked before the
// collecting buffer grows.
uint64_t LargestEncodedWindow(uint32_t window_size) { return 2 * uint64_t{window_size} + 1024; }

uint32_t OneAndAHalf(uint32_t size) { return size + size / 2; }

}  // namespace

DeltaReconstructorInputStream::DeltaReconstructorInputStream(
    uint32_t nominal_chunk_size, const vaulder::stream_identity& identity,
    std::unique_ptr<OutputStreamArray> outputs, std::unique_ptr<InputStream> base,
    std::unique_ptr<ReconstructorInputStream> delta, DeltaReconstructor& decoder)
    : ReconstructorInputStream(nominal_chunk_size, identity, std::move(outputs), nullptr,
                               delta.get()),
      base_(std::move(base)),
      delta_(std::move(delta)),
      decoder_(decoder) {
  static constexpr char kFunction[] = "DeltaReconstructorInputStream::DRISInitialize";
  if (base_ == nullptr || delta_ == nullptr || nominal_chunk_size == 0) VAULDER_FATAL(kFunction);
  const char* reason = nullptr;
  // On a failure inner_offset_ stays 0 and the chunk sizes below stay unset; failed_ then stops
  // ProcessNextChunk before it uses the parameters.
  if (!vaulder::ParseDeltaStageMetadata(metadata_.GetData(), metadata_.GetSize(), parameters_,
                                        inner_offset_, reason)) {
    Fail(kFunction, reason);
    return;
  }
  // With a window of 65536 and history 1 the first read of the base is 98304 bytes, three chunks
  // of 32768, and each later one is two chunks.
  base_->SetNominalChunkSize(parameters_.window_size / 2);
  delta_->SetNominalChunkSize(parameters_.window_size / 2);
}

bool DeltaReconstructorInputStream::IsChunkReady() {
  // Less than a full chunk is ready only when it completes the version: of 100000 bytes in chunks
  // of 32768, three full chunks leave 1696.
  return chunk_valid_ &&
         (Pending() >= nominal_chunk_size_ ||
          (Pending() != 0 && processed_total_ + Pending() >= parameters_.total_size));
}

const uint8_t* DeltaReconstructorInputStream::GetChunk() {
  if (output_.GetData() == nullptr) {
    VAULDER_FATAL_TEXT("DeltaReconstructorInputStream::GetChunk",
                       "output buffer not yet initialized");
  }
  return output_.GetData() + pending_start_;
}

uint32_t DeltaReconstructorInputStream::GetChunkSize() {
  return std::min(Pending(), nominal_chunk_size_);
}

bool DeltaReconstructorInputStream::ProcessNextChunk() {
  chunk_valid_ = true;
  if (end_) VAULDER_FATAL_TEXT(kProcess, "invalid state");
  if (failed_) return false;
  // The last chunk is released only now, so the pointer from GetChunk holds until this call.
  pending_start_ += handed_size_;
  handed_size_ = 0;
  if (IsChunkReady()) {
    handed_size_ = GetChunkSize();
    return Distribute();
  }
  // An empty version comes here on the first call and ends without a buffer being allocated.
  if (processed_total_ == parameters_.total_size) return Finish();
  if (!started_) {
    const uint32_t a = parameters_.window_size;
    output_.SetSize(std::max(OneAndAHalf(a), OneAndAHalf(nominal_chunk_size_)));
    // No extra room is needed behind the source bytes, as the target is decoded into output_.
    window_.Allocate(a, parameters_.history, 0);
    started_ = true;
  }
  if (!DecodeWindow()) return false;
  // One window may not fill a chunk; handed_size_ then stays 0 and the next call decodes another
  // window.
  if (IsChunkReady()) handed_size_ = GetChunkSize();
  return Distribute();
}

bool DeltaReconstructorInputStream::DecodeWindow() {
  uint64_t delivered = 0;
  bool first_pass = false;
  if (!window_.Read(*base_, delivered, first_pass)) return Fail(kProcess, "");
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (!GetNextDelta(bytes, length)) return false;
  if (length == 0) return Fail(kProcess, "delta stream ends before the version is complete");
  uint64_t source_size = 0;
  uint64_t target_size = 0;
  if (!DeltaReconstructor::GetReconstructionInfo(bytes, length, source_size, target_size)) {
    return Fail(kProcess, "");
  }
  // The decoder must hold exactly as many base bytes as the encoder did, or the window's copies
  // would refer to other data.
  if (source_size != window_.size()) return Fail(kProcess, "window source size does not match");
  if (target_size > parameters_.window_size) {
    return Fail(kProcess, "window target size exceeds the window size");
  }
  // Keeps the sum from passing the total, so that processed_total_ can meet it exactly, as the
  // equality test in ProcessNextChunk needs.
  if (processed_total_ + Pending() + target_size > parameters_.total_size) {
    return Fail(kProcess, "invalid state or illegal metadata");
  }
  // The total does not limit windows with a target size of 0; this count does.
  if (windows_decoded_ >= parameters_.window_count) {
    return Fail(kProcess, "more windows than the metadata names");
  }
  const uint32_t target = static_cast<uint32_t>(target_size);
  // Less than a chunk is pending here. Moving it to the front frees the space of chunks already
  // handed out; the ranges can overlap, hence memmove.
  if (pending_start_ != 0) {
    std::memmove(output_.GetData(), output_.GetData() + pending_start_, Pending());
    pending_end_ -= pending_start_;
    pending_start_ = 0;
  }
  // With chunks of 100000 and windows of 65536, output_ starts at 150000 bytes. Two windows give
  // 131072, one chunk leaves 31072, and two more windows need 162144, so it grows. The pending
  // bytes must survive SetSize.
  if (output_.GetSize() - pending_end_ < target) output_.SetSize(pending_end_ + target);
  if (!decoder_.ReconstructTarget(bytes, length, window_.data(), window_.size(),
                                  output_.GetData() + pending_end_, target)) {
    return Fail(kProcess, "");
  }
  pending_end_ += target;
  ++windows_decoded_;
  // Only after decoding, which still reads the bytes that are dropped here.
  window_.Slide();
  return true;
}

bool DeltaReconstructorInputStream::Finish() {
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  // Expects length 0. This call also drops the last encoding and pulls the delta stream to its
  // end.
  if (!GetNextDelta(bytes, length)) return false;
  if (length != 0) return Fail(kProcess, "data after the last window");
  if (windows_decoded_ != parameters_.window_count) {
    return Fail(kProcess, "window count does not match");
  }
  // The previous version's stored stream is verified to its end as well.
  while (!base_->IsEndOfData()) {
    if (!base_->ProcessNextChunk()) return Fail(kProcess, "");
  }
  end_ = true;
  return Distribute();
}

bool DeltaReconstructorInputStream::Append(const uint8_t* bytes, uint32_t length) {
  if (deltas_.GetSize() - deltas_fill_ < length) {
    // The sum is taken in 64 bits, as it could wrap in 32 and pass for a small size.
    const uint64_t wanted = uint64_t{deltas_fill_} + length;
    if (wanted > UINT32_MAX) return Fail(kNextDelta, "window too long");
    deltas_.SetSize(static_cast<uint32_t>(wanted));
  }
  std::memcpy(deltas_.GetData() + deltas_fill_, bytes, length);
  deltas_fill_ += length;
  return true;
}

// Appends the delta stream's next chunk. False on a failure, or when the stream ended while
// `inside_window` (logged); false without a failure latched when it ended between windows.
bool DeltaReconstructorInputStream::Pull(bool inside_window) {
  switch (vaulder::PullChunk(*delta_, true)) {
    case vaulder::kPullFailed:
      return Fail(kNextDelta, "");
    case vaulder::kPullEnd:
      if (inside_window) return Fail(kNextDelta, "delta stream ends inside a window");
      return false;
    default:
      return Append(delta_->GetChunk(), delta_->GetChunkSize());
  }
}

// The result points into deltas_ and is good until the next call, which moves the bytes behind it
// to the front. Those bytes are the start of the next window, brought in by the same chunk.
bool DeltaReconstructorInputStream::GetNextDelta(const uint8_t*& bytes, uint32_t& length) {
  bytes = nullptr;
  length = 0;
  if (failed_) return false;
  if (delta_handed_ != 0) {
    if (delta_handed_ > deltas_fill_) VAULDER_FATAL(kNextDelta);
    std::memmove(deltas_.GetData(), deltas_.GetData() + delta_handed_,
                 deltas_fill_ - delta_handed_);
    deltas_fill_ -= delta_handed_;
    delta_handed_ = 0;
  }
  if (deltas_.GetData() == nullptr) {
    deltas_.SetSize(
        std::max(OneAndAHalf(delta_->GetNominalChunkSize()), vaulder::kDeltaWindowLengthFieldSize));
  }
  while (deltas_fill_ < vaulder::kDeltaWindowLengthFieldSize) {
    // An end with nothing collected is a clean one and returns true with length 0; with part of a
    // length field collected, Pull has failed the stream.
    if (!Pull(deltas_fill_ != 0)) return !failed_;
  }
  const uint64_t window = DeltaReconstructor::GetDeltaWindowSize(deltas_fill_, deltas_.GetData());
  // For windows of 65536 the limit is 132096 bytes. At the largest window size it is 67109888, so
  // the cast to 32 bits below loses nothing.
  if (window > LargestEncodedWindow(parameters_.window_size)) {
    return Fail(kNextDelta, "window length out of bounds");
  }
  while (deltas_fill_ < window) {
    if (!Pull(true)) return false;
  }
  bytes = deltas_.GetData();
  length = static_cast<uint32_t>(window);
  delta_handed_ = length;
  return true;
}

void DeltaReconstructorInputStream::Abort() {
  AbortOutputStreams();
  base_->Abort();
  delta_->Abort();
  output_.Clear();
  deltas_.Clear();
  pending_start_ = pending_end_ = handed_size_ = deltas_fill_ = delta_handed_ = 0;
}

double DeltaReconstructorInputStream::GetProgress() {
  const uint64_t total = parameters_.total_size;
  // An empty version counts as complete, which also avoids a division by zero.
  if (end_ || total == 0) return 1.0;
  return vaulder::ReportedProgress(
      static_cast<double>(processed_total_) / static_cast<double>(total), false);
}

uint32_t DeltaReconstructorInputStream::GetBufferMemory() {
  const uint64_t a = parameters_.window_size;
  // Counts k + 1 windows of base bytes, another 2.5 windows, and the starting size of output_.
  // With a = 65536, k = 1 and chunks no larger than a, that is 393216 bytes.
  const uint64_t own = uint64_t{parameters_.history} * a + a + a / 2 + 2 * a +
                       std::max(a + a / 2, uint64_t{nominal_chunk_size_} * 3 / 2);
  return static_cast<uint32_t>(std::min<uint64_t>(
      UINT32_MAX, base_->GetBufferMemory() + uint64_t{delta_->GetBufferMemory()} + own));
}

uint32_t DeltaReconstructorInputStream::GetProgressWeight() {
  return base_->GetProgressWeight() + delta_->GetProgressWeight() + 50;
}

void DeltaReconstructorInputStream::GetSlaveMetadata(ClearBuffer& out) {
  out.Clear();
  // After a failed parse inner_offset_ is still 0, so without the failed_ test the whole block
  // would pass as inner metadata.
  if (failed_ || inner_offset_ >= metadata_.GetSize()) return;
  out.Set(metadata_.GetData() + inner_offset_, metadata_.GetSize() - inner_offset_);
}
