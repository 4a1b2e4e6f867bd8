/*
 * Turns one window of target bytes into ADD and COPY instructions and serialises them. CreateDelta
 * checks the sizes, clears what the previous window left and settles trivial targets itself;
 * otherwise it hands this object to the hash table, whose scan calls back into NewAddInstruction
 * and NewCopyInstruction in target order. Those two pick the code byte and may fold an instruction
 * into the one before it, which saves a code byte. GetEncodedDelta places its three write cursors
 * by the section lengths that GetEncodedDeltaSize computes from the same list.
 */
#include "engine/streams/delta/delta_computor.h"

#include <cstring>
#include <limits>

#include "engine/base/fatal_error.h"
#include "engine/base/secure_memory.h"
#include "engine/serialization/byte_order.h"
#include "engine/streams/stream_varint.h"

namespace {

// The window header stores the minimum match in a single byte.
constexpr uint32_t kLargestMinimumMatch = 255;
constexpr uint64_t kLargestWindow = std::numeric_limits<int32_t>::max();

bool IsPlainAdd(uint8_t code) { return code >= 1 && code < vaulder::kDeltaFirstCopyCode; }
bool IsPlainCopy(uint8_t code) {
  return code >= vaulder::kDeltaFirstCopyCode && code < vaulder::kDeltaFirstAddCopyCode;
}
// Codes from 247 up are a COPY followed by one added byte, so they count as ending in an ADD too.
bool EndsWithAdd(uint8_t code) {
  return IsPlainAdd(code) || code >= vaulder::kDeltaFirstCopyAddCode;
}
bool HasCopy(uint8_t code) { return code >= vaulder::kDeltaFirstCopyCode; }
// Each mode owns 16 codes and the first of them carries no size: for mode 2 that is 19 + 32 = 51.
bool HasExplicitCopySize(uint8_t code) {
  return IsPlainCopy(code) && (code - vaulder::kDeltaFirstCopyCode) % 16 == 0;
}

}  // namespace

DeltaComputor::~DeltaComputor() {
  // Wipes the capacity rather than the size, because clear() leaves entries of earlier, longer
  // windows in the storage.
  vaulder::secure_wipe(instructions_.data(), instructions_.capacity() * sizeof(instruction));
}

void DeltaComputor::Reset() {
  instructions_.clear();
  cache_.Reset();
  sized_ = false;
}

void DeltaComputor::CreateDelta(const uint8_t* buffer, uint32_t source_size,
                                std::optional<uint32_t> shortcut, uint32_t target_size,
                                uint32_t minimum_match) {
  static constexpr char kFunction[] = "DeltaComputor::CreateDelta";
  if (minimum_match < vaulder::kDeltaMinimumMatchFloor || minimum_match > kLargestMinimumMatch) {
    VAULDER_FATAL(kFunction);
  }
  // Summed in 64 bits, since two large 32-bit sizes could wrap around and pass the check.
  if (static_cast<uint64_t>(source_size) + target_size > kLargestWindow) VAULDER_FATAL(kFunction);
  Reset();
  buffer_ = buffer;
  source_size_ = source_size;
  target_size_ = target_size;
  minimum_match_ = minimum_match;
  if (target_size == 0) return;

  // The bounds test comes first so that memcmp stays inside the source. It also guarantees an
  // address below source_size, which NewCopyInstruction demands.
  if (shortcut.has_value() && static_cast<uint64_t>(*shortcut) + target_size <= source_size &&
      std::memcmp(buffer + *shortcut, buffer + source_size, target_size) == 0) {
    NewCopyInstruction(*shortcut, target_size, source_size);
    return;
  }
  if (target_size < minimum_match) {
    NewAddInstruction(target_size, source_size);
    return;
  }
  // The source has to be indexed before the target is scanned, because the scan finds only
  // positions already in the table.
  table_.SetSize(minimum_match, source_size, target_size);
  table_.SetAt(0, source_size, buffer, nullptr);
  table_.SetAt(source_size, target_size, buffer, this);
}

