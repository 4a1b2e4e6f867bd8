// Grammar read (RTF 1.9.1):
//   document    := '{' '\rtf' N? item* '}'
//   item        := group | control | text
//   group       := '{' item* '}'
//   control     := '\' letters ('-'? digits)? ' '?      control word; the space is its end
//                | '\' '\'' hex hex                      a byte of code page 1252
//                | '\' other                             control symbol (\\ \{ \} \~ \_ \- \*)
//   text        := any byte but '\', '{', '}'; CR and LF are ignored
// Destinations kept: \fonttbl ({\fN name;} or \fN name; entries), \colortbl (";"-ended
// \redN\greenN\blueN entries, an empty one the automatic colour). A group that starts with
// "\*" or with another destination word is skipped whole. \uN is a UTF-16 unit (signed),
// followed by \ucN (default 1) fallback characters that are dropped; a surrogate pair makes
// one character. \binN skips N bytes of binary data.
#include "security_tools/rtf/rtf_reader.h"

#include <algorithm>
#include <map>

#include "security_tools/rtf/rtf_text.h"

namespace vaulder {
namespace {

// Where the characters of a group go: into the document, nowhere, or into a font or colour table
// entry.
enum class Destination : uint8_t { kText, kSkip, kFontTable, kColorTable };

struct GroupState {
  Destination destination = Destination::kText;
  bool bold = false, italic = false, underline = false, strike = false;
  int font = -1;  // the \f number; -1 the default font
  int half_points = 0;
  int color = 0;           // index into the colour table; 0 and unknown: automatic
  int fallback_count = 1;  // \uc
  RtfAlignment alignment = RtfAlignment::kLeft;
};

// Destination words whose groups hold no text of the document.
constexpr const char* kSkippedDestinations[] = {"stylesheet",
                                                "info",
                                                "pict",
                                                "object",
                                                "header",
                                                "headerl",
                                                "headerr",
                                                "headerf",
                                                "footer",
                                                "footerl",
                                                "footerr",
                                                "footerf",
                                                "footnote",
                                                "listtable",
                                                "listoverridetable",
                                                "rsidtbl",
                                                "generator",
                                                "themedata",
                                                "colorschememapping",
                                                "latentstyles",
                                                "datastore",
                                                "xmlnstbl",
                                                "filetbl",
                                                "revtbl",
                                                "fldinst",
                                                "nonshppict",
                                                "template"};

// Reads the input in one pass. Read splits it into braces, controls and text; Control parses what
// follows a backslash and hands it to Symbol or Word. Characters reach Emit through Character or
// Unicode, and Emit sends them on by the current destination. Document text gathers in pending_
// and becomes a run only in FlushText, which takes its format from the top of the stack, so it has
// to run before that format changes or the group is popped. Read moves document_ out, so an object
// serves for one call.
class Reader {
 public:
  explicit Reader(std::string_view rtf) : in_(rtf) {}

  std::optional<RtfDocument> Read() {
    // This also ensures that the first character pushes a state. The last open group returns
    // without being popped, so State() always has an entry to refer to.
    if (in_.substr(0, 5) != "{\\rtf") return std::nullopt;
    document_.paragraphs.emplace_back();
    while (at_ < in_.size()) {
      const char c = in_[at_];
      if (c == '{') {
        ++at_;
        // Up to kMaxRtfDepth groups can be open at once; one more rejects the whole document,
        // including what was read before it.
        if (stack_.size() >= static_cast<size_t>(kMaxRtfDepth)) return std::nullopt;
        // Pending text needs no flush here, since the copied state has the same format.
        stack_.push_back(stack_.empty() ? GroupState{} : stack_.back());
        group_start_ = true;
        continue;
      }
      if (c == '}') {
        ++at_;
        // Must come before the pop: in "{\b x}y" the x would otherwise take the outer format and
        // lose its bold.
        FlushText();
        // The end of the outermost group ends the document, and anything after it is ignored. The
        // last paragraph has no mark of its own, so it gets its alignment here.
        if (stack_.size() == 1) {
          document_.paragraphs.back().alignment = stack_.back().alignment;
          return std::move(document_);
        }
        // Stores an entry that has no closing ';'. A skipped group nested inside an entry does not
        // get here, so the name gathered around it goes on.
        if (stack_.back().destination == Destination::kFontTable) EndFontEntry();
        stack_.pop_back();
        group_start_ = false;
        continue;
      }
      // Only the item right after '{' is first in its group, so the flag is taken and cleared
      // before the item is handled.
      const bool first = group_start_;
      group_start_ = false;
      if (c == '\\') {
        ++at_;
        Control(first);
      } else {
        ++at_;
        if (c != '\r' && c != '\n') Character(FromCodePage1252(static_cast<uint8_t>(c)));
      }
    }
    // Input that ends with groups still open is accepted, and the text read so far is kept.
    FlushText();
    if (!stack_.empty()) document_.paragraphs.back().alignment = stack_.back().alignment;
    return std::move(document_);
  }

