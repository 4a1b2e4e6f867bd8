// The message list: row images and bold, the tooltip's lines and sizes, rows filled on demand
// while sorted by date and all of them before another sort, the preview (read marks only
// online with the option on, and only once), and a Select All over 20,000 rows that updates
// the preview once.
#include "app/messages/msg_list_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>

#include "app/messages/msg_interface.h"
#include "app/testing/recording_msg_seams.h"
#include "engine/base/test_time_zone.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/utilities/date_time_text.h"
#include "platform/profile_settings.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

using ids = std::vector<uint64_t>;

// Joins the view to a real CMsgInterface that works on fakes. Tests either call SetRow on the view
// directly or add messages to engine_ and filters_ and go through msg_, then check the cells, the
// preview and what central_ and dialogs_ recorded. Members are destroyed in reverse order, so
// settings_ outlives both view_ and msg_.
class MsgListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The column layout is kept in the application's profile: one of the test's own.
    vaulder_gui::SetApplicationProfile(&settings_);
    view_ = std::make_unique<CMsgListView>();
    msg_.SetSettings(&settings_);
    // The link is made in both directions: SetListView lets the interface write rows, and
    // Initialize lets the view ask for them and report selections.
    msg_.SetListView(view_.get());
    view_->Initialize(&msg_);
    // The height must leave empty space below three rows, which the context menu test clicks on.
    view_->resize(700, 400);
  }
  // The interface outlives the view here, so it has to forget the view before the reset. The view
  // is still linked at that point and saves its layout as it goes, which is why the application's
  // profile is taken away last.
  void TearDown() override {
    msg_.Stop();
    msg_.SetListView(nullptr);
    view_.reset();
    // Carries out pending deleteLater calls now, rather than leaving them to a later test.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    vaulder_gui::SetApplicationProfile(nullptr);
  }
  vaulder_gui::CipherListModel& Cells() { return view_->List()->Cells(); }
  // Looked up afresh on each use, because sorting moves rows. The result is negative for an id not
  // listed.
  int32_t Row(uint64_t id) { return Cells().FindRowByUserData(static_cast<int64_t>(id)); }
  // Replaces the selection; an empty list just clears it. The ids must be in the list already.
  void Select(std::initializer_list<uint64_t> selected) {
    view_->List()->clearSelection();
    for (const uint64_t id : selected) {
      view_->List()->selectionModel()->select(
          Cells().index(Row(id), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Runs the queued preview update. Clearing and selecting both happen before this, so they
    // share one update and the preview does not see the empty state between them.
    QApplication::processEvents();
  }

  vaulder::ScopedTimeZone utc_{"UTC"};
  FakeMsgEngine engine_;
  MemoryMsgFilters filters_;
  RecordingMsgCentral central_;
  RecordingMsgDialogs dialogs_;
  platform::InMemoryProfileSettings settings_;
  std::unique_ptr<CMsgListView> view_;
  // Declared last because it is given references to the members above. The one fake engine fills
  // three of its parameters.
  CMsgInterface msg_{central_, engine_, engine_, engine_, filters_, dialogs_};
};

TEST_F(MsgListViewTest, RowsShowTheStateImageTheFlagAndBoldWhileUnread) {
  struct Case {
    bool unread, replied, forwarded;
    int32_t flag;
    int32_t subject_image, flag_image;
  };
  // The third case shows that replied outranks unread, and flags 0 and 6 lie just outside the
  // valid range on either side.
  const Case cases[] = {
      {false, false, false, 0, CMsgListView::kImageRead, -1},
      {true, false, false, 1, CMsgListView::kImageUnread, CMsgListView::kImageFlagRed},
      {true, true, false, 5, CMsgListView::kImageReplied, CMsgListView::kImageFlagRed + 4},
      {false, false, true, 6, CMsgListView::kImageForwarded, -1},
      {true, true, true, 3, CMsgListView::kImageRepliedForwarded, CMsgListView::kImageFlagRed + 2},
  };
  uint64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(++id);
    MsgRow row;
    row.id = id;
    row.subject = "Subject " + std::to_string(id);
    row.unread = c.unread;
    row.replied = c.replied;
    row.forwarded = c.forwarded;
    row.flag = c.flag;
    view_->SetRow(row);
    EXPECT_EQ(CMsgListView::SubjectImage(c.unread, c.replied, c.forwarded), c.subject_image);
    EXPECT_EQ(CMsgListView::FlagImage(c.flag), c.flag_image);
    const int32_t index = Row(id);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Cells().GetRowBold(index), c.unread);
    // The start of the list's own images is not exposed, so it is worked out from the subject
    // cell. Exactly kImageCount images, 5 + 5 = 10, must follow from there to the end.
    const int32_t first = Cells().GetItemImage(index, CMsgListView::kSubject) - c.subject_image;
    EXPECT_EQ(view_->Images().Count(), first + CMsgListView::kImageCount);
    EXPECT_EQ(Cells().GetItemImage(index, CMsgListView::kFlag),
              c.flag_image < 0 ? -1 : first + c.flag_image);
  }
}

