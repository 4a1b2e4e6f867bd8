/*
 * Converts between bytes and base64 text through two heap buffers that live as long as the coder.
 * Encode copies its input into the decoded buffer and writes text to the encoded one; Decode
 * strips whitespace into the encoded buffer and writes bytes to the decoded one. Either way the
 * work goes group by group, and the length fields mark how far each buffer is filled. Reserving a
 * buffer clears it, so input that lies in the coder's own memory is copied out first.
 */
#include "engine/base/base64_coder.h"

#include <string.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both markers lie above 63, so they cannot be mistaken for a six-bit value.
constexpr uint8_t kInvalid = 0xFE;
constexpr uint8_t kPad = 0xFF;

// Byte -> six-bit value, kPad for "=", kInvalid otherwise; bit 7 of the byte is ignored for
// alphabet characters and "=".
constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> table{};
  // Zero is the value of 'A', so a zeroed entry would accept every foreign byte.
  for (auto& entry : table) entry = kInvalid;
  for (uint8_t value = 0; value < 64; ++value) {
    const auto c = static_cast<uint8_t>(kAlphabet[value]);
    table[c] = value;
    // For example 'Z' is 0x5A, so 0xDA gives 25 as well.
    table[c | 0x80] = value;
  }
  table['='] = kPad;
  table['=' | 0x80] = kPad;
  return table;
}

constexpr std::array<uint8_t, 256> kDecodeTable = MakeDecodeTable();

// Replaces the buffer when n exceeds its capacity (by (n / 4096 + 1) * 4096 bytes, the old one
// wiped), then zero-fills it whole.
void Reserve(std::unique_ptr<uint8_t[]>* buffer, uint32_t* capacity, uint32_t n) {
  // The null test makes even n = 0 allocate, so the buffer exists after any reservation.
  if (n > *capacity || *buffer == nullptr) {
    if (*buffer != nullptr) explicit_bzero(buffer->get(), *capacity);
    // A new buffer is always larger than n: 4095 gives 4096 bytes and 4096 gives 8192, which
    // leaves room for a terminating zero.
    const uint32_t size = (n / 4096 + 1) * 4096;
    buffer->reset(new uint8_t[size]);
    *capacity = size;
  }
  // Clears a reused buffer too, so nothing of an earlier, longer result stays behind the new one.
  explicit_bzero(buffer->get(), *capacity);
}

}  // namespace

Base64Coder::~Base64Coder() {
  if (decoded_ != nullptr) explicit_bzero(decoded_.get(), decoded_capacity_);
  if (encoded_ != nullptr) explicit_bzero(encoded_.get(), encoded_capacity_);
}

const char* Base64Coder::GetEncoded() const {
  return encoded_ != nullptr ? reinterpret_cast<const char*>(encoded_.get()) : "";
}

void Base64Coder::ReserveEncoded(uint32_t n) {
  Reserve(&encoded_, &encoded_capacity_, n);
  encoded_length_ = 0;
}

void Base64Coder::ReserveDecoded(uint32_t n) {
  Reserve(&decoded_, &decoded_capacity_, n);
  decoded_length_ = 0;
}

void Base64Coder::SetDecodedInput(const uint8_t* bytes, uint32_t n) {
  ReserveDecoded(n);
  // An empty input may come with a null pointer, which memcpy must not be given.
  if (n != 0) std::memcpy(decoded_.get(), bytes, n);
  decoded_length_ = n;
}

void Base64Coder::SetEncodedInput(const uint8_t* bytes, uint32_t n) {
  // n is an upper bound, since skipping only shortens the text: "YW Jj" reserves for 5 and stores
  // 4.
  ReserveEncoded(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (!IsSkippedChar(bytes[i])) encoded_[encoded_length_++] = bytes[i];
  }
}

bool Base64Coder::IsSkippedChar(uint8_t c) { return (c >= 7 && c <= 13) || c == ' '; }

// "foo" is 0x66 0x6F 0x6F and splits into 25, 38, 61, 47, which the alphabet turns into "Zm9v".
void Base64Coder::SplitToSextets(const uint8_t in[3], uint8_t out[4]) {
  out[0] = in[0] >> 2;
  out[1] = static_cast<uint8_t>(((in[0] & 0x03) << 4) | (in[1] >> 4));
  out[2] = static_cast<uint8_t>(((in[1] & 0x0F) << 2) | (in[2] >> 6));
  out[3] = in[2] & 0x3F;
}

// The inverse of SplitToSextets; each input must be below 64. The casts drop the high bits that
// the previous byte already took: 25 and 38 give 102, which is 'f'.
void Base64Coder::JoinSextets(const uint8_t in[4], uint8_t out[3]) {
  out[0] = static_cast<uint8_t>((in[0] << 2) | (in[1] >> 4));
  out[1] = static_cast<uint8_t>((in[1] << 4) | (in[2] >> 2));
  out[2] = static_cast<uint8_t>((in[2] << 6) | in[3]);
}

