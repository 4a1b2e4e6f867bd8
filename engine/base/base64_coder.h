// Base64 (RFC 4648 section 4: standard alphabet, "=" padding, no line breaks).
//
// The coder keeps its input and result buffers until the next operation or its destruction;
// both are wiped before they are released, since the coder carries credentials. Buffers grow
// in steps of 4096 bytes and are zero-filled beyond the data, so the encoded buffer always
// reads as a terminated text. One coder belongs to one thread.
#ifndef ENGINE_BASE_BASE64_CODER_H
#define ENGINE_BASE_BASE64_CODER_H

#include <cstdint>
#include <memory>

class Base64Coder {
 public:
  Base64Coder() = default;
  ~Base64Coder();
  Base64Coder(const Base64Coder&) = delete;
  Base64Coder& operator=(const Base64Coder&) = delete;

  // Encodes the text without its terminator; a null text does nothing.
  void Encode(const char* text);
  void Encode(const uint8_t* bytes, uint32_t length);

  // Decodes, ignoring the bytes 7 to 13 and the space. Groups of four characters give three
  // bytes less one per "="; a last group of two or three characters without padding gives one
  // or two bytes. An alphabet character with bit 7 set counts as the character itself.
  // False, with an empty result, for any other byte, a lone last character, or "=" anywhere
  // but the end of the last group. A null text does nothing and answers true.
  [[nodiscard]] bool Decode(const char* text);
  [[nodiscard]] bool Decode(const uint8_t* bytes, uint32_t length);

  // The results; valid until the next operation. GetEncoded() is terminated ("" before any
  // operation); GetDecoded() is null before the first one.
  const uint8_t* GetDecoded() const { return decoded_.get(); }
  const char* GetEncoded() const;
  uint32_t GetDecodedLength() const { return decoded_length_; }
  uint32_t GetEncodedLength() const { return encoded_length_; }
  uint32_t GetEncodedCapacity() const { return encoded_capacity_; }
  uint32_t GetDecodedCapacity() const { return decoded_capacity_; }

 private:
  struct Group {
    uint8_t bytes[4];
    uint8_t count;
  };

  void ReserveEncoded(uint32_t n);
  void ReserveDecoded(uint32_t n);
  void SetEncodedInput(const uint8_t* bytes, uint32_t n);
  void SetDecodedInput(const uint8_t* bytes, uint32_t n);
  static void EncodeGroup(const Group& group, uint8_t out[4]);
  // The number of bytes the group carries, or -1 when it is malformed.
  static int DecodeGroup(const Group& group, bool last, uint8_t out[3]);
  static void SplitToSextets(const uint8_t in[3], uint8_t out[4]);
  static void JoinSextets(const uint8_t in[4], uint8_t out[3]);
  static bool IsSkippedChar(uint8_t c);
  // True when `bytes` points into one of the coder's own buffers (which the next operation
  // clears before it reads its input).
  bool Owns(const uint8_t* bytes) const;

  std::unique_ptr<uint8_t[]> decoded_;
  std::unique_ptr<uint8_t[]> encoded_;
  uint32_t decoded_capacity_ = 0;
  uint32_t encoded_capacity_ = 0;
  uint32_t decoded_length_ = 0;
  uint32_t encoded_length_ = 0;
};

#endif  // ENGINE_BASE_BASE64_CODER_H
