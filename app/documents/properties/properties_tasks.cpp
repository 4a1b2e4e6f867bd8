/*
 * Shows a document's tasks in a list filtered by two combo boxes, and edits one task at a time in
 * a modal dialog with three tabs. The page hands the dialog a CTask by reference; OK writes the
 * fields into it, after which the page updates the metadata, the row and the icons. The two
 * windows share the page's modified flag: the dialog's controls set it, and the page puts the
 * earlier value back after a cancel. Rows find their task by an index kept in their data, which
 * must stay in step with the metadata's task list.
 */
#include "app/documents/properties/properties_tasks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "engine/base/fatal_error.h"
#include "engine/records/object_info.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/controls/read_only_field.h"
#include "gui_components/controls/sz_list_ctrl.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/help_request.h"
#include "platform/clock.h"

namespace vaulder_app {
namespace {

// These four names are the keys under which placement and column widths are kept. A changed name
// no longer finds the layout stored under the old one.
constexpr char kTasksPlacement[] = "Tasks Dialog";
constexpr char kTasksColumns[] = "Tasks List";
constexpr char kTaskPlacement[] = "New Task Dialog";
constexpr char kTaskColumns[] = "Task Recipient List";
// On task rows Qt::UserRole itself holds the task's index, so the image number needs a role of its
// own.
constexpr int kTaskImageRole = Qt::UserRole + 1;
// Holds the last accepted check state of a recipient row. The itemChanged handler compares against
// it, and restores from it on a read-only dialog.
constexpr int kRecipientCheckRole = Qt::UserRole + 2;

QString TaskText(const std::string& text) { return QString::fromStdString(text); }

// A moment from a date field and a time field: the date's day at the time's hour and minute
// (local time, seconds 0) when a time is given, else the date field's own value; 0 while the
// date reads "Not set".
int64_t Moment(const QDateTimeEdit& date, const OptionalTimeEdit& time, int32_t& given) {
  // An unset date wins over a given time: the result is 0 and not given, whatever the time field
  // holds.
  if (vaulder_gui::IsPickerUnset(date)) {
    given = 0;
    return 0;
  }
  if (time.IsEmpty()) {
    given = 0;
    // The picker's value goes back with its own time part, and `given` as 0 tells readers to show
    // the date alone.
    return date.dateTime().toSecsSinceEpoch();
  }
  given = 1;
  const QTime at = time.Time();
  // Only hour and minute are taken over: a time field at 14:30:45 gives 14:30:00 on the chosen
  // day.
  return QDateTime(date.date(), QTime(at.hour(), at.minute(), 0)).toSecsSinceEpoch();
}

// The tasks list: a right click is the page's context menu.
class CTasksListCtrl final : public vaulder_gui::CszListCtrl {
 public:
  std::function<void(const QPoint&)> on_context_menu;

