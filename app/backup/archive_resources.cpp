/*
 * Supplies what the client puts into a self-extracting archive besides the documents: the
 * program's bytes, two window backgrounds and the places of the controls. A background is painted
 * in 32-bit colour, reduced to a fixed table of 256 colours and laid out byte by byte as a bitmap
 * file, which is then kept for the rest of the process. The painting code takes its frames and
 * captions from the same array of rectangles that goes into the archive, so a control moved there
 * takes its frame along.
 */
#include "app/backup/archive_resources.h"

#include <QFile>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <map>

namespace vaulder_app {
namespace {

// A path that begins with ":/" is read by QFile from the resources linked into the client, not
// from the disk.
const char kEmbeddedProgram[] = ":/vaulder/exe/106.exe";

// The colours the backgrounds are drawn in.
const QColor kNavyTop(0x10, 0x24, 0x40);
const QColor kNavyBottom(0x1f, 0x45, 0x75);
const QColor kBodyTop(0xee, 0xf2, 0xf7);
const QColor kBodyBottom(0xd6, 0xdf, 0xea);
const QColor kGold(0xd9, 0xa4, 0x41);
const QColor kInk(0x1a, 0x33, 0x55);
// This colour and kSubtitle below are ends of no ramp in Palette, so they come out as the nearest
// colour of the table.
const QColor kFrame(0x9a, 0xaa, 0xbf);
const QColor kSubtitle(0xc8, 0xd6, 0xe8);

// t runs from 0 (all a) to 1 (all b). Adding 0.5 before the cast rounds to the nearest: halfway
// from 0x10 to 0x1f is 23.5, which gives 24. The sum is never below zero, so this holds for
// falling ramps too.
QColor Blend(const QColor& a, const QColor& b, double t) {
  const auto mix = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// Ramps between the colours the pictures use, so that gradients and the soft edges of text
// and shapes each find a near colour: 256 entries in all.
QList<QRgb> Palette() {
  QList<QRgb> table;
  const auto ramp = [&table](const QColor& a, const QColor& b, int steps) {
    // Both ends are in the ramp: with 64 steps, i / 63 runs from 0 to 1. A ramp needs at least two
    // steps, or the divisor is zero.
    for (int i = 0; i < steps; ++i) table << Blend(a, b, i / double(steps - 1)).rgb();
  };
  // 64 + 6 * 32 = 256, which is all that an 8-bit pixel can address. Lengthening one ramp means
  // shortening another.
  ramp(kNavyTop, kNavyBottom, 64);
  ramp(kBodyTop, kBodyBottom, 32);
  ramp(Qt::black, Qt::white, 32);
  ramp(kNavyBottom, Qt::white, 32);
  ramp(kNavyTop, kGold, 32);
  ramp(kBodyBottom, kInk, 32);
  ramp(kGold, Qt::white, 32);
  return table;
}

// ThresholdDither with AvoidDither gives each pixel its nearest table colour instead of a pattern
// of several, so text and flat areas stay even and a gradient turns into thin bands.
QImage ToEightBits(const QImage& image) {
  return image.convertToFormat(QImage::Format_Indexed8, Palette(),
                               Qt::ThresholdDither | Qt::AvoidDither);
}

void VerticalGradient(QPainter& painter, const QRect& area, const QColor& top,
                      const QColor& bottom) {
  // QRect's bottom is its last row and not the one after it: an area of 84 rows from 0 blends from
  // row 0 to row 83, where the lower colour is reached.
  QLinearGradient gradient(area.topLeft(), area.bottomLeft());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  painter.fillRect(area, gradient);
}

// A generic family, so the system picks the face and text widths differ between machines. The text
// rectangles have to leave some room.
QFont Font(int point_size, bool bold) {
  QFont font(QStringLiteral("Sans Serif"));
  font.setPointSize(point_size);
  font.setBold(bold);
  return font;
}

// A gold ring with a keyhole: the program's seal.
void DrawSeal(QPainter& painter, const QRectF& box) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kGold, box.width() / 10));
  painter.setBrush(Qt::NoBrush);
  // The pen, a tenth of the box wide, is drawn half on each side of the ellipse. Taking off that
  // half keeps the ring inside the box: for a box of 56 the pen is 5.6 and the inset 2.8.
  const double inset = box.width() / 20;
  painter.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
  const QPointF centre = box.center();
  const double r = box.width() / 9;
  QPainterPath keyhole;
  keyhole.addEllipse(QPointF(centre.x(), centre.y() - r / 2), r, r);
  keyhole.moveTo(centre.x() - r * 0.6, centre.y());
  keyhole.lineTo(centre.x() + r * 0.6, centre.y());
  keyhole.lineTo(centre.x() + r, centre.y() + r * 2.6);
  keyhole.lineTo(centre.x() - r, centre.y() + r * 2.6);
  keyhole.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(kGold);
  // The circle and the slot below it overlap, and a path is filled by the odd-even rule unless
  // told otherwise, which would leave the overlap empty. simplified() joins them into one outline.
  painter.drawPath(keyhole.simplified());
  painter.restore();
}

