/*
 * Builds a question with two answer buttons and Help, and completes its sentence only when
 * OnInitDialog runs. An answer button ends the dialog with its own control id as the result; Help
 * leaves it open.
 */
#include "app/shell/tray/balloon_dismiss_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui_components/utilities/help_request.h"

namespace vaulder_app {

BalloonDismissDialog::BalloonDismissDialog(QWidget* frame, const QString& subject)
    : vaulder_gui::VaulderDialog(frame), RegisteredDialog(this, true), subject_(subject) {
  setWindowTitle(QStringLiteral("Vaulder - Notification Balloons"));
  auto* layout = new QVBoxLayout(this);
  text_ = new QLabel(this);
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setMinimumWidth(400);
  layout->addWidget(text_);
  auto* question =
      new QLabel(QStringLiteral("Do you want to keep seeing balloons of this kind?"), this);
  layout->addWidget(question);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  // The object name is the id in decimal, such as "2" for kDisplay. Auto-default is switched off
  // for the other buttons, since a dialog's push buttons have it on by default and would take over
  // Enter when focused.
  const auto add = [&](int id, const QString& label, bool is_default) {
    auto* button = new QPushButton(label, this);
    button->setObjectName(QString::number(id));
    button->setDefault(is_default);
    button->setAutoDefault(is_default);
    buttons->addWidget(button);
    return button;
  };
  QPushButton* display = add(kDisplay, QStringLiteral("Display &Balloons"), true);
  QPushButton* dont = add(kDontDisplay, QStringLiteral("&Don't Display Balloons"), false);
  QPushButton* help = add(kHelp, QStringLiteral("Help"), false);
  connect(display, &QPushButton::clicked, this, [this] { done(kDisplay); });
  connect(dont, &QPushButton::clicked, this, [this] { done(kDontDisplay); });
  connect(help, &QPushButton::clicked, this, [this] { vaulder_gui::RequestHelp(this); });
  layout->addLayout(buttons);
}

void BalloonDismissDialog::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
  text_->setText(QStringLiteral("You have chosen to dismiss a balloon notifying you that ") +
                 subject_ + QLatin1Char('.'));
  // The label was empty when the layout was built, so the layout is recomputed before the dialog
  // is sized to the wrapped text.
  layout()->activate();
  adjustSize();
}

}  // namespace vaulder_app
