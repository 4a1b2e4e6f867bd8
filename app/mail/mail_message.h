// An Internet mail message (RFC 5322): header lines built from the sender, the recipients, the
// subject and the mailer name, and a body of CR LF lines.
//
// Names, subjects and addresses come from other members of the office (user records, document
// names), so nothing taken from them may add a header line: CR and LF in header values become
// blanks, words outside ASCII go as RFC 2047 encoded words in UTF-8, and the addresses are
// checked before anything is sent (CheckAddresses). One message belongs to one thread.
#ifndef APP_MAIL_MAIL_MESSAGE_H
#define APP_MAIL_MAIL_MESSAGE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vaulder {

class CMailMessage {
 public:
  struct CRecipient {
    std::string address;
    std::string name;
  };
  enum RecipientKind { kTo = 0, kCc = 1, kBcc = 2 };

  CMailMessage() = default;
  virtual ~CMailMessage() = default;
  CMailMessage(const CMailMessage&) = delete;
  CMailMessage& operator=(const CMailMessage&) = delete;

  // The header: BeginHeader empties it, BuildHeader adds the lines, FinishHeader ends it with
  // the empty line.
  virtual void BuildHeader();
  // Ends the body with CR LF unless it already does.
  virtual void BuildBody();
  virtual void FinishHeader();
  virtual void BeginHeader();
  // Appends `text` and CR LF.
  virtual void AppendHeaderLine(std::string_view text);
  // Overwrites the built header and the body (which may carry a secret, such as a new user's
  // temporary password) before their memory is released, then empties them.
  virtual void Wipe();

  // Appends a recipient to the list of `kind` (0 To, 1 Cc, 2 Bcc).
  void AddAddressee(std::string_view address, std::string_view name, int kind);
  // Entries separated by ';': "name<address>" or a bare address (blanks around either are
  // dropped, empty entries skipped). False at an entry with '<' and no '>' after it; the
  // entries before it stay added.
  [[nodiscard]] bool AddAddressList(std::string_view text, int kind);

  // True when the sender and every recipient address may be sent: no CR, LF, '<', '>' or
  // blank, and the shape the user dialogs accept ('@' after the first character, a '.' at
  // least two places after it and not last); a recipient may also be a bare "postmaster".
  // Otherwise false and `error` names the address.
  [[nodiscard]] bool CheckAddresses(std::string& error) const;

  void SetSender(std::string_view name, std::string_view address) {
    sender_name_ = name;
    sender_address_ = address;
  }
  void SetSubject(std::string_view subject) { subject_ = subject; }
  void SetMailer(std::string_view mailer) { mailer_ = mailer; }
  void SetBody(std::string_view body) { body_ = body; }

  const std::string& GetSenderAddress() const { return sender_address_; }
  const std::string& GetHeader() const { return header_; }
  const std::string& GetBody() const { return body_; }
  const std::vector<CRecipient>& GetRecipients(int kind) const;
  // The time the header was built (seconds since 1970), 0 before.
  int64_t GetDate() const { return date_; }
  int GetWrapWidth() const { return wrap_width_; }

 protected:
  std::string header_;
  std::string body_;

 private:
  std::string sender_name_;
  std::string sender_address_;
  std::string subject_;
  std::string mailer_ = "QZ Mail";
  int64_t date_ = 0;
  int wrap_width_ = 76;
  std::vector<CRecipient> to_, cc_, bcc_;
};

// Overwrites the text's bytes (a write the compiler cannot drop) and empties it.
void WipeString(std::string& text);
// A header field's value with CR and LF replaced by blanks.
std::string HeaderSafe(std::string_view value);
// The text as it may stand in a header: unchanged when it is printable ASCII, else RFC 2047
// "B" encoded words in UTF-8 (each at most 75 characters, whole characters only), separated by
// CR LF and a blank so that the line folds between them.
std::string EncodeHeaderWords(std::string_view text);
// RFC 5322 section 3.3: "Tue, 15 Dec 2026 04:05:06 +0100", English names, the local zone as
// a number.
std::string FormatMailDate(int64_t time);

}  // namespace vaulder

#endif  // APP_MAIL_MAIL_MESSAGE_H