 private:
  GroupState& State() { return stack_.back(); }

  void Control(bool first_in_group) {
    if (at_ >= in_.size()) return;
    const char c = in_[at_];
    if (!IsLetter(c)) {
      ++at_;
      Symbol(c, first_in_group);
      return;
    }
    const size_t word_start = at_;
    while (at_ < in_.size() && IsLetter(in_[at_])) ++at_;
    const std::string_view word = in_.substr(word_start, at_ - word_start);
    bool has_value = false;
    bool negative = false;
    int64_t value = 0;
    if (at_ < in_.size() && in_[at_] == '-') {
      negative = true;
      ++at_;
    }
    const size_t digits_start = at_;
    // Every digit belongs to the word; the value saturates far above any meaningful one.
    while (at_ < in_.size() && IsDigit(in_[at_])) {
      // With the cap, the largest value before std::min is 1000000000 * 10 + 9, which fits int64_t
      // however many digits follow.
      value = std::min<int64_t>(value * 10 + (in_[at_] - '0'), 1000000000);
      ++at_;
    }
    has_value = at_ > digits_start;
    if (negative) value = -value;
    // One space belongs to the word; a second one is text.
    if (at_ < in_.size() && in_[at_] == ' ') ++at_;
    Word(word, has_value, value, first_in_group);
  }

  void Symbol(char c, bool first_in_group) {
    switch (c) {
      case '\\':
      case '{':
      case '}':
        Character(static_cast<unsigned char>(c));
        break;
      case '~':
        Character(0x00A0);
        break;
      case '_':
        Character(0x2011);
        break;
      case '*':
        // Later nested groups copy kSkip, and Word ignores destination words while it is set, so
        // the whole group stays skipped until its '}'.
        if (first_in_group) State().destination = Destination::kSkip;
        break;
      case '\'':
        // Without two hex digits only the \' itself is dropped, and what follows is read as
        // ordinary input. For \'e9 the byte is 14 * 16 + 9 = 233.
        if (at_ + 2 <= in_.size() && IsHex(in_[at_]) && IsHex(in_[at_ + 1])) {
          const uint8_t byte = static_cast<uint8_t>(Hex(in_[at_]) * 16 + Hex(in_[at_ + 1]));
          at_ += 2;
          Character(FromCodePage1252(byte));
        }
        break;
      case '\r':
      case '\n':
        // A backslash before a line end acts as \par. For CR LF the backslash takes the CR, and
        // Read then ignores the LF, so one paragraph results.
        Paragraph();
        break;
      default:  // \- (optional hyphen), \| and the rest: nothing to keep
        break;
    }
  }

