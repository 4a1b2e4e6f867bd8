/*
 * Turns menu and toolbar definitions into item lists and button lists. Tokenizer cuts the text
 * into tokens, Parser holds the one token not yet consumed, and Block and the two Parse functions
 * follow the grammar by asking Parser to match and step on. A failure at any level ends the parse
 * with no result, never a partial one. The Load functions read the text from Qt resources, and
 * ZRMenuToolBar pairs a toolbar definition with the bitmap strip of the same number.
 */
#include "gui_components/menus/menu_resources.h"

#include <QFile>

#include "gui_components/images/bitmap_resources.h"

namespace vaulder_gui {
namespace {

struct Token {
  enum Kind { kWord, kString, kComma, kEnd } kind = kEnd;
  QString text;
};

// Splits a definition into words, strings and commas; braces read as BEGIN and END.
class Tokenizer {
 public:
  explicit Tokenizer(const QString& text) : text_(text) {}

  // Returns false only for text that cannot be a token; the end of the text is a success that
  // yields kEnd.
  bool Next(Token& token) {
    SkipSpaceAndComments();
    // Clears the previous token, because words and strings are built by appending.
    token = Token{};
    if (pos_ >= text_.size()) return true;
    const QChar c = text_[pos_];
    if (c == QLatin1Char(',')) {
      ++pos_;
      token.kind = Token::kComma;
      return true;
    }
    if (c == QLatin1Char('{') || c == QLatin1Char('}')) {
      ++pos_;
      token.kind = Token::kWord;
      // A brace becomes the same word token as its keyword, so a block opened with "{" may be
      // closed with END.
      token.text = c == QLatin1Char('{') ? QStringLiteral("BEGIN") : QStringLiteral("END");
      return true;
    }
    if (c == QLatin1Char('"')) return ReadString(token);
    // Numbers pass as words too; Parser::Number converts them later.
    if (!c.isLetterOrNumber() && c != QLatin1Char('_')) return false;
    token.kind = Token::kWord;
    while (pos_ < text_.size() && (text_[pos_].isLetterOrNumber() || text_[pos_] == '_')) {
      // Upper-casing makes keywords case-insensitive and turns the prefix "0x" into the "0X" that
      // Number looks for.
      token.text += text_[pos_++].toUpper();
    }
    return true;
  }

 private:
  void SkipSpaceAndComments() {
    while (pos_ < text_.size()) {
      if (text_[pos_].isSpace()) {
        ++pos_;
      } else if (text_.mid(pos_, 2) == QLatin1String("//")) {
        while (pos_ < text_.size() && text_[pos_] != QLatin1Char('\n')) ++pos_;
      } else {
        return;
      }
    }
  }

  bool ReadString(Token& token) {
    token.kind = Token::kString;
    ++pos_;
    while (pos_ < text_.size()) {
      const QChar c = text_[pos_++];
      if (c == QLatin1Char('"')) {
        // Two quotation marks in a row stand for one inside the text; a single one ends the
        // string.
        if (pos_ < text_.size() && text_[pos_] == QLatin1Char('"')) {
          token.text += c;
          ++pos_;
          continue;
        }
        return true;
      }
      if (c == QLatin1Char('\\') && pos_ < text_.size()) {
        const QChar escaped = text_[pos_++];
        if (escaped == QLatin1Char('t')) {
          token.text += QLatin1Char('\t');
        } else if (escaped == QLatin1Char('\\')) {
          token.text += escaped;
        } else {
          return false;
        }
        continue;
      }
      // A string must close on its own line, so a forgotten quotation mark does not swallow the
      // lines after it.
      if (c == QLatin1Char('\n')) return false;
      token.text += c;
    }
    return false;  // unterminated
  }

  // A reference, so the text must outlive the tokenizer; the Parse functions keep it alive through
  // their parameter.
  const QString& text_;
  qsizetype pos_ = 0;
};

class Parser {
 public:
  explicit Parser(const QString& text) : tokens_(text) { ok_ = tokens_.Next(current_); }

  // Consumes the word if it matches. False means either another token or an unreadable one after
  // the match; callers need not tell them apart, since Advance keeps failing after an unreadable
  // token.
  bool Word(const char* word) {
    if (current_.kind != Token::kWord || current_.text != QLatin1String(word)) return false;
    return Advance();
  }
  bool At(const char* word) const {
    return current_.kind == Token::kWord && current_.text == QLatin1String(word);
  }
  bool AtComma() const { return current_.kind == Token::kComma; }
  bool AtEnd() const { return current_.kind == Token::kEnd; }
  bool Comma() { return AtComma() && Advance(); }
  bool String(QString& out) {
    if (current_.kind != Token::kString) return false;
    out = current_.text;
    return Advance();
  }
  bool Number(uint32_t limit, uint32_t& out) {
    if (current_.kind != Token::kWord) return false;
    bool ok = false;
    const uint32_t value = current_.text.startsWith(QLatin1String("0X"))
                               ? current_.text.mid(2).toUInt(&ok, 16)
                               : current_.text.toUInt(&ok, 10);
    // The conversion itself fails on overflow, on stray letters as in "12AB" and on a bare "0x".
    // `out` is written only on success.
    if (!ok || value > limit) return false;
    out = value;
    return Advance();
  }
  bool ok() const { return ok_; }

 private:
  bool Advance() {
    // Once false, ok_ stays false and no more text is read, so a later step cannot resume past an
    // error.
    ok_ = ok_ && tokens_.Next(current_);
    return ok_;
  }

