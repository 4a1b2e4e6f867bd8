// The tasks page over fixture documents: the two views (a table), the pictures at due = now
// and one second later on a fake clock, the edit and remove table by access level, creator
// and recipient, removal shifting the rows' indices, and the task dialog (completor balloon,
// recipients who left the share list, a read-only dialog refusing check changes).
#include "app/documents/properties/properties_tasks.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/testing/recording_property_page_host.h"
#include "app/testing/users_fixtures.h"
#include "gui_components/controls/read_only_field.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/testing/balloon_probe.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/message_box.h"
#include "platform/clock.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::MakePageInfo;
using testing::RecordingPageHost;

// Unix seconds at which the fake clock starts. Due and completion times in the tests are offsets
// from it, so whether a task is overdue depends on the offset and not on the day the tests run.
constexpr int64_t kNow = 1750000000;

// Unless `due` is passed, the task falls due 86400 seconds (one day) after kNow, so an incomplete
// one starts out as open and not overdue. A complete task is recorded as completed by its creator
// one hour before kNow, which is the completion date a row is later compared with.
std::unique_ptr<CTask> MakeTask(const std::string& description, const std::string& creator,
                                std::vector<std::string> recipients, bool complete,
                                int64_t due = kNow + 86400) {
  auto task = std::make_unique<CTask>();
  task->Description = description;
  task->Creator = creator;
  task->Recipients = std::move(recipients);
  task->Complete = complete;
  task->DueTime = due;
  task->DueTimeOfDayGiven = 1;
  if (complete) {
    task->CompletedTime = kNow - 3600;
    task->CompletedBy = creator;
  }
  return task;
}