  void Word(std::string_view word, bool has_value, int64_t value, bool first_in_group) {
    GroupState& state = State();
    // Clamped so that the narrowing to int keeps the sign and size of the value; \bin uses the
    // unclamped value.
    const int n = static_cast<int>(value < -1000000 ? -1000000 : value > 1000000 ? 1000000 : value);
    // \b and \b1 switch on, \b0 switches off. A word without a number has value 0 too, so
    // has_value has to tell them apart.
    const bool on = !has_value || value != 0;
    if (word == "bin") {
      // Binary data is never text; skip it whatever the destination.
      const size_t skip = has_value && value > 0 ? static_cast<size_t>(value) : 0;
      // The bytes may contain braces or backslashes, which would upset the group stack if they
      // were parsed, hence the skip even in a skipped group. The length is compared with the bytes
      // left, so one that is too long stops at the end of the input.
      at_ = skip > in_.size() - at_ ? in_.size() : at_ + skip;
      return;
    }
    if (state.destination == Destination::kSkip) return;
    if (word == "fonttbl") {
      state.destination = Destination::kFontTable;
      return;
    }
    if (word == "colortbl") {
      state.destination = Destination::kColorTable;
      colors_.clear();
      color_ = {};
      return;
    }
    // These words count only at the start of a group; elsewhere they fall through and are ignored
    // like unknown words.
    if (first_in_group) {
      for (const char* skipped : kSkippedDestinations) {
        if (word == skipped) {
          state.destination = Destination::kSkip;
          return;
        }
      }
    }
    if (CharacterWord(word, has_value, n)) return;
    if (state.destination == Destination::kFontTable) {
      if (word == "f") {
        // Closes the entry before, in case it had no ';', so its name is not stored under the new
        // number.
        EndFontEntry();
        font_number_ = n;
      }
      return;
    }
    if (state.destination == Destination::kColorTable) {
      // Kept to 0..255 so that a component cannot spill into its neighbour when Emit shifts them
      // together.
      const int component = n < 0 ? 0 : n > 255 ? 255 : n;
      if (word == "red") color_.red = component, color_.set = true;
      if (word == "green") color_.green = component, color_.set = true;
      if (word == "blue") color_.blue = component, color_.set = true;
      return;
    }
    if (word == "deff") {
      default_font_ = n;
    } else if (word == "uc") {
      state.fallback_count = n < 0 ? 0 : n > 10 ? 10 : n;
    } else if (word == "par" || word == "sect" || word == "page") {
      Paragraph();
    } else if (word == "pard") {
      state.alignment = RtfAlignment::kLeft;
    } else if (word == "ql") {
      state.alignment = RtfAlignment::kLeft;
    } else if (word == "qc") {
      state.alignment = RtfAlignment::kCenter;
    } else if (word == "qr") {
      state.alignment = RtfAlignment::kRight;
    } else if (word == "qj") {
      state.alignment = RtfAlignment::kJustify;
    } else if (word == "plain") {
      Format(state, [&](GroupState& s) {
        s.bold = s.italic = s.underline = s.strike = false;
        s.font = -1;
        s.half_points = 0;
        s.color = 0;
      });
    } else if (word == "b") {
      Format(state, [&](GroupState& s) { s.bold = on; });
    } else if (word == "i") {
      Format(state, [&](GroupState& s) { s.italic = on; });
    } else if (word == "ul") {
      Format(state, [&](GroupState& s) { s.underline = on; });
    } else if (word == "ulnone") {
      Format(state, [&](GroupState& s) { s.underline = false; });
    } else if (word == "strike") {
      Format(state, [&](GroupState& s) { s.strike = on; });
    } else if (word == "f") {
      Format(state, [&](GroupState& s) { s.font = n; });
    } else if (word == "fs") {
      // Sizes outside 1 to 3276 fall back to 0, the default size. \fs24 gives 24 half points,
      // which is 12 points.
      Format(state, [&](GroupState& s) { s.half_points = n > 0 && n <= 3276 ? n : 0; });
    } else if (word == "cf") {
      Format(state, [&](GroupState& s) { s.color = n; });
    }
  }

  // The words that stand for a character, in text and in table entries alike; false for
  // every other word.
  bool CharacterWord(std::string_view word, bool has_value, int value) {
    static constexpr struct {
      const char* word;
      char32_t c;
    } kCharacters[] = {{"tab", '\t'},      {"line", 0x2028},      {"emdash", 0x2014},
                       {"endash", 0x2013}, {"bullet", 0x2022},    {"lquote", 0x2018},
                       {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D}};
    if (word == "u") {
      if (has_value) Unicode(value);
      return true;
    }
    for (const auto& entry : kCharacters) {
      if (word == entry.word) {
        Character(entry.c);
        return true;
      }
    }
    return false;
  }

  // Flushes first, so text gathered before the change keeps the old format. Each character format
  // change in Word goes through here.
  template <class Change>
  void Format(GroupState& state, Change change) {
    FlushText();
    change(state);
  }

  void Unicode(int value) {
    const char16_t unit = static_cast<char16_t>(value < 0 ? value + 65536 : value);
    skip_ = State().fallback_count;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (high_surrogate_ != 0) Emit(kReplacementCharacter);
      high_surrogate_ = unit;
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (high_surrogate_ == 0) {
        Emit(kReplacementCharacter);
        return;
      }
      const char32_t c =
          0x10000 + ((static_cast<char32_t>(high_surrogate_) - 0xD800) << 10) + (unit - 0xDC00);
      high_surrogate_ = 0;
      Emit(c);
      return;
    }
    Emit(unit);
  }

