/*
 * Searches each chunk in two passes: first the windows that begin in the tail of earlier data,
 * then those inside the chunk. The tail is renewed only after both, since the first pass still
 * needs the old one. Text, shift table and data all go through Fold, so they agree on case. After
 * a hit, later chunks are ignored.
 */
#include "engine/streams/search_output_stream.h"

#include <algorithm>
#include <iterator>

#include "engine/base/secure_memory.h"

SearchOutputStream::SearchOutputStream(const uint8_t* text, uint32_t length, bool match_case,
                                       bool& found)
    : text_(text, text + length), match_case_(match_case), found_(found) {
  found_ = false;
  const uint32_t n = static_cast<uint32_t>(text_.size());
  std::fill(std::begin(shift_), std::end(shift_), n + 1);
  // A repeated byte keeps its rightmost, smallest shift, so no match is jumped over. For "abc" the
  // shifts are a 3, b 2, c 1 and 4 for other bytes.
  for (uint32_t j = 0; j < n; ++j) shift_[Fold(text_[j])] = n - j;
}

SearchOutputStream::~SearchOutputStream() { vaulder::secure_wipe(text_.data(), text_.size()); }

uint8_t SearchOutputStream::Fold(uint8_t byte) const {
  return !match_case_ && byte >= 'A' && byte <= 'Z' ? static_cast<uint8_t>(byte + ('a' - 'A'))
                                                    : byte;
}

bool SearchOutputStream::Equal(const uint8_t* data) const {
  for (size_t j = 0; j < text_.size(); ++j) {
    if (Fold(data[j]) != Fold(text_[j])) return false;
  }
  return true;
}

bool SearchOutputStream::AppendData(const uint8_t* bytes, uint32_t length, bool) {
  const uint32_t n = static_cast<uint32_t>(text_.size());
  // An empty text must leave here, or n - 1 below would wrap.
  if (found_ || n == 0) return true;
  const uint32_t keep = n - 1;
  // Windows that start in the tail and end in the new bytes.
  ClearBuffer joined;
  // A window starting at the last tail byte needs n - 1 new bytes, so more are never joined. For
  // "abc", tail "ab" and chunk "cy" give "abcy", a hit at 0.
  joined.Preallocate(tail_.GetSize() + std::min(length, keep));
  joined.Append(tail_.GetData(), tail_.GetSize());
  joined.Append(bytes, std::min(length, keep));
  for (uint32_t i = 0; i < tail_.GetSize() && i + n <= joined.GetSize(); ++i) {
    if (Equal(joined.GetData() + i)) {
      found_ = true;
      return true;
    }
  }
  for (uint32_t i = 0; i + n <= length;) {
    if (Equal(bytes + i)) {
      found_ = true;
      return true;
    }
    // No byte follows this window to choose a shift by, and a later start would run past the
    // chunk; the tail covers those.
    if (i + n >= length) break;
    i += shift_[Fold(bytes[i + n])];
  }
  // The tail becomes the last n - 1 bytes of everything seen.
  if (length >= keep) {
    tail_.Set(bytes + (length - keep), keep);
  } else {
    // Short chunks let the tail grow: for "abcd", the chunks "a", "b", "c" leave "abc".
    joined.Clear();
    joined.Preallocate(tail_.GetSize() + length);
    joined.Append(tail_.GetData(), tail_.GetSize());
    joined.Append(bytes, length);
    const uint32_t kept = std::min(joined.GetSize(), keep);
    tail_.Set(joined.GetData() + (joined.GetSize() - kept), kept);
  }
  return true;
}
