// CDocSearchView: the document search form, the top row of the documents pane while the
// "Search Documents" filter is selected. The text filter (find text, the fields to look in)
// is always there; "&Advanced >>" adds the user, status, date and size filters below it. The
// form has two heights: the full one, and the basic one (the full height times the basic
// ratio) that ends just above the advanced filters. Search turns the form into a
// `DocSearchCriteria` for the documents area; Reset empties the form and the results. What
// the form asks of the area comes through `DocSearchFormServices`. GUI thread only.
#ifndef APP_DOCUMENTS_LIST_DOC_SEARCH_VIEW_H
#define APP_DOCUMENTS_LIST_DOC_SEARCH_VIEW_H

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/documents/list/doc_search_criteria.h"
#include "app/widgets/checked_date_edit.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vaulder_app {

struct DocSearchFormServices {
  // The office's user names and document status texts.
  std::function<std::vector<std::string>()> user_names;
  std::function<std::vector<std::string>()> status_texts;
  // Runs the search with the criteria.
  std::function<void(const DocSearchCriteria&)> search;
  // Empties the Search Documents filter, shows the current filter and the counts again.
  std::function<void()> clear_results;
  // Gives the search row of the pane a new height.
  std::function<void(int height)> set_row_height;
};

class CDocSearchView final : public QWidget {
 public:
  static constexpr double kBasicRatio = 0.546;
  // The form's full size in pixels (the layout's own units).
  static constexpr int kFormWidth = 600;
  static constexpr int kFormHeight = 280;

  explicit CDocSearchView(QWidget* parent = nullptr);

  // Fills the fixed lists (relation "Shared with", date kind "Created", size "At least").
  void Initialize();
  // Links the form to the area; until then FillUserLists does nothing.
  void Link(DocSearchFormServices services);
  bool IsLinked() const { return linked_; }

  // Both must be above 0, else a broken invariant.
  void SetSizes(int full_height, double basic_ratio);
  void GetSizes() const;
  int FullHeight() const { return full_height_; }
  int BasicHeight() const;

  void ShowAdvanced(bool shown);
  bool IsAdvancedShown() const { return advanced_shown_; }
  // Resets the form to its starting state with the office's users and status texts.
  void FillUserLists();
  void EnableControls();
  void DisableControls();
  // The keyboard focus is inside the form.
  bool IsEditing() const;

  // The criteria the form holds now (what Search hands over).
  DocSearchCriteria BuildCriteria() const;

  // The buttons' work.
  void OnSearch();
  void OnReset();
  void OnAdvanced();

  // The 29 controls in their order (the first 13 are the advanced part).
  const std::vector<QWidget*>& Controls() const { return controls_; }
  QComboBox* RelationList() const { return relation_; }
  QComboBox* UserList() const { return user_; }
  QComboBox* StatusList() const { return status_; }
  QComboBox* DateKindList() const { return date_kind_; }
  CheckedDateEdit* FromDate() const { return from_; }
  CheckedDateEdit* ToDate() const { return to_; }
  QComboBox* SizeKindList() const { return size_kind_; }
  QLineEdit* SizeEdit() const { return size_; }
  QLineEdit* FindEdit() const { return find_; }
  // Name, Folder, Description, Content, Notes, Tasks, Flags, Version Descriptions.
  QCheckBox* FieldCheck(int i) const { return fields_[i]; }
  QCheckBox* IncludeDeletedCheck() const { return include_deleted_; }
  QCheckBox* CaseSensitiveCheck() const { return case_sensitive_; }
  QPushButton* SearchButton() const { return search_; }
  QPushButton* ResetButton() const { return reset_; }
  QPushButton* AdvancedButton() const { return advanced_; }

 private:
  DocSearchFormServices services_;
  bool linked_ = false;
  bool advanced_shown_ = false;
  int full_height_ = 0;
  double basic_ratio_ = 0;
  std::vector<QWidget*> controls_;
  QComboBox* relation_ = nullptr;
  QComboBox* user_ = nullptr;
  QComboBox* status_ = nullptr;
  QComboBox* date_kind_ = nullptr;
  CheckedDateEdit* from_ = nullptr;
  CheckedDateEdit* to_ = nullptr;
  QComboBox* size_kind_ = nullptr;
  QLineEdit* size_ = nullptr;
  QLineEdit* find_ = nullptr;
  QCheckBox* fields_[8] = {};
  QCheckBox* include_deleted_ = nullptr;
  QCheckBox* case_sensitive_ = nullptr;
  QPushButton* search_ = nullptr;
  QPushButton* reset_ = nullptr;
  QPushButton* advanced_ = nullptr;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_LIST_DOC_SEARCH_VIEW_H
