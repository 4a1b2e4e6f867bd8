// The messages pane: the search row's arguments and heights, the list's share of the list and
// preview per search state (stored ratios clamped), the header's and body's layout at the
// Part's widths, the preview showing other members' texts as plain text, and the search form:
// its records, the search filling Search Messages with its status message, and Reset.
#include "app/messages/msg_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <optional>

#include "app/messages/msg_interface.h"
#include "app/testing/recording_msg_seams.h"
#include "app/testing/users_fixtures.h"
#include "app/widgets/checked_date_edit.h"
#include "engine/base/test_time_zone.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"
#include "platform/profile_settings.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

constexpr char kSection[] = "Message Type Settings";

class MsgViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vaulder_gui::SetApplicationProfile(&settings_);
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    msg_.SetSettings(&settings_);
  }
  void TearDown() override {
    if (view_ != nullptr) {
      msg_.Stop();
      view_->Initialize(nullptr);
      msg_.SetPane(nullptr);
      msg_.SetListView(nullptr);
      view_.reset();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetApplicationProfile(nullptr);
  }
  // The pane as the shell makes it, shown at 900 x 700.
  CMsgView& Make() {
    view_ = std::make_unique<CMsgView>(&settings_);
    view_->InitializeView();
    msg_.SetListView(view_->List());
    msg_.SetPane(view_.get());
    view_->resize(900, 700);
    view_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    view_->Initialize(&msg_);
    return *view_;
  }
  double ListShare() {
    const auto sizes = view_->ListPreview()->sizes();
    return static_cast<double>(sizes.value(0)) / view_->ListPreview()->height();
  }
  std::optional<std::string> Stored(const char* entry) {
    return settings_.GetProfileString(kSection, entry);
  }
  void Select(uint64_t id) {
    vaulder_gui::CCipherListCtrl* list = view_->List()->List();
    list->clearSelection();
    if (id != 0) {
      const int32_t row = list->Cells().FindRowByUserData(static_cast<int64_t>(id));
      ASSERT_GE(row, 0) << id;
      list->selectionModel()->select(list->Cells().index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QApplication::processEvents();
  }

  vaulder::ScopedTimeZone zone_{"Pacific/Auckland"};
  FakeMsgEngine engine_;
  MemoryMsgFilters filters_;
  RecordingMsgCentral central_;
  RecordingMsgDialogs dialogs_;
  platform::InMemoryProfileSettings settings_;
  vaulder_gui::PopupRegistry registry_;
  CMsgInterface msg_{central_, engine_, engine_, engine_, filters_, dialogs_};
  std::unique_ptr<CMsgView> view_;
};

// show and advanced: 0 off, 1 on, 2 as now, 3 the opposite; both 2 does nothing. The row's
// height is 0 hidden, the full height with the advanced part, else the basic one (full times
// 0.5083, truncated); toggling Advanced twice returns to the basic height.
TEST_F(MsgViewTest, ShowSearchPaneResolvesItsArgumentsAndGivesTheRowItsHeight) {
  CMsgView& view = Make();
  CMsgSearchView& form = *view.Search();
  EXPECT_EQ(view.SearchRowHeight(), 0) << "Initialize hides the row";
  EXPECT_EQ(form.BasicHeight(), static_cast<int>(CMsgSearchView::kFormHeight * 0.5083));
  const struct {
    int32_t show, advanced;
    bool shown, advanced_after;
  } steps[] = {
      {1, 0, true, false},  {1, 3, true, true}, {1, 3, true, false}, {2, 2, true, false},
      {3, 2, false, false}, {3, 1, true, true}, {0, 2, false, true}, {2, 3, false, false},
      {2, 1, false, true},  {1, 2, true, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.show) + "," + std::to_string(step.advanced));
    view.ShowSearchPane(step.show, step.advanced);
    EXPECT_EQ(form.IsAdvancedShown(), step.advanced_after);
    const int expected =
        !step.shown ? 0 : (step.advanced_after ? form.FullHeight() : form.BasicHeight());
    EXPECT_EQ(view.SearchRowHeight(), expected);
    EXPECT_EQ(form.SenderList()->isEnabled(), step.advanced_after);
    EXPECT_EQ(form.SentOnly()->isEnabled(), step.advanced_after);
    EXPECT_TRUE(form.FindEdit()->isEnabled());
  }
  // The Advanced button keeps the row and toggles the advanced part.
  view.ShowSearchPane(1, 0);
  QTest::mouseClick(form.AdvancedButton(), Qt::LeftButton);
  EXPECT_EQ(view.SearchRowHeight(), form.FullHeight());
  EXPECT_EQ(form.AdvancedButton()->text(), "&Advanced <<");
  QTest::mouseClick(form.AdvancedButton(), Qt::LeftButton);
  EXPECT_EQ(view.SearchRowHeight(), form.BasicHeight());
  // Re-enabled with all views, collapsed advanced controls stay disabled.
  form.DisableSearchControls();
  form.EnableSearchControls();
  EXPECT_FALSE(form.SenderList()->isEnabled());
  EXPECT_TRUE(form.SearchButton()->isEnabled());
}

// One share of the list while the form is hidden, another while it is shown, each written as
// "%.4f" when the form changes; a stored share above 1 or below 0 gives 0.5, one that is no
// number reads as 0 (the list keeps its 10-pixel minimum).
TEST_F(MsgViewTest, TheListsShareIsKeptPerSearchStateAndStoredRatiosAreClamped) {
  const struct {
    const char* stored;
    double share;
  } cases[] = {{"1.7", 0.5}, {"-0.1", 0.5}, {"0.3", 0.3}, {"abc", 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(settings_.WriteProfileString(kSection, "Splitter Ratio", c.stored));
    ASSERT_TRUE(settings_.WriteProfileString(kSection, "Search Splitter Ratio", "0.7"));
    CMsgView& view = Make();
    if (c.share == 0.0) {
      EXPECT_EQ(view.ListPreview()->sizes().value(0), CMsgView::kMinimumRow);
    } else {
      EXPECT_NEAR(ListShare(), c.share, 0.02);
    }
    view.ShowSearchPane(1, 0);
    EXPECT_NEAR(ListShare(), 0.7, 0.02);
    const auto hidden = Stored("Splitter Ratio");
    ASSERT_TRUE(hidden.has_value());
    EXPECT_EQ(hidden->size(), 6u) << *hidden;  // "0.5000"
    EXPECT_NEAR(std::stod(*hidden), c.share, 0.02);
    // The user drags the bar with the form shown; hiding the form keeps that share.
    const int h = view.ListPreview()->height();
    view.ListPreview()->setSizes({h / 4, h - h / 4});
    view.ShowSearchPane(0, 2);
    EXPECT_NEAR(std::stod(Stored("Search Splitter Ratio").value_or("9")), 0.25, 0.02);
    view.Initialize(nullptr);
    msg_.SetPane(nullptr);
    msg_.SetListView(nullptr);
    view_.reset();
  }
}

TEST_F(MsgViewTest, TheHeaderAndTheBodyLayOutAtThePartsWidths) {
  const MsgHeaderGeometry start{QRect(335, 12, 32, 28), QRect(62, 4, 100, 20),
                                QRect(170, 4, 30, 20), QRect(205, 4, 120, 20),
                                QRect(62, 28, 263, 20)};
  const MsgHeaderGeometry narrow = LayOutMsgHeader(199, start);
  EXPECT_EQ(narrow.button, start.button);
  EXPECT_EQ(narrow.to_edit, start.to_edit);
  const MsgHeaderGeometry wide = LayOutMsgHeader(800, start);
  EXPECT_EQ(wide.button, QRect(763, 12, 32, 28)) << "5 pixels from the right edge";
  EXPECT_EQ(wide.subject_edit, QRect(62, 28, 763 - 62 - 10, 20));
  EXPECT_EQ(wide.from_edit, QRect(62, 4, (763 - 62 - 10) / 3, 20));
  EXPECT_EQ(wide.to_label.left(), 62 + (763 - 62 - 10) / 3 + 10);
  EXPECT_EQ(wide.to_label.size(), start.to_label.size());
  EXPECT_EQ(wide.to_edit.left(), wide.to_label.left() + 30 + 5);
  EXPECT_EQ(wide.to_edit.left() + wide.to_edit.width(), 763 - 10);

  const struct {
    int width, left, right;
  } bodies[] = {{900, 10, 600}, {600, 10, 600}, {599, 10, 589}, {31, 10, 21},
                {30, 0, 20},    {25, 0, 15},    {20, 0, 20},    {0, 0, 0}};
  for (const auto& b : bodies) {
    const MsgBodyRect rect = MsgBodyFormatRect(b.width);
    EXPECT_EQ(rect.left, b.left) << b.width;
    EXPECT_EQ(rect.right, b.right) << b.width;
  }

  // In the pane: the header keeps its 53 pixels and its button at the right; the body's text
  // wraps at 600 pixels.
  CMsgView& view = Make();
  EXPECT_EQ(view.Preview()->sizes().value(0), CMsgHeaderView::kHeight);
  CMsgHeaderView& header = *view.Header();
  EXPECT_EQ(header.AttachmentsButton()->geometry().right() + 1, header.width() - 5);
  ASSERT_GT(view.Body()->width(), 700);
  EXPECT_EQ(view.Body()->FormatRect().right, 600);
  EXPECT_EQ(view.Body()->Control()->lineWrapMode(), QTextEdit::FixedPixelWidth);
  EXPECT_EQ(view.Body()->Control()->lineWrapColumnOrWidth(), 600);
}

// One selected message fills the header and body with its texts as written (markup in a
// name, subject or body is shown, not applied); none empties them; the attachments button
// shows only for a message that has attachments.
TEST_F(MsgViewTest, ThePreviewShowsOtherMembersTextsAsPlainText) {
  auto& first = engine_.Add(1, "<b>alice</b>", {"carol", "dave"}, "Plans & <i>dates</i>");
  first.metadata.Body = "Line one\n<script>x</script> {\\rtf1}";
  engine_.Add(2, "bob", {"carol"}, "Second");
  filters_.AddObjIDToFilter(kFilterMessageInbox, 1);
  filters_.AddObjIDToFilter(kFilterMessageInbox, 2);
  CMsgView& view = Make();
  ASSERT_TRUE(msg_.Start(MsgSessionStart{}));
  msg_.SetFilter(kFilterMessageInbox, true);
  Select(1);
  CMsgHeaderView& header = *view.Header();
  EXPECT_EQ(header.ShownId(), 1u);
  EXPECT_EQ(header.FromEdit()->text(), "<b>alice</b>");
  EXPECT_EQ(header.ToEdit()->text(), "carol; dave");
  EXPECT_EQ(header.SubjectEdit()->text(), "Plans & <i>dates</i>");
  EXPECT_EQ(view.Body()->Control()->toPlainText(), "Line one\n<script>x</script> {\\rtf1}");
  EXPECT_TRUE(view.Body()->Control()->isReadOnly());
  EXPECT_FALSE(header.AttachmentsButton()->isVisibleTo(&header));
  Select(0);
  EXPECT_EQ(header.ShownId(), 0u);
  EXPECT_TRUE(header.FromEdit()->text().isEmpty());
  EXPECT_TRUE(view.Body()->Control()->toPlainText().isEmpty());

  MsgPreview attached;
  attached.id = 9;
  attached.attachments = true;
  attached.held_locally = false;
  view.ShowMessage(attached);
  EXPECT_TRUE(header.AttachmentsButton()->isVisibleTo(&header));
  EXPECT_FALSE(header.ShowsHeldLocally());
}

// The form's records, the search filling Search Messages (205) with the status message, and
// Reset emptying it; selecting filter 205 shows the row, another filter hides it.
TEST_F(MsgViewTest, TheSearchFormsRecordsAndItsSearch) {
  for (const char* name : {"dave", "Bob", "alice"}) {
    engine_.users.push_back(MakeUser(UserSpec(name, name)));
  }
  engine_.Add(1, "alice", {"carol"}, "Budget for May").metadata.Body = "numbers";
  engine_.Add(2, "bob", {"carol"}, "Lunch").metadata.Body = "the budget is fine";
  engine_.Add(3, "carol", {"alice"}, "Minutes").metadata.Body = "nothing";
  for (uint64_t id = 1; id <= 2; ++id) filters_.AddObjIDToFilter(kFilterMessageInbox, id);
  filters_.AddObjIDToFilter(kFilterSentMessages, 3);
  CMsgView& view = Make();
  ASSERT_TRUE(msg_.Start(MsgSessionStart{}));
  msg_.SetFilter(kFilterSearchMessages, true);
  CMsgSearchView& form = *view.Search();
  EXPECT_EQ(view.SearchRowHeight(), form.BasicHeight());

  // Reset at the start: both user lists sorted without regard to case, after an empty entry.
  ASSERT_EQ(form.SenderList()->count(), 4);
  EXPECT_EQ(form.SenderList()->itemText(1), "alice");
  EXPECT_EQ(form.SenderList()->itemText(2), "Bob");
  EXPECT_EQ(form.RecipientList()->itemText(3), "dave");
  const MsgSearchCriteria fresh = form.BuildCriteria();
  EXPECT_FALSE(fresh.sender_set || fresh.recipient_set || fresh.date_set || fresh.text_set);
  EXPECT_TRUE(fresh.include_sent && fresh.include_received);
  EXPECT_FALSE(fresh.include_marked_for_delete || fresh.case_sensitive);
  EXPECT_EQ(fresh.user, "carol");

  form.InboxOnly()->setChecked(true);
  EXPECT_TRUE(form.BuildCriteria().include_received);
  EXPECT_FALSE(form.BuildCriteria().include_sent);
  form.SentOnly()->setChecked(true);
  EXPECT_TRUE(form.BuildCriteria().include_sent);
  EXPECT_FALSE(form.BuildCriteria().include_received);
  form.AllFolders()->setChecked(true);
  form.FindEdit()->setText("x");
  form.SubjectCheck()->setChecked(false);
  form.BodyCheck()->setChecked(false);
  const MsgSearchCriteria no_fields = form.BuildCriteria();
  EXPECT_TRUE(no_fields.text_set);
  EXPECT_FALSE(no_fields.search_subject || no_fields.search_body);
  form.FromDate()->SetChecked(true);
  form.FromDate()->Date()->setDate(QDate(2026, 4, 5));  // the day daylight saving ends there
  const MsgSearchCriteria from_only = form.BuildCriteria();
  EXPECT_TRUE(from_only.date_set && from_only.from_set);
  EXPECT_FALSE(from_only.to_set);
  EXPECT_EQ(from_only.from, LocalDayStart(2026, 4, 5));
  EXPECT_EQ(from_only.from, 1775300400) << "00:00 NZDT, UTC+13";
  form.SenderList()->setCurrentIndex(1);
  EXPECT_EQ(form.BuildCriteria().sender, "alice");

  // Reset restores the starting state; Search finds the budget in a subject and in a body.
  QTest::mouseClick(form.ResetButton(), Qt::LeftButton);
  EXPECT_TRUE(form.SubjectCheck()->isChecked() && form.BodyCheck()->isChecked());
  EXPECT_TRUE(form.AllFolders()->isChecked());
  EXPECT_FALSE(form.FromDate()->IsChecked());
  EXPECT_EQ(form.SenderList()->currentText(), "");
  form.FindEdit()->setText("budget");
  QTest::mouseClick(form.SearchButton(), Qt::LeftButton);
  EXPECT_EQ(filters_.filters[kFilterSearchMessages], (std::set<uint64_t>{1, 2}));
  EXPECT_EQ(view.List()->RowCount(), 2);
  ASSERT_FALSE(central_.status_messages.empty());
  EXPECT_EQ(central_.status_messages.back(), "Search complete: 2 results");
  form.BodyCheck()->setChecked(false);
  form.SearchButton()->click();
  EXPECT_EQ(filters_.filters[kFilterSearchMessages], (std::set<uint64_t>{1}));
  EXPECT_EQ(central_.status_messages.back(), "Search complete: 1 result");
  form.FindEdit()->setText("zebra");
  form.SearchButton()->click();
  EXPECT_EQ(central_.status_messages.back(), "Search complete: 0 results");
  EXPECT_TRUE(central_.log_lines.empty()) << "nothing stopped";
  form.FindEdit()->setText("budget");
  form.SearchButton()->click();
  ASSERT_EQ(view.List()->RowCount(), 1);
  form.ResetButton()->click();
  EXPECT_TRUE(filters_.filters[kFilterSearchMessages].empty());
  EXPECT_EQ(view.List()->RowCount(), 0);

  // Without a session (neither online nor offline) the search does nothing.
  central_.connection = 0;
  form.SearchButton()->click();
  EXPECT_EQ(central_.status_messages.size(), 4u);
  central_.connection = 1;

  msg_.SetFilter(kFilterMessageInbox, true);
  EXPECT_EQ(view.SearchRowHeight(), 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