 protected:
  // The row under the pointer is selected before the menu opens, because both the enabling of the
  // menu's items and the commands work on the selection. A click on empty space clears it, which
  // leaves Edit and Remove disabled.
  void contextMenuEvent(QContextMenuEvent* event) override {
    QTreeWidgetItem* item = itemAt(event->pos());
    if (item != nullptr) {
      setCurrentItem(item);
    } else {
      clearSelection();
    }
    if (on_context_menu) on_context_menu(event->globalPos());
    event->accept();
  }
};

}  // namespace

// The optional time field.

OptionalTimeEdit::OptionalTimeEdit(const QString& format, QWidget* parent) : QWidget(parent) {
  // The check box says whether a time is given and the edit holds its value, so midnight stays
  // distinct from no time at all.
  given_ = new QCheckBox(this);
  edit_ = new QTimeEdit(this);
  edit_->setDisplayFormat(format);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(given_);
  layout->addWidget(edit_, 1);
  connect(given_, &QCheckBox::toggled, edit_, &QWidget::setEnabled);
  SetEmpty();
}

bool OptionalTimeEdit::IsEmpty() const { return !given_->isChecked(); }

void OptionalTimeEdit::SetEmpty() {
  given_->setChecked(false);
  // Needed besides the unchecking: when the box is already unchecked, as in the constructor,
  // `toggled` is not emitted and the edit would stay enabled.
  edit_->setEnabled(false);
}

// Checking the box enables the edit through the `toggled` connection, so no separate call is
// needed here.
void OptionalTimeEdit::SetTime(const QTime& time) {
  edit_->setTime(time);
  given_->setChecked(true);
}

// Returns the edit's value even while the field is empty, so callers ask IsEmpty() first, as
// Moment does.
QTime OptionalTimeEdit::Time() const { return edit_->time(); }

// The task dialog.

CNewTaskDlg::CNewTaskDlg(CDocResizeDialog& page, DocDialogParams& params, CTask& task,
                         bool read_only)
    : CResizeDialog(&page, 0x30),
      RegisteredDialog(this, true),
      page_(page),
      params_(params),
      task_(task),
      read_only_(read_only) {
  setWindowTitle(QStringLiteral("Vaulder - Task"));
  setModal(true);
  tabs_ = new QTabWidget(this);
  // The three tab pages are made without a parent; addTab gives them to the tab widget, which then
  // owns them. The order of the addTab calls is the order the Show...Tab methods count on.
  auto* details_page = new QWidget;
  description_ = new QLineEdit(details_page);
  details_ = new QPlainTextEdit(details_page);
  auto* details_layout = new QGridLayout(details_page);
  details_layout->addWidget(new QLabel(QStringLiteral("Description:"), details_page), 0, 0);
  details_layout->addWidget(description_, 0, 1);
  details_layout->addWidget(details_, 1, 0, 1, 2);
  tabs_->addTab(details_page, QStringLiteral("Details"));

  auto* recipients_page = new QWidget;
  recipients_ = new vaulder_gui::CszListCtrl(recipients_page);
  recipients_->setColumnCount(2);
  recipients_->setHeaderLabels({QStringLiteral("Username"), QStringLiteral("Full Name")});
  recipients_->setRootIsDecorated(false);
  select_all_ = new QPushButton(QStringLiteral("Select &All"), recipients_page);
  select_none_ = new QPushButton(QStringLiteral("Select &None"), recipients_page);
  auto* recipients_layout = new QGridLayout(recipients_page);
  recipients_layout->addWidget(recipients_, 0, 0, 3, 1);
  recipients_layout->addWidget(select_all_, 0, 1);
  recipients_layout->addWidget(select_none_, 1, 1);
  recipients_layout->setRowStretch(2, 1);
  tabs_->addTab(recipients_page, QStringLiteral("Recipients"));

  auto* time_page = new QWidget;
  due_date_ = new QDateTimeEdit(time_page);
  vaulder_gui::SetUpDatePicker(*due_date_, true);
  due_date_->setCalendarPopup(true);
  due_time_ = new OptionalTimeEdit(vaulder_gui::TimeOfDayFormat(), time_page);
  completed_ = new QCheckBox(QStringLiteral("Completed"), time_page);
  completed_date_ = new QDateTimeEdit(time_page);
  vaulder_gui::SetUpDatePicker(*completed_date_, true);
  completed_date_->setCalendarPopup(true);
  completed_time_ = new OptionalTimeEdit(vaulder_gui::TimeOfDayFormat(), time_page);
  completor_label_ = new QLabel(QStringLiteral("By:"), time_page);
  completor_ = new QLineEdit(time_page);
  auto* time_layout = new QGridLayout(time_page);
  time_layout->addWidget(new QLabel(QStringLiteral("Due:"), time_page), 0, 0);
  time_layout->addWidget(due_date_, 0, 1);
  time_layout->addWidget(due_time_, 0, 2);
  time_layout->addWidget(completed_, 1, 0);
  time_layout->addWidget(completed_date_, 1, 1);
  time_layout->addWidget(completed_time_, 1, 2);
  time_layout->addWidget(completor_label_, 2, 0);
  time_layout->addWidget(completor_, 2, 1, 1, 2);
  time_layout->setRowStretch(3, 1);
  tabs_->addTab(time_page, QStringLiteral("Time"));

  assigned_by_ = new QLabel(this);
  // Plain text keeps a user name with markup characters from being drawn as rich text.
  assigned_by_->setTextFormat(Qt::PlainText);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  auto* help = new QPushButton(QStringLiteral("Help"), this);
  connect(help, &QPushButton::clicked, this, [this] { vaulder_gui::RequestHelp(this); });
  ok_->setDefault(true);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("Assigned by:"), this));
  bottom->addWidget(assigned_by_, 1);
  bottom->addWidget(ok_);
  bottom->addWidget(cancel_);
  bottom->addWidget(help);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_, 1);
  layout->addLayout(bottom);
  resize(520, 360);

  connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  // `clicked` fires for the user's clicks but not for setChecked. With `toggled`, filling in a
  // completed task would run OnCompleted and replace the stored completor and date with the
  // current user and time.
  connect(completed_, &QCheckBox::clicked, this, [this] { OnCompleted(); });
  connect(select_all_, &QPushButton::clicked, this, [this] { OnSelectAll(); });
  connect(select_none_, &QPushButton::clicked, this, [this] { OnSelectNone(); });
  // Changes go straight to the page's modified flag, which accept() and reject() read back. The
  // Completed box has no link of its own: OnCompleted changes the completor's text, and that marks
  // the page.
  auto mark = [this] { page_.MarkModified(); };
  connect(description_, &QLineEdit::textChanged, &page_, mark);
  connect(completor_, &QLineEdit::textChanged, &page_, mark);
  connect(details_, &QPlainTextEdit::textChanged, &page_, mark);
  // The casts give the braced list one element type; a time edit is a date-time edit and emits the
  // same signal.
  for (QDateTimeEdit* edit :
       {due_date_, completed_date_, static_cast<QDateTimeEdit*>(due_time_->Edit()),
        static_cast<QDateTimeEdit*>(completed_time_->Edit())}) {
    connect(edit, &QDateTimeEdit::dateTimeChanged, &page_, mark);
  }
  connect(due_time_->Given(), &QCheckBox::toggled, &page_, mark);
  connect(completed_time_->Given(), &QCheckBox::toggled, &page_, mark);
  // The signal comes for other changes of a row too, not just its check, so the handler compares
  // the state with the one it stored last. `filling_` holds it off while code, not the user, sets
  // the rows.
  connect(recipients_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
    if (column != 0 || filling_) return;
    const int now = row->checkState(0);
    if (now == row->data(0, kRecipientCheckRole).toInt()) return;  // not a change of the check
    // A read-only dialog leaves the rows clickable, so the check is put back to the stored state.
    // The restoring call emits the signal again, which `filling_` ends at once.
    if (read_only_) {
      filling_ = true;
      row->setCheckState(0, static_cast<Qt::CheckState>(row->data(0, kRecipientCheckRole).toInt()));
      filling_ = false;
      return;
    }
    // Storing the state emits itemChanged once more. That inner call finds the stored and the
    // shown state equal and returns, so one click marks the page once.
    row->setData(0, kRecipientCheckRole, now);
    page_.MarkModified();
  });
}

