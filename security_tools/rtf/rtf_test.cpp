/*
 * Checks the RTF reader, the RTF writer and the UTF-8 decoder. Fixed RTF strings go through
 * ReadRtf and are compared as paragraphs of runs, and a hand-built document goes through WriteRtf
 * and is compared with its exact text. Random documents then pass through both and must come back
 * equal, which ties together the escaping, tables and alignment of the two sides. The decoder is
 * fed malformed bytes directly.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "security_tools/rtf/rtf_reader.h"
#include "security_tools/rtf/rtf_text.h"
#include "security_tools/rtf/rtf_writer.h"

namespace vaulder {

// gtest finds this through the namespace of RtfRun, so it stays outside the unnamed one, where
// that lookup would miss it. A run without a colour prints c4294967295, as -1 becomes the colour's
// unsigned type.
static void PrintTo(const RtfRun& run, std::ostream* out) {
  *out << '"' << run.text << "\" b" << run.format.bold << " i" << run.format.italic << " u"
       << run.format.underline << " s" << run.format.strike << " f'" << run.format.font << "' "
       << run.format.half_points << " c" << run.format.color.value_or(-1);
}

namespace {

// The defaults are the unset values: the writer emits no control word for an empty font, a size of
// 0 or a missing colour.
RtfCharFormat Format(bool bold, bool italic, std::string font = "", int half_points = 0,
                     std::optional<uint32_t> color = std::nullopt) {
  RtfCharFormat f;
  f.bold = bold;
  f.italic = italic;
  f.font = std::move(font);
  f.half_points = half_points;
  f.color = color;
  return f;
}

// Keeps text and formats but drops the alignment, which the table cases therefore cannot see. An
// empty paragraph stays as an empty list.
std::vector<std::vector<RtfRun>> Runs(const RtfDocument& document) {
  std::vector<std::vector<RtfRun>> runs;
  for (const RtfParagraph& p : document.paragraphs) runs.push_back(p.runs);
  return runs;
}

TEST(RtfReaderTest, FixturesGiveTheirTextAndFormats) {
  struct Case {
    const char* what;
    const char* rtf;
    std::vector<std::vector<RtfRun>> runs;
  };
  const RtfCharFormat plain;
  // Neighbouring pieces of equal format are expected as one run, even across groups. In the \bin4
  // case the four bytes after the space, {}\}, are data, so the next brace closes the picture and
  // e is visible again. The \par that ends the rich edit sample opens a last, empty paragraph.
  const Case cases[] = {
      {"plain text, CR and LF ignored", "{\\rtf1 Hello\r\n world}", {{{"Hello world", plain}}}},
      {"styles by switch and by group",
       R"({\rtf1 a\b b\i c\b0\i0 d{\ul e}{\strike f}\plain g})",
       {{{"a", plain},
         {"b", Format(true, false)},
         {"c", Format(true, true)},
         {"d", plain},
         {"e",
          [] {
            RtfCharFormat f;
            f.underline = true;
            return f;
          }()},
         {"f",
          [] {
            RtfCharFormat f;
            f.strike = true;
            return f;
          }()},
         {"g", plain}}}},
      {"a rich edit's output: font and colour tables, default font, paragraphs",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 "
       "Arial;}{\\f1\\froman\\fprq2{\\*\\panose 02020603050405020304}Times New Roman;}}\r\n"
       "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\r\n"
       "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\f0\\fs20 Plain "
       "\\cf1\\b red bold\\cf0\\b0\\par\r\n\\f1\\cf2 Times\\par\r\n}",
       {{{"Plain ", Format(false, false, "Arial", 20)},
         {"red bold", Format(true, false, "Arial", 20, 0xFF0000)}},
        {{"Times", Format(false, false, "Times New Roman", 20, 0x000080)}},
        {}}},
      {"font table without inner groups; unknown font and colour numbers fall back",
       R"({\rtf1{\fonttbl\f0 Mono;\f3 Serif;}{\colortbl;\red1\green2\blue3;}\f3 s\f7 x\f0\cf9 m})",
       {{{"s", Format(false, false, "Serif")}, {"x", plain}, {"m", Format(false, false, "Mono")}}}},
      {"code page bytes, \\u with its fallback, \\uc2, a surrogate pair, symbols",
       R"({\rtf1 caf\'e9 \'80\u8364?{\uc2\u8212 xx}\u-10179?\u-8694?\~\emdash\lquote\'93})",
       {{{"caf\xC3\xA9 \xE2\x82\xAC\xE2\x82\xAC\xE2\x80\x94\xF0\x9F\x98\x8A\xC2\xA0\xE2\x80\x94"
          "\xE2\x80\x98\xE2\x80\x9C",
          plain}}}},
      {"unpaired surrogates become U+FFFD",
       R"({\rtf1 \u-10179?a\u-8694?b})",
       {{{"\xEF\xBF\xBD"
          "a\xEF\xBF\xBD"
          "b",
          plain}}}},
      {"unknown groups and destinations skipped, fields show their result",
       R"({\rtf1 a{\*\unknown secret{nested}}b{\stylesheet{\s0 Normal;}}c{\info{\title T}})"
       R"(d{\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt link}}{\pict\bin4 {}\}}e})",
       {{{"abcdlinke", plain}}}},
      {"escapes, tab and line",
       R"({\rtf1 \\\{\}\tab x\line y})",
       {{{"\\{}\tx\xE2\x80\xA8y", plain}}}},
      {"paragraph alignment holds at the paragraph mark",
       R"({\rtf1\pard\qc centred\par\pard left\par\qr right})",
       {{{"centred", plain}}, {{"left", plain}}, {{"right", plain}}}},
      {"a missing closing brace ends at the end of the input",
       R"({\rtf1 {\b open)",
       {{{"open", Format(true, false)}}}},
      {"a control word's value is bounded",
       R"({\rtf1\fs99999999999999 big\bin99999999999)",
       {{{"big", plain}}}},
  };
  for (const Case& c : cases) {
    const auto document = ReadRtf(c.rtf);
    ASSERT_TRUE(document.has_value()) << c.what;
    EXPECT_EQ(Runs(*document), c.runs) << c.what;
  }
  // Runs leaves out the alignment, so it is checked here. The same input has already passed the
  // table's ASSERT_TRUE, which makes the dereference valid.
  const auto aligned = ReadRtf(R"({\rtf1\pard\qc centred\par\pard left\par\qr right})");
  EXPECT_EQ(aligned->paragraphs[0].alignment, RtfAlignment::kCenter);
  EXPECT_EQ(aligned->paragraphs[1].alignment, RtfAlignment::kLeft);
  EXPECT_EQ(aligned->paragraphs[2].alignment, RtfAlignment::kRight);
}

TEST(RtfReaderTest, WhatIsNotRtfOrNestsTooDeeplyIsRefused) {
  EXPECT_FALSE(ReadRtf("Hello"));
  EXPECT_FALSE(ReadRtf(""));
  EXPECT_FALSE(ReadRtf(" {\\rtf1 x}"));
  // The opening {\rtf1 is the first level, so depth - 1 braces follow it and depth braces close:
  // nested(3) gives {\rtf1{{x}}}.
  const auto nested = [](int depth) {
    return "{\\rtf1" + std::string(depth - 1, '{') + "x" + std::string(depth, '}');
  };
  // The limit itself is accepted and one level more is refused, so an off-by-one in the depth
  // count shows on either side.
  ASSERT_TRUE(ReadRtf(nested(kMaxRtfDepth)));
  EXPECT_EQ(PlainText(*ReadRtf(nested(kMaxRtfDepth))), "x");
  EXPECT_FALSE(ReadRtf(nested(kMaxRtfDepth + 1)));
}

// Compares the whole output, so a change in control word order or spacing fails here even if the
// reader would still accept it.
TEST(RtfWriterTest, WritesTheFormatsGrammar) {
  RtfDocument document;
  document.paragraphs.resize(2);
  AppendRun(document.paragraphs[0], "a{b}", RtfCharFormat{});
  AppendRun(document.paragraphs[0], "\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\t",
            Format(true, true, "Mono;Sans", 24, 0x102030));
  document.paragraphs[1].alignment = RtfAlignment::kCenter;
  AppendRun(document.paragraphs[1], "\xF0\x9F\x98\x8A", Format(false, false, "Mono;Sans"));
  // Composed from the output grammar: 'é' and '€' are code page 1252 bytes E9 and 80, U+4E2D
  // is \u20013, U+1F60A the surrogates D83D DE0A (signed -10179 and -8694).
  EXPECT_EQ(WriteRtf(document),
            "{\\rtf1\\ansi\\ansicpg1252\\uc1{\\fonttbl{\\f0 MonoSans;}}"
            "{\\colortbl;\\red16\\green32\\blue48;}"
            "\r\n\\pard {a\\{b\\}}{\\f0\\fs24\\cf1\\b\\i \\'e9\\'80\\u20013?\\tab }"
            "\\par\r\n\\pard\\qc {\\f0 \\u-10179?\\u-8694?}\r\n}\r\n");
}

// Random documents of every feature the writer has, read back equal.
TEST(RtfWriterTest, RandomDocumentsRoundTrip) {
  // The fixed seed repeats the same documents on each run. The standard defines the sequence of
  // mt19937, and plain remainders keep the library's own distributions out of it.
  std::mt19937 random(20261214);
  // Pieces that are easily lost or misread: spaces after a control word's delimiter, a digit that
  // could join a control word's number, CR LF that the reader ignores when raw, the undefined byte
  // 0x81, and U+FFFD itself.
  const char* pieces[] = {"a",
                          "Zz",
                          " ",
                          "  ",
                          "\\",
                          "{",
                          "}",
                          "\t",
                          "\xE2\x80\xA8",
                          "1",
                          ";",
                          "\x01",
                          "\r\n",
                          "\xC3\xA9",
                          "\xE2\x82\xAC",
                          "\xC2\x81",
                          "\xE4\xB8\xAD",
                          "\xF0\x9F\x98\x8A",
                          "?",
                          "\xEF\xBF\xBD"};
  // No name holds a semicolon, as the writer drops it and the documents would then differ. The
  // leading space must survive next to the one that ends \fN.
  const char* fonts[] = {"",      "Arial",           "Times New Roman",
                         " Lead", "DejaVu\\Sans{1}", "\xC3\xA9t\xC3\xA9"};
  for (int n = 0; n < 200; ++n) {
    RtfDocument document;
    document.paragraphs.resize(1 + random() % 4);
    for (RtfParagraph& paragraph : document.paragraphs) {
      paragraph.alignment = static_cast<RtfAlignment>(random() % 4);
      const int runs = random() % 5;
      for (int r = 0; r < runs; ++r) {
        RtfCharFormat f;
        f.bold = random() % 2, f.italic = random() % 2, f.underline = random() % 2;
        f.strike = random() % 2;
        f.font = fonts[random() % std::size(fonts)];
        f.half_points = random() % 3 == 0 ? 0 : 2 + random() % 200;
        // The mask keeps the three 8-bit parts that the colour table can carry; higher bits would
        // be lost on writing.
        if (random() % 2) f.color = random() & 0xFFFFFF;
        std::string text;
        for (int k = 1 + random() % 6; k > 0; --k) text += pieces[random() % std::size(pieces)];
        AppendRun(paragraph, text, f);
      }
    }
    const std::string rtf = WriteRtf(document);
    const auto read = ReadRtf(rtf);
    ASSERT_TRUE(read.has_value()) << rtf;
    ASSERT_EQ(*read, document) << rtf;
  }
}

TEST(RtfTextTest, MalformedUtf8BecomesReplacementCharacters) {
  const struct {
    std::string bytes;
    std::u32string chars;
  } cases[] = {
      {"a\xC3\xA9", U"a\u00E9"},
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xE2\x82", U"\uFFFD\uFFFD"},                      // truncated
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    std::u32string chars;
    // NextUtf8 moves at forward by at least one byte, so the loop needs no step of its own. ED A0
    // 80 decodes to U+D800 and is refused at its lead byte, then the two continuation bytes fail
    // singly: three replacements.
    for (size_t at = 0; at < c.bytes.size();) chars += NextUtf8(c.bytes, at);
    EXPECT_EQ(chars, c.chars);
  }
}

}  // namespace
}  // namespace vaulder
