/*
 * Lays out users evenly on a circle, counter-clockwise from the right, and draws signature lines
 * between them into an off-screen pixmap. AddUser must come before AddEdge for both ends, because
 * an edge is resolved to user positions when it is added. These calls and SetHighlighted only
 * change data; the picture follows at the next paint or Redraw. Rendering first computes each dot
 * and stores it in its user, then draws the edges from those stored positions. The paint event
 * renders again and copies the pixmap to the window.
 */
#include "app/users/web_of_trust_diagram.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "engine/base/fatal_error.h"

namespace vaulder_app {
namespace {

constexpr double kPi = 3.14159265358979323846;

const uint8_t kColors[26][3] = {
    {0, 64, 128},    {64, 0, 255},   {128, 64, 0},  {192, 192, 192}, {255, 0, 0},   {255, 255, 0},
    {0, 255, 0},     {0, 255, 255},  {255, 0, 255}, {128, 128, 255}, {255, 0, 128}, {255, 128, 64},
    {128, 128, 128}, {128, 0, 0},    {128, 128, 0}, {0, 128, 0},     {0, 128, 128}, {0, 0, 128},
    {128, 0, 128},   {0, 64, 64},    {0, 128, 255}, {128, 128, 64},  {0, 0, 255},   {255, 255, 128},
    {0, 255, 128},   {128, 255, 255}};

// Tests the bits from the lowest up, so kDash | kSolid (3) gives a solid line. A style with none
// of the five bits set is fatal.
Qt::PenStyle PenStyle(uint8_t style) {
  if (style & CWebOfTrustDiagram::kSolid) return Qt::SolidLine;
  if (style & CWebOfTrustDiagram::kDash) return Qt::DashLine;
  if (style & CWebOfTrustDiagram::kDot) return Qt::DotLine;
  if (style & CWebOfTrustDiagram::kDashDot) return Qt::DashDotLine;
  if (style & CWebOfTrustDiagram::kDashDotDot) return Qt::DashDotDotLine;
  VAULDER_FATAL("CWebOfTrustDiagram::Redraw");
}

}  // namespace

CWebOfTrustDiagram::CWebOfTrustDiagram(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // the surface covers every pixel: no erasing
}

// Colours repeat after 26 users: index 27 gets entry 1. The index must not be negative, since its
// remainder would be negative too.
QColor CWebOfTrustDiagram::UserColor(int index) {
  const uint8_t* c = kColors[index % 26];
  return QColor(c[0], c[1], c[2]);
}

void CWebOfTrustDiagram::AddUser(const std::string& name) {
  // Taken before the push, so the size is the position the new user will get. A repeated name adds
  // another dot, and later edges go to the newer one.
  user_index_[name] = static_cast<int>(users_.size());
  User user;
  user.name = name;
  users_.push_back(user);
}

void CWebOfTrustDiagram::AddEdge(const std::string& from, const std::string& to, uint8_t style,
                                 int parallel_offset) {
  Edge edge;
  edge.from = from;
  edge.to = to;
  edge.style = style;
  auto f = user_index_.find(from);
  auto t = user_index_.find(to);
  if (f == user_index_.end() || t == user_index_.end())
    VAULDER_FATAL("CWebOfTrustDiagram::AddEdge");
  edge.from_index = f->second;
  edge.to_index = t->second;
  edge.parallel_offset = parallel_offset;
  // Positions are stored instead of pointers because edges_ may reallocate as it grows. The size
  // is the new edge's position only until the push below.
  edges_by_user_[from].push_back(edges_.size());
  // An edge from a user to itself is listed once.
  if (to != from) edges_by_user_[to].push_back(edges_.size());
  edges_.push_back(edge);
}

std::vector<const CWebOfTrustDiagram::Edge*> CWebOfTrustDiagram::EdgesOf(
    const std::string& name) const {
  std::vector<const Edge*> out;
  auto found = edges_by_user_.find(name);
  if (found == edges_by_user_.end()) return out;
  // The pointers lead into edges_, so they hold only until the next AddEdge.
  for (size_t at : found->second) out.push_back(&edges_[at]);
  return out;
}

void CWebOfTrustDiagram::SetHighlighted(int index, bool highlighted) {
  highlighted_[index] = highlighted;
}

void CWebOfTrustDiagram::MakeSurface() {
  // At least one pixel each way, because a pixmap with a zero side is null and cannot be painted
  // on.
  surface_ = QPixmap(std::max(width(), 1), std::max(height(), 1));
}

void CWebOfTrustDiagram::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  MakeSurface();
  update();
}

