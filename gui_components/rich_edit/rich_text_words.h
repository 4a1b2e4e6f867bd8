// The word logic of the secure rich edit, apart from any widget: where its words are, which of
// them the spell checker rejects, what its links are and which of them may be opened.
#ifndef GUI_COMPONENTS_RICH_EDIT_RICH_TEXT_WORDS_H
#define GUI_COMPONENTS_RICH_EDIT_RICH_TEXT_WORDS_H

#include <QString>
#include <vector>

class SpellChecker;

namespace vaulder_gui {

// Character positions [start, end) of a QString, which are those of the document it shows.
struct TextRange {
  int start = 0;
  int end = 0;
  bool empty() const { return end <= start; }
  bool operator==(const TextRange&) const = default;
};

// Letters decide where a word begins and ends: every Unicode letter, accented ones included
// (the dictionary holds words with them).
bool IsWordLetter(QChar c);

// Word breaks as the edit moves by words: from `index`, forward past the rest of a word and
// the white space after it; backward to the start of the word at or before `index`.
int NextWordBreak(const QString& text, int index);
int PreviousWordBreak(const QString& text, int index);

// [start, end) with leading and trailing non-letters dropped; empty when none is left.
TextRange TrimToLetters(const QString& text, TextRange range);

// Whether the trimmed word `range` is an e-mail address: one "@" with text before it and a
// dotted domain after it.
bool IsMailAddress(const QString& text, TextRange range);
// Whether the trimmed word `range` lies in one of `links` (FindLinks) or is an e-mail address:
// such words are names, not language, and are never marked as misspelled.
bool IsInLinkOrAddress(const QString& text, const std::vector<TextRange>& links, TextRange word);

// The words of `text`, trimmed, that `checker` rejects, in text order; links and e-mail
// addresses are skipped.
std::vector<TextRange> FindMisspelledWords(const QString& text, SpellChecker& checker);
// The trimmed word around `index` (between the breaks before and after it).
TextRange WordAt(const QString& text, int index);

// A suggestion in the case of the word it replaces: lower case for a word without capitals,
// upper case for one in capitals, capitalised for a capitalised word; otherwise as the
// dictionary has it.
QString MatchSuggestionCase(const QString& word, const QString& suggestion);

// Links the edit detects in its text: URLs of the common schemes (http, https, ftp, file,
// mailto, news, nntp, telnet, gopher, wais, prospero, notes) and "www." host names, up to the
// next white space, without trailing punctuation.
std::vector<TextRange> FindLinks(const QString& text);
// What a read-only edit hands to the desktop for a link: http, https and mailto links (and
// "www." names, as http), none of the others: text from other users must not start local
// files or programs. Empty when the link is not opened.
QString OpenableLinkTarget(const QString& link);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_RICH_EDIT_RICH_TEXT_WORDS_H
