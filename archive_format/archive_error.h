// The kinds of archive failure and their texts, shared by the writer and the reader.
#ifndef ARCHIVE_FORMAT_ARCHIVE_ERROR_H
#define ARCHIVE_FORMAT_ARCHIVE_ERROR_H

#include <functional>
#include <string>

namespace vaulder::archive {

enum archive_error_kind : int {
  kErrorCreateFile = 0,
  kErrorOpenFile = 1,
  kErrorReadFile = 2,
  kErrorSeekFile = 3,
  kErrorFileSize = 4,
  kErrorWriteFile = 5,
  kErrorCompression = 6,
  kErrorIncorrectPassword = 7,
  kErrorHmacIncorrect = 8,
  kErrorDecompression = 9,
  kErrorInvalidData = 10,
};

// The text of one failure. `code` is the system error number (errno) for the file kinds and
// zlib's status for kinds 6 and 9, whose line after the colon is zlib's own text for that
// status (zError); code 0 gives an empty line. Kinds outside 0 to 10 give "Error: unknown
// error (<code>):" followed by the system text of `code`.
[[nodiscard]] std::string archive_error_text(int kind, int code);

// Receives every reported failure: the kind and its text. Called on the thread that met the
// failure (a worker thread while writing or extracting); a user interface shows it on its own
// thread. May be empty.
using archive_error_callback = std::function<void(int kind, const std::string& text)>;

}  // namespace vaulder::archive

#endif  // ARCHIVE_FORMAT_ARCHIVE_ERROR_H
