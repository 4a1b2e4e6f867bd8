/*
 * Drives a live document list view and checks what it shows and which commands it sends out. The
 * fixture installs an in-memory profile, builds the view and gives it actions that log their calls
 * as text. Tests feed it rows derived from one plain base row, send it Qt events or direct calls,
 * and then read the cell model, the tooltip or the log. Profile values have to be written before
 * the view is built, because its constructor reads the timestamp switch once. The actions read
 * their answers from the fixture at call time, so a test can change a permission or the drop
 * target midway.
 */
#include "app/documents/list/doc_list_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <functional>

#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/utilities/date_time_text.h"
#include "testing/support/log_capture.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using vaulder_gui::CipherListModel;

// Gives a quiet starting row: not locked, nothing unread, all of it local. Tests change single
// fields from here, so a difference in the list can be traced to that field. A new default here
// shifts the expected texts and images of several tests.
DocumentRow BaseRow(uint64_t id = 7, const std::string& name = "Plan.txt") {
  DocumentRow row;
  row.object_id = id;
  row.name = name;
  row.access = "Author";
  row.status = "Draft";
  row.modifier = "user02";
  row.modify_time = 1700000000;
  row.size = 5000;
  row.folders = {"Projects", "2026"};
  // Minus one in both slots stands for no upload: the base row then shows no upload image and its
  // tooltip has no upload line.
  row.upload_progress[0] = -1;
  row.upload_progress[1] = -1;
  return row;
}

// `calls` keeps the outgoing commands in order, as text with the ids. The flags are answers the
// view gets when it asks; they start out permitting a rename, with no folder under the pointer.
struct Recorded {
  std::vector<std::string> calls;
  bool properties = true;
  bool may_rename = true;
  bool over_folder = false;
};

class DocListViewTest : public ::testing::Test {
 protected:
  // Runs before any view exists, since the view's constructor already looks up its timestamp
  // setting in the installed profile.
  void SetUp() override { vaulder_gui::SetApplicationProfile(&profile_); }
  void TearDown() override {
    // The view goes first. Its actions write to `r_`, which is declared after `view_` and would
    // otherwise be destroyed before it, and the profile should not be withdrawn while a view still
    // exists.
    view_.reset();
    vaulder_gui::SetApplicationProfile(nullptr);
  }

  // Builds a fresh view and hands over the actions, which capture the fixture. References to an
  // earlier view or its cells are dangling after a second call, so fetch them again.
  CDocListView& MakeView() {
    view_ = std::make_unique<CDocListView>();
    DocListActions actions;
    // Makes one logging action per prefix: `record("flag ")` called with id 1 logs "flag 1". The
    // prefix is kept as a bare pointer, so it must be a string literal or something else that
    // outlives the view.
    const auto record = [this](const char* what) {
      return [this, what](int64_t id) { r_.calls.push_back(what + std::to_string(id)); };
    };
    actions.click_tasks = record("tasks ");
    actions.click_notes = record("notes ");
    actions.flag = record("flag ");
    actions.click_share_list = record("share list ");
    actions.lock_information = record("lock ");
    actions.double_click = record("double ");
    actions.current_user = [] { return std::string("user01"); };
    actions.properties_enabled = [this] { return r_.properties; };
    actions.may_rename = [this](int64_t) { return r_.may_rename; };
    actions.open_properties = [this](int64_t id, const std::string& name) {
      r_.calls.push_back("properties " + std::to_string(id) + " " + name);
    };
    actions.drop_folder = [this](const QPoint&, std::vector<std::string>& path) {
      // The path is filled only together with a true answer. It has two parts because the move
      // action below reads `path[0]` and `path[1]` without checking the length.
      if (r_.over_folder) path = {"Target", "Sub"};
      return r_.over_folder;
    };
    actions.move_documents = [this](const std::vector<int64_t>& ids,
                                    const std::vector<std::string>& path) {
      std::string call = "move";
      for (const int64_t id : ids) call += " " + std::to_string(id);
      r_.calls.push_back(call + " to " + path[0] + "\\" + path[1]);
    };
    actions.desktop_drag = [this](const std::vector<int64_t>& ids) {
      std::string call = "desktop drag";
      for (const int64_t id : ids) call += " " + std::to_string(id);
      r_.calls.push_back(call);
    };
    actions.context_menu = [this](const QPoint& global) {
      r_.calls.push_back("menu at " + std::to_string(global.x()) + "," +
                         std::to_string(global.y()));
    };
    view_->Initialize(std::move(actions));
    // The fixed size and the show give the rows real geometry; the scrolling, dragging and menu
    // tests compute their points from it.
    view_->resize(900, 300);
    view_->show();
    return *view_;
  }

