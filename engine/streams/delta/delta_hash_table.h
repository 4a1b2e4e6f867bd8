// DeltaHashTable: the match finder of the delta encoder.
//
// One window's buffer holds the source bytes followed by the target bytes. The source is
// indexed first (SetAt without an encoder), then the target is scanned (SetAt with the
// encoder): for each position the longest earlier match among a bounded number of candidates
// is found, extended backwards over bytes not yet encoded, and handed to the encoder as ADD
// and COPY instructions.
//
// Positions are keyed by a hash of their first L bytes (the look), L = m in small windows and
// at least 16 in large ones, so that even low-entropy data spreads over many keys; sources
// beyond 64 KiB are indexed at every 2nd, 4th or 8th position. A match that the sampling or the
// look skips is found at its first indexed position and extended backwards, so only matches shorter
// than L + step - 1 can be missed. Each bucket holds its newest position inline with a check value,
// so a lookup that finds nothing costs one memory access, and the links to older positions are
// written in position order.
//
// The table's shape (look, step, bucket count) and every search bound derive from the
// window's sizes and minimum match alone, so a window encodes to the same bytes whatever the
// table held before: a resumed upload re-encodes its held prefix and must get the bytes the
// server already has. Arrays grow to the largest window seen and are reused; they are wiped
// when released, since their positions follow the document's content.
#ifndef ENGINE_STREAMS_DELTA_DELTA_HASH_TABLE_H
#define ENGINE_STREAMS_DELTA_DELTA_HASH_TABLE_H

#include <cstdint>
#include <memory>
#include <vector>

class DeltaComputor;

class DeltaHashTable {
 public:
  DeltaHashTable() = default;
  ~DeltaHashTable();
  DeltaHashTable(const DeltaHashTable&) = delete;
  DeltaHashTable& operator=(const DeltaHashTable&) = delete;

  // Prepares an empty table for a window of `source_size` then `target_size` bytes whose
  // copies are at least `minimum_match` bytes long. A minimum match of 0, an empty window or
  // one of 2^31 bytes or more is a broken invariant.
  void SetSize(uint32_t minimum_match, uint32_t source_size, uint32_t target_size);

  // Without an encoder: indexes the source region [start, start + length) of `buffer`. With
  // one: scans the target region, emitting its instructions, and indexes what it passes so
  // that later target bytes can copy from earlier ones. Copies found for the target never
  // cross from the source into the target.
  void SetAt(uint32_t start, uint32_t length, const uint8_t* buffer, DeltaComputor* emit);

 private:
  // A position and hash bits beyond the bucket's, which skip most false candidates unread.
  struct slot {
    uint32_t position;
    uint32_t check;
  };
  struct key {
    uint32_t bucket;
    uint32_t check;
  };
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  key Hash(const uint8_t* buffer, uint32_t position) const;
  // The dense index of an indexed (aligned) position, for its link to the next older slot.
  uint32_t LinkIndex(uint32_t position) const;
  void Insert(uint32_t position, key k);
  void IndexSource(uint32_t start, uint32_t length, const uint8_t* buffer);
  void ScanTarget(uint32_t start, uint32_t length, const uint8_t* buffer, DeltaComputor& emit);

  uint32_t minimum_match_ = 0;
  uint32_t look_ = 0;
  uint32_t step_ = 1;
  uint32_t step_shift_ = 0;
  uint32_t bucket_bits_ = 0;
  uint32_t source_size_ = 0;
  uint32_t source_links_ = 0;  // link slots of the source's aligned positions
  uint32_t buffer_end_ = 0;    // bytes of the current window
  std::vector<slot> heads_;    // per bucket, the newest slot (position kNone when empty)
  // Per indexed position, the slot that was its bucket's newest before it. Written in
  // position order; only the slots of positions indexed in this window are read.
  std::unique_ptr<slot[]> links_;
  size_t link_capacity_ = 0;
  size_t links_used_ = 0;  // high-water mark, wiped on release
};

#endif  // ENGINE_STREAMS_DELTA_DELTA_HASH_TABLE_H