  Tokenizer tokens_;
  Token current_;
  bool ok_ = false;
};

bool Option(Parser& p, uint16_t& flags) {
  static const struct {
    const char* word;
    uint16_t flag;
  } kOptions[] = {{"CHECKED", kMenuChecked},   {"GRAYED", kMenuGrayed},
                  {"INACTIVE", kMenuDisabled}, {"MENUBARBREAK", kMenuBarBreak},
                  {"MENUBREAK", kMenuBreak},   {"HELP", kMenuHelp}};
  for (const auto& option : kOptions) {
    if (p.At(option.word)) {
      flags |= option.flag;
      return p.Word(option.word);
    }
  }
  return false;
}

// Looks ahead without consuming. The words must match those in Option: one missing here would end
// a popup's options early, and Block would then fail for want of BEGIN.
bool IsOptionWord(const Parser& p) {
  for (const char* word : {"CHECKED", "GRAYED", "INACTIVE", "MENUBARBREAK", "MENUBREAK", "HELP"}) {
    if (p.At(word)) return true;
  }
  return false;
}

// Parses one level and appends its items depth first, a popup directly before its children. The
// end of the text matches no branch, so a missing END fails instead of looping.
bool Block(Parser& p, std::vector<MenuTemplateItem>& items) {
  if (!p.Word("BEGIN")) return false;
  const size_t first = items.size();
  // An index rather than a pointer, since push_back may move the items. It tracks this level
  // alone: when a popup comes last, its children follow it in the list, yet the popup gets the end
  // flag.
  size_t last = 0;
  while (!p.At("END")) {
    MenuTemplateItem item;
    if (p.Word("POPUP")) {
      if (!p.String(item.text)) return false;
      item.flags |= kMenuPopup;
      while (IsOptionWord(p) || p.AtComma()) {
        // Commas between a popup's options are optional here, whereas a MENUITEM needs one before
        // each option.
        if (p.AtComma() ? !p.Comma() : !Option(p, item.flags)) return false;
      }
      last = items.size();
      // The item is copied here, so its options must be read first.
      items.push_back(item);
      if (!Block(p, items)) return false;
    } else if (p.Word("MENUITEM")) {
      if (!p.Word("SEPARATOR")) {
        uint32_t id = 0;
        // Id 0 is refused because it marks popups and separators in the result.
        if (!p.String(item.text) || !p.Comma() || !p.Number(0xFFFF, id) || id == 0) return false;
        item.id = static_cast<uint16_t>(id);
        while (p.AtComma()) {
          if (!p.Comma() || !Option(p, item.flags)) return false;
        }
      }
      last = items.size();
      items.push_back(item);
    } else {
      return false;
    }
  }
  // Also guards the next line, as `last` names an item of this level only if one was added.
  if (items.size() == first) return false;
  items[last].flags |= kMenuEnd;
  return p.Word("END");
}

}  // namespace

std::optional<std::vector<MenuTemplateItem>> ParseMenuTemplate(const QString& text) {
  Parser p(text);
  std::vector<MenuTemplateItem> items;
  // AtEnd refuses anything but spaces and comments after the closing END.
  if (!p.ok() || !p.Word("MENU") || !Block(p, items) || !p.AtEnd()) return std::nullopt;
  return items;
}

std::optional<ToolbarTemplate> ParseToolbarTemplate(const QString& text) {
  Parser p(text);
  ToolbarTemplate toolbar;
  uint32_t width = 0, height = 0;
  if (!p.ok() || !p.Word("TOOLBAR") || !p.Number(256, width) || !p.Comma() ||
      !p.Number(256, height) || width == 0 || height == 0 || !p.Word("BEGIN")) {
    return std::nullopt;
  }
  toolbar.image_width = static_cast<uint16_t>(width);
  toolbar.image_height = static_cast<uint16_t>(height);
  // Unlike a menu level, a toolbar block may be empty.
  while (!p.At("END")) {
    uint32_t id = 0;
    if (p.Word("SEPARATOR")) {
      toolbar.commands.push_back(0);
    } else if (p.Word("BUTTON") && p.Number(0xFFFF, id) && id != 0) {
      toolbar.commands.push_back(static_cast<uint16_t>(id));
    } else {
      return std::nullopt;
    }
  }
  if (!p.Word("END") || !p.AtEnd()) return std::nullopt;
  return toolbar;
}

namespace {

std::optional<QString> ReadResource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(file.readAll());
}

}  // namespace

std::optional<std::vector<MenuTemplateItem>> LoadMenuTemplate(const QString& name) {
  const auto text = ReadResource(QStringLiteral(":/vaulder/menus/%1.menu").arg(name));
  if (!text) return std::nullopt;
  return ParseMenuTemplate(*text);
}

bool ZRMenuToolBar::LoadToolbarResource(int id, qreal ratio) {
  const auto text = ReadResource(QStringLiteral(":/vaulder/toolbars/%1.toolbar").arg(id));
  const auto definition = text ? ParseToolbarTemplate(*text) : std::nullopt;
  if (!definition) return false;
  const QImage strip = LoadBitmapResource(id, ratio);
  if (strip.isNull()) return false;
  // Both members are set only after both parts have loaded, so a failed call keeps the earlier
  // toolbar with its matching strip.
  definition_ = *definition;
  strip_ = strip;
  return true;
}

// Separators take up no image: for commands {5, 0, 16} the button at index 2 has image 1. An index
// past the end gives the count of all images.
int ZRMenuToolBar::ImageNumber(size_t index) const {
  int images = 0;
  for (size_t i = 0; i < index && i < definition_.commands.size(); ++i) {
    if (definition_.commands[i] != 0) ++images;
  }
  return images;
}

}  // namespace vaulder_gui
