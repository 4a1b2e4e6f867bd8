#include "app/shell/host/host_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/records/options.h"
#include "app/testing/log_section.h"
#include "app/testing/users_fixtures.h"
#include "app/users/user_dir_interface.h"
#include "app/users/user_dir_list_view.h"
#include "engine/base/log.h"
#include "engine/base/log_file.h"
#include "gui_components/utilities/date_time_text.h"
#include "platform/profile_settings.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

constexpr char kSection[] = "Main Window Settings";

class NoCentral final : public HostTreeCentral {
 public:
  void SetFilter(uint32_t) override {}
  uint32_t GetCurrentFilter() const override { return kFilterRecentDocuments; }
  int32_t GetActiveType() const override { return 1; }
  const COptions* GetFilterOptions() override { return nullptr; }
  void MoveFolderToFolder(const QStringList&, const QStringList&) override {}
  void DragFolderToDesktop(const QStringList&) override {}
  void SendFrameCommand(uint16_t) override {}
};

struct HostFixture {
  explicit HostFixture(platform::InMemoryProfileSettings& settings) : view(&settings) {
    view.resize(800, 500);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.Initialize(&central);
  }
  double UpperShare() { return static_cast<double>(view.sizes().value(0)) / view.height(); }
  double TreeShare() {
    return static_cast<double>(view.InnerSplitter().sizes().value(0)) / view.width();
  }
  // Without a stored ratio: a fifth, or what the filter names with counts need (a third at most).
  double DefaultTreeShare() {
    const int w = view.width();
    return std::max(0.2,
                    static_cast<double>(std::min(view.TreePane().PreferredWidth(), w / 3)) / w);
  }
  NoCentral central;
  CHostView view;
};

TEST(HostViewTest, RatiosOutOfRangeFallBackToTheDefaults) {
  struct Case {
    std::optional<std::string> row, column;
    double upper, tree;
  };
  const Case cases[] = {
      {"1.5", "7", 0.8, 0.2},          {"-0.2", "-1", 0.8, 0.2},        {"0.5", "0.4", 0.5, 0.4},
      {"abc", std::nullopt, 0.8, 0.2}, {std::nullopt, "0.3", 0.8, 0.3},
  };
  for (const Case& c : cases) {
    platform::InMemoryProfileSettings settings;
    if (c.row) (void)settings.WriteProfileString(kSection, "Row Splitter Ratio", *c.row);
    if (c.column) (void)settings.WriteProfileString(kSection, "Column Splitter Ratio", *c.column);
    HostFixture host(settings);
    // The splitter bars take a few pixels of the client area.
    EXPECT_NEAR(host.UpperShare(), c.upper, 0.03) << c.row.value_or("none");
    EXPECT_NEAR(host.TreeShare(), c.column ? c.tree : host.DefaultTreeShare(), 0.03)
        << c.column.value_or("none");
  }
}

TEST(HostViewTest, HidingKeepsTheRatioAndTheSettingsAreWrittenAtTheEnd) {
  platform::InMemoryProfileSettings settings;
  (void)settings.WriteProfileString(kSection, "Row Splitter Ratio", "0.6");
  double tree_share = 0;
  {
    HostFixture host(settings);
    EXPECT_TRUE(host.view.LogPane().isVisible());
    host.view.SetStatusWindowVisible(false);
    EXPECT_FALSE(host.view.LogPane().isVisible());
    EXPECT_NEAR(host.view.RowRatio(), 0.6, 0.03);
    host.view.resize(900, 700);  // a resize while hidden keeps the ratio
    host.view.SetStatusWindowVisible(true);
    EXPECT_NEAR(host.UpperShare(), 0.6, 0.03);
    host.view.SetStatusWindowVisible(false);
    // Without a ratio of the user's own, the tree keeps the width its names need.
    tree_share = host.DefaultTreeShare();
    EXPECT_NEAR(host.TreeShare(), tree_share, 0.03);
  }
  // Hidden at the end: the row ratio stays as it was stored; the pane stays hidden next time.
  EXPECT_EQ(settings.GetProfileString(kSection, "Row Splitter Ratio"), "0.6");
  EXPECT_EQ(settings.GetProfileString(kSection, "Status Window Visible"), "0");
  const std::optional<std::string> column =
      settings.GetProfileString(kSection, "Column Splitter Ratio");
  ASSERT_TRUE(column.has_value());
  EXPECT_NEAR(std::stod(*column), tree_share, 0.03);
  HostFixture again(settings);
  EXPECT_FALSE(again.view.LogPane().isVisible());
  again.view.SetStatusWindowVisible(true);
  EXPECT_NEAR(again.UpperShare(), 0.6, 0.03);
}

