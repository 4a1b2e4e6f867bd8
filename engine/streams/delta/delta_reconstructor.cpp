/*
 * Rebuilds a target buffer from one delta window by replaying its run, add and copy instructions.
 * ParseHeader cuts the window into data, code and address sections, and ReconstructTarget walks
 * the code section, drawing literal bytes and copy addresses from the other two at their own pace.
 * Copies name positions in one address space, with the source first and the target produced so far
 * behind it. Malformed input ends in a logged false, by which time part of the target may have
 * been written. The address cache is reset for each window, so windows decode independently.
 */
#include "engine/streams/delta/delta_reconstructor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/serialization/byte_order.h"
#include "engine/streams/stream_varint.h"

namespace {

// Returns false in all cases, so a caller can log and give up in one return statement.
bool Fail(const char* function, const char* reason) {
  vaulder::WriteLogLine(std::string(function) + ": " + reason);
  return false;
}

// A bounded reader over one section of the window.
struct section {
  // The unread bytes are [at, end). Reads move `at` forward and must keep it from passing `end`,
  // because Take subtracts the two.
  const uint8_t* at;
  const uint8_t* end;

  bool Varint(uint64_t& value) {
    // A count of 0 means failure, and adding it leaves the cursor where it was.
    const uint32_t read = vaulder::ReadVarint(at, end, value);
    at += read;
    return read != 0;
  }
  bool Byte(uint8_t& value) {
    if (at == end) return false;
    value = *at++;
    return true;
  }
  bool Take(uint64_t n, const uint8_t*& bytes) {
    // Compares with the bytes left instead of forming at + n, since n is a 64-bit number from the
    // window and could push the pointer out of range. A length of 0 succeeds even at the end.
    if (n > static_cast<uint64_t>(end - at)) return false;
    bytes = at;
    at += n;
    return true;
  }
};

// The sections point into the caller's encoding bytes and own nothing, so that buffer must outlive
// the header.
struct window_header {
  uint64_t source_size = 0;
  uint64_t target_size = 0;
  uint8_t minimum_match = 0;
  section data{};
  section code{};
  section address{};
};

// Parses the header and locates the three sections; the reason of a failure in `reason`.
bool ParseHeader(const uint8_t* bytes, uint32_t length, window_header& header,
                 const char*& reason) {
  // Has to come before GetDeltaWindowSize, which stops the program on so short an input.
  if (length < vaulder::kDeltaWindowLengthFieldSize) {
    reason = "window shorter than its length field";
    return false;
  }
  const uint64_t window = DeltaReconstructor::GetDeltaWindowSize(length, bytes);
  if (window > length) {
    reason = "window length exceeds the bytes given";
    return false;
  }
  // Bounded by the window's own length, not by `length`: bytes after the window are allowed and
  // not read.
  section head{bytes + vaulder::kDeltaWindowLengthFieldSize, bytes + window};
  uint64_t data_length = 0;
  uint64_t code_length = 0;
  uint64_t address_length = 0;
  // The short-circuiting || reads the fields in exactly their stored order.
  if (!head.Varint(header.source_size) || !head.Varint(header.target_size) ||
      !head.Byte(header.minimum_match) || !head.Varint(data_length) || !head.Varint(code_length) ||
      !head.Varint(address_length)) {
    reason = "window header runs past the window";
    return false;
  }
  const uint8_t* data = nullptr;
  const uint8_t* code = nullptr;
  const uint8_t* address = nullptr;
  if (!head.Take(data_length, data) || !head.Take(code_length, code) ||
      !head.Take(address_length, address)) {
    reason = "sections run past the window";
    return false;
  }
  header.data = {data, data + data_length};
  header.code = {code, code + code_length};
  header.address = {address, address + address_length};
  return true;
}

}  // namespace

uint64_t DeltaReconstructor::GetDeltaWindowSize(uint32_t available, const uint8_t* bytes) {
  if (available < vaulder::kDeltaWindowLengthFieldSize) {
    VAULDER_FATAL("DeltaReconstructor::GetDeltaWindowSize");
  }
  // Widened before the addition: a length field of 0xFFFFFFFF gives 4294967299, where 32 bits
  // would wrap to 3 and pass the caller's bounds check.
  return uint64_t{vaulder::byte_order::load_le32(bytes)} + vaulder::kDeltaWindowLengthFieldSize;
}

bool DeltaReconstructor::GetReconstructionInfo(const uint8_t* bytes, uint32_t length,
                                               uint64_t& source_size, uint64_t& target_size) {
  window_header header;
  const char* reason = nullptr;
  if (!ParseHeader(bytes, length, header, reason)) {
    return Fail("DeltaReconstructor::GetReconstructionInfo", reason);
  }
  // The outputs are written only on success.
  source_size = header.source_size;
  target_size = header.target_size;
  return true;
}