void DeltaComputor::NewAddInstruction(uint32_t size, uint32_t position) {
  static constexpr char kFunction[] = "DeltaComputor::NewAddInstruction";
  if (size == 0) VAULDER_FATAL(kFunction);
  sized_ = false;
  if (!instructions_.empty()) {
    instruction& previous = instructions_.back();
    if (EndsWithAdd(previous.code)) VAULDER_FATAL(kFunction);
    // Only a COPY of exactly m bytes followed by one byte has a joint code: in mode 2 it becomes
    // 247 + 2 = 249.
    if (IsPlainCopy(previous.code) && previous.copy_size == minimum_match_ && size == 1) {
      previous.code = static_cast<uint8_t>(vaulder::kDeltaFirstCopyAddCode + previous.mode);
      previous.add_size = 1;
      previous.add_position = position;
      return;
    }
  }
  instruction entry;
  // Up to 17 bytes the code itself holds the size, so 17 gives code 18; 18 bytes need code 1 and a
  // varint.
  entry.code = static_cast<uint8_t>(
      size <= vaulder::kDeltaLargestImplicitAdd ? size + 1 : vaulder::kDeltaAddCode);
  entry.add_size = size;
  entry.add_position = position;
  instructions_.push_back(entry);
}

void DeltaComputor::NewCopyInstruction(uint32_t address, uint32_t size, uint32_t here) {
  static constexpr char kFunction[] = "DeltaComputor::NewCopyInstruction";
  if (size == 0 || address >= here) VAULDER_FATAL(kFunction);
  sized_ = false;

  // RFC 3284 section 5.3: the cheapest mode; a same-cache hit always wins (one byte).
  uint32_t mode = 0;
  uint32_t value = address;
  // Comparing values is enough, as a smaller value never has a longer varint. With here = 1000 and
  // address = 990, the distance 10 takes one byte where 990 takes two.
  if (here - address < value) {
    mode = 1;
    value = here - address;
  }
  for (uint32_t i = 0; i < vaulder::kDeltaNearCacheSize; ++i) {
    // The offset is unsigned, so a near address above the target address is unusable. An entry
    // still zero from Reset never wins, since it yields the address itself.
    const uint64_t near = cache_.near_addresses[i];
    if (address >= near && address - near < value) {
      mode = 2 + i;
      value = static_cast<uint32_t>(address - near);
    }
  }
  // The slot is split into a mode and a byte: address 600 has slot 600, giving mode 6 + 2 = 8 and
  // byte 88.
  const uint32_t slot = address % vaulder::kDeltaSameCacheSize;
  if (cache_.same_addresses[slot] == address) {
    mode = vaulder::kDeltaFirstSameMode + slot / 256;
    value = slot % 256;
  }
  // Must follow the mode choice, because a decoder learns the address only after resolving the
  // mode against the old cache. It also precedes the early return below, so merged copies update
  // the cache as well.
  cache_.Update(address);

  const uint32_t m = minimum_match_;
  if (!instructions_.empty()) {
    instruction& previous = instructions_.back();
    const uint32_t add = previous.add_size;
    if (IsPlainAdd(previous.code) && add >= 1 && add <= 4 && size >= m && size <= m + 2) {
      int code = -1;
      if (mode < vaulder::kDeltaFirstSameMode) {
        // With m = 4, an ADD of 2 and a COPY of 5 in mode 1 give 163 + 12 + 3 + 1 = 179.
        code = vaulder::kDeltaFirstAddCopyCode + 12 * mode + 3 * (add - 1) + (size - m);
      } else if (size == m) {
        code = vaulder::kDeltaFirstSameAddCopyCode + 4 * (mode - vaulder::kDeltaFirstSameMode) +
               (add - 1);
      }
      if (code >= 0) {
        previous.code = static_cast<uint8_t>(code);
        previous.mode = static_cast<uint8_t>(mode);
        previous.copy_size = size;
        previous.address_value = value;
        return;
      }
    }
  }
  instruction entry;
  entry.mode = static_cast<uint8_t>(mode);
  entry.copy_size = size;
  entry.address_value = value;
  // With m = 4 and mode 1, size 6 gives 19 + 1 + 16 + 2 = 38. Sizes outside m to m + 14 get code
  // 35 and a varint; a shortcut copy can be shorter than m.
  entry.code = static_cast<uint8_t>(size >= m && size <= m + 14
                                        ? vaulder::kDeltaFirstCopyCode + 1 + 16 * mode + (size - m)
                                        : vaulder::kDeltaFirstCopyCode + 16 * mode);
  instructions_.push_back(entry);
}

