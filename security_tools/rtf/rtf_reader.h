// Reads the subset of RTF 1.x (Microsoft's Rich Text Format specification, version 1.9.1)
// that the program's rich text carries.
#ifndef SECURITY_TOOLS_RTF_RTF_READER_H
#define SECURITY_TOOLS_RTF_RTF_READER_H

#include <optional>
#include <string_view>

#include "security_tools/rtf/rtf_document.h"

namespace vaulder {

// The document, or none when the input does not begin with "{\rtf" or nests its groups deeper
// than kMaxRtfDepth. Anything else is read leniently, as a rich edit reads it: unknown control
// words are ignored, unknown destinations and "\*" groups skipped, a missing closing brace
// ends the document at the end of the input. The input may come from other users: it is read
// in one pass with memory bounded by its size.
std::optional<RtfDocument> ReadRtf(std::string_view rtf);

constexpr int kMaxRtfDepth = 1000;

}  // namespace vaulder

#endif  // SECURITY_TOOLS_RTF_RTF_READER_H
