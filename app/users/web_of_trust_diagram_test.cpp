// The web-of-trust diagram's layouts as pixel positions: no users, one user, four users, a
// wide window; the dots' colours, an edge in its from-user's colour and a parallel offset.
#include "app/users/web_of_trust_diagram.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

class WebOfTrustDiagramTest : public ::testing::Test {
 protected:
  void Open(CWebOfTrustDiagram& diagram, int width, int height) {
    diagram.resize(width, height);
    diagram.show();
    QCoreApplication::processEvents();
    diagram.Redraw();
  }
  static QColor Pixel(const CWebOfTrustDiagram& diagram, int x, int y) {
    return diagram.surface().toImage().pixelColor(x, y);
  }
};

TEST_F(WebOfTrustDiagramTest, NoUsersIsAWhiteSurface) {
  CWebOfTrustDiagram diagram;
  // Without a window nothing is drawn.
  diagram.Redraw();
  EXPECT_TRUE(diagram.surface().isNull());
  Open(diagram, 200, 200);
  const QImage image = diagram.surface().toImage();
  ASSERT_EQ(image.size(), QSize(200, 200));
  for (int y = 0; y < 200; y += 7) {
    for (int x = 0; x < 200; x += 7) ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white));
  }
}

TEST_F(WebOfTrustDiagramTest, OneUserSitsRightOfTheCentreWithItsLabelBeside) {
  CWebOfTrustDiagram diagram;
  diagram.AddUser("alice");
  Open(diagram, 200, 200);
  const auto& user = diagram.users()[0];
  // Square 20..180, centre (100, 100), radius 80.
  EXPECT_EQ(user.x, 180);
  EXPECT_EQ(user.y, 100);
  EXPECT_EQ(user.label.left(), 190);
  EXPECT_NEAR(user.label.center().y(), 100, 1);
  EXPECT_LE(user.label.right(), 199);  // cut to the client area
  EXPECT_EQ(Pixel(diagram, 180, 100), QColor(Qt::black));
}

TEST_F(WebOfTrustDiagramTest, FourUsersAtRightTopLeftBottom) {
  CWebOfTrustDiagram diagram;
  for (const char* name : {"a", "b", "c", "d"}) diagram.AddUser(name);
  diagram.SetHighlighted(2, true);
  diagram.AddEdge("a", "b", CWebOfTrustDiagram::kSolid);
  diagram.AddEdge("c", "d", CWebOfTrustDiagram::kDash | CWebOfTrustDiagram::kSolid, 1);
  Open(diagram, 200, 200);
  const auto& u = diagram.users();
  const std::pair<int, int> expected[] = {{180, 100}, {100, 20}, {20, 100}, {100, 180}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(u[i].x, expected[i].first) << i;
    EXPECT_EQ(u[i].y, expected[i].second) << i;
  }
  // Top and bottom labels are centred over and under their dots, 10 pixels away.
  EXPECT_NEAR(u[1].label.center().x(), 100, 1);
  EXPECT_EQ(u[1].label.bottom() + 1, 10);
  EXPECT_NEAR(u[3].label.center().x(), 100, 1);
  EXPECT_EQ(u[3].label.top(), 190);
  // The left label ends 10 pixels left of its dot, vertically centred.
  EXPECT_EQ(u[2].label.right() + 1, 10);
  // A highlighted user is filled in its own colour, the others black.
  EXPECT_EQ(Pixel(diagram, 20, 100), CWebOfTrustDiagram::UserColor(2));
  EXPECT_EQ(Pixel(diagram, 96, 20), QColor(Qt::black));  // b's dot, off the a-b line
  // The a-b line in a's colour; the c-d line (same direction in x and y) moved by (-2, +2).
  EXPECT_EQ(Pixel(diagram, 140, 60), CWebOfTrustDiagram::UserColor(0));
  EXPECT_EQ(Pixel(diagram, 60 - 2, 140 + 2), CWebOfTrustDiagram::UserColor(2));
  EXPECT_EQ(Pixel(diagram, 60, 140), QColor(Qt::white));
  EXPECT_EQ(diagram.EdgesOf("c").size(), 1u);
  EXPECT_EQ(CWebOfTrustDiagram::UserColor(27), CWebOfTrustDiagram::UserColor(1));
  EXPECT_EQ(CWebOfTrustDiagram::UserColor(25), QColor(128, 255, 255));
}

TEST_F(WebOfTrustDiagramTest, AWideWindowCentresTheCircle) {
  CWebOfTrustDiagram diagram;
  diagram.AddUser("a");
  diagram.AddUser("b");
  Open(diagram, 400, 200);
  // Square 100..300, a tenth in: 120..280; centre (200, 100), radius 80.
  EXPECT_EQ(diagram.users()[0].x, 280);
  EXPECT_EQ(diagram.users()[0].y, 100);
  EXPECT_EQ(diagram.users()[1].x, 120);
  EXPECT_EQ(diagram.users()[1].x - 0, 400 - diagram.users()[0].x);
  // A size change makes the surface again at the new size.
  diagram.resize(300, 300);
  QCoreApplication::processEvents();
  diagram.Redraw();
  EXPECT_EQ(diagram.surface().size(), QSize(300, 300));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
