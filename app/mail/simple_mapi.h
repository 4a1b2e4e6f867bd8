// The mail system's hand-off: in place of the Simple MAPI library of the original platform, the
// desktop's `xdg-email` takes a message as one "mailto:" URL (RFC 6068) and opens it in the
// user's mail program, where the user sends it. Loading finds the program on PATH; sending runs
// it with an argument vector (no shell) on a worker thread (app/mail/mail_hand_off.h).
//
// The URL is the program's argument, which every local user can read while it runs: a message
// handed over here holds nothing secret.
//
// Process-wide state; called on the GUI thread only, one sending at a time.
#ifndef APP_MAIL_SIMPLE_MAPI_H
#define APP_MAIL_SIMPLE_MAPI_H

#include <cstdint>
#include <string>
#include <vector>

namespace vaulder {

class SendingWait;

// Results of the loader and of MAPISendMail.
constexpr uint32_t SUCCESS_SUCCESS = 0;
constexpr uint32_t MAPI_E_FAILURE = 2;
constexpr uint32_t MAPI_E_INSUFFICIENT_MEMORY = 5;
// Recipient classes and the send flag the callers use.
constexpr uint32_t MAPI_TO = 1;
constexpr uint32_t MAPI_CC = 2;
constexpr uint32_t MAPI_BCC = 3;
constexpr uint32_t MAPI_LOGON_UI = 1;

// The caller's text when the hand-off is not available.
inline constexpr const char* kMapiUnavailableText =
    "No desktop mail program can be started (xdg-email, from the xdg-utils package, was not "
    "found).\n\nThis email cannot be sent through the desktop mail program.";

// The status once a mail is handed to the desktop's mail program: it opens there, and the user
// sends it from there.
inline constexpr const char* kEmailOpenedStatus = "Email opened in your mail program";

struct MapiRecipDesc {
  uint32_t recip_class = MAPI_TO;
  std::string name;
  std::string address;  // "SMTP:" and the e-mail address, or the bare address
};

struct MapiMessage {
  std::string subject;
  std::string note_text;
  std::vector<MapiRecipDesc> recips;
};

// 0 when `xdg-email` is a program this process may run on PATH, else 2 (the library's
// absence). A loader without the program cannot lack one of its entry points.
uint32_t LoadSimpleMAPI();
// Forgets the loaded hand-off; 0.
uint32_t UnloadSimpleMAPI();

// Hands the message to `xdg-email` as one "mailto:" URL while `wait` keeps the caller's windows
// answering (in place of the original call's parent window); 0 when the mail program has it
// (MailHandOffResult::Opened), MAPI_E_FAILURE when it is not loaded, cannot start or fails. The
// session and flags of the original call have no meaning for the hand-off, which always lets
// the mail program show its own windows.
uint32_t MAPISendMail(uint64_t session, SendingWait& wait, const MapiMessage& message,
                      uint32_t flags, uint32_t reserved);

// The "mailto:" URL for the message: To addresses in the path, Cc and Bcc, subject and body
// as query fields; every byte but ASCII letters and digits percent-encoded, so that nothing in
// the message reads as an option, a field or another address.
std::string MailtoUrl(const MapiMessage& message);

}  // namespace vaulder

#endif  // APP_MAIL_SIMPLE_MAPI_H
