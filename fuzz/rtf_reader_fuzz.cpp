// Rich text from other users (messages, chat, policy texts) read as RTF: the reader must end
// on any input, and what it reads must come back unchanged through the writer, so that saving
// a loaded text loses nothing of what was shown.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_target.h"
#include "security_tools/rtf/rtf_reader.h"
#include "security_tools/rtf/rtf_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto document =
      vaulder::ReadRtf(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!document) return 0;
  if (document->paragraphs.empty()) std::abort();
  const auto again = vaulder::ReadRtf(vaulder::WriteRtf(*document));
  if (!again || *again != *document) std::abort();
  return 0;
}