// Holds one document with four tasks and everything the page reaches through params_. The pages
// are locals of the test bodies, so they are gone before the destructor withdraws the registry and
// the message boxes.
class TasksPageTest : public ::testing::Test {
 protected:
  TasksPageTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    // The order is part of the fixture: the tests address tasks by these indices, and with both
    // views at their defaults the row number equals the index. Between them the four cover creator
    // or not, recipient or not, and complete or not for the user "u".
    std::vector<std::unique_ptr<CTask>> tasks;
    tasks.push_back(MakeTask("mine for other", "u", {"other"}, false));        // 0
    tasks.push_back(MakeTask("other's for me", "other", {"u"}, false));        // 1
    tasks.push_back(MakeTask("other's done", "other", {"other"}, true));       // 2
    tasks.push_back(MakeTask("mine done for me", "u", {"u", "other"}, true));  // 3
    info_ = MakePageInfo(9, "tasks.doc", {}, std::move(tasks));
    // These three members become the rows of the task dialog's recipients list, whether or not a
    // task names them.
    info_->get_share_list().set_permissions("u", 0xFFF);
    info_->get_share_list().set_permissions("other", 0x1F3);
    info_->get_share_list().set_permissions("third", 1);
    // params_ holds plain pointers to fixture members, so a test that points one of them elsewhere
    // must keep its own object alive as long as the page.
    params_.host = &host_;
    params_.info = info_.get();
    params_.access = kAccessAuthor;
    params_.clock = &clock_;
  }
  // The registry and the message boxes are installed as global pointers to members of this
  // fixture. They are reset here, in the destructor body, because the members are destroyed right
  // after it and the globals would otherwise dangle into the next test.
  ~TasksPageTest() override {
    vaulder_gui::CloseBalloons();
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  // Reads the fixture's own document even when a test has redirected params_.info to another one.
  VaulderDocumentMetadata& Metadata() { return PageMetadata(*info_, "test"); }
  static std::vector<std::string> Rows(CDocTasksDlg& page) {
    std::vector<std::string> out;
    for (int i = 0; i < page.List()->topLevelItemCount(); ++i) {
      out.push_back(page.List()->topLevelItem(i)->text(0).toStdString());
    }
    return out;
  }
  // The recipients row of `name` (the share list keeps its members in name order).
  static QTreeWidgetItem* RowOf(CNewTaskDlg& task, const char* name) {
    for (int i = 0; i < task.Recipients()->topLevelItemCount(); ++i) {
      if (task.Recipients()->topLevelItem(i)->text(0) == name) {
        return task.Recipients()->topLevelItem(i);
      }
    }
    // Fails the test but lets it run on with the first row, so callers can dereference the result
    // as long as the list is not empty.
    ADD_FAILURE() << name;
    return task.Recipients()->topLevelItem(0);
  }
  // Selects by item data, not by position: the second entry of the first box carries 2, not 1.
  // setCurrentIndex does not emit activated, which Qt reserves for a user's choice, so the signal
  // is emitted by hand to make the page react.
  static void Choose(QComboBox* box, int data) {
    box->setCurrentIndex(box->findData(data));
    emit box->activated(box->currentIndex());
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  RecordingPageHost host_;
  platform::FakeClock clock_{kNow};
  std::unique_ptr<vaulder_object_info> info_;
  DocDialogParams params_;
};

TEST_F(TasksPageTest, TheViewsFilterByWhoAndState) {
  CDocTasksDlg page(params_);
  page.show();
  EXPECT_EQ(page.windowTitle(), "Vaulder - Document Tasks");
  EXPECT_EQ(page.WhoBox()->itemText(0), "All Tasks");
  EXPECT_EQ(page.WhoBox()->itemData(1).toInt(), 2);
  EXPECT_EQ(page.StateBox()->itemText(0), "Complete and Incomplete");
  EXPECT_EQ(page.StateBox()->itemData(2).toInt(), 1);
  struct Row {
    int who, state;
    std::vector<std::string> rows;
  };
  // For the first box, 0 is everyone, 1 the tasks "u" receives and 2 the tasks "u" created; for
  // the second, 0 is any state, 1 incomplete and 2 complete. The filters combine: {2, 1} keeps the
  // two tasks created by "u" and then drops "mine done for me", leaving "mine for other". A task
  // can match both 1 and 2, as "mine done for me" does.
  const Row rows[] = {
      {0, 0, {"mine for other", "other's for me", "other's done", "mine done for me"}},
      {1, 0, {"other's for me", "mine done for me"}},
      {2, 0, {"mine for other", "mine done for me"}},
      {0, 1, {"mine for other", "other's for me"}},
      {0, 2, {"other's done", "mine done for me"}},
      {2, 1, {"mine for other"}},
  };
  for (const Row& row : rows) {
    Choose(page.WhoBox(), row.who);
    Choose(page.StateBox(), row.state);
    EXPECT_EQ(Rows(page), row.rows) << row.who << " " << row.state;
  }
  // Changing the view is not an edit of the document, so it must not mark the page as modified.
  EXPECT_FALSE(page.IsModified());
}

// The limit is strict: a task due at kNow is still open at kNow and becomes overdue at kNow + 1.
// Completion outranks the due time, so the second task, due 100 seconds ago, shows as complete
// both before and after the clock moves.
TEST_F(TasksPageTest, OverdueOneSecondAfterTheDueMoment) {
  auto task = MakeTask("due now", "u", {}, false, kNow);
  // With no time of day given, the due column must show the date alone, although DueTime still
  // holds a full moment.
  task->DueTimeOfDayGiven = 0;
  std::vector<std::unique_ptr<CTask>> tasks;
  tasks.push_back(std::move(task));
  tasks.push_back(MakeTask("done", "u", {}, true, kNow - 100));
  // Declared before the page so that it outlives it; the page works on this document through
  // params_.info.
  auto info = MakePageInfo(10, "t.doc", {}, std::move(tasks));
  params_.info = info.get();
  CDocTasksDlg page(params_);
  page.show();
  QTreeWidgetItem* row = page.List()->topLevelItem(0);
  EXPECT_EQ(CDocTasksDlg::RowImage(row), CDocTasksDlg::kImageOpen);
  EXPECT_EQ(row->text(1).toStdString(), vaulder_gui::DateString(kNow));
  EXPECT_EQ(row->text(2), "");
  EXPECT_EQ(CDocTasksDlg::RowImage(page.List()->topLevelItem(1)), CDocTasksDlg::kImageComplete);
  EXPECT_EQ(page.List()->topLevelItem(1)->text(2).toStdString(),
            vaulder_gui::DateString(kNow - 3600));
  // Moving the clock does not repaint anything by itself; the pictures change when UpdateRowImages
  // compares the due times again. It updates the rows in place, so `row` stays valid.
  clock_.Set(kNow + 1);
  page.UpdateRowImages();
  EXPECT_EQ(CDocTasksDlg::RowImage(row), CDocTasksDlg::kImageOverdue);
  EXPECT_EQ(CDocTasksDlg::RowImage(page.List()->topLevelItem(1)), CDocTasksDlg::kImageComplete);
}

TEST_F(TasksPageTest, EditAndRemoveByAccessCreatorAndRecipient) {
  struct Row {
    int32_t access;
    bool read_only;
    int task;
    bool remove;
    const char* edit_text;
    bool dialog_read_only;
  };
  // Removing and editing follow different rules. A manager may remove any task, an author just
  // those they created, and being a recipient gives the right to edit but not to remove. The
  // fourth row is the odd one: the manager's button says "&Edit...", yet the dialog opens
  // read-only because "u" neither created nor received task 2.
  const Row rows[] = {
      {kAccessReader, false, 0, false, "&View...", true},
      {kAccessManager, true, 0, false, "&View...", true},
      {kAccessManager, false, 0, true, "&Edit...", false},
      {kAccessManager, false, 2, true, "&Edit...", true},   // neither: edits nothing
      {kAccessAuthor, false, 0, true, "&Edit...", false},   // creator
      {kAccessAuthor, false, 1, false, "&Edit...", false},  // recipient only
      {kAccessAuthor, false, 2, false, "&View...", true},   // neither
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.access << " " << row.task);
    params_.access = row.access;
    params_.read_only = row.read_only;
    CDocTasksDlg page(params_);
    page.show();
    EXPECT_EQ(page.Button(CDocTasksDlg::kNew)->isEnabled(),
              !row.read_only && row.access != kAccessReader);
    page.List()->setCurrentItem(page.List()->topLevelItem(row.task));
    // The button stays enabled without write access, since it then serves to view the task; just
    // its text changes.
    EXPECT_TRUE(page.Button(CDocTasksDlg::kEdit)->isEnabled());
    EXPECT_EQ(page.Button(CDocTasksDlg::kRemove)->isEnabled(), row.remove);
    EXPECT_EQ(page.Button(CDocTasksDlg::kEdit)->text(), row.edit_text);
    bool read_only_dialog = false;
    // Stands in for the modal run of the task dialog. It runs inside the click below, so capturing
    // a local by reference is sound, and it must end the dialog itself before returning the
    // result.
    page.child_runner = [&read_only_dialog](QDialog& child) {
      auto& task = dynamic_cast<CNewTaskDlg&>(child);
      task.show();
      read_only_dialog = task.Description()->isReadOnly() && !task.Completed()->isEnabled();
      task.reject();
      return task.result();
    };
    page.Button(CDocTasksDlg::kEdit)->click();
    EXPECT_EQ(read_only_dialog, row.dialog_read_only);
    // Ends the page with 2 (Cancel) before the next pass builds another one over the same
    // document.
    page.done(2);
  }
}

