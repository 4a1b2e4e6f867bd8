// ClearString: a zero-terminated text for code that needs one, wiped before it is freed.
#ifndef ENGINE_SECURE_CLEAR_STRING_H
#define ENGINE_SECURE_CLEAR_STRING_H

#include <cstddef>

class ClearString {
 public:
  ClearString() = default;
  ClearString(const ClearString&) = delete;
  ClearString& operator=(const ClearString&) = delete;
  virtual ~ClearString();

  // Wipes and frees the text, then owns `n` + 1 bytes of new storage (uninitialised apart
  // from the terminator at index n), which it answers for the caller to fill.
  char* Reset(size_t n);
  // Wipes and frees the text; text becomes null.
  void Clear();

  // The owned text, or null. Public to its users: they read it and may change characters.
  char* text = nullptr;

 private:
  size_t allocated_ = 0;
};

#endif  // ENGINE_SECURE_CLEAR_STRING_H