  CipherListModel& Cells() { return view_->List()->Cells(); }
  // Asks for the tooltip of column 0. The text starts empty, so a row without a tooltip comes back
  // as "".
  std::string Tip(int row) {
    QString text;
    view_->GetToolTipText(row, 0, text);
    return text.toStdString();
  }

  platform::InMemoryProfileSettings profile_;
  std::unique_ptr<CDocListView> view_;
  Recorded r_;
};

// Runs a table of single changes to the base row, each paired with the one column it should
// affect.
TEST_F(DocListViewTest, EachRowParameterReachesItsCellAndImage) {
  struct Case {
    const char* what;
    std::function<void(DocumentRow&)> change;
    int column;
    int image;         // expected image, -2 when not looked at
    const char* text;  // expected display text, null when not looked at
  };
  // Notes and tasks carry "unseen" in the top bit and the state in the low bits: tasks 3 gives the
  // overdue image 44, and 0x80000003 gives its unseen form, 9. Flags map to 22 plus the value, so
  // 1 gives 23 and 5 gives 27, while 6 is out of range and gives -1. Since -1 is a real
  // expectation (no image), -2 marks an image that is not checked.
  const std::vector<Case> cases = {
      {"lock holder",
       [](DocumentRow& r) {
         r.lock_holder = "user03";
         r.locked = true;
       },
       kDocColLockedBy, kDocImageLocked, "user03"},
      {"own lock",
       [](DocumentRow& r) {
         // This is the name the `current_user` action returns. With the local mark set too, the
         // image is 13 instead of the 5 that user03's lock gets.
         r.lock_holder = "user01";
         r.locked = true;
         r.locked_locally = true;
       },
       kDocColLockedBy, kDocImageLockedHere, "user01"},
      {"status", [](DocumentRow& r) { r.status = "Final"; }, kDocColStatus, -2, "Final"},
      {"name and type", [](DocumentRow& r) { r.name = "README"; }, kDocColType, -2, "File"},
      {"name ending in a dot", [](DocumentRow& r) { r.name = "notes."; }, kDocColType, -2, "File"},
      {"unknown extension", [](DocumentRow& r) { r.name = "a.zzqx"; }, kDocColType, -2,
       "ZZQX File"},
      {"folder path",
       [](DocumentRow& r) {
         r.folders = {"A", "B", "C"};
       },
       kDocColFolder, -2, "A/B/C"},
      {"modifier", [](DocumentRow& r) { r.modifier = "user09"; }, kDocColModifiedBy, -2, "user09"},
      {"incomplete version", [](DocumentRow& r) { r.incomplete = true; }, kDocColTotalSize,
       kDocImageIncomplete, nullptr},
      {"uploading wins over incomplete",
       [](DocumentRow& r) {
         // Both conditions want the image of the same cell; the running upload takes it, so 41 is
         // expected and not 42.
         r.incomplete = true;
         r.upload_progress[0] = 0.5;
       },
       kDocColTotalSize, kDocImageUploading, nullptr},
      {"not local",
       [](DocumentRow& r) {
         // The missing part has its own size: 2048 bytes show as "2 KB" in the download column,
         // while the total size stays at 5000.
         r.not_local = true;
         r.not_local_size = 2048;
       },
       kDocColDownloadSize, kDocImageNotLocal, "2 KB"},
      {"downloading",
       [](DocumentRow& r) {
         // The row is still not local, but a progress of 0.25 turns image 40 into 39.
         r.not_local = true;
         r.download_progress = 0.25;
       },
       kDocColDownloadSize, kDocImageDownloading, nullptr},
      {"work file", [](DocumentRow& r) { r.has_work = true; }, kDocColWorkFile, kDocImageWorkFile,
       nullptr},
      {"unread share list", [](DocumentRow& r) { r.share_list_unseen = true; }, kDocColShareList,
       kDocImageShareList, nullptr},
      {"notes", [](DocumentRow& r) { r.notes = 1; }, kDocColNotes, kDocImageNotes, nullptr},
      {"unseen notes", [](DocumentRow& r) { r.notes = 0x80000001u; }, kDocColNotes,
       kDocImageNotesUnseen, nullptr},
      {"tasks complete", [](DocumentRow& r) { r.tasks = 1; }, kDocColTasks, kDocImageTasks,
       nullptr},
      {"tasks open unseen", [](DocumentRow& r) { r.tasks = 0x80000002u; }, kDocColTasks,
       kDocImageTasksUnseen, nullptr},
      {"tasks overdue", [](DocumentRow& r) { r.tasks = 3; }, kDocColTasks, kDocImageTasksOverdue,
       nullptr},
      {"tasks overdue unseen", [](DocumentRow& r) { r.tasks = 0x80000003u; }, kDocColTasks,
       kDocImageTasksUnseenOverdue, nullptr},
      {"tasks status 4 shows nothing", [](DocumentRow& r) { r.tasks = 4; }, kDocColTasks, -1,
       nullptr},
      {"flag 1", [](DocumentRow& r) { r.flag = 1; }, kDocColFlag, 23, nullptr},
      {"flag 5", [](DocumentRow& r) { r.flag = 5; }, kDocColFlag, 27, nullptr},
      {"flag 6 shows nothing", [](DocumentRow& r) { r.flag = 6; }, kDocColFlag, -1, nullptr},
      {"e-mail notification", [](DocumentRow& r) { r.email_notify = true; }, kDocColEmailNotify, -2,
       "On"},
      {"access", [](DocumentRow& r) { r.access = "Manager"; }, kDocColAccessLevel, -2, "Manager"},
  };
  CDocListView& view = MakeView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share id 7, so without clearing, a row would be updated on top of the previous
    // case's row instead of being written from nothing.
    view.Clear();
    DocumentRow row = BaseRow();
    c.change(row);
    view.SetDocumentRow(row);
    view.Redisplay();
    ASSERT_EQ(Cells().RowCount(), 1);
    EXPECT_EQ(Cells().GetRowUserData(0), 7);
    if (c.image != -2) EXPECT_EQ(Cells().GetItemImage(0, c.column), c.image);
    if (c.text != nullptr) EXPECT_EQ(Cells().DisplayText(0, c.column), c.text);
  }
  // The base row: no images but the file icon, "Off", the two sizes.
  view.Clear();
  DocumentRow row = BaseRow();
  // An unread version shows as bold text alone; the loop below confirms that it adds no image, not
  // even in the share list column.
  row.version_unread = true;
  view.SetDocumentRow(row);
  EXPECT_TRUE(Cells().GetRowBold(0));
  // The icon number is 1000 plus an index into the view's image list, and that index depends on
  // the icons loaded, so only the lower bound is checked.
  EXPECT_GE(Cells().GetItemImage(0, kDocColName), kDocImageFileTypeBase);
  for (int c = kDocColTasks; c <= kDocColDownloadSize; ++c)
    EXPECT_EQ(Cells().GetItemImage(0, c), -1) << c;
  EXPECT_EQ(Cells().DisplayText(0, kDocColEmailNotify), "Off");
  EXPECT_EQ(Cells().GetItemSize(0, kDocColTotalSize), 5000);
  EXPECT_EQ(Cells().GetItemSize(0, kDocColDownloadSize), -1);  // empty, not "0 bytes"
  EXPECT_EQ(view.ColumnCount(), 18);
}

