/*
 * Builds the message for a failure from a heading chosen by its kind, with a detail text for the
 * kinds that carry a code. The detail comes from the C library or from zlib.
 */
#include "archive_format/archive_error.h"

#include <string.h>
#include <zlib.h>

namespace vaulder::archive {
namespace {

std::string system_text(int code) {
  // strerror_r would describe 0 as a success, which makes no sense below a failure heading.
  if (code == 0) return {};
  char buffer[512];
  // The GNU strerror_r returns the text, which need not be in `buffer`.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::string();
}

std::string zlib_text(int status) {
  if (status == 0) return {};
  const char* text = zError(status);
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

std::string archive_error_text(int kind, int code) {
  // Indexed by kind, so the order must follow archive_error_kind: entry 7 belongs to
  // kErrorIncorrectPassword.
  static const char* const kTexts[] = {
      "Error: failed to create file:\n",
      "Error: failed to open file:\n",
      "Error: failed to read from file:\n",
      "Error: failed to seek in file:\n",
      "Error: failed to get size for file:\n",
      "Error: failed to write to file:\n",
      "Error: compression failed:\n",
      "Error: incorrect password",
      "Error: HMAC incorrect",
      "Error: decompression failed:\n",
      "Error: invalid data",
  };
  std::string text;
  switch (kind) {
    case kErrorIncorrectPassword:
    case kErrorHmacIncorrect:
    case kErrorInvalidData:
      text.assign(kTexts[kind]);
      break;
    case kErrorCompression:
    case kErrorDecompression:
      text.assign(kTexts[kind]);
      text.append(zlib_text(code));
      break;
    case kErrorCreateFile:
    case kErrorOpenFile:
    case kErrorReadFile:
    case kErrorSeekFile:
    case kErrorFileSize:
    case kErrorWriteFile:
      text.assign(kTexts[kind]);
      text.append(system_text(code));
      break;
    // A kind outside the table must not index kTexts. The number shown is the code: kind 11 with
    // code 1 gives "unknown error (1)".
    default:
      text.assign("Error: unknown error (");
      text.append(std::to_string(code));
      text.append("):\n");
      text.append(system_text(code));
      break;
  }
  return text;
}

}  // namespace vaulder::archive
