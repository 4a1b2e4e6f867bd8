/*
 * Lays out the password-reset questions with their answers and moves their texts in and out. The
 * arrays questions_ and answers_ share one row index starting at 0, and the grid shows row 0 as
 * "1.". User edits go out through on_change, and a switch of Mask is framed by two on_mask calls.
 * FillQuestions blanks every box, so texts set with SetQuestion must come after it. GetTexts
 * delivers one entry per row, the shape CheckQuestionsAndAnswers insists on.
 */
#include "app/users/security_qa_rows.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/users/security_rules.h"
#include "app/users/security_seams.h"
#include "engine/base/fatal_error.h"
#include "engine/secure/clear_string.h"

namespace vaulder_app {

QHBoxLayout* MaskAndCapsRow(QGridLayout& grid, QWidget* mask, QWidget* caps) {
  // Spare width is shared 3 to 2: of 100 extra pixels the questions get 60 and the answers 40. The
  // returned row has no parent yet, so the caller must add it to a layout.
  grid.setColumnStretch(1, 3);
  grid.setColumnStretch(2, 2);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(mask);
  row->addWidget(caps);
  return row;
}

QuestionAnswerRows::QuestionAnswerRows(QWidget* parent)
    : QWidget(parent),
      mask_(new QPushButton("&Mask")),
      caps_(new vaulder_gui::CcapsButton("Caps Lock")) {
  mask_->setObjectName("1113");
  mask_->setCheckable(true);
  caps_->setObjectName("1112");
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Questions:"), 0, 1);
  grid->addWidget(new QLabel("Answers:"), 0, 2);
  // The count indexes four arrays of five elements, so it must not exceed five.
  for (int row = 0; row < kPasswordResetQuestionCount; ++row) {
    auto* question = new QComboBox;
    question->setObjectName(QString::number(kQuestionBoxIds[row]));
    question->setEditable(true);
    // Pressing Enter on a question of the user's own does not add it to the drop-down list.
    question->setInsertPolicy(QComboBox::NoInsert);
    question->setMinimumWidth(300);
    auto* answer = new vaulder_gui::CSecureEditEx;
    answer->setObjectName(QString::number(kAnswerBoxIds[row]));
    answer->setMinimumWidth(160);
    // Matches the Mask button, which starts unchecked.
    answer->SetUnmasked(true);
    questions_[row] = question;
    answers_[row] = answer;
    grid->addWidget(new QLabel(QString("%1.").arg(row + 1)), row + 1, 0);
    grid->addWidget(question, row + 1, 1);
    grid->addWidget(answer, row + 1, 2);
    connect(question, &QComboBox::editTextChanged, this, [this, question](const QString& text) {
      question->setToolTip(text);
      if (on_change) on_change();
    });
    // Picking the entry already shown leaves the text unchanged, so editTextChanged stays silent
    // and only this signal reports it. Picking another one can report twice, so on_change has to
    // bear repeated calls.
    connect(question, &QComboBox::activated, this, [this] {
      if (on_change) on_change();
    });
    answer->SetChangeHandler([this] {
      if (on_change) on_change();
    });
  }
  QHBoxLayout* boxes = MaskAndCapsRow(*grid, mask_, caps_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(grid);
  layout->addLayout(boxes);
  connect(mask_, &QPushButton::toggled, this, [this](bool masked) {
    // The argument marks the start (true) and the end (false) of the switch, whichever way Mask is
    // turned; it is not the new mask state.
    if (on_mask) on_mask(true);
    for (auto* answer : answers_) answer->SetUnmasked(!masked);
    if (on_mask) on_mask(false);
  });
}

bool QuestionAnswerRows::FillQuestions(SessionPort& session,
                                       const std::vector<std::string>& questions,
                                       const char* function) {
  std::vector<int> order;
  // Drawn before any box is touched, so a failure changes nothing.
  if (!MakePseudorandomPermutation(session, static_cast<int32_t>(questions.size()), order)) {
    return false;
  }
  // The values index `questions` directly below. For three questions, {0, 2, 2} would show one
  // twice and leave one out.
  if (!IsPermutation(order, questions.size())) VAULDER_FATAL(function);
  for (QComboBox* box : questions_) {
    for (const int index : order) box->addItem(QString::fromStdString(questions[index]));
    // Qt selects the first item added to an empty box; index and text are reset so that each row
    // starts blank.
    box->setCurrentIndex(-1);
    box->setEditText(QString());
  }
  return true;
}

void QuestionAnswerRows::SetRowsEnabled(bool enabled) {
  for (int row = 0; row < kPasswordResetQuestionCount; ++row) {
    questions_[row]->setEnabled(enabled);
    answers_[row]->setEnabled(enabled);
  }
}

void QuestionAnswerRows::ClearRows() {
  for (int row = 0; row < kPasswordResetQuestionCount; ++row) {
    questions_[row]->setCurrentIndex(-1);
    // A question typed by hand may have no index, and then resetting the index alone would leave
    // its text standing.
    questions_[row]->setEditText(QString());
    answers_[row]->ClearText();
  }
}

void QuestionAnswerRows::GetTexts(std::vector<ObfuscatedString>& questions,
                                  std::vector<ObfuscatedString>& answers) const {
  questions.clear();
  answers.clear();
  for (int row = 0; row < kPasswordResetQuestionCount; ++row) {
    questions.emplace_back(questions_[row]->currentText().toUtf8().constData());
    answers.emplace_back();
    // Read straight into the element just added, without a further copy of the answer in a local
    // string.
    answers_[row]->GetSecureText(answers.back());
  }
}

void QuestionAnswerRows::SetQuestion(int row, const ObfuscatedString& text) {
  ClearString clear;
  text.GetClearString(clear);
  // A null clear text is shown as an empty question. The text need not be one of the listed
  // questions.
  questions_[row]->setEditText(QString::fromUtf8(clear.text != nullptr ? clear.text : ""));
}

void QuestionAnswerRows::SetAnswer(int row, const ObfuscatedString& text) {
  answers_[row]->SetSecureText(text);
}

QWidget* QuestionAnswerRows::Control(int row, bool answer) const {
  if (answer) return answers_[row];
  return questions_[row];
}

}  // namespace vaulder_app