TEST_F(DocListViewTest, AnUnchangedRowWritesNothingAndEachChangeRedraws) {
  // Turns on the 19th column, without which the timestamp case below would have no cell to change.
  // It must come before `MakeView`.
  profile_.WriteProfileString("Main Window Settings", "Show Timestamp Column", "true");
  CDocListView& view = MakeView();
  ASSERT_TRUE(view.ShowsTimestamp());
  const std::vector<std::pair<const char*, std::function<void(DocumentRow&)>>> changes = {
      {"status", [](DocumentRow& r) { r.status = "Review"; }},
      {"holder", [](DocumentRow& r) { r.lock_holder = "user05"; }},
      {"timestamp", [](DocumentRow& r) { r.timestamp = 99; }},
      {"upload past a thousandth", [](DocumentRow& r) { r.upload_progress[0] = 0.502; }},
      {"unread", [](DocumentRow& r) { r.version_unread = true; }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    view.Clear();
    DocumentRow row = BaseRow();
    row.upload_progress[0] = 0.5;
    view.SetDocumentRow(row);
    // Redisplaying clears the changed-row mark left by the first write, so the -1 expected below
    // shows that the repeated rows left no mark.
    view.Redisplay();
    const int64_t written = view.RowsWritten();
    view.SetDocumentRow(row);
    // Progress equal to a thousandth counts as unchanged.
    row.upload_progress[0] = 0.5004;
    // Progress is compared in thousandths: 0.5 and 0.5004 both count as 500, so nothing is
    // written. The 0.502 in the table counts as 502 and does cause a write.
    view.SetDocumentRow(row);
    EXPECT_EQ(view.RowsWritten(), written);
    EXPECT_EQ(Cells().ChangedRowMark(), -1);
    // Applied on top of the 0.5004 row that was just ignored, so exactly one more write is
    // expected, and the mark points at row 0.
    change(row);
    view.SetDocumentRow(row);
    EXPECT_EQ(view.RowsWritten(), written + 1);
    EXPECT_EQ(Cells().ChangedRowMark(), 0);
    view.Redisplay();
  }
  // The last case never set a timestamp. Zero shows that the 99 from the third case went away with
  // `Clear`.
  EXPECT_EQ(Cells().GetItemInteger(0, kDocColTimestamp), 0);
}

// The switch is compared exactly, including case: "TRUE" and "True" leave the column off, as does
// a missing entry.
TEST_F(DocListViewTest, OnlyTrueShowsTheTimestampColumn) {
  const struct {
    const char* value;
    int columns;
  } cases[] = {{nullptr, 18}, {"false", 18}, {"TRUE", 18}, {"True", 18}, {"true", 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "absent" : c.value);
    // A profile of its own for each case keeps an earlier value from leaking into the "absent"
    // one.
    platform::InMemoryProfileSettings profile;
    if (c.value != nullptr)
      profile.WriteProfileString("Main Window Settings", "Show Timestamp Column", c.value);
    vaulder_gui::SetApplicationProfile(&profile);
    CDocListView& view = MakeView();
    EXPECT_EQ(view.ColumnCount(), c.columns);
    EXPECT_EQ(Cells().ColumnCount(), c.columns);
    DocumentRow row = BaseRow();
    row.timestamp = 4242;
    view.SetDocumentRow(row);
    const std::string tip = Tip(0);
    // Checks both directions at once: the tooltip must end with the timestamp line when there are
    // 19 columns and must not when there are 18.
    EXPECT_EQ(tip.ends_with("\nTimestamp: 4242"), c.columns == 19) << tip;
    // The view and the installed pointer must both let go of the loop's profile before it leaves
    // scope at the end of this pass.
    view_.reset();
    vaulder_gui::SetApplicationProfile(&profile_);
  }
}

// Compares the whole text, so the order of the lines and the absence of optional ones count too.
// The first row fills every optional line except the timestamp.
TEST_F(DocListViewTest, TheTooltipSummarisesTheRow) {
  CDocListView& view = MakeView();
  // The markup in the name must come through literally. The odd extension is meant to have no
  // system description, which gives "ZZQX File".
  DocumentRow row = BaseRow(1, "<b>Plan</b>.zzqx");
  row.version_unread = true;
  row.share_list_unseen = true;
  row.notes = 0x80000001u;
  row.tasks = 0x80000003u;
  row.lock_holder = "user01";
  row.locked = true;
  row.locked_locally = true;
  // One byte below the unit change: 1023 stays "1023 bytes", while the 1024 of the download size
  // becomes "1 KB".
  row.size = 1023;
  row.not_local = true;
  row.not_local_size = 1024;
  // Rounded to one decimal this would read 100.0%, but an unfinished download must not look
  // complete, so 99.9% is expected.
  row.download_progress = 0.9996;
  // The first slot is the overall fraction and the second the resumed part, giving "25.0% (10.0%
  // resumed)".
  row.upload_progress[0] = 0.25;
  row.upload_progress[1] = 0.1;
  row.email_notify = true;
  view.SetDocumentRow(row);
  // Formatted by the shared date helper so that the expected text does not hard-code a date
  // format. Both rows have the same modify time, so it serves for both.
  const std::string date = vaulder_gui::DateTimeString(row.modify_time);
  EXPECT_EQ(Tip(0),
            "Document Name: <b>Plan</b>.zzqx\n"
            "Unread: version(s), share list, note(s), task(s)\n"
            "Type: ZZQX File\n"
            "Locked By: user01 (local)\n"
            "Total Size: 1023 bytes\n"
            "Download Size: 1 KB\n"
            "Download: 99.9%\n"
            "Upload: 25.0% (10.0% resumed)\n"
            "Access Level: Author\n"
            "Folder: Projects/2026\n"
            "Last Modified: " +
                date +
                "\n"
                "Modified By: user02\n"
                "Status: Draft\n"
                "Automatic Email Notification: On")
      << "the type text depends on the system's file types";

  // Everything local, not locked, no status: no download lines, "(not locked)".
  DocumentRow plain = BaseRow(2, "x");
  // An empty status drops its line from the tooltip altogether, unlike a missing lock, which still
  // shows "(not locked)".
  plain.status.clear();
  plain.size = 1024;
  view.SetDocumentRow(plain);
  // Looks the row up by id, so the test does not depend on where the list places it.
  const int r = Cells().FindRowByUserData(2);
  EXPECT_EQ(Tip(r),
            "Document Name: x\nType: File\nLocked By: (not locked)\nTotal Size: 1 KB\n"
            "Access Level: Author\nFolder: Projects/2026\nLast Modified: " +
                date + "\nModified By: user02\nAutomatic Email Notification: Off");
  // Another user's lock, and this user's lock from another session.
  plain.locked = true;
  plain.lock_holder = "user03";
  view.SetDocumentRow(plain);
  EXPECT_NE(Tip(r).find("Locked By: user03\n"), std::string::npos);
  // The holder is now the current user but the local mark is still off, which makes the lock
  // "(remote)". Another user's lock gets no suffix.
  plain.lock_holder = "user01";
  view.SetDocumentRow(plain);
  EXPECT_NE(Tip(r).find("Locked By: user01 (remote)\n"), std::string::npos);
  EXPECT_EQ(Tip(-1), "");
  EXPECT_EQ(DocPercentText(0.9996), "99.9%");
  EXPECT_EQ(DocPercentText(1.0), "100.0%");
  // The sign is dropped: -0.5 reads as 50.0%.
  EXPECT_EQ(DocPercentText(-0.5), "50.0%");
}

TEST_F(DocListViewTest, AFilterStateComesBackWithItsSelection) {
  CDocListView& view = MakeView();
  // Adding 1000 gives all names four digits ("d1001" to "d1200"), so text order and id order
  // agree. Two hundred rows are far more than the 300-pixel view can hold, which makes scrolling
  // matter.
  for (uint64_t id = 1; id <= 200; ++id)
    view.SetDocumentRow(BaseRow(id, "d" + std::to_string(1000 + id)));
  view.Redisplay();
  QItemSelectionModel* selection = view.List()->selectionModel();
  for (const int64_t id : {150, 152}) {
    // `Select` adds to the selection, so 150 is still selected when 152 follows.
    selection->select(Cells().index(Cells().FindRowByUserData(id), 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  view.List()->scrollTo(Cells().index(190, 0), QAbstractItemView::PositionAtTop);
  std::unique_ptr<DocFilterStateData> saved = view.GetFilterStateData();
  // A loose bound, because the exact top row depends on the row height and on how far the list can
  // scroll near its end.
  EXPECT_GT(saved->top_index, 100);
  EXPECT_EQ(saved->selected_ids, (std::vector<int64_t>{150, 152}));

  // These ids must be accepted: both ends of 101 to 111, then 1100, a larger one and the highest
  // 32-bit value.
  for (const uint32_t filter : {101u, 111u, 1100u, 5000u, 0xFFFFFFFFu}) {
    // Place and selection are wiped before each restore, so what is checked afterwards can only
    // come from the saved state.
    view.List()->scrollToTop();
    selection->clearSelection();
    DocFilterStateData state = *saved;
    state.filter_id = filter;
    state.selected_ids.push_back(9999);  // no longer listed: skipped
    view.SetFilterStateData(state);
    EXPECT_EQ(view.GetSelectedIds(), (std::vector<int64_t>{150, 152})) << filter;
    // The first restored document also becomes the current row.
    EXPECT_EQ(view.List()->currentIndex().row(), Cells().FindRowByUserData(150));
    // Lets pending layout and scroll events run before the geometry is read.
    QApplication::processEvents();
    // The end of the list is in view again.
    EXPECT_TRUE(
        view.List()->viewport()->rect().intersects(view.List()->visualRect(Cells().index(199, 0))));
  }
}

TEST_F(DocListViewTest, AStateOfAnotherFilterIsABrokenInvariant) {
  // The refused ids sit right beside the accepted ones: 100 and 112 around 101 to 111, and 1099
  // just below 1100.
  for (const uint32_t filter : {0u, 100u, 112u, 201u, 1099u}) {
    EXPECT_FALSE(IsDocumentFilterId(filter)) << filter;
  }
  CDocListView& view = MakeView();
  DocFilterStateData state;
  state.filter_id = 201;
  EXPECT_VAULDER_FATAL(view.SetFilterStateData(state), "mismatched filter and filter state");
}

// An image column runs its own command only when the row has something to show there; otherwise
// the click counts as an ordinary double click. Row 1 has all five markers and row 2 has none.
TEST_F(DocListViewTest, ADoubleClickRunsTheCommandOfItsColumn) {
  CDocListView& view = MakeView();
  DocumentRow rich = BaseRow(1);
  rich.tasks = 2;
  rich.notes = 1;
  rich.flag = 3;
  rich.share_list_unseen = true;
  rich.locked = true;
  rich.lock_holder = "user04";
  view.SetDocumentRow(rich);
  view.SetDocumentRow(BaseRow(2, "z"));
  view.Redisplay();
  const int with = Cells().FindRowByUserData(1);
  const int without = Cells().FindRowByUserData(2);
  const struct {
    int row;
    int column;
    const char* call;
  } cases[] = {
      {with, kDocColTasks, "tasks 1"},     {with, kDocColNotes, "notes 1"},
      {with, kDocColFlag, "flag 1"},       {with, kDocColShareList, "share list 1"},
      {with, kDocColLockedBy, "lock 1"},   {with, kDocColName, "double 1"},
      {with, kDocColWorkFile, "double 1"}, {with, kDocColStatus, "double 1"},
      {without, kDocColNotes, "double 2"}, {without, kDocColLockedBy, "double 2"},
      {without, kDocColTasks, "double 2"},
  };
  for (const auto& c : cases) {
    r_.calls.clear();
    view.DoubleClick(c.row, c.column);
    // Comparing the whole log also proves that the ordinary command does not run in addition to
    // the column's own.
    EXPECT_EQ(r_.calls, std::vector<std::string>{c.call}) << c.column;
  }
  r_.calls.clear();
  view.DoubleClick(-1, 0);
  EXPECT_TRUE(r_.calls.empty());
}

TEST_F(DocListViewTest, RenamingInPlaceOnlyProposesTheNameToTheProperties) {
  CDocListView& view = MakeView();
  view.SetDocumentRow(BaseRow(5, "Old.txt"));
  view.Redisplay();
  // The rename acts on the current row, so one has to be set first.
  view.List()->setCurrentIndex(Cells().index(0, 0));
  // The editor ends when it loses focus, so the window is made active before keys are sent to it.
  QApplication::setActiveWindow(&view);

  r_.properties = false;
  EXPECT_FALSE(view.BeginLabelEdit());
  r_.properties = true;
  // The properties command is enabled again here, so this refusal can only come from the missing
  // rename right.
  r_.may_rename = false;
  EXPECT_FALSE(view.BeginLabelEdit());
  r_.may_rename = true;

  // Surrounding blanks are trimmed from the proposal, a name of nothing but blanks proposes
  // nothing, and Escape discards even a valid name.
  const struct {
    const char* typed;
    int key;
    const char* call;  // null: nothing
  } cases[] = {{"  New name.txt ", Qt::Key_Return, "properties 5 New name.txt"},
               {"   ", Qt::Key_Return, nullptr},
               {"Other.txt", Qt::Key_Escape, nullptr}};
  for (const auto& c : cases) {
    r_.calls.clear();
    ASSERT_TRUE(view.BeginLabelEdit());
    ASSERT_TRUE(view.IsLabelEditing());
    // The editor is fetched anew in every round, because ending an edit closes it and
    // `LabelEditor` is then null.
    view.LabelEditor()->setText(c.typed);
    QTest::keyClick(view.LabelEditor(), static_cast<Qt::Key>(c.key));
    EXPECT_FALSE(view.IsLabelEditing());
    EXPECT_EQ(r_.calls,
              c.call == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    // Even after an accepted name the cell keeps the old text; the list itself is never changed by
    // the edit.
    EXPECT_EQ(Cells().GetItemText(0, kDocColName), "Old.txt");
  }
}

TEST_F(DocListViewTest, DraggingMovesTheSelectionOntoAFolderAndEscapeEndsIt) {
  CDocListView& view = MakeView();
  for (uint64_t id = 1; id <= 3; ++id) view.SetDocumentRow(BaseRow(id, "d" + std::to_string(id)));
  view.Redisplay();
  QWidget* viewport = view.List()->viewport();
  const auto row_point = [&](int row) {
    return view.List()->visualRect(Cells().index(row, 0)).center();
  };
  // Starts a drag and leaves the button down: it selects the row, presses on it and moves 40
  // pixels, well past Qt's usual drag threshold. The move event names no causing button and lists
  // the left one as held, as Qt does for real moves.
  const auto drag_from = [&](int row) {
    view.List()->selectionModel()->select(
        Cells().index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QPoint start = row_point(row);
    QMouseEvent press(QEvent::MouseButtonPress, start, viewport->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    const QPoint far = start + QPoint(0, 40);
    QMouseEvent move(QEvent::MouseMove, far, viewport->mapToGlobal(far), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
  };
  // The release point does not matter here, since the `drop_folder` action ignores it and answers
  // from `over_folder`.
  const auto release = [&] {
    QMouseEvent up(QEvent::MouseButtonRelease, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &up);
  };

  // Escape: the drag ends and nothing moves.
  drag_from(0);
  ASSERT_TRUE(view.IsDragging());
  // Goes to the list widget, while the mouse events go to its viewport. No release follows; the
  // next drag simply begins with a new press.
  QTest::keyClick(view.List(), Qt::Key_Escape);
  EXPECT_FALSE(view.IsDragging());
  EXPECT_TRUE(r_.calls.empty());

  // Onto nothing: nothing happens.
  r_.calls.clear();
  drag_from(1);
  release();
  EXPECT_FALSE(view.IsDragging());
  EXPECT_TRUE(r_.calls.empty());

  // Onto a folder: the selected documents move there.
  r_.calls.clear();
  drag_from(1);
  // Set after the drag has begun, so the release is what finds a folder under the pointer.
  r_.over_folder = true;
  release();
  EXPECT_EQ(r_.calls,
            (std::vector<std::string>{"move " + std::to_string(Cells().GetRowUserData(1)) +
                                      " to Target\\Sub"}));
  // Beyond this program's windows the desktop's drag and drop carries the documents on.
  r_.calls.clear();
  r_.over_folder = false;
  drag_from(2);
  // Far outside any window of the program, so the move alone must end the list's own drag and hand
  // the documents over, without a release.
  const QPoint outside(-30000, -30000);
  QMouseEvent away(QEvent::MouseMove, viewport->mapFromGlobal(outside), outside, Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &away);
  EXPECT_FALSE(view.IsDragging());
  EXPECT_EQ(r_.calls, (std::vector<std::string>{"desktop drag " +
                                                std::to_string(Cells().GetRowUserData(2))}));
}

TEST_F(DocListViewTest, TheContextMenuOpensOnARowAtTheClickOrAtTheFirstSelectedRow) {
  CDocListView& view = MakeView();
  for (uint64_t id = 1; id <= 3; ++id) view.SetDocumentRow(BaseRow(id, "d" + std::to_string(id)));
  view.Redisplay();
  QWidget* viewport = view.List()->viewport();
  // Taken after the redisplay, when the rows have their final places.
  const QRect second = view.List()->visualRect(Cells().index(1, 0));
  // A right click on a row: at the click point.
  const QPoint click = second.center();
  // Nothing has been selected at this point: a right click opens the menu by the row under it, not
  // by the selection.
  QContextMenuEvent mouse(QContextMenuEvent::Mouse, click, viewport->mapToGlobal(click));
  QApplication::sendEvent(viewport, &mouse);
  const QPoint global = viewport->mapToGlobal(click);
  ASSERT_EQ(r_.calls.size(), 1u);
  EXPECT_EQ(r_.calls[0],
            "menu at " + std::to_string(global.x()) + "," + std::to_string(global.y()));
  // Below the rows: nothing.
  r_.calls.clear();
  // Two pixels above the bottom edge, where three rows in a 300-pixel view leave empty space.
  const QPoint empty(5, viewport->height() - 2);
  QContextMenuEvent below(QContextMenuEvent::Mouse, empty, viewport->mapToGlobal(empty));
  QApplication::sendEvent(viewport, &below);
  EXPECT_TRUE(r_.calls.empty());
  // The keyboard's menu key: half a row into the first selected row.
  view.List()->selectionModel()->select(
      Cells().index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // The event's own position is the list's corner, so a menu opened from that instead of from the
  // selected row would fail the check.
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0),
                        view.List()->mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(view.List(), &key);
  // Half the row height is used both across and down: a 20-pixel row puts the menu 10 pixels right
  // of and 10 below its top left corner.
  const QPoint expected =
      viewport->mapToGlobal(second.topLeft() + QPoint(second.height() / 2, second.height() / 2));
  ASSERT_EQ(r_.calls.size(), 1u);
  EXPECT_EQ(r_.calls[0],
            "menu at " + std::to_string(expected.x()) + "," + std::to_string(expected.y()));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
