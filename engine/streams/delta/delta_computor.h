// DeltaComputor: the delta encoder. Encodes one window at a time in the format of
// delta_format.h; one instance is reused for every window and version.
//
// Threads: one caller at a time (the engine client uses its instance under its own lock).
#ifndef ENGINE_STREAMS_DELTA_DELTA_COMPUTOR_H
#define ENGINE_STREAMS_DELTA_DELTA_COMPUTOR_H

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/streams/delta/delta_format.h"
#include "engine/streams/delta/delta_hash_table.h"

class DeltaComputor {
 public:
  DeltaComputor() = default;
  ~DeltaComputor();
  DeltaComputor(const DeltaComputor&) = delete;
  DeltaComputor& operator=(const DeltaComputor&) = delete;

  // Encodes the `target_size` bytes that follow the `source_size` source bytes in `buffer`.
  // With a `shortcut` offset X, a target equal to the source bytes at X (X + T <= S) becomes
  // one COPY from X without a search. `minimum_match` (m) below 4 or above 255, or a window
  // of more than 2^31 - 1 bytes, is a broken invariant. The buffer must stay unchanged until
  // GetEncodedDelta has written the encoding: the instructions point into it.
  void CreateDelta(const uint8_t* buffer, uint32_t source_size, std::optional<uint32_t> shortcut,
                   uint32_t target_size, uint32_t minimum_match);

  // The length of the encoding, length field included; computes the section lengths.
  uint32_t GetEncodedDeltaSize();
  // Writes GetEncodedDeltaSize() bytes at `destination`.
  void GetEncodedDelta(uint8_t* destination);

  // Appends an ADD of the `size` buffer bytes at `position`, merged into a preceding COPY of m
  // bytes where the code table allows. An empty ADD or one right after an ADD is a broken
  // invariant.
  void NewAddInstruction(uint32_t size, uint32_t position);
  // Appends a COPY of `size` bytes from `address` for the target position `here` (S + bytes
  // produced), choosing the cheapest address mode and merging with a preceding small ADD where
  // the code table allows. An empty COPY is a broken invariant.
  void NewCopyInstruction(uint32_t address, uint32_t size, uint32_t here);

 private:
  struct instruction {
    uint8_t code = 0;
    uint8_t mode = 0;
    uint32_t copy_size = 0;
    uint32_t address_value = 0;  // the varint (modes 0-5) or byte (modes 6-8) written
    uint32_t add_size = 0;
    uint32_t add_position = 0;
  };

  void Reset();
  // Sizes of one instruction's contributions to the three sections.
  void Measure(const instruction& entry, uint64_t& data, uint64_t& code, uint64_t& address) const;

  std::vector<instruction> instructions_;
  DeltaHashTable table_;
  vaulder::delta_address_cache cache_{};
  const uint8_t* buffer_ = nullptr;
  uint32_t source_size_ = 0;
  uint32_t target_size_ = 0;
  uint32_t minimum_match_ = 0;
  bool sized_ = false;
  uint32_t encoded_size_ = 0;
  uint32_t data_length_ = 0;
  uint32_t instruction_length_ = 0;
  uint32_t address_length_ = 0;
};

#endif  // ENGINE_STREAMS_DELTA_DELTA_COMPUTOR_H
