/*
 * Builds and checks document and folder names purely as text, without looking at files or stored
 * documents. The builders put fixed wording around text that MendNameText has cleared of
 * separators and wildcards, while the checks only report and never alter a name. Extensions are
 * whatever follows the last dot and are compared without regard to case.
 */
#include "app/documents/create/doc_create_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vaulder_app {

namespace {

bool EqualNoCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has. The
  // unsigned parameters matter because tolower is undefined for negative values.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

std::string RefusedNameCharacterList() {
  std::string list;
  for (const char* c = kRefusedNameCharacters; *c != '\0'; ++c) {
    if (!list.empty()) list.push_back(' ');
    list.push_back(*c);
  }
  return list;
}

std::string NumberedName(const std::string& name, int n) {
  // Appended piece by piece: g++ 12 at -O3 takes "(" + std::string&& for an overflow.
  std::string number = "(";
  number += std::to_string(n);
  number += ')';
  // The number goes before the last dot: "a.b.txt" with 2 becomes "a.b(2).txt", and "notes"
  // becomes "notes(2)".
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}

std::string MendNameText(const std::string& text) {
  std::string mended = text;
  for (char& c : mended) {
    // strchr also matches the terminating zero, so a zero byte in the text is excluded explicitly.
    if (std::strchr("\\/:;,*?\"<>|", c) != nullptr && c != '\0') c = '-';
  }
  return mended;
}

std::string ChatLogDocumentName(const std::vector<std::string>& participants,
                                const std::string& end_time_text) {
  std::string joined;
  for (const std::string& participant : participants) {
    // Added after mending, which would turn this comma into '-': "a,b" and "c" join as "a-b, c".
    if (!joined.empty()) joined += ", ";
    joined += MendNameText(participant);
  }
  return "Chat Log (" + joined + ") " + MendNameText(end_time_text) + ".rtf";
}

std::string MessageArchiveDocumentName(const std::string& time_text) {
  return "Message Archive " + MendNameText(time_text) + ".rtf";
}

std::string FolderDescriptionFileName(const std::string& folder_name) {
  constexpr size_t kSuffix = 6;  // "Folder"
  // The size test keeps the subtraction from wrapping below zero. "Tax folder" gives "Tax
  // folder.txt", "Tax" gives "Tax Folder.txt".
  if (folder_name.size() >= kSuffix &&
      EqualNoCase(folder_name.substr(folder_name.size() - kSuffix), "Folder")) {
    return folder_name + ".txt";
  }
  return folder_name + " Folder.txt";
}

std::string NameExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

DocumentNameCheck CheckDocumentName(const std::string& name, const std::string& original) {
  if (name.empty()) return DocumentNameCheck::kEmpty;
  if (name.find_first_of(kRefusedNameCharacters) != std::string::npos ||
      name.find('\\') != std::string::npos) {
    return DocumentNameCheck::kRefusedCharacter;
  }
  // "b.TXT" is accepted for "a.txt", but dropping the extension is refused.
  if (!EqualNoCase(NameExtension(name), NameExtension(original))) {
    return DocumentNameCheck::kExtensionChanged;
  }
  return DocumentNameCheck::kAccepted;
}

bool HasRefusedFolderCharacter(const std::string& text) {
  // '/' separates the names of a path text; a backslash would split a name where the
  // program's own paths are rebuilt.
  return text.find_first_of("\\:*?\"<>|") != std::string::npos;
}

}  // namespace vaulder_app
