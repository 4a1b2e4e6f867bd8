// ObfuscatedString: an 8-bit character string whose stored characters are masked.
#ifndef ENGINE_SECURE_OBFUSCATED_STRING_H
#define ENGINE_SECURE_OBFUSCATED_STRING_H

#include <cstdint>
#include <vector>

#include "engine/serialization/serialized_class.h"

class ClearBuffer;
class ClearString;
class ProtectedBuffer;

// Every stored byte is the character XOR the string's mask (1..254), drawn anew from the
// system random source whenever the string is emptied (construction, assignment, reading).
// Clear characters exist only inside an operation and in the results callers ask for.
// Storage (capacity bytes, always above the length) is wiped before every release.
// Out-of-range positions are fatal stops. Serializable with class tag 19, version 2:
//   members = mask byte, varint length n, the n stored (masked) bytes.
class ObfuscatedString : public vaulder::serialized_class<ObfuscatedString, 19, 2, 2> {
 public:
  static constexpr int32_t kGrowth = 256;

  ObfuscatedString();
  // The characters of a zero-terminated text (null gives empty).
  explicit ObfuscatedString(const char* text);
  ObfuscatedString(const ObfuscatedString& other);
  // The copy is masked with this string's new mask. Self-assignment leaves it unchanged.
  ObfuscatedString& operator=(const ObfuscatedString& other);
  ObfuscatedString& operator=(const char* text);
  ~ObfuscatedString() override;

  // Wipes and frees the storage, allocates kGrowth bytes, length 0, draws a new mask.
  void Empty();
  // A reserve: nothing when n <= length; else new storage of exactly n bytes.
  void SetCapacity(int32_t n);

  int32_t GetLength() const { return length_; }
  int32_t GetCapacity() const { return capacity_; }
  uint8_t GetMask() const { return mask_; }
  // The stored (masked) bytes.
  const uint8_t* GetStoredData() const { return data_; }

  char GetAt(int32_t i) const;
  void SetAt(int32_t i, char c);
  void InsertAt(int32_t i, char c);
  // Removes and answers the clear character at i.
  char RemoveAt(int32_t i);
  void Append(char c);
  void Append(const ObfuscatedString& other);
  // Makes this string the `count` characters of `source` from `start`.
  void GetSubstring(int32_t count, const ObfuscatedString& source, int32_t start);
  // The clear characters and a terminating NUL in new storage of `out`.
  void GetClearString(ClearString& out) const;

  void MakeLower();
  void MakeReverse();
  void MakeLowerAlphanumeric();

  // Compares clear characters as signed 8-bit values over every position of `first`:
  // 0 equal, -1 when first sorts after second, +1 when it sorts before (a proper prefix
  // sorts first).
  static int Compare(const ObfuscatedString& first, const ObfuscatedString& second);
  static int Compare(const char* first, const ObfuscatedString& second);
  bool Contains(const ObfuscatedString& needle) const;
  bool ContainsNoCase(const ObfuscatedString& needle) const;
  bool ContainsNoCase(const char* needle) const;

  // Protected form: u8 mask, u32 LE length, the stored (masked) bytes.
  void SetToProtectedBuffer(ProtectedBuffer& out) const;
  void GetFromProtectedBuffer(const ProtectedBuffer& in);

  // String-array form: u32 LE count, then per string u32 LE length, u8 mask, the stored
  // bytes. An empty array is a fatal stop.
  static void BufferizeObfuscatedStringArray(ClearBuffer& out,
                                             const std::vector<ObfuscatedString>& array);
  // False when the input is cut short (the strings read so far stay in `array`); a count
  // outside 1..0x7FFFFF or a length above 0x7FFFFF is a fatal stop.
  static bool DebufferizeObfuscatedStringArray(const ClearBuffer& in,
                                               std::vector<ObfuscatedString>& array);

  void bufferize(vaulder_serializer& serializer) override;

 private:
  void Release();
  // Appends stored bytes masked with `mask`, re-masked with this string's mask.
  void AppendMasked(const uint8_t* stored, int32_t n, uint8_t mask);

  uint8_t* data_ = nullptr;
  uint8_t mask_ = 0;
  int32_t length_ = 0;
  int32_t capacity_ = 0;
};

#endif  // ENGINE_SECURE_OBFUSCATED_STRING_H
