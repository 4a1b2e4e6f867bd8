/*
 * Drives a real CCipherListCtrl through its public calls, Qt events and timers, and checks what a
 * user would notice: column layout, column widths, focus and tooltips. Settings go through an
 * in-memory profile that the fixture installs for the whole application, so a list saved in one
 * block can be compared with a new list that loads the same section and entry. Columns have to be
 * defined before rows are filled or a layout is loaded. The tests on tooltips and fitted widths
 * also need the list shown and some event processing.
 */
#include "gui_components/list/cipher_list_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include "gui_components/images/vaulder_image_list.h"
#include "gui_components/list/column_layout.h"
#include "gui_components/list/flat_header_ctrl.h"
#include "gui_components/qt_platform/application_profile.h"

namespace vaulder_gui {
namespace {

// Widths rise by 10 from 60, so each column can be told apart by its width: Columns(4) gives 60,
// 70, 80 and 90.
std::vector<ColumnDescription> Columns(int count) {
  std::vector<ColumnDescription> columns;
  for (int i = 0; i < count; ++i) {
    columns.push_back({ColumnKind::kText, "C" + std::to_string(i), -1, 60 + 10 * i, false, false});
  }
  return columns;
}

// The application keeps only a pointer to the profile, so TearDown clears it before the member is
// destroyed. Each test gets its own fixture object and therefore starts with empty settings.
class CipherListCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override { SetApplicationProfile(&profile_); }
  void TearDown() override { SetApplicationProfile(nullptr); }
  platform::InMemoryProfileSettings profile_;
};

TEST_F(CipherListCtrlTest, TheColumnLayoutIsSavedAndRestored) {
  {
    // The first list lives in its own block, so the second can learn the layout only from the
    // profile.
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
  // Column 3 was not resized and keeps its defined width, 60 + 10 * 3 = 90.
  EXPECT_EQ(list.Header()->sectionSize(3), 90);
  EXPECT_EQ(list.Cells().SortColumn(), 2);
  EXPECT_FALSE(list.Cells().Ascending());
  EXPECT_EQ(list.Header()->SortColumn(), 2);

  // A list that now has five columns ignores the four-column value.
  CCipherListCtrl wider;
  wider.InitColumns(0, Columns(5), -1, true);
  wider.LoadColumnSettings("Dialog Settings", "Test List");
  EXPECT_EQ(wider.Header()->Order(), (std::vector<int>{0, 1, 2, 3, 4}));
  // InitColumns was given -1 as the first sort column, which selects the tie-break column 0. The
  // saved sort column 2 must not show up here.
  EXPECT_EQ(wider.Cells().SortColumn(), 0);
}

TEST_F(CipherListCtrlTest, ADamagedOrderIsIgnoredAndAZeroWidthRestoresAs20) {
  // The order names column 0 twice and column 1 not at all, so it is not a permutation of three
  // columns.
  ColumnLayout damaged{1, true, {0, 0, 2}, {50, 50, 50}};
  ASSERT_TRUE(profile_.WriteProfileBinary("S", "Damaged", damaged.Serialize()));
  ColumnLayout zero{1, true, {0, 1, 2}, {0, 70, 80}};
  ASSERT_TRUE(profile_.WriteProfileBinary("S", "Zero", zero.Serialize()));
  CCipherListCtrl list;
  list.InitColumns(0, Columns(3), -1, true);
  list.LoadColumnSettings("S", "Damaged");
  EXPECT_EQ(list.Header()->Order(), (std::vector<int>{0, 1, 2}));
  // 60 is the defined width. The damaged layout held 50, so its widths are dropped together with
  // its order.
  EXPECT_EQ(list.Header()->sectionSize(0), 60);
  list.LoadColumnSettings("S", "Zero");
  EXPECT_EQ(list.Header()->sectionSize(0), 20);
  // Sort column 1 comes from the second layout, which shows that the zero width did not cause the
  // rest to be refused.
  EXPECT_EQ(list.Cells().SortColumn(), 1);
}

// Whether a person reads a column whole: its title beside the header's image and sort arrow
// as the header draws them, and every cell in view as the list measures it.
void ExpectColumnsReadWhole(CCipherListCtrl& list) {
  CFlatHeaderCtrl& header = *list.Header();
  const QFontMetrics metrics(header.font());
  // sizeHintForColumn is public in QAbstractItemView but protected in Qt's table and tree views,
  // hence the call through the base class.
  const QAbstractItemView& view = list;
  for (int c = 0; c < header.count(); ++c) {
    const QString title = list.Cells().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    const bool image =
        list.Cells().headerData(c, Qt::Horizontal, CipherListModel::kImageIndexRole).toInt() >= 0;
    // Space for the sort arrow is taken off for every column, sorted or not, so a title still fits
    // once its column becomes the sorted one.
    const int room = header.sectionSize(c) - 2 * CFlatHeaderCtrl::kSpacing -
                     (CFlatHeaderCtrl::kSortArrowSize + CFlatHeaderCtrl::kSpacing) -
                     (image ? header.ImageSize().width() + CFlatHeaderCtrl::kSpacing : 0);
    // elidedText returns the title unchanged only if it fits into the room; otherwise it ends in
    // an ellipsis and the comparison fails.
    EXPECT_EQ(metrics.elidedText(title, Qt::ElideRight, room), title) << title.toStdString();
    EXPECT_GE(header.sectionSize(c), view.sizeHintForColumn(c)) << title.toStdString();
  }
}

// The widths the columns were defined with are far too narrow for their titles and cells:
// the shown list sizes them to what it shows until a width is chosen, by hand or by a saved
// layout; a layout saved before any choice lets the next session size them again.
TEST_F(CipherListCtrlTest, ColumnsAreSizedToWhatTheyShowUntilTheUserChoosesAWidth) {
  const VaulderImageList images(0);
  const std::vector<ColumnDescription> columns = {
      {ColumnKind::kText, "Username", VaulderImageList::kIconUser, 20, false, false},
      {ColumnKind::kText, "Recipients", -1, 30, false, false},
      {ColumnKind::kDateTime, "Date Sent", -1, 25, false, false}};
  // Cells are written with filling set, so the model records no change for them. Redisplay then
  // shows the rows, and processEvents lets queued work finish before any width is read.
  const auto fill = [](CCipherListCtrl& list, const char* recipients) {
    list.Cells().InitRows(2);
    for (int32_t row = 0; row < 2; ++row) {
      list.Cells().SetText(row, 0, "user0" + std::to_string(row + 1), true);
      list.Cells().SetText(row, 1, recipients, true);
      list.Cells().SetDate(row, 2, 1765900000 + row, true);
    }
    list.Redisplay();
    QCoreApplication::processEvents();
  };
  int chosen_width = 0;
  {
    CCipherListCtrl list;
    list.SetImageLists(&images, &images);
    list.InitColumns(0, columns, 0, true);
    list.resize(900, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    fill(list, "user01; user02; user03");
    EXPECT_FALSE(list.WidthsChosen());
    ExpectColumnsReadWhole(list);
    // Saved while no width has been chosen; the loop below expects a list that loads this entry to
    // go on fitting its columns.
    list.SaveColumnSettings("Dialog Settings", "Fitted List");
    // A longer text later widens its column again.
    fill(list, "user01; user02; user03; user04; user05; user06");
    ExpectColumnsReadWhole(list);
    // A width the user sets stays through the next fill and into the next session.
    chosen_width = list.Header()->sectionSize(1) - 40;
    list.Header()->resizeSection(1, chosen_width);
    fill(list, "user01; user02; user03; user04; user05; user06; user07");
    EXPECT_TRUE(list.WidthsChosen());
    EXPECT_EQ(list.Header()->sectionSize(1), chosen_width);
    list.SaveColumnSettings("Dialog Settings", "Chosen List");
  }
  for (const bool chosen : {false, true}) {
    SCOPED_TRACE(chosen);
    CCipherListCtrl list;
    list.SetImageLists(&images, &images);
    list.InitColumns(0, columns, 0, true);
    list.LoadColumnSettings("Dialog Settings", chosen ? "Chosen List" : "Fitted List");
    list.resize(900, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    fill(list, "user01; user02; user03; user04");
    EXPECT_EQ(list.WidthsChosen(), chosen);
    if (chosen) {
      EXPECT_EQ(list.Header()->sectionSize(1), chosen_width);
    } else {
      ExpectColumnsReadWhole(list);
    }
  }
}

TEST_F(CipherListCtrlTest, DoubleBufferingIsOnOnlyForTheExactWordTrue) {
  // An empty optional stands for a setting that was never written, which is a different case from
  // a value other than "true".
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
    // Points the application back at the fixture's profile before the local one goes out of scope,
    // so no dangling pointer is left.
    SetApplicationProfile(&profile_);
  }
}

TEST_F(CipherListCtrlTest, GainingTheFocusMarksTheFirstRowWhenNothingIsSelected) {
  QWidget window;
  auto* other = new QWidget(&window);
  other->setFocusPolicy(Qt::StrongFocus);
  // Both children belong to the window, which deletes them when it is destroyed at the end of the
  // test.
  auto* list = new CCipherListCtrl(&window);
  list->setGeometry(0, 0, 300, 200);
  list->InitColumns(0, Columns(2), -1, true);
  list->Cells().InitRows(3);
  window.show();
  QApplication::setActiveWindow(&window);
  list->setFocus();
  // The current row and the selection are separate in Qt: row 0 becomes current while nothing is
  // selected.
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
  // The event goes straight to the viewport, which is where a scroll area receives its mouse
  // input, so the real pointer need not move.
  auto move_to = [&](int row) {
    const QRect r = list.visualRect(list.Cells().index(row, 0));
    QMouseEvent move(QEvent::MouseMove, r.center(), list.viewport()->mapToGlobal(r.center()),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
  };
  move_to(1);
  // The row is recorded at once, while its text is asked for only after the delay has run out.
  EXPECT_EQ(list.ToolTipRow(), 1);
  EXPECT_TRUE(asked.empty());  // not before the initial delay
  // The extra 100 ms leave room for a timer that fires late.
  QTest::qWait(CCipherListCtrl::kToolTipInitialDelayMs + 100);
  move_to(1);  // the same row: nothing asked again
  move_to(3);
  EXPECT_EQ(list.ToolTipRow(), 3);
  QTest::qWait(CCipherListCtrl::kToolTipReshowDelayMs + 100);
  // Row 1 appears once although the mouse moved over it twice.
  EXPECT_EQ(asked, (std::vector<int>{1, 3}));
}

TEST_F(CipherListCtrlTest, TooltipsShowTheirTextAsWrittenNotAsMarkup) {
  CCipherListCtrl list;
  list.InitColumns(0, Columns(2), -1, true);
  list.Cells().InitRows(2);
  // Holds tags, an ampersand and a line break, each of which would be lost or altered if the text
  // were taken as HTML.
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
  // A line break or a space carried through HTML can come back as a special character, so both are
  // turned into plain ones before comparing.
  plain.replace(QChar::LineSeparator, '\n').replace(QChar::Nbsp, ' ');
  EXPECT_EQ(plain, text);
  // Qt has one tooltip for the whole application, so it is hidden here rather than left showing
  // for the next test.
  QToolTip::hideText();
}

}  // namespace
}  // namespace vaulder_gui
