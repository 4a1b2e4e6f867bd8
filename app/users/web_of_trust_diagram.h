// CWebOfTrustDiagram: users as dots on a circle, each labelled outside the circle, and key
// signatures as lines between the dots (a pen style per signature kind, side-by-side offsets
// for parallel lines). Drawing is double-buffered into a surface the size of the client area
// that lives from one paint to the next and is made again on a size change.
//
// The key signing dialog owns one for its whole life and never shows or fills it; what to put
// in a diagram is its owner's choice.
#ifndef APP_USERS_WEB_OF_TRUST_DIAGRAM_H
#define APP_USERS_WEB_OF_TRUST_DIAGRAM_H

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vaulder_app {

class CWebOfTrustDiagram : public QWidget {
 public:
  // Style bits of an edge; the lowest set bit chooses the pen.
  enum Style : uint8_t { kSolid = 1, kDash = 2, kDot = 4, kDashDot = 8, kDashDotDot = 16 };

  struct User {
    std::string name;
    int x = 0, y = 0;  // the dot, written by each redraw
    QRect label;       // where the label went, written by each redraw
  };
  struct Edge {
    std::string from, to;
    uint8_t style = kSolid;
    int from_index = -1, to_index = -1;
    int parallel_offset = 0;
  };

  explicit CWebOfTrustDiagram(QWidget* parent = nullptr);

  // The colour of user `index` (the 26-colour table, by index modulo 26).
  static QColor UserColor(int index);

  void AddUser(const std::string& name);
  // A signature line from `from` to `to`; both must be users of the diagram.
  void AddEdge(const std::string& from, const std::string& to, uint8_t style,
               int parallel_offset = 0);
  void SetHighlighted(int index, bool highlighted);
  void SetLabelFont(const QFont& font) { font_ = font; }

  // Draws the whole picture into the surface and copies it to the window. Nothing when the
  // window does not exist.
  void Redraw();

  const std::vector<User>& users() const { return users_; }
  const std::vector<Edge>& edges() const { return edges_; }
  const QPixmap& surface() const { return surface_; }
  // The edges of one user, in drawing order.
  std::vector<const Edge*> EdgesOf(const std::string& name) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void MakeSurface();
  // Draws the picture into the surface.
  void Render();

  std::vector<User> users_;
  std::unordered_map<std::string, int> user_index_;
  std::vector<Edge> edges_;
  std::unordered_map<std::string, std::vector<size_t>> edges_by_user_;
  std::unordered_map<int, bool> highlighted_;
  std::optional<QFont> font_;
  QPixmap surface_;
};

}  // namespace vaulder_app

#endif  // APP_USERS_WEB_OF_TRUST_DIAGRAM_H
