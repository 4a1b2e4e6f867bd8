// DeltaHashTable: the match finder of the delta encoder.
//
// One window's buffer holds the source bytes followed by the target bytes. The source is
// indexed first (SetAt without an encoder), then the target is scanned (SetAt with the
// encoder), which finds for each position the longest earlier match among a bounded number
// of candidates and hands ADD and COPY instructions to the encoder.
//
// The table's shape (bucket count, source step) and every search bound derive from the
// window's sizes and minimum match alone, so a window encodes to the same bytes whatever the
// table held before: a resumed upload re-encodes its held prefix and must get the bytes the
// server already has. Arrays grow to the largest window seen and are reused; they are wiped
// when released, since their positions follow the document's content.
#ifndef ENGINE_STREAMS_DELTA_DELTA_HASH_TABLE_H
#define ENGINE_STREAMS_DELTA_DELTA_HASH_TABLE_H

#include <cstdint>
#include <vector>

class DeltaComputor;

class DeltaHashTable {
 public:
  DeltaHashTable() = default;
  ~DeltaHashTable();
  DeltaHashTable(const DeltaHashTable&) = delete;
  DeltaHashTable& operator=(const DeltaHashTable&) = delete;

  // Prepares an empty table for a window of `source_size` then `target_size` bytes whose
  // copies are at least `minimum_match` bytes long. A minimum match of 0 or an empty window is
  // a broken invariant.
  void SetSize(uint32_t minimum_match, uint32_t source_size, uint32_t target_size);

  // Without an encoder: indexes the source region [start, start + length) of `buffer`. With
  // one: scans the target region, emitting its instructions, and indexes what it passes so
  // that later target bytes can copy from earlier ones. Copies found for the target never
  // cross from the source into the target.
  void SetAt(uint32_t start, uint32_t length, const uint8_t* buffer, DeltaComputor* emit);

 private:
  struct entry {
    uint32_t position;
    uint32_t next;  // entry index, kNoEntry at the end of a chain
  };
  static constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

  // The bucket of the hash-length bytes at `position`.
  uint32_t Hash(const uint8_t* buffer, uint32_t position) const;
  void Insert(const uint8_t* buffer, uint32_t position);
  void IndexSource(uint32_t start, uint32_t length, const uint8_t* buffer);
  void ScanTarget(uint32_t start, uint32_t length, const uint8_t* buffer, DeltaComputor& emit);

  uint32_t minimum_match_ = 0;
  uint32_t hash_length_ = 0;
  uint64_t hash_mask_ = 0;
  uint32_t bucket_bits_ = 0;
  uint32_t source_step_ = 1;
  uint32_t buffer_end_ = 0;  // bytes of the current window
  uint32_t entry_count_ = 0;
  std::vector<uint32_t> heads_;  // per bucket, the newest entry
  std::vector<entry> entries_;
};

#endif  // ENGINE_STREAMS_DELTA_DELTA_HASH_TABLE_H
