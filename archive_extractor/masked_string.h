// A string that never holds its characters in clear: each byte is stored XOR a mask byte,
// and the terminator as the mask itself. The secret phrase of an archive lives in one from
// the first keystroke until the archive is opened.
#ifndef ARCHIVE_EXTRACTOR_MASKED_STRING_H
#define ARCHIVE_EXTRACTOR_MASKED_STRING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "archive_format/passphrase_keys.h"

namespace vaulder::extractor {

class MaskedString final : public archive::phrase_source {
 public:
  static constexpr std::size_t kGrowthStep = 255;

  // `tick` gives milliseconds, from which the mask is drawn (modulo 255, never 0); empty:
  // the steady clock.
  explicit MaskedString(std::function<uint64_t()> tick = {});
  ~MaskedString() override;
  MaskedString(const MaskedString&) = delete;
  MaskedString& operator=(const MaskedString&) = delete;

  // Wipes and frees the storage, then starts empty with a new mask.
  void Clear();
  // Makes room for `n` characters, moving into a new block when the length is below `n`.
  void Reserve(std::size_t n);
  // 0 beyond the length, else the character in clear.
  uint8_t At(std::size_t i) const;
  // Only for i below the length, or i equal to the length with c = 0.
  void SetAt(std::size_t i, uint8_t c);
  // Ignored beyond the length; grows by the growth step when full.
  void Insert(std::size_t i, uint8_t c);
  // Ignored beyond the length or when empty.
  void Remove(std::size_t i);
  void Assign(const MaskedString& other);
  std::size_t Length() const { return length_; }

  std::size_t size() const override { return length_; }
  uint8_t byte_at(std::size_t index) const override { return At(index); }

  uint8_t mask_for_test() const { return mask_; }

 private:
  void NewMask();
  void Allocate(std::size_t capacity);
  void Release();

  std::function<uint64_t()> tick_;
  std::unique_ptr<uint8_t[]> data_;
  std::size_t capacity_ = 0;  // characters, the terminator not counted
  std::size_t length_ = 0;
  uint8_t mask_ = 1;
};

}  // namespace vaulder::extractor

#endif  // ARCHIVE_EXTRACTOR_MASKED_STRING_H
