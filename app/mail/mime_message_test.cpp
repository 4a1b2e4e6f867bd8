/*
 * Checks message building byte for byte: header lines, multipart bodies, address lists, line
 * wrapping, base64, quoted-printable and dates. The message tests fill a message through its
 * setters, then call BeginHeader, BuildHeader, FinishHeader and BuildBody in that order and
 * compare the resulting strings; the header value test stops after BuildHeader. Expected base64
 * comes from OpenSSL and expected dates from a strftime helper, so the mail code is not measured
 * against itself. Attachments are real files in a temporary directory, because a part carries a
 * path and not the bytes.
 */
#include "app/mail/mime_message.h"

#include <openssl/evp.h>
#include <time.h>

#include <fstream>

#include "app/mail/mime_code.h"
#include "app/mail/testing/smtp_sink.h"
#include "platform/testing/temp_dir.h"

namespace vaulder {
namespace {
namespace VAULDER_UNITY_ID {

std::string OpenSslBase64(const std::string& bytes) {
  // EVP_EncodeBlock writes four characters for each started group of three bytes and then a NUL,
  // which the extra byte holds. For 54 bytes that is 72 + 1; the resize below drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

TEST(MimeMessageTest, GoldenMessageWithTextAndAttachment) {
  platform::testing::TempDir dir;
  std::string bytes;
  // 54 bytes fill exactly one base64 line. The values run from 3 to 374 and wrap at 256, so bytes
  // above 127 are included.
  for (int i = 0; i < 54; ++i) bytes += static_cast<char>(i * 7 + 3);
  const std::string path = (dir.path() / "data.bin").string();
  // The temporary stream closes at the end of the statement, so the bytes are on disk before
  // BuildBody opens the file.
  std::ofstream(path, std::ios::binary) << bytes;

  CMIMEMessage message;
  message.SetSender("Alice Example", "alice@example.com");
  ASSERT_TRUE(message.AddAddressList("bob@example.com;carol@example.org", CMailMessage::kTo));
  message.AddAddressee("dave@example.net", "Dave", CMailMessage::kBcc);
  message.SetSubject("Quarterly figures");
  const std::string long_line =
      "This line is longer than seventy-six characters, so the message breaks it at a blank.";
  // The lines that begin with a dot must come out of BuildBody unchanged: doubling the dot belongs
  // to the SMTP transfer, and doing it here as well would double it twice.
  message.SetBody("Hello,\r\n" + long_line + "\r\n.\r\n.leading dot\r\n");
  // The blanks and the line feed around the path must be trimmed, or the file would not open. The
  // part header then names just the last path component.
  message.AddPart("  " + path + "\n", "", CMIMEMessage::kAppOctetStream);

  message.BeginHeader();
  message.BuildHeader();
  message.FinishHeader();
  message.BuildBody();

  // The date is taken from the message itself, so a second passing during the test changes
  // nothing. Dave, a Bcc recipient, must not appear in any header line.
  const std::string expected_header =
      "From: \"Alice Example\" <alice@example.com>\r\n"
      "To: <bob@example.com>,<carol@example.org>\r\n"
      "Date: " +
      mail_test::StrftimeMailDate(message.GetDate()) +
      "\r\n"
      "Subject: Quarterly figures\r\n"
      "X-Mailer: QZ Mail\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=PF_VKTS_RjKs_TrIwWjOa_23539586\r\n"
      "\r\n";
  EXPECT_EQ(message.GetHeader(), expected_header);
  const std::string encoded = OpenSslBase64(bytes);
  ASSERT_EQ(encoded.size(), 72u);
  // The long line breaks after "at", its 76th character: the blank right behind the width still
  // counts as a break. Of the three CR LF after the base64, the first ends the full line, the
  // second is the empty last line and the third comes before the boundary.
  const std::string expected_body =
      "This is a multi-part message in MIME format.\r\n\r\n"
      "--PF_VKTS_RjKs_TrIwWjOa_23539586\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: 7Bit\r\n\r\n"
      "Hello,\r\n"
      "This line is longer than seventy-six characters, so the message breaks it at\r\n"
      "a blank.\r\n"
      ".\r\n"
      ".leading dot\r\n"
      "--PF_VKTS_RjKs_TrIwWjOa_23539586\r\n"
      "Content-Type: application/octet-stream\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment; filename=\"data.bin\"\r\n\r\n" +
      encoded + "\r\n\r\n\r\n" + "--PF_VKTS_RjKs_TrIwWjOa_23539586--\r\n";
  EXPECT_EQ(message.GetBody(), expected_body);
}

// Attachments around the sizes where the encoder's pieces and the lines end: lines of 72
// characters, each the encoding of its own 54 bytes by OpenSSL, the last line holding the rest
// (empty when there is none).
TEST(MimeMessageTest, AttachmentLinesMatchOpenSslAcrossPieces) {
  platform::testing::TempDir dir;
  // 4050 is 75 lines of 54 bytes and 8100 is 150, so their neighbours leave a last line of 53
  // bytes or of one. 52 and 53 leave one and two bytes after the last group of three, which gives
  // both forms of padding.
  for (const size_t size : {0, 1, 52, 53, 54, 4049, 4050, 4051, 8100, 9001}) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 131 + size) & 0xFF);
    const std::string path = (dir.path() / ("a" + std::to_string(size) + ".bin")).string();
    std::ofstream(path, std::ios::binary) << bytes;
    std::string lines;
    size_t at = 0;
    // 54 is a multiple of three, so a line encoded alone has no padding and equals the same
    // stretch of the whole file's encoding.
    for (; at + 54 <= size; at += 54) lines += OpenSslBase64(bytes.substr(at, 54)) + "\r\n";
    // When the size is a multiple of 54, `at` equals the size, substr gives an empty string and a
    // bare CR LF remains.
    lines += OpenSslBase64(bytes.substr(at)) + "\r\n";