// Each row stores its task's index under Qt::UserRole. Once task 0 is erased, the tasks at 1, 2
// and 3 move to 0, 1 and 2, so the stored indices must follow. A stale 3 would make at() throw,
// and a stale 1 would name the wrong task.
TEST_F(TasksPageTest, RemovingTheFirstRowShiftsTheOthers) {
  params_.access = kAccessManager;
  CDocTasksDlg page(params_);
  page.show();
  page.List()->setCurrentItem(page.List()->topLevelItem(0));
  // The answer has to be queued first, because the question is asked and answered within the
  // click.
  boxes_.SetNextAnswer(QMessageBox::Yes);
  page.Button(CDocTasksDlg::kRemove)->click();
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "Are you sure you want to delete the selected task?");
  EXPECT_TRUE(page.IsModified());
  ASSERT_EQ(page.List()->topLevelItemCount(), 3);
  for (int i = 0; i < 3; ++i) {
    QTreeWidgetItem* row = page.List()->topLevelItem(i);
    const int32_t index = row->data(0, Qt::UserRole).toInt();
    EXPECT_EQ(Metadata().GetTasks().at(static_cast<size_t>(index))->Description,
              row->text(0).toStdString());
  }
  EXPECT_EQ(Metadata().LastTaskModifier, "u");
}

