/*
 * Finds words, spelling errors and links in a plain QString and hands them back as half-open
 * ranges. Words are first cut at white space by the two break functions, then trimmed to letters.
 * FindMisspelledWords joins these steps, skips what FindLinks or IsMailAddress claims and asks the
 * checker about the rest. OpenableLinkTarget decides separately which links may be opened, so
 * finding a link does not mean it can be followed.
 */
#include "gui_components/rich_edit/rich_text_words.h"

#include <QRegularExpression>

#include "security_tools/spell/spell_checker.h"

namespace vaulder_gui {
namespace {

// The end of the text counts as blank, so that PreviousWordBreak, started there, first steps back
// over trailing white space.
bool IsBlank(const QString& text, int index) {
  return index >= text.size() || text[index].isSpace();
}

}  // namespace

bool IsWordLetter(QChar c) { return c.isLetter(); }

int NextWordBreak(const QString& text, int index) {
  const int size = static_cast<int>(text.size());
  int at = std::clamp(index, 0, size);
  while (at < size && !text[at].isSpace()) ++at;
  while (at < size && text[at].isSpace()) ++at;
  return at;
}

int PreviousWordBreak(const QString& text, int index) {
  int at = std::clamp(index, 0, static_cast<int>(text.size()));
  // In "one, two  three", index 9 lies on a space: it goes back to 8, then over "two" to 5. Index
  // 5, already at the start of a word, stays.
  if (IsBlank(text, at)) {
    while (at > 0 && text[at - 1].isSpace()) --at;
  }
  while (at > 0 && !text[at - 1].isSpace()) --at;
  return at;
}

TextRange TrimToLetters(const QString& text, TextRange range) {
  while (!range.empty() && !IsWordLetter(text[range.start])) ++range.start;
  while (!range.empty() && !IsWordLetter(text[range.end - 1])) --range.end;
  return range;
}

bool IsMailAddress(const QString& text, TextRange range) {
  const QStringView word = QStringView(text).mid(range.start, range.end - range.start);
  const qsizetype at = word.indexOf(QLatin1Char('@'));
  if (at <= 0 || at != word.lastIndexOf(QLatin1Char('@'))) return false;
  const QStringView domain = word.mid(at + 1);
  const qsizetype dot = domain.indexOf(QLatin1Char('.'));
  return dot > 0 && dot + 1 < domain.size();
}

bool IsInLinkOrAddress(const QString& text, const std::vector<TextRange>& links, TextRange word) {
  for (const TextRange& link : links) {
    // Both ranges exclude their end, so a word that merely touches a link does not overlap it.
    if (word.start < link.end && link.start < word.end) return true;
  }
  return IsMailAddress(text, word);
}

std::vector<TextRange> FindMisspelledWords(const QString& text, SpellChecker& checker) {
  std::vector<TextRange> misspelled;
  int start = 0;
  int end = NextWordBreak(text, 0);
  // Any character at all moves the break past 0, so this is the empty text.
  if (end == 0) return misspelled;
  const std::vector<TextRange> links = FindLinks(text);
  for (;;) {
    const TextRange word = TrimToLetters(text, {start, end});
    if (!word.empty() && !IsInLinkOrAddress(text, links, word)) {
      // The scan resumes right after the last letter. In "Helo, wrld" the word is [0, 4), the next
      // range [4, 6) trims to nothing, and "wrld" starts at 6.
      end = word.end;
      const QByteArray utf8 = text.mid(word.start, word.end - word.start).toUtf8();
      if (!checker.IsWord(std::string_view(utf8.constData(), utf8.size()))) {
        misspelled.push_back(word);
      }
    }
    start = end;
    const int next = NextWordBreak(text, end);
    // NextWordBreak moves on from every index before the end of the text, so an unmoved break
    // means the text is used up.
    if (next == end) break;
    end = next;
  }
  return misspelled;
}

TextRange WordAt(const QString& text, int index) {
  // On white space between words this gives the word before it: index 4 of "one, two" yields
  // "one".
  return TrimToLetters(text, {PreviousWordBreak(text, index), NextWordBreak(text, index)});
}

QString MatchSuggestionCase(const QString& word, const QString& suggestion) {
  bool upper = false;
  bool lower = false;
  bool upper_after_first = false;
  for (int i = 0; i < word.size(); ++i) {
    upper = upper || word[i].isUpper();
    lower = lower || word[i].isLower();
    upper_after_first = upper_after_first || (i > 0 && word[i].isUpper());
  }
  // Order matters: a word in capitals also starts with one, so it must be caught before the
  // capitalised case. A word with no cased letter at all takes the lower-case form.
  if (!upper) return suggestion.toLower();
  if (!lower) return suggestion.toUpper();
  if (!word.isEmpty() && !word[0].isLower() && !upper_after_first) {
    QString capitalised = suggestion.toLower();
    if (!capitalised.isEmpty()) capitalised[0] = capitalised[0].toUpper();
    return capitalised;
  }
  return suggestion;
}

std::vector<TextRange> FindLinks(const QString& text) {
  static const QRegularExpression kLink(
      QStringLiteral("(?<![\\w.@])(?:(?:https?|ftp|file|mailto|news|nntp|telnet|gopher|wais|"
                     "prospero|notes):|www\\.)[^\\s<>\"]+"),
      QRegularExpression::CaseInsensitiveOption);
  static const QString kTrailing = QStringLiteral(".,;:!?'\")]}>");
  std::vector<TextRange> links;
  for (auto it = kLink.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    TextRange link{static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedEnd())};
    while (link.end > link.start && kTrailing.contains(text[link.end - 1])) --link.end;
    // A scheme alone ("http:") is no link.
    if (text[link.end - 1] != ':') links.push_back(link);
  }
  return links;
}

QString OpenableLinkTarget(const QString& link) {
  for (const char* scheme : {"http://", "https://", "mailto:"}) {
    const QString prefix = QString::fromLatin1(scheme);
    if (link.startsWith(prefix, Qt::CaseInsensitive) && link.size() > prefix.size()) return link;
  }
  if (link.startsWith(QStringLiteral("www."), Qt::CaseInsensitive)) {
    return QStringLiteral("http://") + link;
  }
  return {};
}

}  // namespace vaulder_gui
