#include "gui_components/controls/sz_list_ctrl.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <vector>

#include "gui_components/qt_platform/application_profile.h"

namespace vaulder_gui {
namespace {

// Little-endian 32-bit values, composed byte by byte.
std::vector<uint8_t> Le32(const std::vector<uint32_t>& values) {
  std::vector<uint8_t> bytes;
  for (const uint32_t v : values) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return bytes;
}

class ListWidthsTest : public ::testing::Test {
 protected:
  ListWidthsTest() {
    SetApplicationProfile(&profile);
    list.setHeaderLabels({"Name", "Rights", "Date", "Size"});
    for (int i = 0; i < 4; ++i) list.header()->resizeSection(i, 50 + 10 * i);
  }
  ~ListWidthsTest() override { SetApplicationProfile(nullptr); }
  std::vector<int> Widths() const {
    std::vector<int> widths;
    for (int i = 0; i < 4; ++i) widths.push_back(list.header()->sectionSize(i));
    return widths;
  }
  platform::InMemoryProfileSettings profile;
  CszListCtrl list;
};

TEST_F(ListWidthsTest, OnlyAValueOfFourBytesPerColumnSetsTheWidths) {
  const struct {
    const char* name;
    std::optional<std::vector<uint8_t>> stored;
    std::vector<int> widths;
  } cases[] = {
      {"nothing stored", std::nullopt, {50, 60, 70, 80}},
      {"12 bytes", Le32({100, 110, 120}), {50, 60, 70, 80}},
      {"16 bytes", Le32({100, 110, 120, 130}), {100, 110, 120, 130}},
      {"20 bytes", Le32({100, 110, 120, 130, 140}), {50, 60, 70, 80}},
      {"high bits are dropped", Le32({0x00010064, 0xFFFF006E, 120, 130}), {100, 110, 120, 130}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 4; ++i) list.header()->resizeSection(i, 50 + 10 * i);
    if (c.stored) {
      ASSERT_TRUE(profile.WriteProfileBinary("Dialog Settings", c.name, *c.stored));
    }
    LoadListColumnWidths(list, kDialogSettingsSection, c.name);
    EXPECT_EQ(Widths(), c.widths);
  }
}

TEST_F(ListWidthsTest, WidthsGoBackToTheirColumnsAfterAReorder) {
  list.header()->moveSection(0, 3);  // Name is shown last
  list.header()->resizeSection(0, 140);
  SaveListColumnWidths(list, kDialogSettingsSection, "Audit List");
  EXPECT_EQ(profile.GetProfileBinary("Dialog Settings", "Audit List"), Le32({140, 60, 70, 80}));

  for (int i = 0; i < 4; ++i) list.header()->resizeSection(i, 33);
  LoadListColumnWidths(list, kDialogSettingsSection, "Audit List");
  EXPECT_EQ(Widths(), std::vector<int>({140, 60, 70, 80}));
  EXPECT_EQ(list.header()->visualIndex(0), 3);
}

}  // namespace
}  // namespace vaulder_gui

namespace vaulder_gui {
namespace {

// The list's own measure of a column's cells.
class MeasuredList final : public CszListCtrl {
 public:
  using CszListCtrl::sizeHintForColumn;
};

// Widths as the lists of the pages set them (shares of the width); their texts decide.
TEST(FitColumnsTest, CutColumnsTakeTheRoomTheOthersDoNotNeed) {
  MeasuredList list;
  list.setHeaderLabels({"Subject", "By", "Modified"});
  auto* row = new QTreeWidgetItem(&list);
  row->setText(0, QStringLiteral("Re: Figures for the third quarter of the year"));
  row->setText(1, QStringLiteral("u"));
  row->setText(2, QStringLiteral("12/14/2026 3:04 PM"));
  list.resize(520, 200);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  const int third = list.viewport()->width() / 3;
  for (int i = 0; i < 3; ++i) list.setColumnWidth(i, third);
  const int subject = list.sizeHintForColumn(0);
  ASSERT_GT(subject, third) << "the fixture's subject must be cut at a third";
  FitColumnsToContent(list);
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(list.columnWidth(i), list.sizeHintForColumn(i)) << i << ": nothing cut";
  }
  EXPECT_LE(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2),
            list.viewport()->width() + 1);