bool DeltaReconstructor::ReconstructTarget(const uint8_t* encoding, uint32_t encoding_length,
                                           const uint8_t* source, uint32_t source_size,
                                           uint8_t* target, uint32_t target_size) {
  static constexpr char kFunction[] = "DeltaReconstructor::ReconstructTarget";
  // Near and same addresses are relative to one window's address space, so entries left from an
  // earlier window would resolve to wrong positions.
  cache_.Reset();
  window_header header;
  const char* reason = nullptr;
  if (!ParseHeader(encoding, encoding_length, header, reason)) return Fail(kFunction, reason);
  // With both sizes equal to the caller's, the bounds below describe the real buffers.
  if (header.source_size != source_size) return Fail(kFunction, "source size does not match");
  if (header.target_size != target_size) return Fail(kFunction, "target size does not match");
  if (header.minimum_match < vaulder::kDeltaMinimumMatchFloor) {
    return Fail(kFunction, "minimum match below 4");
  }

  const uint64_t s = source_size;
  uint64_t produced = 0;
  while (header.code.at != header.code.end) {
    const vaulder::delta_code code =
        vaulder::DecodeDeltaCode(*header.code.at++, header.minimum_match);
    // One code byte holds up to two instructions, and a copy in either half uses the shared
    // code.mode.
    for (const vaulder::delta_code_half& half : {code.first, code.second}) {
      if (half.operation == vaulder::delta_operation::kNone) break;
      uint64_t size = half.size;
      // A table size of 0 means that the size follows as a varint in the code section.
      if (size == 0 && !header.code.Varint(size)) {
        return Fail(kFunction, "instruction size runs past the instruction section");
      }
      // `produced` stays at or below target_size, so the subtraction cannot wrap, while produced +
      // size could.
      if (size > target_size - produced)
        return Fail(kFunction, "instruction writes past the target");
      uint8_t* out = target + produced;
      const uint8_t* bytes = nullptr;
      switch (half.operation) {
        case vaulder::delta_operation::kRun:
          if (!header.data.Take(1, bytes)) return Fail(kFunction, "run byte past the data section");
          std::memset(out, *bytes, size);
          break;
        case vaulder::delta_operation::kAdd:
          if (!header.data.Take(size, bytes))
            return Fail(kFunction, "add runs past the data section");
          std::memcpy(out, bytes, size);
          break;
        case vaulder::delta_operation::kCopy: {
          // Source bytes occupy [0, s) and target bytes start at s. With s = 1000 and 50 bytes
          // produced, here is 1050, and a mode 1 value of 30 gives address 1020, which is target
          // offset 20.
          const uint64_t here = s + produced;
          uint64_t address = 0;
          if (code.mode < vaulder::kDeltaFirstSameMode) {
            uint64_t value = 0;
            if (!header.address.Varint(value)) {
              return Fail(kFunction, "address runs past the address section");
            }
            if (code.mode == 0) {
              address = value;
            } else if (code.mode == 1) {
              if (value > here) return Fail(kFunction, "here address before the window");
              address = here - value;
            } else {
              const uint64_t near = cache_.near_addresses[code.mode - 2];
              if (value > UINT64_MAX - near) return Fail(kFunction, "near address overflows");
              address = near + value;
            }
          } else {
            uint8_t slot_byte = 0;
            if (!header.address.Byte(slot_byte)) {
              return Fail(kFunction, "address runs past the address section");
            }
            // Each same mode covers 256 slots and the byte picks one of them. The last block can
            // reach past the table: with 763 entries, the third block and byte 251 give slot 763,
            // one too many.
            const uint32_t slot = (code.mode - vaulder::kDeltaFirstSameMode) * 256 + slot_byte;
            if (slot >= vaulder::kDeltaSameCacheSize) {
              return Fail(kFunction, "same cache index out of range");
            }
            address = cache_.same_addresses[slot];
          }
          // Runs for each copy, whatever its mode, because later near and same modes depend on the
          // cache having seen the same addresses in the same order as in the encoder.
          cache_.Update(address);
          if (address < s) {
            // A copy that starts in the source must also end there. One that continues into the
            // target has to be encoded as two copies.
            if (size > s - address) return Fail(kFunction, "copy runs past the source");
            std::memcpy(out, source + address, size);
          } else {
            const uint64_t from = address - s;
            // Also keeps `distance` above 0; at 0 the loop below would make no progress.
            if (from >= produced) return Fail(kFunction, "copy from target bytes not yet produced");
            // An overlapping copy repeats the bytes it has just written (RFC 3284 section 3).
            const uint64_t distance = produced - from;
            // Each piece is at most `distance` long, so memcpy's ranges do not overlap. With from
            // = 20, produced = 50 and size = 70, the pieces are 30, 30 and 10 bytes, the later
            // ones reading what the earlier ones wrote.
            for (uint64_t done = 0; done < size;) {
              const uint64_t n = std::min(size - done, distance);
              std::memcpy(out + done, target + from + done, n);
              done += n;
            }
          }
          break;
        }
        case vaulder::delta_operation::kNone:
          break;
      }
      produced += size;
    }
  }
  // Overruns were refused above, so a difference here means that the instructions ended early.
  if (produced != target_size)
    return Fail(kFunction, "decoded length differs from the target size");
  return true;
}