void DeltaComputor::Measure(const instruction& entry, uint64_t& data, uint64_t& code,
                            uint64_t& address) const {
  static constexpr char kFunction[] = "DeltaComputor::GetEncodedDeltaSize";
  // Code 0 is also the default of an instruction, so an entry whose code was never set stops here.
  if (entry.code == vaulder::kDeltaRunCode || entry.mode >= vaulder::kDeltaModeCount) {
    VAULDER_FATAL(kFunction);
  }
  data += entry.add_size;
  code += 1;
  if (entry.code == vaulder::kDeltaAddCode) code += vaulder::GetVarintSize(entry.add_size);
  if (HasExplicitCopySize(entry.code)) code += vaulder::GetVarintSize(entry.copy_size);
  if (HasCopy(entry.code)) {
    address +=
        entry.mode < vaulder::kDeltaFirstSameMode ? vaulder::GetVarintSize(entry.address_value) : 1;
  }
}

uint32_t DeltaComputor::GetEncodedDeltaSize() {
  // Reset and both New methods clear the flag, so stored lengths are never reused for a changed
  // list.
  if (sized_) return encoded_size_;
  uint64_t data = 0;
  uint64_t code = 0;
  uint64_t address = 0;
  for (const instruction& entry : instructions_) Measure(entry, data, code, address);
  const uint64_t total =
      vaulder::kDeltaWindowLengthFieldSize + vaulder::GetVarintSize(source_size_) +
      vaulder::GetVarintSize(target_size_) + 1 + vaulder::GetVarintSize(data) +
      vaulder::GetVarintSize(code) + vaulder::GetVarintSize(address) + data + code + address;
  if (total > std::numeric_limits<uint32_t>::max()) {
    VAULDER_FATAL("DeltaComputor::GetEncodedDeltaSize");
  }
  data_length_ = static_cast<uint32_t>(data);
  instruction_length_ = static_cast<uint32_t>(code);
  address_length_ = static_cast<uint32_t>(address);
  encoded_size_ = static_cast<uint32_t>(total);
  sized_ = true;
  return encoded_size_;
}

void DeltaComputor::GetEncodedDelta(uint8_t* destination) {
  const uint32_t total = GetEncodedDeltaSize();
  // The length field does not count its own four bytes.
  vaulder::byte_order::store_le32(destination, total - vaulder::kDeltaWindowLengthFieldSize);
  uint8_t* out = destination + vaulder::kDeltaWindowLengthFieldSize;
  out += vaulder::WriteVarint(source_size_, out);
  out += vaulder::WriteVarint(target_size_, out);
  *out++ = static_cast<uint8_t>(minimum_match_);
  out += vaulder::WriteVarint(data_length_, out);
  out += vaulder::WriteVarint(instruction_length_, out);
  out += vaulder::WriteVarint(address_length_, out);
  // With the lengths known, one pass can fill all three sections side by side.
  uint8_t* data = out;
  uint8_t* code = data + data_length_;
  uint8_t* address = code + instruction_length_;
  for (const instruction& entry : instructions_) {
    if (entry.add_size != 0) {
      std::memcpy(data, buffer_ + entry.add_position, entry.add_size);
      data += entry.add_size;
    }
    *code++ = entry.code;
    // These conditions must stay in step with Measure, or one section would run into the next.
    if (entry.code == vaulder::kDeltaAddCode) code += vaulder::WriteVarint(entry.add_size, code);
    if (HasExplicitCopySize(entry.code)) code += vaulder::WriteVarint(entry.copy_size, code);
    if (HasCopy(entry.code)) {
      if (entry.mode < vaulder::kDeltaFirstSameMode) {
        address += vaulder::WriteVarint(entry.address_value, address);
      } else {
        *address++ = static_cast<uint8_t>(entry.address_value);
      }
    }
  }
}
