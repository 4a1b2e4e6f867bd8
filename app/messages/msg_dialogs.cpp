/*
 * Builds small modal questions from a text and a row of buttons, and hands back the pressed
 * button's id as the dialog's result. The shared base lays out the row, keeps the buttons by id
 * and connects their clicks; the concrete dialogs add their buttons in the constructor and adjust
 * them in OnInit, which runs after the check for a popup already closed by the registry. The
 * deletion question also reads and writes a user option, so it is started through DoModal, which
 * may answer without showing anything.
 */
#include "app/messages/msg_dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/records/options.h"

namespace vaulder_app {

namespace {
constexpr int kHelp = 57670;
}  // namespace

CMsgQuestionDialog::CMsgQuestionDialog(QWidget* parent, const QString& title, const QString& text)
    : vaulder_gui::VaulderDialog(parent), RegisteredDialog(this, true) {
  setWindowTitle(title);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(text, this);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setMinimumWidth(360);
  layout->addWidget(label);
  layout->addStretch(1);
  buttons_ = new QHBoxLayout();
  buttons_->addStretch(1);
  layout->addLayout(buttons_);
}

// Appends to the right end of the row, so the order of calls is the order on screen. Ids must be
// unique within a dialog: a second button with the same id would take over the map entry while the
// first stayed visible.
QPushButton* CMsgQuestionDialog::AddButton(int id, const QString& label) {
  auto* button = new QPushButton(label, this);
  button->setObjectName(QString::number(id));
  buttons_->addWidget(button);
  by_id_[id] = button;
  if (id == kHelp) {
    // The help goes to whoever shows it (the main window's help); the dialog stays open.
    connect(button, &QPushButton::clicked, this, [this] {
      // Nothing here calls done(), so the modal loop goes on; without a handler the click has no
      // effect.
      if (help_requested) help_requested();
    });
  } else {
    connect(button, &QPushButton::clicked, this, [this, id] { OnButton(id); });
  }
  return button;
}

// Returns null for an id that was not added.
QPushButton* CMsgQuestionDialog::Button(int id) const {
  const auto found = by_id_.find(id);
  return found == by_id_.end() ? nullptr : found->second;
}

void CMsgQuestionDialog::OnInitDialog() {
  // A dialog killed before it was shown must not be set up any further.
  if (vaulder_gui::KilledOnInit(*this)) return;
  OnInit();
}

// ---- Archive choice ----------------------------------------------------------------------------

CMsgArchiveChoiceDlg::CMsgArchiveChoiceDlg(QWidget* parent, bool has_selection)
    : CMsgQuestionDialog(parent, QStringLiteral("Vaulder - Message Archive"),
                         QStringLiteral("Do you wish to create an archive of your messages?")),
      has_selection_(has_selection) {
  AddButton(kMsgArchiveSelected, QStringLiteral("&Selected Messages"))->setDefault(true);
  AddButton(kMsgArchiveAll, QStringLiteral("&All Messages"));
  AddButton(kMsgDialogCancel, QStringLiteral("&Cancel"));
  AddButton(kHelp, QStringLiteral("&Help"));
}

void CMsgArchiveChoiceDlg::OnInit() {
  if (!has_selection_) Button(kMsgArchiveSelected)->setEnabled(false);
}

// ---- Mark for deletion -------------------------------------------------------------------------

MarkHiddenMsgConfirmDialog::MarkHiddenMsgConfirmDialog(COptions& options, QWidget* parent)
    : CMsgQuestionDialog(
          parent, QStringLiteral("Vaulder - Confirm Mark for Deletion"),
          QStringLiteral("Are you sure you want to mark the selected messages for deletion?")),
      options_(options) {
  dont_ask_ = new QCheckBox(QStringLiteral("Don't ask me this again"), this);
  // Index 0 lies before the stretch added by the base constructor, so the box stands at the left
  // and the buttons at the right.
  buttons_->insertWidget(0, dont_ask_);
  AddButton(kMsgDialogOk, QStringLiteral("&Yes"))->setDefault(true);
  AddButton(kMsgDialogCancel, QStringLiteral("&No"));
  AddButton(kHelp, QStringLiteral("Help"));
}

int MarkHiddenMsgConfirmDialog::DoModal() {
  if (!options_.ShowMessageDeletionPrompt) return kMsgDialogOk;
  return exec();
}

// The option changes only for Yes with the box ticked. Escape goes through reject(), which calls
// done() directly, so a ticked box has no effect there either.
void MarkHiddenMsgConfirmDialog::OnButton(int id) {
  if (id == kMsgDialogOk && dont_ask_->isChecked()) {
    // Changed is raised only when the value really goes from true to false.
    if (options_.ShowMessageDeletionPrompt) options_.Changed = true;
    options_.ShowMessageDeletionPrompt = false;
  }
  done(id);
}

MessageFlagDialog::MessageFlagDialog(QWidget* parent, int32_t flag, const std::string& note,
                                     bool mixed, bool read_only)
    : CFlagDialog(parent, QStringLiteral("Vaulder - Private Message Flag"),
                  QStringLiteral("You have selected multiple messages which have non-identical "
                                 "flag data.\n\nThe data you enter here will be applied to all "
                                 "selected messages.\n"),
                  flag, note, mixed, read_only) {}

}  // namespace vaulder_app
