// Lower case as every client computes it: Unicode's simple lower-case mapping (one code point
// to one code point, Unicode 15.0) from a table kept in the source, never the locale's rules,
// so that the same names give the same unique ids and folder ids on every machine.
#ifndef ENGINE_BASE_LOWER_CASE_H
#define ENGINE_BASE_LOWER_CASE_H

#include <cstdint>
#include <string>
#include <string_view>

namespace vaulder {

// The simple lower-case mapping of `code_point`; itself when it has none (also for values
// that are no code point).
uint32_t lower_case_code_point(uint32_t code_point);

// `text` as UTF-8 with every code point mapped. Bytes that are not well-formed UTF-8 (stray
// continuation bytes, cut or overlong sequences, surrogates, values above U+10FFFF) are kept
// as they are, one at a time. The result may be longer or shorter than `text` in bytes.
std::string lower_case(std::string_view text);

}  // namespace vaulder

#endif  // ENGINE_BASE_LOWER_CASE_H
