#include "gui_components/list/list_cell_format.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/base/date_time_format.h"
#include "engine/base/number_format.h"

namespace vaulder_gui {

std::string SizeText(int64_t size) {
  if (size < 0) return {};
  if (size < 1024) return vaulder::Int64ToString(size) + " bytes";
  return vaulder::Int64ToString(size / 1024) + " KB";
}

std::string DateTimeText(int64_t time, bool today_as_time, int64_t now) {
  if (!today_as_time) return vaulder::DateTimeFormat(time);
  if (time == 0) return {};
  const time_t value = static_cast<time_t>(time);
  const time_t today = static_cast<time_t>(now);
  tm a{};
  tm b{};
  localtime_r(&value, &a);
  localtime_r(&today, &b);
  if (a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday) {
    return vaulder::TimeFormat(time);
  }
  return vaulder::DateTimeFormat(time);
}

std::string ProgressText(double fraction) {
  if (fraction == -1) return {};
  char text[64];
  // The bar stops at the cell's end; the text stops at 100% with it.
  std::snprintf(text, sizeof text, "%0.1f%%", std::min(std::fabs(fraction), 1.0) * 100);
  std::string result = text;
  if (result == "100.0%" && fraction < 1.0) result = "99.9%";
  return result;
}

QColor ShadeColor(const QColor& color) {
  const int r = color.red(), g = color.green(), b = color.blue();
  if (r >= 10 && g >= 10 && b >= 10) return QColor(r - 10, g - 10, b - 10);
  return QColor(std::min(r + 10, 255), std::min(g + 10, 255), std::min(b + 10, 255));
}

namespace {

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
  for (std::string_view mark : {std::string_view("re:"), std::string_view("fwd:")}) {
    if (StartsWithNoCase(subject, mark)) {
      subject.remove_prefix(mark.size());
      if (!subject.empty() && subject.front() == ' ') subject.remove_prefix(1);
      return subject;
    }
  }
  return subject;
}

std::string_view CutUtf8(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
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
    return QRect(inner.left(), inner.top(), std::max(length, 0), inner.height());
  };
  g.first_bar = bar(first);
  if (second >= 0 && first >= 0 && second < first) g.second_bar = bar(second);
  return g;
}

}  // namespace vaulder_gui
