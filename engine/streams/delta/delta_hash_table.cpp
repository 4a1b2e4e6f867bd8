#include "engine/streams/delta/delta_hash_table.h"

#include <algorithm>
#include <cstring>

#include "engine/base/fatal_error.h"
#include "engine/secure/secure_memory.h"
#include "engine/serialization/byte_order.h"
#include "engine/streams/delta/delta_computor.h"

namespace {

// Candidates compared per target position. Low-entropy data puts most positions in a few
// chains; without this bound the search goes quadratic.
constexpr uint32_t kMaximumChainSteps = 16;
// Bytes hashed per position: the minimum match, at most one 64-bit word.
constexpr uint32_t kLargestHashLength = 8;
constexpr uint32_t kSmallestBucketBits = 10;
constexpr uint32_t kLargestBucketBits = 28;
constexpr uint64_t kGoldenRatio = 0x9E3779B97F4A7C15ull;

// Source positions indexed: every one for small sources, every 2nd or 4th beyond. A match is
// still found at the first indexed position inside it and then extended backwards, so only
// matches shorter than step + hash length - 1 can be missed.
uint32_t SourceStep(uint32_t source_size) {
  if (source_size <= (1u << 22)) return 1;
  if (source_size <= (1u << 24)) return 2;
  return 4;
}

uint64_t LoadWord(const uint8_t* bytes) { return byte_order::load_le64(bytes); }

// Length of the common prefix of a and b, at most `limit` bytes.
uint32_t MatchForward(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t n = 0;
  while (limit - n >= 8) {
    const uint64_t difference = LoadWord(a + n) ^ LoadWord(b + n);
    if (difference != 0) return n + static_cast<uint32_t>(__builtin_ctzll(difference) / 8);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

DeltaHashTable::~DeltaHashTable() {
  secure_wipe(heads_.data(), heads_.capacity() * sizeof(uint32_t));
  secure_wipe(entries_.data(), entries_.capacity() * sizeof(entry));
}

void DeltaHashTable::SetSize(uint32_t minimum_match, uint32_t source_size, uint32_t target_size) {
  const uint64_t positions = static_cast<uint64_t>(source_size) + target_size;
  if (minimum_match == 0 || positions == 0 || positions > 0x7FFFFFFFu) {
    VAULDER_FATAL("DeltaHashTable::SetSize");
  }
  minimum_match_ = minimum_match;
  hash_length_ = std::min(minimum_match, kLargestHashLength);
  hash_mask_ = hash_length_ == 8 ? ~0ull : (1ull << (8 * hash_length_)) - 1;
  source_step_ = SourceStep(source_size);
  buffer_end_ = static_cast<uint32_t>(positions);

  // Every target position may be indexed; the buckets are sized for the source and an eighth
  // of the target, so chains stay short where the target matches the source.
  const uint64_t capacity = source_size / source_step_ + 1 + target_size;
  const uint64_t expected = source_size / source_step_ + target_size / 8;
  bucket_bits_ = kSmallestBucketBits;
  while (bucket_bits_ < kLargestBucketBits && (1ull << bucket_bits_) < expected) ++bucket_bits_;

  const size_t buckets = size_t{1} << bucket_bits_;
  if (heads_.size() < buckets) {
    secure_wipe(heads_.data(), heads_.capacity() * sizeof(uint32_t));
    std::vector<uint32_t>().swap(heads_);
    heads_.resize(buckets);
  }
  std::fill(heads_.begin(), heads_.begin() + static_cast<ptrdiff_t>(buckets), kNoEntry);
  if (entries_.size() < capacity) {
    secure_wipe(entries_.data(), entries_.capacity() * sizeof(entry));
    std::vector<entry>().swap(entries_);
    entries_.resize(capacity);
  }
  entry_count_ = 0;
}

uint32_t DeltaHashTable::Hash(const uint8_t* buffer, uint32_t position) const {
  uint64_t word = 0;
  if (buffer_end_ - position >= sizeof word) {
    word = LoadWord(buffer + position);
  } else {
    for (uint32_t i = 0; i < hash_length_; ++i) word |= uint64_t{buffer[position + i]} << (8 * i);
  }
  return static_cast<uint32_t>(((word & hash_mask_) * kGoldenRatio) >> (64 - bucket_bits_));
}

void DeltaHashTable::Insert(const uint8_t* buffer, uint32_t position) {
  if (position + hash_length_ > buffer_end_ || entry_count_ >= entries_.size()) {
    VAULDER_FATAL("DeltaHashTable::Insert");
  }
  uint32_t& head = heads_[Hash(buffer, position)];
  entries_[entry_count_] = {position, head};
  head = entry_count_++;
}

void DeltaHashTable::SetAt(uint32_t start, uint32_t length, const uint8_t* buffer,
                           DeltaComputor* emit) {
  if (static_cast<uint64_t>(start) + length > buffer_end_) VAULDER_FATAL("DeltaHashTable::SetAt");
  if (emit == nullptr) {
    IndexSource(start, length, buffer);
  } else {
    ScanTarget(start, length, buffer, *emit);
  }
}

void DeltaHashTable::IndexSource(uint32_t start, uint32_t length, const uint8_t* buffer) {
  if (length < hash_length_) return;
  const uint32_t last = start + length - hash_length_;
  for (uint32_t q = start; q <= last; q += source_step_) Insert(buffer, q);
}

void DeltaHashTable::ScanTarget(uint32_t start, uint32_t length, const uint8_t* buffer,
                                DeltaComputor& emit) {
  const uint32_t end = start + length;
  const uint32_t m = minimum_match_;
  uint32_t p = start;
  uint32_t pending = start;  // first target byte not yet covered by an instruction
  while (end - p >= m) {
    uint32_t best_total = 0;
    uint32_t best_forward = 0;
    uint32_t best_start = 0;
    uint32_t steps = 0;
    for (uint32_t e = heads_[Hash(buffer, p)]; e != kNoEntry && steps < kMaximumChainSteps;
         e = entries_[e].next, ++steps) {
      const uint32_t q = entries_[e].position;
      const bool from_source = q < start;
      // A copy from the source stays inside it; one from the target may overlap its output.
      const uint32_t limit = from_source ? std::min(end - p, start - q) : end - p;
      const uint32_t forward = MatchForward(buffer + q, buffer + p, limit);
      if (forward < hash_length_) continue;
      const uint32_t floor = from_source ? 0 : start;
      const uint32_t room = std::min(p - pending, q - floor);
      uint32_t backward = 0;
      while (backward < room && buffer[q - backward - 1] == buffer[p - backward - 1]) ++backward;
      if (forward + backward > best_total) {
        best_total = forward + backward;
        best_forward = forward;
        best_start = q - backward;
      }
    }
    if (best_total < m) {
      Insert(buffer, p);
      ++p;
      continue;
    }
    const uint32_t here = p + best_forward - best_total;
    if (here > pending) emit.NewAddInstruction(here - pending, pending);
    emit.NewCopyInstruction(best_start, best_total, here);
    p += best_forward;
    pending = p;
    // The tail of the match is indexed so that a repeat of it later in the target is found.
    if (end - p >= m) {
      for (uint32_t r = p - std::min(m - 1, best_forward); r < p; ++r) Insert(buffer, r);
    }
  }
  if (end > pending) emit.NewAddInstruction(end - pending, pending);
}
