#include "gui_components/list/cipher_list_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include "gui_components/list/column_layout.h"
#include "gui_components/list/flat_header_ctrl.h"
#include "gui_components/qt_platform/application_profile.h"

namespace vaulder_gui {
namespace {

std::vector<ColumnDescription> Columns(int count) {
  std::vector<ColumnDescription> columns;
  for (int i = 0; i < count; ++i) {
    columns.push_back({ColumnKind::kText, "C" + std::to_string(i), -1, 60 + 10 * i, false, false});
  }
  return columns;
}

class CipherListCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override { SetApplicationProfile(&profile_); }
  void TearDown() override { SetApplicationProfile(nullptr); }
  platform::InMemoryProfileSettings profile_;
};

TEST_F(CipherListCtrlTest, TheColumnLayoutIsSavedAndRestored) {
  {
    CCipherListCtrl list;
    list.InitColumns(0, Columns(4), -1, true);
    list.Header()->ApplyOrder({3, 0, 2, 1});
    list.Header()->resizeSection(2, 133);
    list.SortAndDisplay(2, false);
    list.SaveColumnSettings("Dialog Settings", "Test List");
  }
  CCipherListCtrl list;
  list.InitColumns(0, Columns(4), -1, true);
  list.LoadColumnSettings("Dialog Settings", "Test List");
  EXPECT_EQ(list.Header()->Order(), (std::vector<int>{3, 0, 2, 1}));
  EXPECT_EQ(list.Header()->sectionSize(2), 133);
  EXPECT_EQ(list.Header()->sectionSize(3), 90);
  EXPECT_EQ(list.Cells().SortColumn(), 2);
  EXPECT_FALSE(list.Cells().Ascending());
  EXPECT_EQ(list.Header()->SortColumn(), 2);

  // A list that now has five columns ignores the four-column value.
  CCipherListCtrl wider;
  wider.InitColumns(0, Columns(5), -1, true);
  wider.LoadColumnSettings("Dialog Settings", "Test List");
  EXPECT_EQ(wider.Header()->Order(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(wider.Cells().SortColumn(), 0);
}

TEST_F(CipherListCtrlTest, ADamagedOrderIsIgnoredAndAZeroWidthRestoresAs20) {
  ColumnLayout damaged{1, true, {0, 0, 2}, {50, 50, 50}};
  ASSERT_TRUE(profile_.WriteProfileBinary("S", "Damaged", damaged.Serialize()));
  ColumnLayout zero{1, true, {0, 1, 2}, {0, 70, 80}};
  ASSERT_TRUE(profile_.WriteProfileBinary("S", "Zero", zero.Serialize()));
  CCipherListCtrl list;
  list.InitColumns(0, Columns(3), -1, true);
  list.LoadColumnSettings("S", "Damaged");
  EXPECT_EQ(list.Header()->Order(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(list.Header()->sectionSize(0), 60);
  list.LoadColumnSettings("S", "Zero");
  EXPECT_EQ(list.Header()->sectionSize(0), 20);
  EXPECT_EQ(list.Cells().SortColumn(), 1);
}

TEST_F(CipherListCtrlTest, DoubleBufferingIsOnOnlyForTheExactWordTrue) {
  const struct {
    std::optional<std::string> value;
    bool on;
  } cases[] = {{std::nullopt, false}, {"true", true}, {"True", false}, {"1", false}};
  for (const auto& c : cases) {
    platform::InMemoryProfileSettings profile;
    if (c.value) {
      ASSERT_TRUE(profile.WriteProfileString("Main Window Settings", "Double Buffer List Drawing",
                                             *c.value));
    }
    SetApplicationProfile(&profile);
    CCipherListCtrl list;
    list.resize(200, 100);
    list.show();
    EXPECT_EQ(list.DoubleBuffering(), c.on) << c.value.value_or("absent");
    SetApplicationProfile(&profile_);
  }
}

TEST_F(CipherListCtrlTest, GainingTheFocusMarksTheFirstRowWhenNothingIsSelected) {
  QWidget window;
  auto* other = new QWidget(&window);
  other->setFocusPolicy(Qt::StrongFocus);
  auto* list = new CCipherListCtrl(&window);
  list->setGeometry(0, 0, 300, 200);
  list->InitColumns(0, Columns(2), -1, true);
  list->Cells().InitRows(3);
  window.show();
  QApplication::setActiveWindow(&window);
  list->setFocus();
  EXPECT_EQ(list->currentIndex().row(), 0);
  EXPECT_FALSE(list->selectionModel()->hasSelection());
}

TEST_F(CipherListCtrlTest, MovingToAnotherRowFetchesThatRowsTooltip) {
  CCipherListCtrl list;
  list.InitColumns(0, Columns(2), -1, true);
  list.Cells().InitRows(5);
  std::vector<int> asked;
  list.tooltip_text = [&](int row, int) {
    asked.push_back(row);
    return QStringLiteral("row %1").arg(row);
  };
  list.resize(300, 200);
  list.show();
  auto move_to = [&](int row) {
    const QRect r = list.visualRect(list.Cells().index(row, 0));
    QMouseEvent move(QEvent::MouseMove, r.center(), list.viewport()->mapToGlobal(r.center()),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
  };
  move_to(1);
  EXPECT_EQ(list.ToolTipRow(), 1);
  EXPECT_TRUE(asked.empty());  // not before the initial delay
  QTest::qWait(CCipherListCtrl::kToolTipInitialDelayMs + 100);
  move_to(1);  // the same row: nothing asked again
  move_to(3);
  EXPECT_EQ(list.ToolTipRow(), 3);
  QTest::qWait(CCipherListCtrl::kToolTipReshowDelayMs + 100);
  EXPECT_EQ(asked, (std::vector<int>{1, 3}));
}

TEST_F(CipherListCtrlTest, TooltipsShowTheirTextAsWrittenNotAsMarkup) {
  CCipherListCtrl list;
  list.InitColumns(0, Columns(2), -1, true);
  list.Cells().InitRows(2);
  const QString text = QStringLiteral("Document Name: <b>bold</b> & <i>x</i>\nType: File");
  list.tooltip_text = [&](int, int) { return text; };
  list.resize(300, 200);
  list.show();
  QApplication::setActiveWindow(&list);
  const QRect r = list.visualRect(list.Cells().index(0, 0));
  QMouseEvent move(QEvent::MouseMove, r.center(), list.viewport()->mapToGlobal(r.center()),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(list.viewport(), &move);
  QTest::qWait(CCipherListCtrl::kToolTipInitialDelayMs + 100);
  ASSERT_TRUE(QToolTip::isVisible());
  // What the tooltip renders is the text itself, tags and all, on its two lines.
  QTextDocument shown;
  shown.setHtml(QToolTip::text());
  QString plain = shown.toPlainText();
  plain.replace(QChar::LineSeparator, '\n').replace(QChar::Nbsp, ' ');
  EXPECT_EQ(plain, text);
  QToolTip::hideText();
}

}  // namespace
}  // namespace vaulder_gui
