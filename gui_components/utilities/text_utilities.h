// Small text tests the user interface shares: search words, e-mail addresses, the help key.
#ifndef GUI_COMPONENTS_UTILITIES_TEXT_UTILITIES_H
#define GUI_COMPONENTS_UTILITIES_TEXT_UTILITIES_H

#include <string>
#include <string_view>
#include <vector>

class QKeyEvent;

namespace vaulder_gui {

// Appends the words of a search text to `out`: a blank, comma or semicolon outside quotes
// ends a word; a single or double quote ends a word and opens or closes quoting (either
// character does either); inside quotes blanks, commas and semicolons belong to the word.
// Empty words are dropped.
void ParseSearchString(std::string_view text, std::vector<std::string>& out);

// An at sign that is not the first character, and after it a full stop at least two
// characters on that is not the last character.
bool IsValidEmailAddress(std::string_view text);

// F1 pressed (not an auto-repeat) with neither Shift, Ctrl nor Alt down.
bool IsPlainF1KeyDown(const QKeyEvent& event);

// The office's name as every window shows it: lower case, the form in which the connect
// dialog keeps it and the client sends it, whatever case a record of the office holds.
std::string OfficeNameShown(const std::string& name);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_UTILITIES_TEXT_UTILITIES_H
