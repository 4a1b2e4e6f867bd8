// COptionsTabDlg: the Options sheet over a copy of the user's options, on seven pages
// (Documents, Messages, Chat, Security, Extensions, Local, Other). OK stays off until the first
// change; Cancel and closing ask before discarding changes. On OK the active page's leave check
// must pass, then every page that was opened writes its controls into the copy, setting
// `Changed` only where a value differs. The office policy decides what the Security page
// allows (the forced inactivity maximum, whether warnings may be switched off).
#ifndef APP_POLICY_OPTIONS_TAB_DLG_H
#define APP_POLICY_OPTIONS_TAB_DLG_H

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <array>

#include "app/policy/options_page_rules.h"
#include "app/policy/sheet_page.h"

class COfficeOptions;
class COptions;

namespace vaulder_app {

class PolicyServices;

class COptionsPropertyPage : public SheetPage {
 public:
  COptionsPropertyPage(PageSheet& sheet, COptions& options) : SheetPage(sheet), options_(options) {}
  QString StepName() const override { return QString(); }

 protected:
  // A balloon-mode combo box: the three modes in order, the record's selected.
  QComboBox* BalloonCombo(int id);
  COptions& options_;
};

class COptionsPageDocuments final : public COptionsPropertyPage {
 public:
  COptionsPageDocuments(PageSheet& sheet, COptions& options);
  QString Caption() const override { return QStringLiteral("Documents"); }
  PageCheck Problem() const override { return ValidateDocumentsPage(Values()); }
  void HarvestData() override { HarvestDocumentsPage(Values(), options_); }
  DocumentsPageValues Values() const;

 protected:
  void OnInitDialog() override;
};

class COptionsPageMessages final : public COptionsPropertyPage {
 public:
  COptionsPageMessages(PageSheet& sheet, COptions& options);
  QString Caption() const override { return QStringLiteral("Messages"); }
  PageCheck Problem() const override { return ValidateMessagesPage(Values()); }
  void HarvestData() override { HarvestMessagesPage(Values(), options_); }
  MessagesPageValues Values() const;

 protected:
  void OnInitDialog() override;

 private:
  void ShowPrefixes();
};

class COptionsPageChat final : public COptionsPropertyPage {
 public:
  COptionsPageChat(PageSheet& sheet, COptions& options);
  QString Caption() const override { return QStringLiteral("Chat"); }
  PageCheck Problem() const override { return std::nullopt; }
  void HarvestData() override { HarvestChatPage(Values(), options_); }
  ChatPageValues Values() const;

 protected:
  void OnInitDialog() override;
};

class COptionsPageSecurity final : public COptionsPropertyPage {
 public:
  COptionsPageSecurity(PageSheet& sheet, COptions& options, const COfficeOptions& policy);
  QString Caption() const override { return QStringLiteral("Security"); }
  PageCheck Problem() const override { return ValidateSecurityPage(Values()); }
  void HarvestData() override { HarvestSecurityPage(Values(), options_); }
  SecurityPageValues Values() const;

 protected:
  void OnInitDialog() override;

 private:
  const COfficeOptions& policy_;
};

class COptionsPageTrustList final : public COptionsPropertyPage {
 public:
  COptionsPageTrustList(PageSheet& sheet, COptions& options, const COfficeOptions& policy,
                        PolicyServices& services);
  QString Caption() const override { return QStringLiteral("Extensions"); }
  PageCheck Problem() const override { return std::nullopt; }
  void HarvestData() override { HarvestExtensionsPage(Values(), options_); }
  ExtensionsPageValues Values() const;
  void OnAdd();
  void OnRemove();

 protected:
  void OnInitDialog() override;
  // Enter in the add edit adds the extension and goes no further (not to the sheet's OK).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnTrustedOnlyClicked();
  void EnableControls();
  void AddRow(const std::string& extension);

  const COfficeOptions& policy_;
  PolicyServices& services_;
};

class COptionsPageLocal final : public COptionsPropertyPage {
 public:
  COptionsPageLocal(PageSheet& sheet, COptions& options, PolicyServices& services);
  QString Caption() const override { return QStringLiteral("Local"); }
  PageCheck Problem() const override { return ValidateLocalPage(Values()); }
  void HarvestData() override { HarvestLocalPage(Values(), options_); }
  LocalPageValues Values() const;
  // Test and Browse of sound 0 (documents), 1 (messages) or 2 (chats).
  void OnTest(int sound);
  void OnBrowse(int sound);

 protected:
  void OnInitDialog() override;

 private:
  void EnableSound(int sound);

  PolicyServices& services_;
};

class COptionsPageOther final : public COptionsPropertyPage {
 public:
  COptionsPageOther(PageSheet& sheet, COptions& options);
  QString Caption() const override { return QStringLiteral("Other"); }
  PageCheck Problem() const override { return std::nullopt; }
  void HarvestData() override { HarvestOtherPage(Values(), options_); }
  OtherPageValues Values() const;
  bool StreamingShown() const { return streaming_shown_; }
  int ReconnectBalloons() const { return reconnect_balloons_; }

 protected:
  void OnInitDialog() override;
  void OnInitialisationEnded() override { reconnect_armed_ = true; }

 private:
  void OnStreamingChanged(QWidget* edit);
  std::vector<uint32_t> UncheckedFilters() const;

  bool streaming_shown_ = false;
  bool reconnect_armed_ = false;
  int reconnect_balloons_ = 0;
};

class COptionsTabDlg final : public CheckedPropertySheet {
 public:
  // `options` (edited in place), `policy` and `services` are the caller's.
  COptionsTabDlg(COptions& options, const COfficeOptions& policy, PolicyServices& services,
                 QWidget* parent);
  COptionsPropertyPage* Page(int index) const { return pages_[index]; }

 private:
  std::array<COptionsPropertyPage*, 7> pages_;
};

// Runs the sheet modally: 1 (OK), 2 (Cancel) or -2 (closed by the popup registry).
int DoOptionsDlg(COptions& options, const COfficeOptions& policy, PolicyServices& services,
                 QWidget* parent);

}  // namespace vaulder_app

#endif  // APP_POLICY_OPTIONS_TAB_DLG_H
