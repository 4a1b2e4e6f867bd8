/*
 * Builds the security policy editor in its two forms and runs the one the caller asks for.
 * DoEditOfficeOptionsDlg first refuses a policy that breaks its rules, then opens the sheet or the
 * wizard modally on the caller's policy object. Both windows create their pages through MakePages
 * and take their order from OfficeOptionsPages::All; the sheet passes them to AddPages, while the
 * wizard wraps each in an OfficeOptionsWizardStep. A step fills its page on entry, then checks and
 * harvests it on Next or Finish, so the wizard writes the policy step by step.
 */
#include "app/policy/office_options_dlg.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/policy/office_options_key_page.h"
#include "app/policy/office_options_password_pages.h"
#include "app/policy/office_options_text_page.h"
#include "app/policy/office_policy_texts.h"
#include "app/policy/policy_controls.h"
#include "app/policy/policy_seams.h"
#include "app/records/office_options.h"
#include "engine/base/fatal_error.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

const QString kCaption = QStringLiteral("Vaulder - Security Policy");
const QString kWizardCaption = QStringLiteral("Vaulder - Security Policy Wizard");

QLabel* Text(const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text));
  label->setWordWrap(true);
  return label;
}

// Without with_level the level member stays null, and All() leaves it out. The other four pointers
// are valid only after this has run, so a window must call it before All().
void MakePages(OfficeOptionsPages& pages, PageSheet& sheet, COfficeOptions& policy,
               PolicyServices& services, bool with_level) {
  if (with_level) pages.level = new COfficeOptionsSecurityLevelPage(sheet, policy);
  pages.key = new COfficeOptionsKeyPage(sheet, policy, services);
  pages.password = new COfficeOptionsPassphrasePage(sheet, policy);
  pages.misc = new COfficeOptionsMiscPage(sheet, policy);
  pages.text = new COfficeOptionsTextCustomizationPage(sheet, policy, services);
}

}  // namespace

std::vector<COfficeOptionsPropertyPage*> OfficeOptionsPages::All() const {
  std::vector<COfficeOptionsPropertyPage*> all;
  if (level != nullptr) all.push_back(level);
  all.insert(all.end(), {key, password, misc, text});
  return all;
}

COfficeOptionsSecurityLevelPage::COfficeOptionsSecurityLevelPage(PageSheet& sheet,
                                                                 COfficeOptions& policy)
    : COfficeOptionsPropertyPage(sheet, policy) {
  auto* layout = new QVBoxLayout(this);
  auto* intro = Text(
      "This wizard will guide you through the process of configuring the security policy for "
      "your Vaulder office.");
  Keep(kPolicyIntroText, intro);
  layout->addWidget(intro);
  layout->addWidget(
      Text("As the Root Security Officer, it is your responsibility to select the cryptographic "
           "security level for this office.  Your selection applies to the entire office and is "
           "fixed for the life time of the office and cannot be changed."));
  // A row's index is the level number that Values() reports, so choosing the AES-256 row gives 2.
  // Reordering the rows would change what a stored level means.
  constexpr std::pair<int, const char*> kLevels[] = {
      {kPolicyLevelAes128, "AES-128 and equivalent algorithms (ECC-283, HMAC-SHA256)"},
      {kPolicyLevelAes192, "AES-192 and equivalent algorithms (ECC-409, HMAC-SHA384)"},
      {kPolicyLevelAes256, "AES-256 and equivalent algorithms (ECC-571, HMAC-SHA512)"}};
  for (int level = 0; level < 3; ++level) {
    levels_[level] =
        Keep(kLevels[level].first, new QRadioButton(QString::fromUtf8(kLevels[level].second)));
    layout->addWidget(levels_[level]);
  }
  layout->addWidget(
      Text("The AES-128 security level is recommended for most offices.  The AES-192 and AES-256 "
           "security levels offer stronger security at the cost of slower performance."));
  layout->addStretch();
}

// Preselects level 0, so Next works on this page without a click.
void COfficeOptionsSecurityLevelPage::OnInitDialog() { levels_[0]->setChecked(true); }

SecurityLevelValues COfficeOptionsSecurityLevelPage::Values() const {
  SecurityLevelValues values;
  // The buttons share one parent, which makes Qt radio buttons exclusive, so at most one index
  // matches. With none checked, the default of SecurityLevelValues stands.
  for (int level = 0; level < 3; ++level) {
    if (levels_[level]->isChecked()) values.level = level;
  }
  return values;
}

PageCheck COfficeOptionsSecurityLevelPage::Problem() const {
  return ValidateSecurityLevel(Values());
}

