/*
 * Drives real dialogs and sheets and compares the resulting geometry, button states and results.
 * The layout tests share Fixture, which shows a dialog of known size and then anchors one button.
 * The placement tests write the stored bytes by hand, check parsing and positioning separately,
 * and then restore whole dialogs from an in-memory profile. That profile is a local object
 * installed for the process, so those tests take it out again before they return. The remaining
 * tests send key presses and mouse clicks, and count what they set off.
 */
#include "gui_components/resize/resize.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSizeGrip>
#include <QTest>

#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/resize/resize_dialog.h"
#include "gui_components/resize/window_placement.h"

namespace vaulder_gui {
namespace {

// The factors of one AnchorControl call; a case that lists two anchors calls it twice for the same
// button.
struct Anchor {
  float left, top, right, bottom;
};

// A dialog 300 x 200 with one button at (10, 20) sized 100 x 30, anchored as the case says.
class Fixture {
 public:
  explicit Fixture(const std::vector<Anchor>& anchors, uint32_t flags = 0)
      : dialog(nullptr, flags), button(new QPushButton("b", &dialog)) {
    button->setGeometry(10, 20, 100, 30);
    // Set before show(), during which the dialog initialises itself, so that 300 x 200 becomes the
    // reference size; the anchors come after it.
    dialog.resize(300, 200);
    dialog.show();
    for (const Anchor& a : anchors) dialog.AnchorControl(button, a.left, a.top, a.right, a.bottom);
  }
  void Grow(int dx, int dy) { dialog.resize(dialog.width() + dx, dialog.height() + dy); }
  // Declared before the button, whose initialiser needs it as the parent; the dialog also deletes
  // the button.
  CResizeDialog dialog;
  QPushButton* button;
};

TEST(ResizeTest, ControlsFollowTheirAnchors) {
  // The button's edges start at 10, 20, 110 and 50. Stretched by 40 and 10, the far edges become
  // 150 and 60, so the size is 140 x 40. In the case of two half steps the left edge goes 10,
  // 11.5, 13; rounding after the first step would end at 12.
  const struct {
    const char* name;
    std::vector<Anchor> anchors;
    std::vector<std::pair<int, int>> growths;
    QRect expected;
  } cases[] = {
      {"stretch", {{0, 0, 1, 1}}, {{40, 10}}, QRect(10, 20, 140, 40)},
      {"move with the corner", {{1, 1, 1, 1}}, {{40, 10}}, QRect(50, 30, 100, 30)},
      {"bottom, stretched sideways", {{0, 1, 1, 1}}, {{40, 10}}, QRect(10, 30, 140, 30)},
      {"anchored twice adds the factors",
       {{0.5, 0, 0.5, 0}, {0.5, 0, 0.5, 0}},
       {{40, 0}},
       QRect(50, 20, 100, 30)},
      {"half of 3 pixels: 1 first", {{0.5, 0, 0.5, 0}}, {{3, 0}}, QRect(11, 20, 100, 30)},
      {"half of 3 pixels twice: 1 then 2",
       {{0.5, 0, 0.5, 0}},
       {{3, 0}, {3, 0}},
       QRect(13, 20, 100, 30)},
      {"shrinking back", {{0, 0, 1, 1}}, {{40, 10}, {-40, -10}}, QRect(10, 20, 100, 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.anchors, CResize::kNoMinimumSize);
    // Each growth is a resize of its own, so the second starts from the edges the first one left.
    for (const auto& [dx, dy] : c.growths) f.Grow(dx, dy);
    EXPECT_EQ(f.button->geometry(), c.expected);
  }
}

TEST(ResizeTest, TheGripKeepsToTheBottomRightCorner) {
  Fixture f({});
  QSizeGrip* grip = f.dialog.gripper();
  ASSERT_NE(grip, nullptr);
  // QRect's bottom right is the last pixel inside, so in a window 300 wide it is 299; growing by
  // 25 makes it 324.
  EXPECT_EQ(grip->geometry().bottomRight(), QPoint(299, 199));
  f.Grow(25, 15);
  EXPECT_EQ(grip->geometry().bottomRight(), QPoint(324, 214));
  Fixture without({}, CResize::kNoGripper);
  EXPECT_EQ(without.dialog.gripper(), nullptr);
}

// With a fixed width both limits are 300: a request for 400 is cut down by the maximum, and one
// for 250 is raised by the minimum. The other dimension follows the request as long as it is not
// below the first size.
TEST(ResizeTest, TheFirstSizeIsTheMinimumAndAFixedWidthTheMaximum) {
  const struct {
    uint32_t flags;
    QSize asked;
    QSize got;
  } cases[] = {
      {0, {250, 150}, {300, 200}},
      {0, {400, 260}, {400, 260}},
      {CResize::kFixedWidth, {400, 260}, {300, 260}},
      {CResize::kFixedWidth, {250, 260}, {300, 260}},
      {CResize::kFixedHeight, {400, 260}, {400, 200}},
      {CResize::kNoMinimumSize, {250, 150}, {250, 150}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    Fixture f({}, c.flags);
    f.dialog.resize(c.asked);
    EXPECT_EQ(f.dialog.size(), c.got);
  }
}

// Builds a stored placement: eleven fields of four bytes, the first holding the length 44, the
// third the show state and the last four the edges. Negative edges are stored as their two's
// complement.
std::vector<uint8_t> PlacementBytes(uint32_t show, int left, int top, int right, int bottom) {
  std::vector<uint8_t> b(44, 0);
  const uint32_t fields[11] = {44,
                               0,
                               show,
                               0,
                               0,
                               0,
                               0,
                               static_cast<uint32_t>(left),
                               static_cast<uint32_t>(top),
                               static_cast<uint32_t>(right),
                               static_cast<uint32_t>(bottom)};
  for (int i = 0; i < 11; ++i) {
    // Lowest byte first: 420 is 0x1A4 and becomes A4 01 00 00.
    for (int k = 0; k < 4; ++k) b[i * 4 + k] = static_cast<uint8_t>(fields[i] >> (8 * k));
  }
  return b;
}

TEST(WindowPlacementTest, OnlyA44ByteValueIsAPlacement) {
  const auto bytes = PlacementBytes(1, 100, 50, 420, 290);
  const auto placement = WindowPlacement::Parse(bytes);
  ASSERT_TRUE(placement);
  // Right and bottom are stored as one past the last pixel, so the width is 420 - 100 = 320 and
  // the height 290 - 50 = 240.
  EXPECT_EQ(placement->normal, QRect(100, 50, 320, 240));
  EXPECT_EQ(placement->show_state, WindowPlacement::kShowNormal);
  EXPECT_EQ(placement->Serialize(), bytes);
  // At 45 bytes the first 44 are still a valid placement, so nothing but the length can reject it.
  for (const size_t size : {0, 43, 45}) {
    std::vector<uint8_t> other = bytes;
    other.resize(size);
    EXPECT_FALSE(WindowPlacement::Parse(other)) << size;
  }
}

TEST(WindowPlacementTest, RestoredWindowsStayOnTheWorkArea) {
  const QRect work(0, 0, 1024, 768);
  // With an owner the stored position gives way to centring: 100 + (401 - 200) / 2 is 200, the
  // half pixel dropped. In the third case centring gives (850, 650), pulled back to 1024 - 300 =
  // 724 and 768 - 200 = 568. A window too wide to fit gets its left edge on the work area and
  // keeps its width; making it smaller is left to LoadPlacement.
  const struct {
    const char* name;
    QRect stored;
    std::optional<QRect> owner;
    QRect placed;
  } cases[] = {
      {"centred over the owner", QRect(0, 0, 200, 100), QRect(100, 100, 401, 301),
       QRect(200, 200, 200, 100)},
      {"wider than the work area: left edge on the work area's", QRect(0, 0, 1200, 300),
       QRect(100, 100, 400, 300), QRect(0, 100, 1200, 300)},
      {"past the bottom right: pulled back", QRect(0, 0, 300, 200), QRect(900, 700, 200, 100),
       QRect(724, 568, 300, 200)},
      {"off screen without an owner: pulled back", QRect(-500, 2000, 300, 200), std::nullopt,
       QRect(0, 568, 300, 200)},
      {"on screen without an owner: kept", QRect(40, 30, 300, 200), std::nullopt,
       QRect(40, 30, 300, 200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaceWindow(c.stored, c.owner, work), c.placed);
  }
}

TEST(WindowPlacementTest, ADialogRestoresOnlyAWellFormedPlacement) {
  platform::InMemoryProfileSettings profile;
  SetApplicationProfile(&profile);
  for (const size_t size : {43, 44, 45}) {
    SCOPED_TRACE(size);
    auto bytes = PlacementBytes(1, 30, 40, 430, 340);
    bytes.resize(size);
    ASSERT_TRUE(profile.WriteProfileBinary("Dialog Settings", "Audit Dialog", bytes));
    CResizeDialog dialog;
    // The size at show() is also the minimum, so it is chosen smaller than the stored 400 x 300,
    // which could not be restored otherwise.
    dialog.resize(200, 100);
    dialog.show();
    dialog.LoadPlacement(nullptr, "Dialog Settings", "Audit Dialog");
    EXPECT_EQ(dialog.size(), size == 44 ? QSize(400, 300) : QSize(200, 100));
  }
  CResizeDialog dialog;
  // Stored as edges: 60 + 250 = 310 and 70 + 150 = 220.
  dialog.setGeometry(60, 70, 250, 150);
  dialog.show();
  dialog.SavePlacement("Dialog Settings", "Audit Dialog");
  EXPECT_EQ(profile.GetProfileBinary("Dialog Settings", "Audit Dialog"),
            PlacementBytes(1, 60, 70, 310, 220));
  SetApplicationProfile(nullptr);
}

// Placements at the integer limits, as a settings file may hold them: the position is clamped
// (under UBSan: without an overflow), and the dialog restored on the work area no larger than it.
TEST(WindowPlacementTest, PlacementsAtTheIntegerLimitsAreClamped) {
  constexpr int32_t kMin = INT32_MIN;
  constexpr int32_t kMax = INT32_MAX;
  constexpr int32_t kLimit = kPlacementLimit;
  // Each edge is clamped by itself and the order of the edges is kept. The second row therefore
  // stays inside out, and the last two have no width; LoadPlacement treats all three as empty and
  // uses the window's own size. The first row is a huge rectangle that it cuts to the work area.
  const struct {
    int32_t left, top, right, bottom;
    QRect normal;
  } rows[] = {
      {kMin, kMin, kMax, kMax, QRect(QPoint(-kLimit, -kLimit), QPoint(kLimit - 1, kLimit - 1))},
      {kMax, kMax, kMin, kMin, QRect(QPoint(kLimit, kLimit), QPoint(-kLimit - 1, -kLimit - 1))},
      {kMin, kMin, kMin, kMin, QRect(QPoint(-kLimit, -kLimit), QPoint(-kLimit - 1, -kLimit - 1))},
      {kMax, 0, kMax, 10, QRect(QPoint(kLimit, 0), QPoint(kLimit - 1, 9))},
  };
  platform::InMemoryProfileSettings profile;
  SetApplicationProfile(&profile);
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message()
                 << row.left << " " << row.top << " " << row.right << " " << row.bottom);
    const auto bytes = PlacementBytes(1, row.left, row.top, row.right, row.bottom);
    const auto placement = WindowPlacement::Parse(bytes);
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->normal, row.normal);
    const QRect work(0, 0, 1024, 768);
    const QRect placed = PlaceWindow(placement->normal, QRect(100, 100, 400, 300), work);
    // The top left corner is all that is checked here, because PlaceWindow keeps the size and the
    // first row reaches far beyond the work area.
    EXPECT_GE(placed.left(), 0);
    EXPECT_GE(placed.top(), 0);

    ASSERT_TRUE(profile.WriteProfileBinary("Dialog Settings", "Limits Dialog", bytes));
    CResizeDialog dialog;
    dialog.resize(200, 100);
    dialog.show();
    dialog.LoadPlacement(nullptr, "Dialog Settings", "Limits Dialog");
    const QRect available = dialog.screen()->availableGeometry();
    EXPECT_LE(dialog.width(), available.width());
    EXPECT_LE(dialog.height(), available.height());
    EXPECT_TRUE(available.contains(dialog.geometry().topLeft()));
  }
  SetApplicationProfile(nullptr);
}

TEST(ResizePropertySheetTest, TabsStretchAndButtonsKeepToTheCorner) {
  CResizePropertySheet sheet("Vaulder - Sheet");
  sheet.AddPage(new QWidget, "General");
  sheet.show();
  // Read after show(), when the anchors exist, so the resize below accounts for the whole
  // difference.
  const QRect tabs = sheet.tabs()->geometry();
  const QRect buttons = sheet.buttons()->geometry();
  sheet.resize(sheet.width() + 50, sheet.height() + 30);
  EXPECT_EQ(sheet.tabs()->geometry(), tabs.adjusted(0, 0, 50, 30));
  EXPECT_EQ(sheet.buttons()->geometry(), buttons.translated(50, 30));
}

// A member list dialog: a field, "Add..." first in the focus order, then OK.
struct AddDialog {
  explicit AddDialog(bool ok_named_default) {
    field = new QLineEdit(&dialog);
    add = new QPushButton("Add...", &dialog);
    ok = new QPushButton("OK", &dialog);
    ok->setDefault(ok_named_default);
    // The lambda holds a pointer to this object, so an AddDialog must stay where it was built.
    QObject::connect(add, &QPushButton::clicked, [this] { ++adds; });
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    // The default has to be named before this: on initialisation the dialog looks for a default
    // button and turns auto-default off where it finds none.
    dialog.show();
    field->setFocus();
  }
  CResizeDialog dialog;
  QLineEdit* field;
  QPushButton* add;
  QPushButton* ok;
  int adds = 0;
};

TEST(ResizeDialogTest, EnterIsOkAndNotTheFirstButton) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "OK named the default" : "no default named");
    AddDialog d(named);
    EXPECT_FALSE(d.add->isDefault());
    EXPECT_EQ(d.ok->isDefault(), named);
    // A line edit passes Return on to the dialog. With no default the dialog accepts by itself;
    // with one, the base class clicks OK, and both end as Accepted.
    QTest::keyClick(d.field, Qt::Key_Return);
    EXPECT_EQ(d.adds, 0);
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(d.dialog.isVisible());
  }
  // A push button with the focus takes the Enter itself.
  AddDialog d(false);
  d.add->setFocus();
  QTest::keyClick(d.add, Qt::Key_Return);
  // Exactly one: the key must not count both as the button's own and as the dialog's.
  EXPECT_EQ(d.adds, 1);
  EXPECT_TRUE(d.dialog.isVisible());
}