TEST(HostViewTest, ListHostShowsTheActiveTypesList) {
  platform::InMemoryProfileSettings settings;
  HostFixture host(settings);
  for (const int32_t type : {4, 1, 3, 2}) {
    host.view.SetActiveType(type);
    EXPECT_EQ(host.view.ListPane().currentWidget(), host.view.ListPane().TypeView(type));
    EXPECT_NE(host.view.GetFilterStateData(), nullptr);
  }
  EXPECT_EXIT(host.view.SetActiveType(5), ::testing::ExitedWithCode(255), "");
}

// Back and Forward restore a list as it was left: the selected rows by their ids (a row gone
// meanwhile stays unselected) and the scroll position; a state of another type restores
// nothing; a list its area has not made yet gives an empty state.
TEST(HostViewTest, TheListHostKeepsScrollAndSelectionForTheFilterHistory) {
  platform::InMemoryProfileSettings settings;
  HostFixture host(settings);
  host.view.SetActiveType(2);
  auto empty = host.view.GetFilterStateData();
  auto* empty_state = dynamic_cast<ListFilterStateData*>(empty.get());
  ASSERT_NE(empty_state, nullptr);
  EXPECT_EQ(empty_state->type, 2);
  EXPECT_TRUE(empty_state->selected.empty());

  host.view.SetActiveType(1);
  vaulder_gui::CCipherListView* view = host.view.ListPane().TypeView(1);
  view->OnInitialUpdate();
  vaulder_gui::CCipherListCtrl* list = view->List();
  list->InitColumns(0, {vaulder_gui::ColumnDescription{}}, -1, true);
  std::vector<int64_t> ids;
  for (int64_t i = 0; i < 300; ++i) ids.push_back(1000 + i);
  view->SetRowsUserData(ids);
  QCoreApplication::processEvents();
  ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
  QItemSelectionModel* selection = list->selectionModel();
  for (const int row : {250, 40, 41}) {
    selection->select(list->Cells().index(row, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
  const int scrolled = list->verticalScrollBar()->value();
  auto left = host.view.GetFilterStateData();
  const auto& state = dynamic_cast<const ListFilterStateData&>(*left);
  EXPECT_EQ(state.selected, (std::vector<int64_t>{1040, 1041, 1250}));
  EXPECT_EQ(state.scroll, scrolled);

  const auto selected_ids = [&] {
    std::vector<int64_t> out;
    for (const QModelIndex& index : selection->selectedRows()) {
      out.push_back(list->Cells().GetRowUserData(index.row()));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  // Another filter: another selection, the top of the list; then Back.
  ids.erase(ids.begin() + 41);  // 1041 went meanwhile
  view->SetRowsUserData(ids);
  selection->clearSelection();
  selection->select(list->Cells().index(3, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  list->verticalScrollBar()->setValue(0);
  host.view.SetFilterStateData(*left);
  EXPECT_EQ(selected_ids(), (std::vector<int64_t>{1040, 1250}));
  EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);

  ListFilterStateData other;
  other.type = 4;
  other.selected = {1003};
  other.scroll = 0;
  host.view.SetFilterStateData(other);
  EXPECT_EQ(selected_ids(), (std::vector<int64_t>{1040, 1250}));
  EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
}

// An area's pane around its list (a search form above it): the host shows the pane, keeps the
// inner list's selection for Back and Forward, and asks the pane whether it is editing; a list
// outside the pane it is given with is a broken invariant.
TEST(HostViewTest, APaneAroundTheListIsShownAndItsListKeepsTheFilterHistory) {
  platform::InMemoryProfileSettings settings;
  HostFixture host(settings);
  auto* pane = new QWidget();
  auto* form = new QLineEdit(pane);
  auto* view = new vaulder_gui::CCipherListView(pane);
  auto* layout = new QVBoxLayout(pane);
  layout->addWidget(form);
  layout->addWidget(view);
  bool editing = false;
  host.view.ListPane().SetTypePane(1, pane, view, [&editing] { return editing; });
  host.view.SetActiveType(1);
  EXPECT_EQ(host.view.ListPane().currentWidget(), pane);
  EXPECT_EQ(host.view.ListPane().TypePane(1), pane);
  EXPECT_EQ(host.view.ListPane().TypeView(1), view);
  EXPECT_EQ(host.view.ListPane().TypePane(2), host.view.ListPane().TypeView(2));

  view->OnInitialUpdate();
  view->List()->InitColumns(0, {vaulder_gui::ColumnDescription{}}, -1, true);
  view->SetRowsUserData({7, 8, 9});
  QItemSelectionModel* selection = view->List()->selectionModel();
  selection->select(view->List()->Cells().index(1, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  auto state = host.view.GetFilterStateData();
  EXPECT_EQ(dynamic_cast<const ListFilterStateData&>(*state).selected, std::vector<int64_t>{8});
  selection->clearSelection();
  host.view.SetFilterStateData(*state);
  ASSERT_EQ(selection->selectedRows().size(), 1);
  EXPECT_EQ(selection->selectedRows().front().row(), 1);

  EXPECT_FALSE(host.view.IsEditing());
  editing = true;
  EXPECT_TRUE(host.view.IsEditing());
  editing = false;

  auto* stray = new vaulder_gui::CCipherListView();
  EXPECT_EXIT(host.view.ListPane().SetTypePane(2, new QWidget(), stray),
              ::testing::ExitedWithCode(255), "");
  delete stray;
}

// The users list comes back by user name: its row values are numbered afresh at every refill,
// so a user who joins meanwhile and sorts first would move the old values onto other users.
TEST(HostViewTest, BackToTheUsersListSelectsTheSameUsersByName) {
  platform::InMemoryProfileSettings settings;
  testing::ScopedMemoryProfile profile;
  HostFixture host(settings);
  auto users = testing::MakeUserList({{"amy"}, {"bob"}, {"carol"}, {"dave"}});
  testing::FakeUsersEngine engine;
  engine.directory = users.get();
  testing::FakeUsersCentral central(engine, "amy");
  testing::RecordingUserDirHost directory_host;
  directory_host.directory = users.get();
  CUserDirInterface directory(central, directory_host);
  auto* view = new CUserDirListView();
  host.view.ListPane().SetTypeView(4, view);
  directory.SetView(view);
  view->Initialize(&directory);
  host.view.SetActiveType(4);
  directory.Activate(true);
  directory.StartSession();
  UserDirFilterState chosen;
  chosen.selected_names = {"bob", "dave"};
  view->SetFilterState(chosen);
  std::unique_ptr<FilterStateData> left = host.view.GetFilterStateData();
  left->filter_id = CUserDirListView::kFilterId;  // the central interface names the filter

  auto joined = testing::MakeUserList({{"abe"}, {"amy"}, {"bob"}, {"carol"}, {"dave"}});
  engine.directory = joined.get();
  directory_host.directory = joined.get();
  directory.RefreshList();
  ASSERT_EQ(view->RowCount(), 5);
  chosen.selected_names = {"carol"};
  view->SetFilterState(chosen);
  host.view.SetFilterStateData(*left);
  EXPECT_EQ(view->GetSelectedUserNames(), (std::vector<std::string>{"bob", "dave"}));
  EXPECT_EQ(view->List()->currentIndex().row(), view->FindRow("bob"));
  view->Detach();
}

// The frame disables the filter tree and the lists while it disconnects; the log pane stays.
TEST(HostViewTest, EnableViewsTakesTheTreeAndTheListsNotTheLog) {
  platform::InMemoryProfileSettings settings;
  HostFixture host(settings);
  host.view.EnableViews(false);
  EXPECT_FALSE(host.view.TreePane().isEnabled());
  EXPECT_FALSE(host.view.ListPane().TypeView(1)->isEnabled());
  EXPECT_TRUE(host.view.LogPane().isEnabled());
  host.view.EnableViews(true);
  EXPECT_TRUE(host.view.TreePane().isEnabled());
  EXPECT_TRUE(host.view.ListPane().TypeView(1)->isEnabled());
}

void Deliver() { QCoreApplication::sendPostedEvents(nullptr, 0); }

TEST(HostLogViewTest, LinesSplitSkipEmptiesAndCarryTimes) {
  struct Case {
    const char* show_times;
    const char* text;
    std::vector<std::string> extra;
    QStringList rows;
  };
  const std::string time = vaulder_gui::DateTimeString(1700000000);
  const QString stamp = QString::fromStdString(time) + " - ";
  const Case cases[] = {
      {nullptr, "first\n\nthird", {}, {"first", "third"}},
      {"false", "one", {"", "two\nthree", ""}, {"one", "two", "three"}},
      {"TRUE", "plain", {}, {"plain"}},
      {"true", "a\nb", {}, {stamp + "a", stamp + "b"}},
      {nullptr, "<b>bold</b>", {}, {"<b>bold</b>"}},
  };
  for (const Case& c : cases) {
    platform::InMemoryProfileSettings settings;
    if (c.show_times != nullptr) {
      (void)settings.WriteProfileString(kSection, "Show Log Times", c.show_times);
    }
    CHostLogView pane(&settings);
    pane.clock = [] { return int64_t{1700000000}; };
    pane.AddMessage(c.text, &c.extra);
    EXPECT_TRUE(pane.Rows().isEmpty());  // posted, not yet shown
    Deliver();
    EXPECT_EQ(pane.Rows(), c.rows) << c.text;
  }
}

TEST(HostLogViewTest, The1101stRowDropsTheOldest101) {
  CHostLogView pane(nullptr);
  pane.resize(300, 200);
  pane.show();
  for (int i = 1; i <= 1100; ++i) pane.AddMessage(std::to_string(i).c_str());
  Deliver();
  ASSERT_EQ(pane.Rows().size(), 1100);
  pane.AddMessage("1101");
  Deliver();
  const QStringList rows = pane.Rows();
  ASSERT_EQ(rows.size(), 1000);
  EXPECT_EQ(rows.first(), "102");
  EXPECT_EQ(rows.last(), "1101");
  // The newest row is in view.
  const QRect last = pane.visualRect(pane.model()->index(999, 0));
  EXPECT_TRUE(pane.viewport()->rect().intersects(last));
}

TEST(HostLogViewTest, TheLogFeedsThePaneFromAnotherThread) {
  // Once per process and never deleted: the frame's suites in the same program write to the
  // log after this one.
  vaulder_app::testing::InitializeLogOnce();
  CHostLogView pane(nullptr);
  CHostLogView::SetAsLogPane(&pane, true);
  std::thread writer([] { vaulder::AppendLogLine("from the engine's thread"); });
  writer.join();
  Deliver();
  CHostLogView::SetAsLogPane(nullptr);
  vaulder::AppendLogLine("after the pane left");
  Deliver();
  EXPECT_EQ(pane.Rows(), QStringList{"from the engine's thread"});
}

TEST(HostLogViewTest, WithoutDebugMessagesTheLogsLinesStayInTheFile) {
  vaulder_app::testing::InitializeLogOnce();
  CHostLogView pane(nullptr);
  CHostLogView::SetAsLogPane(&pane, false);
  vaulder::AppendLogLine("RunExecute - the launch failed, errno 4");
  pane.AddMessage("Document opened");
  Deliver();
  CHostLogView::SetAsLogPane(nullptr);
  EXPECT_EQ(pane.Rows(), QStringList{"Document opened"});
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
