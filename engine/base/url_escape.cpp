/*
 * Percent-encodes each byte that is not an ASCII letter or digit, so '/' (0x2F) becomes "%2f" and
 * a multi-byte UTF-8 character becomes several escapes.
 */
#include "engine/base/url_escape.h"

namespace vaulder {

std::string UrlEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size() * 3);
  for (const char c : text) {
    // A plain char may be negative from 0x80 up, and its shifted value would then index outside
    // kHex.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= 'a' && byte <= 'z');
    if (plain) {
      escaped += c;
    } else {
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0x0F];
    }
  }
  return escaped;
}

}  // namespace vaulder
