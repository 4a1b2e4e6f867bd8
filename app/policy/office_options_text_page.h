// COfficeOptionsTextCustomizationPage: the "Text Customization" tab: the policy's twenty texts
// (warnings, read-me texts, the welcome document and message), each replaced by a file,
// exported, previewed or returned to its default. Unlike the other pages it changes the policy
// copy at once; its harvest does nothing.
//
// Files hold the text's bytes (rich text, plain text for the welcome message, extension "rtf"
// or "txt"); an exported file ends with one zero byte, which an import takes as the text's end.
// A file longer than the serializer's string limit is refused: such a text could never be
// stored or sent. An export is written beside the target and renamed over it only once
// complete, so a failed write leaves an earlier file as it was.
#ifndef APP_POLICY_OFFICE_OPTIONS_TEXT_PAGE_H
#define APP_POLICY_OFFICE_OPTIONS_TEXT_PAGE_H

#include <QPushButton>
#include <QTreeWidget>

#include "app/policy/office_options_dlg.h"

namespace vaulder_app {

class COfficeOptionsTextCustomizationPage final : public COfficeOptionsPropertyPage {
 public:
  COfficeOptionsTextCustomizationPage(PageSheet& sheet, COfficeOptions& policy,
                                      PolicyServices& services);
  QString Caption() const override { return QStringLiteral("Text Customization"); }
  QString StepName() const override { return QStringLiteral("Text Customization"); }
  PageCheck Problem() const override { return std::nullopt; }
  void HarvestData() override;

  QTreeWidget* List() const { return list_; }
  QPushButton* Button(int id) const;  // by PolicyControl: View, Import, Export, Reset

  void RefreshCustomWarningsStatus();
  void EnableButtons();
  void OnViewWarning();
  void OnImportWarning();
  void OnExportWarning();
  void OnResetWarning();

 protected:
  void OnInitDialog() override;

 private:
  int SelectedSlot() const;

  PolicyServices& services_;
  QTreeWidget* list_;
  std::vector<std::pair<int, QPushButton*>> buttons_;
};

}  // namespace vaulder_app

#endif  // APP_POLICY_OFFICE_OPTIONS_TEXT_PAGE_H
