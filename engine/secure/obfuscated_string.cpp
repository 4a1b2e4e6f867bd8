/*
 * Keeps a string XORed with a one-byte mask and edits, searches and converts it by unmasking
 * single characters. Empty draws the mask and starts a fresh block; text from another string or a
 * stored form then goes through AppendMasked, Append and InsertAt, which take off the source's
 * mask and put on this string's. InsertAt is the step that lengthens the string and keeps
 * capacity_ above length_. Bytes past length_ stay zero. The stored forms carry the mask beside
 * the masked bytes, so they are written without unmasking.
 */
#include "engine/secure/obfuscated_string.h"

#include <cstring>
#include <limits>

#include "engine/base/fatal_error.h"
#include "engine/base/secure_memory.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/clear_string.h"
#include "engine/secure/protected_buffer.h"
#include "engine/serialization/byte_order.h"
#include "engine/serialization/serializer.h"
#include "platform/memory_protection.h"

namespace {

constexpr uint32_t kMaxArrayEntry = 0x7FFFFF;

bool is_ascii_alphanumeric(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

ObfuscatedString::ObfuscatedString() { Empty(); }

ObfuscatedString::ObfuscatedString(const char* text) { *this = text; }

ObfuscatedString::ObfuscatedString(const ObfuscatedString& other) : serialized_class(other) {
  Empty();
  SetCapacity(other.length_);
  AppendMasked(other.data_, other.length_, other.mask_);
}

ObfuscatedString& ObfuscatedString::operator=(const ObfuscatedString& other) {
  // Without this check Empty would wipe the characters before they are copied.
  if (this == &other) return *this;
  Empty();
  SetCapacity(other.length_);
  AppendMasked(other.data_, other.length_, other.mask_);
  return *this;
}

ObfuscatedString& ObfuscatedString::operator=(const char* text) {
  Empty();
  if (text == nullptr) return *this;
  const size_t n = std::strlen(text);
  // Lengths are int32_t, and a longer text would leave no room to add kGrowth; the limit is
  // 2147483647 - 256 = 2147483391.
  if (n >= static_cast<size_t>(std::numeric_limits<int32_t>::max() - kGrowth)) {
    VAULDER_FATAL("ObfuscatedString::ObfuscatedString");
  }
  SetCapacity(static_cast<int32_t>(n));
  for (size_t i = 0; i < n; ++i) Append(text[i]);
  return *this;
}

ObfuscatedString::~ObfuscatedString() { Release(); }

void ObfuscatedString::Release() {
  vaulder::secure_release(data_, static_cast<size_t>(capacity_));
  data_ = nullptr;
  length_ = capacity_ = 0;
}

void ObfuscatedString::Empty() {
  Release();
  data_ = vaulder::secure_allocate(kGrowth);
  std::memset(data_, 0, kGrowth);
  capacity_ = kGrowth;
  mask_ = platform::DrawMaskByte();
}

// An n between length and capacity shrinks the block: after Empty, SetCapacity(10) turns 256 bytes
// into 10, and the tenth Append then grows it to 266. Any n above length_ leaves room for the zero
// byte at index length_, which is copied too.
void ObfuscatedString::SetCapacity(int32_t n) {
  if (n <= length_) return;
  uint8_t* storage = vaulder::secure_allocate(static_cast<size_t>(n));
  const size_t kept = static_cast<size_t>(length_) + 1;
  std::memcpy(storage, data_, kept);
  std::memset(storage + kept, 0, static_cast<size_t>(n) - kept);
  // Release zeroes length_, so it is saved first; the old block is freed only after its bytes are
  // copied.
  const int32_t length = length_;
  Release();
  data_ = storage;
  length_ = length;
  capacity_ = n;
}

char ObfuscatedString::GetAt(int32_t i) const {
  if (i < 0 || i >= length_) VAULDER_FATAL("ObfuscatedString::GetAt");
  return static_cast<char>(data_[i] ^ mask_);
}

void ObfuscatedString::SetAt(int32_t i, char c) {
  if (i < 0 || i >= length_) VAULDER_FATAL("ObfuscatedString::SetAt");
  data_[i] = static_cast<uint8_t>(c) ^ mask_;
}

void ObfuscatedString::InsertAt(int32_t i, char c) {
  if (i < 0 || i > length_) VAULDER_FATAL("ObfuscatedString::InsertAt");
  // Growing while one byte is still spare keeps capacity_ above length_: with 256 bytes, adding
  // the 256th character first grows the block to 512.
  if (length_ + 1 >= capacity_) {
    if (capacity_ > std::numeric_limits<int32_t>::max() - kGrowth) {
      VAULDER_FATAL("ObfuscatedString::InsertAt");
    }
    SetCapacity(capacity_ + kGrowth);
  }
  std::memmove(data_ + i + 1, data_ + i, static_cast<size_t>(length_ - i));
  data_[i] = static_cast<uint8_t>(c) ^ mask_;
  ++length_;
}

char ObfuscatedString::RemoveAt(int32_t i) {
  if (i < 0 || i >= length_) VAULDER_FATAL("ObfuscatedString::RemoveAt");
  const char c = static_cast<char>(data_[i] ^ mask_);
  std::memmove(data_ + i, data_ + i + 1, static_cast<size_t>(length_ - i - 1));
  --length_;
  // Clears the leftover copy of the last character, or the removed character itself if it was the
  // last, so bytes past length_ stay zero.
  data_[length_] = 0;
  return c;
}

void ObfuscatedString::Append(char c) { InsertAt(length_, c); }

void ObfuscatedString::Append(const ObfuscatedString& other) {
  // Appending may grow the block and free the old one while its bytes are still being read, so a
  // copy serves as the source.
  if (&other == this) {
    const ObfuscatedString copy(other);
    Append(copy);
    return;
  }
  if (length_ + other.length_ >= capacity_) SetCapacity(capacity_ + kGrowth);
  AppendMasked(other.data_, other.length_, other.mask_);
}

void ObfuscatedString::AppendMasked(const uint8_t* stored, int32_t n, uint8_t mask) {
  for (int32_t j = 0; j < n; ++j) Append(static_cast<char>(stored[j] ^ mask));
}

void ObfuscatedString::GetSubstring(int32_t count, const ObfuscatedString& source, int32_t start) {
  // The sum is taken in 64 bits, since start + count could overflow int32_t. A count of 0 is
  // refused too, even for an empty source.
  if (start < 0 || count <= 0 || start >= source.length_ ||
      static_cast<int64_t>(start) + count > source.length_) {
    VAULDER_FATAL("ObfuscatedString::GetSubstring");
  }
  // Empty would wipe the source; the second call gets a separate object and so goes past this
  // branch.
  if (&source == this) {
    const ObfuscatedString copy(source);
    GetSubstring(count, copy, start);
    return;
  }
  Empty();
  SetCapacity(count);
  AppendMasked(source.data_ + start, count, source.mask_);
}

void ObfuscatedString::GetClearString(ClearString& out) const {
  char* text = out.Reset(static_cast<size_t>(length_));
  for (int32_t i = 0; i < length_; ++i) text[i] = static_cast<char>(data_[i] ^ mask_);
}

void ObfuscatedString::MakeLower() {
  for (int32_t i = 0; i < length_; ++i) {
    const uint8_t c = data_[i] ^ mask_;
    if (c >= 'A' && c <= 'Z') data_[i] = static_cast<uint8_t>(c + 0x20) ^ mask_;
  }
}

// The bytes share one mask, so they can trade places without being unmasked.
void ObfuscatedString::MakeReverse() {
  for (int32_t i = 0, j = length_ - 1; i < j; ++i, --j) {
    const uint8_t t = data_[i];
    data_[i] = data_[j];
    data_[j] = t;
  }
}

void ObfuscatedString::MakeLowerAlphanumeric() {
  MakeLower();
  // Going backwards, RemoveAt shifts down only characters already checked, so none is skipped.
  for (int32_t i = length_ - 1; i >= 0; --i) {
    if (!is_ascii_alphanumeric(data_[i] ^ mask_)) RemoveAt(i);
  }
}

// The scan runs on to the end of first even after a difference; found keeps the result of the
// earliest one. "ab" against "ac" gives 1 at i = 1, as 'b' < 'c'; "ab" against "a" gives -1 once
// second has run out.
int ObfuscatedString::Compare(const ObfuscatedString& first, const ObfuscatedString& second) {
  int result = 0;
  bool found = false;
  for (int32_t i = 0; i < first.length_; ++i) {
    const auto a = static_cast<int8_t>(first.data_[i] ^ first.mask_);
    if (i >= second.length_) {
      if (!found) result = -1;
      found = true;
      continue;
    }
    const auto b = static_cast<int8_t>(second.data_[i] ^ second.mask_);
    if (!found && a != b) {
      result = a > b ? -1 : 1;
      found = true;
    }
  }
  // No difference over the whole of first: with unequal lengths, first is a proper prefix of
  // second.
  if (!found) result = first.length_ != second.length_ ? 1 : 0;
  return result;
}

int ObfuscatedString::Compare(const char* first, const ObfuscatedString& second) {
  const ObfuscatedString masked(first);
  return Compare(masked, second);
}

bool ObfuscatedString::Contains(const ObfuscatedString& needle) const {
  if (needle.length_ == 0 || needle.length_ > length_) return false;
  for (int32_t start = 0; start + needle.length_ <= length_; ++start) {
    int32_t j = 0;
    while (j < needle.length_ && (data_[start + j] ^ mask_) == (needle.data_[j] ^ needle.mask_)) {
      ++j;
    }
    if (j == needle.length_) return true;
  }
  return false;
}

bool ObfuscatedString::ContainsNoCase(const ObfuscatedString& needle) const {
  ObfuscatedString haystack(*this);
  ObfuscatedString lowered(needle);
  haystack.MakeLower();
  lowered.MakeLower();
  return haystack.Contains(lowered);
}

bool ObfuscatedString::ContainsNoCase(const char* needle) const {
  const ObfuscatedString masked(needle);
  return ContainsNoCase(masked);
}

// An empty string becomes an empty buffer, without mask or length, which GetFromProtectedBuffer
// reads back as empty. Otherwise five bytes precede the characters, so 11 characters take 16
// bytes.
void ObfuscatedString::SetToProtectedBuffer(ProtectedBuffer& out) const {
  out.Set(nullptr, 0);
  if (length_ == 0) return;
  ClearBuffer form;
  form.SetSize(static_cast<uint32_t>(length_) + 5);
  form[0] = mask_;
  vaulder::byte_order::store_le32(form.GetData() + 1, static_cast<uint32_t>(length_));
  std::memcpy(form.GetData() + 5, data_, static_cast<size_t>(length_));
  out.Set(form.GetData(), form.GetSize());
}

void ObfuscatedString::GetFromProtectedBuffer(const ProtectedBuffer& in) {
  Empty();
  ClearBuffer form;
  in.GetClearBuffer(form);
  if (form.GetSize() == 0) return;
  // The order matters: the size test comes first to keep the length read inside the form and the
  // subtraction from wrapping.
  if (form.GetSize() < 5 ||
      vaulder::byte_order::load_le32(form.GetData() + 1) != form.GetSize() - 5 ||
      form.GetSize() - 5 >= static_cast<uint32_t>(std::numeric_limits<int32_t>::max() - kGrowth)) {
    VAULDER_FATAL("ObfuscatedString::GetFromProtectedBuffer");
  }
  const auto count = static_cast<int32_t>(form.GetSize() - 5);
  SetCapacity(count);
  AppendMasked(form.GetData() + 5, count, form[0]);
}

void ObfuscatedString::BufferizeObfuscatedStringArray(ClearBuffer& out,
                                                      const std::vector<ObfuscatedString>& array) {
  if (array.empty() || array.size() > kMaxArrayEntry) {
    VAULDER_FATAL("ObfuscatedString::BufferizeObfuscatedStringArray");
  }
  // Summed in 64 bits so that the limit test sees the true total: lengths 5, 0 and 9 give 4 + 10 +
  // 5 + 14 = 33.
  uint64_t total = 4;
  for (const ObfuscatedString& s : array) total += static_cast<uint64_t>(s.length_) + 5;
  if (total > std::numeric_limits<uint32_t>::max()) {
    VAULDER_FATAL("ObfuscatedString::BufferizeObfuscatedStringArray");
  }
  out.SetSize(static_cast<uint32_t>(total));
  uint8_t* p = out.GetData();
  vaulder::byte_order::store_le32(p, static_cast<uint32_t>(array.size()));
  p += 4;
  for (const ObfuscatedString& s : array) {
    vaulder::byte_order::store_le32(p, static_cast<uint32_t>(s.length_));
    p[4] = s.mask_;
    std::memcpy(p + 5, s.data_, static_cast<size_t>(s.length_));
    p += 5 + s.length_;
  }
}

bool ObfuscatedString::DebufferizeObfuscatedStringArray(const ClearBuffer& in,
                                                        std::vector<ObfuscatedString>& array) {
  array.clear();
  const uint8_t* p = in.GetData();
  uint32_t remaining = in.GetSize();
  if (remaining < 4) return false;
  const uint32_t count = vaulder::byte_order::load_le32(p);
  if (count < 1 || count > kMaxArrayEntry) {
    VAULDER_FATAL("ObfuscatedString::DebufferizeObfuscatedStringArray");
  }
  p += 4;
  remaining -= 4;
  for (uint32_t i = 0; i < count; ++i) {
    if (remaining < 4) return false;
    const uint32_t length = vaulder::byte_order::load_le32(p);
    // The writer puts out empty strings too, so length 0 is accepted.
    if (length > kMaxArrayEntry) {
      VAULDER_FATAL("ObfuscatedString::DebufferizeObfuscatedStringArray");
    }
    p += 4;
    remaining -= 4;
    // Testing for the mask byte first keeps remaining - 1 from wrapping to a huge value when
    // nothing is left.
    if (remaining < 1 || remaining - 1 < length) return false;
    ObfuscatedString s;
    s.SetCapacity(static_cast<int32_t>(length));
    s.AppendMasked(p + 1, static_cast<int32_t>(length), p[0]);
    array.push_back(s);
    p += 1 + length;
    remaining -= 1 + length;
  }
  // Bytes left after the last string are ignored.
  return true;
}

void ObfuscatedString::bufferize(vaulder_serializer& serializer) {
  if (serializer.is_storing()) {
    uint8_t mask = mask_;
    serializer.bufferize(mask);
    serializer.write_varint32(static_cast<uint32_t>(length_));
    serializer.write_bytes(data_, static_cast<uint32_t>(length_));
    return;
  }
  // Emptying first means that a refused length leaves an empty string, not the old text.
  Empty();
  uint8_t mask = 0;
  serializer.bufferize(mask);
  const uint32_t length = serializer.read_varint32();
  if (length >= static_cast<uint32_t>(std::numeric_limits<int32_t>::max() - kGrowth)) {
    vaulder::throw_serialization_failure("vaulder_serializer::bufferize: failed sanity check");
  }
  // The bytes must be present before the storage for them is reserved.
  const uint8_t* stored = serializer.read_bytes(length);
  SetCapacity(static_cast<int32_t>(length));
  // The mask read from the input serves only to unmask; the string keeps the one Empty drew.
  AppendMasked(stored, static_cast<int32_t>(length), mask);
}