// Unused bytes of a short group must be zero, because their bits still enter the sextets. "f"
// gives 25, 32, 0, 0, and the two trailing letters are then overwritten to give "Zg==".
void Base64Coder::EncodeGroup(const Group& group, uint8_t out[4]) {
  uint8_t sextets[4];
  SplitToSextets(group.bytes, sextets);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(kAlphabet[sextets[i]]);
  if (group.count < 3) out[3] = '=';
  if (group.count < 2) out[2] = '=';
}

int Base64Coder::DecodeGroup(const Group& group, bool last, uint8_t out[3]) {
  uint8_t sextets[4] = {0, 0, 0, 0};
  int data = 0;
  for (int i = 0; i < group.count; ++i) {
    const uint8_t value = kDecodeTable[group.bytes[i]];
    if (value == kInvalid) return -1;
    if (value == kPad) {
      // Padding only in the third and fourth place of the last group, and only at its end.
      if (!last || i < 2) return -1;
      // The sextet stays zero and data stops counting, so a later alphabet character no longer
      // matches its index.
      continue;
    }
    // Refuses data after padding: in "YQ=j" the 'j' is at index 3 while data is 2.
    if (data != i) return -1;
    sextets[i] = value;
    ++data;
  }
  // One sextet holds six bits, too few for a byte.
  if (data < 2) return -1;
  JoinSextets(sextets, out);
  // Four, three or two sextets carry three, two or one bytes, although JoinSextets always writes
  // three.
  return data - 1;
}

void Base64Coder::Encode(const char* text) {
  if (text == nullptr) return;
  Encode(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)));
}

bool Base64Coder::Owns(const uint8_t* bytes) const {
  const auto inside = [bytes](const std::unique_ptr<uint8_t[]>& buffer, uint32_t capacity) {
    return buffer != nullptr && bytes >= buffer.get() && bytes < buffer.get() + capacity;
  };
  return inside(decoded_, decoded_capacity_) || inside(encoded_, encoded_capacity_);
}

void Base64Coder::Encode(const uint8_t* bytes, uint32_t length) {
  // The copy lies outside both buffers, so the nested call does not come back here.
  if (length != 0 && Owns(bytes)) {
    std::vector<uint8_t> copy(bytes, bytes + length);
    Encode(copy.data(), length);
    explicit_bzero(copy.data(), copy.size());
    return;
  }
  SetDecodedInput(bytes, length);
  // Four characters per three bytes stay within twice the length, as 3000 bytes give 4000
  // characters. A single byte needs 4 rather than 2, which the 4096-byte minimum covers.
  ReserveEncoded(2 * length);
  for (uint32_t at = 0; at < length; at += 3) {
    Group group{{0, 0, 0, 0}, static_cast<uint8_t>(length - at < 3 ? length - at : 3)};
    std::memcpy(group.bytes, decoded_.get() + at, group.count);
    EncodeGroup(group, encoded_.get() + encoded_length_);
    encoded_length_ += 4;
    explicit_bzero(group.bytes, sizeof group.bytes);
  }
}

bool Base64Coder::Decode(const char* text) {
  if (text == nullptr) return true;
  return Decode(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)));
}

bool Base64Coder::Decode(const uint8_t* bytes, uint32_t length) {
  if (length != 0 && Owns(bytes)) {
    std::vector<uint8_t> copy(bytes, bytes + length);
    const bool decoded = Decode(copy.data(), length);
    explicit_bzero(copy.data(), copy.size());
    return decoded;
  }
  // Whitespace has to go before grouping, or the groups of four would be cut in the wrong places.
  SetEncodedInput(bytes, length);
  ReserveDecoded(length);
  for (uint32_t at = 0; at < encoded_length_; at += 4) {
    const uint32_t left = encoded_length_ - at;
    Group group{{0, 0, 0, 0}, static_cast<uint8_t>(left < 4 ? left : 4)};
    std::memcpy(group.bytes, encoded_.get() + at, group.count);
    // Only the final group may hold padding, so "YQ==Zm9v" fails at its first group, where 8
    // characters are left.
    const int carried = DecodeGroup(group, left <= 4, decoded_.get() + decoded_length_);
    explicit_bzero(group.bytes, sizeof group.bytes);
    if (carried < 0) {
      // Earlier groups may already have produced bytes; this wipes them and resets the length, so
      // a failure leaves no partial result.
      ReserveDecoded(length);
      return false;
    }
    decoded_length_ += static_cast<uint32_t>(carried);
  }
  // The last group may have written zero bytes past the data; the buffer stays zero there.
  explicit_bzero(decoded_.get() + decoded_length_, decoded_capacity_ - decoded_length_);
  return true;
}
