// Test support: the SMTP sink (smtp_sink.py on aiosmtpd under the system python3) started on a
// free 127.0.0.1 port, its answers scripted per connection, and the messages it received read
// back through Python's email package.
#ifndef APP_MAIL_TESTING_SMTP_SINK_H
#define APP_MAIL_TESTING_SMTP_SINK_H

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/transport/testing/proxy_servers.h"

#ifndef VAULDER_SMTP_SINK_SCRIPT
#error "VAULDER_SMTP_SINK_SCRIPT names app/mail/testing/smtp_sink.py"
#endif

namespace vaulder::mail_test {

// The Date value as strftime writes RFC 5322's form in the C locale: the oracle for the
// messages' own formatting.
inline std::string StrftimeMailDate(int64_t time) {
  const time_t t = static_cast<time_t>(time);
  struct tm local {};
  localtime_r(&t, &local);
  char text[64];
  strftime(text, sizeof(text), "%a, %d %b %Y %H:%M:%S %z", &local);
  return text;
}

// One received message as Python's email package reads it.
struct SinkMessage {
  std::string helo;
  std::string envelope_from;
  std::vector<std::string> envelope_to;
  std::vector<std::pair<std::string, std::string>> headers;  // name, decoded value
  long long date = 0;                                        // seconds since 1970
  std::vector<std::pair<std::string, std::string>> texts;    // content type, decoded text
  struct Attachment {
    std::string content_type, filename, sha256;
    size_t size = 0;
  };
  std::vector<Attachment> attachments;

  // The values of every header of that name (case-insensitive).
  std::vector<std::string> Header(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [n, v] : headers) {
      if (n.size() == name.size() &&
          std::equal(n.begin(), n.end(), name.begin(),
                     [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
        values.push_back(v);
      }
    }
    return values;
  }
};

class SmtpSink : public transport_test::ProxyServer {
 public:
  // False when python3 or aiosmtpd is missing or the sink does not listen.
  bool Start() {
    return Launch("python3", {VAULDER_SMTP_SINK_SCRIPT, "serve", "{}"}, [&](uint16_t port) {
      return "port " + std::to_string(port) + "\nfolder " + folder().string() + "\n";
    });
  }
  // The answers for the connections that follow (see smtp_sink.py): "" for plain service.
  void Script(const std::string& directives) {
    std::ofstream(folder() / "script", std::ios::trunc) << directives;
  }
  // The bytes each connection so far sent the sink, exactly as they came, in order of
  // connection.
  std::vector<std::string> Transcripts() {
    std::vector<std::string> transcripts;
    for (int n = 1;; ++n) {
      std::ifstream file(folder() / "transcripts" / std::to_string(n), std::ios::binary);
      if (!file) return transcripts;
      transcripts.emplace_back(std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>());
    }
  }
  // Every message received so far, in order of arrival.
  std::vector<SinkMessage> Messages() {
    std::vector<SinkMessage> messages;
    const std::string command = transport_test::FindProgram("python3") + " " +
                                VAULDER_SMTP_SINK_SCRIPT + " read '" + folder().string() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return messages;
    std::string output;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
    for (size_t start = 0, end; start < output.size(); start = end + 1) {
      end = output.find('\n', start);
      if (end == std::string::npos) end = output.size();
      const std::vector<std::string> f = Fields(output.substr(start, end - start));
      if (f[0] == "message") messages.emplace_back();
      if (messages.empty()) continue;
      SinkMessage& m = messages.back();
      if (f[0] == "helo" && f.size() == 2) m.helo = f[1];
      if (f[0] == "envelope-from" && f.size() == 2) m.envelope_from = f[1];
      if (f[0] == "envelope-to" && f.size() == 2) m.envelope_to.push_back(f[1]);
      if (f[0] == "header" && f.size() == 3) m.headers.emplace_back(f[1], f[2]);
      if (f[0] == "date" && f.size() == 2) m.date = std::stoll(f[1]);
      if (f[0] == "text" && f.size() == 3) m.texts.emplace_back(f[1], f[2]);
      if (f[0] == "attachment" && f.size() == 5) {
        m.attachments.push_back({f[1], f[2], f[4], static_cast<size_t>(std::stoull(f[3]))});
      }
    }
    return messages;
  }

 private:
  // A line's tab-separated fields, each unescaped (\\, \r, \n, \t).
  static std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\t') {
        fields.emplace_back();
      } else if (line[i] == '\\' && i + 1 < line.size()) {
        const char c = line[++i];
        fields.back() += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
      } else {
        fields.back() += line[i];
      }
    }
    return fields;
  }
};

}  // namespace vaulder::mail_test

#endif  // APP_MAIL_TESTING_SMTP_SINK_H
