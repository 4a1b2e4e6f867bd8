// The characters of a masked string in clear, for the tests' comparisons.
#ifndef ARCHIVE_EXTRACTOR_TESTING_MASKED_TEXT_H
#define ARCHIVE_EXTRACTOR_TESTING_MASKED_TEXT_H

#include <string>

#include "archive_extractor/masked_string.h"

namespace vaulder::extractor {

inline std::string clear_text(const MaskedString& s) {
  std::string out;
  for (std::size_t i = 0; i < s.Length(); ++i) out.push_back(static_cast<char>(s.At(i)));
  return out;
}

}  // namespace vaulder::extractor

#endif  // ARCHIVE_EXTRACTOR_TESTING_MASKED_TEXT_H
