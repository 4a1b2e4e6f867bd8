// The naming rules of document creation, without widgets or files: the names the chat logs and
// message archives take ("(n)" before the last dot), the time and participant texts in them
// (the characters a document name cannot hold become '-'), the folder description document's
// name, and the wizard's test of a typed document name.
#ifndef APP_DOCUMENTS_CREATE_DOC_CREATE_NAMES_H
#define APP_DOCUMENTS_CREATE_DOC_CREATE_NAMES_H

#include <cstdint>
#include <string>
#include <vector>

namespace vaulder_app {

// The characters a typed document or folder name may not hold, in the order the balloons list
// them (each followed by a blank but the last).
inline constexpr char kRefusedNameCharacters[] = "/:*?\"<>|";
// The balloon's list: "/ : * ? \" < > |".
std::string RefusedNameCharacterList();

// `name` with "(n)" inserted before its last dot, appended when it has none.
std::string NumberedName(const std::string& name, int n);

// Every backslash, slash, colon, semicolon, comma, asterisk, question mark, double quote,
// less-than, greater-than and vertical bar of `text` replaced by '-'.
std::string MendNameText(const std::string& text);

// "Chat Log (<participants joined by ", ">) <end time>.rtf", each participant's name and the
// time text mended.
std::string ChatLogDocumentName(const std::vector<std::string>& participants,
                                const std::string& end_time_text);
// "Message Archive <time>.rtf" with the time text mended.
std::string MessageArchiveDocumentName(const std::string& time_text);

// The description document of a new folder: "<name>.txt" when the folder's name ends in
// "Folder" (case-insensitively), else "<name> Folder.txt".
std::string FolderDescriptionFileName(const std::string& folder_name);

// The text after the last dot; empty without one.
std::string NameExtension(const std::string& name);

// The wizard's test of a typed document name against the name it was given.
enum class DocumentNameCheck : int32_t {
  kAccepted,
  kEmpty,
  kRefusedCharacter,  // one of kRefusedNameCharacters, or a backslash (a folder separator)
  kExtensionChanged,  // the extension differs (case-insensitively): the user is asked
};
DocumentNameCheck CheckDocumentName(const std::string& name, const std::string& original);

// A folder path text (names with '/' between them) holds a backslash or one of
// kRefusedNameCharacters other than '/'.
bool HasRefusedFolderCharacter(const std::string& text);

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_CREATE_DOC_CREATE_NAMES_H
