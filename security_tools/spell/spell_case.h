// Lower-casing of the spell checker's UTF-8 words.
#ifndef SECURITY_TOOLS_SPELL_SPELL_CASE_H
#define SECURITY_TOOLS_SPELL_SPELL_CASE_H

#include <string>
#include <string_view>

namespace vaulder {

// ASCII A-Z, and the upper-case letters of Latin-1 (U+00C0..U+00DE but U+00D7, two bytes in
// UTF-8), become lower case; every other byte stays. The dictionary holds words of these
// scripts only, so the same mapping serves the list and the words looked up in it.
std::string LowerCaseUtf8(std::string_view text);

}  // namespace vaulder

#endif  // SECURITY_TOOLS_SPELL_SPELL_CASE_H
