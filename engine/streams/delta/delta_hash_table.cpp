#include "engine/streams/delta/delta_hash_table.h"

#include <algorithm>

#include "engine/base/fatal_error.h"
#include "engine/base/secure_memory.h"
#include "engine/serialization/byte_order.h"
#include "engine/streams/delta/delta_computor.h"

namespace {

// Candidates compared per target position. Low-entropy data puts many positions under one
// key; without this bound the search goes quadratic.
constexpr uint32_t kMaximumChainSteps = 16;
// A candidate that matches this far ends the search: in repetitive data every candidate
// matches long, and comparing all of them would cost the chain length per byte.
constexpr uint32_t kGoodEnough = 2048;
// Windows up to this size are keyed on the minimum match itself; larger ones on at least
// kLargeLook bytes.
constexpr uint32_t kSmallWindow = 1u << 16;
constexpr uint32_t kLargeLook = 16;
constexpr uint32_t kLongestHashedLook = 16;
constexpr uint32_t kSmallestBucketBits = 8;
// Positions whose buckets are fetched before they are needed.
constexpr uint32_t kPrefetchDistance = 8;
constexpr uint32_t kLargestBucketBits = 28;
constexpr uint64_t kMultiplier1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMultiplier2 = 0xC2B2AE3D27D4EB4Full;

// log2 of the source step.
uint32_t StepShift(uint32_t source_size) {
  if (source_size <= (64u << 10)) return 0;
  if (source_size <= (4u << 20)) return 1;
  if (source_size <= (16u << 20)) return 2;
  return 3;
}

uint64_t Word(const uint8_t* bytes) { return vaulder::byte_order::load_le64(bytes); }

// Length of the common prefix of a and b, at most `limit` bytes.
uint32_t MatchForward(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t n = 0;
  while (limit - n >= 8) {
    const uint64_t difference = Word(a + n) ^ Word(b + n);
    if (difference != 0) return n + static_cast<uint32_t>(__builtin_ctzll(difference) / 8);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

DeltaHashTable::~DeltaHashTable() {
  vaulder::secure_wipe(heads_.data(), heads_.size() * sizeof(slot));
  vaulder::secure_wipe(links_.get(), links_used_ * sizeof(slot));
}

void DeltaHashTable::SetSize(uint32_t minimum_match, uint32_t source_size, uint32_t target_size) {
  const uint64_t positions = uint64_t{source_size} + target_size;
  if (minimum_match == 0 || positions == 0 || positions > 0x7FFFFFFFu) {
    VAULDER_FATAL("DeltaHashTable::SetSize");
  }
  minimum_match_ = minimum_match;
  look_ = positions <= kSmallWindow ? minimum_match : std::max(minimum_match, kLargeLook);
  step_shift_ = StepShift(source_size);
  step_ = 1u << step_shift_;
  source_size_ = source_size;
  buffer_end_ = static_cast<uint32_t>(positions);

  // One link per aligned position of the source and of the target. Buckets: one per source
  // position indexed, and room for a share of the target.
  source_links_ = (source_size + step_ - 1) >> step_shift_;
  const uint64_t links = uint64_t{source_links_} + ((target_size + step_ - 1) >> step_shift_);
  const uint64_t expected = (source_size >> step_shift_) + (target_size >> (3 + step_shift_));
  bucket_bits_ = kSmallestBucketBits;
  while (bucket_bits_ < kLargestBucketBits && (uint64_t{1} << bucket_bits_) < expected) {
    ++bucket_bits_;
  }
  const size_t buckets = size_t{1} << bucket_bits_;
  if (heads_.size() < buckets) {
    vaulder::secure_wipe(heads_.data(), heads_.size() * sizeof(slot));
    std::vector<slot>().swap(heads_);
    heads_.resize(buckets);
  }
  std::fill(heads_.begin(), heads_.begin() + static_cast<ptrdiff_t>(buckets), slot{kNone, 0});
  if (link_capacity_ < links) {
    vaulder::secure_wipe(links_.get(), links_used_ * sizeof(slot));
    links_.reset(new slot[links]);  // left uninitialised: a link is written before it is read
    link_capacity_ = links;
    links_used_ = 0;
  }
  links_used_ = std::max<size_t>(links_used_, links);
}

inline DeltaHashTable::key DeltaHashTable::Hash(const uint8_t* buffer, uint32_t position) const {
  const uint32_t hashed = std::min(look_, kLongestHashedLook);
  const uint8_t* bytes = buffer + position;
  uint64_t first = 0;
  uint64_t second = 0;
  if (buffer_end_ - position >= 16) {
    first = Word(bytes);
    second = Word(bytes + 8);
  } else {
    for (uint32_t i = 0; i < hashed; ++i) {
      (i < 8 ? first : second) |= uint64_t{bytes[i]} << (8 * (i % 8));
    }
  }
  if (hashed < 8) {
    first &= (uint64_t{1} << (8 * hashed)) - 1;
    second = 0;
  } else if (hashed < 16) {
    second &= (uint64_t{1} << (8 * (hashed - 8))) - 1;
  }
  uint64_t h = first * kMultiplier1 ^ (second * kMultiplier2 + (second >> 29));
  h ^= h >> 32;
  h *= kMultiplier1;
  return {static_cast<uint32_t>(h >> (64 - bucket_bits_)), static_cast<uint32_t>(h)};
}

inline uint32_t DeltaHashTable::LinkIndex(uint32_t position) const {
  return position < source_size_ ? position >> step_shift_
                                 : source_links_ + ((position - source_size_) >> step_shift_);
}

inline void DeltaHashTable::Insert(uint32_t position, key k) {
  if (position + look_ > buffer_end_) VAULDER_FATAL("DeltaHashTable::Insert");
  slot& head = heads_[k.bucket];
  links_[LinkIndex(position)] = head;
  head = {position, k.check};
}

void DeltaHashTable::SetAt(uint32_t start, uint32_t length, const uint8_t* buffer,
                           DeltaComputor* emit) {
  if (uint64_t{start} + length > buffer_end_ ||
      (emit == nullptr ? start != 0 || length != source_size_ : start != source_size_)) {
    VAULDER_FATAL("DeltaHashTable::SetAt");
  }
  if (emit == nullptr) {
    IndexSource(start, length, buffer);
  } else {
    ScanTarget(start, length, buffer, *emit);
  }
}

void DeltaHashTable::IndexSource(uint32_t start, uint32_t length, const uint8_t* buffer) {
  if (length < look_) return;
  const uint32_t last = start + length - look_;
  // Buckets are touched in random order: their keys are computed ahead and the buckets
  // fetched, so that the misses overlap.
  key ahead[kPrefetchDistance];
  const uint32_t stride = step_;
  uint32_t q = start;
  for (uint32_t i = 0; i < kPrefetchDistance && uint64_t{q} + i * stride <= last; ++i) {
    ahead[i] = Hash(buffer, q + i * stride);
    __builtin_prefetch(&heads_[ahead[i].bucket], 1);
  }
  for (uint32_t i = 0; q <= last; q += stride, i = (i + 1) % kPrefetchDistance) {
    const key current = ahead[i];
    const uint64_t later = uint64_t{q} + kPrefetchDistance * stride;
    if (later <= last) {
      ahead[i] = Hash(buffer, static_cast<uint32_t>(later));
      __builtin_prefetch(&heads_[ahead[i].bucket], 1);
    }
    Insert(q, current);
  }
}

void DeltaHashTable::ScanTarget(uint32_t start, uint32_t length, const uint8_t* buffer,
                                DeltaComputor& emit) {
  const uint32_t end = start + length;
  const uint32_t m = minimum_match_;
  uint32_t p = start;
  uint32_t pending = start;  // first target byte not yet covered by an instruction
  while (end - p >= look_) {
    if (end - p >= look_ + kPrefetchDistance) {
      __builtin_prefetch(&heads_[Hash(buffer, p + kPrefetchDistance).bucket]);
    }
    uint32_t best_total = 0;
    uint32_t best_forward = 0;
    uint32_t best_start = 0;
    const key k = Hash(buffer, p);
    slot candidate = heads_[k.bucket];
    for (uint32_t steps = 0; candidate.position != kNone && steps < kMaximumChainSteps; ++steps) {
      const uint32_t q = candidate.position;
      if (candidate.check == k.check) {
        const bool from_source = q < start;
        // A copy from the source stays inside it; one from the target may overlap its output.
        const uint32_t limit = from_source ? std::min(end - p, start - q) : end - p;
        const uint32_t forward = MatchForward(buffer + q, buffer + p, limit);
        if (forward >= std::min(look_, limit)) {
          const uint32_t floor = from_source ? 0 : start;
          const uint32_t room = std::min(p - pending, q - floor);
          uint32_t backward = 0;
          while (backward < room && buffer[q - backward - 1] == buffer[p - backward - 1]) {
            ++backward;
          }
          if (forward + backward > best_total) {
            best_total = forward + backward;
            best_forward = forward;
            best_start = q - backward;
          }
          if (forward >= kGoodEnough || forward == limit) break;
        }
      }
      candidate = links_[LinkIndex(q)];
    }
    if (best_total < m || best_forward == 0) {
      if (((p - start) & (step_ - 1)) == 0) Insert(p, k);
      ++p;
      continue;
    }
    const uint32_t here = p + best_forward - best_total;
    if (here > pending) emit.NewAddInstruction(here - pending, pending);
    emit.NewCopyInstruction(best_start, best_total, here);
    p += best_forward;
    pending = p;
    // The tail of the match is indexed so that a repeat of it later in the target is found.
    if (end - p >= look_) {
      for (uint32_t r = p - std::min(look_ - 1, best_forward); r < p; ++r) {
        if (((r - start) & (step_ - 1)) == 0) Insert(r, Hash(buffer, r));
      }
    }
  }
  if (end > pending) emit.NewAddInstruction(end - pending, pending);
}
