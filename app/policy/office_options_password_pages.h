// Two pages of the security policy editor: COfficeOptionsPassphrasePage ("Password Policy",
// wizard step "Passwords": expiry, reuse of earlier passwords, minimum length and the password
// rules) and COfficeOptionsMiscPage ("Miscellaneous", the wizard's last step: secure delete,
// the forced inactivity lockout, EFS and the feature and command switches).
//
// Expiring passwords always disallow reuse, so checking the expiry box checks and locks the
// reuse box and unchecking it restores the reuse choice from before; unchecking the dictionary
// rule clears and locks the phrases box and checking it again restores the phrases state.
#ifndef APP_POLICY_OFFICE_OPTIONS_PASSWORD_PAGES_H
#define APP_POLICY_OFFICE_OPTIONS_PASSWORD_PAGES_H

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/policy/office_options_dlg.h"

namespace vaulder_app {

class COfficeOptionsPassphrasePage final : public COfficeOptionsPropertyPage {
 public:
  COfficeOptionsPassphrasePage(PageSheet& sheet, COfficeOptions& policy);
  QString Caption() const override { return QStringLiteral("Password Policy"); }
  QString StepName() const override { return QStringLiteral("Passwords"); }
  PageCheck Problem() const override;
  void HarvestData() override;
  PasswordPageValues Values() const;

  QCheckBox* Box(int id) const;  // by PolicyControl: the Password Policy boxes
  QLineEdit* ExpiryDays() const { return expiry_days_; }
  QComboBox* History() const { return history_; }
  QLineEdit* MinLength() const { return min_length_; }
  QLabel* ForceUpgradeText() const { return force_upgrade_text_; }

 protected:
  void OnInitDialog() override;

 private:
  void OnExpiryClicked();
  void OnDictionaryClicked();
  int32_t SelectedHistory() const;

  std::vector<std::pair<int, QCheckBox*>> boxes_;
  QLineEdit* expiry_days_;
  QComboBox* history_;
  QLineEdit* min_length_;
  QLabel* force_upgrade_text_;
  int32_t history_choice_ = -1;
  bool phrases_state_ = false;
};

class COfficeOptionsMiscPage final : public COfficeOptionsPropertyPage {
 public:
  COfficeOptionsMiscPage(PageSheet& sheet, COfficeOptions& policy);
  QString Caption() const override { return QStringLiteral("Miscellaneous"); }
  QString StepName() const override { return QStringLiteral("Miscellaneous"); }
  PageCheck Problem() const override;
  void HarvestData() override;
  MiscPageValues Values() const;

  QComboBox* Method() const { return method_; }
  QLineEdit* Repetitions() const { return repetitions_; }
  QCheckBox* Box(int id) const;  // by PolicyControl: the forced lockout and the switches
  QLineEdit* MaxMinutes() const { return max_minutes_; }

 protected:
  void OnInitDialog() override;

 private:
  std::vector<std::pair<int, QCheckBox*>> boxes_;
  QComboBox* method_;
  QLineEdit* repetitions_;
  QLineEdit* max_minutes_;
};

}  // namespace vaulder_app

#endif  // APP_POLICY_OFFICE_OPTIONS_PASSWORD_PAGES_H