    CMIMEMessage message;
    message.SetSender("Alice Example", "alice@example.com");
    message.AddAddressee("bob@example.com", "Bob", CMailMessage::kTo);
    message.SetBody("See the attachment.\r\n");
    message.AddPart(path, "", CMIMEMessage::kAppOctetStream);
    message.BeginHeader();
    message.BuildHeader();
    message.FinishHeader();
    message.BuildBody();
    // The text searched for runs from the part header to the next boundary's dashes, so a missing
    // or additional line on either side of the data fails too.
    const std::string part = "Content-Disposition: attachment; filename=\"a" +
                             std::to_string(size) + ".bin\"\r\n\r\n" + lines + "\r\n--";
    EXPECT_NE(message.GetBody().find(part), std::string::npos) << size;
  }
}

// CR and LF in a name or subject each become one blank, hence the two blanks in "Eve  Bcc" and the
// single one in "Bob X-Evil". The comma in "Smith, Carol" must stay inside the quotes, where it
// does not separate addresses.
TEST(MimeMessageTest, HeaderValuesCannotAddLines) {
  CMailMessage message;
  message.SetSender("Eve\r\nBcc: victim@example.com", "eve@example.com");
  message.AddAddressee("bob@example.com", "Bob\nX-Evil: 1", CMailMessage::kTo);
  message.AddAddressee("carol@example.com", "Smith, Carol", CMailMessage::kCc);
  message.SetSubject("Hi\r\nBcc: other@example.com");
  message.BeginHeader();
  message.BuildHeader();
  const std::string header = message.GetHeader();
  EXPECT_EQ(header.find("\r\nBcc"), std::string::npos);
  EXPECT_EQ(header.find("\r\nX-Evil"), std::string::npos);
  EXPECT_NE(header.find("From: \"Eve  Bcc: victim@example.com\" <eve@example.com>\r\n"),
            std::string::npos);
  EXPECT_NE(header.find("To: \"Bob X-Evil: 1\"<bob@example.com>\r\n"), std::string::npos);
  EXPECT_NE(header.find("Cc: \"Smith, Carol\"<carol@example.com>\r\n"), std::string::npos);
  EXPECT_NE(header.find("Subject: Hi  Bcc: other@example.com\r\n"), std::string::npos);
}

TEST(MimeMessageTest, AddressListParsing) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<std::pair<std::string, std::string>> added;  // address, name
  } cases[] = {
      {"a@b.cc", true, {{"a@b.cc", ""}}},
      {"Ann <a@b.cc>;c@d.ee", true, {{"a@b.cc", "Ann"}, {"c@d.ee", ""}}},
      {"x@y.zz;Bad <no-end;z@z.zz", false, {{"x@y.zz", ""}}},
      {"", true, {}},
  };
  for (const Case& c : cases) {
    CMailMessage message;
    EXPECT_EQ(message.AddAddressList(c.text, CMailMessage::kCc), c.ok) << c.text;
    std::vector<std::pair<std::string, std::string>> added;
    for (const auto& r : message.GetRecipients(CMailMessage::kCc))
      added.emplace_back(r.address, r.name);
    EXPECT_EQ(added, c.added) << c.text;
  }
}

