// Windows open inside the screen's available area: centred over their owner unless they placed
// themselves, moved in when placed outside, and, when larger than the screen, shrunk with their
// content in a scroll area and their buttons outside it (dialogs, wizards, tabbed sheets, and a
// dialog that grows after it was shown).
#include "gui_components/resize/screen_fit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWizard>

#include "gui_components/resize/resize_dialog.h"

namespace vaulder_gui {
namespace {

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Content that wants more room than any screen the tests run on.
QWidget* Huge(QWidget* parent = nullptr) {
  auto* label = new QLabel(QStringLiteral("a great deal of content"), parent);
  label->setMinimumSize(Available().width() * 2, Available().height() * 2);
  return label;
}

// The button, seen from its window: shown and wholly inside the window's client area.
bool Reachable(const QWidget* button) {
  if (button == nullptr || !button->isVisible()) return false;
  const QRect in_window(button->mapTo(button->window(), QPoint(0, 0)), button->size());
  return button->window()->rect().contains(in_window);
}

bool Inside(const QWidget* window) { return Available().contains(window->frameGeometry()); }

TEST(ScreenFitTest, FrameRectangles) {
  const QRect screen(0, 0, 800, 600);
  const struct {
    const char* name;
    QRect frame;
    std::optional<QRect> owner;
    bool centre;
    QRect expected;
  } cases[] = {
      {"centred on the owner",
       {0, 0, 200, 100},
       QRect(100, 100, 400, 300),
       true,
       {200, 200, 200, 100}},
      {"centred on the screen", {0, 0, 200, 100}, std::nullopt, true, {300, 250, 200, 100}},
      {"an owner near the edge keeps it inside",
       {0, 0, 200, 100},
       QRect(700, 550, 100, 50),
       true,
       {600, 500, 200, 100}},
      {"placed: stays", {30, 40, 200, 100}, std::nullopt, false, {30, 40, 200, 100}},
      {"below the screen: moved up", {30, 580, 200, 100}, std::nullopt, false, {30, 500, 200, 100}},
      {"left of the screen: moved right",
       {-50, 40, 200, 100},
       std::nullopt,
       false,
       {0, 40, 200, 100}},
      {"larger than the screen: cut and at the corner",
       {100, 100, 1000, 900},
       std::nullopt,
       false,
       {0, 0, 800, 600}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitFrameRect(c.frame, screen, c.owner, c.centre), c.expected) << c.name;
  }
}

class ScreenFitWindowsTest : public ::testing::Test {
 protected:
  ScreenFitWindowsTest() { qApp->installEventFilter(&fit_); }
  ScreenFit fit_;
};

TEST_F(ScreenFitWindowsTest, ADialogOpensCentredOnItsOwnerOrWhereItWasPutInsideTheScreen) {
  QWidget owner;
  owner.setGeometry(Available().left() + 40, Available().top() + 30, 500, 400);
  owner.show();
  QDialog centred(&owner);
  centred.resize(200, 120);
  centred.show();
  EXPECT_TRUE(Inside(&centred));
  // Within half the title bar the window system will add.
  const int title = centred.style()->pixelMetric(QStyle::PM_TitleBarHeight);
  EXPECT_LE((centred.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(),
            title / 2 + 2);

  QDialog placed(&owner);
  placed.resize(200, 120);
  placed.move(Available().right() + 300, Available().bottom() + 300);
  placed.show();
  EXPECT_TRUE(Inside(&placed)) << placed.frameGeometry().x() << "," << placed.frameGeometry().y();
}

TEST_F(ScreenFitWindowsTest, ADialogFilledAfterItTookItsSizeGrowsToItsContent) {
  // A resizable dialog keeps the size it opened at as its minimum; a date filled in then must
  // not be cut off.
  class Filled final : public CResizeDialog {
   public:
    Filled() {
      auto* grid = new QGridLayout(this);
      grid->addWidget(new QLabel(QStringLiteral("Created:")), 0, 0);
      grid->addWidget(date, 0, 1);
      resize(120, 60);
    }
    QLabel* date = new QLabel;

   protected:
    void OnInitDialog() override {
      CResizeDialog::OnInitDialog();
      date->setText(QStringLiteral("Thursday, 16 December 2026 at 12:18:45 in the afternoon"));
    }
  } dialog;
  dialog.show();
  EXPECT_GE(dialog.date->width(), dialog.date->sizeHint().width());
  EXPECT_TRUE(Inside(&dialog));
}

TEST_F(ScreenFitWindowsTest, ADialogLargerThanTheScreenScrollsAndKeepsItsButtons) {
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(Huge());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  dialog.show();
  EXPECT_TRUE(Inside(&dialog));
  EXPECT_NE(dialog.findChild<QScrollArea*>(), nullptr);
  EXPECT_TRUE(Reachable(buttons->button(QDialogButtonBox::Ok)));
  EXPECT_TRUE(Reachable(buttons->button(QDialogButtonBox::Cancel)));
}

// Taller than the screen but narrow: the content scrolls down, and the window widens by the
// scroll bar's width so that its content is not cut across as well.
TEST_F(ScreenFitWindowsTest, ADialogTallerThanTheScreenScrollsOnlyDown) {
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* tall = new QLabel(QStringLiteral("a long column of content"));
  tall->setMinimumSize(Available().width() / 3, Available().height() * 2);
  layout->addWidget(tall);
  layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok));
  dialog.show();
  EXPECT_TRUE(Inside(&dialog));
  auto* area = dialog.findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  QTRY_VERIFY(area->verticalScrollBar()->isVisible());
  QCoreApplication::processEvents();
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  EXPECT_GE(area->viewport()->width(), area->widget()->minimumSizeHint().width());
}

TEST_F(ScreenFitWindowsTest, AResizableDialogWithAButtonColumnShrinksBelowTheSizeItOpenedAt) {
  // The size a resizable dialog opens at becomes its minimum; on a small screen it may not be.
  CResizeDialog dialog;
  auto* row = new QHBoxLayout(&dialog);
  row->addWidget(Huge(), 1);
  auto* column = new QVBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"));
  column->addWidget(ok);
  column->addWidget(new QPushButton(QStringLiteral("Cancel")));
  column->addStretch(1);
  row->addLayout(column);
  dialog.resize(Available().size() * 2);
  dialog.show();
  EXPECT_TRUE(Inside(&dialog));
  EXPECT_TRUE(Reachable(ok));
}

TEST_F(ScreenFitWindowsTest, AWizardAndATabbedSheetScrollTheirPages) {
  QWizard wizard;
  auto* page = new QWizardPage;
  (new QVBoxLayout(page))->addWidget(Huge());
  wizard.addPage(page);
  wizard.addPage(new QWizardPage);
  wizard.show();
  EXPECT_TRUE(Inside(&wizard));
  EXPECT_TRUE(Reachable(wizard.button(QWizard::NextButton)));
  EXPECT_TRUE(Reachable(wizard.button(QWizard::CancelButton)));

  CResizePropertySheet sheet(QStringLiteral("Sheet"));
  auto* tab = new QWidget;
  (new QVBoxLayout(tab))->addWidget(Huge());
  sheet.AddPage(tab, QStringLiteral("Page"));
  // Its pages' size, as the program's sheets lay themselves out.
  sheet.tabs()->resize(Available().size() * 2);
  sheet.buttons()->move(sheet.tabs()->geometry().right() - sheet.buttons()->width(),
                        sheet.tabs()->geometry().bottom() + 7);
  sheet.resize(sheet.tabs()->width() + 14, sheet.buttons()->geometry().bottom() + 7);
  sheet.show();
  EXPECT_TRUE(Inside(&sheet));
  EXPECT_TRUE(Reachable(sheet.buttons()->button(QDialogButtonBox::Ok)));
}

TEST_F(ScreenFitWindowsTest, ADialogThatGrowsPastTheScreenIsFittedAgain) {
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(new QLabel(QStringLiteral("collapsed")));
  auto* more = Huge();
  more->hide();
  layout->addWidget(more);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  layout->addWidget(buttons);
  dialog.show();
  EXPECT_TRUE(Inside(&dialog));
  EXPECT_EQ(dialog.findChild<QScrollArea*>(), nullptr) << "it fitted as it was";
  more->show();  // the dialog expands
  ASSERT_TRUE(QTest::qWaitFor([&] { return Inside(&dialog); }, 5000));
  EXPECT_TRUE(Reachable(buttons->button(QDialogButtonBox::Ok)));
}

}  // namespace
}  // namespace vaulder_gui
