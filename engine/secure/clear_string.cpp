/*
 * Holds one terminated text block at a time: Reset releases the old block through Clear before it
 * allocates the next.
 */
#include "engine/secure/clear_string.h"

#include <cstdint>

#include "engine/base/secure_memory.h"

ClearString::~ClearString() { Clear(); }

void ClearString::Clear() {
  vaulder::secure_release(reinterpret_cast<uint8_t*>(text), allocated_);
  text = nullptr;
  allocated_ = 0;
}

char* ClearString::Reset(size_t n) {
  Clear();
  text = reinterpret_cast<char*>(vaulder::secure_allocate(n + 1));
  allocated_ = n + 1;
  text[n] = 0;
  return text;
}