TEST_F(MsgListViewTest, TheTooltipListsTheRowAndItsSizeInBytesOrKilobytes) {
  // 1023 and 1024 lie on either side of the change to KB, and 1535 shows that the remainder is
  // dropped.
  const std::pair<uint64_t, const char*> sizes[] = {
      {1023, "1023 bytes"}, {1024, "1 KB"}, {1535, "1 KB"}, {0, "0 bytes"}};
  for (const auto& [size, shown] : sizes) {
    SCOPED_TRACE(size);
    MsgRow row;
    // The same id each time, so every pass after the first updates the existing row.
    row.id = 9;
    row.subject = "Plan {b}";
    row.sender = "alice";
    row.recipients = "bob; carol";
    row.created = 1700000000;
    row.size = size;
    view_->SetRow(row);
    QString text;
    view_->GetToolTipText(Row(9), 3, text);
    EXPECT_EQ(text.toStdString(),
              "Subject: Plan {b}\nSender: alice\nRecipients: bob; carol\n"
              "Date Sent: " +
                  vaulder_gui::DateTimeString(1700000000) + "\nTotal Size: " + shown);
  }
  // Starts with a text so that the check proves an invalid row clears it.
  QString none = "x";
  view_->GetToolTipText(-1, 0, none);
  EXPECT_TRUE(none.isEmpty());
}

TEST_F(MsgListViewTest, SortedByDateRowsWaitToBeFilledAndAnotherSortFillsThemAll) {
  for (uint64_t id = 1; id <= 30; ++id) {
    auto& message = engine_.Add(id, "alice", {"carol"}, "Subject " + std::to_string(id));
    // Dates a minute apart give each row a distinct place in the date order.
    message.created = 1700000000 + static_cast<int64_t>(id) * 60;
    filters_.AddObjIDToFilter(kFilterMessageInbox, id);
  }
  ASSERT_TRUE(msg_.Start(MsgSessionStart{}));
  msg_.SetFilter(kFilterMessageInbox, true);
  ASSERT_TRUE(view_->IsSortedByDate());
  ASSERT_EQ(view_->RowCount(), 30);
  // Dates are there; texts wait. Asking for one row's cells fills that row only.
  int32_t waiting = 0;
  // Each empty subject adds 1. GetItemText only reads; if it filled rows, the count would fall
  // short of 30.
  for (int32_t row = 0; row < 30; ++row) waiting += Cells().GetItemText(row, 0).empty();
  EXPECT_EQ(waiting, 30);
  // LoadRow triggers the on-demand callback, which goes through the interface and comes back in
  // SetRow for message 7 alone.
  Cells().LoadRow(Row(7));
  EXPECT_EQ(Cells().GetItemText(Row(7), CMsgListView::kSubject), "Subject 7");
  EXPECT_EQ(Cells().GetItemText(Row(8), CMsgListView::kSubject), "");
  // Sorting by subject fills every row first.
  view_->List()->SortAndDisplay(CMsgListView::kSubject, true);
  // The subject column is set to load before sorting, unlike the date column, so no sender may
  // still be empty below.
  EXPECT_FALSE(view_->IsSortedByDate());
  for (uint64_t id = 1; id <= 30; ++id) {
    EXPECT_EQ(Cells().GetItemText(Row(id), CMsgListView::kSender), "alice") << id;
  }
}

TEST_F(MsgListViewTest, ThePreviewMarksReadOnlyOnlineWithTheOptionAndOnlyOnce) {
  for (uint64_t id = 1; id <= 3; ++id) {
    auto& message = engine_.Add(id, "alice", {"carol"}, "Subject " + std::to_string(id));
    message.metadata.Body = "Body " + std::to_string(id);
    filters_.AddObjIDToFilter(kFilterMessageInbox, id);
  }
  ASSERT_TRUE(msg_.Start(MsgSessionStart{}));
  msg_.SetFilter(kFilterMessageInbox, true);
  // Drops whatever starting and filtering may have queued, so that the counts below come from
  // previews alone.
  central_.queued.clear();

  Select({2});
  EXPECT_EQ(view_->Preview().id, 2u);
  EXPECT_EQ(view_->Preview().body, "Body 2");
  EXPECT_EQ(view_->Preview().sender, "alice");
  ASSERT_EQ(central_.queued.size(), 1u) << "the read mark";
  EXPECT_EQ(central_.queued[0]->object_ids, ids{2});
  // The same message again: nothing more.
  Select({2});
  // Select clears the selection first, yet the single update that follows finds message 2 selected
  // as before.
  EXPECT_EQ(central_.queued.size(), 1u);
  // Two selected: the preview keeps the first.
  Select({2, 3});
  EXPECT_EQ(view_->Preview().id, 2u);
  EXPECT_EQ(central_.queued.size(), 1u);
  // None: the preview empties.
  Select({});
  EXPECT_EQ(view_->Preview().id, 0u);

  // The option off: shown, not marked.
  central_.user_options.MarkReadInPreview = false;
  // Message 1 has not been previewed yet, so an unchanged count is due to the option and not to an
  // earlier mark.
  Select({1});
  EXPECT_EQ(view_->Preview().id, 1u);
  EXPECT_EQ(central_.queued.size(), 1u);
  // Offline: never marked.
  central_.user_options.MarkReadInPreview = true;
  // With the option on again, being offline is the one thing left to hold back the mark for
  // message 3.
  central_.connection = 2;
  engine_.online = false;
  engine_.offline = true;
  Select({3});
  EXPECT_EQ(view_->Preview().id, 3u);
  EXPECT_EQ(central_.queued.size(), 1u);
}

