// The spell-check dictionary resource, made from a word list at build time.
//
// Resource grammar (integers little-endian):
//   resource = size:u32 zlib-stream      ; RFC 1950; expands to exactly `size` bytes,
//                                        ; 1 <= size <= 8,000,000
//   expanded = *(word TAB) NUL           ; NUL is the last of the `size` bytes
//   word     = 1*byte                    ; UTF-8, lower case, no TAB, NUL, CR or LF
// Words are unique and sorted ascending by unsigned byte value.
#ifndef SECURITY_TOOLS_SPELL_SPELL_DICTIONARY_BUILDER_H
#define SECURITY_TOOLS_SPELL_SPELL_DICTIONARY_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

namespace vaulder {

constexpr uint32_t kMaxSpellDictionarySize = 8000000;

// The expanded text of the word list: each word lower-cased (LowerCaseUtf8), empty words and
// words holding a TAB, NUL, CR or LF dropped, duplicates removed, sorted, TAB-ended, then NUL.
std::string BuildSpellDictionaryText(const std::vector<std::string>& words);

// The resource for `words`: the size of the text, then the text compressed with zlib. False
// when the text exceeds kMaxSpellDictionarySize or compression fails.
[[nodiscard]] bool BuildSpellDictionary(const std::vector<std::string>& words,
                                        std::vector<uint8_t>* resource);

}  // namespace vaulder

#endif  // SECURITY_TOOLS_SPELL_SPELL_DICTIONARY_BUILDER_H
