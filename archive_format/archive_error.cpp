#include "archive_format/archive_error.h"

#include <string.h>
#include <zlib.h>

namespace vaulder::archive {
namespace {

std::string system_text(int code) {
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
  switch (kind) {
    case kErrorCreateFile:
      return "Error: failed to create file:\n" + system_text(code);
    case kErrorOpenFile:
      return "Error: failed to open file:\n" + system_text(code);
    case kErrorReadFile:
      return "Error: failed to read from file:\n" + system_text(code);
    case kErrorSeekFile:
      return "Error: failed to seek in file:\n" + system_text(code);
    case kErrorFileSize:
      return "Error: failed to get size for file:\n" + system_text(code);
    case kErrorWriteFile:
      return "Error: failed to write to file:\n" + system_text(code);
    case kErrorCompression:
      return "Error: compression failed:\n" + zlib_text(code);
    case kErrorIncorrectPassword:
      return "Error: incorrect password";
    case kErrorHmacIncorrect:
      return "Error: HMAC incorrect";
    case kErrorDecompression:
      return "Error: decompression failed:\n" + zlib_text(code);
    case kErrorInvalidData:
      return "Error: invalid data";
    default:
      return "Error: unknown error (" + std::to_string(code) + "):\n" + system_text(code);
  }
}

}  // namespace vaulder::archive