void CNewTaskDlg::OnInitDialog() {
  // Filling the fields below sends the same change signals as typing does. The scope lasts for the
  // whole method, so loading a task does not count as a change.
  SuppressScope suppress(page_);
  CResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  // Starting widths, a third for the name and the rest for the full name: a viewport of 317 with a
  // scroll bar of 17 gives 100 and 200. The floor of 300 covers a list that has not been laid out
  // yet. Saved widths loaded at the end take precedence.
  const int width = std::max(recipients_->viewport()->width(), 300) -
                    style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  recipients_->setColumnWidth(0, width / 3);
  recipients_->setColumnWidth(1, 2 * width / 3);
  ShowDetailsTab();
  description_->setText(TaskText(task_.Description));
  details_->setPlainText(TaskText(task_.Details));
  assigned_by_->setText(TaskText(task_.Creator));
  vaulder_gui::SetPickerTime(*due_date_, task_.DueTime);
  // The time field is filled only if the task carries a time of day and its moment can be shown.
  // Otherwise it stays empty, and Moment reports the time as not given again on OK.
  if (task_.DueTimeOfDayGiven != 0 && vaulder_gui::IsShownTime(task_.DueTime)) {
    due_time_->SetTime(vaulder_gui::ShownDateTime(task_.DueTime).time());
  } else {
    due_time_->SetEmpty();
  }
  vaulder_gui::SetPickerTime(*completed_date_, task_.CompletedTime);
  if (task_.CompletedTimeOfDayGiven != 0 && vaulder_gui::IsShownTime(task_.CompletedTime)) {
    completed_time_->SetTime(vaulder_gui::ShownDateTime(task_.CompletedTime).time());
  } else {
    completed_time_->SetEmpty();
  }
  completed_->setChecked(task_.Complete);
  EnableCompletion(task_.Complete);
  completor_->setText(TaskText(task_.CompletedBy));

  // Each row's check is set before its stored state exists. Without the flag, a read-only dialog
  // would see a checked row with no stored state, read that as unchecked and take the check away
  // again.
  filling_ = true;
  // The rows are the document's current members, and a member is checked when the task names them.
  // Since accept() gathers recipients from the rows, a recipient who is no longer a member is not
  // in the list that OK stores.
  const vaulder_object_share_list& members = params_.info->get_share_list();
  int32_t position = members.get_first_share_position();
  // The position serves as the iterator: get_next_share moves it on and a negative value ends the
  // walk, so an empty list adds no rows.
  while (position >= 0) {
    std::string name;
    uint32_t permissions = 0;
    members.get_next_share(&position, &name, &permissions);
    auto* row = new QTreeWidgetItem(recipients_);
    row->setText(0, TaskText(name));
    row->setText(1, TaskText(params_.host->GetUserFullName(name)));
    const bool checked =
        std::find(task_.Recipients.begin(), task_.Recipients.end(), name) != task_.Recipients.end();
    row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    row->setData(0, kRecipientCheckRole, static_cast<int>(row->checkState(0)));
  }
  filling_ = false;
  vaulder_gui::FitColumnsToContent(*recipients_);

  if (read_only_) {
    // Every control of the time tab greys alike, the completor's name with them; nothing can
    // change, so there is nothing to confirm and Cancel closes, as on the pages.
    for (QWidget* control :
         {static_cast<QWidget*>(due_date_), static_cast<QWidget*>(due_time_),
          static_cast<QWidget*>(completed_date_), static_cast<QWidget*>(completed_time_),
          static_cast<QWidget*>(completed_), static_cast<QWidget*>(completor_),
          static_cast<QWidget*>(completor_label_), static_cast<QWidget*>(select_all_),
          static_cast<QWidget*>(select_none_)}) {
      control->setEnabled(false);
    }
    vaulder_gui::SetFieldReadOnly(description_, true);
    vaulder_gui::SetFieldReadOnly(completor_, true);
    vaulder_gui::SetFieldReadOnly(details_, true);
    // With OK disabled the default moves to Cancel, so that Enter still closes the dialog.
    ok_->setEnabled(false);
    ok_->setDefault(false);
    cancel_->setDefault(true);
  }
  LoadPlacement(parentWidget(), vaulder_gui::kDialogSettingsSection, kTaskPlacement);
  vaulder_gui::LoadListColumnWidths(static_cast<vaulder_gui::CszListCtrl&>(*recipients_),
                                    vaulder_gui::kDialogSettingsSection, kTaskColumns);
}

