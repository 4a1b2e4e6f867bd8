// The texts of the error kinds: the system's text for file errors, zlib's own for its
// statuses.
#include "archive_format/archive_error.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>

namespace vaulder::archive {
namespace {

// Compares whole strings, so that heading, line break and detail are all fixed. The file rows
// expect glibc's wording and the compression rows zlib's. Code 0 must leave nothing after the line
// break, and Z_STREAM_END shows that a positive zlib status is worded too. Kind 11 is the first
// one past the table; EPERM is 1 on Linux, hence the 1 in its expected text.
TEST(ArchiveErrorTest, EachKindsText) {
  const struct {
    int kind;
    int code;
    const char* text;
  } cases[] = {
      {kErrorCreateFile, EACCES, "Error: failed to create file:\nPermission denied"},
      {kErrorOpenFile, ENOENT, "Error: failed to open file:\nNo such file or directory"},
      {kErrorReadFile, EIO, "Error: failed to read from file:\nInput/output error"},
      {kErrorReadFile, 0, "Error: failed to read from file:\n"},
      {kErrorSeekFile, ESPIPE, "Error: failed to seek in file:\nIllegal seek"},
      {kErrorFileSize, EBADF, "Error: failed to get size for file:\nBad file descriptor"},
      {kErrorWriteFile, ENOSPC, "Error: failed to write to file:\nNo space left on device"},
      {kErrorCompression, Z_MEM_ERROR, "Error: compression failed:\ninsufficient memory"},
      {kErrorCompression, Z_STREAM_ERROR, "Error: compression failed:\nstream error"},
      {kErrorIncorrectPassword, 0, "Error: incorrect password"},
      {kErrorHmacIncorrect, 0, "Error: HMAC incorrect"},
      {kErrorDecompression, Z_DATA_ERROR, "Error: decompression failed:\ndata error"},
      {kErrorDecompression, Z_STREAM_END, "Error: decompression failed:\nstream end"},
      {kErrorDecompression, 0, "Error: decompression failed:\n"},
      {kErrorInvalidData, 0, "Error: invalid data"},
      {11, EPERM, "Error: unknown error (1):\nOperation not permitted"},
  };
  for (const auto& c : cases) {
    // One loop covers all rows and goes on after a mismatch, so the kind and code are printed to
    // tell which row failed.
    EXPECT_EQ(archive_error_text(c.kind, c.code), c.text) << c.kind << " " << c.code;
  }
}

}  // namespace
}  // namespace vaulder::archive
