/*
 * Drives the form through its real buttons and fields, and records what it passes to the service
 * callbacks. The fixture links the form to small fixed lists of users and statuses, so the tests
 * can compare complete criteria records, reset counts and row heights. Separate tests outside the
 * fixture cover the size check on a form that was not set up, and how the documents pane places
 * the form, its search row and the keyboard focus.
 */
#include "app/documents/list/doc_search_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "app/documents/list/doc_view.h"
#include "engine/base/test_time_zone.h"
#include "testing/support/log_capture.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// The callbacks capture the fixture and append to its members, so a test can check both what was
// passed and how often.
class DocSearchViewTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The order matters: heights need the sizes, the default selections need the fixed lists, and
    // FillUserLists returns at once unless the form is linked.
    form_.SetSizes(CDocSearchView::kFormHeight, CDocSearchView::kBasicRatio);
    form_.Initialize();
    DocSearchFormServices services;
    // Deliberately unsorted and of mixed case, so the order in the list shows the sorting without
    // regard to case.
    services.user_names = [] { return std::vector<std::string>{"zed", "Anna", "bob"}; };
    services.status_texts = [] { return std::vector<std::string>{"Final", "Draft"}; };
    services.search = [this](const DocSearchCriteria& criteria) { searched_.push_back(criteria); };
    services.clear_results = [this] { ++cleared_; };
    services.set_row_height = [this](int height) { heights_.push_back(height); };
    form_.Link(std::move(services));
    form_.FillUserLists();
  }

  // Clicks the button instead of calling OnSearch, so the connection is tested too. Earlier
  // records are dropped first, and a default record is returned if none arrived, since back() on
  // an empty vector is undefined.
  DocSearchCriteria Search() {
    searched_.clear();
    QTest::mouseClick(form_.SearchButton(), Qt::LeftButton);
    EXPECT_EQ(searched_.size(), 1u);
    return searched_.empty() ? DocSearchCriteria{} : searched_.back();
  }
  // The relation is chosen by its text. An unknown user gives index -1, which means no user filter
  // at all.
  void ChooseUser(const char* relation, const char* user) {
    form_.RelationList()->setCurrentText(relation);
    form_.UserList()->setCurrentIndex(form_.UserList()->findText(user));
  }

  CDocSearchView form_;
  std::vector<DocSearchCriteria> searched_;
  int cleared_ = 0;
  std::vector<int> heights_;
};

TEST_F(DocSearchViewTest, TheFormStartsWithItsListsAndDefaults) {
  // 13 advanced controls, 3 for the text filter, 8 field boxes, 2 check boxes and 3 buttons.
  EXPECT_EQ(form_.Controls().size(), 29u);
  QStringList users;
  for (int i = 0; i < form_.UserList()->count(); ++i) users << form_.UserList()->itemText(i);
  // The four patterns keep their place at the top; the names follow in sorted order.
  EXPECT_EQ(users, (QStringList{"(any user)", "(any other user)", "(only me)", "(no user)", "Anna",
                                "bob", "zed"}));
  EXPECT_EQ(form_.UserList()->currentIndex(), -1);
  EXPECT_EQ(form_.RelationList()->count(), 7);
  EXPECT_EQ(form_.RelationList()->currentText(), "Shared with");
  EXPECT_EQ(form_.StatusList()->count(), 2);
  // Initialize chose "Created"; the later FillUserLists replaced it.
  EXPECT_EQ(form_.DateKindList()->currentText(), "Last modified");
  EXPECT_EQ(form_.SizeKindList()->currentText(), "At least");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(form_.FieldCheck(i)->isChecked(), i < 3) << i;
  EXPECT_EQ(form_.BasicHeight(), static_cast<int>(CDocSearchView::kFormHeight * 0.546));
}

