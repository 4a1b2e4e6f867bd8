// The spell-check dictionary the program carries (made at build time from Debian's word list,
// package wamerican; format in spell_dictionary_builder.h).
#ifndef SECURITY_TOOLS_SPELL_SPELL_DICTIONARY_RESOURCE_H
#define SECURITY_TOOLS_SPELL_SPELL_DICTIONARY_RESOURCE_H

#include <cstddef>

namespace vaulder {

extern const unsigned char kSpellDictionaryResource[];
extern const size_t kSpellDictionaryResourceSize;

}  // namespace vaulder

#endif  // SECURITY_TOOLS_SPELL_SPELL_DICTIONARY_RESOURCE_H