void CWebOfTrustDiagram::paintEvent(QPaintEvent*) {
  Render();
  QPainter window(this);
  window.drawPixmap(0, 0, surface_);
}

void CWebOfTrustDiagram::Redraw() {
  if (!testAttribute(Qt::WA_WState_Created)) return;
  // Rendering at once makes surface() current on return; update() only schedules the copy to the
  // window.
  Render();
  update();
}

void CWebOfTrustDiagram::Render() {
  if (surface_.isNull() || surface_.size() != size()) MakeSurface();
  QPainter p(&surface_);
  const QRect client = rect();
  p.fillRect(client, Qt::white);
  p.setPen(Qt::black);
  p.setBackgroundMode(Qt::TransparentMode);
  if (font_) p.setFont(*font_);
  const QFontMetrics metrics = p.fontMetrics();

  // The drawing square, centred in the client area, a tenth in on every side.
  int left = 0, top = 0, right = client.width(), bottom = client.height();
  const int w = right - left, h = bottom - top;
  // The longer side loses half the difference at each end. At 400 x 200 the square spans x 100 to
  // 300, and the tenth taken off below leaves 120 to 280, centre (200, 100), radius 80.
  if (h >= w) {
    top += (h - w) / 2;
    bottom -= (h - w) / 2;
  } else {
    left += (w - h) / 2;
    right -= (w - h) / 2;
  }
  const int dx = (right - left) / 10, dy = (bottom - top) / 10;
  left += dx;
  right -= dx;
  top += dy;
  bottom -= dy;
  const int cx = (left + right) / 2, cy = (top + bottom) / 2;
  const double radius = (right - left) * 0.5;
  const int n = static_cast<int>(users_.size());
  const double step = n > 0 ? 2 * kPi / n : 0;

  for (int j = 0; j < n; ++j) {
    const double t = j * step;
    int quadrant;
    double u;
    // Folds the angle into the first quadrant so that cosine and sine are not negative and
    // truncation to pixels is symmetric about the centre. For example, 3/4 pi becomes pi/4 in
    // quadrant 1.
    if (t <= kPi / 2) {
      quadrant = 0;
      u = t;
    } else if (t <= kPi) {
      quadrant = 1;
      u = kPi - t;
    } else if (t <= 3 * kPi / 2) {
      quadrant = 2;
      u = t - kPi;
    } else {
      quadrant = 3;
      u = 2 * kPi - t;
    }
    const int a = static_cast<int>(radius * std::cos(u));
    const int b = static_cast<int>(radius * std::sin(u));
    const bool right_half = quadrant == 0 || quadrant == 3;
    const bool upper = quadrant == 0 || quadrant == 1;
    const int x = right_half ? cx + a : cx - a;
    // Screen y grows downwards, so the upper half subtracts.
    const int y = upper ? cy - b : cy + b;

    // The label's anchor: 10 pixels beyond the dot, away from the centre.
    const double d = a + b != 0 ? static_cast<double>(a) / (a + b) : 1.0;
    // Scales the direction (d, 1 - d) to a length of 10. With a = b = 56, d is 0.5 and along about
    // 14.14, which moves the anchor 7 pixels each way.
    const double along = std::sqrt(100.0 / (d * d + (1 - d) * (1 - d)));
    const int ax = x + static_cast<int>(right_half ? along * d : -along * d);
    const int ay = y + static_cast<int>(upper ? -along * (1 - d) : along * (1 - d));
    const QString name = QString::fromStdString(users_[j].name);
    const QSize size = metrics.size(Qt::TextSingleLine, name);
    QRect label(0, 0, size.width(), size.height());
    // The exact comparisons pick out the four axis points, where the label is centred on its dot;
    // elsewhere a corner of the label touches the anchor. Each equality test must precede the
    // less-than test that follows it.
    if (t == 0) {
      label.moveLeft(ax);
      label.moveTop(ay - size.height() / 2);
    } else if (t == kPi / 2) {
      label.moveLeft(ax - size.width() / 2);
      label.moveBottom(ay - 1);
    } else if (t < kPi / 2) {
      label.moveLeft(ax);
      label.moveBottom(ay - 1);
    } else if (t == kPi) {
      label.moveRight(ax - 1);
      label.moveTop(ay - size.height() / 2);
    } else if (t < kPi) {
      label.moveRight(ax - 1);
      label.moveBottom(ay - 1);
    } else if (t == 3 * kPi / 2) {
      label.moveLeft(ax - size.width() / 2);
      label.moveTop(ay);
    } else if (t < 3 * kPi / 2) {
      label.moveRight(ax - 1);
      label.moveTop(ay);
    } else {
      label.moveLeft(ax);
      label.moveTop(ay);
    }
    int flags = Qt::TextSingleLine | Qt::AlignVCenter;
    if (right_half) {
      // Trimming the label to the client area narrows it, and the text is then elided to the
      // remaining width.
      if (label.right() > client.right()) label.setRight(client.right());
      flags |= Qt::AlignLeft;
    } else {
      if (label.left() < client.left()) label.setLeft(client.left());
      flags |= Qt::AlignRight;
    }
    p.setPen(Qt::black);
    p.drawText(label, flags, metrics.elidedText(name, Qt::ElideRight, label.width()));

    const auto highlighted = highlighted_.find(j);
    const QColor colour =
        highlighted != highlighted_.end() && highlighted->second ? UserColor(j) : QColor(Qt::black);
    p.setPen(QPen(colour, 1, Qt::SolidLine));
    p.setBrush(colour);
    p.drawEllipse(QRect(QPoint(x - 6, y - 6), QPoint(x + 6, y + 6)));
    users_[j].x = x;
    users_[j].y = y;
    users_[j].label = label;
  }

  p.setBrush(Qt::NoBrush);
  // A separate pass, since an edge may lead to a user later in the list whose position must
  // already be known. The lines lie over the dots.
  for (const Edge& edge : edges_) {
    const Qt::PenStyle style = PenStyle(edge.style);
    if (edge.from_index < 0 || edge.from_index >= n || edge.to_index < 0 || edge.to_index >= n) {
      VAULDER_FATAL("CWebOfTrustDiagram::Redraw");
    }
    p.setPen(QPen(UserColor(edge.from_index), 1, style));
    QPoint from(users_[edge.from_index].x, users_[edge.from_index].y);
    QPoint to(users_[edge.to_index].x, users_[edge.to_index].y);
    if (edge.parallel_offset > 0) {
      // Moves the whole line sideways by 2 pixels per offset step on each shifted axis. From (20,
      // 100) to (100, 180) both differences are positive, so offset 1 shifts by (-2, 2). Swapping
      // the ends gives the same shift, so opposite edges need different offsets to lie apart.
      const int k = 2 * edge.parallel_offset;
      QPoint shift;
      if (from.x() == to.x()) {
        shift = QPoint(k, 0);
      } else if (from.y() == to.y()) {
        shift = QPoint(0, k);
      } else if ((to.x() - from.x() > 0) == (to.y() - from.y() > 0)) {
        shift = QPoint(-k, k);
      } else {
        shift = QPoint(k, k);
      }
      from += shift;
      to += shift;
    }
    p.drawLine(from, to);
  }
  p.end();
}

}  // namespace vaulder_app
