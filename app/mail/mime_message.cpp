/*
 * Builds a multipart/mixed mail. AddPart collects the parts, and BuildBody replaces body_ with the
 * preamble, the encoded parts and the closing boundary. Each part goes to the process-wide
 * CMIMETypeManager, which picks the agent registered for its content type. CTextPlain wraps and
 * encodes the content itself, while CAppOctetStream takes the content as a path and reads that
 * file. The agents append straight to body_, so an attachment is held there in full as base64.
 */
#include "app/mail/mime_message.h"

#include <filesystem>
#include <vector>

#include "app/mail/mime_code.h"

namespace vaulder {
namespace {

bool EndsWithLineEnd(const std::string& text) {
  return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

std::string_view TrimmedWhiteSpace(std::string_view text) {
  static constexpr std::string_view kWhite = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(kWhite);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhite) - first + 1);
}

// Bare CR or LF as CR LF: SMTP carries nothing else as a line end (RFC 5321 section 2.3.8).
std::string CrLfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      // Takes the LF of a CR LF pair along with its CR; otherwise the pair would give two line
      // ends.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string WrapPlainText(std::string_view text, size_t width) {
  static constexpr std::string_view kWhite = " \t";
  std::string out;
  while (true) {
    const size_t end = text.find("\r\n");
    std::string_view line = text.substr(0, end);
    while (line.size() > width) {
      // The search covers width + 1 characters because the blank itself is dropped: with width 76,
      // a blank at index 76 leaves a head of exactly 76.
      size_t blank = line.substr(0, width + 1).rfind(' ');
      // A word longer than the width is not cut. The line then breaks at the first blank after it,
      // or stays long when there is none.
      if (blank == std::string_view::npos || blank == 0) blank = line.find(' ', width + 1);
      if (blank == std::string_view::npos) break;
      std::string_view head = line.substr(0, blank);
      const size_t head_end = head.find_last_not_of(kWhite);
      head = head_end == std::string_view::npos ? std::string_view() : head.substr(0, head_end + 1);
      out += head;
      out += "\r\n";
      const size_t rest = line.find_first_not_of(kWhite, blank);
      line = rest == std::string_view::npos ? std::string_view() : line.substr(rest);
    }
    out += line;
    if (end == std::string_view::npos) break;
    out += "\r\n";
    text.remove_prefix(end + 2);
  }
  return out;
}

// The name "report 1.pdf" is plain and gives filename="report 1.pdf". An e with an acute accent is
// the bytes C3 A9 in UTF-8, so such a letter before ".pdf" gives filename*=utf-8''%C3%A9.pdf. A
// quote or backslash also leads to the second form.
std::string MimeParameter(std::string_view name, std::string_view value) {
  bool plain = true;
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E || c == '"' || c == '\\') plain = false;
  }
  if (plain) return std::string(name) + "=\"" + std::string(value) + "\"";
  // RFC 2231 section 4: attribute-char is any token character but '*', '\'' and '%'.
  static constexpr std::string_view kKept = "!#$&+-.^_`|~";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = std::string(name) + "*=utf-8''";
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
        kKept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// `parameters` follows the charset directly, so it must bring its own leading "; ".
std::string CTextPlain::BuildPartHeader(std::string_view content, std::string_view parameters,
                                        int /*encoding*/, bool /*file_in_type*/) {
  std::string header = "Content-Type: " + GetContentType() + "; charset=utf-8";
  header += parameters;
  header += "\r\nContent-Transfer-Encoding: ";
  header += IsAscii(content) ? "7Bit" : "quoted-printable";
  header += "\r\n\r\n";
  return header;
}

bool CTextPlain::AppendPart(std::string_view content, std::string_view parameters, int encoding,
                            bool file_in_type, std::string& out) {
  out += BuildPartHeader(content, parameters, encoding, file_in_type);
  // Line ends become CR LF first, as WrapPlainText breaks at nothing else. Wrapping adds and drops
  // only ASCII characters, so the test on the wrapped text agrees with the one made for the
  // header.
  const std::string wrapped = WrapPlainText(CrLfLines(content), static_cast<size_t>(wrap_width_));
  out += IsAscii(wrapped) ? wrapped : EncodeQuotedPrintable(wrapped);
  return true;
}

std::string CAppOctetStream::BuildPartHeader(std::string_view content,
                                             std::string_view /*parameters*/, int /*encoding*/,
                                             bool file_in_type) {
  // Only the last element of the path goes into the mail, not the sender's directories.
  const std::string name = std::filesystem::path(std::string(content)).filename().string();
  std::string header = "Content-Type: " + GetContentType();
  if (file_in_type) header += "; " + MimeParameter("file", name);
  header += "\r\nContent-Transfer-Encoding: base64\r\n";
  header += "Content-Disposition: attachment; " + MimeParameter("filename", name) + "\r\n";
  header += "\r\n";
  return header;
}

