/*
 * Keeps the parts of a mail and builds its header from them. Names, addresses, subject and mailer
 * pass through HeaderSafe first; all but the addresses are then written plain, quoted or as
 * encoded words, depending on their characters. Recipients are stored unchecked, and
 * CheckAddresses judges them in a separate step. Bcc recipients are checked like the others but
 * get no header line, so a sender must read them through GetRecipients. FinishHeader has to come
 * last, as a derived class adds its own lines after BuildHeader.
 */
#include "app/mail/mail_message.h"

#include <string.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/mail/mime_code.h"

namespace vaulder {
namespace {

bool IsPrintableAscii(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\t') || u > 0x7E) return false;
  }
  return true;
}

// RFC 5322 atext and blanks only: such a name may stand before '<' as it is.
bool IsPlainPhrase(std::string_view text) {
  static constexpr std::string_view kSpecials = "()<>[]:;@\\,.\"";
  for (const char c : text) {
    if (kSpecials.find(c) != std::string_view::npos) return false;
  }
  return true;
}

// A display name: plain words as they are, other ASCII as a quoted string, anything else as
// encoded words (which must stand apart from the '<' that follows them).
std::string DisplayName(std::string_view raw, bool always_quote) {
  // CR and LF must go first: they would fail the printable test below and turn a plain ASCII name
  // into encoded words.
  const std::string name = HeaderSafe(raw);
  if (!IsPrintableAscii(name)) return EncodeHeaderWords(name) + " ";
  if (!always_quote && IsPlainPhrase(name)) return name;
  std::string quoted = "\"";
  for (const char c : name) {
    // A bare quote would end the quoted string early, so the name a"b goes out as "a\"b".
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += always_quote ? "\" " : "\"";
  return quoted;
}

// The recipients as "name<address>" separated by commas; the line folds before an entry that
// would take it past the 78 characters RFC 5322 section 2.1.1 recommends.
std::string RecipientLine(std::string_view field,
                          const std::vector<CMailMessage::CRecipient>& list) {
  std::string line(field);
  size_t line_start = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string entry =
        DisplayName(list[i].name, false) + "<" + HeaderSafe(list[i].address) + ">";
    if (i > 0) {
      line += ',';
      // The comma is already counted and stays on the old line. With 60 characters so far, an
      // entry of 18 still fits (78) and one of 19 folds (79).
      if (line.size() - line_start + entry.size() > 78) {
        line += "\r\n ";
        line_start = line.size() - 1;
      }
    }
    line += entry;
  }
  return line;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsSendableAddress(std::string_view address) {
  if (address.find_first_of("\r\n<> \t") != std::string_view::npos) return false;
  const size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  const size_t dot = address.find('.', at);
  return dot != std::string_view::npos && dot >= at + 2 && dot + 1 != address.size();
}

// RFC 5321 section 4.5.1: every server takes the reserved mailbox "postmaster" (in any case)
// as a recipient without a domain.
bool IsBarePostmaster(std::string_view address) {
  constexpr std::string_view kPostmaster = "postmaster";
  if (address.size() != kPostmaster.size()) return false;
  for (size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kPostmaster[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The replacement is one for one, so CR LF leaves two blanks. Without it an address holding CR LF
// would start a new header line.
std::string HeaderSafe(std::string_view value) {
  std::string safe(value);
  for (char& c : safe) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return safe;
}

std::string EncodeHeaderWords(std::string_view text) {
  // 45 bytes give 60 base64 characters, and with "=?utf-8?B?" and "?=" a word of 72.
  constexpr size_t kWordBytes = 45;
  std::string out;
  CBase64 base64;
  while (!text.empty()) {
    // With 44 ASCII bytes before a two-byte character, text[45] is a continuation byte, so n drops
    // to 44 and the character starts the next word.
    size_t n = std::min(kWordBytes, text.size());
    // Back off to the start of a character: continuation bytes are 10xxxxxx.
    while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    // Zero means text[1] to text[45] are all continuation bytes, which is malformed UTF-8. Taking
    // the full size keeps the loop moving.
    if (n == 0) n = std::min(kWordBytes, text.size());
    if (!out.empty()) out += "\r\n ";
    out += "=?utf-8?B?";
    out += base64.Encode(reinterpret_cast<const uint8_t*>(text.data()), n);
    out += "?=";
    text.remove_prefix(n);
  }
  return out;
}

std::string FormatMailDate(int64_t time) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t t = static_cast<time_t>(time);
  struct tm local {};
  localtime_r(&t, &local);
  // Whole minutes, with the sign kept apart: -12600 seconds give -210, zone 210 and so "-0330".
  const long offset = local.tm_gmtoff / 60;
  const long zone = std::labs(offset);
  char text[64];
  std::snprintf(text, sizeof(text), "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                kDays[local.tm_wday], local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900,
                local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', zone / 60,
                zone % 60);
  return text;
}

void CMailMessage::BeginHeader() { header_.clear(); }

void CMailMessage::AppendHeaderLine(std::string_view text) {
  header_ += text;
  header_ += "\r\n";
}

void CMailMessage::Wipe() {
  WipeString(header_);
  WipeString(body_);
}

// Growing to the present capacity does not reallocate, so the bytes overwritten are in the very
// buffer that held the text.
void WipeString(std::string& text) {
  // The whole capacity: a shorter text may have been written over a longer one.
  text.resize(text.capacity());
  explicit_bzero(text.data(), text.size());
  text.clear();
}

void CMailMessage::FinishHeader() { header_ += "\r\n"; }

void CMailMessage::BuildHeader() {
  AppendHeaderLine("From: " + DisplayName(sender_name_, true) + "<" + HeaderSafe(sender_address_) +
                   ">");
  AppendHeaderLine(RecipientLine("To: ", to_));
  // RFC 5322 section 3.6.3: a Cc field holds at least one address, so none is written
  // without copy recipients.
  if (!cc_.empty()) AppendHeaderLine(RecipientLine("Cc: ", cc_));
  // One clock reading serves both GetDate and the Date line, so the two agree.
  date_ = static_cast<int64_t>(::time(nullptr));
  AppendHeaderLine("Date: " + FormatMailDate(date_));
  const std::string subject = HeaderSafe(subject_);
  AppendHeaderLine("Subject: " +
                   (IsPrintableAscii(subject) ? subject : EncodeHeaderWords(subject)));
  const std::string mailer = HeaderSafe(mailer_);
  if (!mailer.empty()) {
    AppendHeaderLine("X-Mailer: " +
                     (IsPrintableAscii(mailer) ? mailer : EncodeHeaderWords(mailer)));
  }
}

void CMailMessage::BuildBody() {
  // For a body of 0 or 1 bytes, size() - 2 would wrap round to a huge position and compare would
  // throw; the size test prevents that.
  if (body_.size() < 2 || body_.compare(body_.size() - 2, 2, "\r\n") != 0) body_ += "\r\n";
}

// A kind other than kCc and kBcc lands in To, and GetRecipients treats it the same way. Duplicates
// are kept.
void CMailMessage::AddAddressee(std::string_view address, std::string_view name, int kind) {
  CRecipient recipient{std::string(address), std::string(name)};
  if (kind == kCc) {
    cc_.push_back(std::move(recipient));
  } else if (kind == kBcc) {
    bcc_.push_back(std::move(recipient));
  } else {
    to_.push_back(std::move(recipient));
  }
}

bool CMailMessage::AddAddressList(std::string_view text, int kind) {
  while (!text.empty()) {
    const size_t semicolon = text.find(';');
    const std::string_view entry = text.substr(0, semicolon);
    text = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
    const size_t less = entry.find('<');
    if (less == std::string_view::npos) {
      if (!Trimmed(entry).empty()) AddAddressee(Trimmed(entry), "", kind);
      continue;
    }
    // Searching from '<' on keeps a '>' in the name from being taken as the end. Whatever follows
    // '>' in the entry is dropped.
    const size_t greater = entry.find('>', less);
    if (greater == std::string_view::npos) return false;
    AddAddressee(Trimmed(entry.substr(less + 1, greater - less - 1)),
                 Trimmed(entry.substr(0, less)), kind);
  }
  return true;
}

// Stops at the first bad address in the order sender, To, Cc, Bcc; error is untouched on success.
bool CMailMessage::CheckAddresses(std::string& error) const {
  auto refuse = [&error](std::string_view address) {
    error = "Invalid email address: " + HeaderSafe(address);
    return false;
  };
  if (!IsSendableAddress(sender_address_)) return refuse(sender_address_);
  for (const auto* list : {&to_, &cc_, &bcc_}) {
    for (const CRecipient& r : *list) {
      if (!IsSendableAddress(r.address) && !IsBarePostmaster(r.address)) {
        return refuse(r.address);
      }
    }
  }
  return true;
}

const std::vector<CMailMessage::CRecipient>& CMailMessage::GetRecipients(int kind) const {
  return kind == kCc ? cc_ : kind == kBcc ? bcc_ : to_;
}

}  // namespace vaulder
