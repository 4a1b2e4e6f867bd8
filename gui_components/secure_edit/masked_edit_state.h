// What a masked password edit holds and how keys change it, without any widget.
#ifndef GUI_COMPONENTS_SECURE_EDIT_MASKED_EDIT_STATE_H
#define GUI_COMPONENTS_SECURE_EDIT_MASKED_EDIT_STATE_H

#include <cstdint>
#include <string_view>

#include "engine/secure/obfuscated_string.h"

namespace vaulder_gui {

// The secret lives only in the masked store, as UTF-8 bytes; the caret counts characters (a
// two-byte character is one). There is no selection and no undo history: every change is an
// insertion or a deletion at the caret, so nothing but the store ever holds typed characters.
class MaskedEditState {
 public:
  // Characters (UTF-8 sequences) in the store; what the window shows as asterisks.
  int32_t CharacterCount() const;
  int32_t Caret() const { return caret_; }
  void SetCaret(int32_t character);

  // Inserts UTF-8 text at the caret and moves the caret behind it. The caller wipes `text`.
  void Insert(std::string_view utf8);
  void Backspace();
  void Delete();
  // Empties the store and puts the caret at 0.
  void Clear();

  const ObfuscatedString& Text() const { return store_; }
  void SetText(const ObfuscatedString& text);

 private:
  // The byte offset of character `character` in the store.
  int32_t ByteOffset(int32_t character) const;
  // The byte length of the character starting at byte `offset`.
  int32_t CharacterBytes(int32_t offset) const;

  ObfuscatedString store_;
  int32_t caret_ = 0;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_SECURE_EDIT_MASKED_EDIT_STATE_H