// The numbers follow the order in which the constructor adds the tabs; a tab inserted before
// another shifts them.
void CNewTaskDlg::ShowDetailsTab() { tabs_->setCurrentIndex(0); }
void CNewTaskDlg::ShowRecipientsTab() { tabs_->setCurrentIndex(1); }
void CNewTaskDlg::ShowTimeTab() { tabs_->setCurrentIndex(2); }

// Greys the completor, date and time together with the Completed box. A read-only dialog returns
// first, so nothing here can enable a control that OnInitDialog disabled.
void CNewTaskDlg::EnableCompletion(bool done) {
  if (read_only_) return;
  completor_->setEnabled(done);
  completor_label_->setEnabled(done);
  completed_date_->setEnabled(done);
  completed_time_->setEnabled(done);
}

// Ticking proposes the current user and the present moment, which the user may still change.
// Unticking clears the name and leaves the greyed date as it is; the tasks list shows a completed
// date only for a complete task.
void CNewTaskDlg::OnCompleted() {
  if (read_only_) return;
  const bool done = completed_->isChecked();
  EnableCompletion(done);
  if (done) {
    completor_->setText(TaskText(params_.host->GetCurrentUserName()));
    // A clock given in the parameters takes precedence, so the moment can be controlled from
    // outside; otherwise the system's is read.
    platform::Clock& clock = params_.clock != nullptr ? *params_.clock : platform::SystemClock();
    vaulder_gui::SetPickerTime(*completed_date_, clock.Now());
  } else {
    completor_->clear();
  }
}

// Rows that change go through the itemChanged handler, which stores their new state and marks the
// page. If every row is already checked, nothing is marked.
void CNewTaskDlg::OnSelectAll() {
  if (read_only_) return;
  for (int i = 0; i < recipients_->topLevelItemCount(); ++i) {
    recipients_->topLevelItem(i)->setCheckState(0, Qt::Checked);
  }
}

void CNewTaskDlg::OnSelectNone() {
  if (read_only_) return;
  for (int i = 0; i < recipients_->topLevelItemCount(); ++i) {
    recipients_->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
  }
}

void CNewTaskDlg::SaveLayout() {
  SavePlacement(vaulder_gui::kDialogSettingsSection, kTaskPlacement);
  vaulder_gui::SaveListColumnWidths(static_cast<vaulder_gui::CszListCtrl&>(*recipients_),
                                    vaulder_gui::kDialogSettingsSection, kTaskColumns);
}