void COfficeOptionsSecurityLevelPage::HarvestData() { HarvestSecurityLevel(Values(), policy_); }

COfficeOptionsDlg::COfficeOptionsDlg(COfficeOptions& policy, PolicyServices& services,
                                     QWidget* parent)
    : CheckedPropertySheet(kCaption, parent) {
  if (policy.SecurityLevel == -1) VAULDER_FATAL("COfficeOptionsDlg::COfficeOptionsDlg");
  MakePages(pages_, *this, policy, services, false);
  // The lambda holds a reference, so the services must outlive the window.
  AddHelpButton([&services] { services.OpenHelp(); });
  const std::vector<COfficeOptionsPropertyPage*> pages = pages_.All();
  // A vector of derived pointers does not convert to a vector of base pointers, so the elements
  // are copied over one by one.
  AddPages(std::vector<SheetPage*>(pages.begin(), pages.end()), QSize(680, 520));
}

COfficeOptionsWizard::COfficeOptionsWizard(COfficeOptions& policy, PolicyServices& services,
                                           QWidget* parent)
    : CResizeWizard(parent), RegisteredPropertySheet(this) {
  // -1 means that no level has been chosen yet. A policy that has one, such as 0, starts the
  // wizard on the key page.
  MakePages(pages_, *this, policy, services, policy.SecurityLevel == -1);
  const std::vector<COfficeOptionsPropertyPage*> pages = pages_.All();
  for (COfficeOptionsPropertyPage* page : pages) {
    addPage(new OfficeOptionsWizardStep(page, page == pages_.misc));
  }
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::NoBackButtonOnStartPage, true);
  setOption(QWizard::HaveHelpButton, true);
  connect(this, &QWizard::helpRequested, this, [&services] { services.OpenHelp(); });
  resize(720, 640);
  setWindowTitle(kCaption);
}

void COfficeOptionsWizard::OnInitDialog() {
  CResizeWizard::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
}

// Ends with its own code instead of QDialog::Accepted, so the caller can tell Finish from the
// sheet's OK.
void COfficeOptionsWizard::accept() { done(kWizardFinish); }

void COfficeOptionsWizard::reject() {
  if (vaulder_gui::MessageBoxes().Show(
          this, QStringLiteral("Vaulder"),
          QStringLiteral("If you cancel now you will not be able to connect to Vaulder at this "
                         "time.\nAre you sure you want to cancel?"),
          QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  CResizeWizard::reject();
}

OfficeOptionsWizardStep::OfficeOptionsWizardStep(COfficeOptionsPropertyPage* page, bool last)
    : page_(page), last_(last) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout makes the page a child of this step, which then owns it.
  layout->addWidget(page);
  // On its own this would show Finish beside Next; nextId() returning -1 is what takes Next away.
  setFinalPage(last);
}

// The level page has an empty step name and gets the bare caption; "Keys" gives "Vaulder -
// Security Policy Wizard - Keys".
void OfficeOptionsWizardStep::initializePage() {
  page_->EnsureInitialised();
  const QString step = page_->StepName();
  wizard()->setWindowTitle(step.isEmpty() ? kWizardCaption : kWizardCaption + " - " + step);
}

int OfficeOptionsWizardStep::nextId() const {
  // The wizard finishes on the miscellaneous step.
  return last_ ? -1 : QWizardPage::nextId();
}

// Returning false keeps QWizard on this step. The check comes before the harvest so that a bad
// value does not reach the policy.
bool OfficeOptionsWizardStep::validatePage() {
  if (!page_->Validate()) return false;
  page_->HarvestData();
  return true;
}

int DoEditOfficeOptionsDlg(PolicyServices& services, COfficeOptions& policy, bool wizard,
                           QWidget* parent) {
  if (parent == nullptr) VAULDER_FATAL("DoEditOfficeOptionsDlg");
  // The policy comes from the server: one that breaks the rules the pages keep is refused.
  if (!AcceptPolicyRules(parent, policy.BrokenRules(), "edited", "DoEditOfficeOptionsDlg")) {
    return 2;
  }
  if (wizard) {
    COfficeOptionsWizard sheet(policy, services, parent);
    const int result = sheet.exec();
    // Rejected is 0 in Qt and becomes 2, the same result as a refused policy above; other codes
    // pass through unchanged.
    return result == QDialog::Rejected ? 2 : result;
  }
  COfficeOptionsDlg sheet(policy, services, parent);
  const int result = sheet.exec();
  return result == QDialog::Rejected ? 2 : result;
}

}  // namespace vaulder_app