TEST(MimeMessageTest, AddressesThatMayNotBeSent) {
  // An address goes into an SMTP command line between angle brackets, so blanks, line breaks and
  // '>' must be refused. The bare "postmaster", in either spelling here, is the one accepted form
  // without a domain; SMTP reserves it.
  struct Case {
    const char* address;
    bool ok;
  } cases[] = {{"bob@example.com", true},  {"bob@example.com\r\nRCPT TO: <x@y.zz>", false},
               {"a b@example.com", false}, {"bob@example.com>", false},
               {"@example.com", false},    {"bob@x.", false},
               {"bob@.xy", false},         {"", false},
               {"postmaster", true},       {"PostMaster", true},
               {"postmaster ", false},     {"postmasters", false},
               {"postmaste", false},       {"postmaster\r\nRCPT TO: <x@y.zz>", false}};
  for (const Case& c : cases) {
    CMailMessage message;
    message.SetSender("S", "sender@example.com");
    message.AddAddressee(c.address, "", CMailMessage::kBcc);
    std::string error;
    EXPECT_EQ(message.CheckAddresses(error), c.ok) << c.address;
    // rfind with position 0 tests for the prefix. The error must stay on one line even when the
    // address holds line breaks.
    if (!c.ok) EXPECT_EQ(error.rfind("Invalid email address: ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  // Only a recipient: a message's sender needs its domain.
  CMailMessage message;
  message.SetSender("S", "postmaster");
  message.AddAddressee("bob@example.com", "", CMailMessage::kTo);
  std::string error;
  EXPECT_FALSE(message.CheckAddresses(error));
  EXPECT_EQ(error, "Invalid email address: postmaster");
}

TEST(MimeMessageTest, PlainTextWrapping) {
  const std::string a76(76, 'a');
  // The fourth case has blanks at 70 to 74 and at 77; the break uses the one at 74, and the whole
  // run before "yy" disappears. In the sixth the width counts anew after "one" and its CR LF. In
  // the last, the 81 characters left after the first break are too long again and break a second
  // time.
  struct Case {
    std::string in, out;
  } cases[] = {
      {a76, a76},
      {a76 + "a", a76 + "a"},  // no blank: whole
      {std::string(70, 'x') + " yyyyyyyy", std::string(70, 'x') + "\r\nyyyyyyyy"},
      {std::string(70, 'x') + "   \t yy z", std::string(70, 'x') + "\r\nyy z"},
      {std::string(80, 'x') + " y", std::string(80, 'x') + "\r\ny"},  // first blank after
      {"one\r\n" + std::string(74, 'p') + "  qq rr",
       "one\r\n" + std::string(74, 'p') + "\r\nqq rr"},
      {std::string(40, 'm') + " " + std::string(40, 'n') + " " + std::string(40, 'o'),
       std::string(40, 'm') + "\r\n" + std::string(40, 'n') + "\r\n" + std::string(40, 'o')},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapPlainText(c.in, 76), c.out) << c.in;
}

TEST(MimeMessageTest, Base64MatchesOpenSsl) {
  CBase64 base64;
  // Lengths 0 to 69 meet all three padding cases, and those above 54 show that Encode itself puts
  // in no line breaks.
  for (size_t n = 0; n < 70; ++n) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) bytes += static_cast<char>((i * 131 + n) & 0xFF);
    const std::string encoded =
        base64.Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(encoded, OpenSslBase64(bytes)) << n;
    const std::vector<uint8_t> decoded = base64.Decode(encoded);
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), bytes) << n;
  }
}

