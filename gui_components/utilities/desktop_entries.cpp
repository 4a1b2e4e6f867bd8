/*
 * Reads .desktop files to find the applications for given MIME types, builds the argument vector
 * that opens a file with one of them, and writes link entries. FindApplicationsFor takes folders
 * in order of precedence, as DesktopDataFolders returns them, and passes each file's text through
 * ParseDesktopEntry. ExpandExec splits an entry's command with SplitExec before it fills in the
 * field codes, so a file name with spaces stays one argument.
 */
#include "gui_components/utilities/desktop_entries.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace vaulder_gui {
namespace {

// String values: \s \n \t \r \\ (section "Possible value types").
std::string Unescape(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out.push_back(value[i]);
      continue;
    }
    switch (value[++i]) {
      case 's':
        out.push_back(' ');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case '\\':
        out.push_back('\\');
        break;
      default:
        // An unknown escape passes through whole, which leaves \" and \$ in an Exec value for
        // SplitExec to resolve.
        out.push_back('\\');
        out.push_back(value[i]);
        break;
    }
  }
  return out;
}

// A raw line break in a value would end its line and turn the rest into a line of its own.
// Doubling the backslash lets Unescape give back the same text.
std::string Escape(std::string_view value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out.push_back(c);
        break;
    }
  }
  return out;
}

std::vector<std::string> SplitList(const std::string& value) {
  std::vector<std::string> items;
  std::string item;
  for (const char c : value) {
    if (c == ';') {
      // Empty items are skipped, so "text/plain;;image/png;" gives two items; the check after the
      // loop keeps a last item that has no semicolon.
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item.push_back(c);
    }
  }
  if (!item.empty()) items.push_back(item);
  return items;
}

}  // namespace

std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text) {
  std::istringstream lines{std::string(text)};
  std::string line;
  bool in_group = false, found = false;
  DesktopEntry entry;
  while (std::getline(lines, line)) {
    // getline leaves the \r of a CRLF file, and with it the group header below would not match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Keys count only inside this group, so the Name and Exec of a group such as "[Desktop
      // Action new]" cannot replace the main ones. `found` stays true once the group has been
      // seen.
      in_group = line == "[Desktop Entry]";
      found = found || in_group;
      continue;
    }
    if (!in_group) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    size_t start = equals + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    const std::string value = Unescape(std::string_view(line).substr(start));
    // Keys must match exactly: a translated "Name[de]" is ignored. A repeated key overwrites the
    // earlier value.
    if (key == "Type")
      entry.type = value;
    else if (key == "Name")
      entry.name = value;
    else if (key == "Exec")
      entry.exec = value;
    else if (key == "Icon")
      entry.icon = value;
    else if (key == "MimeType")
      entry.mime_types = SplitList(value);
    else if (key == "Hidden")
      entry.hidden = value == "true";
    else if (key == "NoDisplay")
      entry.no_display = value == "true";
    else if (key == "Terminal")
      entry.terminal = value == "true";
  }
  if (!found) return std::nullopt;
  return entry;
}

// Section "The Exec key".
std::optional<std::vector<std::string>> SplitExec(const std::string& exec) {
  std::vector<std::string> args;
  std::string current;
  // in_arg tells an empty argument from none: app "" gives two arguments, the second empty, while
  // a run of spaces adds nothing.
  bool in_arg = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      // A backslash escapes only inside quotes and only before one of these four characters;
      // elsewhere it is an ordinary character.
      if (c == '\\' && i + 1 < exec.size() &&
          std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
        current.push_back(exec[++i]);
      } else if (c == '"') {
        quoted = false;
      } else {
        current.push_back(c);
      }
    } else if (c == ' ' || c == '\t') {
      if (in_arg) args.push_back(current);
      current.clear();
      in_arg = false;
    } else if (c == '"') {
      quoted = in_arg = true;
    } else {
      current.push_back(c);
      in_arg = true;
    }
  }
  // An unclosed quote makes the whole command invalid rather than guessing where the argument
  // ends.
  if (quoted) return std::nullopt;
  if (in_arg) args.push_back(current);
  return args;
}

