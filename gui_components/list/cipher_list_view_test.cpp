/*
 * Tests the list view inside a real main window: row ids, selection, tooltip requests and the base
 * class's fatal tooltip method. The fixture builds a three-row list with ids 30, 10 and 20 and
 * gives the view the focus, which tooltip requests depend on. The last test needs no fixture, as
 * it expects the process to exit.
 */
#include "gui_components/list/cipher_list_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <cstdio>

#include "engine/base/log.h"
#include "testing/support/log_capture.h"

namespace vaulder_gui {
namespace {

class DocListView final : public CCipherListView {
 public:
  using CCipherListView::CCipherListView;
  void GetToolTipText(int row, int, QString& text) override {
    text = QString::fromStdString(List()->Cells().GetItemText(row, 0));
  }
};

class CipherListViewTest : public ::testing::Test {
 protected:
  CipherListViewTest() {
    frame_.resize(400, 300);
    // The frame owns the view through the Qt parent, so the raw pointer stays valid as long as
    // frame_ does.
    view_ = new DocListView(&frame_);
    frame_.setCentralWidget(view_);
    view_->OnInitialUpdate();
    view_->List()->InitColumns(0, {{ColumnKind::kText, "Name", -1, 200, false, false}}, -1, true);
    view_->SetRowsUserData({30, 10, 20});
    for (int r = 0; r < 3; ++r) {
      view_->List()->Cells().SetText(r, 0, "doc " + std::to_string(r), true);
    }
    frame_.show();
    // ToolTipRequest declines without a focus widget in this window, so the frame is activated and
    // the view focused; focusInEvent then hands the focus on to the list.
    QApplication::setActiveWindow(&frame_);
    view_->setFocus();
  }
  // Returns the centre of a row's first cell, mapped from the list's viewport to the view
  // coordinates that ToolTipRequest takes.
  QPoint RowPoint(int row) const {
    const QRect r = view_->List()->visualRect(view_->List()->Cells().index(row, 0));
    return view_->List()->viewport()->mapTo(view_, r.center());
  }
  QMainWindow frame_;
  DocListView* view_;
};

TEST_F(CipherListViewTest, RowsCarryTheIdsInTheGivenOrder) {
  EXPECT_EQ(view_->List()->Cells().RowCount(), 3);
  EXPECT_EQ(view_->List()->Cells().GetRowUserData(0), 30);
  EXPECT_EQ(view_->List()->Cells().GetRowUserData(2), 20);
  EXPECT_EQ(view_->List()->geometry(), view_->rect());
  CCipherListCtrl* first = view_->List();
  view_->OnInitialUpdate();  // a second update makes no second list
  EXPECT_EQ(view_->List(), first);
  EXPECT_EQ(view_->findChildren<CCipherListCtrl*>().size(), 1);
}

TEST_F(CipherListViewTest, TheFirstSelectedRowsValueAndSelectAll) {
  EXPECT_EQ(view_->GetSelectedRowUserData(), 0);
  auto* selection = view_->List()->selectionModel();
  const auto rows = QItemSelectionModel::Select | QItemSelectionModel::Rows;
  // Row 2 is selected before row 1, so the expected id 10 shows that display position decides and
  // not the order of selecting.
  selection->select(view_->List()->Cells().index(2, 0), rows);
  selection->select(view_->List()->Cells().index(1, 0), rows);
  EXPECT_EQ(view_->GetSelectedRowUserData(), 10);
  // This also resets the current index, so the current row 0 checked below has to come from
  // SelectAllRows.
  selection->clear();
  view_->SelectAllRows();
  EXPECT_EQ(selection->selectedRows().size(), 3);
  EXPECT_EQ(view_->List()->currentIndex().row(), 0);
}

TEST_F(CipherListViewTest, TooltipRequests) {
  EXPECT_EQ(view_->ToolTipRequest(RowPoint(1)), QString("doc 1"));
  // Below the last row: accepted, but no text.
  EXPECT_EQ(view_->ToolTipRequest(QPoint(20, view_->height() - 5)), QString());
  // Outside the view: declined.
  EXPECT_EQ(view_->ToolTipRequest(QPoint(-5, 10)), std::nullopt);
  // Another frame has the focus: declined.
  QMainWindow other;
  auto* edit = new QLineEdit(&other);
  other.setCentralWidget(edit);
  other.show();
  QApplication::setActiveWindow(&other);
  edit->setFocus();
  // Without this check, a focus change that failed would make the next expectation test the wrong
  // condition.
  ASSERT_EQ(QApplication::focusWidget(), edit);
  EXPECT_EQ(view_->ToolTipRequest(RowPoint(1)), std::nullopt);
}

TEST(CipherListViewDeathTest, TheBaseHasNoTooltipText) {
  // The statement runs in a child process, and the log goes to stderr because that is where
  // EXPECT_EXIT looks for the message.
  EXPECT_EXIT(
      {
        vaulder::SetLogSink(&vaulder::test_support::log_to_stderr);
        CCipherListView view;
        QString text;
        view.GetToolTipText(0, 0, text);
      },
      ::testing::ExitedWithCode(255), "CCipherListView::GetToolTipText");
}

}  // namespace
}  // namespace vaulder_gui
