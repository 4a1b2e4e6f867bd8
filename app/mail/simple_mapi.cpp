/*
 * Turns a message into one "mailto:" URL and runs xdg-email with it. LoadSimpleMAPI must find the
 * program first: its path, kept in g_program, is also the sign of being loaded, and MAPISendMail
 * fails while it is empty. Unloading clears it.
 */
#include "app/mail/simple_mapi.h"

#include <string_view>

#include "app/mail/mail_hand_off.h"
#include "engine/base/log.h"
#include "engine/base/url_escape.h"
#include "platform/process_start.h"

namespace vaulder {
namespace {

constexpr const char* kProgram = "xdg-email";

std::string g_program;  // the loaded hand-off's path; GUI thread only

std::string AddressOf(const MapiRecipDesc& recipient) {
  std::string_view address = recipient.address;
  // Only these two spellings are stripped; "Smtp:" would stay as part of the address.
  if (address.size() >= 5 && (address.substr(0, 5) == "SMTP:" || address.substr(0, 5) == "smtp:")) {
    address.remove_prefix(5);
  }
  return UrlEscape(address);
}

}  // namespace

uint32_t LoadSimpleMAPI() {
  g_program.clear();
  if (platform::FindProgram(kProgram, &g_program) != platform::ProgramLookup::kFound) {
    g_program.clear();
  }
  return g_program.empty() ? MAPI_E_FAILURE : SUCCESS_SUCCESS;
}

uint32_t UnloadSimpleMAPI() {
  g_program.clear();
  return SUCCESS_SUCCESS;
}

std::string MailtoUrl(const MapiMessage& message) {
  std::string url = "mailto:";
  std::string cc, bcc;
  for (const MapiRecipDesc& r : message.recips) {
    // To addresses go straight into the URL, whose first 7 characters are "mailto:", so a longer
    // URL means a comma is due. This works only while no field has been added yet.
    std::string& list = r.recip_class == MAPI_CC ? cc : r.recip_class == MAPI_BCC ? bcc : url;
    if (&list == &url ? url.size() > 7 : !list.empty()) list += ',';
    list += AddressOf(r);
  }
  char separator = '?';
  auto field = [&](std::string_view name, const std::string& value) {
    url += separator;
    url += name;
    url += '=';
    url += value;
    separator = '&';
  };
  if (!cc.empty()) field("cc", cc);
  if (!bcc.empty()) field("bcc", bcc);
  // Subject and body are written even when empty.
  field("subject", UrlEscape(message.subject));
  field("body", UrlEscape(message.note_text));
  return url;
}

uint32_t MAPISendMail(uint64_t /*session*/, SendingWait& wait, const MapiMessage& message,
                      uint32_t /*flags*/, uint32_t /*reserved*/) {
  if (g_program.empty()) return MAPI_E_FAILURE;
  const MailHandOffResult result = HandToMailProgram({g_program, MailtoUrl(message)}, wait);
  if (result.Opened()) return SUCCESS_SUCCESS;
  WriteLogLine(result.started ? "MAPISendMail - xdg-email failed"
                              : "MAPISendMail - xdg-email could not be started");
  return MAPI_E_FAILURE;
}

}  // namespace vaulder