// Works in two stages: first the checks, which may keep the dialog open with a balloon at the
// wrong field, then the writing. `task_` is not touched until the last check has passed, so a
// refused OK leaves the task as it was.
void CNewTaskDlg::accept() {
  // The tab is switched first, so that the balloon and the focus go to a visible field.
  if (description_->text().isEmpty()) {
    ShowDetailsTab();
    vaulder_gui::ShowBalloonTip(description_, QStringLiteral("Invalid Task Description"),
                                QStringLiteral("Task description cannot be empty"), this,
                                WarningIcon(this));
    description_->setFocus();
    return;
  }
  // With nothing modified the dialog ends as a cancel, and the caller neither replaces the task
  // nor redraws its row.
  if (!page_.IsModified()) {
    done(2);
    return;
  }
  int32_t due_given = 0;
  const int64_t due = Moment(*due_date_, *due_time_, due_given);
  int32_t completed_given = 0;
  const int64_t completed = Moment(*completed_date_, *completed_time_, completed_given);
  const bool done_now = completed_->isChecked();
  // The completor is required just for a completed task; unticking the box clears the name, and an
  // open task is stored without one.
  if (done_now && completor_->text().isEmpty()) {
    ShowTimeTab();
    vaulder_gui::ShowBalloonTip(completor_, QStringLiteral("Invalid Completor"),
                                QStringLiteral("Completor name cannot be empty"), this,
                                WarningIcon(this));
    completor_->setFocus();
    return;
  }
  std::vector<std::string> recipients;
  for (int i = 0; i < recipients_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = recipients_->topLevelItem(i);
    // The user name in column 0 is what the task stores; the full name is for display.
    if (row->checkState(0) == Qt::Checked) recipients.push_back(row->text(0).toStdString());
  }
  // `task_` refers to the caller's object. For an edit that is the task held by the metadata, so
  // these assignments change it in place.
  task_.Description = description_->text().toStdString();
  task_.Details = details_->toPlainText().toStdString();
  task_.Recipients = recipients;
  task_.DueTime = due;
  task_.DueTimeOfDayGiven = due_given;
  task_.Complete = done_now;
  task_.CompletedTime = completed;
  task_.CompletedTimeOfDayGiven = completed_given;
  task_.CompletedBy = completor_->text().toStdString();
  SaveLayout();
  done(1);
}

// Answering no keeps the dialog open with its fields intact. Otherwise it ends with 2, and putting
// the modified flag back is left to the page.
void CNewTaskDlg::reject() {
  if (page_.IsModified() &&
      !AskPropertiesYesNo(this, QStringLiteral("Are you sure you want to discard your changes?"))) {
    return;
  }
  SaveLayout();
  done(2);
}

// The page.