TEST(MimeMessageTest, NonAsciiGoesEncoded) {
  CMIMEMessage message;
  message.SetSender("Zoë Ångström", "zoe@example.com");
  message.AddAddressee("bob@example.com", "Bob", CMailMessage::kTo);
  message.SetSubject("Vaulder Notification: Überblick.docx");
  message.SetBody("Grüße");
  message.BeginHeader();
  message.BuildHeader();
  message.FinishHeader();
  message.BuildBody();
  const std::string& header = message.GetHeader();
  // An encoded word stands without quotes, since mail readers do not decode it inside a quoted
  // string. The name is 15 bytes in UTF-8, hence 20 characters without padding.
  EXPECT_NE(header.find("From: =?utf-8?B?Wm/DqyDDhW5nc3Ryw7Zt?= <zoe@example.com>\r\n"),
            std::string::npos)
      << header;
  EXPECT_NE(header.find("Subject: =?utf-8?B?"), std::string::npos);
  // Where char is signed, a byte above 127 would be negative and pass the comparison without the
  // cast.
  for (const char c : header) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  // The body was set without a line end, yet its part ends with CR LF, which the boundary needs to
  // start on a line of its own.
  EXPECT_NE(message.GetBody().find(
                "Content-Transfer-Encoding: quoted-printable\r\n\r\nGr=C3=BC=C3=9Fe\r\n"),
            std::string::npos)
      << message.GetBody();
  EXPECT_EQ(MimeParameter("filename", "Überblick \"1\".txt"),
            "filename*=utf-8''%C3%9Cberblick%20%221%22.txt");
}

TEST(MimeMessageTest, QuotedPrintableBreaksLongLines) {
  // Each of these bytes becomes "=E9", 300 characters in all, so soft breaks are needed; they may
  // not split an escape.
  const std::string text = std::string(100, '\xE9');
  const std::string encoded = EncodeQuotedPrintable(text + "\r\nend ");
  size_t start = 0;
  while (start < encoded.size()) {
    size_t end = encoded.find("\r\n", start);
    // The last line has no CR LF; `start` then passes the end and the loop stops.
    if (end == std::string::npos) end = encoded.size();
    EXPECT_LE(end - start, 76u);
    start = end + 2;
  }
  // A blank at the end of the text must be escaped, because mail systems may strip it in transit.
  EXPECT_EQ(encoded.substr(encoded.size() - 6), "end=20");
}

TEST(MimeMessageTest, DateFollowsRfc5322InOtherZones) {
  const char* old = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer from getenv.
  const std::string saved = old != nullptr ? old : "";
  // POSIX offsets count westward, so "IST-5:30" is +0530. Time 0 falls on 31 December 1969 in
  // PST8PDT, and 4102444799, the last second of 2099 in UTC, is already 2100 in IST; the middle
  // value lies in June, under daylight time.
  for (const char* zone : {"UTC0", "IST-5:30", "PST8PDT"}) {
    setenv("TZ", zone, 1);
    tzset();
    for (const int64_t t : {int64_t{0}, int64_t{1781234567}, int64_t{4102444799}}) {
      EXPECT_EQ(FormatMailDate(t), mail_test::StrftimeMailDate(t)) << zone << " " << t;
    }
  }
  // An unset TZ differs from an empty one, so it is removed again and not set to "".
  if (old != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder
