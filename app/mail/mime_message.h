// A multipart MIME message (RFC 2045, RFC 2046 "multipart/mixed"): text parts first, then
// attachments in base64, each written by the part writer registered for its content type.
#ifndef APP_MAIL_MIME_MESSAGE_H
#define APP_MAIL_MIME_MESSAGE_H

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/mail/mail_message.h"

namespace vaulder {

// Writes the parts of one content type code.
class CMIMEContentAgent {
 public:
  explicit CMIMEContentAgent(int content_type) : content_type_(content_type) {}
  virtual ~CMIMEContentAgent() = default;
  // Appends the part (its header and content) to `out`; false when nothing was added.
  virtual bool AppendPart(std::string_view content, std::string_view parameters, int encoding,
                          bool file_in_type, std::string& out) = 0;
  virtual std::string GetContentType() const = 0;
  virtual std::string BuildPartHeader(std::string_view content, std::string_view parameters,
                                      int encoding, bool file_in_type) = 0;
  int ContentTypeCode() const { return content_type_; }

 private:
  int content_type_;
};

// Code 0: "text/plain; charset=utf-8", wrapped at the message's width; "7Bit" for ASCII text,
// quoted-printable otherwise.
class CTextPlain final : public CMIMEContentAgent {
 public:
  explicit CTextPlain(int wrap_width) : CMIMEContentAgent(0), wrap_width_(wrap_width) {}
  bool AppendPart(std::string_view content, std::string_view parameters, int encoding,
                  bool file_in_type, std::string& out) override;
  std::string GetContentType() const override { return "text/plain"; }
  std::string BuildPartHeader(std::string_view content, std::string_view parameters, int encoding,
                              bool file_in_type) override;

 private:
  int wrap_width_;
};

// Code 1: "application/octet-stream", the content naming the file whose bytes go in base64.
class CAppOctetStream final : public CMIMEContentAgent {
 public:
  CAppOctetStream() : CMIMEContentAgent(1) {}
  // Nothing is added when the file cannot be opened.
  bool AppendPart(std::string_view content, std::string_view parameters, int encoding,
                  bool file_in_type, std::string& out) override;
  std::string GetContentType() const override { return "application/octet-stream"; }
  std::string BuildPartHeader(std::string_view content, std::string_view parameters, int encoding,
                              bool file_in_type) override;
  // The open file's bytes in base64, 54 bytes (72 characters) a line; the last, shorter or
  // empty, line included. A read error ends the encoding where it is.
  virtual void AppendBase64(std::FILE* file, std::string& out);
};

class CMIMEMessage : public CMailMessage {
 public:
  enum ContentType { kTextPlain = 0, kAppOctetStream = 1 };
  struct CMIMEPart {
    int encoding = 0;
    int content_type = kTextPlain;
    std::string parameters;
    bool file_in_type = false;
    std::string content;  // text, or an attachment's path
  };

  // The one process-wide registry of part writers; its lock guards registration and lookup.
  class CMIMETypeManager {
   public:
    static CMIMETypeManager& Instance();
    // Keeps the first writer of each content type code.
    void Register(std::unique_ptr<CMIMEContentAgent> agent);
    // The writer for `content_type` under the registry's lock; false when none is registered.
    bool AppendPart(const CMIMEPart& part, const std::string& boundary, std::string& out);

   private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<CMIMEContentAgent>> agents_;  // guarded by mutex_
  };

  CMIMEMessage();

  void BuildHeader() override;
  void BuildBody() override;
  virtual void AppendParts();
  // Also overwrites the parts' text.
  void Wipe() override;

  // Text parts (code 0) go to the front, the others to the end; the content is trimmed of
  // white space at both ends.
  void AddPart(std::string_view content, std::string_view parameters, int content_type,
               int encoding = 0, bool file_in_type = false);
  const std::vector<CMIMEPart>& GetParts() const { return parts_; }

  static constexpr const char* kPreamble = "This is a multi-part message in MIME format.";
  static constexpr const char* kBoundary = "PF_VKTS_RjKs_TrIwWjOa_23539586";

 private:
  std::vector<CMIMEPart> parts_;
};

// Lines longer than `width` broken at their last blank within the width (or, without one, at
// the first blank after it; a line without a blank stays whole): the text before the blank
// without trailing white space, CR LF, the rest without leading white space, which is a new
// line. CR LF pairs end lines.
std::string WrapPlainText(std::string_view text, size_t width);

// An RFC 2231 (and RFC 2045) parameter: name="value" for a plain ASCII value, else
// name*=utf-8''percent-encoded.
std::string MimeParameter(std::string_view name, std::string_view value);

}  // namespace vaulder

#endif  // APP_MAIL_MIME_MESSAGE_H
