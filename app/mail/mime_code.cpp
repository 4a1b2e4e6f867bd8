/*
 * Encodes bytes as base64 through the engine's coder and text as quoted-printable with a loop of
 * its own. Results are copied out of the coder's buffers, so a later call on the same CBase64
 * leaves them intact.
 */
#include "app/mail/mime_code.h"

#include <algorithm>
#include <cstdint>

namespace vaulder {
namespace {

// Bytes handed to the coder at once: a multiple of three, so that only the last piece pads.
constexpr size_t kPiece = 3 << 20;

}  // namespace

std::string CBase64::Encode(const uint8_t* bytes, size_t length) {
  std::string out;
  // Every started group of three bytes takes four characters: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
  out.reserve((length + 2) / 3 * 4);
  do {
    const size_t n = std::min(length, kPiece);
    coder_.Encode(bytes, static_cast<uint32_t>(n));
    out.append(coder_.GetEncoded(), coder_.GetEncodedLength());
    bytes += n;
    length -= n;
  } while (length != 0);
  return out;
}

std::vector<uint8_t> CBase64::Decode(std::string_view text) {
  // The coder takes a 32-bit length, so a longer text is refused before the cast could cut it.
  if (text.size() > UINT32_MAX || !coder_.Decode(reinterpret_cast<const uint8_t*>(text.data()),
                                                 static_cast<uint32_t>(text.size()))) {
    return {};
  }
  return std::vector<uint8_t>(coder_.GetDecoded(), coder_.GetDecoded() + coder_.GetDecodedLength());
}

std::string EncodeQuotedPrintable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  while (true) {
    const size_t end = text.find("\r\n");
    const std::string_view line = text.substr(0, end);
    size_t used = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      const bool last = i + 1 == line.size();
      // A blank before a soft break may stay literal, because the '=' then ends the line. Only one
      // at the real line end becomes "=20".
      const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
      const size_t width = literal ? 1 : 3;
      // Room for the soft break's '=' unless this is the line's last character.
      if (used + width > (last ? 76u : 75u)) {
        out += "=\r\n";
        used = 0;
      }
      if (literal) {
        out += static_cast<char>(c);
      } else {
        out += '=';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
      used += width;
    }
    // Text that ends in CR LF passes once more with an empty line and adds nothing.
    if (end == std::string_view::npos) break;
    out += "\r\n";
    text.remove_prefix(end + 2);
  }
  return out;
}

}  // namespace vaulder
