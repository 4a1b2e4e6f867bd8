// CMsgSearchView: the message search form, the top row of the messages pane while the "Search
// Messages" filter is selected. The text filter (find text in subjects and bodies) is always
// there; "&Advanced >>" adds the sender, recipient, date and folder filters below it. The form
// has two heights: the full one, and the basic one (the full height times the basic ratio)
// that ends just above the advanced filters. Search turns the form into a `MsgSearchCriteria`;
// Reset empties the form and the results. What the form asks of the message area comes through
// `MsgSearchFormServices`. GUI thread only.
#ifndef APP_MESSAGES_MSG_SEARCH_VIEW_H
#define APP_MESSAGES_MSG_SEARCH_VIEW_H

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/messages/msg_search.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vaulder_app {

class CheckedDateEdit;

struct MsgSearchFormServices {
  // Every user name of the local database; the user the search runs for.
  std::function<std::vector<std::string>()> user_names;
  std::function<std::string()> current_user;
  // Runs the search with the criteria.
  std::function<void(const MsgSearchCriteria&)> search;
  // Empties the Search Messages filter and shows the list, the status and the counts again.
  std::function<void()> clear_results;
  // The Advanced button: the pane keeps the row shown and toggles the advanced part.
  std::function<void()> toggle_advanced;
};

class CMsgSearchView final : public QWidget {
 public:
  static constexpr double kBasicRatio = 0.5083;
  // The form's full size in pixels (the layout's own units).
  static constexpr int kFormWidth = 600;
  static constexpr int kFormHeight = 240;
  // The first 12 controls are the advanced part.
  static constexpr int kAdvancedCount = 12;

  explicit CMsgSearchView(QWidget* parent = nullptr);

  void Initialize() {}
  // Links the form to the area; until then ResetForm does nothing.
  void Link(MsgSearchFormServices services);
  bool IsLinked() const { return linked_; }

  // Both must be above 0, else a broken invariant.
  void SetSizes(int full_height, double basic_ratio);
  void GetSizes() const;
  int FullHeight() const { return full_height_; }
  int BasicHeight() const;

  void ShowAdvanced(bool shown);
  bool IsAdvancedShown() const { return advanced_shown_; }
  // The starting state: the office's users in both lists, no dates, no text, Subject and
  // Body, All Folders.
  void ResetForm();
  void EnableSearchControls();
  void DisableSearchControls();
  // The keyboard focus is inside the form.
  bool IsEditing() const;

  // The criteria the form holds now (what Search hands over).
  MsgSearchCriteria BuildCriteria() const;

  // The buttons' work.
  void OnSearch();
  void OnReset();

  // The 22 controls in their order.
  const std::vector<QWidget*>& Controls() const { return controls_; }
  QComboBox* SenderList() const { return sender_; }
  QComboBox* RecipientList() const { return recipient_; }
  CheckedDateEdit* FromDate() const { return from_; }
  CheckedDateEdit* ToDate() const { return to_; }
  QLineEdit* FindEdit() const { return find_; }
  QCheckBox* SubjectCheck() const { return subject_; }
  QCheckBox* BodyCheck() const { return body_; }
  QRadioButton* AllFolders() const { return all_; }
  QRadioButton* InboxOnly() const { return inbox_; }
  QRadioButton* SentOnly() const { return sent_; }
  QCheckBox* IncludeDeletedCheck() const { return include_deleted_; }
  QCheckBox* CaseSensitiveCheck() const { return case_sensitive_; }
  QPushButton* SearchButton() const { return search_; }
  QPushButton* ResetButton() const { return reset_; }
  QPushButton* AdvancedButton() const { return advanced_; }

 private:
  MsgSearchFormServices services_;
  bool linked_ = false;
  bool advanced_shown_ = false;
  int full_height_ = 0;
  double basic_ratio_ = 0;
  std::vector<QWidget*> controls_;
  QComboBox* sender_ = nullptr;
  QComboBox* recipient_ = nullptr;
  CheckedDateEdit* from_ = nullptr;
  CheckedDateEdit* to_ = nullptr;
  QLineEdit* find_ = nullptr;
  QCheckBox* subject_ = nullptr;
  QCheckBox* body_ = nullptr;
  QRadioButton* all_ = nullptr;
  QRadioButton* inbox_ = nullptr;
  QRadioButton* sent_ = nullptr;
  QCheckBox* include_deleted_ = nullptr;
  QCheckBox* case_sensitive_ = nullptr;
  QPushButton* search_ = nullptr;
  QPushButton* reset_ = nullptr;
  QPushButton* advanced_ = nullptr;
};

}  // namespace vaulder_app

#endif  // APP_MESSAGES_MSG_SEARCH_VIEW_H