CDocTasksDlg::CDocTasksDlg(DocDialogParams& params)
    : CDocResizeDialog(params.parent),
      RegisteredDialog(this, true),
      params_(params),
      metadata_(PageMetadata(*params.info, "CDocTasksDlg::CDocTasksDlg")) {
  metadata_.SetHeader(&PageHeader(*params.info, "CDocTasksDlg::CDocTasksDlg"));
  setWindowTitle(QStringLiteral("Vaulder - Document Tasks"));
  MakeBanner(QStringLiteral("Document tasks"));
  MakeButtons();
  who_ = new QComboBox(this);
  state_ = new QComboBox(this);
  // Both lists are sorted by their texts; each item's data is its view number.
  const std::pair<const char*, int> who[] = {
      {"All Tasks", 0}, {"Tasks Assigned By You", 2}, {"Tasks Assigned For You", 1}};
  // The view number travels as item data because the display order differs from it: the second
  // entry, "Tasks Assigned By You", has number 2. UpdateList reads the data, so entries can be
  // reordered freely.
  for (auto [text, data] : who) who_->addItem(QString::fromLatin1(text), data);
  const std::pair<const char*, int> states[] = {
      {"Complete and Incomplete", 0}, {"Complete only", 2}, {"Incomplete only", 1}};
  for (auto [text, data] : states) state_->addItem(QString::fromLatin1(text), data);
  auto* list = new CTasksListCtrl;
  list->on_context_menu = [this](const QPoint& at) { ShowContextMenu(at); };
  list_ = list;
  list_->setColumnCount(3);
  list_->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Due Date"),
                          QStringLiteral("Completed Date")});
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* side = new QVBoxLayout;
  side->addWidget(OkButton());
  side->addWidget(CancelButton());
  side->addWidget(HelpButton());
  side->addSpacing(12);
  const std::pair<int, const char*> commands[] = {
      {kNew, "&New..."}, {kEdit, "&Edit..."}, {kRemove, "&Remove"}};
  for (auto [id, label] : commands) {
    auto* button = new QPushButton(QString::fromLatin1(label), this);
    // The buttons are registered here before the connections below look them up by id; an id that
    // is not registered yields null.
    buttons_.emplace_back(id, button);
    side->addWidget(button);
  }
  side->addStretch(1);
  auto* views = new QHBoxLayout;
  views->addWidget(who_);
  views->addWidget(state_);
  views->addStretch(1);
  auto* lists = new QVBoxLayout;
  lists->addLayout(views);
  lists->addWidget(list_, 1);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(10, 6, 10, 10);
  body->addLayout(lists, 1);
  body->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Banner());
  layout->addLayout(body, 1);
  resize(600, 420);

  connect(Button(kNew), &QPushButton::clicked, this, [this] { OnNew(); });
  connect(Button(kEdit), &QPushButton::clicked, this, [this] { OnEdit(); });
  connect(Button(kRemove), &QPushButton::clicked, this, [this] { OnRemove(); });
  // `activated` comes from the user's choice alone, not from setCurrentIndex, which is why
  // OnInitDialog calls UpdateList itself.
  connect(who_, &QComboBox::activated, this, [this] { UpdateList(); });
  connect(state_, &QComboBox::activated, this, [this] { UpdateList(); });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { EnableButtons(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
}

QPushButton* CDocTasksDlg::Button(int id) const {
  for (const auto& [key, button] : buttons_) {
    if (key == id) return button;
  }
  return nullptr;
}

// Gives the state number that UpdateRowImages stored beside the icon, since an icon cannot be
// compared.
int CDocTasksDlg::RowImage(QTreeWidgetItem* row) { return row->data(0, kTaskImageRole).toInt(); }

std::string CDocTasksDlg::UserName() const { return params_.host->GetCurrentUserName(); }

int64_t CDocTasksDlg::Now() const {
  return (params_.clock != nullptr ? *params_.clock : platform::SystemClock()).Now();
}

// Either a read-only page or reader access is enough to rule out changes.
bool CDocTasksDlg::IsWritable() const {
  return !params_.read_only && params_.access != kAccessReader;
}

// Goes by the selection, not the current item: after a right click on empty space there may still
// be a current item, but nothing is selected.
QTreeWidgetItem* CDocTasksDlg::Selected() const {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  return selected.isEmpty() ? nullptr : selected.front();
}

void CDocTasksDlg::OnInitDialog() {
  CDocResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  list_->setIconSize(QSize(16, 16));
  // Three equal columns: with a viewport of 317 and a scroll bar of 17 each gets 100. These are
  // starting values, which the fitting and the saved widths below may replace.
  const int width = (std::max(list_->viewport()->width(), 300) -
                     style()->pixelMetric(QStyle::PM_ScrollBarExtent)) /
                    3;
  for (int column = 0; column < 3; ++column) list_->setColumnWidth(column, width);
  who_->setCurrentIndex(0);
  state_->setCurrentIndex(0);
  // EnableButtons changes the label only when a row is selected, so with an empty list this is the
  // text that stays.
  if (!IsWritable()) Button(kEdit)->setText(QStringLiteral("&View.."));
  Button(kRemove)->setEnabled(IsWritable());
  UpdateList();
  vaulder_gui::FitColumnsToContent(*list_);
  EnableButtons();
  LoadPlacement(parentWidget(), vaulder_gui::kDialogSettingsSection, kTasksPlacement);
  vaulder_gui::LoadListColumnWidths(static_cast<vaulder_gui::CszListCtrl&>(*list_),
                                    vaulder_gui::kDialogSettingsSection, kTasksColumns);
}

// Rebuilds the rows from the metadata for the two chosen views, who and state. Earlier rows are
// deleted, so no pointer to a row may be kept across this call.
void CDocTasksDlg::UpdateList() {
  const int who = who_->currentData().toInt();
  const int state = state_->currentData().toInt();
  // The filters below know the numbers 0 to 2; another value means that the combo box entries and
  // this method no longer agree.
  if (who < 0 || who > 2 || state < 0 || state > 2) VAULDER_FATAL("CDocTasksDlg::UpdateList");
  list_->clear();
  const std::string user = UserName();
  const auto& tasks = metadata_.GetTasks();
  for (size_t i = 0; i < tasks.size(); ++i) {
    const CTask& task = *tasks[i];
    // This is the task's place in the metadata, not its row. With three tasks of which the second
    // is complete, "Incomplete only" gives two rows that carry 0 and 2.
    const auto index = static_cast<int32_t>(i);
    if (who == 1 && !metadata_.IsTaskRecipient(index, user)) continue;
    if (who == 2 && task.Creator != user) continue;
    if (state == 1 && task.Complete) continue;
    if (state == 2 && !task.Complete) continue;
    SetTaskRow(new QTreeWidgetItem(list_), task, index);
  }
  // Runs once after the loop, since it goes over the whole list anyway.
  UpdateRowImages();
  // Selecting the first row sends the selection signal, which sets the buttons for that task.
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
}

void CDocTasksDlg::SetTaskRow(QTreeWidgetItem* row, const CTask& task, int32_t index) {
  row->setText(0, TaskText(task.Description));
  // The time is shown only when one was given; otherwise the stored moment's time part would look
  // like a chosen one.
  row->setText(1, TaskText(task.DueTimeOfDayGiven != 0 ? vaulder_gui::DateTimeString(task.DueTime)
                                                       : vaulder_gui::DateString(task.DueTime)));
  row->setText(2, task.Complete ? TaskText(task.CompletedTimeOfDayGiven != 0
                                               ? vaulder_gui::DateTimeString(task.CompletedTime)
                                               : vaulder_gui::DateString(task.CompletedTime))
                                : QString());
  // Set before EnableButtons, which reads the index back from the selected row.
  row->setData(0, Qt::UserRole, index);
  EnableButtons();
}

// Sets state and icon anew for the whole list. The clock is read once, so that rows with the same
// due time cannot differ in one pass.
void CDocTasksDlg::UpdateRowImages() {
  const int64_t now = Now();
  const auto& tasks = metadata_.GetTasks();
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = list_->topLevelItem(i);
    // `at` throws on an index past the end, so the rows' indices must be corrected before this
    // runs, as OnRemove does.
    const CTask& task = *tasks.at(static_cast<size_t>(row->data(0, Qt::UserRole).toInt()));
    // Completion is tested first, so a finished task is never shown as overdue. A task due at
    // exactly `now` still counts as open.
    const int image = task.Complete        ? kImageComplete
                      : task.DueTime < now ? kImageOverdue
                                           : kImageOpen;
    row->setData(0, kTaskImageRole, image);
    row->setIcon(0, TaskStateIcon(image));
  }
}

