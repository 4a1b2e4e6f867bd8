/*
 * Builds a prompt from a column of texts and widgets above a row of buttons, which derived classes
 * fill through the Add methods. A click, Escape and the window's close all arrive at OnButton(),
 * so one override decides what each of them does.
 */
#include "app/widgets/prompt_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vaulder_app {

CPromptDialog::CPromptDialog(QWidget* parent, const QString& title)
    : vaulder_gui::VaulderDialog(parent), RegisteredDialog(this, true) {
  setWindowTitle(title);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  body_ = new QVBoxLayout();
  layout->addLayout(body_);
  layout->addStretch(1);
  buttons_ = new QHBoxLayout();
  buttons_->addStretch(1);
  layout->addLayout(buttons_);
}

QLabel* CPromptDialog::AddText(const QString& text) {
  auto* label = new QLabel(text, this);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setMinimumWidth(380);
  body_->addWidget(label);
  texts_.push_back(label);
  return label;
}

void CPromptDialog::AddWidget(QWidget* widget) { body_->addWidget(widget); }

QPushButton* CPromptDialog::AddButton(int id, const QString& label, bool enabled) {
  auto* button = new QPushButton(label, this);
  button->setObjectName(QString::number(id));
  button->setEnabled(enabled);
  // Otherwise Qt could let Enter press a button that nobody chose.
  button->setAutoDefault(false);
  buttons_->addWidget(button);
  by_id_[id] = button;
  connect(button, &QPushButton::clicked, this, [this, id] { OnButton(id); });
  return button;
}

QPushButton* CPromptDialog::Button(int id) const {
  auto found = by_id_.find(id);
  return found == by_id_.end() ? nullptr : found->second;
}

// Throws std::out_of_range for an index without a text; Button() answers null instead.
QLabel* CPromptDialog::Text(int index) const { return texts_.at(static_cast<size_t>(index)); }

void CPromptDialog::OnInitDialog() { static_cast<void>(vaulder_gui::KilledOnInit(*this)); }

void CPromptDialog::OnButton(int id) { done(id); }

// Without an enabled Cancel nothing happens and the window stays open: QDialog's close goes
// through here and is ignored while the dialog remains visible.
void CPromptDialog::reject() {
  QPushButton* cancel = Button(kPromptDialogCancel);
  if (cancel != nullptr && cancel->isEnabled()) OnButton(kPromptDialogCancel);
}

}  // namespace vaulder_app
