/*
 * Pins down the texts, colours, sort order and bar geometry of list cells with tables of inputs
 * and expected results. The table tests loop with EXPECT checks and name the input in the message,
 * so one run reports every failing case. The date test also fixes the time zone, the locale and
 * the current time, since its results depend on all three.
 */
#include "gui_components/list/list_cell_format.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "engine/base/test_time_zone.h"

namespace vaulder_gui {
namespace {

TEST(ListCellFormatTest, Sizes) {
  // The remainder is dropped: 1536 bytes are 1.5 KB and read "1 KB". There is no unit above KB, so
  // 1048576 stays "1024 KB".
  const struct {
    int64_t size;
    const char* text;
  } cases[] = {{-1, ""},       {0, "0 bytes"}, {1023, "1023 bytes"},
               {1024, "1 KB"}, {1536, "1 KB"}, {1048576, "1024 KB"}};
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.size), c.text) << c.size;
}

TEST(ListCellFormatTest, ProgressTexts) {
  // The percentage is cut, not rounded, to one decimal: 0.99951 is 99.951 and shows "99.9%". A
  // value of -1 gives no text, while -0.25 merely loses its sign.
  const struct {
    double fraction;
    const char* text;
  } cases[] = {{0.9999, "99.9%"}, {1.0, "100.0%"},  {0.5, "50.0%"},
               {-1, ""},          {0.0, "0.0%"},    {0.99951, "99.9%"},
               {1.5, "100.0%"},   {-0.25, "25.0%"}, {1e300, "100.0%"}};
  for (const auto& c : cases) EXPECT_EQ(ProgressText(c.fraction), c.text) << c.fraction;
}

TEST(ListCellFormatTest, OddRowShading) {
  // The cases fit one direction for the whole colour: down by 10 when every channel is at least
  // 10, otherwise up by 10. In the last case 9 cannot go down, so 250 goes up too and stops at
  // 255.
  const struct {
    QColor in, out;
  } cases[] = {{QColor(255, 255, 255), QColor(245, 245, 245)},
               {QColor(0, 0, 0), QColor(10, 10, 10)},
               {QColor(10, 10, 10), QColor(0, 0, 0)},
               {QColor(250, 9, 100), QColor(255, 19, 110)}};
  for (const auto& c : cases) EXPECT_EQ(ShadeColor(c.in), c.out) << c.in.name().toStdString();
}

TEST(ListCellFormatTest, SubjectMarks) {
  // One mark goes, with at most one space after it; a second mark or space stays. Without the
  // colon, "re" is plain text.
  const struct {
    const char* subject;
    const char* stripped;
  } cases[] = {{"RE: Budget", "Budget"},
               {"fwd:Budget", "Budget"},
               {"Budget", "Budget"},
               {"Re:  Budget", " Budget"},
               {"re: Fwd: Budget", "Fwd: Budget"},
               {"FWD: re: x", "re: x"},
               {"reply", "reply"},
               {"re", "re"}};
  for (const auto& c : cases) EXPECT_EQ(StripSubjectMark(c.subject), c.stripped) << c.subject;
}

TEST(ListCellFormatTest, TextsAreCutAt255BytesOnACharacterBoundary) {
  const std::string ascii(300, 'a');
  EXPECT_EQ(CutUtf8(ascii, 255), std::string(255, 'a'));
  const std::string accented = std::string(254, 'a') + "\xC3\xA9";  // é across the limit
  EXPECT_EQ(CutUtf8(accented, 255), std::string(254, 'a'));
  const std::string euro = std::string(253, 'a') + "\xE2\x82\xAC";  // 3 bytes, ends at 256
  EXPECT_EQ(CutUtf8(euro, 255), std::string(253, 'a'));
  // 252 + 3 bytes fill the limit exactly, so the last character stays whole.
  EXPECT_EQ(CutUtf8(std::string(252, 'a') + "\xE2\x82\xAC", 255).size(), 255u);
}

TEST(ListCellFormatTest, TodayShowsTheTimeAloneUnderTheGivenClock) {
  vaulder::ScopedTimeZone zone("UTC");
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const int64_t now = 1797253200;  // 2026-12-14 13:00:00 UTC
  EXPECT_EQ(DateTimeText(now - 3600, true, now), "12:00 PM");
  EXPECT_EQ(DateTimeText(now - 86400, true, now), "12/13/2026 1:00 PM");
  EXPECT_EQ(DateTimeText(0, true, now), "");
  EXPECT_EQ(DateTimeText(0, false, now), "Not set");
  EXPECT_EQ(DateTimeText(now - 3600, false, now), "12/14/2026 12:00 PM");
  // The default locale belongs to the whole process, so it must not stay American for later tests.
  // The checks above are EXPECTs, so a failed one still reaches this line.
  QLocale::setDefault(QLocale::system());
}

TEST(ListCellFormatTest, NamesSortByTheNumbersTheyWrite) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"document 2", "document 12", -1},
      {"Document 12", "document 2", 1},
      {"report 9.doc", "report 10.doc", -1},
      {"v1.10", "v1.9", 1},
      {"doc 007", "doc 7", 0},  // leading zeros write nothing
      {"Doc 1", "doc 1", 0},
      {"a", "a1", -1},
      {"a2b", "a2a", 1},
      {"x99999999999999999999999", "x100000000000000000000000", -1},  // no overflow
      {"\xC3\xA9t\xC3\xA9", "zeta", 1},                               // bytes stay unsigned
      {"", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareNaturalNoCase(c.a, c.b), c.order) << c.a << " / " << c.b;
    // Swapping the arguments must flip the sign, as a sort needs a consistent order.
    EXPECT_EQ(CompareNaturalNoCase(c.b, c.a), -c.order) << c.b << " / " << c.a;
  }
}

TEST(ListCellFormatTest, ProgressBarsAreLaidOutInsideTheirCell) {
  const QRect cell(0, 0, 108, 20);  // frame 1..105 x 1..18, bar area 3..103 (101 wide)
  // Widths are the integer part of fraction x 101: 0.5 gives 50.5, so 50. A second value of -1
  // means there is no second bar.
  const struct {
    const char* name;
    double first, second;
    int first_width, second_width;
  } cases[] = {
      {"half", 0.5, -1, 50, 0},
      {"two-tone", 0.6, 0.3, 60, 30},
      {"second beyond first: one bar", 0.3, 0.6, 30, 0},
      {"above 1 clamped", 1.7, -1, 101, 0},
      {"below 0 clamped", -0.4, -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgressGeometry g = LayOutProgress(cell, c.first, c.second);
    EXPECT_EQ(g.frame, QRect(QPoint(1, 1), QPoint(105, 18)));
    EXPECT_EQ(g.first_bar.left(), 3);
    EXPECT_EQ(g.first_bar.width(), c.first_width);
    EXPECT_EQ(g.second_bar.width(), c.second_width);
    // The width test lets the empty bar of the clamped case pass, however contains() judges an
    // empty rectangle.
    EXPECT_TRUE(cell.contains(g.first_bar) || g.first_bar.width() == 0);
  }
}

}  // namespace
}  // namespace vaulder_gui
