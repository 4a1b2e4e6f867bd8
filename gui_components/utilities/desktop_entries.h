// The desktop's application entries (freedesktop.org Desktop Entry Specification 1.5): the
// Open With choices for a file type and how an entry's Exec line becomes a command.
#ifndef GUI_COMPONENTS_UTILITIES_DESKTOP_ENTRIES_H
#define GUI_COMPONENTS_UTILITIES_DESKTOP_ENTRIES_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaulder_gui {

struct DesktopEntry {
  std::string id;    // the file name, e.g. "org.gnome.TextEditor.desktop"
  std::string type;  // "Application", "Link"...
  std::string name;
  std::string exec;
  std::string icon;
  std::vector<std::string> mime_types;
  bool hidden = false;
  bool no_display = false;
  bool terminal = false;  // the program runs in a terminal window
};

// The keys of the [Desktop Entry] group; nothing when the group is missing.
std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text);

// The arguments of a command line written as an Exec line is (blanks separate; inside double
// quotes a backslash escapes " ` $ and \); nothing for an unterminated quote.
std::optional<std::vector<std::string>> SplitExec(const std::string& exec);

// The command of an Exec line for one file: arguments split as the Desktop Entry Specification
// quotes them (no shell is involved), %f %F %u %U replaced by the file, %i by "--icon <icon>", %c
// by the name, %% by %, other field codes dropped. Without a file code the file is appended.
// Nothing for an Exec line that does not parse (an unterminated quote).
std::optional<std::vector<std::string>> ExpandExec(const DesktopEntry& entry,
                                                   const std::string& file);

// The applications whose MimeType lists one of `mime_types`, from the applications folders
// of `data_folders` in order (a file id found earlier hides later ones); hidden entries and
// entries of another type than Application are left out. Sorted by name.
std::vector<DesktopEntry> FindApplicationsFor(const std::vector<std::string>& mime_types,
                                              const std::vector<std::string>& data_folders);
// XDG_DATA_HOME (default ~/.local/share), then XDG_DATA_DIRS (default
// /usr/local/share:/usr/share).
std::vector<std::string> DesktopDataFolders();

// A Link entry to `target` (a file:// URL), escaped as the Desktop Entry Specification asks.
std::string MakeLinkEntry(const std::string& name, const std::string& target_path,
                          const std::string& icon);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_UTILITIES_DESKTOP_ENTRIES_H
