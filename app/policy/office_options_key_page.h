// COfficeOptionsKeyPage: the "Key Policy" tab (wizard step "Keys"): key expiry, password reset
// with the office's suggested questions, and account recovery with the agent numbers and the
// default recovery agents, chosen through the users area's share-list picker.
//
// A default agent who is disabled, has no usable key or is missing from the user list is left
// out, said once, and the page then counts as changed so that the shorter list is saved. When
// the user list cannot be read the page shows no agents and its harvest keeps the stored ones.
#ifndef APP_POLICY_OFFICE_OPTIONS_KEY_PAGE_H
#define APP_POLICY_OFFICE_OPTIONS_KEY_PAGE_H

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "app/policy/office_options_dlg.h"

class vaulder_user;

namespace vaulder_app {

class COfficeOptionsKeyPage final : public COfficeOptionsPropertyPage {
 public:
  COfficeOptionsKeyPage(PageSheet& sheet, COfficeOptions& policy, PolicyServices& services);
  QString Caption() const override { return QStringLiteral("Key Policy"); }
  QString StepName() const override { return QStringLiteral("Keys"); }
  PageCheck Problem() const override;
  void HarvestData() override;
  KeyPageValues Values() const;

  QCheckBox* Expiry() const { return expiry_; }
  QLineEdit* ExpiryMonths() const { return expiry_months_; }
  QCheckBox* PasswordReset() const { return reset_; }
  QTreeWidget* Questions() const { return questions_; }
  QPushButton* Button(int id) const;  // by PolicyControl: the questions' buttons, Add/Remove
  QCheckBox* AccountRecovery() const { return recovery_; }
  QSpinBox* Total() const { return total_; }
  QSpinBox* Threshold() const { return threshold_; }
  QTreeWidget* Agents() const { return agents_; }
  bool ResetToBuiltIn() const { return reset_to_built_in_; }

  void OnAddQuestion();
  void OnEditQuestion();
  void OnRemoveQuestion();
  void OnResetQuestions();
  void OnAddRemoveAgents();

 protected:
  void OnInitDialog() override;
  void OnInitialisationEnded() override;

 private:
  void OnPasswordResetClicked();
  void OnQuestionSelectionChanged();
  void OnQuestionEdited(QTreeWidgetItem* item, int column);
  void OnRecoveryClicked();
  void OnTotalChanged(int total);
  void AddQuestionRow(const std::string& text);
  void AddAgentRow(const vaulder_user& user);
  bool Qualifies(const vaulder_user& user) const;

  PolicyServices& services_;
  QCheckBox* expiry_;
  QLineEdit* expiry_months_;
  QCheckBox* reset_;
  QTreeWidget* questions_;
  std::vector<std::pair<int, QPushButton*>> buttons_;
  QCheckBox* recovery_;
  QSpinBox* total_;
  QSpinBox* threshold_;
  QTreeWidget* agents_;
  bool reset_to_built_in_ = false;
  bool agents_known_ = true;
  bool agents_left_out_ = false;
  bool editing_rows_ = false;
};

}  // namespace vaulder_app

#endif  // APP_POLICY_OFFICE_OPTIONS_KEY_PAGE_H
