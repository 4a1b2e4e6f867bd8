/*
 * Edits a UTF-8 secret byte by byte inside its masked store while counting in characters. A byte
 * starts a character unless its top two bits are 10, and each edit walks the store from the front
 * to turn the caret into a byte offset. Callers see character positions only, kept between 0 and
 * the character count.
 */
#include "gui_components/secure_edit/masked_edit_state.h"

#include <algorithm>

namespace vaulder_gui {

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

int32_t MaskedEditState::CharacterCount() const {
  int32_t count = 0;
  for (int32_t i = 0; i < store_.GetLength(); ++i) {
    if (!IsContinuation(store_.GetAt(i))) ++count;
  }
  return count;
}

int32_t MaskedEditState::ByteOffset(int32_t character) const {
  int32_t offset = 0;
  // In "aéb" (four bytes) character 2 is found at offset 3. A position equal to the count yields
  // the store's length, which is where Insert appends.
  for (int32_t seen = 0; offset < store_.GetLength(); ++offset) {
    if (!IsContinuation(store_.GetAt(offset)) && seen++ == character) break;
  }
  return offset;
}

int32_t MaskedEditState::CharacterBytes(int32_t offset) const {
  int32_t end = offset + 1;
  while (end < store_.GetLength() && IsContinuation(store_.GetAt(end))) ++end;
  return end - offset;
}

void MaskedEditState::SetCaret(int32_t character) {
  caret_ = std::clamp(character, 0, CharacterCount());
}

void MaskedEditState::Insert(std::string_view utf8) {
  int32_t offset = ByteOffset(caret_);
  store_.SetCapacity(store_.GetLength() + static_cast<int32_t>(utf8.size()) + 1);
  for (char c : utf8) {
    store_.InsertAt(offset++, c);
    // A two-byte character moves the offset by 2 but the caret by 1.
    if (!IsContinuation(c)) ++caret_;
  }
}

void MaskedEditState::Backspace() {
  if (caret_ == 0) return;
  --caret_;
  Delete();
}

void MaskedEditState::Delete() {
  if (caret_ >= CharacterCount()) return;
  const int32_t offset = ByteOffset(caret_);
  // The offset stays put because the bytes behind the removed one move down into its place.
  for (int32_t n = CharacterBytes(offset); n > 0; --n) static_cast<void>(store_.RemoveAt(offset));
}

void MaskedEditState::Clear() {
  store_.Empty();
  caret_ = 0;
}

void MaskedEditState::SetText(const ObfuscatedString& text) {
  if (&text != &store_) store_ = text;
  caret_ = CharacterCount();
}

}  // namespace vaulder_gui