// Sets the page's buttons and, when a menu is given, its actions with the same ids, so the two
// cannot disagree. Without a new text the present label stays.
void CDocTasksDlg::EnableButtons(QMenu* menu) {
  auto set = [this, menu](int id, bool enabled, const QString& text = QString()) {
    Button(id)->setEnabled(enabled);
    if (!text.isEmpty()) Button(id)->setText(text);
    if (menu == nullptr) return;
    for (QAction* action : menu->actions()) {
      if (action->data().toInt() != id) continue;
      action->setEnabled(enabled);
      if (!text.isEmpty()) action->setText(text);
    }
  };
  set(kNew, IsWritable());
  QTreeWidgetItem* row = Selected();
  // With no task selected New keeps its state and the other two are switched off.
  if (row == nullptr) {
    set(kEdit, false);
    set(kRemove, false);
    return;
  }
  const int32_t index = row->data(0, Qt::UserRole).toInt();
  const std::string user = UserName();
  const bool creator = metadata_.GetTaskCreator(index) == user;
  const bool recipient = metadata_.IsTaskRecipient(index, user);
  // A page that is not writable can only view. A manager may edit and remove; an author may remove
  // tasks they created, and one they merely received can be edited but not removed. Example: an
  // author who is neither creator nor recipient gets View and no Remove.
  if (!IsWritable()) {
    set(kEdit, true, QStringLiteral("&View..."));
    set(kRemove, false);
  } else if (params_.access == kAccessManager) {
    set(kEdit, true, QStringLiteral("&Edit..."));
    set(kRemove, true);
  } else if (params_.access == kAccessAuthor) {
    set(kEdit, true,
        creator || recipient ? QStringLiteral("&Edit...") : QStringLiteral("&View..."));
    set(kRemove, creator);
  } else {
    // Reader access has already left through the first branch, so this is reached only by an
    // access value the page does not know.
    VAULDER_FATAL("CDocTasksDlg::EnableButtons");
  }
}

void CDocTasksDlg::ShowContextMenu(const QPoint& at) {
  QMenu menu(this);
  const std::pair<int, const char*> items[] = {
      {kNew, "&New..."}, {kEdit, "&Edit..."}, {kRemove, "Re&move"}};
  for (auto [id, label] : items) menu.addAction(QString::fromLatin1(label))->setData(id);
  // Run before the menu opens, so its items show the state for the row that the right click has
  // just selected.
  EnableButtons(&menu);
  QAction* chosen = RunMenu(menu, at);
  if (chosen == nullptr || !chosen->isEnabled()) return;
  switch (chosen->data().toInt()) {
    case kNew:
      OnNew();
      break;
    case kEdit:
      OnEdit();
      break;
    case kRemove:
      OnRemove();
      break;
    default:
      break;
  }
}