void CAppOctetStream::AppendBase64(std::FILE* file, std::string& out) {
  // Lines of 72 characters (54 bytes); the last line holds the rest and is ended too, empty
  // when the rest is. The file is read and encoded 75 lines at a time, one coder call each.
  constexpr size_t kLineBytes = 54;
  constexpr size_t kLineChars = kLineBytes / 3 * 4;
  // 4050 bytes, a multiple of three, so no '=' padding appears between blocks.
  constexpr size_t kBlock = kLineBytes * 75;
  std::vector<uint8_t> block(kBlock);
  CBase64 base64;
  while (true) {
    const size_t n = std::fread(block.data(), 1, kBlock, file);
    const std::string encoded = base64.Encode(block.data(), n);
    // A file of 100 bytes gives one full line of 72 characters; the other 46 bytes make a last
    // line of 64.
    const size_t lines = n / kLineBytes;
    for (size_t i = 0; i < lines; ++i) {
      out.append(encoded, i * kLineChars, kLineChars);
      out += "\r\n";
    }
    // A file of exactly 4050 bytes fills the first block, and the second read, of 0 bytes, ends
    // the loop.
    if (n < kBlock) {
      out.append(encoded, lines * kLineChars, std::string::npos);
      out += "\r\n";
      break;
    }
  }
}

bool CAppOctetStream::AppendPart(std::string_view content, std::string_view parameters,
                                 int encoding, bool file_in_type, std::string& out) {
  std::FILE* file = std::fopen(std::string(content).c_str(), "rbe");
  if (file == nullptr) return false;
  std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
  std::error_code size_error;
  const auto size = std::filesystem::file_size(std::string(content), size_error);
  // 54 bytes of the file become 72 characters and CR LF, which is 74. A failed size query only
  // costs the reservation.
  if (!size_error) out.reserve(out.size() + size / 54 * 74 + 512);
  out += BuildPartHeader(content, parameters, encoding, file_in_type);
  AppendBase64(file, out);
  out += "\r\n";
  std::fclose(file);
  return true;
}

CMIMEMessage::CMIMETypeManager& CMIMEMessage::CMIMETypeManager::Instance() {
  static CMIMETypeManager manager;
  return manager;
}

// The first agent of a type stays, and a later one is destroyed on return. The text agent of the
// first message therefore sets the wrap width for the whole process.
void CMIMEMessage::CMIMETypeManager::Register(std::unique_ptr<CMIMEContentAgent> agent) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& a : agents_) {
    if (a->ContentTypeCode() == agent->ContentTypeCode()) return;
  }
  agents_.push_back(std::move(agent));
}

bool CMIMEMessage::CMIMETypeManager::AppendPart(const CMIMEPart& part, const std::string& boundary,
                                                std::string& out) {
  // Held while the agent works, file reading included, so messages on different threads take turns
  // here.
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& agent : agents_) {
    if (agent->ContentTypeCode() != part.content_type) continue;
    // A delimiter must start a line, and a text part usually ends without one because AddPart
    // trims it.
    if (!EndsWithLineEnd(out)) out += "\r\n";
    out += "--" + boundary + "\r\n";
    agent->AppendPart(part.content, part.parameters, part.encoding, part.file_in_type, out);
    return true;
  }
  return false;
}

CMIMEMessage::CMIMEMessage() {
  CMIMETypeManager& manager = CMIMETypeManager::Instance();
  manager.Register(std::make_unique<CTextPlain>(GetWrapWidth()));
  manager.Register(std::make_unique<CAppOctetStream>());
}

// Text goes to the front: added after an attachment it still precedes it, and of two texts the
// later one leads. The trim also takes blanks and line ends off a path.
void CMIMEMessage::AddPart(std::string_view content, std::string_view parameters, int content_type,
                           int encoding, bool file_in_type) {
  CMIMEPart part{encoding, content_type, std::string(parameters), file_in_type,
                 std::string(TrimmedWhiteSpace(content))};
  if (content_type == kTextPlain) {
    parts_.insert(parts_.begin(), std::move(part));
  } else {
    parts_.push_back(std::move(part));
  }
}

void CMIMEMessage::Wipe() {
  CMailMessage::Wipe();
  for (CMIMEPart& part : parts_) WipeString(part.content);
}

void CMIMEMessage::BuildHeader() {
  CMailMessage::BuildHeader();
  AppendHeaderLine("MIME-Version: 1.0");
  AppendHeaderLine(std::string("Content-Type: multipart/mixed; boundary=") + kBoundary);
}

void CMIMEMessage::BuildBody() {
  // AddPart copies the text before body_ is overwritten below. It goes in front of the parts added
  // so far. A second BuildBody would take the finished body for such a text, so it runs once per
  // message.
  if (!body_.empty()) AddPart(body_, "", kTextPlain);
  body_ = std::string(kPreamble) + "\r\n\r\n";
  AppendParts();
  if (!EndsWithLineEnd(body_)) body_ += "\r\n";
  body_ += std::string("--") + kBoundary + "--\r\n";
  CMailMessage::BuildBody();
}

void CMIMEMessage::AppendParts() {
  const std::string boundary = kBoundary;
  for (const CMIMEPart& part : parts_) {
    CMIMETypeManager::Instance().AppendPart(part, boundary, body_);
  }
}

}  // namespace vaulder