// A page that counts its applies and may refuse them.
class CountingPage final : public PropertySheetPage {
 public:
  bool OnApply() override {
    // Counted before the answer, so refused attempts show up as well.
    ++applies;
    return accepts;
  }
  int applies = 0;
  bool accepts = true;
};

TEST(ResizePropertySheetTest, ApplyIsOnOnlyWhileAPageHoldsAChangeAndAppliesIt) {
  CResizePropertySheet sheet("Vaulder - Options");
  auto* general = new CountingPage;
  auto* sounds = new CountingPage;
  sheet.AddPage(general, "General");
  sheet.AddPage(sounds, "Sounds");
  // A plain widget has no changed mark, so the sheet must pass over it both when it applies and
  // when it switches the button.
  sheet.AddPage(new QWidget, "E-mail");
  sheet.show();
  QPushButton* apply = sheet.buttons()->button(QDialogButtonBox::Apply);
  QPushButton* ok = sheet.buttons()->button(QDialogButtonBox::Ok);
  EXPECT_TRUE(ok->isDefault());
  EXPECT_FALSE(apply->isEnabled());

  general->SetModified();
  EXPECT_TRUE(apply->isEnabled());
  QTest::mouseClick(apply, Qt::LeftButton);
  EXPECT_EQ(general->applies, 1);
  EXPECT_EQ(sounds->applies, 0);
  EXPECT_FALSE(general->IsModified());
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_TRUE(sheet.isVisible());

  // A page that refuses keeps its change and the sheet open, shown on that page.
  sounds->SetModified();
  sounds->accepts = false;
  // Starts on another page, so that ending on "Sounds" can be put down to the refusal.
  sheet.tabs()->setCurrentIndex(0);
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(sounds->applies, 1);
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(sheet.tabs()->currentWidget(), sounds);
  EXPECT_TRUE(apply->isEnabled());

  // No new SetModified is needed: the refused change is still marked, so the next OK asks the page
  // again, while "General" is not asked a second time.
  sounds->accepts = true;
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(sounds->applies, 2);
  EXPECT_EQ(general->applies, 1);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace vaulder_gui
