// The small modal questions of the areas: texts from the top, a row of buttons at the bottom,
// each ending the dialog with its id. Each is a popup of the registry: a lockout or a
// disconnect closes it with -2 and the caller abandons what it was doing.
#ifndef APP_WIDGETS_PROMPT_DIALOG_H
#define APP_WIDGETS_PROMPT_DIALOG_H

#include <map>
#include <vector>

#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QString;
class QVBoxLayout;

namespace vaulder_app {

// The id of every prompt's Cancel button.
inline constexpr int kPromptDialogCancel = 2;

// Escape and the window's close act as Cancel while Cancel is enabled.
class CPromptDialog : public vaulder_gui::VaulderDialog, public vaulder_gui::RegisteredDialog {
 public:
  // Runs modally; the pressed button's id, 2 for Cancel, -2 when the registry closed it.
  virtual int RunModal() { return exec(); }
  QPushButton* Button(int id) const;
  // The texts in the order they were added.
  QLabel* Text(int index) const;
  int TextCount() const { return static_cast<int>(texts_.size()); }

  void reject() override;

 protected:
  CPromptDialog(QWidget* parent, const QString& title);
  QLabel* AddText(const QString& text);
  QPushButton* AddButton(int id, const QString& label, bool enabled = true);
  // A widget of the dialog's own between the texts and the buttons.
  void AddWidget(QWidget* widget);
  void OnInitDialog() override;
  // A pressed button; ends the dialog with its id unless a dialog decides otherwise.
  virtual void OnButton(int id);

 private:
  QVBoxLayout* body_;
  QHBoxLayout* buttons_;
  std::vector<QLabel*> texts_;
  std::map<int, QPushButton*> by_id_;
};

}  // namespace vaulder_app

#endif  // APP_WIDGETS_PROMPT_DIALOG_H
