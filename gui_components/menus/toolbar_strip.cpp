// The toolbar strips: one 16 x 16 image per button of the toolbar of the same number, side by
// side, in 16 colours on magenta (the colour that masks them), in the order of the buttons.
// A strip for a device pixel ratio above 1 is drawn at that many pixels per unit, with lines
// through the centres of the 16 x 16 grid's pixels, so that slopes step at the finer grid
// instead of in blown-up blocks.
#include <QFile>
#include <QPainter>

#include "gui_components/images/bitmap_resources.h"
#include "gui_components/menus/menu_commands.h"
#include "gui_components/menus/menu_resources.h"

namespace vaulder_gui {
namespace {

// The sixteen colours of the strips.
const QRgb kBlack = 0xFF000000, kMaroon = 0xFF800000, kGreen = 0xFF008000, kOlive = 0xFF808000,
           kNavy = 0xFF000080, kPurple = 0xFF800080, kTeal = 0xFF008080, kSilver = 0xFFC0C0C0,
           kGray = 0xFF808080, kRed = 0xFFFF0000, kLime = 0xFF00FF00, kYellow = 0xFFFFFF00,
           kBlue = 0xFF0000FF, kMagenta = 0xFFFF00FF, kCyan = 0xFF00FFFF, kWhite = 0xFFFFFFFF;

// Drawing primitives for one button's cell. Coordinates are units inside the cell, and x_ shifts
// them to its place in the strip; y needs no shift, as the strip is one row. Nothing clips to the
// cell, so shapes must stay within columns 0 to 15 or they run into the neighbouring image. The
// painter is borrowed and must outlive the glyph.
class Glyph {
 public:
  Glyph(QPainter& p, int x, int ratio) : p_(p), x_(x), ratio_(ratio) {}
  void Fill(int x, int y, int w, int h, QRgb c) { p_.fillRect(x_ + x, y, w, h, QColor(c)); }
  // Paints the whole rectangle in the frame colour, then covers all but a one-unit rim with the
  // fill: Box(4, 5, 4, 7) leaves an interior of 2 x 5 at (5, 6).
  void Box(int x, int y, int w, int h, QRgb fill, QRgb frame) {
    Fill(x, y, w, h, frame);
    Fill(x + 1, y + 1, w - 2, h - 2, fill);
  }
  // Both end points belong to the line, at each ratio.
  void Line(int x1, int y1, int x2, int y2, QRgb c) {
    if (ratio_ == 1) {
      p_.setPen(QColor(c));
      p_.drawLine(x_ + x1, y1, x_ + x2, y2);
      return;
    }
    // One unit wide through the pixels' centres, square ends covering the end pixels: on the
    // finer grid a straight line covers the same pixels the 16 x 16 one does.
    p_.setPen(QPen(QColor(c), 1.0, Qt::SolidLine, Qt::SquareCap));
    // From (5, 4) to (10, 4) the centres run from 5.5 to 10.5; the square caps add half a unit at
    // each end, so units 5 to 10 are covered in full.
    p_.drawLine(QPointF(x_ + x1 + 0.5, y1 + 0.5), QPointF(x_ + x2 + 0.5, y2 + 0.5));
  }
  // The sheet takes columns 3 to 12 and rows 1 to 14, with text lines at rows 4, 6, 8 and 10.
  // Columns 0 to 2 stay free, which is where the new-document star goes.
  void Page() {
    Box(3, 1, 10, 14, kWhite, kBlack);
    for (int y = 4; y <= 11; y += 2) Line(5, y, 10, y, kGray);
  }
  void Envelope() {
    Box(1, 4, 14, 9, kWhite, kBlack);
    Line(2, 5, 7, 9, kGray);
    Line(13, 5, 8, 9, kGray);
  }
  // A plus sign within 3 x 3 units; the centre is filled last because both yellow bars cross it.
  void Star(int x, int y) {
    Fill(x + 1, y, 1, 3, kYellow);
    Fill(x, y + 1, 3, 1, kYellow);
    Fill(x + 1, y + 1, 1, 1, kOlive);
  }
  // Fits a box 8 wide and 6 high from (x, y): a shaft on the two middle rows, then a head of three
  // columns with heights 6, 4 and 2. At x = 7 it ends in column 14.
  void ArrowRight(int x, int y, QRgb c) {
    Fill(x, y + 2, 5, 2, c);
    for (int i = 0; i < 3; ++i) Fill(x + 5 + i, y + i, 1, 6 - 2 * i, c);
  }
  // The mirror image of ArrowRight in the same 8 x 6 box, so x is the left edge here too: the tip
  // is at column x and the shaft starts at x + 3.
  void ArrowLeft(int x, int y, QRgb c) {
    Fill(x + 3, y + 2, 5, 2, c);
    for (int i = 0; i < 3; ++i) Fill(x + 2 - i, y + i, 1, 6 - 2 * i, c);
  }
  void Head(int x, int y, QRgb body) {
    Box(x + 2, y, 4, 4, kYellow, kOlive);
    Box(x, y + 4, 8, 6, body, kBlack);
  }

