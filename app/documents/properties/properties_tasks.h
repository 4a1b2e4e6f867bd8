// The tasks page ("Vaulder - Document Tasks"): the tasks of one document, listed through two
// views (whose tasks, which states), added, edited, completed and removed in memory through
// the task operations of the metadata object of the page's object information. The task
// dialog ("Vaulder - Task") shows, writes or edits one task on three tabs. Both end with 1
// (OK), 2 (Cancel) or -2 (closed by the popup registry). GUI thread only.
//
// The page is writable when it is not read-only and the access level is not Reader; the task
// dialog opens read-only on a page that is not writable, or for a user who is neither the
// task's creator nor one of its recipients (exact comparison of user names).
#ifndef APP_DOCUMENTS_PROPERTIES_PROPERTIES_TASKS_H
#define APP_DOCUMENTS_PROPERTIES_PROPERTIES_TASKS_H

#include <vector>

#include "app/documents/properties/properties_page.h"

class CTask;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace vaulder_app {

// A time of day that can be empty ("no time of day"): a check box beside the time field, as
// the date/time control's "show none" box; cleared, the field holds no time.
class OptionalTimeEdit final : public QWidget {
 public:
  explicit OptionalTimeEdit(const QString& format, QWidget* parent = nullptr);
  bool IsEmpty() const;
  void SetEmpty();
  void SetTime(const QTime& time);
  QTime Time() const;
  QTimeEdit* Edit() const { return edit_; }
  QCheckBox* Given() const { return given_; }

 private:
  QCheckBox* given_;
  QTimeEdit* edit_;
};

class CNewTaskDlg final : public vaulder_gui::CResizeDialog, public vaulder_gui::RegisteredDialog {
 public:
  // `task` is the page's own task object, kept by the caller.
  CNewTaskDlg(CDocResizeDialog& page, DocDialogParams& params, CTask& task, bool read_only);

  void accept() override;
  void reject() override;

  void ShowDetailsTab();
  void ShowRecipientsTab();
  void ShowTimeTab();
  void OnCompleted();
  void OnSelectAll();
  void OnSelectNone();

  QTabWidget* Tabs() const { return tabs_; }
  QLineEdit* Description() const { return description_; }
  QPlainTextEdit* Details() const { return details_; }
  QTreeWidget* Recipients() const { return recipients_; }
  QDateTimeEdit* DueDate() const { return due_date_; }
  OptionalTimeEdit* DueTime() const { return due_time_; }
  QCheckBox* Completed() const { return completed_; }
  QDateTimeEdit* CompletedDate() const { return completed_date_; }
  OptionalTimeEdit* CompletedTime() const { return completed_time_; }
  QLineEdit* Completor() const { return completor_; }
  QLabel* AssignedBy() const { return assigned_by_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* SelectAll() const { return select_all_; }
  QPushButton* SelectNone() const { return select_none_; }

 protected:
  void OnInitDialog() override;

 private:
  void EnableCompletion(bool done);
  void SaveLayout();

  CDocResizeDialog& page_;
  DocDialogParams& params_;
  CTask& task_;
  bool read_only_;
  bool filling_ = false;
  QTabWidget* tabs_;
  QLineEdit* description_;
  QPlainTextEdit* details_;
  QTreeWidget* recipients_;
  QPushButton* select_all_;
  QPushButton* select_none_;
  QDateTimeEdit* due_date_;
  OptionalTimeEdit* due_time_;
  QCheckBox* completed_;
  QDateTimeEdit* completed_date_;
  OptionalTimeEdit* completed_time_;
  QLabel* completor_label_;
  QLineEdit* completor_;
  QLabel* assigned_by_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

class CDocTasksDlg final : public CDocResizeDialog, public vaulder_gui::RegisteredDialog {
 public:
  enum : int { kNew = 1009, kEdit = 1276, kRemove = 1063 };
  // The task pictures.
  enum : int { kImageOpen = 0, kImageOverdue = 1, kImageComplete = 2 };

  explicit CDocTasksDlg(DocDialogParams& params);

  void accept() override;
  void reject() override;

  void UpdateList();
  void EnableButtons(QMenu* menu = nullptr);
  void UpdateRowImages();
  void OnNew();
  void OnEdit();
  void OnRemove();
  void ShowContextMenu(const QPoint& at);

  QComboBox* WhoBox() const { return who_; }
  QComboBox* StateBox() const { return state_; }
  QTreeWidget* List() const { return list_; }
  QPushButton* Button(int id) const;
  // The picture index a row shows (kImageOpen ...), as last set.
  static int RowImage(QTreeWidgetItem* row);

 protected:
  void OnInitDialog() override;

 private:
  bool IsWritable() const;
  void SetTaskRow(QTreeWidgetItem* row, const CTask& task, int32_t index);
  QTreeWidgetItem* Selected() const;
  std::string UserName() const;
  int64_t Now() const;

  DocDialogParams& params_;
  VaulderDocumentMetadata& metadata_;
  QComboBox* who_;
  QComboBox* state_;
  QTreeWidget* list_;
  std::vector<std::pair<int, QPushButton*>> buttons_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_PROPERTIES_PROPERTIES_TASKS_H
