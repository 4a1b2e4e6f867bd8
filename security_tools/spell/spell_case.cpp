/*
 * Lower-cases the spell checker's words in place on a copy, so the byte length never changes.
 */
#include "security_tools/spell/spell_case.h"

namespace vaulder {

std::string LowerCaseUtf8(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + ('a' - 'A'));
    } else if (c == 0xC3 && i + 1 < out.size()) {
      const auto next = static_cast<unsigned char>(out[i + 1]);
      // 0x97 is the multiplication sign, not a letter; É, C3 89, becomes C3 A9.
      if (next >= 0x80 && next <= 0x9E && next != 0x97) out[i + 1] = static_cast<char>(next + 0x20);
      ++i;
    }
  }
  return out;
}

}  // namespace vaulder