// A sheet with a folded corner and a seal on it: what the archive holds.
void DrawSealedSheet(QPainter& painter, const QRectF& box) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double fold = box.width() / 3;
  QPainterPath sheet;
  sheet.moveTo(box.topLeft());
  sheet.lineTo(box.right() - fold, box.top());
  sheet.lineTo(box.right(), box.top() + fold);
  sheet.lineTo(box.bottomRight());
  sheet.lineTo(box.bottomLeft());
  sheet.closeSubpath();
  painter.setPen(QPen(kInk, 1.5));
  painter.setBrush(Qt::white);
  painter.drawPath(sheet);
  painter.setPen(QPen(kFrame, 1.5));
  for (int line = 0; line < 3; ++line) {
    // For the box at top 100 and 38 wide, the fold is 12.7 and the three lines lie at about 116.7,
    // 121.7 and 126.7.
    const double y = box.top() + fold + 4 + line * 5;
    painter.drawLine(QPointF(box.left() + 5, y), QPointF(box.right() - 5, y));
  }
  // In the same box the seal is 20.9 wide and begins at 124.1, above the third line, so it is
  // drawn last.
  const double seal = box.width() * 0.55;
  DrawSeal(painter, QRectF(box.center().x() - seal / 2, box.bottom() - seal - 3, seal, seal));
  painter.restore();
}

// A 1-pixel frame just outside a control's rectangle, so that the control sits in it.
void FrameAround(QPainter& painter, int x, int y, int width, int height) {
  painter.setPen(kFrame);
  painter.setBrush(Qt::NoBrush);
  // A 1-pixel outline covers one pixel more than the size given, so this one runs from x - 2 to x
  // + width + 1 and leaves one free pixel on each side. The description list at x 67, 324 wide,
  // gets its frame from 65 to 392.
  painter.drawRect(x - 2, y - 2, width + 3, height + 3);
}

