// Writes a rich-text document as RTF 1.x that the program's reader and other word processors
// read back.
#ifndef SECURITY_TOOLS_RTF_RTF_WRITER_H
#define SECURITY_TOOLS_RTF_RTF_WRITER_H

#include <string>

#include "security_tools/rtf/rtf_document.h"

namespace vaulder {

// Code page 1252 text with \'hh for its upper half, \uN with a '?' fallback for every other
// character; a font and a colour table of the fonts and colours used, in order of first use;
// each run a group of its own. A ';' in a font name (which would end the table entry) is
// dropped. ReadRtf of the result gives the document back.
std::string WriteRtf(const RtfDocument& document);

}  // namespace vaulder

#endif  // SECURITY_TOOLS_RTF_RTF_WRITER_H
