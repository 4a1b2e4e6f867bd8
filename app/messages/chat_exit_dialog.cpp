/*
 * Asks how a chat is to be closed and turns the button pressed into a result code. Three buttons
 * end the dialog through done(), whose value is what Run() returns from exec(); Help asks for help
 * and sets no result, so the question stays open.
 */
#include "app/messages/chat_exit_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/messages/chat_seams.h"
#include "gui_components/utilities/help_request.h"

namespace vaulder_app {

ChatExitDialog::ChatExitDialog(QWidget* parent)
    : vaulder_gui::VaulderDialog(parent), RegisteredDialog(this, true) {
  setWindowTitle(QStringLiteral("Vaulder - Exit Chat"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Exit this chat and save a log file?")));
  auto* buttons = new QHBoxLayout;
  save_ = new QPushButton(QStringLiteral("Exit and Save"));
  // Enter presses the default button, so it saves the log unless the focus has moved to another
  // button.
  save_->setDefault(true);
  no_save_ = new QPushButton(QStringLiteral("E&xit Without Saving"));
  cancel_ = new QPushButton(QStringLiteral("Cancel"));
  auto* help = new QPushButton(QStringLiteral("Help"));
  for (QPushButton* button : {save_, no_save_, cancel_, help}) buttons->addWidget(button);
  layout->addLayout(buttons);
  connect(save_, &QPushButton::clicked, this, [this] { done(kChatExitSave); });
  connect(no_save_, &QPushButton::clicked, this, [this] { done(kChatExitNoSave); });
  connect(cancel_, &QPushButton::clicked, this, [this] { done(kChatExitCancel); });
  connect(help, &QPushButton::clicked, this, [this] { vaulder_gui::RequestHelp(this); });
}

void ChatExitDialog::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
}

}  // namespace vaulder_app