 private:
  QPainter& p_;
  int x_;
  int ratio_;
};

// Shapes are painted back to front, so the order of calls within a case matters: a later shape
// covers an earlier one. The caller starts from a magenta cell, and whatever stays magenta is
// masked out.
void Draw(Glyph& g, uint16_t command) {
  switch (command) {
    case kCommandConnect:
      g.Line(0, 8, 4, 8, kGray);
      g.Box(4, 5, 4, 7, kOlive, kBlack);
      g.Box(8, 5, 4, 7, kGreen, kBlack);
      g.Line(12, 6, 15, 6, kBlack);
      g.Line(12, 10, 15, 10, kBlack);
      break;
    case kCommandDisconnect:
      g.Line(0, 8, 2, 8, kGray);
      g.Box(2, 5, 4, 7, kOlive, kBlack);
      g.Box(10, 5, 4, 7, kMaroon, kBlack);
      g.Line(7, 3, 9, 13, kRed);
      break;
    case kCommandNewDocument:
      g.Page();
      g.Star(0, 0);
      break;
    case kCommandImportDocument:
      g.Page();
      g.ArrowRight(0, 9, kGreen);
      break;
    case kCommandCheckOut:
      g.Page();
      g.ArrowRight(7, 9, kBlue);
      break;
    case kCommandCheckIn:
      g.Page();
      g.ArrowLeft(7, 9, kBlue);
      break;
    case kCommandLockInformation:
      g.Box(5, 2, 6, 6, kMagenta, kGray);
      // Clears the inside of the frame and also row 7, its bottom edge, which leaves an arch open
      // below. The yellow body drawn next starts at row 7 and closes it; the magenta inside stays
      // transparent.
      g.Fill(6, 3, 4, 5, kMagenta);
      g.Box(3, 7, 10, 8, kYellow, kOlive);
      g.Fill(7, 9, 2, 4, kBlack);
      break;
    case kCommandProperties:
      g.Box(2, 1, 12, 14, kWhite, kBlack);
      g.Fill(3, 2, 10, 3, kNavy);
      for (int y = 7; y <= 12; y += 2) g.Line(4, y, 11, y, kTeal);
      break;
    case kCommandNewMessage:
      g.Envelope();
      g.Star(12, 0);
      break;
    case kCommandReply:
      g.Envelope();
      g.ArrowLeft(0, 10, kPurple);
      break;
    case kCommandForwardMessage:
      g.Envelope();
      g.ArrowRight(6, 10, kPurple);
      break;
    case kCommandDelete:
    case kCommandDeleteDocument:
    case kCommandDeleteMessage:
      // Two diagonals of 2 x 2 blocks, one running right and one left, cross to an X over columns
      // and rows 3 to 13.
      for (int i = 0; i < 10; ++i) {
        g.Fill(3 + i, 3 + i, 2, 2, kRed);
        g.Fill(12 - i, 3 + i, 2, 2, kRed);
      }
      break;
    case kCommandBack:
      g.Box(1, 1, 14, 14, kGreen, kBlack);
      g.ArrowLeft(3, 5, kWhite);
      break;
    case kCommandForward:
      g.Box(1, 1, 14, 14, kGreen, kBlack);
      g.ArrowRight(4, 5, kWhite);
      break;
    case kCommandSearch:
    case kCommandSearchDocuments:
    case kCommandSearchMessages:
      g.Box(1, 1, 9, 9, kCyan, kBlack);
      g.Fill(3, 3, 3, 2, kWhite);
      // The handle: five overlapping steps from (9, 9) to (13, 13), the last reaching column 15.
      for (int i = 0; i < 5; ++i) g.Fill(9 + i, 9 + i, 3, 2, kOlive);
      break;
    case kCommandUsers:
      // The rear figure comes first; the front one overlaps it in columns 7 and 8.
      g.Head(7, 3, kTeal);
      g.Head(1, 5, kBlue);
      break;
    case kCommandChat:
      g.Box(0, 1, 11, 7, kWhite, kBlack);
      g.Fill(2, 8, 2, 2, kBlack);
      g.Box(5, 6, 11, 7, kCyan, kBlack);
      g.Fill(12, 13, 2, 2, kBlack);
      break;
    case kCommandBackup:
      g.Box(2, 3, 12, 11, kTeal, kBlack);
      g.Fill(3, 2, 10, 2, kCyan);
      g.Line(3, 7, 12, 7, kBlack);
      g.Fill(7, 9, 2, 3, kWhite);
      break;
    case kCommandOptions:
      g.Fill(7, 1, 2, 14, kGray);
      g.Fill(1, 7, 14, 2, kGray);
      g.Box(3, 3, 10, 10, kSilver, kBlack);
      g.Box(6, 6, 4, 4, kWhite, kBlack);
      break;
    case kCommandHelp:
      g.Box(2, 1, 12, 14, kBlue, kNavy);
      g.Fill(6, 4, 4, 2, kWhite);
      g.Fill(9, 5, 2, 3, kWhite);
      g.Fill(7, 8, 2, 2, kWhite);
      g.Fill(7, 11, 2, 2, kWhite);
      break;
    case kCommandEditCut:
      g.Line(5, 1, 9, 9, kGray);
      g.Line(10, 1, 6, 9, kGray);
      g.Box(2, 9, 5, 5, kWhite, kNavy);
      g.Box(9, 9, 5, 5, kWhite, kNavy);
      break;
    case kCommandEditCopy:
      g.Box(1, 1, 8, 10, kWhite, kBlack);
      g.Box(6, 5, 8, 10, kWhite, kBlack);
      for (int y = 8; y <= 12; y += 2) g.Line(8, y, 11, y, kGray);
      break;
    case kCommandEditPaste:
      g.Box(2, 2, 10, 13, kOlive, kBlack);
      g.Box(5, 1, 4, 3, kSilver, kBlack);
      g.Box(7, 6, 8, 9, kWhite, kBlack);
      for (int y = 9; y <= 13; y += 2) g.Line(9, y, 12, y, kGray);
      break;
    // A command without a picture still gets a plain box, so its cell is not left blank.
    default:
      g.Box(2, 2, 12, 12, kSilver, kGray);
      break;
  }
}

}  // namespace

// Returns a null image when the toolbar file cannot be opened or parsed. Entries with command 0
// take no cell: commands {a, 0, b} with 16-unit images give a strip 32 pixels wide at ratio 1 and
// 64 at ratio 2.
QImage DrawToolbarStrip(int id, int ratio) {
  QFile file(QStringLiteral(":/vaulder/toolbars/%1.toolbar").arg(id));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const auto toolbar = ParseToolbarTemplate(QString::fromUtf8(file.readAll()));
  if (!toolbar) return {};
  int images = 0;
  // Has to count by the same rule the drawing loop skips by, or the strip's width would not match
  // the images drawn.
  for (const uint16_t command : toolbar->commands) images += command != 0 ? 1 : 0;
  const int width = toolbar->image_width;
  QImage strip(width * images * ratio, toolbar->image_height * ratio, QImage::Format_RGB32);
  strip.setDevicePixelRatio(ratio);  // the painter draws in units of the 16 x 16 grid
  strip.fill(QColor(kMagenta));
  QPainter painter(&strip);
  int x = 0;
  for (const uint16_t command : toolbar->commands) {
    if (command == 0) continue;
    Glyph glyph(painter, x, ratio);
    Draw(glyph, command);
    // Advances in units, not pixels; the painter applies the ratio.
    x += width;
  }
  painter.end();
  const QList<QRgb> colours{kBlack, kMaroon, kGreen, kOlive,  kNavy, kPurple,  kTeal, kSilver,
                            kGray,  kRed,    kLime,  kYellow, kBlue, kMagenta, kCyan, kWhite};
  // ThresholdDither picks the nearest table colour without dithering. The drawing uses only these
  // sixteen colours and no antialiasing, so the conversion changes no pixel's colour.
  QImage indexed = strip.convertToFormat(QImage::Format_Indexed8, colours, Qt::ThresholdDither);
  indexed.setDevicePixelRatio(ratio);
  return indexed;
}

}  // namespace vaulder_gui