TEST_F(MsgListViewTest, SelectAllOverTwentyThousandRowsUpdatesThePreviewOnce) {
  std::vector<uint64_t> all(20000);
  // Ids start at 1, since 0 stands for no message in the preview.
  for (size_t i = 0; i < all.size(); ++i) all[i] = i + 1;
  view_->SetRowsOnDemand(all);
  // Lets anything queued by the set-up run first, so that the count taken next is settled.
  QApplication::processEvents();
  const int before = view_->PreviewUpdates();
  view_->SelectAll();
  // Toggling deselects ten of the rows just selected, which leaves 20000 - 10 = 19990. Every
  // toggle is a selection change of its own, and all of them come before the event loop runs
  // again.
  for (size_t i = 0; i < 10; ++i) {
    view_->List()->selectionModel()->select(
        Cells().index(static_cast<int>(i), 0),
        QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
  }
  QApplication::processEvents();
  EXPECT_EQ(view_->PreviewUpdates(), before + 1);
  EXPECT_EQ(view_->SelectedIds().size(), 19990u);
}

TEST_F(MsgListViewTest, ADoubleClickOnAFlagFlagsAndOnAnEmptyFlagCellRunsTheDefault) {
  // 1 flagged; 2 unflagged and gone from the engine, so that the default (View) only drops it.
  engine_.Add(1, "alice", {"carol"}).private_data.FlagState = 2;
  // Flag 2 gives the first row a flag image, while 0 leaves the second row's cell at -1.
  for (const auto& [id, flag] : {std::pair<uint64_t, int32_t>{1, 2}, {2, 0}}) {
    MsgRow row;
    row.id = id;
    row.flag = flag;
    view_->SetRow(row);
  }
  vaulder_gui::CCipherListCtrl* list = view_->List();
  Select({1});
  // Emitting the signal directly reaches OnDoubleClick with the chosen cell, without any mouse
  // position.
  emit list->doubleClicked(Cells().index(Row(1), CMsgListView::kFlag));
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"flag 2 "}) << "the flag dialog";
  Select({2});
  filters_.AddObjIDToFilter(kFilterMessageInbox, 2);  // the preview's look-up dropped it already
  emit list->doubleClicked(Cells().index(Row(2), CMsgListView::kFlag));
  EXPECT_EQ(dialogs_.shown.size(), 1u) << "no flag dialog";
  EXPECT_TRUE(filters_.Of(2).empty()) << "the default command looked the message up";
}

TEST_F(MsgListViewTest, TheContextMenuOpensOnARowOrAtTheFirstSelectedRow) {
  for (uint64_t id = 1; id <= 3; ++id) {
    MsgRow row;
    row.id = id;
    row.subject = "Subject " + std::to_string(id);
    row.created = 1700000000 + static_cast<int64_t>(id);
    view_->SetRow(row);
  }
  // The view is shown and its events processed so that rows are laid out before visualRect is
  // asked for their places.
  view_->show();
  QApplication::processEvents();
  std::vector<QPoint> opened;
  view_->on_context_menu = [&opened](const QPoint& global) { opened.push_back(global); };
  vaulder_gui::CCipherListCtrl* list = view_->List();
  QWidget* viewport = list->viewport();
  // Takes a position in viewport coordinates whatever the target is, because the filter works from
  // the global position derived from it.
  const auto send = [&](QWidget* target, QContextMenuEvent::Reason reason, QPoint at) {
    QContextMenuEvent event(reason, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
  };
  // From the keyboard without a selection: no menu.
  send(list, QContextMenuEvent::Keyboard, QPoint());
  // The filter finds no selected row, so it gets no point and does not call on_context_menu.
  EXPECT_TRUE(opened.empty());
  // From the keyboard: at the first selected row, half a row in and down.
  Select({2, 3});
  send(list, QContextMenuEvent::Keyboard, QPoint());
  ASSERT_EQ(opened.size(), 1u);
  // The sort order decides which of the two rows is higher, so the smaller row number is taken.
  const QRect first = list->visualRect(Cells().index(std::min(Row(2), Row(3)), 0));
  const int half = first.height() / 2;
  EXPECT_EQ(opened[0], viewport->mapToGlobal(QPoint(first.left() + half, first.top() + half)));
  // A right click on a row: at the click; off the rows: nothing.
  const QPoint on_row = list->visualRect(Cells().index(Row(1), 2)).center();
  send(viewport, QContextMenuEvent::Mouse, on_row);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], viewport->mapToGlobal(on_row));
  // Two pixels above the bottom edge lies below the three rows, where indexAt finds nothing.
  send(viewport, QContextMenuEvent::Mouse, QPoint(5, viewport->height() - 2));
  EXPECT_EQ(opened.size(), 2u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