  // A text character from the input (not from \u): a fallback of the last \u is dropped.
  void Character(char32_t c) {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    Emit(c);
  }

  void Emit(char32_t c) {
    // A high surrogate followed by some other character becomes a replacement character ahead of
    // it. The field is cleared first, or the nested call would take this branch again without end.
    if (high_surrogate_ != 0 && (c < 0xDC00 || c > 0xDFFF)) {
      high_surrogate_ = 0;
      Emit(kReplacementCharacter);
    }
    switch (State().destination) {
      case Destination::kText:
        AppendUtf8(pending_, c);
        break;
      case Destination::kFontTable:
        if (c == ';') {
          EndFontEntry();
        } else {
          AppendUtf8(font_name_, c);
        }
        break;
      case Destination::kColorTable:
        if (c == ';') {
          // An entry with no component word is stored as none and keeps its place, so later
          // entries have the right index. \red255\green128\blue0 becomes 0xFF8000.
          colors_.push_back(color_.set ? std::optional<uint32_t>(color_.red << 16 |
                                                                 color_.green << 8 | color_.blue)
                                       : std::nullopt);
          color_ = {};
        }
        break;
      case Destination::kSkip:
        break;
    }
  }

  void Paragraph() {
    // Paragraph marks inside tables and skipped groups must not split the document.
    if (State().destination != Destination::kText) return;
    FlushText();
    skip_ = 0;
    // Alignment is read at the mark, so the last alignment word before \par decides for the whole
    // paragraph.
    document_.paragraphs.back().alignment = State().alignment;
    // Opened at once, so "{\rtf1 a\par}" gives two paragraphs, the second one empty.
    document_.paragraphs.emplace_back();
  }

  void EndFontEntry() {
    // The number is -1 when no \f came since the last entry, so a '}' right after "Arial;" stores
    // nothing.
    if (font_number_ >= 0 && !font_name_.empty()) {
      while (!font_name_.empty() && font_name_.back() == ' ') font_name_.pop_back();
      fonts_[font_number_] = font_name_;
    }
    font_number_ = -1;
    font_name_.clear();
  }

  // Appends the text gathered so far in the format of the current group.
  void FlushText() {
    if (pending_.empty()) return;
    const GroupState& state = State();
    RtfCharFormat format;
    format.bold = state.bold;
    format.italic = state.italic;
    format.underline = state.underline;
    format.strike = state.strike;
    const int font = state.font >= 0 ? state.font : default_font_;
    // The name is looked up when text is flushed, so the font table has to come before the text
    // that uses it. A number that is not in the table leaves the name empty, the default font.
    if (state.font >= 0 || default_font_ >= 0) {
      const auto it = fonts_.find(font);
      if (it != fonts_.end()) format.font = it->second;
    }
    format.half_points = state.half_points;
    // With "{\colortbl;\red255\green0\blue0;}" entry 0 is the empty one and \cf1 gives 0xFF0000.
    // An index that is negative or past the table leaves the colour automatic.
    if (state.color > 0 && static_cast<size_t>(state.color) < colors_.size()) {
      format.color = colors_[state.color];
    }
    AppendRun(document_.paragraphs.back(), pending_, format);
    pending_.clear();
  }

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  // Expects a character that IsHex accepts. The 0x20 bit turns 'A'..'F' into lower case, so 'E'
  // and 'e' both give 14.
  static int Hex(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

  struct PendingColor {
    uint32_t red = 0, green = 0, blue = 0;
    // Tells black, \red0\green0\blue0, from an empty entry, as both have zero components.
    bool set = false;
  };

  std::string_view in_;
  size_t at_ = 0;
  std::vector<GroupState> stack_;
  bool group_start_ = false;
  RtfDocument document_;
  std::string pending_;  // text not yet appended, all in the current group's format
  int skip_ = 0;         // fallback characters of the last \u still to drop
  // First half of a pair still waiting for its second; 0 when there is none.
  char16_t high_surrogate_ = 0;
  std::map<int, std::string> fonts_;
  int default_font_ = -1;
  // Number of the font entry being read; -1 between entries.
  int font_number_ = -1;
  std::string font_name_;
  std::vector<std::optional<uint32_t>> colors_;
  PendingColor color_;
};

}  // namespace

std::optional<RtfDocument> ReadRtf(std::string_view rtf) { return Reader(rtf).Read(); }

}  // namespace vaulder
