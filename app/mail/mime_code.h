// Content transfer encodings of MIME bodies (RFC 2045): base64 for attachments and encoded
// words, quoted-printable for text outside ASCII.
#ifndef APP_MAIL_MIME_CODE_H
#define APP_MAIL_MIME_CODE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/base64_coder.h"

namespace vaulder {

class CMIMECode {
 public:
  virtual ~CMIMECode() = default;
  // Text back into bytes; not needed for sending.
  virtual std::vector<uint8_t> Decode(std::string_view text) = 0;
  virtual std::string Encode(const uint8_t* bytes, size_t length) = 0;
};

// RFC 2045 section 6.8: A-Z, a-z, 0-9, '+', '/', '=' padding; no line breaks (the caller
// breaks lines). The engine's coder does the work (its buffers are wiped, as an attachment's
// bytes may be a document's); decoding skips line breaks and blanks and answers nothing for
// text that is not base64.
class CBase64 final : public CMIMECode {
 public:
  std::vector<uint8_t> Decode(std::string_view text) override;
  std::string Encode(const uint8_t* bytes, size_t length) override;

 private:
  Base64Coder coder_;
};

// RFC 2045 section 6.7 for text of CR LF lines: bytes outside printable ASCII, '=' and a blank
// or tab that ends a line as "=XX"; lines longer than 76 characters broken by soft line
// breaks ("=" CR LF). A line's leading '.' is left to SMTP's transparency.
std::string EncodeQuotedPrintable(std::string_view text);

}  // namespace vaulder

#endif  // APP_MAIL_MIME_CODE_H