  // Too little room for all: the short column gives up its surplus, the cut one gains it.
  list.resize(260, 200);
  QCoreApplication::processEvents();
  const int narrow = list.viewport()->width() / 3;
  for (int i = 0; i < 3; ++i) list.setColumnWidth(i, narrow);
  FitColumnsToContent(list);
  EXPECT_GT(list.columnWidth(0), narrow);
  EXPECT_LT(list.columnWidth(1), narrow);
  EXPECT_GE(list.columnWidth(1), list.header()->sectionSizeHint(1));
}

// A list that scrolls sideways, with fixed image columns taking much of its width: a text
// column may still take half the list's width, bold rows' text included.
TEST(FitColumnsTest, FixedColumnsDoNotShrinkTheShareOfATextColumnThatScrollsSideways) {
  MeasuredList list;
  list.setHeaderLabels({"Image", "Type", "Name"});
  QFont bold = list.font();
  bold.setBold(true);
  for (int r = 0; r < 3; ++r) {
    auto* row = new QTreeWidgetItem(&list);
    row->setText(1, QStringLiteral("plain text document"));
    row->setText(2, QStringLiteral("a rather long document name that cannot fit, take %1").arg(r));
    if (r == 1) {
      for (int c = 0; c < 3; ++c) row->setFont(c, bold);
    }
  }
  list.header()->setStretchLastSection(false);
  list.header()->setSectionResizeMode(0, QHeaderView::Fixed);
  const int type_width = list.sizeHintForColumn(1);
  list.resize(3 * type_width, 200);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  list.header()->resizeSection(0, list.viewport()->width() - type_width / 2);
  list.setColumnWidth(1, 20);
  FitColumnsToContent(list, ColumnFit::kScrollSideways);
  EXPECT_GE(list.columnWidth(1), type_width) << "the bold row's type is whole";
  EXPECT_GE(type_width,
            QFontMetrics(bold).horizontalAdvance(QStringLiteral("plain text document")));
}

// Widths a dialog set before its window took its final size (they add up to more than the list
// shows), and more rows than the list's height, which bring the vertical scroll bar once the
// view lays itself out: the columns end inside the view, beside the bar, and none is narrower
// than its title.
TEST(FitColumnsTest, TheLastColumnEndsInsideTheViewBesideItsScrollBar) {
  MeasuredList list;
  list.setHeaderLabels({"Subject", "By", "Modified"});
  list.resize(320, 160);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  ASSERT_FALSE(list.verticalScrollBar()->isVisible());
  for (const bool bar_shown : {false, true}) {
    SCOPED_TRACE(bar_shown ? "the bar shown" : "the bar not shown yet");
    if (!bar_shown) {
      // Filled and fitted at once, as a dialog's initialisation does.
      for (int r = 0; r < 40; ++r) {
        auto* row = new QTreeWidgetItem(&list);
        row->setText(0, QStringLiteral("Re: Figures for the third quarter, take %1").arg(r));
        row->setText(1, QStringLiteral("user%1").arg(r));
        row->setText(2, QStringLiteral("2026-12-14 15:04"));
      }
    }
    for (int i = 0; i < 3; ++i) list.setColumnWidth(i, 200);
    FitColumnsToContent(list);
    QTRY_VERIFY(list.verticalScrollBar()->isVisible());
    QCoreApplication::processEvents();
    const int last = list.header()->logicalIndex(2);
    EXPECT_LE(list.header()->sectionPosition(last) + list.columnWidth(last),
              list.viewport()->width());
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(list.columnWidth(i), list.header()->sectionSizeHint(i)) << i;
    }
    EXPECT_GE(list.columnWidth(1), list.sizeHintForColumn(1)) << "the short column stays whole";
  }
}

}  // namespace
}  // namespace vaulder_gui
