// The security policy editor over a copy of the office policy, in two windows with the same
// pages: COfficeOptionsDlg, the tabbed sheet of the Edit Security Policy command ("Key
// Policy", "Password Policy", "Miscellaneous", "Text Customization"; OK stays off until the
// first change), and COfficeOptionsWizard, the first configuration of a new office at the
// Root Security Officer's login (the security level first, then the pages as steps; it
// finishes on the miscellaneous step). Pages are filled when first shown; leaving a page, Next,
// Finish and OK check it, and OK and the steps copy what they show into the policy, which
// keeps its own `Changed`.
//
// DoEditOfficeOptionsDlg runs the one the mode asks for: 1 (OK), 12325 (Finish), 2 (cancelled)
// or -2 (closed by the popup registry). A policy that breaks its rules
// (COfficeOptions::BrokenRules) is refused with a message instead (2).
#ifndef APP_POLICY_OFFICE_OPTIONS_DLG_H
#define APP_POLICY_OFFICE_OPTIONS_DLG_H

#include <QRadioButton>
#include <QWizardPage>
#include <vector>

#include "app/policy/sheet_page.h"

class COfficeOptions;

namespace vaulder_app {

class PolicyServices;

inline constexpr int kWizardFinish = 12325;

// The base of the five pages: the page over the policy being edited (not owned).
class COfficeOptionsPropertyPage : public SheetPage {
 public:
  COfficeOptionsPropertyPage(PageSheet& sheet, COfficeOptions& policy)
      : SheetPage(sheet), policy_(policy) {}

 protected:
  COfficeOptions& policy_;
};

class COfficeOptionsSecurityLevelPage final : public COfficeOptionsPropertyPage {
 public:
  COfficeOptionsSecurityLevelPage(PageSheet& sheet, COfficeOptions& policy);
  QString Caption() const override { return QStringLiteral("Security Level"); }
  QString StepName() const override { return QString(); }
  PageCheck Problem() const override;
  void HarvestData() override;
  QRadioButton* Level(int level) const { return levels_[level]; }
  SecurityLevelValues Values() const;

 protected:
  void OnInitDialog() override;

 private:
  QRadioButton* levels_[3];
};

class COfficeOptionsKeyPage;
class COfficeOptionsPassphrasePage;
class COfficeOptionsMiscPage;
class COfficeOptionsTextCustomizationPage;

// The pages both windows hold, in their order.
struct OfficeOptionsPages {
  COfficeOptionsSecurityLevelPage* level = nullptr;  // wizard only
  COfficeOptionsKeyPage* key = nullptr;
  COfficeOptionsPassphrasePage* password = nullptr;
  COfficeOptionsMiscPage* misc = nullptr;
  COfficeOptionsTextCustomizationPage* text = nullptr;
  // The pages in order, the level page first when there is one.
  std::vector<COfficeOptionsPropertyPage*> All() const;
};

class COfficeOptionsDlg final : public CheckedPropertySheet {
 public:
  // `policy` (edited in place) and `services` are the caller's. A policy without a security
  // level is a broken invariant here: only the wizard chooses one.
  COfficeOptionsDlg(COfficeOptions& policy, PolicyServices& services, QWidget* parent);
  const OfficeOptionsPages& Pages() const { return pages_; }

 private:
  OfficeOptionsPages pages_;
};

class COfficeOptionsWizard final : public vaulder_gui::CResizeWizard,
                                   public vaulder_gui::RegisteredPropertySheet,
                                   public PageSheet {
 public:
  COfficeOptionsWizard(COfficeOptions& policy, PolicyServices& services, QWidget* parent);

  void SetSheetChanged() override { changed_ = true; }
  bool IsWizard() const override { return true; }
  const OfficeOptionsPages& Pages() const { return pages_; }

  void accept() override;  // Finish: 12325
  void reject() override;  // Cancel asks first

 protected:
  void OnInitDialog() override;

 private:
  OfficeOptionsPages pages_;
  bool changed_ = false;
};

// One wizard step around a page: its buttons and title on entry, Validate and HarvestData on
// Next and Finish.
class OfficeOptionsWizardStep final : public QWizardPage {
 public:
  OfficeOptionsWizardStep(COfficeOptionsPropertyPage* page, bool last);
  void initializePage() override;
  bool validatePage() override;
  int nextId() const override;
  bool isComplete() const override { return true; }
  COfficeOptionsPropertyPage* Page() const { return page_; }

 private:
  COfficeOptionsPropertyPage* page_;
  bool last_;
};

int DoEditOfficeOptionsDlg(PolicyServices& services, COfficeOptions& policy, bool wizard,
                           QWidget* parent);

}  // namespace vaulder_app

#endif  // APP_POLICY_OFFICE_OPTIONS_DLG_H