// Fills in the codes per argument after splitting. With the command "app %c %U", the name "My App"
// and the file "/tmp/a b.txt", the result is three arguments: app, My App and /tmp/a b.txt.
std::optional<std::vector<std::string>> ExpandExec(const DesktopEntry& entry,
                                                   const std::string& file) {
  const auto split = SplitExec(entry.exec);
  if (!split || split->empty()) return std::nullopt;
  std::vector<std::string> argv;
  bool file_given = false;
  for (const std::string& arg : *split) {
    // As a whole argument this code becomes two, or none when the entry has no icon; inside a
    // longer argument it is dropped below.
    if (arg == "%i") {
      if (!entry.icon.empty()) {
        argv.push_back("--icon");
        argv.push_back(entry.icon);
      }
      continue;
    }
    std::string expanded;
    // Stays true while an argument has held nothing but dropped codes. "%d" then vanishes instead
    // of leaving an empty argument, while "--x=%d" stays as "--x=".
    bool only_codes = true;
    for (size_t i = 0; i < arg.size(); ++i) {
      if (arg[i] != '%' || i + 1 == arg.size()) {
        expanded.push_back(arg[i]);
        only_codes = false;
        continue;
      }
      switch (arg[++i]) {
        case 'f':
        case 'F':
        case 'u':
        case 'U':
          expanded += file;
          file_given = true;
          only_codes = false;
          break;
        case 'c':
          expanded += entry.name;
          only_codes = false;
          break;
        case '%':
          expanded.push_back('%');
          only_codes = false;
          break;
        default:
          break;  // deprecated and unknown codes are dropped
      }
    }
    if (!only_codes) argv.push_back(expanded);
  }
  if (argv.empty()) return std::nullopt;
  // A command without a file code gets the file as its last argument: "viewer --new" becomes
  // viewer, --new, file.
  if (!file_given) argv.push_back(file);
  return argv;
}

// The user's own folder comes first, because FindApplicationsFor lets the first folder with a
// given file name win. A variable set to an empty string counts as unset.
std::vector<std::string> DesktopDataFolders() {
  std::vector<std::string> folders;
  const char* home = std::getenv("HOME");
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && *data_home != '\0') {
    folders.push_back(data_home);
  } else if (home != nullptr) {
    folders.push_back(std::string(home) + "/.local/share");
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  const std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
  std::string folder;
  // The added colon flushes the last folder; empty parts are skipped, so "/a::/b" gives /a and /b.
  for (const char c : list + ":") {
    if (c == ':') {
      if (!folder.empty()) folders.push_back(folder);
      folder.clear();
    } else {
      folder.push_back(c);
    }
  }
  return folders;
}

std::vector<DesktopEntry> FindApplicationsFor(const std::vector<std::string>& mime_types,
                                              const std::vector<std::string>& data_folders) {
  std::set<std::string> seen;
  std::vector<DesktopEntry> found;
  for (const std::string& folder : data_folders) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    // With the error code, a folder that does not exist gives an empty range instead of an
    // exception.
    for (const auto& item : std::filesystem::directory_iterator(folder + "/applications", error)) {
      if (item.path().extension() == ".desktop") files.push_back(item.path());
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
      const std::string id = path.filename().string();
      // The name is taken before the entry is parsed, so a hidden or unusable entry in an earlier
      // folder also masks its namesake in later ones.
      if (!seen.insert(id).second) continue;
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      auto entry = ParseDesktopEntry(text.str());
      if (!entry || entry->hidden || entry->type != "Application" || entry->exec.empty()) continue;
      const bool handles = std::any_of(mime_types.begin(), mime_types.end(), [&](const auto& m) {
        return std::find(entry->mime_types.begin(), entry->mime_types.end(), m) !=
               entry->mime_types.end();
      });
      if (!handles) continue;
      entry->id = id;
      found.push_back(std::move(*entry));
    }
  }
  // Stable, so applications of the same name keep the folder precedence. Names compare by bytes:
  // "Zed" comes before "alpha".
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.name < b.name; });
  return found;
}

std::string MakeLinkEntry(const std::string& name, const std::string& target_path,
                          const std::string& icon) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // Unsigned, because isalnum needs a non-negative value and the shift must give an index of 0 to
  // 15. A space becomes %20, and the UTF-8 bytes C3 A9 become %C3%A9.
  for (const unsigned char c : target_path) {
    if (std::isalnum(c) ||
        std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos) {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 15]);
    }
  }
  std::string text =
      "[Desktop Entry]\nType=Link\nName=" + Escape(name) + "\nURL=" + Escape(url) + "\n";
  if (!icon.empty()) text += "Icon=" + Escape(icon) + "\n";
  return text;
}

}  // namespace vaulder_gui
