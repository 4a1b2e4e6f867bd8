// QuestionAnswerRows: the five password-reset questions (editable drop-down lists of the
// office's questions) with their secret answers, "&Mask" and "Caps Lock", as the enrolment
// dialog and the first-login wizard's questions page show them. The answers start in clear;
// Mask hides them all. Pointing at a question shows its whole text.
#ifndef APP_USERS_SECURITY_QA_ROWS_H
#define APP_USERS_SECURITY_QA_ROWS_H

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/users/dialog_controls.h"
#include "engine/secure/obfuscated_string.h"
#include "gui_components/controls/caps_button.h"
#include "gui_components/secure_edit/secure_edit_ex.h"

namespace vaulder_app {

class SessionPort;

// The control ids of the rows, in order.
inline constexpr std::array<int, 5> kQuestionBoxIds = {
    kControlQuestion1, kControlQuestion2, kControlQuestion3, kControlQuestion4, kControlQuestion5};
inline constexpr std::array<int, 5> kAnswerBoxIds = {
    kControlAnswer1, kControlAnswer2, kControlAnswer3, kControlAnswer4, kControlAnswer5};

// The grid's column weights (questions wider than answers) and the right-aligned row of
// "&Mask" and "Caps Lock" under it; both rows' pages use them.
QHBoxLayout* MaskAndCapsRow(QGridLayout& grid, QWidget* mask, QWidget* caps);

class QuestionAnswerRows final : public QWidget {
 public:
  explicit QuestionAnswerRows(QWidget* parent = nullptr);

  // Adds `questions` to every list in one order drawn by the engine; false (lists left empty)
  // when the engine cannot draw one. An order that is not a permutation of the list is a
  // broken invariant naming `function`.
  bool FillQuestions(SessionPort& session, const std::vector<std::string>& questions,
                     const char* function);
  void SetRowsEnabled(bool enabled);
  void ClearRows();
  // The texts as typed; questions as UTF-8 in masked strings.
  void GetTexts(std::vector<ObfuscatedString>& questions,
                std::vector<ObfuscatedString>& answers) const;
  void SetQuestion(int row, const ObfuscatedString& text);
  void SetAnswer(int row, const ObfuscatedString& text);
  // The question box (or the answer edit) of a row, for a balloon.
  QWidget* Control(int row, bool answer) const;

  QComboBox* Question(int row) const { return questions_[row]; }
  vaulder_gui::CSecureEditEx* Answer(int row) const { return answers_[row]; }
  QPushButton* Mask() const { return mask_; }
  vaulder_gui::CcapsButton* Caps() const { return caps_; }

  // A question edited or chosen, or an answer changed.
  std::function<void()> on_change;
  // Mask is switching the answers' display (before and after).
  std::function<void(bool masked)> on_mask;

 private:
  std::array<QComboBox*, 5> questions_{};
  std::array<vaulder_gui::CSecureEditEx*, 5> answers_{};
  QPushButton* mask_;
  vaulder_gui::CcapsButton* caps_;
};

}  // namespace vaulder_app

#endif  // APP_USERS_SECURITY_QA_ROWS_H