QImage DrawMainBackground() {
  const int32_t* r = kArchiveUiRectangles;
  // A new QImage holds undefined pixels. The two gradients below cover all of it, rows 0 to 83 and
  // 84 to 444, so a changed height has to be changed there too.
  QImage image(416, 445, QImage::Format_RGB32);
  QPainter painter(&image);
  VerticalGradient(painter, QRect(0, 0, 416, 84), kNavyTop, kNavyBottom);
  VerticalGradient(painter, QRect(0, 84, 416, 361), kBodyTop, kBodyBottom);
  painter.fillRect(QRect(0, 84, 416, 2), kGold);
  DrawSeal(painter, QRectF(18, 14, 56, 56));
  painter.setPen(Qt::white);
  painter.setFont(Font(18, true));
  painter.drawText(QRect(90, 12, 316, 34), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Vaulder Archive"));
  painter.setPen(kSubtitle);
  painter.setFont(Font(9, false));
  painter.drawText(QRect(90, 46, 316, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Encrypted documents, sealed with a password"));
  DrawSealedSheet(painter, QRectF(18, 100, 38, 48));
  FrameAround(painter, r[0], r[1], r[2], r[3]);
  painter.setPen(kInk);
  painter.setFont(Font(9, true));
  painter.drawText(QRect(r[4], r[5] - 24, r[6], 20), Qt::AlignLeft | Qt::AlignBottom,
                   QStringLiteral("Files in this archive"));
  FrameAround(painter, r[4], r[5], r[6], r[7]);
  // r[9] is the top of Extract, 369, so the line lies at 357, between the end of the file list's
  // frame (257 + 90 + 1 = 348) and the buttons.
  painter.fillRect(QRect(17, r[9] - 12, 382, 1), kFrame);
  painter.setPen(kInk);
  painter.setFont(Font(8, false));
  // The hint begins 14 pixels right of Quit, 126 + 66 + 14 = 206, and ends at 399, level with the
  // line above it (17 + 382), which leaves it 193 pixels.
  painter.drawText(QRect(r[12] + r[14] + 14, r[13], 399 - (r[12] + r[14] + 14), r[15]),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Choose a file, then Extract."));
  // Painting is ended before the conversion below reads the picture.
  painter.end();
  return ToEightBits(image);
}

QImage DrawPasswordBackground() {
  const int32_t* r = kArchiveUiRectangles;
  QImage image(322, 127, QImage::Format_RGB32);
  QPainter painter(&image);
  VerticalGradient(painter, QRect(0, 0, 40, 127), kNavyTop, kNavyBottom);
  VerticalGradient(painter, QRect(40, 0, 282, 127), kBodyTop, kBodyBottom);
  painter.fillRect(QRect(40, 0, 2, 127), kGold);
  DrawSeal(painter, QRectF(6, 39, 28, 28));
  painter.setPen(kInk);
  painter.setFont(Font(9, true));
  // The caption fills the space above the edit: 8 + (39 - 12) = 35 is its lower end, just above
  // the frame, which begins at 37.
  painter.drawText(QRect(r[16], 8, 322 - r[16] - 8, r[17] - 12), Qt::AlignLeft | Qt::AlignBottom,
                   QStringLiteral("Password of this archive"));
  FrameAround(painter, r[16], r[17], r[18], r[19]);
  painter.setFont(Font(8, false));
  // Begins at 39 + 22 + 6 = 67 and is 18 high, so it ends at 85, clear of the buttons at 99.
  painter.drawText(QRect(r[16], r[17] + r[19] + 6, 322 - r[16] - 8, 18),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Ask the sender if you do not know it."));
  painter.end();
  return ToEightBits(image);
}

// Writes the low byte first whatever the machine's own order. `out` has to be long enough already:
// nothing here grows or checks it.
void Put16(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Low half first, then the high half: 1078, or 0x436, becomes the bytes 36 04 00 00.
void Put32(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
  Put16(out, at, value & 0xFFFF);
  Put16(out, at + 2, value >> 16);
}

}  // namespace

// Four values a row, so control n begins at index 4 * n. The order is part of the contract: the
// drawing code uses fixed indices such as r[9] and r[16], and the block in the archive carries the
// array as it stands. Rows 0 to 3 count from the corner of the main picture, rows 4 to 6 from that
// of the password picture.
const int32_t kArchiveUiRectangles[vaulder::archive::kUiRectangleValues] = {
    67,  98,  324, 95,   // description list
    17,  257, 324, 90,   // file list
    45,  369, 66,  21,   // Extract
    126, 369, 66,  21,   // Quit
    48,  39,  195, 22,   // password edit
    168, 99,  65,  21,   // OK
    242, 99,  65,  21};  // Cancel

// If the resource cannot be opened, `program` keeps what it held; if it is empty, `program` is
// emptied and the answer is still false. The size is not compared with kExtractorSize here.
bool LoadEmbeddedExtractor(std::vector<uint8_t>& program) {
  QFile file(QString::fromLatin1(kEmbeddedProgram));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  program.assign(bytes.begin(), bytes.end());
  return !program.empty();
}

QImage DrawArchiveBackground(int id) {
  switch (id) {
    case kArchiveMainBackground:
      return DrawMainBackground();
    case kArchivePasswordBackground:
      return DrawPasswordBackground();
    default:
      return {};
  }
}

std::vector<uint8_t> BitmapFileOf(const QImage& image) {
  // The null image that DrawArchiveBackground returns for an unknown number ends here as well.
  if (image.format() != QImage::Format_Indexed8 || image.isNull()) return {};
  constexpr std::size_t kFileHeader = 14;
  constexpr std::size_t kInfoHeader = 40;
  constexpr std::size_t kColours = 256;
  // Rounds the row up to a multiple of 4: a width of 416 stays as it is, 322 becomes 325 / 4 * 4 =
  // 324 with two bytes of padding.
  const std::size_t stride = (static_cast<std::size_t>(image.width()) + 3) / 4 * 4;
  const std::size_t pixels_at = kFileHeader + kInfoHeader + 4 * kColours;
  // Filled with zeros first, so the reserved header bytes, the fourth byte of each colour and the
  // row padding need no writing. The main picture takes 1078 + 416 * 445 = 186198 bytes.
  std::vector<uint8_t> out(pixels_at + stride * image.height(), 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(out.size()));
  Put32(out, 10, static_cast<uint32_t>(pixels_at));
  Put32(out, 14, kInfoHeader);
  Put32(out, 18, static_cast<uint32_t>(image.width()));
  Put32(out, 22, static_cast<uint32_t>(image.height()));  // positive: bottom-up rows
  Put16(out, 26, 1);                                      // planes
  Put16(out, 28, 8);                                      // bits per pixel
  Put32(out, 30, 0);                                      // uncompressed
  Put32(out, 34, static_cast<uint32_t>(stride * image.height()));
  Put32(out, 38, 2835);  // 72 dots per inch
  Put32(out, 42, 2835);
  Put32(out, 46, kColours);
  Put32(out, 50, 0);
  const QList<QRgb> table = image.colorTable();
  // A bitmap stores a colour as blue, green, red and a zero. A table shorter than 256 leaves the
  // remaining entries black.
  for (std::size_t i = 0; i < kColours && i < static_cast<std::size_t>(table.size()); ++i) {
    const std::size_t at = kFileHeader + kInfoHeader + 4 * i;
    out[at] = static_cast<uint8_t>(qBlue(table[i]));
    out[at + 1] = static_cast<uint8_t>(qGreen(table[i]));
    out[at + 2] = static_cast<uint8_t>(qRed(table[i]));
  }
  for (int y = 0; y < image.height(); ++y) {
    // The file begins with the lowest row: y = 0 takes row 444 of a picture 445 high. Only `width`
    // bytes are copied, so QImage's own row padding stays out of the file.
    const uchar* row = image.constScanLine(image.height() - 1 - y);
    std::copy(row, row + image.width(), out.begin() + pixels_at + stride * y);
  }
  return out;
}

const std::vector<uint8_t>& ArchiveBackgroundFile(int id) {
  // A std::map leaves its entries in place when another is added, so the reference returned for
  // one background stays good after the second is drawn. The map has no lock and relies on being
  // used from one thread.
  static std::map<int, std::vector<uint8_t>> drawn;
  static const std::vector<uint8_t> none;
  if (id != kArchiveMainBackground && id != kArchivePasswordBackground) return none;
  auto found = drawn.find(id);
  if (found == drawn.end())
    found = drawn.emplace(id, BitmapFileOf(DrawArchiveBackground(id))).first;
  return found->second;
}

}  // namespace vaulder_app
