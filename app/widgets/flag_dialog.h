// The private flag of the selected objects: one of five colours with a note. "Set Flag"
// (1200), "Clear Flag" (1241), Cancel (2). The documents' and the messages' flag dialogs are
// this one with their own caption and the notice shown when the selection's flags differ.
#ifndef APP_WIDGETS_FLAG_DIALOG_H
#define APP_WIDGETS_FLAG_DIALOG_H

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "app/widgets/prompt_dialog.h"

class QTextEdit;

namespace vaulder_gui {
class CComboBoxEx;
class VaulderImageList;
}  // namespace vaulder_gui

namespace vaulder_app {

class CFlagDialog : public CPromptDialog {
 public:
  static constexpr int kSetFlag = 1200;
  static constexpr int kClearFlag = 1241;

  ~CFlagDialog() override;
  // The chosen flag 1..5 (0 when none is chosen) and the note.
  int32_t GetFlag() const;
  std::string GetNote() const;
  vaulder_gui::CComboBoxEx* FlagBox() const { return flag_box_; }
  QTextEdit* NoteEdit() const { return note_; }
  // The notice about differing flags was shown (first showing).
  bool Explained() const { return explained_; }

 protected:
  // `flag` the selection's common flag (0 none, 1 to 5 the colours), `mixed` the selection's
  // flags differ, `read_only` the flag may only be looked at.
  CFlagDialog(QWidget* parent, const QString& caption, const QString& notice, int32_t flag,
              const std::string& note, bool mixed, bool read_only);
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<vaulder_gui::VaulderImageList> images_;
  vaulder_gui::CComboBoxEx* flag_box_;
  QTextEdit* note_;
  QString notice_;
  bool mixed_;
  bool read_only_;
  bool explained_ = false;
};

}  // namespace vaulder_app

#endif  // APP_WIDGETS_FLAG_DIALOG_H