TEST_F(DocSearchViewTest, SearchTurnsTheFormIntoItsCriteria) {
  // The expected times below are midnights in this zone, so the test must not depend on the zone
  // of the machine.
  vaulder::ScopedTimeZone zone("America/New_York");
  struct Case {
    const char* what;
    std::function<void(DocSearchViewTest&)> fill;
    std::function<void(DocSearchCriteria&)> expect;  // from a record with the two flags
  };
  // A case holds a change to the freshly reset form and the same change to a default record.
  const std::vector<Case> cases = {
      {"everything empty", [](DocSearchViewTest&) {}, [](DocSearchCriteria&) {}},
      {"the two flags",
       [](DocSearchViewTest& t) {
         t.form_.IncludeDeletedCheck()->setChecked(true);
         t.form_.CaseSensitiveCheck()->setChecked(true);
       },
       [](DocSearchCriteria& c) {
         c.include_deleted = true;
         c.case_sensitive = true;
       }},
      {"a text without fields",
       [](DocSearchViewTest& t) {
         t.form_.FindEdit()->setText("budget");
         // The text stays on without any field, because the form passes on the combination as it
         // is.
         for (int i = 0; i < 8; ++i) t.form_.FieldCheck(i)->setChecked(false);
       },
       [](DocSearchCriteria& c) {
         c.text_on = true;
         c.text = "budget";
       }},
      {"a text in content and versions",
       [](DocSearchViewTest& t) {
         t.form_.FindEdit()->setText("a b");
         t.form_.FieldCheck(3)->setChecked(true);
         t.form_.FieldCheck(7)->setChecked(true);
       },
       [](DocSearchCriteria& c) {
         c.text_on = true;
         c.text = "a b";
         // These three come from the boxes checked by default; the case itself adds indexes 3 and
         // 7.
         c.in_name = c.in_folder = c.in_description = true;
         c.in_content = c.in_version_descriptions = true;
       }},
      {"only me, locked by", [](DocSearchViewTest& t) { t.ChooseUser("Locked by", "(only me)"); },
       [](DocSearchCriteria& c) {
         c.user_on = true;
         c.locked_by = true;
         // The pattern is expected, not the text shown in the list.
         c.user = "/";
       }},
      {"a user name, is author", [](DocSearchViewTest& t) { t.ChooseUser("Is Author", "bob"); },
       [](DocSearchCriteria& c) {
         c.user_on = true;
         c.is_author = true;
         c.user = "bob";
       }},
      {"no user, creator", [](DocSearchViewTest& t) { t.ChooseUser("Creator", "(no user)"); },
       [](DocSearchCriteria& c) {
         c.user_on = true;
         c.creator = true;
         c.user = "|";
       }},
      {"a status typed", [](DocSearchViewTest& t) { t.form_.StatusList()->setEditText("Rev"); },
       [](DocSearchCriteria& c) {
         // "Rev" is not among the listed statuses: the status box is editable and passes on free
         // text.
         c.status_on = true;
         c.status = "Rev";
       }},
      {"a from date only, created",
       [](DocSearchViewTest& t) {
         t.form_.DateKindList()->setCurrentIndex(0);
         t.form_.FromDate()->SetChecked(true);
         t.form_.FromDate()->Date()->setDate(QDate(2026, 3, 8));  // a DST change day there
       },
       [](DocSearchCriteria& c) {
         c.date_on = true;
         c.from_given = true;
         // The clock changes later that day, so midnight is still five hours behind UTC. With the
         // summer offset of four hours the result would be 1772942400, one hour too early.
         c.from = 1772946000;  // 2026-03-08 00:00 EST
       }},
      {"a to date, last modified",
       [](DocSearchViewTest& t) {
         t.form_.ToDate()->SetChecked(true);
         t.form_.ToDate()->Date()->setDate(QDate(2026, 7, 1));
       },
       [](DocSearchCriteria& c) {
         c.date_on = true;
         c.date_modified = true;
         c.to_given = true;
         c.to = 1782878400;  // 2026-07-01 00:00 EDT
       }},
      {"at most 500",
       [](DocSearchViewTest& t) {
         t.form_.SizeKindList()->setCurrentText("At most");
         t.form_.SizeEdit()->setText("500");
       },
       [](DocSearchCriteria& c) {
         c.size_on = true;
         c.maximum_given = true;
         c.maximum = 500;
       }},
      {"at least 3", [](DocSearchViewTest& t) { t.form_.SizeEdit()->setText("3"); },
       [](DocSearchCriteria& c) {
         c.size_on = true;
         c.minimum_given = true;
         c.minimum = 3;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from the defaults, so no entry of the case before leaks into the next.
    form_.FillUserLists();
    c.fill(*this);
    DocSearchCriteria expected;
    c.expect(expected);
    // The date kind is read whether or not a date is given.
    if (std::string(c.what) != "a from date only, created") expected.date_modified = true;
    const DocSearchCriteria got = Search();
    // The defaulted comparison covers every field, so a flag set by mistake fails the case as
    // well.
    EXPECT_EQ(got, expected);
  }
  // Digits only can be typed into the size.
  form_.FillUserLists();
  // Key clicks pass through the validator one by one: "a" and "-" are refused and the digits
  // around them remain.
  QTest::keyClicks(form_.SizeEdit(), "1a2-3");
  EXPECT_EQ(form_.SizeEdit()->text(), "123");
}

TEST_F(DocSearchViewTest, ResetEmptiesTheFormAndTheResults) {
  // Moves a default-on box, a default-off box, the text and the user away from their starting
  // state, so the reset has something to undo in each.
  form_.FindEdit()->setText("x");
  form_.FieldCheck(0)->setChecked(false);
  form_.FieldCheck(6)->setChecked(true);
  ChooseUser("Creator", "zed");
  QTest::mouseClick(form_.ResetButton(), Qt::LeftButton);
  EXPECT_EQ(cleared_, 1);
  EXPECT_TRUE(form_.FindEdit()->text().isEmpty());
  EXPECT_EQ(form_.UserList()->currentIndex(), -1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(form_.FieldCheck(i)->isChecked(), i < 3) << i;
}

TEST_F(DocSearchViewTest, AdvancedTwiceReturnsToTheBasicHeightAndDisablesTheAdvancedPart) {
  // The constructor leaves the form at full height with the advanced controls enabled, so the
  // closed state is set up by hand first.
  form_.resize(CDocSearchView::kFormWidth, form_.BasicHeight());
  form_.ShowAdvanced(false);
  const auto advanced_enabled = [this] {
    for (int i = 0; i < 13; ++i) {
      if (form_.Controls()[static_cast<size_t>(i)]->isEnabled()) return true;
    }
    return false;
  };
  EXPECT_FALSE(advanced_enabled());
  QTest::mouseClick(form_.AdvancedButton(), Qt::LeftButton);
  EXPECT_EQ(form_.AdvancedButton()->text(), "&Advanced <<");
  EXPECT_EQ(form_.height(), CDocSearchView::kFormHeight);
  for (int i = 0; i < 13; ++i) EXPECT_TRUE(form_.Controls()[static_cast<size_t>(i)]->isEnabled());
  QTest::mouseClick(form_.AdvancedButton(), Qt::LeftButton);
  EXPECT_EQ(form_.AdvancedButton()->text(), "&Advanced >>");
  EXPECT_EQ(form_.height(), form_.BasicHeight());
  // The pane is told once per click: 280 for opening, then 152 for closing.
  EXPECT_EQ(heights_, (std::vector<int>{CDocSearchView::kFormHeight, form_.BasicHeight()}));
  // Enabling everything again must not open up the advanced part while it is closed, though the
  // text filter must come back.
  form_.DisableControls();
  form_.EnableControls();
  EXPECT_FALSE(advanced_enabled());
  EXPECT_TRUE(form_.FindEdit()->isEnabled());
}

TEST(DocSearchViewDeathTest, SizesMustBePositive) {
  CDocSearchView form;
  // A bad height is enough, even with a valid ratio. The second check works because a new form has
  // both sizes at 0.
  EXPECT_VAULDER_FATAL(form.SetSizes(0, 0.5), "CDocSearchView::SetSizes");
  EXPECT_VAULDER_FATAL(form.GetSizes(), "CDocSearchView::GetSizes");
}

TEST(DocViewTest, ThePaneHoldsTheFormAboveTheListAndTheSearchRowStartsHidden) {
  CDocView view;
  view.resize(800, 600);
  view.InitializeView();
  view.Initialize(DocListActions{}, DocSearchFormServices{});
  view.show();
  QTest::qWait(10);
  EXPECT_EQ(view.widget(0), view.Search());
  EXPECT_EQ(view.widget(1), view.List());
  EXPECT_EQ(view.SearchRowHeight(), 0);
  EXPECT_FALSE(view.Search()->IsAdvancedShown());
  // BasicHeight ends in a fatal error without sizes, so this also relies on the pane having set
  // them during its initialization.
  view.SetSearchRowHeight(view.Search()->BasicHeight());
  EXPECT_EQ(view.SearchRowHeight(), view.Search()->BasicHeight());
  EXPECT_FALSE(view.IsLabelEditing());
  // Typing in the search form counts as label editing for the pane. The window is made active
  // because the application has a focus widget just in its active window.
  view.Search()->FindEdit()->setFocus();
  QApplication::setActiveWindow(&view);
  EXPECT_TRUE(view.IsLabelEditing());
  int tabs = 0;
  view.focus_filter_tree = [&tabs] { ++tabs; };
  // Both directions of the Tab key leave the list through the same callback, hence two calls.
  QTest::keyClick(view.List()->List(), Qt::Key_Tab);
  QTest::keyClick(view.List()->List(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(tabs, 2);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
