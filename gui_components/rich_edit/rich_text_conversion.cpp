/*
 * Copies rich text between a QTextDocument and an RtfDocument, paragraph by paragraph and run by
 * run. SetDocumentContent builds the blocks through one cursor, and DocumentContent walks blocks
 * and fragments to read them back. The ToQt and FromQt overloads are the two halves of one
 * mapping, so a format added to one needs its counterpart in the other.
 */
#include "gui_components/rich_edit/rich_text_conversion.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>

namespace vaulder_gui {
namespace {

QTextCharFormat ToQt(const vaulder::RtfCharFormat& f) {
  QTextCharFormat format;
  if (f.bold) format.setFontWeight(QFont::Bold);
  if (f.italic) format.setFontItalic(true);
  if (f.underline) format.setFontUnderline(true);
  if (f.strike) format.setFontStrikeOut(true);
  if (!f.font.empty()) format.setFontFamilies({QString::fromStdString(f.font)});
  // Half points keep sizes such as 11.5 as whole numbers: 23 gives 11.5 points.
  if (f.half_points > 0) format.setFontPointSize(f.half_points / 2.0);
  // The test is for presence, not value, so black (0) is set as well. The stored colour has no
  // alpha; FromQt masks it off again.
  if (f.color) format.setForeground(QColor(QRgb(0xFF000000 | *f.color)));
  return format;
}

vaulder::RtfCharFormat FromQt(const QTextCharFormat& format) {
  vaulder::RtfCharFormat f;
  // Weights heavier than Bold also count as bold, and ToQt brings them back as plain Bold.
  f.bold = format.fontWeight() >= QFont::Bold;
  f.italic = format.fontItalic();
  f.underline = format.fontUnderline();
  f.strike = format.fontStrikeOut();
  // Without the property check, a default font would be stored as if the text had named it; size
  // and colour below are guarded for the same reason.
  if (format.hasProperty(QTextFormat::FontFamilies)) {
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty()) f.font = families.first().toStdString();
  }
  if (format.hasProperty(QTextFormat::FontPointSize)) {
    // Adding 0.5 rounds to the nearest half point: 11.3 points give 22.6, stored as 23.
    f.half_points = static_cast<int>(format.fontPointSize() * 2 + 0.5);
  }
  if (format.hasProperty(QTextFormat::ForegroundBrush)) {
    f.color = format.foreground().color().rgb() & 0xFFFFFF;
  }
  return f;
}

Qt::Alignment ToQt(vaulder::RtfAlignment alignment) {
  switch (alignment) {
    case vaulder::RtfAlignment::kCenter:
      return Qt::AlignHCenter;
    case vaulder::RtfAlignment::kRight:
      return Qt::AlignRight;
    case vaulder::RtfAlignment::kJustify:
      return Qt::AlignJustify;
    case vaulder::RtfAlignment::kLeft:
      break;
  }
  return Qt::AlignLeft;
}

vaulder::RtfAlignment FromQt(Qt::Alignment alignment) {
  // Qt::Alignment is a set of flags that may also hold a vertical one, so each bit is tested
  // rather than the whole value compared.
  if (alignment & Qt::AlignHCenter) return vaulder::RtfAlignment::kCenter;
  if (alignment & Qt::AlignRight) return vaulder::RtfAlignment::kRight;
  if (alignment & Qt::AlignJustify) return vaulder::RtfAlignment::kJustify;
  return vaulder::RtfAlignment::kLeft;
}

}  // namespace

void SetDocumentContent(QTextDocument& document, const vaulder::RtfDocument& content) {
  document.clear();
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  for (size_t i = 0; i < content.paragraphs.size(); ++i) {
    const vaulder::RtfParagraph& paragraph = content.paragraphs[i];
    QTextBlockFormat block;
    block.setAlignment(ToQt(paragraph.alignment));
    if (i == 0) {
      // A cleared document still has one empty block. The first paragraph takes it over; inserting
      // a block here would leave a blank line on top.
      cursor.setBlockFormat(block);
    } else {
      // The plain character format keeps the new paragraph from inheriting that of the last run
      // before it.
      cursor.insertBlock(block, QTextCharFormat());
    }
    for (const vaulder::RtfRun& run : paragraph.runs) {
      cursor.insertText(QString::fromStdString(run.text), ToQt(run.format));
    }
  }
  cursor.endEditBlock();
}

vaulder::RtfDocument DocumentContent(const QTextDocument& document) {
  vaulder::RtfDocument content;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // An empty block still gives a paragraph, one without runs, so blank lines survive the round
    // trip.
    vaulder::RtfParagraph& paragraph = content.paragraphs.emplace_back();
    paragraph.alignment = FromQt(block.blockFormat().alignment());
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      vaulder::AppendRun(paragraph, fragment.text().toStdString(), FromQt(fragment.charFormat()));
    }
  }
  return content;
}

}  // namespace vaulder_gui
