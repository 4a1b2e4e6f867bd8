/*
 * Turns sizes, times, progress fractions and subjects into what a list cell shows, and supplies
 * the text ordering and bar layout that go with them. The functions keep no state and depend only
 * on their arguments and, for dates, on the shared date helpers. Those that return a string_view
 * return a part of the caller's text, which must therefore outlive the result.
 */
#include "gui_components/list/list_cell_format.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/base/number_format.h"
#include "gui_components/utilities/date_time_text.h"

namespace vaulder_gui {

std::string SizeText(int64_t size) {
  if (size < 0) return {};
  if (size < 1024) return vaulder::Int64ToString(size) + " bytes";
  return vaulder::Int64ToString(size / 1024) + " KB";
}

// A time of 0 gives empty text only when today_as_time is set; otherwise it goes to DateTimeString
// like any other value.
std::string DateTimeText(int64_t time, bool today_as_time, int64_t now) {
  if (!today_as_time) return DateTimeString(time);
  if (time == 0) return {};
  const QDateTime when = ShownDateTime(time);
  const QDateTime today = ShownDateTime(now);
  // The validity checks matter because two invalid dates compare equal and would pass for today.
  if (when.isValid() && today.isValid() && when.date() == today.date()) return TimeString(time);
  return DateTimeString(time);
}

std::string ProgressText(double fraction) {
  if (fraction == -1) return {};
  char text[64];
  // The bar stops at the cell's end; the text stops at 100% with it.
  std::snprintf(text, sizeof text, "%0.1f%%", std::min(std::fabs(fraction), 1.0) * 100);
  std::string result = text;
  // Rounding causes this: 0.9996 prints as "100.0%" although the work is not finished.
  if (result == "100.0%" && fraction < 1.0) result = "99.9%";
  return result;
}

QColor ShadeColor(const QColor& color) {
  const int r = color.red(), g = color.green(), b = color.blue();
  // One component below 10 turns the whole colour lighter, so all three shift the same way: (9,
  // 200, 200) becomes (19, 210, 210).
  if (r >= 10 && g >= 10 && b >= 10) return QColor(r - 10, g - 10, b - 10);
  return QColor(std::min(r + 10, 255), std::min(g + 10, 255), std::min(b + 10, 255));
}

namespace {

// Only the text is folded, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != static_cast<unsigned char>(prefix[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view StripSubjectMark(std::string_view subject) {
  // Returns after the first match, so "Re: Fwd: x" becomes "Fwd: x".
  for (std::string_view mark : {std::string_view("re:"), std::string_view("fwd:")}) {
    if (StartsWithNoCase(subject, mark)) {
      subject.remove_prefix(mark.size());
      if (!subject.empty() && subject.front() == ' ') subject.remove_prefix(1);
      return subject;
    }
  }
  return subject;
}

namespace {

unsigned char FoldCase(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int CompareNaturalNoCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      // Leading zeros write nothing; then the longer run is the larger number, and runs of one
      // length compare digit by digit (no run is ever converted, so no length overflows).
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      size_t end_a = i, end_b = j;
      while (end_a < a.size() && IsDigit(a[end_a])) ++end_a;
      while (end_b < b.size() && IsDigit(b[end_b])) ++end_b;
      // For "document 2" and "document 12" the runs are 1 and 2 digits long, which settles the
      // order here. Runs of zeros alone are both empty by now and count as equal.
      if (end_a - i != end_b - j) return end_a - i < end_b - j ? -1 : 1;
      const int digits = a.substr(i, end_a - i).compare(b.substr(j, end_b - j));
      if (digits != 0) return digits < 0 ? -1 : 1;
      i = end_a;
      j = end_b;
      continue;
    }
    const unsigned char x = FoldCase(a[i]);
    const unsigned char y = FoldCase(b[j]);
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  // One text has run out: the one with something left comes later, so "doc" precedes "doc 1".
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  return 0;
}

std::string_view CutUtf8(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Reading text[end] is within bounds, since the text is longer than max_bytes. A two-byte
  // character cut at 1 byte gives an empty result.
  size_t end = max_bytes;
  // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

ProgressGeometry LayOutProgress(const QRect& cell, double first, double second) {
  ProgressGeometry g;
  g.frame =
      QRect(QPoint(cell.left() + 1, cell.top() + 1), QPoint(cell.right() - 2, cell.bottom() - 1));
  const QRect inner = g.frame.adjusted(2, 2, -2, -2);
  auto bar = [&inner](double fraction) {
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    const int length = static_cast<int>(inner.width() * clamped);
    // In a cell too narrow for the insets the inner width is negative; the bar then gets width 0.
    return QRect(inner.left(), inner.top(), std::max(length, 0), inner.height());
  };
  g.first_bar = bar(first);
  if (second >= 0 && first >= 0 && second < first) g.second_bar = bar(second);
  return g;
}

}  // namespace vaulder_gui