TEST_F(TasksPageTest, TheTaskDialogChecksItsFieldsAndStoresRecipientsStillShared) {
  // A recipient who left the share list is neither shown nor kept.
  Metadata().SetTaskRecipients(1, {"u", "gone"});
  // "gone" was put in task 1 beforehand, and the share list has no such member.
  CDocTasksDlg page(params_);
  page.show();
  page.List()->setCurrentItem(page.List()->topLevelItem(1));
  page.child_runner = [](QDialog& child) {
    auto& task = dynamic_cast<CNewTaskDlg&>(child);
    task.show();
    EXPECT_EQ(task.AssignedBy()->text(), "other");
    // One row for each member of the share list; "gone" gets none.
    EXPECT_EQ(task.Recipients()->topLevelItemCount(), 3);
    EXPECT_EQ(RowOf(task, "other")->text(1), "Oth Er");
    EXPECT_EQ(RowOf(task, "u")->checkState(0), Qt::Checked);
    EXPECT_EQ(RowOf(task, "other")->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(task.Completor()->isEnabled());
    // Ticking the box enables the completion fields and fills them with the current user and the
    // clock's time, so the date must equal kNow exactly.
    task.Completed()->click();
    EXPECT_EQ(task.Completor()->text(), "u");
    EXPECT_TRUE(task.Completor()->isEnabled());
    EXPECT_EQ(task.CompletedDate()->dateTime().toSecsSinceEpoch(), kNow);
    task.Completor()->clear();
    task.OkButton()->click();
    vaulder_gui::CBalloonHelp* balloon = vaulder_gui::ShownBalloon();
    // The ASSERT macros return without a value and cannot be used in a lambda that returns int,
    // hence the expectation followed by an explicit null check.
    EXPECT_NE(balloon, nullptr);
    if (balloon != nullptr) {
      EXPECT_EQ(balloon->windowTitle(), "Invalid Completor");
      EXPECT_EQ(balloon->Message(), "Completor name cannot be empty");
    }
    // The refused OK leaves the dialog open and turns to the time tab, where the faulty field is.
    EXPECT_EQ(task.Tabs()->currentIndex(), 2);
    vaulder_gui::CloseBalloons();
    task.Completor()->setText("u");
    RowOf(task, "third")->setCheckState(0, Qt::Checked);
    task.OkButton()->click();
    return task.result();
  };
  page.Button(CDocTasksDlg::kEdit)->click();
  const CTask& task = *Metadata().GetTasks()[1];
  // The recipients are rebuilt from the checked rows, not merged with the old list. The rows are
  // other, third and u; with the last two checked the result is "third", "u", and "gone" drops out
  // because it has no row to be checked.
  EXPECT_EQ(task.Recipients, (std::vector<std::string>{"third", "u"}));  // in row order
  EXPECT_TRUE(task.Complete);
  EXPECT_EQ(task.CompletedBy, "u");
  EXPECT_TRUE(page.IsModified());
  EXPECT_EQ(CDocTasksDlg::RowImage(page.List()->topLevelItem(1)), CDocTasksDlg::kImageComplete);
}

TEST_F(TasksPageTest, ANewTaskNeedsADescriptionAndACancelledOneLeavesNothing) {
  CDocTasksDlg page(params_);
  page.show();
  page.child_runner = [](QDialog& child) {
    auto& task = dynamic_cast<CNewTaskDlg&>(child);
    task.show();
    EXPECT_TRUE(task.DueTime()->IsEmpty());
    // Leaves the details tab first, so that the return to tab 0 below can be put down to the
    // failed check of the description.
    task.Tabs()->setCurrentIndex(1);
    task.OkButton()->click();
    EXPECT_TRUE(task.isVisible());
    EXPECT_EQ(task.Tabs()->currentIndex(), 0);
    vaulder_gui::CBalloonHelp* balloon = vaulder_gui::ShownBalloon();
    EXPECT_NE(balloon, nullptr);
    if (balloon != nullptr) EXPECT_EQ(balloon->windowTitle(), "Invalid Task Description");
    vaulder_gui::CloseBalloons();
    task.reject();
    return task.result();
  };
  page.Button(CDocTasksDlg::kNew)->click();
  // The count is still the fixture's four: a cancelled new task must not stay behind in the
  // metadata.
  EXPECT_EQ(Metadata().GetTasks().size(), 4u);
  EXPECT_FALSE(page.IsModified());

  page.child_runner = [](QDialog& child) {
    auto& task = dynamic_cast<CNewTaskDlg&>(child);
    task.show();
    task.Description()->setText("write it");
    task.DueTime()->SetTime(QTime(14, 30));
    task.OkButton()->click();
    return task.result();
  };
  page.Button(CDocTasksDlg::kNew)->click();
  ASSERT_EQ(Metadata().GetTasks().size(), 5u);
  // A new task goes to the end, so the existing indices 0 to 3 keep their meaning.
  const CTask& task = *Metadata().GetTasks()[4];
  EXPECT_EQ(task.Creator, "u");
  EXPECT_EQ(task.DueTimeOfDayGiven, 1);
  // The date was left untouched in the dialog, so it defaults to the clock's day, and the chosen
  // 14:30 is combined with it into a single moment. Both are compared in local time.
  const QDateTime due = QDateTime::fromSecsSinceEpoch(task.DueTime);
  EXPECT_EQ(due.time(), QTime(14, 30));
  EXPECT_EQ(due.date(), QDateTime::fromSecsSinceEpoch(kNow).date());
  EXPECT_EQ(page.List()->topLevelItemCount(), 5);
}

TEST_F(TasksPageTest, AReadOnlyTaskDialogRefusesCheckChangesAndItsOkIsCancel) {
  params_.read_only = true;
  CDocTasksDlg page(params_);
  page.show();
  page.List()->setCurrentItem(page.List()->topLevelItem(1));
  page.child_runner = [](QDialog& child) {
    auto& task = dynamic_cast<CNewTaskDlg&>(child);
    task.show();
    // The change is made on the item directly, which a disabled button could not prevent; the
    // dialog itself has to put the old state back.
    RowOf(task, "third")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(RowOf(task, "third")->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(task.SelectAll()->isEnabled());
    // It reads as read-only: its fields on the window's ground, every time control greyed
    // (the completor's name with them), no OK to confirm.
    EXPECT_TRUE(vaulder_gui::LooksReadOnly(task.Description()));
    EXPECT_FALSE(task.Completed()->isEnabled());
    EXPECT_FALSE(task.Completor()->isEnabled());
    EXPECT_FALSE(task.OkButton()->isEnabled());
    EXPECT_TRUE(task.CancelButton()->isDefault());
    // A click on a disabled button does nothing in Qt, so it is the Cancel click that ends the
    // dialog.
    task.OkButton()->click();
    task.CancelButton()->click();
    return task.result();
  };
  page.Button(CDocTasksDlg::kEdit)->click();
  EXPECT_FALSE(page.IsModified());
  // Opening and closing a read-only dialog must not count as a task change.
  EXPECT_EQ(Metadata().TaskChangeCounter, 4);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
