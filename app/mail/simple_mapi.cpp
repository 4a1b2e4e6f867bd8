#include "app/mail/simple_mapi.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "engine/base/log.h"
#include "engine/base/url_escape.h"

extern char** environ;

namespace vaulder {
namespace {

constexpr const char* kProgram = "xdg-email";

// The path of the program as posix_spawnp would run it; empty when PATH holds none.
std::string FindOnPath(std::string_view name) {
  const char* variable = std::getenv("PATH");
  const std::string_view path = variable != nullptr ? variable : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    std::string folder(path.substr(start, end - start));
    const std::string candidate =
        (folder.empty() ? std::string(".") : folder) + "/" + std::string(name);
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

std::string g_program;  // the loaded hand-off's path; GUI thread only

std::string AddressOf(const MapiRecipDesc& recipient) {
  std::string_view address = recipient.address;
  if (address.size() >= 5 && (address.substr(0, 5) == "SMTP:" || address.substr(0, 5) == "smtp:")) {
    address.remove_prefix(5);
  }
  return UrlEscape(address);
}

}  // namespace

uint32_t LoadSimpleMAPI() {
  g_program = FindOnPath(kProgram);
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
  field("subject", UrlEscape(message.subject));
  field("body", UrlEscape(message.note_text));
  return url;
}

uint32_t MAPISendMail(uint64_t /*session*/, uintptr_t /*ui_param*/, const MapiMessage& message,
                      uint32_t /*flags*/, uint32_t /*reserved*/) {
  if (g_program.empty()) return MAPI_E_FAILURE;
  const std::string url = MailtoUrl(message);
  const char* argv[] = {kProgram, url.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t child = 0;
  const int started = posix_spawn(&child, g_program.c_str(), &actions, nullptr,
                                  const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    WriteLogLine("MAPISendMail - xdg-email could not be started");
    return MAPI_E_FAILURE;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return MAPI_E_FAILURE;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return SUCCESS_SUCCESS;
  WriteLogLine("MAPISendMail - xdg-email failed");
  return MAPI_E_FAILURE;
}

}  // namespace vaulder