// The task stays in a local pointer until the dialog ends with 1, so a cancelled one disappears
// without having touched the metadata.
void CDocTasksDlg::OnNew() {
  if (!IsWritable()) return;
  auto task = std::make_unique<CTask>();
  task->Creator = UserName();
  task->DueTime = Now();
  task->DueTimeOfDayGiven = 0;
  task->Complete = false;
  task->CompletedTime = 0;
  task->CompletedTimeOfDayGiven = 0;
  // Taken before the dialog runs, because typing in it sets the page's flag. After a cancel the
  // earlier value comes back: a page that was clean is clean again, and one with changes keeps
  // them.
  const bool was_modified = IsModified();
  CNewTaskDlg dialog(*this, params_, *task, false);
  const int result = RunChild(dialog);
  // When the popup was killed the method leaves at once, without touching the flag or the list.
  if (result == vaulder_gui::kPopupKilled) return;
  if (result != 1) {
    if (!IsSuppressed()) SetModifiedFlag(was_modified);
    return;
  }
  // The reference is taken before the move, which empties `task` but does not move the object
  // itself; the row is then filled from that same object.
  const CTask& stored = *task;
  const int32_t index = metadata_.AddTask(std::move(task));
  // The new row is added whatever the views are set to; the filters apply at the next UpdateList.
  auto* row = new QTreeWidgetItem(list_);
  SetTaskRow(row, stored, index);
  UpdateRowImages();
  MarkModified();
}

void CDocTasksDlg::OnEdit() {
  QTreeWidgetItem* row = Selected();
  if (row == nullptr) return;
  const int32_t index = row->data(0, Qt::UserRole).toInt();
  const auto& tasks = metadata_.GetTasks();
  if (index < 0 || static_cast<size_t>(index) >= tasks.size())
    VAULDER_FATAL("CDocTasksDlg::OnEdit");
  // A reference to the task held by the metadata, not a copy: when the dialog ends with 1 its
  // fields already have the new values.
  CTask& task = *tasks[static_cast<size_t>(index)];
  const std::string user = UserName();
  // On a writable page the creator and the recipients may edit; everyone else gets the dialog
  // read-only.
  const bool read_only =
      !IsWritable() || (task.Creator != user && !metadata_.IsTaskRecipient(index, user));
  const bool was_modified = IsModified();
  CNewTaskDlg dialog(*this, params_, task, read_only);
  const int result = RunChild(dialog);
  if (result == 1) {
    // Passes the object that already stands at this index, so the index and the other rows stay
    // valid.
    metadata_.ReplaceTask(&task, index);
    SetTaskRow(row, task, index);
    UpdateRowImages();
    MarkModified();
  } else if (result == 2) {
    if (!IsSuppressed()) SetModifiedFlag(was_modified);
  }
}

void CDocTasksDlg::OnRemove() {
  QTreeWidgetItem* row = Selected();
  if (row == nullptr) return;
  if (!AskPropertiesYesNo(this,
                          QStringLiteral("Are you sure you want to delete the selected task?"))) {
    return;
  }
  // Read before the row is deleted, since the index lives in the row's data.
  const int32_t index = row->data(0, Qt::UserRole).toInt();
  // The row goes while the metadata is still complete, so if the deletion moves the selection,
  // EnableButtons still finds matching indices.
  delete row;
  metadata_.RemoveTask(index, UserName());
  // Closes the gap left by the removed task: after removing index 1, rows with 2 and 3 become 1
  // and 2, and a row with 0 stays. Skipping this would make later commands act on the wrong task.
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* other = list_->topLevelItem(i);
    const int32_t at = other->data(0, Qt::UserRole).toInt();
    if (at > index) other->setData(0, Qt::UserRole, at - 1);
  }
  // Must follow the renumbering: of four tasks three are left, and a row still carrying 3 would be
  // out of range.
  UpdateRowImages();
  MarkModified();
  // Repeated with the corrected indices, because the rights depend on who created the task that is
  // selected now.
  EnableButtons();
}

// New, Edit and Remove have already put their changes into the metadata, so there is nothing to
// collect; OK saves the layout and ends with 1.
void CDocTasksDlg::accept() {
  SavePlacement(vaulder_gui::kDialogSettingsSection, kTasksPlacement);
  vaulder_gui::SaveListColumnWidths(static_cast<vaulder_gui::CszListCtrl&>(*list_),
                                    vaulder_gui::kDialogSettingsSection, kTasksColumns);
  done(1);
}

void CDocTasksDlg::reject() {
  // Comes before the saving, so a user who chooses to stay gets the page back with nothing stored.
  if (!ConfirmDiscard()) return;
  SavePlacement(vaulder_gui::kDialogSettingsSection, kTasksPlacement);
  vaulder_gui::SaveListColumnWidths(static_cast<vaulder_gui::CszListCtrl&>(*list_),
                                    vaulder_gui::kDialogSettingsSection, kTasksColumns);
  done(2);
}

}  // namespace vaulder_app
